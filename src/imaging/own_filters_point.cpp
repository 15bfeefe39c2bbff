// Point filters: each pixel from itself alone.
#include <algorithm>

#include "imaging/own_filter_access.h"
#include "imaging/own_filter_list.h"

namespace own_filters {

namespace {
// Channels 0-2 from a function of the read pixel; the destination's alpha stays.
template <typename Map>
void map_rgb(const OwnFilterContext& c, Map&& map)
{
    // Channels go into 64-bit slots, so a map may leave values outside 0..255 for write_rgb.
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        const Rgba32Pixel p = read_pixel(c, x, y);
        int64_t v[3] = {p.c[0], p.c[1], p.c[2]};
        map(p, v);
        write_rgb(c, x, y, v[0], v[1], v[2]);
    });
}
} // namespace

void grayscale(OwnFilterContext& c)
{
    map_rgb(c, [](const Rgba32Pixel& p, int64_t v[3]) { v[0] = v[1] = v[2] = lum(p); });
}

void invert(OwnFilterContext& c)
{
    map_rgb(c, [](const Rgba32Pixel&, int64_t v[3]) {
        for (int k = 0; k < 3; ++k)
            v[k] = 255 - v[k];
    });
}

void basic_threshold(OwnFilterContext& c)
{
    // Amount 0.5 gives a level of 127.5 before trunc_int; pixels whose lum reaches the level turn
    // white, all others black.
    const int32_t t = trunc_int(c.amount[0] * 255);
    map_rgb(c, [t](const Rgba32Pixel& p, int64_t v[3]) { v[0] = v[1] = v[2] = lum(p) >= t ? 255 : 0; });
}

void hyper_contrast(OwnFilterContext& c)
{
    // k divides the squares below: raising 0 to 1 keeps amount 1 from dividing by zero, and amount
    // 0 (255) is held at 250.
    int64_t k = trunc_int((1 - c.amount[0]) * 255);
    if (k == 0)
        k = 1;
    if (k >= 250)
        k = 250;
    map_rgb(c, [k](const Rgba32Pixel& p, int64_t v[3]) {
        const int32_t hi = std::max({p.c[0], p.c[1], p.c[2]});
        const int32_t lo = std::min({p.c[0], p.c[1], p.c[2]});
        // x is the lightness in 0..1 and weighs the two curves, the first mostly for dark pixels
        // and the second for light ones. With k 127 and a grey of 200, x is 0.784, the curves give
        // 232 and 314 (integer division), and the channel becomes 296.
        const double x = (hi + lo) / 510.0;
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t s = v[ch];
            const int64_t dark = 255 - (255 - s) * (255 - s) / k;
            const int64_t light = s * s / k;
            v[ch] = trunc_int((1 - x) * double(dark) + x * double(light));
        }
    });
}

void adjust_lab(OwnFilterContext& c)
{
    // Amounts 0..1 map to shifts of -100..100, with 0.5 meaning none: 0.75 adds 50 to that Lab
    // component.
    const double dl = (c.amount[0] - 0.5) * 200, da = (c.amount[1] - 0.5) * 200, db = (c.amount[2] - 0.5) * 200;
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        const Lab before = read_lab(c, x, y);
        update_lab(c, x, y, before, {before.l + dl, before.a + da, before.b + db});
    });
}

void adjust_rgba(OwnFilterContext& c)
{
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        const Rgba32Pixel p = read_pixel(c, x, y);
        double v[4];
        for (int k = 0; k < 4; ++k) {
            const double a = c.amount[k];
            v[k] = byte_fraction(p.c[k]);
            // Below 0.5 the amount scales the fraction down (0.25 halves it); from 0.5 up it moves
            // the fraction toward 1 by that share of the gap, so 0.5 changes nothing: 0.4 with
            // 0.75 gives 0.4 + 0.25 * 0.6 * 2 = 0.7.
            v[k] = a < 0.5 ? v[k] * 2 * a : v[k] + (a - 0.5) * (1 - v[k]) * 2;
        }
        write_fractions(c, x, y, v);
    });
}

void clamp_channels(OwnFilterContext& c)
{
    const double lowLimit = c.amount[0] * 255, highLimit = c.amount[2] * 255;
    const int32_t lowValue = trunc_int(c.amount[1] * 255), highValue = trunc_int(c.amount[3] * 255);
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        const Rgba32Pixel p = read_pixel(c, x, y);
        Rgba32Pixel out = p;
        for (int k = 0; k < 4; ++k) {
            if (c.flag[k] != 1)
                continue;
            int64_t v = p.c[k];
            if (v < lowLimit)
                v = lowValue;
            // This test reads v after the low test may have replaced it, so a lowValue above
            // highLimit is replaced again by highValue.
            if (v > highLimit)
                v = highValue;
            out.c[k] = clamp_byte(v);
        }
        write_pixel(c, x, y, out);
    });
}

void channel(OwnFilterContext& c)
{
    // Each switched-on channel keeps only itself, shown as its pure colour with its value as
    // alpha; a later step sees what the earlier ones left.
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        Rgba32Pixel p = read_pixel(c, x, y);
        for (int k = 0; k < 3; ++k) {
            if (c.flag[k] != 1)
                continue;
            const uint8_t v = p.c[k];
            // Clearing the whole pixel leaves the other colour channels at 0. With red and green
            // on, (100, 50, ...) becomes (255, 0, 0, 100) and then all zero.
            p = Rgba32Pixel{};
            if (v != 0) {
                p.c[k] = 255;
                p.c[3] = v;
            }
        }
        write_pixel(c, x, y, p);
    });
}

void alpha_edge_color(OwnFilterContext& c)
{
    const int32_t low = trunc_int(c.amount[3] * 255), high = trunc_int(c.amount[4] * 255);
    const int32_t colour[3] = {trunc_int(c.amount[0] * 255), trunc_int(c.amount[1] * 255), trunc_int(c.amount[2] * 255)};
    const bool solid = c.flag[0] == 1;
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        // At or below low, only alpha is cleared; at high or above, only solid pixels change, to
        // full alpha.
        const int32_t t = read_pixel(c, x, y).c[3];
        if (t <= low) {
            write_alpha(c, x, y, 0);
        } else if (t < high) {
            write_rgb(c, x, y, colour[0], colour[1], colour[2]);
            write_alpha(c, x, y, solid ? 255 : t);
        } else if (solid) {
            write_alpha(c, x, y, 255);
        }
    });
}

} // namespace own_filters
