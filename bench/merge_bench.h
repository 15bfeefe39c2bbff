#pragma once
// Shared set-up of the merge benchmarks: two 4096 × 4096 RGBA64 layers and the baseline,
// a memcpy of both layers measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/pixel_types.h"

namespace merge_bench {

constexpr int32_t kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;
constexpr int64_t kLayerBytes = kPixels * int64_t(sizeof(Rgba64Pixel));

struct Layers {
    std::vector<Rgba64Pixel> src, dst, copyA, copyB;
};

// Source: varied colours at half alpha; destination: varied opaque colours.
inline Layers& layers()
{
    static Layers l = [] {
        Layers x;
        x.src.resize(kPixels);
        x.dst.resize(kPixels);
        x.copyA.resize(kPixels);
        x.copyB.resize(kPixels);
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int64_t i = 0; i < kPixels; ++i) {
            x.src[i] = {{uint16_t(next() >> 16), uint16_t(next() >> 16), uint16_t(next() >> 16), 32768}};
            x.dst[i] = {{uint16_t(next() >> 16), uint16_t(next() >> 16), uint16_t(next() >> 16), 65535}};
        }
        return x;
    }();
    return l;
}

inline double seconds_of(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of three copies of both layers.
inline double memcpy_both_seconds()
{
    Layers& l = layers();
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(l.copyA.data(), l.src.data(), kLayerBytes);
        std::memcpy(l.copyB.data(), l.dst.data(), kLayerBytes);
        benchmark::ClobberMemory();
        best = std::min(best, seconds_of(t0));
    }
    return best;
}

// Times `body` per iteration and reports it as a multiple of the memcpy baseline
// ("x_memcpy": 1.0 is as fast as copying both layers).
template <typename Body>
void run_against_memcpy(benchmark::State& state, Body&& body)
{
    const double baseline = memcpy_both_seconds();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body(layers());
        benchmark::ClobberMemory();
        const double s = seconds_of(t0);
        state.SetIterationTime(s);
        total += s;
        ++runs;
    }
    state.counters["x_memcpy"] = total / double(runs) / baseline;
    state.counters["memcpy_ms"] = baseline * 1e3;
    state.SetBytesProcessed(runs * 2 * kLayerBytes);
}

} // namespace merge_bench
