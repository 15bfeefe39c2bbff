#pragma once
// Shared set-up of the dab benchmarks: the dab radii, the soft round brush both painters use
// (the same hardness and opacity), the colour, and the walk of dab centres over a 2048 × 2048
// picture, so every painter lays the same dabs in the same order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dabs_bench {

constexpr int32_t kSide = 2048;
constexpr int kThreads = 1;
constexpr int32_t kRadii[] = {10, 50, 200};
constexpr float kHardness = 0.5f;
constexpr int32_t kColour[3] = {200, 100, 50};
constexpr int32_t kMaxRadius = 200;

// Coverage at squared relative distance rr (0 at the centre, 1 at the rim): full at the centre,
// falling linearly in rr to the hardness at rr = hardness, then to nothing at the rim.
inline float soft_round(float rr)
{
    if (rr >= 1.0f)
        return 0.0f;
    if (rr <= kHardness)
        return 1.0f + rr * (-(1.0f / kHardness - 1.0f));
    return kHardness / (1.0f - kHardness) * (1.0f - rr);
}

struct Centre {
    int32_t x, y;
};

// Strokes left to right at a quarter of the diameter apart, lines a diameter apart, inside the
// picture; the walk starts over when it reaches the bottom.
inline std::vector<Centre> centres(int32_t radius)
{
    std::vector<Centre> walk;
    const int32_t step = std::max(1, radius / 2);
    for (int32_t y = radius; y + radius < kSide; y += 2 * radius)
        for (int32_t x = radius; x + radius < kSide; x += step)
            walk.push_back({x, y});
    return walk;
}

inline void count_dabs(benchmark::State& state)
{
    state.counters["dabs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace dabs_bench
