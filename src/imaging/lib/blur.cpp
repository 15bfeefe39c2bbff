#include "imaging/lib/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
int32_t clamped(int32_t i, int32_t size) { return std::clamp(i, 0, size - 1); }
} // namespace

bool box_blur_grey8(const ImageView& source, const ImageView& destination, int32_t radius)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != 1 || destination.bytesPerPixel != 1 ||
        source.width != destination.width || source.height != destination.height || radius < 0)
        return false;
    const int32_t r = std::min(radius, kMaxBoxBlurRadius);
    const int32_t width = source.width, height = source.height;
    const int32_t taps = 2 * r + 1;

    // Row sums reach 255 × 257 at the largest radius: they fit 16 bits. The whole source is
    // read before the destination is written, which lets the blur run in place.
    std::vector<uint16_t> rowSums(size_t(width) * size_t(height));
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        uint16_t* out = rowSums.data() + int64_t(y) * width;
        uint32_t sum = 0;
        for (int32_t i = -r; i <= r; ++i)
            sum += s[clamped(i, width)];
        for (int32_t x = 0; x < width; ++x) {
            out[x] = static_cast<uint16_t>(sum);
            sum += s[clamped(x + r + 1, width)];
            sum -= s[clamped(x - r, width)];
        }
    });

    const uint32_t area = uint32_t(taps) * uint32_t(taps);
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        uint8_t* d = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (int32_t j = y - r; j <= y + r; ++j)
                sum += rowSums[size_t(clamped(j, height)) * size_t(width) + size_t(x)];
            d[x] = static_cast<uint8_t>((sum + area / 2) / area);
        }
    });
    return true;
}

namespace {

// Passes along lines of n positions, each position holding `lanes` values side by side, so
// one pass serves a row (1 lane) or a block of neighbouring columns.
struct Line {
    float* values;
    int32_t n;
    int32_t lanes;
    float* at(int32_t i) const { return values + int64_t(i) * lanes; }
};

// Mean over 2r + 1 positions with edges repeated, from `in` into `out`.
void box_pass(const Line& in, const Line& out, int32_t r)
{
    const int32_t n = in.n, lanes = in.lanes;
    const double inverse = 1.0 / (2.0 * r + 1);
    std::vector<double> sum(size_t(lanes), 0.0);
    // The window at 0: r copies of position 0 to the left, then 0..r, past the end repeating n - 1.
    const int32_t inside = std::min(r, n - 1);
    for (int32_t l = 0; l < lanes; ++l) {
        double s = double(r) * in.at(0)[l] + double(r - inside) * in.at(n - 1)[l];
        for (int32_t i = 0; i <= inside; ++i)
            s += in.at(i)[l];
        sum[size_t(l)] = s;
    }
    for (int32_t i = 0; i < n; ++i) {
        const float* enter = in.at(int32_t(std::min<int64_t>(int64_t(i) + r + 1, n - 1)));
        const float* leave = in.at(int32_t(std::max<int64_t>(int64_t(i) - r, 0)));
        float* o = out.at(i);
        for (int32_t l = 0; l < lanes; ++l) {
            o[l] = static_cast<float>(sum[size_t(l)] * inverse);
            sum[size_t(l)] += double(enter[l]) - double(leave[l]);
        }
    }
}

void kernel_pass(const Line& in, const Line& out, const std::vector<float>& kernel)
{
    const int32_t radius = int32_t(kernel.size() / 2);
    for (int32_t i = 0; i < in.n; ++i) {
        float* o = out.at(i);
        std::fill_n(o, in.lanes, 0.0f);
        for (int32_t j = -radius; j <= radius; ++j) {
            const float* s = in.at(std::clamp(i + j, 0, in.n - 1));
            const float k = kernel[size_t(j + radius)];
            for (int32_t l = 0; l < in.lanes; ++l)
                o[l] += k * s[l];
        }
    }
}

// The Gaussian sampled at whole pixels out to radius ceil(3 sigma), normalised.
std::vector<float> sampled_gaussian(double sigma)
{
    const int32_t radius = int32_t(std::ceil(3 * sigma));
    double total = 0;
    std::vector<double> weights;
    for (int32_t j = -radius; j <= radius; ++j)
        total += weights.emplace_back(std::exp(-double(j) * j / (2 * sigma * sigma)));
    std::vector<float> kernel;
    for (double w : weights)
        kernel.push_back(static_cast<float>(w / total));
    return kernel;
}

// How one direction is blurred: the sampled kernel, or the radii of three box passes.
struct GaussianPlan {
    std::vector<float> kernel;
    int32_t boxRadius[3] = {};

