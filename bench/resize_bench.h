#pragma once
// Shared set-up of the resize benchmarks: the 4096 × 4096 picture of the own-filter benchmarks
// shrunk to 1024 × 1024 with "Lanczos3", and its top-left 1024 × 1024 corner enlarged to
// 4096 × 4096 with "Bicubic"; engine and peers each on one thread (the argument), timed by the
// process's CPU time (all its threads), which a busy machine does not inflate as it does the
// wall clock. Speed in input megapixels per CPU second.
#include "own_filters_bench.h"

namespace resize_bench {

using own_filters_bench::kPixels;
using own_filters_bench::kSide;
using own_filters_bench::picture;
constexpr int32_t kSmall = 1024;
constexpr int64_t kSmallPixels = int64_t(kSmall) * kSmall;

inline void count_input(benchmark::State& state, int64_t inputPixels)
{
    state.counters["in MPix/s"] =
        benchmark::Counter(double(state.iterations()) * double(inputPixels) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace resize_bench
