/*
 * Sharpens 3- and 4-byte images into a separate destination once sharpen_pair has accepted the
 * pair. The 3 x 3 form works on each pixel from the three edge-clamped rows around it. The radius
 * form first builds horizontal box sums for every row, then adds 2r + 1 of them for each output
 * row to get the box mean.
 */
#include "imaging/lib/sharpen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
bool sharpen_pair(const ImageView& source, const ImageView& destination)
{
    return source.valid() && destination.valid() && (source.bytesPerPixel == 3 || source.bytesPerPixel == 4) &&
           source.bytesPerPixel == destination.bytesPerPixel && source.width == destination.width &&
           source.height == destination.height && !images_overlap(source, destination);
}

void copy_image(const ImageView& source, const ImageView& destination)
{
    for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) {
        std::copy_n(s, int64_t(source.width) * source.bytesPerPixel, d);
    });
}
} // namespace

bool sharpen_3x3(const ImageView& source, const ImageView& destination, int32_t amount, int32_t channelMask)
{
    if (!sharpen_pair(source, destination))
        return false;
    const int32_t a = std::clamp(amount, 0, kMaxSharpenAmount);
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        // Edge rows are repeated, so at y = 0 the row above is row 0 itself.
        const uint8_t* rows[3] = {source.row(std::max(y - 1, 0)), source.row(y), source.row(std::min(y + 1, height - 1))};
        uint8_t* d = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const int64_t cols[3] = {int64_t(std::max(x - 1, 0)) * bpp, int64_t(x) * bpp,
                                     int64_t(std::min(x + 1, width - 1)) * bpp};
            for (int32_t c = 0; c < bpp; ++c) {
                const int32_t centre = rows[1][cols[1] + c];
                if (!((channelMask >> c) & 1)) {
                    d[cols[1] + c] = uint8_t(centre);
                    continue;
                }
                // The nine taps less the centre, which leaves the eight neighbours; where a row or
                // column was clamped, edge pixels are counted again.
                int32_t around = -centre;
                for (const uint8_t* r : rows)
                    for (int64_t col : cols)
                        around += r[col + c];
                // Below zero the result clamps to 0 anyway, so only the positive side rounds.
                const int32_t v = centre * (100 + 8 * a) - a * around + 50;
                // With amount 100, a centre of 100 and neighbours of 90: 100 × 900 − 100 × 720 +
                // 50 = 18050, stored as 180.
                d[cols[1] + c] = v < 0 ? uint8_t(0) : uint8_t(std::min(v / 100, 255));
            }
        }
    });
    return true;
}

bool sharpen_by_radius(const ImageView& source, const ImageView& destination, int32_t radius, double strength,
                       int32_t channelMask)
{
    if (!sharpen_pair(source, destination))
        return false;
    // NaN fails every comparison, so it needs its own test to reach the copy.
    if (std::isnan(strength) || strength <= 0) {
        copy_image(source, destination);
        return true;
    }
    const double s = std::min(strength, 10.0);
    const int32_t r = std::clamp(radius, 1, kMaxSharpenRadius);
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    const int64_t count = int64_t(width) * bpp;

    // Row sums of 2r + 1 pixels per channel, then the same down the columns.
    std::vector<uint32_t> rowSums(size_t(count) * size_t(height));
    // Sliding window per channel: the first sum covers -r..r with indices clamped to the row, then
    // each step adds the pixel entering on the right and drops the one leaving on the left. With r
    // = 1, x = 0 holds v0 + v0 + v1; the step adds v2 and drops v0, giving v0 + v1 + v2 for x = 1.
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* p = source.row(y);
        uint32_t* out = rowSums.data() + int64_t(y) * count;
        for (int32_t c = 0; c < bpp; ++c) {
            uint32_t sum = 0;
            for (int32_t i = -r; i <= r; ++i)
                sum += p[int64_t(std::clamp(i, 0, width - 1)) * bpp + c];
            for (int32_t x = 0; x < width; ++x) {
                out[int64_t(x) * bpp + c] = sum;
                sum += p[int64_t(std::min(x + r + 1, width - 1)) * bpp + c];
                sum -= p[int64_t(std::max(x - r, 0)) * bpp + c];
            }
        }
    });
    const double area = double(2 * r + 1) * double(2 * r + 1);
    // Each output row reads the row sums of up to r rows on either side, so this is a separate
    // pass over rowSums rather than part of the first.
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* p = source.row(y);
        uint8_t* d = destination.row(y);
        // A sum is at most 129 × 129 × 255, about 4.2 million, so uint32_t holds it.
        std::vector<uint32_t> sums(static_cast<size_t>(count), 0);
        for (int32_t j = y - r; j <= y + r; ++j) {
            const uint32_t* row = rowSums.data() + int64_t(std::clamp(j, 0, height - 1)) * count;
            for (int64_t i = 0; i < count; ++i)
                sums[size_t(i)] += row[i];
        }
        for (int64_t i = 0; i < count; ++i) {
            if (!((channelMask >> (i % bpp)) & 1)) {
                d[i] = p[i];
                continue;
            }
            // With strength 1, a pixel of 100 in a box mean of 80 becomes 100 + (100 − 80) = 120.
            const double v = p[i] + s * (p[i] - sums[size_t(i)] / area);
            d[i] = static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
        }
    });
    return true;
}
