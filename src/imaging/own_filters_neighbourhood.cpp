// Filters that look at a pixel's neighbours, and the two that write the selection mask.
// Neighbourhood filters visit interior pixels only (1 <= x <= width - 2, 1 <= y <= height - 2).
#include <algorithm>
#include <cstdlib>

#include "imaging/own_filter_access.h"
#include "imaging/own_filter_list.h"

namespace own_filters {

namespace {
// The four direct neighbours in the order the filters test them.
constexpr int32_t kCross[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// Sums the luminance of the 3×3 block centred on (x, y), the centre included. Callers divide by 9
// for the integer block mean, so it must only be called on interior pixels.
int32_t block_lum_sum(const OwnFilterContext& c, int32_t x, int32_t y)
{
    int32_t s = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            s += lum(read_pixel(c, x + dx, y + dy));
    return s;
}

// Moves `v` toward 1 when it is above the neighbour's, toward 0 when below.
double relief_step(double v, double neighbour, double amount)
{
    // For example, v = 0.4 against a neighbour of 0.2 with amount 0.5 becomes 0.4 + 0.6 × 0.5 =
    // 0.7. Equal values are left unchanged.
    if (v > neighbour)
        v += (1 - v) * amount;
    else if (v < neighbour)
        v -= v * amount;
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

void bas_relief(OwnFilterContext& c)
{
    constexpr int32_t kNeighbour[3][2] = {{-1, 0}, {0, -1}, {-1, -1}};
    // optionA picks the neighbour: 0 is left, 1 is above and 2 is above-left. Any other value runs
    // nothing.
    if (c.optionA < 0 || c.optionA > 2)
        return;
    const int32_t dx = kNeighbour[c.optionA][0], dy = kNeighbour[c.optionA][1];
    for_each_interior_pixel(c, [&](int32_t x, int32_t y) {
        const Hsl p = read_hsl(c, x, y);
        const Hsl n = read_hsl(c, x + dx, y + dy);
        // The hue is kept, and only saturation and lightness are pushed away from the neighbour's.
        update_hsl(c, x, y, p,
                   {p.hue, relief_step(p.saturation, n.saturation, c.amount[0]), relief_step(p.lightness, n.lightness, c.amount[0])});
    });
}

void detail_blur(OwnFilterContext& c)
{
    // With amount 0.1 the threshold is 25.5, so a pixel 25 from its block mean is kept and one 26
    // away is blurred.
    const double threshold = c.amount[0] * 255;
    for_each_interior_pixel(c, [&](int32_t x, int32_t y) {
        const int32_t mean = block_lum_sum(c, x, y) / 9;
        if (std::abs(lum(read_pixel(c, x, y)) - mean) <= threshold)
            return;
        int32_t sum[4] = {};
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const Rgba32Pixel n = read_pixel(c, x + dx, y + dy);
                for (int k = 0; k < 4; ++k)
                    sum[k] += n.c[k];
            }
        // All four channels, alpha included, become the truncated mean of the 3×3 block.
        write_pixel(c, x, y, {{clamp_byte(sum[0] / 9), clamp_byte(sum[1] / 9), clamp_byte(sum[2] / 9), clamp_byte(sum[3] / 9)}});
    });
}

void adaptive_blur(OwnFilterContext& c)
{
    // A larger amount lowers the threshold. At amount 1 any luminance difference triggers the
    // blur.
    const double threshold = (1 - c.amount[0]) * 255;
    for_each_interior_pixel(c, [&](int32_t x, int32_t y) {
        const Rgba32Pixel p = read_pixel(c, x, y);
        Rgba32Pixel n[4];
        for (int i = 0; i < 4; ++i)
            n[i] = read_pixel(c, x + kCross[i][0], y + kCross[i][1]);
        // Only the first cross neighbour past the threshold, in the order left, right, up, down,
        // triggers a write, and its brightness relative to the pixel picks the weight.
        for (int i = 0; i < 4; ++i) {
            if (!(std::abs(lum(n[i]) - lum(p)) > threshold))
                continue;
            const double w = lum(p) > lum(n[i]) ? c.amount[1] : c.amount[2];
            Rgba32Pixel out;
            for (int k = 0; k < 4; ++k) {
                // Each channel becomes about (1 − w) × p + w × the four-neighbour mean, truncated
                // at each step. With w = 0.5, p = 200 and all neighbours 100, this gives (400 + 4
                // × 50) / 4 = 150.
                int64_t acc = 4 * int64_t(trunc_int((1 - w) * p.c[k]));
                for (const Rgba32Pixel& m : n)
                    acc = trunc_int(double(acc) + w * m.c[k]);
                out.c[k] = clamp_byte(acc / 4);
            }
            write_pixel(c, x, y, out);
            return;
        }
    });
}

void line_art_cleaner(OwnFilterContext& c)
{
    // Stage 1 is the plain threshold at amount1.
    basic_threshold(c);
    // Stage 1's thresholded result is committed before stage 2 reads neighbourhoods.
    commit(c);
    const int32_t t1 = trunc_int(c.amount[0] * 255);
    const int32_t margin = trunc_int(c.amount[1] * 255);
    for_each_interior_pixel(c, [&](int32_t x, int32_t y) {
        const int32_t l = lum(read_pixel(c, x, y));
        // A pixel darker than t1 and darker than its block mean by more than the margin is
        // whitened, with alpha kept. For example, t1 = 128, margin 25, l = 100 and mean 140 give
        // 100 < 115, so the pixel turns white. The 64-bit subtraction stays in range for any
        // margin.
        if (l < t1 && int64_t(l) < int64_t(block_lum_sum(c, x, y) / 9) - margin)
            write_rgb(c, x, y, 255, 255, 255);
    });
}

void mask_detail(OwnFilterContext& c)
{
    const int32_t t = trunc_int(c.amount[0] * 255);
    const bool allEight = c.flag[1] != 0;
    // Every detail pixel gets this same mask value. Pixels without detail leave the mask as it
    // was.
    const double value = 1 - c.amount[1];
    for_each_interior_pixel(c, [&](int32_t x, int32_t y) {
        const Rgba32Pixel p = read_pixel(c, x, y);
        const auto differs = [&](int k, int32_t dx, int32_t dy) {
            return std::abs(int32_t(p.c[k]) - int32_t(read_pixel(c, x + dx, y + dy).c[k])) > t;
        };
        for (int k = 0; k < 3; ++k) {
            bool detail;
            if (allEight) {
                detail = true;
                for (int32_t dy = -1; dy <= 1 && detail; ++dy)
                    for (int32_t dx = -1; dx <= 1 && detail; ++dx)
                        if (dx || dy)
                            detail = differs(k, dx, dy);
            } else {
                // In cross mode a channel counts as detail when it differs from both vertical
                // neighbours or from both horizontal ones.
                detail = (differs(k, 0, -1) && differs(k, 0, 1)) || (differs(k, -1, 0) && differs(k, 1, 0));
            }
            if (detail) {
                // The first of R, G, B that shows detail sets the mask, and the rest are not
                // tested.
                write_mask(x, y, value);
                return;
            }
        }
    });
}

void mask_high_low(OwnFilterContext& c)
{
    const int32_t hi = trunc_int(c.amount[0] * 255), lo = trunc_int(c.amount[1] * 255);
    // The max(1, …) keeps the divisors non-zero, and the branch that would use a zero divisor can
    // never be taken.
    const double highScale = 255.0 / std::max(1, 255 - hi), lowScale = 255.0 / std::max(1, lo);
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        const int32_t l = lum(read_pixel(c, x, y));
        // Every pixel is visited, edges included. Above hi the mask ramps down to 0 at white: with
        // hi = 200 and l = 230 it is 25 × 255 / 55 / 255 ≈ 0.45. Below lo it ramps from 0 at
        // black. Pixels from lo to hi keep their mask.
        if (l > hi)
            write_mask(x, y, std::min(255.0, (255 - l) * highScale) / 255);
        else if (l < lo)
            write_mask(x, y, std::min(255.0, l * lowScale) / 255);
    });
}

} // namespace own_filters
