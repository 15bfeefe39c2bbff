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

// Exact integer division of a window sum n <= 255 × d by d, as a multiply and a shift:
// with 2^shift > 255 × d² the error of the rounded-up reciprocal never reaches the next
// integer, and the multiplier stays below 2^32.
struct Divisor {
    uint32_t multiplier;
    uint32_t shift;
};

Divisor divisor_of(uint32_t d)
{
    const uint64_t bound = 255ull * d * d;
    uint32_t shift = 0;
    while ((1ull << shift) <= bound)
        ++shift;
    return {static_cast<uint32_t>((1ull << shift) / d + 1), shift};
}

inline uint8_t divide(uint32_t n, Divisor q) { return static_cast<uint8_t>((uint64_t(n) * q.multiplier) >> q.shift); }

// The window of radius r along a line of n samples. Cut at the edges, a position outside the
// line adds nothing and the divisor counts the samples inside; wrapped, index k < 0 reads
// max(0, k + n - 1), k >= n reads min(n - 1, k - n + 1), and the divisor is always 2r + 1.
struct LineWindow {
    int32_t n, r;
    bool wrap;
    std::vector<int32_t> enter, leave; // sample added / dropped moving from i to i + 1; -1: none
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
            divisor[size_t(i)] = divisor_of(static_cast<uint32_t>(wrap ? 2 * int64_t(r) + 1 : inside));
        }
    }

    int32_t sample(int64_t k) const
    {
        if (k >= 0 && k < n)
            return static_cast<int32_t>(k);
        if (!wrap)
            return -1;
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
        }
        for (int64_t k = first; k <= last; ++k)
            if (const int32_t s = sample(k); s >= 0)
                add(s, 1u);
    }
};

void horizontal_pass(const OwnFilterContext& c, const LineWindow& win, int64_t area)
{
    const int64_t w = c.width;
    parallel_rows(c.height, area, kCanvasParallelArea, [&](int32_t y) {
        const Rgba32Pixel* s = c.source + y * w;
        Rgba32Pixel* d = c.destination + y * w;
        uint32_t sum[4] = {};
        win.for_window(0, [&](int32_t i, uint32_t count) {
            for (int k = 0; k < 4; ++k)
                sum[k] += count * s[i].c[k];
        });
        for (int32_t x = 0; x < c.width; ++x) {
            const Divisor q = win.divisor[size_t(x)];
            for (int k = 0; k < 4; ++k)
                d[x].c[k] = divide(sum[k], q);
            if (const int32_t e = win.enter[size_t(x)]; e >= 0)
                for (int k = 0; k < 4; ++k)
                    sum[k] += s[e].c[k];
            if (const int32_t l = win.leave[size_t(x)]; l >= 0)
                for (int k = 0; k < 4; ++k)
                    sum[k] -= s[l].c[k];
        }
    });
}

// Column sums run down the rows, so the rows are split into one band per thread, each
// starting its own sums; the integer sums make the result the same for any split.
void vertical_pass(const OwnFilterContext& c, const LineWindow& win, int64_t area)
{
    const size_t values = size_t(c.width) * 4;
    const auto* src = reinterpret_cast<const uint8_t*>(c.source);
    auto* dst = reinterpret_cast<uint8_t*>(c.destination);
    const int32_t bands = area > kCanvasParallelArea ? std::clamp(omp_get_max_threads(), 1, c.height) : 1;
    const int32_t bandRows = (c.height + bands - 1) / bands;
    parallel_rows(bands, area, kCanvasParallelArea, [&](int32_t band) {
        const int32_t y0 = band * bandRows, y1 = std::min(c.height, y0 + bandRows);
        if (y0 >= y1)
            return;
        std::vector<uint32_t> sums(values, 0);
        win.for_window(y0, [&](int32_t row, uint32_t count) {
            const uint8_t* s = src + size_t(row) * values;
            for (size_t i = 0; i < values; ++i)
                sums[i] += count * s[i];
        });
        for (int32_t y = y0; y < y1; ++y) {
            const Divisor q = win.divisor[size_t(y)];
            uint8_t* d = dst + size_t(y) * values;
            for (size_t i = 0; i < values; ++i)
                d[i] = divide(sums[i], q);
            if (y + 1 == y1)
                break;
            if (const int32_t e = win.enter[size_t(y)]; e >= 0) {
                const uint8_t* s = src + size_t(e) * values;
                for (size_t i = 0; i < values; ++i)
                    sums[i] += s[i];
            }
            if (const int32_t l = win.leave[size_t(y)]; l >= 0) {
                const uint8_t* s = src + size_t(l) * values;
                for (size_t i = 0; i < values; ++i)
                    sums[i] -= s[i];
            }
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
