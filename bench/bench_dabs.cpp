// Dabs per second at radius 10, 50 and 200 (normal mode, soft round shape, no grit) into a
// 2048 × 2048 paint layer, and the same with smudging (pick-up colour written back). When
// libmypaint is installed, peer_mypaint_dabs.cpp draws the same dabs on its fixed-tiled
// surface in the same run; the ratios then say how many times our dab rate is the peer's.
#include <omp.h>

#include <cmath>
#include <string>

#include "dabs_bench.h"
#include "ratio_reporter.h"

#include "zepcore.h"

#include "core/engine_state.h"

namespace {

using namespace dabs_bench;

constexpr int32_t kLayer = 2;

void start_canvas()
{
    static int owner = 0;
    static const bool made = [] {
        ZEP_CreateImage(&owner, kSide, kSide, 2 * kMaxRadius, 0);
        ZEP_CreateLayer(kLayer, kSide, kSide);
        ZEP_SetLayer(kLayer);
        return true;
    }();
    (void)made;
}

// The soft round shape of the given radius, straight into the shape buffer.
void set_round_shape(int32_t radius)
{
    const int32_t size = 2 * radius, stride = engine().canvas.maxBrush;
    ZEP_SetSize(size);
    uint16_t* shape = engine().brushShape.shape;
    for (int32_t sy = 0; sy < size; ++sy)
        for (int32_t sx = 0; sx < size; ++sx) {
            const float dx = (float(sx) + 0.5f - float(radius)) / float(radius);
            const float dy = (float(sy) + 0.5f - float(radius)) / float(radius);
            shape[sy * stride + sx] = static_cast<uint16_t>(std::lround(65535.0f * soft_round(dx * dx + dy * dy)));
        }
}

void draw_dabs(benchmark::State& state, int32_t radius, bool smudge)
{
    start_canvas();
    set_round_shape(radius);
    ZEP_SetMixMode(32, 256);
    ZEP_SetAlpha(100);
    ZEP_SetDensity(256);
    ZEP_SetBlendStrength(smudge ? 128 : 0);
    ZEP_SetBlendRemix(smudge ? 1 : 0);
    ZEP_CreatePaintLayer(100, 100, nullptr);
    ZEP_ClearPaintLayer();
    const std::vector<Centre> walk = centres(radius);
    size_t i = 0;
    for (auto _ : state) {
        const Centre c = walk[i];
        i = (i + 1) % walk.size();
        ZEP_DrawDabGrit(c.x, c.y, kColour[0] << 8, kColour[1] << 8, kColour[2] << 8);
    }
    benchmark::DoNotOptimize(engine().layers.paint.pixels[0]);
    count_dabs(state);
}

} // namespace

int main(int argc, char** argv)
{
    omp_set_num_threads(kThreads);
    std::vector<RatioReporter::Ratio> ratios;
    for (const int32_t r : kRadii)
        for (const bool smudge : {false, true}) {
            const std::string kind = smudge ? "SmudgeDabs_r" : "Dabs_r";
            const std::string ours = kind + std::to_string(r);
            benchmark::RegisterBenchmark(ours.c_str(), [r, smudge](benchmark::State& s) { draw_dabs(s, r, smudge); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
            ratios.emplace_back("Mypaint" + ours, ours);
        }
    return run_with_ratios(argc, argv, std::move(ratios));
}
