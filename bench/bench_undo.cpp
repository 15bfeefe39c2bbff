// Saving and undoing a 1024 × 1024 rectangle on a 2048 × 2048 canvas, against memcpy of the
// rectangle's 8 MiB of pixels, measured in the same run. Prints each time as a ratio to memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zepcore.h"

#include "ratio_reporter.h"

#include "core/engine_state.h"
#include "undo/undo.h"

namespace {
constexpr int32_t kSide = 2048;
constexpr int32_t kRect = 1024;
constexpr int32_t kOrigin = 512;
constexpr size_t kRectBytes = size_t(kRect) * kRect * sizeof(Rgba64Pixel);
constexpr int32_t kLayer = 2;

struct Canvas {
    int owner = 0;
    std::vector<uint8_t> from = std::vector<uint8_t>(kRectBytes, 7);
    std::vector<uint8_t> to = std::vector<uint8_t>(kRectBytes);

    Canvas()
    {
        ZEP_CreateImage(&owner, kSide, kSide, 32, 0);
        ZEP_CreateLayer(kLayer, kSide, kSide);
        ZEP_SetLayer(kLayer);
        ZEP_SetUndoLevels(10);
        ZEP_SetUndoMB(1024);
    }
    ~Canvas() { ZEP_DeleteImage(); }
};

Canvas& canvas()
{
    static Canvas c;
    return c;
}

void BM_memcpy_8MiB(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        std::memcpy(c.to.data(), c.from.data(), kRectBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRectBytes));
}

// One step as the host makes it after a stroke: record the rectangle, then take it back.
void BM_SaveUndoBuffer_Undo(benchmark::State& state)
{
    canvas();
    for (auto _ : state) {
        undo_grow_dirty(kOrigin, kOrigin, kOrigin + kRect - 1, kOrigin + kRect - 1);
        ZEP_SaveUndoBuffer(1, 0);
        ZEP_Undo();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRectBytes));
}

BENCHMARK(BM_memcpy_8MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUndoBuffer_Undo)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_with_ratios(argc, argv, "BM_memcpy_8MiB", {"BM_SaveUndoBuffer_Undo"});
}
