#include "imaging/lib/convert.h"

#include <utility>

void rgba_to_bgra(const ImageView& image)
{
    if (!image.valid() || image.bytesPerPixel != 4)
        return;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4)
            std::swap(p[0], p[2]);
    }
}

bool image_to_grey8(const ImageView& source, const ImageView& grey)
{
    if (!source.valid() || source.bytesPerPixel != 4 || !grey.valid() || grey.bytesPerPixel != 1
        || grey.width < source.width || grey.height < source.height)
        return false;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* p = source.row(y);
        uint8_t* out = grey.row(y);
        for (int32_t x = 0; x < source.width; ++x, p += 4)
            out[x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
    }
    return true;
}
