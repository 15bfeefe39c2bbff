#pragma once
// Shared set-up of the own-filter benchmarks: one 4096 × 4096 RGBA32 picture, filters and peers
// timed on 2 threads, throughput in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/pixel_types.h"

namespace own_filters_bench {

constexpr int32_t kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;
constexpr int kThreads = 2;

// Smooth gradients with a little noise and a band of half transparency, like a painted layer.
inline const std::vector<Rgba32Pixel>& picture()
{
    static const std::vector<Rgba32Pixel> p = [] {
        std::vector<Rgba32Pixel> v(static_cast<size_t>(kPixels));
        uint32_t seed = 12345;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28);
                v[size_t(y) * kSide + size_t(x)] = {{uint8_t((x >> 4) + noise), uint8_t((y >> 4) + noise),
                                                     uint8_t(((x + y) >> 5) + noise), uint8_t(y % 1024 < 256 ? 128 : 255)}};
            }
        return v;
    }();
    return p;
}

inline void count_pixels(benchmark::State& state)
{
    state.counters["MPix/s"] = benchmark::Counter(double(state.iterations()) * double(kPixels) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace own_filters_bench
