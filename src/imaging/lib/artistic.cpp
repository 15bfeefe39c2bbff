#include "imaging/lib/artistic.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
bool colour_image(const ImageView& image)
{
    return image.valid() && (image.bytesPerPixel == 3 || image.bytesPerPixel == 4);
}

int32_t brightness(const uint8_t* p) { return (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8; }
} // namespace

bool oil_paint(const ImageView& source, const ImageView& destination, int32_t radius, int32_t levels, int32_t flags)
{
    if (!colour_image(source) || !colour_image(destination) || source.bytesPerPixel != destination.bytesPerPixel ||
        source.width != destination.width || source.height != destination.height || images_overlap(source, destination))
        return false;
    const int32_t r = std::clamp(radius, 1, kMaxOilPaintRadius), bins = std::clamp(levels, 2, 255);
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    const bool round = (flags & kOilPaintRound) != 0, keep = (flags & kOilPaintKeepColours) != 0;
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        std::vector<int32_t> count(static_cast<size_t>(bins)), nearest(static_cast<size_t>(bins));
        std::vector<int64_t> sums(static_cast<size_t>(bins) * 3);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            std::fill(count.begin(), count.end(), 0);
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(nearest.begin(), nearest.end(), INT32_MAX);
            const uint8_t* chosen[256] = {};
            for (int32_t dy = -r; dy <= r; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= height)
                    continue;
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const int32_t xx = x + dx, distance = dx * dx + dy * dy;
                    if (xx < 0 || xx >= width || (round && distance > r * r))
                        continue;
                    const uint8_t* p = source.row(yy) + xx * bpp;
                    const int32_t bin = brightness(p) * bins / 256;
                    ++count[bin];
                    for (int32_t c = 0; c < 3; ++c)
                        sums[size_t(bin) * 3 + c] += p[c];
                    if (distance < nearest[bin]) {
                        nearest[bin] = distance;
                        chosen[bin] = p;
                    }
                }
            }
            const int32_t best = int32_t(std::max_element(count.begin(), count.end()) - count.begin());
            uint8_t* d = out + x * bpp;
            for (int32_t c = 0; c < 3; ++c)
                d[c] = keep ? chosen[best][c] : uint8_t((sums[size_t(best) * 3 + c] + count[best] / 2) / count[best]);
            if (bpp == 4)
                d[3] = source.row(y)[x * bpp + 3];
        }
    });
    return true;
}

bool halftone(const ImageView& image, int32_t cell, bool coloured)
{
    if (!colour_image(image))
        return false;
    const int32_t n = std::clamp(cell, 1, std::max(image.width, image.height)), bpp = image.bytesPerPixel;
    const int32_t bands = (image.height + n - 1) / n;
    parallel_rows(bands, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t band) {
        const int32_t y0 = band * n, y1 = std::min(image.height, y0 + n);
        for (int32_t x0 = 0; x0 < image.width; x0 += n) {
            const int32_t x1 = std::min(image.width, x0 + n);
            const int64_t pixels = int64_t(x1 - x0) * (y1 - y0);
            int64_t sums[3] = {}, light = 0;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    const uint8_t* p = image.row(y) + x * bpp;
                    light += brightness(p);
                    for (int32_t c = 0; c < 3; ++c)
                        sums[c] += p[c];
                }
            // A dot covering the cell's darkness as a share of its area.
            const double darkness = 1 - double(light) / (255.0 * double(pixels));
            const double radius2 = darkness * double(pixels) / std::numbers::pi;
            const double cx = (x0 + x1 - 1) * 0.5, cy = (y0 + y1 - 1) * 0.5;
            uint8_t ink[3] = {0, 0, 0};
            if (coloured)
                for (int32_t c = 0; c < 3; ++c)
                    ink[c] = uint8_t((sums[c] + pixels / 2) / pixels);
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    uint8_t* p = image.row(y) + x * bpp;
                    const bool inDot = (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius2;
                    for (int32_t c = 0; c < 3; ++c)
                        p[c] = inDot ? ink[c] : 255;
                }
        }
    });
    return true;
}
