/*
 * Computes the size of a turned picture and fills it by inverse mapping: each destination pixel
 * centre is carried back through the opposite turn into source coordinates and sampled there.
 * rotate_image accepts any destination size and only lines up the two centres. Each row writes
 * only its own destination row and only reads the source.
 */
#include "imaging/lib/rotate.h"

#include <cmath>

#include "imaging/lib/decode.h"

bool rotated_pixel_size(int32_t width, int32_t height, double radians, int32_t& rotatedWidth, int32_t& rotatedHeight)
{
    if (width <= 0 || height <= 0 || !std::isfinite(radians))
        return false;
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    // A sliver of a pixel off the sums keeps quarter and half turns (whose angles in single
    // precision miss by a little) from gaining a pixel.
    const double w = std::ceil(width * c + height * s - 0.01), h = std::ceil(width * s + height * c - 0.01);
    // The checks run on doubles before the int32 casts below, so a huge side at a diagonal angle
    // is refused instead of overflowing.
    if (w > kMaxReadSide || h > kMaxReadSide || w * h > double(kMaxReadPixels))
        return false;
    rotatedWidth = std::max(1, int32_t(w));
    rotatedHeight = std::max(1, int32_t(h));
    return true;
}

bool rotate_image(const ImageView& source, const ImageView& destination, double radians, bool smooth)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != 4 || destination.bytesPerPixel != 4 ||
        images_overlap(source, destination) || !std::isfinite(radians))
        return false;
    const double c = std::cos(radians), s = std::sin(radians);
    const double halfDw = destination.width * 0.5, halfDh = destination.height * 0.5;
    const double halfSw = source.width * 0.5, halfSh = source.height * 0.5;
    // Coordinates past the source return a static all-zero pixel, so nearest sampling there gives
    // transparent black and bilinear sampling fades the border into it.
    const auto pixel = [&](int64_t x, int64_t y) -> const uint8_t* {
        static constexpr uint8_t kOutside[4] = {};
        if (x < 0 || y < 0 || x >= source.width || y >= source.height)
            return kOutside;
        return source.row(int32_t(y)) + x * 4;
    };
    parallel_rows(destination.height, int64_t(destination.width) * destination.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = destination.row(y);
        const double dy = y + 0.5 - halfDh;
        for (int32_t x = 0; x < destination.width; ++x, out += 4) {
            const double dx = x + 0.5 - halfDw;
            // Source position of this pixel's centre, in pixel units from the source's corner.
            const double u = dx * c - dy * s + halfSw, v = dx * s + dy * c + halfSh;
            if (!smooth) {
                const uint8_t* p = pixel(int64_t(std::floor(u)), int64_t(std::floor(v)));
                for (int k = 0; k < 4; ++k)
                    out[k] = p[k];
                continue;
            }
            // Subtracting 0.5 measures from pixel centres: u = 3.5 gives x0 = 3 and wx = 0,
            // reading pixel 3 alone; u = 4.0 gives wx = 128, half of pixels 3 and 4.
            const double fu = std::floor(u - 0.5), fv = std::floor(v - 0.5);
            const auto x0 = int64_t(fu), y0 = int64_t(fv);
            // Weights in 1/256, so positions that land on a pixel centre read it exactly.
            const auto wx = int32_t(std::lround((u - 0.5 - fu) * 256)), wy = int32_t(std::lround((v - 0.5 - fv) * 256));
            const uint8_t *p00 = pixel(x0, y0), *p10 = pixel(x0 + 1, y0), *p01 = pixel(x0, y0 + 1), *p11 = pixel(x0 + 1, y0 + 1);
            for (int k = 0; k < 4; ++k) {
                const int32_t top = p00[k] * (256 - wx) + p10[k] * wx, bottom = p01[k] * (256 - wx) + p11[k] * wx;
                // Two passes at 256 each leave the sum in 1/65536; adding 32768 before the shift
                // rounds to nearest, and the largest sum, 255 * 65536, fits in int32.
                out[k] = uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    });
    return true;
}
