/*
 * Copies one view onto another with clipping, and cuts a clipped window from a view that keeps its
 * buffer and stride.
 */
#include "imaging/lib/overlay.h"

#include <algorithm>
#include <cstring>

bool overlay_image(const ImageView& destination, const ImageView& source, int32_t x, int32_t y)
{
    if (!destination.valid() || !source.valid() || destination.bytesPerPixel != source.bytesPerPixel)
        return false;
    // Worked in 64 bits so x + width cannot overflow. Example: x = -3, source width 10,
    // destination width 5 copies columns 0..5 from source column 3; no overlap copies nothing and
    // still returns true.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + source.width, destination.width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + source.height, destination.height);
    const int32_t bpp = source.bytesPerPixel;
    for (int64_t row = top; row < bottom; ++row)
        if (left < right)
            std::memcpy(destination.row(int32_t(row)) + left * bpp, source.row(int32_t(row - y)) + (left - x) * bpp,
                        size_t(right - left) * bpp);
    return true;
}

ImageView sub_image(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!image.valid() || x < 0 || y < 0 || x >= image.width || y >= image.height || width <= 0 || height <= 0)
        return {};
    // The window points into image's buffer, so writes through it change image.
    return {image.row(y) + int64_t(x) * image.bytesPerPixel, std::min(width, image.width - x),
            std::min(height, image.height - y), image.bytesPerPixel, image.stride};
}
