// The eight-sweep filters. They work in place on the destination, so every step sees what the
// steps before it wrote: a value is carried along a row or a column as far as the rule lets it.
#include <cstdlib>

#include "imaging/own_filter_access.h"
#include "imaging/own_filter_list.h"

namespace own_filters {

namespace {

// Positions visited along one axis: first to last in steps of `step` (+1 or -1); the step is
// also the offset from P to the pixel it compares with.
struct Span {
    int32_t first, last, step;
    bool empty() const { return step > 0 ? first > last : first < last; }
};

struct Sweep {
    bool alongColumns; // Q is the column neighbour (x, y + dy); else the row neighbour (x + dx, y)
    Span x, y;
};

// Four sweeps along rows, then four along columns. They differ only in the third: the row
// sweep starts at row 1, the column sweep at row 0.
void sweeps_for(int32_t w, int32_t h, Sweep out[8])
{
    const Span right = {0, w - 3, 1}, left = {w - 1, 2, -1};
    const Span downward = {0, h - 3, 1}, upward = {h - 1, 2, -1}, downwardInner = {1, h - 2, 1};
    out[0] = {false, right, downward};
    out[1] = {false, left, upward};
    out[2] = {false, left, downwardInner};
    out[3] = {false, right, upward};
    out[4] = {true, right, downward};
    out[5] = {true, left, upward};
    out[6] = {true, left, downward};
    out[7] = {true, right, upward};
}

// Runs step(P, Q, R) over the eight sweeps in place, with R = (x + dx, y + dy). The spans keep
// P, Q and R inside the buffer. When a step reads nothing beyond P and Q, every column of a
// column sweep is independent of the others, so those sweeps run row by row (the order within
// each column is kept, and memory is walked along its rows).
template <bool ReadsR, typename Step>
void run_sweeps(OwnFilterContext& c, Step&& step)
{
    c.keepDestination = 1;
    Rgba32Pixel* const buffer = c.destination;
    const int64_t w = c.width;
    Sweep sweeps[8];
    sweeps_for(c.width, c.height, sweeps);
    for (const Sweep& s : sweeps) {
        if (s.x.empty() || s.y.empty())
            continue;
        const int32_t dx = s.x.step, dy = s.y.step;
        const int64_t toQ = s.alongColumns ? dy * w : dx;
        const int64_t toR = dy * w + dx;
        const auto visit = [&](int32_t x, int32_t y) {
            Rgba32Pixel* p = buffer + y * w + x;
            step(*p, p[toQ], p[toR]);
        };
        if (s.alongColumns && ReadsR) {
            for (int32_t x = s.x.first; x != s.x.last + dx; x += dx)
                for (int32_t y = s.y.first; y != s.y.last + dy; y += dy)
                    visit(x, y);
        } else {
            for (int32_t y = s.y.first; y != s.y.last + dy; y += dy)
                for (int32_t x = s.x.first; x != s.x.last + dx; x += dx)
                    visit(x, y);
        }
    }
}

// Q weighed against P by a 16-bit weight; the full weight keeps Q exactly.
inline uint8_t mix(int64_t p, int64_t q, int64_t w)
{
    if (w == 65535)
        return static_cast<uint8_t>(q);
    return clamp_byte(((w * q >> 8) + ((65535 - w) * p >> 8)) >> 8);
}

inline void mix_pixel(const Rgba32Pixel& p, Rgba32Pixel& q, int64_t w)
{
    for (int k = 0; k < 4; ++k)
        q.c[k] = mix(p.c[k], q.c[k], w);
}

} // namespace

void value_blur(OwnFilterContext& c)
{
    const int64_t brighter = trunc_int(c.amount[0] * 65535), darker = trunc_int(c.amount[1] * 65535);
    run_sweeps<false>(c, [=](const Rgba32Pixel& p, Rgba32Pixel& q, const Rgba32Pixel&) {
        const int32_t lp = lum(p), lq = lum(q);
        if (lp > lq)
            mix_pixel(p, q, brighter);
        else if (lq > lp)
            mix_pixel(p, q, darker);
    });
}

void noise_reduction(OwnFilterContext& c)
{
    c.amount[0] = 1 - c.amount[0] * 0.5;
    const int32_t t = trunc_int(c.amount[1] * 255);
    const int64_t w = trunc_int(c.amount[0] * 65535);
    run_sweeps<false>(c, [=](const Rgba32Pixel& p, Rgba32Pixel& q, const Rgba32Pixel&) {
        if (std::abs(lum(p) - lum(q)) < t)
            mix_pixel(p, q, w);
    });
}

void noise_reduction_rgb(OwnFilterContext& c)
{
    int64_t w[3];
    int32_t t[3];
    for (int k = 0; k < 3; ++k) {
        c.amount[2 * k] = 1 - c.amount[2 * k] * 0.5;
        w[k] = trunc_int(c.amount[2 * k] * 65535);
        t[k] = trunc_int(c.amount[2 * k + 1] * 255);
    }
    run_sweeps<false>(c, [=](const Rgba32Pixel& p, Rgba32Pixel& q, const Rgba32Pixel&) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(int32_t(p.c[k]) - int32_t(q.c[k])) < t[k])
                q.c[k] = mix(p.c[k], q.c[k], w[k]);
    });
}

void anti_alias(OwnFilterContext& c)
{
    const int32_t t3 = trunc_int(255 * (1 - c.amount[2])), t4 = trunc_int(255 * (1 - c.amount[3]));
    const double a1 = c.amount[0], a2 = c.amount[1];
    const auto blend = [](const Rgba32Pixel& p, Rgba32Pixel& q, double a) {
        for (int k = 0; k < 4; ++k)
            q.c[k] = clamp_byte(trunc_int((1 - a) * p.c[k] + a * q.c[k]));
    };
    run_sweeps<true>(c, [&](const Rgba32Pixel& p, Rgba32Pixel& q, const Rgba32Pixel& r) {
        const int32_t lp = lum(p), lq = lum(q), lr = lum(r);
        if (lp - lq > t3 && lr >= lp)
            blend(p, q, a1);
        else if (lq - lp > t4 && lr <= lp)
            blend(p, q, a2);
    });
}

} // namespace own_filters
