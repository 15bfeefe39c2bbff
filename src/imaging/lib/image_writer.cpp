/*
 * Writes image files row by row through per-format codecs, into a temporary file that replaces the
 * destination only once it is complete. start_line_writer checks the size and pixel form, then
 * hands the LineWriter to the format's start function, which fills in its put and finish
 * callbacks. write_line and finish_line_writer count rows around those callbacks. write_image_file
 * runs these steps in order: it opens a PendingFile, starts a writer on its FILE, feeds every row
 * in the format's order, finishes and releases the writer, then commits.
 */
#include "imaging/lib/image_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

void LineWriterDelete::operator()(LineWriter* writer) const noexcept { delete writer; }

bool write_bytes(FILE* file, const void* data, size_t size, std::string& error)
{
    // A zero-size write succeeds without touching the file; a short write reports errno's message.
    if (size == 0 || std::fwrite(data, 1, size, file) == size)
        return true;
    error = std::string("write failed: ") + std::strerror(errno);
    return false;
}

// BMP and PNG hold the value in 31 bits; a dpi beyond that writes no resolution.
uint32_t dpi_to_pixels_per_metre(int32_t dpi)
{
    // Example: 300 dpi is 11811.02 per metre, truncated to 11811.
    const double perMetre = dpi * 39.3700787;
    return dpi > 0 && perMetre <= double(INT32_MAX) ? uint32_t(perMetre) : 0;
}

bool rows_from_bottom(FileFormat format)
{
    return format == FileFormat::Bmp || format == FileFormat::Emf || format == FileFormat::Wmf;
}

LineWriterPtr start_line_writer(FILE* file, FileFormat format, const WriteSettings& settings, std::string& error)
{
    const int32_t bpp = settings.bytesPerPixel;
    const bool rgbOnly = format == FileFormat::Bmp || format == FileFormat::Jpeg || format == FileFormat::Pcx ||
                         format == FileFormat::Emf || format == FileFormat::Wmf;
    // GIF has no row writer, so it is refused along with any size or pixel form the format cannot
    // take.
    if (!file || format == FileFormat::Gif || !picture_size_ok(settings.width, settings.height) || (bpp != 3 && bpp != 4) || (rgbOnly && bpp != 3)) {
        error = "picture cannot be written in this format";
        return nullptr;
    }
    LineWriterPtr writer(new LineWriter);
    writer->file = file;
    writer->settings = settings;
    using Start = bool (*)(LineWriter&, std::string&);
    // Indexed by the enum's value, so this order must match FileFormat from Bmp to Wmf; Gif, the
    // last value, never reaches it.
    static constexpr Start kStarts[] = {start_bmp_writer, start_png_writer, start_jpeg_writer, start_tga_writer,
                                        start_tiff_writer, start_pcx_writer, start_psd_writer, start_emf_writer,
                                        start_wmf_writer};
    // On a failed start the writer is freed by its pointer and the start function's error is kept.
    if (!kStarts[int(format)](*writer, error))
        return nullptr;
    return writer;
}

bool write_line(LineWriter& writer, const uint8_t* row, std::string& error)
{
    // The row count guards both ends: extra rows are refused here and missing ones in
    // finish_line_writer.
    if (writer.rowsWritten >= writer.settings.height) {
        error = "more rows than the picture has";
        return false;
    }
    if (!writer.put(writer, row, error))
        return false;
    ++writer.rowsWritten;
    return true;
}

bool finish_line_writer(LineWriter& writer, std::string& error)
{
    if (writer.rowsWritten != writer.settings.height) {
        error = "rows missing";
        return false;
    }
    return writer.finish(writer, error);
}

PendingFile::~PendingFile()
{
    // A file still set means it was never committed, so it is closed and the temporary removed.
    if (file) {
        std::fclose(file);
        unlink(temporary.c_str());
    }
}

bool open_pending_file(const char* path, PendingFile& pending, std::string& error)
{
    if (!path || !*path) {
        error = "no file name";
        return false;
    }
    // Only a regular file is replaced: a device, pipe or directory at the path stays as it is.
    struct stat existing {};
    // A path that does not exist yet passes; only an existing entry that is not a regular file is
    // refused.
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) {
        error = "not a regular file";
        return false;
    }
    pending.path = path;
    pending.temporary = pending.path + ".partXXXXXX";
    // mkstemp replaces the XXXXXX inside the string and opens the file, so temporary then holds
    // the real name that gets removed on failure.
    const int fd = mkstemp(pending.temporary.data());
    if (fd < 0 || !(pending.file = fdopen(fd, "wb"))) {
        error = std::string("the file cannot be created: ") + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
            unlink(pending.temporary.c_str());
        }
        return false;
    }
    return true;
}

bool commit_pending_file(PendingFile& pending, std::string& error)
{
    FILE* file = pending.file;
    // Cleared before closing so that the destructor neither closes the file again nor removes the
    // temporary after the rename.
    pending.file = nullptr;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    // The temporary was made private to us; the finished file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(pending.temporary.c_str(), 0666 & ~mask);
    if (written && closed && std::rename(pending.temporary.c_str(), pending.path.c_str()) == 0)
        return true;
    error = std::string("write failed: ") + std::strerror(errno);
    unlink(pending.temporary.c_str());
    return false;
}

bool write_image_file(const char* path, FileFormat format, const ImageView& image, int32_t dpi, int32_t jpegQuality,
                      std::string& error)
{
    if (!image.valid()) {
        error = "no picture";
        return false;
    }
    PendingFile pending;
    if (!open_pending_file(path, pending, error))
        return false;
    LineWriterPtr writer =
        start_line_writer(pending.file, format, {image.width, image.height, image.bytesPerPixel, dpi, jpegQuality}, error);
    if (!writer)
        return false;
    const bool fromBottom = rows_from_bottom(format);
    // For the bottom-first formats, row i of the file is image row height - 1 - i.
    for (int32_t i = 0; i < image.height; ++i)
        if (!write_line(*writer, image.row(fromBottom ? image.height - 1 - i : i), error))
            return false;
    if (!finish_line_writer(*writer, error))
        return false;
    // The writer and its codec state are released before the commit closes the file.
    writer.reset();
    return commit_pending_file(pending, error);
}
