/*
 * Adjusts the colours of an RGB or RGBA image in place, pixel by pixel. Saturation scales each
 * colour channel's distance from a fixed-point grey. The contrast mask first builds an inverted,
 * blurred grey plane of the image's size, then blends each selected channel with it. Both split
 * the work by rows through parallel_rows and never touch the fourth byte.
 */
#include "imaging/lib/color_adjust.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/lib/blur.h"
#include "imaging/lib/convert.h"

namespace {
int32_t grey_of(const uint8_t* p) { return (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8; }

uint8_t to_byte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// a x b / 255² rounded half away from zero, for the soft-light term.
int32_t div65025(int32_t v) { return v >= 0 ? (v + 32512) / 65025 : -((-v + 32512) / 65025); }

// (2m - 255) lies in -255..255 and c(255 - c) is at most 16256, so the product fits in int32.
// Example: c 100, m 255 gives 255 x 100 x 155 = 3952500, and divided by 65025 that rounds to 61,
// so the result is 161.
uint8_t soft_light(int32_t c, int32_t m) { return to_byte(c + div65025((2 * m - 255) * c * (255 - c))); }

uint8_t overlay(int32_t c, int32_t m)
{
    // Example: c 200, m 0 takes the upper branch: 255 - (2 x 55 x 255 + 127) / 255 = 255 - 110 =
    // 145.
    return c < 128 ? to_byte((2 * c * m + 127) / 255) : to_byte(255 - (2 * (255 - c) * (255 - m) + 127) / 255);
}
} // namespace

bool modify_saturation(const ImageView& image, double factor)
{
    if (!colour_image(image) || std::isnan(factor))
        return false;
    // 8.8 fixed point: factor 1 is exactly 256, so the identity is exact.
    const int32_t f = int32_t(std::lround(std::clamp(factor, -kMaxSaturationFactor, kMaxSaturationFactor) * 256));
    const int32_t bpp = image.bytesPerPixel;
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += bpp) {
            const int32_t g = grey_of(p);
            // Only channels 0 to 2 change, so alpha keeps its value.
            for (int32_t c = 0; c < 3; ++c)
                p[c] = to_byte(g + (((p[c] - g) * f + 128) >> 8));
        }
    });
    return true;
}

bool contrast_mask(const ImageView& image, int32_t mix, double sigma, int32_t channelMask)
{
    if (!colour_image(image) || !std::isfinite(sigma) || !(sigma > 0))
        return false;
    const int32_t width = image.width, height = image.height;
    std::vector<uint8_t> mask(size_t(width) * size_t(height));
    const ImageView plane = packed_image(mask.data(), width, height, 1);
    for (int32_t y = 0; y < height; ++y) {
        const ImageView line = sub_image(image, 0, y, width, 1);
        // The grey plane is filled one row at a time, through one-row views of the image and the
        // packed plane.
        rgb_to_grey8(line, sub_image(plane, 0, y, width, 1));
    }
    // Inverting makes dark areas give a high m, which in soft light adds a positive term and so
    // lifts shadows.
    for (uint8_t& m : mask)
        m = uint8_t(255 - m);
    gaussian_blur_grey8(plane, plane, std::min(sigma, kMaxGaussianSigma));

    // Bits above 2 are ignored; a mask with none of bits 0 to 2 set selects all three channels.
    const int32_t channels = (channelMask & 7) ? (channelMask & 7) : 7;
    const bool useOverlay = mix == kContrastMaskOverlay;
    const int32_t bpp = image.bytesPerPixel;
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        const uint8_t* m = plane.row(y);
        for (int32_t x = 0; x < width; ++x, p += bpp)
            for (int32_t c = 0; c < 3; ++c)
                if ((channels >> c) & 1)
                    p[c] = useOverlay ? overlay(p[c], m[x]) : soft_light(p[c], m[x]);
    });
    return true;
}
