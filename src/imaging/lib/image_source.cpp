/*
 * Fills an ImageSource with either a whole file read into its own buffer or a view of memory the
 * caller owns; in both cases the readers use bytes.
 */
#include "imaging/lib/image_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool open_file_source(const char* path, ImageSource& source)
{
    // Cleared first so that every failure leaves the source empty.
    source = {};
    if (!path)
        return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && uint64_t(info.st_size) <= kMaxSourceBytes;
    if (ok) {
        source.owned.resize(size_t(info.st_size));
        size_t done = 0;
        // Reads until the buffer is full and retries interrupted reads; a read that returns 0 (the
        // file shrank) or an error fails the whole open.
        while (ok && done < source.owned.size()) {
            const ssize_t got = read(fd, source.owned.data() + done, source.owned.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            ok = got > 0;
            done += ok ? size_t(got) : 0;
        }
    }
    close(fd);
    if (!ok) {
        source = {};
        return false;
    }
    source.bytes = source.owned;
    return true;
}

ImageSource memory_source(const void* data, uint64_t size)
{
    ImageSource source;
    // A null pointer or zero size gives a source with no bytes.
    if (data && size > 0)
        source.bytes = ByteSpan(static_cast<const uint8_t*>(data), size_t(size));
    return source;
}
