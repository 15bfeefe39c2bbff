#include "imaging/lib/quarter_turn.h"

#include <algorithm>
#include <cstring>

bool quarter_turn(const ImageView& source, const ImageView& destination, bool clockwise)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != destination.bytesPerPixel ||
        destination.width != source.height || destination.height != source.width || images_overlap(source, destination))
        return false;
    const int32_t bpp = source.bytesPerPixel, sw = source.width, sh = source.height;
    // Destination row y is source column (sw - 1 - y) read downwards (counter-clockwise) or
    // column y read upwards (clockwise). Rows go in bands of 16 so the source columns read
    // together share cache lines.
    constexpr int32_t kBand = 16;
    const int32_t bands = (destination.height + kBand - 1) / kBand;
    parallel_rows(bands, int64_t(sw) * sh, kParallelImageArea, [&](int32_t band) {
        const int32_t y0 = band * kBand, y1 = std::min(destination.height, y0 + kBand);
        for (int32_t x = 0; x < destination.width; ++x) {
            const int32_t sy = clockwise ? sh - 1 - x : x;
            const uint8_t* s = source.row(sy);
            for (int32_t y = y0; y < y1; ++y) {
                const int32_t sx = clockwise ? y : sw - 1 - y;
                std::memcpy(destination.row(y) + int64_t(x) * bpp, s + int64_t(sx) * bpp, size_t(bpp));
            }
        }
    });
    return true;
}
