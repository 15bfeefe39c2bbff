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

bool colour_pair(const ImageView& source, const ImageView& destination)
{
    return source.valid() && destination.valid() && (source.bytesPerPixel == 3 || source.bytesPerPixel == 4) &&
           source.bytesPerPixel == destination.bytesPerPixel && source.width == destination.width &&
           source.height == destination.height;
}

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
    parallel_rows(height, area, kParallelImageArea, [&](int32_t y) {
        std::vector<float> row(static_cast<size_t>(count)), scratch(row.size());
        const uint16_t* p = plane.data() + int64_t(y) * count;
        for (int64_t i = 0; i < count; ++i)
            row[size_t(i)] = float(p[i]) * (1.0f / 256.0f);
        plan.run({row.data(), width, channels}, {scratch.data(), width, channels});
        // Each byte of a row is read before it is written, so running in place is safe here.
        store_row(row.data(), source.row(y), destination.row(y), count, channels, mask);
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
// every `step` pixels so the cost stays bounded at large radii.
void bilateral_separable(const ImageView& source, const ImageView& destination, const BilateralWeights& w, uint8_t mask)
{
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel, r = w.radius;
    const int64_t count = int64_t(width) * bpp, area = int64_t(width) * height;
    std::vector<float> plane(size_t(count) * size_t(height));
    parallel_rows(height, area, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        float* out = plane.data() + int64_t(y) * count;
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bpp; ++c) {
                const float centre = s[int64_t(x) * bpp + c];
                float sum = 0, total = 0;
                for (int32_t i = -r; i <= r; i += w.step) {
                    const float v = s[int64_t(std::clamp(x + i, 0, width - 1)) * bpp + c];
                    const float k = w.spatial[size_t(i + r)] * range_weight(w, v, centre);
                    sum += k * v;
                    total += k;
                }
                out[int64_t(x) * bpp + c] = sum / total;
            }
    });
    parallel_rows(height, area, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        uint8_t* d = destination.row(y);
        const float* centreRow = plane.data() + int64_t(y) * count;
        for (int64_t i = 0; i < count; ++i) {
            if (!((mask >> (i % bpp)) & 1)) {
                d[i] = s[i];
                continue;
            }
            const float centre = centreRow[i];
            float sum = 0, total = 0;
            for (int32_t j = -r; j <= r; j += w.step) {
                const float v = plane[size_t(std::clamp(y + j, 0, height - 1)) * size_t(count) + size_t(i)];
                const float k = w.spatial[size_t(j + r)] * range_weight(w, v, centre);
                sum += k * v;
                total += k;
            }
            d[i] = static_cast<uint8_t>(std::clamp(sum / total + 0.5f, 0.0f, 255.0f));
        }
    });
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
    if (exact)
        bilateral_full(source, destination, weights, decoded.channelMask);
    else
        bilateral_separable(source, destination, weights, decoded.channelMask);
    return true;
}
