/*
 * Draws glows around or inside an RGBA picture's alpha shape, in place, and lays a blurred,
 * lightened copy of a colour picture over itself. Both glows first build a one-byte opacity plane
 * with glow_plane. They then walk the rows with parallel_rows, and each row reads the plane at y x
 * width + x and writes only its own pixels. gauzy first blurs into a separate packed buffer, so
 * each output byte depends only on the same pixel of the source and of that copy.
 */
#include "imaging/lib/glow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/lib/blur.h"
#include "imaging/lib/convert.h"

namespace {
// Rounds half up, then clamps to a byte: 254.6 gives 255, -3 gives 0, 300 gives 255.
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// The glow's opacity at every pixel (0..1 as 0..255): the alpha plane (or its complement)
// softened, doubled and scaled by the strength. Empty when there is nothing to draw.
std::vector<uint8_t> glow_plane(const ImageView& image, int32_t size, double strength, bool inside)
{
    const int32_t w = image.width, h = image.height;
    std::vector<uint8_t> plane(size_t(w) * h);
    const ImageView view = packed_image(plane.data(), w, h, 1);
    // Copies byte 3 (alpha) of every pixel into the packed one-byte plane.
    extract_channel(image, 3, view);
    if (inside)
        for (uint8_t& a : plane)
            a = uint8_t(255 - a);
    // Blurred in place with size held to 1..kMaxGlowSize and halved, so size 10 blurs by 5.0; a
    // failed blur leaves nothing to draw.
    if (!gaussian_blur_grey8(view, view, std::clamp(size, 1, kMaxGlowSize) / 2.0))
        return {};
    // Across an edge the blurred alpha is about half, so doubling makes it full there: 128 becomes
    // 255 (capped), and with strength 0.5 rounds to 128.
    for (uint8_t& g : plane)
        g = round_byte(std::min(255.0, 2.0 * g) * strength);
    return plane;
}

bool glow_arguments(const ImageView& image, int32_t size, double strength)
{
    // Only 4-byte pixels are taken, since alpha is read at byte 3; a negative size or a NaN
    // strength is refused.
    return image.valid() && image.bytesPerPixel == 4 && !std::isnan(strength) && size >= 0;
}
} // namespace

bool outer_glow(const ImageView& image, int32_t size, double strength, uint32_t colour)
{
    if (!glow_arguments(image, size, strength))
        return false;
    // Nothing to draw counts as success with the image untouched; !(strength > 0) also catches
    // negative strengths.
    if (size == 0 || !(strength > 0))
        return true;
    const std::vector<uint8_t> glow = glow_plane(image, size, std::min(strength, 1.0), false);
    // Channel 0 comes from the lowest byte of colour and channel 2 from bits 16..23.
    const double ink[3] = {double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF)};
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4) {
            // The picture over the glow: a + g (1 - a), the colours weighted the same way.
            const double a = p[3] / 255.0, g = glow[size_t(y) * image.width + x] / 255.0 * (1 - a);
            // Example: a fully transparent pixel (a = 0) under a full glow gives g = 1 and total
            // 1, so it takes the ink colour with alpha 255; an opaque pixel gives g = 0 and keeps
            // its colour.
            const double total = a + g;
            // Where neither picture nor glow covers the pixel, the division would be by zero, so
            // the pixel stays as it was.
            if (!(total > 0))
                continue;
            for (int32_t c = 0; c < 3; ++c)
                p[c] = round_byte((p[c] * a + ink[c] * g) / total);
            p[3] = round_byte(255.0 * total);
        }
    });
    return true;
}

bool inner_glow(const ImageView& image, int32_t size, double strength, uint32_t colour)
{
    if (!glow_arguments(image, size, strength))
        return false;
    if (size == 0 || !(strength > 0))
        return true;
    const std::vector<uint8_t> glow = glow_plane(image, size, std::min(strength, 1.0), true);
    const double ink[3] = {double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF)};
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4) {
            // Moves each colour channel the share g of the way to the ink; alpha is never written.
            const double g = glow[size_t(y) * image.width + x] / 255.0;
            for (int32_t c = 0; c < 3; ++c)
                p[c] = round_byte(p[c] + g * (ink[c] - p[c]));
        }
    });
    return true;
}

bool gauzy(const ImageView& source, const ImageView& destination, double softness, double amount, double lightness,
           int32_t mode)
{
    if (!colour_pair(source, destination) || std::isnan(softness) || std::isnan(amount) || std::isnan(lightness))
        return false;
    const int32_t w = source.width, h = source.height, bpp = source.bytesPerPixel;
    std::vector<uint8_t> soft(size_t(w) * h * size_t(bpp));
    const ImageView blurred = packed_image(soft.data(), w, h, bpp);
    // softness is held to 0.01..1, so the radius runs from 0.2 to 20, and 0.5 gives 10; a failed
    // blur returns false with the destination untouched.
    if (!gaussian_blur(source, blurred, std::clamp(softness, 0.01, 1.0) * 20.0, kFilterChannelBits | kFilterApproximate))
        return false;
    const double mix = std::clamp(amount, 0.0, 1.0), light = std::clamp(lightness, 0.0, 1.0);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = source.row(y);
        const uint8_t* b = blurred.row(y);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < w; ++x, in += bpp, b += bpp, out += bpp) {
            for (int32_t c = 0; c < 3; ++c) {
                // Lightens the blurred value that share of the way to white: b = 100 at lightness
                // 0.5 gives 177.5.
                const double veil = b[c] + light * (255 - b[c]);
                // Screen example: in = 100 under a veil of 177.5 gives 255 - 155 x 77.5 / 255,
                // about 207.9; amount 0.5 then yields 100 + 0.5 x 107.9, which rounds to 154.
                const double laid = mode == kGauzyScreen    ? 255 - (255 - in[c]) * (255 - veil) / 255
                                    : mode == kGauzyLighten ? std::max(double(in[c]), veil)
                                                            : veil;
                out[c] = round_byte(in[c] + mix * (laid - in[c]));
            }
            // Three-byte pixels have no alpha; four-byte ones copy it unchanged.
            if (bpp == 4)
                out[3] = in[3];
        }
    });
    return true;
}
