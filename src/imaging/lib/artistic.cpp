#include "imaging/lib/artistic.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/lib/blur.h"
#include "imaging/lib/hash.h"
#include "imaging/lib/tone.h"

namespace {
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// A fixed value in [0, 1) for a place, the same on every run.
double place_hash(int64_t x, int64_t y, uint64_t salt)
{
    return double(mix_bits(uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^ salt) >> 11) *
           (1.0 / 9007199254740992.0);
}

// A copy of `image` as its own packed block, so an effect can write over the memory it reads.
std::vector<uint8_t> packed_copy(const ImageView& image)
{
    const int64_t rowBytes = int64_t(image.width) * image.bytesPerPixel;
    std::vector<uint8_t> copy(size_t(rowBytes) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        std::copy_n(image.row(y), rowBytes, copy.data() + y * rowBytes);
    return copy;
}
} // namespace

namespace {
// One brightness bin of the oil-paint window: its pixel count and channel sums.
struct OilBin {
    int32_t count, sums[3];
};
} // namespace

// The window slides along each row: for every row offset dy it gains the pixel at its right end
// and loses the one past its left end (the disc's half-width at dy, or r for the square), so a
// step costs one column of the window, not its area. Counts and sums are whole numbers, and the
// commonest bin is the first with the highest count, as a scan over the whole window finds.
bool oil_paint(const ImageView& source, const ImageView& destination, int32_t radius, int32_t levels, int32_t flags)
{
    if (!colour_pair(source, destination) || images_overlap(source, destination))
        return false;
    const int32_t r = std::clamp(radius, 1, kMaxOilPaintRadius), bins = std::clamp(levels, 2, 255);
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    const bool round = (flags & kOilPaintRound) != 0, keep = (flags & kOilPaintKeepColours) != 0;
    std::vector<uint8_t> binOf(size_t(width) * height);
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* row = source.row(y);
        for (int32_t x = 0; x < width; ++x)
            binOf[size_t(y) * width + x] = uint8_t(brightness_of(row + x * bpp) * bins / 256);
    });
    // The window's half-width at each row offset, and its offsets nearest first (in scan order
    // among equals): the kept colour is the first pixel of the winning bin on that list.
    std::vector<int32_t> half(size_t(2 * r + 1));
    struct Offset {
        int32_t dx, dy, distance;
    };
    std::vector<Offset> nearest;
    for (int32_t dy = -r; dy <= r; ++dy) {
        int32_t h = r;
        while (round && h * h + dy * dy > r * r)
            --h;
        half[size_t(dy + r)] = h;
        for (int32_t dx = -h; dx <= h; ++dx)
            nearest.push_back({dx, dy, dx * dx + dy * dy});
    }
    std::stable_sort(nearest.begin(), nearest.end(), [](const Offset& a, const Offset& b) { return a.distance < b.distance; });
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        std::vector<OilBin> window(static_cast<size_t>(bins));
        const auto move = [&](int32_t x, int32_t yy, int32_t sign) {
            const uint8_t* p = source.row(yy) + x * bpp;
            OilBin& bin = window[binOf[size_t(yy) * width + x]];
            bin.count += sign;
            for (int32_t c = 0; c < 3; ++c)
                bin.sums[c] += sign * p[c];
        };
        const int32_t dyFirst = std::max(-r, -y), dyLast = std::min(r, height - 1 - y);
        for (int32_t dy = dyFirst; dy <= dyLast; ++dy)
            for (int32_t x = 0; x <= std::min(width - 1, half[size_t(dy + r)]); ++x)
                move(x, y + dy, 1);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            if (x > 0)
                for (int32_t dy = dyFirst; dy <= dyLast; ++dy) {
                    const int32_t h = half[size_t(dy + r)];
                    if (x + h < width)
                        move(x + h, y + dy, 1);
                    if (x - 1 - h >= 0)
                        move(x - 1 - h, y + dy, -1);
                }
            int32_t best = 0;
            for (int32_t b = 1; b < bins; ++b)
                if (window[b].count > window[best].count)
                    best = b;
            uint8_t* d = out + x * bpp;
            if (keep) {
                for (const Offset& o : nearest) {
                    const int32_t xx = x + o.dx, yy = y + o.dy;
                    if (xx >= 0 && xx < width && yy >= 0 && yy < height && binOf[size_t(yy) * width + xx] == best) {
                        std::copy_n(source.row(yy) + xx * bpp, 3, d);
                        break;
                    }
                }
            } else {
                const OilBin& bin = window[best];
                for (int32_t c = 0; c < 3; ++c)
                    d[c] = uint8_t((bin.sums[c] + bin.count / 2) / bin.count);
            }
            if (bpp == 4)
                d[3] = source.row(y)[x * bpp + 3];
        }
    });
    return true;
}

