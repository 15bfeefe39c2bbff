// Whole-canvas RGBA32 exchange on a 4096 × 4096 canvas, against memcpy of the 64 MiB the host
// buffer holds, measured in the same run. Prints each time as a ratio to memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zepcore.h"

#include "ratio_reporter.h"

#include "core/engine_state.h"

namespace {
constexpr int32_t kSide = 4096;
constexpr size_t kHostBytes = size_t(kSide) * kSide * 4;
constexpr int32_t kLayer = 2;

struct Canvas {
    int owner = 0;
    std::vector<uint8_t> host = std::vector<uint8_t>(kHostBytes);
    std::vector<uint8_t> copy = std::vector<uint8_t>(kHostBytes);

    Canvas()
    {
        ZEP_CreateImage(&owner, kSide, kSide, 32, 0);
        ZEP_CreateLayer(kLayer, kSide, kSide);
        ZEP_SetLayer(kLayer);
        engine().selection.active = 0;
        // Mostly opaque pixels with some transparent ones, as a host picture would have.
        for (size_t i = 0; i < kHostBytes; ++i)
            host[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    }
    ~Canvas() { ZEP_DeleteImage(); }
};

Canvas& canvas()
{
    static Canvas c;
    return c;
}

void BM_memcpy_64MiB(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        std::memcpy(c.copy.data(), c.host.data(), kHostBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHostBytes));
}

void BM_LoadRGBA32(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        ZEP_LoadRGBA32(c.host.data(), kSide * 4, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHostBytes));
}

void BM_GetRGBA32(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        ZEP_GetRGBA32(c.copy.data(), kSide * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHostBytes));
}

BENCHMARK(BM_memcpy_64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRGBA32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRGBA32)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_with_ratios(argc, argv, "BM_memcpy_64MiB", {"BM_LoadRGBA32", "BM_GetRGBA32"});
}
