/*
 * Redraws a picture as pen strokes: a grey copy of the source is made, the destination starts as
 * the picture or white paper, then a grid of cells spacing pixels apart is visited in order. A
 * hash of each cell's corner picks its point, whether it draws and any hatch angle, and each
 * stroke is blended in over the ones before.
 */
#include "imaging/lib/scribble.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/lib/convert.h"
#include "imaging/lib/hash.h"

namespace {
// Ink lands at 70 % over what is already on the paper.
constexpr int32_t kInk = 179;

// Blends only the three colour bytes, rounding to nearest: black ink on 255 gives (255 * 77 + 128)
// >> 8 = 77.
void ink(uint8_t* pixel, const uint8_t* colour)
{
    for (int32_t c = 0; c < 3; ++c)
        pixel[c] = uint8_t((colour[c] * kInk + pixel[c] * (256 - kInk) + 128) >> 8);
}
} // namespace

bool scribble(const ImageView& source, const ImageView& destination, int32_t style, bool coloured, int32_t density)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != 3 || destination.bytesPerPixel != 3 ||
        source.width != destination.width || source.height != destination.height || images_overlap(source, destination))
        return false;
    const int32_t width = source.width, height = source.height;
    std::vector<uint8_t> grey(size_t(width) * size_t(height));
    const ImageView greyPlane = packed_image(grey.data(), width, height, 1);
    rgb_to_grey8(source, greyPlane);

    for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) {
        if (style == 1)
            std::copy_n(s, int64_t(width) * 3, d);
        else
            std::fill_n(d, int64_t(width) * 3, uint8_t(255));
    });

    // Density 1 gives spacing 12, 50 gives 12 - 490 / 99 = 8, and 100 gives 2; a stroke covers 2 *
    // spacing + 3 steps counting both ends.
    const int32_t spacing = 12 - (std::clamp(density, 1, 100) - 1) * 10 / 99;
    const int32_t length = 2 * spacing + 2;
    // Clamped reads let the gradient at the border use the edge pixel for a missing neighbour.
    const auto g = [&](int32_t x, int32_t y) {
        return int32_t(grey[size_t(std::clamp(y, 0, height - 1)) * size_t(width) + size_t(std::clamp(x, 0, width - 1))]);
    };
    // Strokes are drawn one after another (later ones over earlier ones), so this runs serially.
    for (int32_t cy = 0; cy < height; cy += spacing)
        for (int32_t cx = 0; cx < width; cx += spacing) {
            // The hash of the cell's corner alone sets the jitter, the draw (bits 16 to 23) and
            // the hatch angle (bits 24 to 31), so the output depends only on the picture and
            // settings.
            const uint64_t h = mix_bits((uint64_t(uint32_t(cy)) << 32) | uint32_t(cx));
            const int32_t x = std::min(cx + int32_t(h % uint64_t(spacing)), width - 1);
            const int32_t y = std::min(cy + int32_t((h >> 8) % uint64_t(spacing)), height - 1);
            // A stroke starts with chance (255 - level) / 256: a white point never gets one, a
            // black one almost always.
            const int32_t level = g(x, y);
            // Darker places get more strokes: a stroke starts when the darkness beats the draw.
            if (int32_t((h >> 16) & 255) >= 255 - level)
                continue;
            // Along the contour: across the grey's gradient; flat places take a hatch angle.
            const double gx = g(x + 1, y) - g(x - 1, y), gy = g(x, y + 1) - g(x, y - 1);
            // The direction (cos, sin) is proportional to (-gy, gx), at right angles to the
            // gradient, so strokes follow edges; a near-flat spot takes 45 degrees give or take
            // 0.3 radians.
            double angle = std::atan2(gx, -gy);
            if (std::fabs(gx) + std::fabs(gy) < 4)
                angle = std::numbers::pi / 4 + (double((h >> 24) & 255) / 255.0 - 0.5) * 0.6;
            const double ux = std::cos(angle), uy = std::sin(angle);
            const uint8_t* at = source.row(y) + int64_t(x) * 3;
            const uint8_t colour[3] = {coloured ? at[0] : uint8_t(level), coloured ? at[1] : uint8_t(level),
                                       coloured ? at[2] : uint8_t(level)};
            for (int32_t t = -length / 2; t <= length / 2; ++t) {
                const int32_t px = x + int32_t(std::lround(t * ux)), py = y + int32_t(std::lround(t * uy));
                if (px >= 0 && py >= 0 && px < width && py < height)
                    ink(destination.row(py) + int64_t(px) * 3, colour);
            }
        }
    return true;
}