    explicit GaussianPlan(double sigma)
    {
        if (sigma <= kExactGaussianSigma) {
            kernel = sampled_gaussian(sigma);
            return;
        }
        // Three boxes of odd widths wl or wl + 2, as many of each as brings the summed
        // variance (w² - 1) / 12 closest to sigma².
        const double variance12 = 12 * sigma * sigma;
        int32_t wl = int32_t(std::floor(std::sqrt(variance12 / 3 + 1)));
        if (wl % 2 == 0)
            --wl;
        const int32_t narrow = int32_t(std::lround((variance12 - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
        for (int32_t i = 0; i < 3; ++i)
            boxRadius[i] = (i < narrow ? wl - 1 : wl + 1) / 2;
    }

    // Blurs `line` in place, with `scratch` of the same shape.
    void run(const Line& line, const Line& scratch) const
    {
        if (!kernel.empty()) {
            kernel_pass(line, scratch, kernel);
            std::copy_n(scratch.values, int64_t(line.n) * line.lanes, line.values);
            return;
        }
        box_pass(line, scratch, boxRadius[0]);
        box_pass(scratch, line, boxRadius[1]);
        box_pass(line, scratch, boxRadius[2]);
        std::copy_n(scratch.values, int64_t(line.n) * line.lanes, line.values);
    }
};

constexpr int32_t kColumnLanes = 16;

} // namespace

bool gaussian_blur_grey8(const ImageView& source, const ImageView& destination, double sigma)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != 1 || destination.bytesPerPixel != 1 ||
        source.width != destination.width || source.height != destination.height || !std::isfinite(sigma) || !(sigma > 0))
        return false;
    const int32_t width = source.width, height = source.height;
    const GaussianPlan plan(std::min(sigma, kMaxGaussianSigma));
    const int64_t area = int64_t(width) * height;

    // Rows first into a float plane, which also lets the destination be the source.
    std::vector<float> plane(static_cast<size_t>(area));
    parallel_rows(height, area, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        float* row = plane.data() + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x)
            row[x] = s[x];
        std::vector<float> scratch(static_cast<size_t>(width));
        plan.run({row, width, 1}, {scratch.data(), width, 1});
    });

    // Then the columns, a block of neighbouring columns at a time so rows are read whole.
    const int32_t blocks = (width + kColumnLanes - 1) / kColumnLanes;
    parallel_rows(blocks, area, kParallelImageArea, [&](int32_t block) {
        const int32_t x0 = block * kColumnLanes, lanes = std::min(kColumnLanes, width - x0);
        std::vector<float> values(size_t(height) * size_t(lanes)), scratch(values.size());
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(plane.data() + int64_t(y) * width + x0, lanes, values.data() + int64_t(y) * lanes);
        plan.run({values.data(), height, lanes}, {scratch.data(), height, lanes});
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* d = destination.row(y) + x0;
            const float* v = values.data() + int64_t(y) * lanes;
            for (int32_t l = 0; l < lanes; ++l)
                d[l] = static_cast<uint8_t>(std::clamp(v[l] + 0.5f, 0.0f, 255.0f));
        }
    });
    return true;
}

// ---- Colour images ------------------------------------------------------------------------

