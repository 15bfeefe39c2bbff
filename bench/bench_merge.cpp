// Merge throughput of one 4096 × 4096 layer into another, against memcpy of both layers.
// When libvips is present the same binary also runs vips_composite2 on the same data.
#include "merge_bench.h"

#include <cstring>

#include "compose/merge.h"

namespace {

using namespace merge_bench;

void BM_MemcpyBothLayers(benchmark::State& state)
{
    run_against_memcpy(state, [](Layers& l) {
        std::memcpy(l.copyA.data(), l.src.data(), kLayerBytes);
        std::memcpy(l.copyB.data(), l.dst.data(), kLayerBytes);
    });
}
BENCHMARK(BM_MemcpyBothLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state)
{
    const auto mode = static_cast<int32_t>(state.range(0));
    run_against_memcpy(state, [mode](Layers& l) {
        MergeRGBA64(l.src.data(), 0, 0, kSide, kSide, kSide * 4, nullptr, l.dst.data(), 0, 0, kSide * 4, mode, 0, 256, 255,
                    false, false);
    });
}
BENCHMARK(BM_Merge)
    ->ArgName("mode")
    ->Arg(0)   // Normal, half-transparent source
    ->Arg(1)   // Multiply
    ->Arg(11)  // Overlay
    ->Arg(2)   // Screen
    ->Arg(20)  // Color
    ->Arg(32)  // Alpha Normal
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