namespace {
// A cell's pixel count, summed brightness and channel sums.
struct CellTotals {
    int64_t pixels = 0, light = 0, sums[3] = {};
};

CellTotals cell_totals(const ImageView& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    CellTotals t;
    t.pixels = int64_t(x1 - x0) * (y1 - y0);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t* p = image.row(y) + x * image.bytesPerPixel;
            t.light += brightness_of(p);
            for (int32_t c = 0; c < 3; ++c)
                t.sums[c] += p[c];
        }
    return t;
}
} // namespace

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
            const auto [pixels, light, sums] = cell_totals(image, x0, y0, x1, y1);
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

bool stipple(const ImageView& source, const ImageView& destination, int32_t coarseness, int32_t ink, int32_t paper)
{
    if (!colour_pair(source, destination))
        return false;
    const std::vector<uint8_t> copy = packed_copy(source);
    const ImageView from = packed_image(const_cast<uint8_t*>(copy.data()), source.width, source.height, source.bytesPerPixel);
    const int32_t n = std::min(1 + std::clamp(coarseness, 0, 1000) / 10, std::max(source.width, source.height));
    const int32_t bpp = source.bytesPerPixel;
    const int32_t bands = (source.height + n - 1) / n;
    // A dot fills the disc inscribed in its cell; a one-pixel cell is the pixel itself.
    const double radius2 = n == 1 ? 1.0 : 0.25 * n * n;
    parallel_rows(bands, int64_t(source.width) * source.height, kParallelImageArea, [&](int32_t band) {
        const int32_t y0 = band * n, y1 = std::min(source.height, y0 + n);
        for (int32_t x0 = 0; x0 < source.width; x0 += n) {
            const int32_t x1 = std::min(source.width, x0 + n);
            const auto [pixels, light, sums] = cell_totals(from, x0, y0, x1, y1);
            const double darkness = 1 - double(light) / (255.0 * double(pixels));
            const bool dot = place_hash(x0 / n, band, 0x5717) < darkness;
            uint8_t colour[3] = {0, 0, 0};
            if (ink != kStippleBlackInk)
                for (int32_t c = 0; c < 3; ++c)
                    colour[c] = uint8_t((sums[c] + pixels / 2) / pixels);
            const double cx = x0 + (n - 1) * 0.5, cy = y0 + (n - 1) * 0.5;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    const uint8_t* p = from.row(y) + x * bpp;
                    uint8_t* d = destination.row(y) + x * bpp;
                    const bool inDot = dot && (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius2;
                    for (int32_t c = 0; c < 3; ++c)
                        d[c] = inDot ? colour[c] : paper == kStippleWhitePaper ? 255 : p[c];
                    if (bpp == 4)
                        d[3] = p[3];
                }
        }
    });
    return true;
}

bool watercolor_tint(const ImageView& source, const ImageView& destination, double strength, int32_t flags)
{
    if (!colour_pair(source, destination) || std::isnan(strength))
        return false;
    const double mix = std::clamp(strength, 0.0, 1.0);
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    std::vector<uint8_t> wash(size_t(width) * height * size_t(bpp));
    const ImageView pooled = packed_image(wash.data(), width, height, bpp);
    // The paint pools over a few pixels; its brightness, once more smoothed, shows the rims.
    if (!gaussian_blur(source, pooled, 2.0, kFilterChannelBits))
        return false;
    std::vector<uint8_t> light(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            light[size_t(y) * width + x] = brightness_of(pooled.row(y) + x * bpp);
    const auto level = [&](int32_t x, int32_t y) {
        return double(light[size_t(std::clamp(y, 0, height - 1)) * width + size_t(std::clamp(x, 0, width - 1))]);
    };
    const bool edges = (flags & kWatercolourEdges) != 0, grain = (flags & kWatercolourGrain) != 0;
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = destination.row(y);
        const uint8_t* w = pooled.row(y);
        for (int32_t x = 0; x < width; ++x, in += bpp, out += bpp, w += bpp) {
            // Thinned paint: a quarter of the way toward the paper.
            double shade = 1.0;
            if (edges)
                shade -= std::min(0.5, std::hypot(level(x + 1, y) - level(x - 1, y), level(x, y + 1) - level(x, y - 1)) / 255.0);
            if (grain)
                shade -= 0.08 * place_hash(x / 2, y / 2, 0x6A1A);
            for (int32_t c = 0; c < 3; ++c) {
                const double thinned = (w[c] + (255 - w[c]) * 0.25) * shade;
                out[c] = round_byte(in[c] + mix * (thinned - in[c]));
            }
            if (bpp == 4)
                out[3] = in[3];
        }
    });
    return true;
}