FilterFlags decode_filter_flags(int32_t flags)
{
    return {static_cast<uint8_t>(flags & kFilterChannelBits), (flags & kFilterApproximate) != 0};
}

namespace {

// Writes one finished row: filtered values for the selected channels, the source elsewhere.
void store_row(const float* filtered, const uint8_t* source, uint8_t* destination, int64_t count, int32_t channels,
               uint8_t mask)
{
    if ((mask & ((1u << channels) - 1)) == (1u << channels) - 1) {
#pragma omp simd
        for (int64_t i = 0; i < count; ++i)
            destination[i] = static_cast<uint8_t>(std::clamp(filtered[i] + 0.5f, 0.0f, 255.0f));
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const int32_t c = int32_t(i % channels);
        destination[i] = (mask >> c) & 1 ? static_cast<uint8_t>(std::clamp(filtered[i] + 0.5f, 0.0f, 255.0f)) : source[i];
    }
}

// The sampled kernel, both directions fused per output row: the column taps are summed from
// the source rows (which stay in cache between neighbouring rows), then the row taps from that
// sum, so no canvas-sized intermediate is needed. The source must not be the destination.
void kernel_blur_colour(const ImageView& source, const ImageView& destination, const std::vector<float>& kernel,
                        uint8_t mask)
{
    const int32_t channels = source.bytesPerPixel, height = source.height;
    const int32_t radius = int32_t(kernel.size() / 2);
    const int64_t count = int64_t(source.width) * channels, pad = int64_t(radius) * channels;
    parallel_rows(height, int64_t(source.width) * height, kParallelImageArea, [&](int32_t y) {
        std::vector<float> padded(size_t(count + 2 * pad)), out(static_cast<size_t>(count));
        float* v = padded.data() + pad;
        const uint8_t* centre = source.row(y);
        const float k0 = kernel[size_t(radius)];
#pragma omp simd
        for (int64_t i = 0; i < count; ++i)
            v[i] = k0 * float(centre[i]);
        for (int32_t j = 1; j <= radius; ++j) {
            const uint8_t* above = source.row(std::max(y - j, 0));
            const uint8_t* below = source.row(std::min(y + j, height - 1));
            const float k = kernel[size_t(radius + j)];
#pragma omp simd
            for (int64_t i = 0; i < count; ++i)
                v[i] += k * (float(above[i]) + float(below[i]));
        }
        for (int64_t p = 1; p <= radius; ++p)
            for (int32_t c = 0; c < channels; ++c) {
                v[-p * channels + c] = v[c];
                v[count - channels + p * channels + c] = v[count - channels + c];
            }
#pragma omp simd
        for (int64_t i = 0; i < count; ++i)
            out[size_t(i)] = k0 * v[i];
        for (int32_t j = 1; j <= radius; ++j) {
            const float k = kernel[size_t(radius + j)];
            const int64_t step = int64_t(j) * channels;
#pragma omp simd
            for (int64_t i = 0; i < count; ++i)
                out[size_t(i)] += k * (v[i - step] + v[i + step]);
        }
        store_row(out.data(), centre, destination.row(y), count, channels, mask);
    });
}

// Three box passes per direction: columns first, a block of neighbouring values at a time, into
// a plane of 8.8 fixed point (so the rows see 16 bits, not the rounded bytes), then the rows.
// The whole source is read before the destination is written, so they may be the same image.
constexpr int32_t kColourColumnLanes = 64;
constexpr int32_t kColourRowBlock = 16;

void box_blur_colour(const ImageView& source, const ImageView& destination, const GaussianPlan& plan, uint8_t mask)
{
    const int32_t channels = source.bytesPerPixel, width = source.width, height = source.height;
    const int64_t count = int64_t(width) * channels, area = int64_t(width) * height;
    std::vector<uint16_t> plane(size_t(count) * size_t(height));
    const int32_t blocks = int32_t((count + kColourColumnLanes - 1) / kColourColumnLanes);
    parallel_rows(blocks, area, kParallelImageArea, [&](int32_t block) {
        const int64_t x0 = int64_t(block) * kColourColumnLanes;
        const int32_t lanes = int32_t(std::min<int64_t>(kColourColumnLanes, count - x0));
        std::vector<float> values(size_t(height) * size_t(lanes)), scratch(values.size());
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(source.row(y) + x0, lanes, values.data() + int64_t(y) * lanes);
        plan.run({values.data(), height, lanes}, {scratch.data(), height, lanes});
        for (int32_t y = 0; y < height; ++y) {
            const float* v = values.data() + int64_t(y) * lanes;
            uint16_t* p = plane.data() + int64_t(y) * count + x0;
            for (int32_t l = 0; l < lanes; ++l)
                p[l] = static_cast<uint16_t>(std::clamp(v[l] * 256.0f + 0.5f, 0.0f, 65280.0f));
        }
    });
    // The rows, a block of neighbouring rows at a time laid side by side, so each pass runs over
    // many lanes at once as the column pass does.
    const int32_t rowBlocks = (height + kColourRowBlock - 1) / kColourRowBlock;
    parallel_rows(rowBlocks, area, kParallelImageArea, [&](int32_t block) {
        const int32_t y0 = block * kColourRowBlock, rows = std::min(kColourRowBlock, height - y0);
        const int32_t lanes = rows * channels;
        std::vector<float> values(size_t(width) * size_t(lanes)), scratch(values.size()), row(static_cast<size_t>(count));
        for (int32_t r = 0; r < rows; ++r) {
            const uint16_t* p = plane.data() + int64_t(y0 + r) * count;
            for (int32_t x = 0; x < width; ++x)
                for (int32_t c = 0; c < channels; ++c)
                    values[size_t(x) * lanes + size_t(r * channels + c)] = float(p[int64_t(x) * channels + c]) * (1.0f / 256.0f);
        }
        plan.run({values.data(), width, lanes}, {scratch.data(), width, lanes});
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t x = 0; x < width; ++x)
                for (int32_t c = 0; c < channels; ++c)
                    row[size_t(x) * channels + size_t(c)] = values[size_t(x) * lanes + size_t(r * channels + c)];
            // Each byte of a row is read before it is written, so running in place is safe here.
            store_row(row.data(), source.row(y0 + r), destination.row(y0 + r), count, channels, mask);
        }
    });
}

} // namespace

