// "Vignette": a soft-edged plane (a filled rectangle or ellipse, blurred) that fades alpha,
// or the colour toward a vignette colour, from the middle outward.
#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/draw.h"
#include "imaging/own_filter_access.h"
#include "imaging/own_filter_list.h"

namespace own_filters {

namespace {
// A rectangle corner held where it converts to 32 bits and still clips the same.
int32_t corner(int64_t v, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(v, -1, size)); }
} // namespace

void vignette(OwnFilterContext& c)
{
    const int32_t w = c.width, h = c.height;
    const int64_t area = int64_t(w) * h;
    // Two canvas-sized one-byte planes: A takes the sharp shape and B its blur; if either is
    // missing, nothing changes.
    HeapBlock<uint8_t> planeA(x_NewCharUndoReduce(area)), planeB(x_NewCharUndoReduce(area));
    if (!planeA || !planeB)
        return;
    const ImageView a = packed_image(planeA.get(), w, h, 1), b = packed_image(planeB.get(), w, h, 1);

    // flag[2] 0 lifts the level outside the shape and 1 lowers it inside, both by amount[5]; any
    // other value keeps 0 outside and 255 inside.
    uint8_t outer = 0, inner = 255;
    if (c.flag[2] == 0)
        outer = clamp_byte(trunc_int(255 - c.amount[5] * 255));
    else if (c.flag[2] == 1)
        inner = clamp_byte(trunc_int(c.amount[5] * 255));
    std::memset(planeA.get(), outer, size_t(area));

    // Margin per side: size 400 with amount[4] 0.25 gives (400 - 200) / 2 = 100; flag[4] measures
    // both margins from the shorter side.
    const auto margin = [&](int32_t size) { return (size - 2 * int64_t(trunc_int(c.amount[4] * size))) / 2; };
    const int64_t hm = margin(c.flag[4] ? std::min(w, h) : w), vm = margin(c.flag[4] ? std::min(w, h) : h);
    if (c.flag[3])
        fill_rect_grey8(a, corner(hm, w), corner(vm, h), corner(w - hm - 1, w), corner(h - vm, h), inner);
    else
        fill_ellipse_grey8(a, w / 2, h / 2, double(std::max<int64_t>(2, (w - 2 * hm) / 2)),
                           double(std::max<int64_t>(2, (h - 2 * vm) / 2)), inner);

    double sigma = c.amount[3] * std::max(w, h) * 0.1;
    // A zero, negative or NaN sigma becomes 0.1; amount[3] 0.5 on an 800-pixel side gives 40.
    if (!(sigma > 0))
        sigma = 0.1;
    if (!gaussian_blur_grey8(a, b, sigma))
        return;

    const double target = c.flag[1] == 1 ? 0 : 1;
    const bool invert = c.flag[2] == 1, colourVignette = c.flag[0] == 1;
    double colour[3];
    for (int k = 0; k < 3; ++k)
        colour[k] = c.flag[5] ? byte_fraction(to8(engine().tool.color.c[k])) : c.amount[k];
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        double q = byte_fraction(b.row(y)[x]);
        if (invert)
            q = 1 - q;
        const Rgba32Pixel p = read_pixel(c, x, y);
        // Where the blurred plane is full, the pixel keeps its alpha; where it is 0, alpha reaches
        // the target, which is 0 with flag[1] set and 1 otherwise.
        const double alpha = target * (1 - q) + q * byte_fraction(p.c[3]);
        if (!colourVignette) {
            write_alpha(c, x, y, fraction_byte(alpha));
            return;
        }
        double v[4];
        for (int k = 0; k < 3; ++k)
            v[k] = p.c[3] > 0 ? (1 - q) * colour[k] + q * byte_fraction(p.c[k]) : colour[k];
        v[3] = alpha;
        write_fractions(c, x, y, v);
    });
}

} // namespace own_filters
