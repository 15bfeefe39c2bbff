// "Plasma" on a 4096 x 4096 layer: the whole effect call, our script engine's plasma alone, and
// MagickWand's plasma: image of the same size (read, then exported as RGBA) in the same run.
// Reported as ratios to the MagickWand row (below 1: ours is faster).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

#include "zepcore.h"

#include "imaging/lib/effect_script.h"
#include "imaging/lib/magick_wand.h"
#include "own_filters_bench.h"
#include "ratio_reporter.h"

namespace {

using namespace own_filters_bench;

void BM_PlasmaCall(benchmark::State& state)
{
    // Two threads (kThreads), the same count the script row uses.
    omp_set_num_threads(kThreads);
    static int owner = 0;
    ZEP_CreateImage(&owner, kSide, kSide, 64, 0);
    ZEP_CreateLayer(1, kSide, kSide);
    ZEP_SetLayer(1);
    // The picture goes into layer 1, the current layer, with a stride of kSide * 4 bytes.
    ZEP_LoadRGBA32(picture().data(), kSide * 4, 0);
    // Both 32-bit buffers are allocated before the loop, so their allocation stays out of the
    // timed call.
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    // Times the whole effect call, including the host-side work around the plasma itself.
    for (auto _ : state)
        ZEP_IPLImageProcess(0, "Plasma", 1, 500, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 200, 120, 40, "");
    ZEP_DeleteImage();
    count_pixels(state);
}
// Iterations(1): a single pass per row, in wall-clock time because the work is spread over
// threads.
BENCHMARK(BM_PlasmaCall)->Name("Call_Plasma")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlasmaScript(benchmark::State& state)
{
    omp_set_num_threads(kThreads);
    EffectScript script;
    const int32_t index = add_script_effect(script, kEffectPlasma);
    // The slots are set before the loop, so only running the script is timed.
    for (const auto& [slot, value] : {std::pair{3, 1.0}, {4, 250.0}, {5, 200.0}, {6, 120.0}, {7, 40.0}, {11, 12.0}})
        set_script_effect_value(script, index, slot, value);
    // The output is 4096 × 4096 RGBA bytes, the same size MagickWand exports into.
    std::vector<uint8_t> pixels(size_t(kPixels) * 4);
    for (auto _ : state) {
        run_effect_script(script, packed_image(pixels.data(), kSide, kSide, 4));
        benchmark::DoNotOptimize(pixels.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_PlasmaScript)->Name("OursPlasma")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MagickPlasma(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kPixels) * 4);
    for (auto _ : state) {
        // A new wand each iteration, so its creation, the read and the export are all timed.
        const WandPtr wand = new_wand();
        // The size must be set before the read, or the pseudo-image would not be 4096 × 4096.
        MagickSetSize(wand.get(), kSide, kSide);
        if (MagickReadImage(wand.get(), "plasma:fractal") == MagickFalse ||
            !export_rgba(wand.get(), packed_image(pixels.data(), kSide, kSide, 4)))
            state.SkipWithError("MagickWand made no plasma");
        benchmark::DoNotOptimize(pixels.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_MagickPlasma)->Name("MagickPlasma")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Both of our rows are divided by MagickPlasma's time.
    return run_with_ratios(argc, argv, {{"Call_Plasma", "MagickPlasma"}, {"OursPlasma", "MagickPlasma"}});
}