bool gaussian_blur(const ImageView& source, const ImageView& destination, double sigma, int32_t flags)
{
    if (!colour_pair(source, destination) || !std::isfinite(sigma) || !(sigma > 0))
        return false;
    const FilterFlags decoded = decode_filter_flags(flags);
    sigma = std::min(sigma, kMaxGaussianSigma);
    if (sigma > (decoded.approximate ? kExactGaussianSigma : kMaxExactGaussianSigma)) {
        box_blur_colour(source, destination, GaussianPlan(sigma), decoded.channelMask);
        return true;
    }
    const std::vector<float> kernel = sampled_gaussian(sigma);
    if (images_overlap(source, destination)) {
        std::vector<uint8_t> copy(size_t(source.width) * size_t(source.bytesPerPixel) * size_t(source.height));
        const ImageView packed = packed_image(copy.data(), source.width, source.height, source.bytesPerPixel);
        for (int32_t y = 0; y < source.height; ++y)
            std::copy_n(source.row(y), int64_t(source.width) * source.bytesPerPixel, packed.row(y));
        kernel_blur_colour(packed, destination, kernel, decoded.channelMask);
        return true;
    }
    kernel_blur_colour(source, destination, kernel, decoded.channelMask);
    return true;
}

// ---- Bilateral filter ---------------------------------------------------------------------

