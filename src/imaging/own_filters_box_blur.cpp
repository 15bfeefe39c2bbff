// "Box Blur": three repetitions of a vertical and a horizontal integer-mean pass. A running
// window sum makes each pass cost the same at every radius.
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/parallel.h"
#include "imaging/own_filter_access.h"
#include "imaging/own_filter_list.h"

namespace own_filters {

namespace {

// Far beyond any canvas side; keeps window sums (at most 255 × (2r + 1)) in 32 bits.
constexpr int32_t kMaxRadius = (1 << 20) - 1;

// The integer mean n / d of a window sum n <= 255 × d. Up to d = 4096 it is taken as
// (n + 0.5) × (1 / d) in single precision, which vectorises: the exact quotient of n + 0.5 lies
// at least 0.5 / d (>= 1.2e-4) from any integer, and the two roundings move it by at most
// 256 × 2^-23 (3.1e-5), so truncation gives exactly n / d.
constexpr uint32_t kFloatDivisorLimit = 4096;

struct Divisor {
    uint32_t d;
    float inverse;
};

// The four channel sums of one pixel side by side, so a row's running window is one register.
using ChannelSums = int32_t __attribute__((vector_size(16)));
using ChannelMeans = float __attribute__((vector_size(16)));

inline float to_float(int32_t v) { return static_cast<float>(v); }
inline ChannelMeans to_float(ChannelSums v) { return __builtin_convertvector(v, ChannelMeans); }
inline int32_t to_int(float v) { return static_cast<int32_t>(v); }
inline ChannelSums to_int(ChannelMeans v) { return __builtin_convertvector(v, ChannelSums); }

// n / d for d <= kFloatDivisorLimit, one sum or four at once.
template <typename Sums>
inline Sums float_quotient(Sums n, float inverse)
{
    return to_int((to_float(n) + 0.5f) * inverse);
}

// out[i] = sums[i] / d for `count` window sums sharing one divisor.
inline void mean_of_sums(uint8_t* __restrict out, const uint32_t* __restrict sums, size_t count, Divisor q)
{
    if (q.d > kFloatDivisorLimit) {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(sums[i] / q.d);
        return;
    }
    const float inverse = q.inverse;
#pragma omp simd
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(float_quotient(static_cast<int32_t>(sums[i]), inverse));
}

// Moves the window one step: the entering samples are added, the leaving ones dropped.
inline void slide_sums(uint32_t* __restrict sums, const uint8_t* enter, const uint8_t* leave, size_t count)
{
#pragma omp simd
    for (size_t i = 0; i < count; ++i)
        sums[i] += uint32_t(enter[i]) - uint32_t(leave[i]);
}

// The window of radius r along a line of n samples. Cut at the edges, a position outside the
// line adds nothing and the divisor counts the samples inside; wrapped, index k < 0 reads
// max(0, k + n - 1), k >= n reads min(n - 1, k - n + 1), and the divisor is always 2r + 1.
// A sample that adds nothing is given the index n, where callers keep a zero sample.
struct LineWindow {
    int32_t n, r;
    bool wrap;
    std::vector<int32_t> enter, leave; // sample added / dropped moving from i to i + 1
    std::vector<Divisor> divisor;      // at each position

    LineWindow(int32_t size, int32_t radius, bool wrapped) : n(size), r(radius), wrap(wrapped)
    {
        enter.resize(size_t(n));
        leave.resize(size_t(n));
        divisor.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            enter[size_t(i)] = sample(int64_t(i) + r + 1);
            leave[size_t(i)] = sample(int64_t(i) - r);
            const int64_t inside = std::min<int64_t>(int64_t(i) + r, n - 1) - std::max<int64_t>(int64_t(i) - r, 0) + 1;
            const auto d = static_cast<uint32_t>(wrap ? 2 * int64_t(r) + 1 : inside);
            divisor[size_t(i)] = {d, 1.0f / static_cast<float>(d)};
        }
    }

    int32_t sample(int64_t k) const
    {
        if (k >= 0 && k < n)
            return static_cast<int32_t>(k);
        if (!wrap)
            return n;
        return static_cast<int32_t>(k < 0 ? std::max<int64_t>(0, k + n - 1) : std::min<int64_t>(n - 1, k - n + 1));
    }

