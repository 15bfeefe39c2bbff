/*
 * Wraps zlib for whole in-memory blocks: compress2 in one shot, and a single inflate call with
 * Z_FINISH. Lengths are checked against zlib's integer types before any cast, and every failure
 * reports 0.
 */
#include "imaging/lib/compress.h"

#include <zlib.h>

#include <climits>

uint32_t deflate_buffer(const uint8_t* data, size_t size, uint8_t* block, size_t capacity, int32_t level)
{
    // Lengths that zlib's length types cannot hold are refused rather than cut short by the casts
    // below.
    if (!data || !block || size > UINT_MAX || capacity > ULONG_MAX)
        return 0;
    if (level < Z_NO_COMPRESSION || level > Z_BEST_COMPRESSION)
        level = Z_DEFAULT_COMPRESSION;
    uLongf written = static_cast<uLongf>(capacity);
    if (compress2(block, &written, data, static_cast<uLong>(size), level) != Z_OK)
        return 0;
    return static_cast<uint32_t>(written);
}

size_t deflate_bound(size_t size) { return compressBound(static_cast<uLong>(size)); }

uint32_t inflate_buffer(const uint8_t* block, size_t length, uint8_t* out, size_t capacity)
{
    if (!block || !out || length == 0 || length > UINT_MAX || capacity > UINT_MAX)
        return 0;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = const_cast<Bytef*>(block);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(capacity);
    // All input and all output room are given at once, so one call either ends the stream or
    // fails.
    const int rc = inflate(&stream, Z_FINISH);
    // total_out counts bytes even after a failed inflate; the count is returned only when the
    // stream ended.
    const uint32_t restored = static_cast<uint32_t>(stream.total_out);
    inflateEnd(&stream);
    // Only a complete stream counts: a damaged or cut-off block, or one larger than `out`, fails.
    return rc == Z_STREAM_END ? restored : 0;
}