namespace {

// Weights of one bilateral filter: by distance (index = offset + radius) and by level difference
// in 8.8 fixed point (index = |difference| >> 4, 4096 steps over the 0..255 range).
struct BilateralWeights {
    std::vector<float> spatial;
    std::vector<float> range;
    int32_t radius = 0;
    int32_t step = 1; // taps every `step` pixels
};

constexpr int32_t kRangeSteps = 4096;

BilateralWeights bilateral_weights(int32_t radius, double spatialSigma, double rangeSigma, int32_t step)
{
    BilateralWeights w;
    w.radius = radius;
    w.step = step;
    for (int32_t j = -radius; j <= radius; ++j)
        w.spatial.push_back(static_cast<float>(std::exp(-double(j) * j / (2 * spatialSigma * spatialSigma))));
    for (int32_t i = 0; i < kRangeSteps; ++i) {
        const double d = i / 16.0;
        w.range.push_back(static_cast<float>(std::exp(-d * d / (2 * rangeSigma * rangeSigma))));
    }
    return w;
}

float range_weight(const BilateralWeights& w, float a, float b)
{
    return w.range[size_t(std::min(int32_t(std::fabs(a - b) * 16.0f), kRangeSteps - 1))];
}

// The exact filter: every pixel of the (2r + 1)² square.
void bilateral_full(const ImageView& source, const ImageView& destination, const BilateralWeights& w, uint8_t mask)
{
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel, r = w.radius;
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* centreRow = source.row(y);
        uint8_t* d = destination.row(y);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bpp; ++c) {
                const uint8_t centre = centreRow[int64_t(x) * bpp + c];
                if (!((mask >> c) & 1)) {
                    d[int64_t(x) * bpp + c] = centre;
                    continue;
                }
                float sum = 0, total = 0;
                for (int32_t j = -r; j <= r; ++j) {
                    const uint8_t* row = source.row(std::clamp(y + j, 0, height - 1));
                    for (int32_t i = -r; i <= r; ++i) {
                        const float v = row[int64_t(std::clamp(x + i, 0, width - 1)) * bpp + c];
                        const float k = w.spatial[size_t(j + r)] * w.spatial[size_t(i + r)] * range_weight(w, v, centre);
                        sum += k * v;
                        total += k;
                    }
                }
                d[int64_t(x) * bpp + c] = static_cast<uint8_t>(std::clamp(sum / total + 0.5f, 0.0f, 255.0f));
            }
    });
}

// The separable approximation: a row pass into a float plane, then a column pass, each tapping
// every `step` pixels so the cost stays bounded at large radii. Both walk memory in order: the
// row pass over an edge-extended copy of the row, the column pass a whole row of taps at a time.
void bilateral_separable(const ImageView& source, const ImageView& destination, const BilateralWeights& w, uint8_t mask)
{
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel, r = w.radius;
    const int64_t count = int64_t(width) * bpp, area = int64_t(width) * height;
    std::vector<float> plane(size_t(count) * size_t(height));
    parallel_rows(height, area, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        std::vector<float> extended(size_t(count + 2 * int64_t(r) * bpp));
        for (int64_t i = -int64_t(r); i < width + r; ++i)
            for (int32_t c = 0; c < bpp; ++c)
                extended[size_t((i + r) * bpp + c)] = s[std::clamp<int64_t>(i, 0, width - 1) * bpp + c];
        float* out = plane.data() + int64_t(y) * count;
        for (int64_t i = 0; i < count; ++i) {
            const float* around = extended.data() + i + int64_t(r) * bpp;
            const float centre = *around;
            float sum = 0, total = 0;
            for (int32_t t = -r; t <= r; t += w.step) {
                const float v = around[int64_t(t) * bpp];
                const float k = w.spatial[size_t(t + r)] * range_weight(w, v, centre);
                sum += k * v;
                total += k;
            }
            out[i] = sum / total;
        }
    });
    parallel_rows(height, area, kParallelImageArea, [&](int32_t y) {
        std::vector<float> sum(static_cast<size_t>(count), 0.0f), total(sum.size(), 0.0f);
        const float* centre = plane.data() + int64_t(y) * count;
        for (int32_t t = -r; t <= r; t += w.step) {
            const float* row = plane.data() + int64_t(std::clamp(y + t, 0, height - 1)) * count;
            const float ks = w.spatial[size_t(t + r)];
            for (int64_t i = 0; i < count; ++i) {
                const float k = ks * range_weight(w, row[i], centre[i]);
                sum[size_t(i)] += k * row[i];
                total[size_t(i)] += k;
            }
        }
        const uint8_t* s = source.row(y);
        uint8_t* d = destination.row(y);
        for (int64_t i = 0; i < count; ++i)
            d[i] = (mask >> (i % bpp)) & 1 ? static_cast<uint8_t>(std::clamp(sum[size_t(i)] / total[size_t(i)] + 0.5f, 0.0f, 255.0f))
                                           : s[i];
    });
}