    // Calls add(index, count) for the samples of the window at position p. Far outside the
    // line every wrapped sample is an end sample, so those are counted instead of visited.
    template <typename Add>
    void for_window(int32_t p, Add&& add) const
    {
        int64_t first = int64_t(p) - r, last = int64_t(p) + r;
        if (wrap) {
            const int64_t lowEnd = std::min<int64_t>(-1, -(n - 1)); // k <= lowEnd reads sample 0
            const int64_t highEnd = std::max<int64_t>(n, 2 * int64_t(n) - 2); // k >= highEnd reads n - 1
            if (first <= lowEnd) {
                add(0, static_cast<uint32_t>(lowEnd - first + 1));
                first = lowEnd + 1;
            }
            if (last >= highEnd) {
                add(n - 1, static_cast<uint32_t>(last - highEnd + 1));
                last = highEnd - 1;
            }
        } else {
            first = std::max<int64_t>(first, 0);
            last = std::min<int64_t>(last, n - 1);
        }
        for (int64_t k = first; k <= last; ++k)
            add(sample(k), 1u);
    }
};

inline ChannelSums pixel_sums(const int32_t* wide, int32_t i)
{
    ChannelSums v;
    std::memcpy(&v, wide + 4 * size_t(i), sizeof v);
    return v;
}

inline ChannelSums exact_quotient(ChannelSums n, uint32_t d)
{
    return ChannelSums{int32_t(uint32_t(n[0]) / d), int32_t(uint32_t(n[1]) / d), int32_t(uint32_t(n[2]) / d),
                       int32_t(uint32_t(n[3]) / d)};
}

// Rows are split into one band per thread; each band keeps its own sums and line buffers.
template <typename Band>
void for_each_band(const OwnFilterContext& c, int64_t area, Band&& band)
{
    const int32_t bands = area > kCanvasParallelArea ? std::clamp(omp_get_max_threads(), 1, c.height) : 1;
    const int32_t bandRows = (c.height + bands - 1) / bands;
    parallel_rows(bands, area, kCanvasParallelArea, [&](int32_t i) {
        const int32_t y0 = i * bandRows, y1 = std::min(c.height, y0 + bandRows);
        if (y0 < y1)
            band(y0, y1);
    });
}

// A row is widened to one 32-bit value per channel first, with one zero pixel after it (the
// sample that adds nothing), so the running window moves by whole pixels; the means are
// narrowed back at the end. Both conversions vectorise.
void horizontal_pass(const OwnFilterContext& c, const LineWindow& win, int64_t area)
{
    const int32_t w = c.width;
    const size_t values = size_t(w) * 4;
    const int32_t* enter = win.enter.data();
    const int32_t* leave = win.leave.data();
    const Divisor* divisor = win.divisor.data();
    for_each_band(c, area, [&](int32_t y0, int32_t y1) {
        std::vector<int32_t> wideLine(values + 4, 0), meanLine(values);
        int32_t* __restrict wide = wideLine.data();
        int32_t* __restrict means = meanLine.data();
        for (int32_t y = y0; y < y1; ++y) {
            const auto* s = reinterpret_cast<const uint8_t*>(c.source + int64_t(y) * w);
#pragma omp simd
            for (size_t i = 0; i < values; ++i)
                wide[i] = s[i];
            ChannelSums sum = {};
            win.for_window(0, [&](int32_t i, uint32_t count) { sum += pixel_sums(wide, i) * int32_t(count); });
            for (int32_t x = 0; x < w; ++x) {
                const Divisor q = divisor[x];
                const ChannelSums mean = q.d <= kFloatDivisorLimit ? float_quotient(sum, q.inverse) : exact_quotient(sum, q.d);
                std::memcpy(means + 4 * size_t(x), &mean, sizeof mean);
                sum += pixel_sums(wide, enter[x]) - pixel_sums(wide, leave[x]);
            }
            auto* d = reinterpret_cast<uint8_t*>(c.destination + int64_t(y) * w);
#pragma omp simd
            for (size_t i = 0; i < values; ++i)
                d[i] = static_cast<uint8_t>(means[i]);
        }
    });
}

// Column sums run down the rows; each band starts its own, and the integer sums make the
// result the same for any split.
void vertical_pass(const OwnFilterContext& c, const LineWindow& win, int64_t area)
{
    const size_t values = size_t(c.width) * 4;
    const auto* src = reinterpret_cast<const uint8_t*>(c.source);
    auto* dst = reinterpret_cast<uint8_t*>(c.destination);
    for_each_band(c, area, [&](int32_t y0, int32_t y1) {
        const std::vector<uint8_t> zeros(values, 0);
        const auto row = [&](int32_t i) { return i == c.height ? zeros.data() : src + size_t(i) * values; };
        std::vector<uint32_t> sumsLine(values, 0);
        uint32_t* __restrict sums = sumsLine.data();
        win.for_window(y0, [&](int32_t i, uint32_t count) {
            const uint8_t* s = row(i);
            for (size_t v = 0; v < values; ++v)
                sums[v] += count * s[v];
        });
        for (int32_t y = y0; y < y1; ++y) {
            mean_of_sums(dst + size_t(y) * values, sums, values, win.divisor[size_t(y)]);
            slide_sums(sums, row(win.enter[size_t(y)]), row(win.leave[size_t(y)]), values);
        }
    });
}

} // namespace

void box_blur(OwnFilterContext& c)
{
    const int32_t r = std::clamp(trunc_int(c.amount[0] * 100 + 1), 0, kMaxRadius);
    const bool wrap = c.flag[0] == 1;
    const LineWindow columns(c.height, r, wrap), rows(c.width, r, wrap);
    const int64_t area = int64_t(c.width - 1) * (c.height - 1);
    const size_t bytes = size_t(c.width) * size_t(c.height) * sizeof(Rgba32Pixel);
    const auto destination_to_source = [&] {
        if (c.source != c.destination)
            std::memcpy(c.source, c.destination, bytes);
    };
    for (int repetition = 0; repetition < 3; ++repetition) {
        if (repetition > 0)
            destination_to_source();
        vertical_pass(c, columns, area);
        destination_to_source();
        horizontal_pass(c, rows, area);
    }
}

} // namespace own_filters
