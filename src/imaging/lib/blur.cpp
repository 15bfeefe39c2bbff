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

// How one direction is blurred: the sampled kernel, or the radii of three box passes.
struct GaussianPlan {
    std::vector<float> kernel;
    int32_t boxRadius[3] = {};

    explicit GaussianPlan(double sigma)
    {
        if (sigma <= kExactGaussianSigma) {
            const int32_t radius = int32_t(std::ceil(3 * sigma));
            double total = 0;
            std::vector<double> weights;
            for (int32_t j = -radius; j <= radius; ++j)
                total += weights.emplace_back(std::exp(-double(j) * j / (2 * sigma * sigma)));
            for (double w : weights)
                kernel.push_back(static_cast<float>(w / total));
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