// The bilateral grid: each channel's pixels are gathered into a coarse 3-D grid (space every
// spatial sigma, levels every range sigma), the grid is blurred by a binomial of one cell in each
// direction, and every pixel reads its value back by trilinear interpolation. The cost per pixel
// does not depend on the radius.
struct BilateralGrid {
    int32_t across = 0, down = 0, levels = 0; // cells, padding included
    double spatialStep = 1, rangeStep = 1;
    std::vector<float> cells; // (value sum, weight) per cell, levels innermost

    size_t at(int32_t gx, int32_t gy, int32_t gz) const { return ((size_t(gy) * across + gx) * levels + gz) * 2; }
};

constexpr int32_t kGridPad = 2;
constexpr double kMaxGridFloats = 64.0 * 1024 * 1024;

bool grid_fits(int32_t width, int32_t height, double spatialStep, double rangeStep)
{
    const double cells = (width / spatialStep + 1 + 2 * kGridPad) * (height / spatialStep + 1 + 2 * kGridPad) *
                         (255 / rangeStep + 1 + 2 * kGridPad);
    return spatialStep >= 2 && cells * 2 <= kMaxGridFloats;
}

// One binomial pass (1 4 6 4 1) / 16 along the axis whose neighbours lie `stride` values apart
// and whose position within the axis is given by `position`; outside the grid counts as empty.
template <typename Position>
void grid_pass(const std::vector<float>& in, std::vector<float>& out, int64_t stride, int32_t size, Position position)
{
    const int64_t n = int64_t(in.size());
    const float taps[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const int32_t p = position(i);
        float v = 0;
        for (int32_t t = -2; t <= 2; ++t)
            if (p + t >= 0 && p + t < size)
                v += taps[t + 2] * in[size_t(i + t * stride)];
        out[size_t(i)] = v;
    }
}

