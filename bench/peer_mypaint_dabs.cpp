// The peer: libmypaint drawing the same dabs (radius, hardness, opacity, colour, centres) on its
// fixed-tiled surface, one atomic transaction per dab; the smudging variant first reads the
// average colour under the dab, as a smudging brush does, and paints with it. Linked into
// bench_dabs only when libmypaint is installed.
#include <mypaint-fixed-tiled-surface.h>

#include <string>

#include "dabs_bench.h"

namespace {

using namespace dabs_bench;

MyPaintSurface* surface()
{
    static MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kSide, kSide);
    return mypaint_fixed_tiled_surface_interface(fixed);
}

void draw_dabs(benchmark::State& state, int32_t radius, bool smudge)
{
    MyPaintSurface* s = surface();
    const std::vector<Centre> walk = centres(radius);
    size_t i = 0;
    float r = kColour[0] / 255.0f, g = kColour[1] / 255.0f, b = kColour[2] / 255.0f;
    for (auto _ : state) {
        const Centre c = walk[i];
        i = (i + 1) % walk.size();
        mypaint_surface_begin_atomic(s);
        if (smudge) {
            float a = 0;
            mypaint_surface_get_color(s, float(c.x), float(c.y), float(radius), &r, &g, &b, &a);
        }
        mypaint_surface_draw_dab(s, float(c.x), float(c.y), float(radius), r, g, b, 1.0f, kHardness, 1.0f, 1.0f, 0.0f,
                                 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(s, &roi);
    }
    count_dabs(state);
}

const bool registered = [] {
    for (const int32_t radius : kRadii)
        for (const bool smudge : {false, true}) {
            const std::string name = std::string(smudge ? "MypaintSmudgeDabs_r" : "MypaintDabs_r") + std::to_string(radius);
            benchmark::RegisterBenchmark(name.c_str(), [radius, smudge](benchmark::State& st) { draw_dabs(st, radius, smudge); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

} // namespace
