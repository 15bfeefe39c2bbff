#pragma once
#include <cstdint>

// The engine's linear congruential generator; its state is per thread, so seeding affects
// only the calling thread.
void rng_seed(int32_t seed);
int32_t rng_next(); // 0 .. 32767

// The calling thread's sequence held in a local for long runs of draws (tables of a million
// entries), handed back afterwards so the thread's sequence continues where the run ended.
struct RngRun {
    uint32_t state;
    int32_t next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFF);
    }
};
RngRun rng_take();
void rng_give_back(const RngRun& run);