void bilateral_grid_channel(const ImageView& source, const ImageView& destination, int32_t channel, double spatialStep,
                            double rangeStep)
{
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    BilateralGrid g;
    g.spatialStep = spatialStep;
    g.rangeStep = rangeStep;
    g.across = int32_t((width - 1) / spatialStep) + 1 + 2 * kGridPad;
    g.down = int32_t((height - 1) / spatialStep) + 1 + 2 * kGridPad;
    g.levels = int32_t(255 / rangeStep) + 1 + 2 * kGridPad;
    g.cells.assign(size_t(g.across) * g.down * g.levels * 2, 0.0f);
    // Where each column and each level falls in the grid: the nearest cell for gathering, the
    // lower cell and the fraction towards the next for reading back.
    struct Place {
        int32_t nearest, lower;
        float fraction;
    };
    const auto place = [](double f) {
        return Place{int32_t(f + 0.5) + kGridPad, int32_t(f) + kGridPad, float(f - int32_t(f))};
    };
    std::vector<Place> columns(static_cast<size_t>(width)), values(256);
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] = place(x / spatialStep);
    for (int32_t v = 0; v < 256; ++v)
        values[size_t(v)] = place(v / rangeStep);

    // Gathering adds into shared cells, so it runs on one thread.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source.row(y) + channel;
        const int32_t gy = place(y / spatialStep).nearest;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = s[int64_t(x) * bpp];
            const size_t cell = g.at(columns[size_t(x)].nearest, gy, values[v].nearest);
            g.cells[cell] += v;
            g.cells[cell + 1] += 1;
        }
    }
    std::vector<float> other(g.cells.size());
    const int64_t levelStride = 2, acrossStride = int64_t(g.levels) * 2, downStride = acrossStride * g.across;
    grid_pass(g.cells, other, levelStride, g.levels, [&](int64_t i) { return int32_t((i / 2) % g.levels); });
    grid_pass(other, g.cells, acrossStride, g.across, [&](int64_t i) { return int32_t((i / acrossStride) % g.across); });
    grid_pass(g.cells, other, downStride, g.down, [&](int64_t i) { return int32_t(i / downStride); });
    g.cells.swap(other);

    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        uint8_t* d = destination.row(y);
        const Place row = place(y / spatialStep);
        const int32_t y0 = row.lower;
        const float ay = row.fraction;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t original = s[int64_t(x) * bpp + channel];
            const int32_t x0 = columns[size_t(x)].lower, z0 = values[original].lower;
            const float ax = columns[size_t(x)].fraction, az = values[original].fraction;
            float sum = 0, weight = 0;
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t i = 0; i < 2; ++i)
                    for (int32_t k = 0; k < 2; ++k) {
                        const float w = (j ? ay : 1 - ay) * (i ? ax : 1 - ax) * (k ? az : 1 - az);
                        const size_t cell = g.at(x0 + i, y0 + j, z0 + k);
                        sum += w * g.cells[cell];
                        weight += w * g.cells[cell + 1];
                    }
            d[int64_t(x) * bpp + channel] =
                weight > 0 ? static_cast<uint8_t>(std::clamp(sum / weight + 0.5f, 0.0f, 255.0f)) : original;
        }
    });
}

void bilateral_grid(const ImageView& source, const ImageView& destination, double spatialStep, double rangeStep,
                    uint8_t mask)
{
    for (int32_t c = 0; c < source.bytesPerPixel; ++c) {
        if ((mask >> c) & 1) {
            bilateral_grid_channel(source, destination, c, spatialStep, rangeStep);
            continue;
        }
        for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) {
            for (int32_t x = 0; x < source.width; ++x)
                d[int64_t(x) * source.bytesPerPixel + c] = s[int64_t(x) * source.bytesPerPixel + c];
        });
    }
}

// Taps per direction of the separable form at most.
constexpr int32_t kBilateralTaps = 33;

} // namespace

bool bilateral_filter(const ImageView& source, const ImageView& destination, int32_t radius, double spatialSigma,
                      double rangeSigma, int32_t flags)
{
    if (!colour_pair(source, destination) || images_overlap(source, destination) || radius < 0 ||
        std::isnan(spatialSigma) || std::isnan(rangeSigma))
        return false;
    const FilterFlags decoded = decode_filter_flags(flags);
    const int32_t r = std::min(radius, kMaxBilateralRadius);
    const double spatial = spatialSigma > 0 ? std::min(spatialSigma, 1e6) : std::max(r / 2.0, 0.5);
    const double range = std::clamp(rangeSigma, kMinBilateralRange, 1e6);
    const bool exact = r <= (decoded.approximate ? 2 : kMaxExactBilateralRadius);
    const int32_t step = exact ? 1 : std::max(1, (2 * r + kBilateralTaps - 1) / (kBilateralTaps - 1));
    const BilateralWeights weights = bilateral_weights(r, spatial, range, step);
    // The grid's range axis needs steps of at least a level.
    const double gridRange = std::max(range, 1.0);
    if (exact)
        bilateral_full(source, destination, weights, decoded.channelMask);
    else if (decoded.approximate && grid_fits(source.width, source.height, spatial, gridRange))
        bilateral_grid(source, destination, spatial, gridRange, decoded.channelMask);
    else
        bilateral_separable(source, destination, weights, decoded.channelMask);
    return true;
}
