#pragma once
#include <cstdint>

// The engine's linear congruential generator; its state is per thread, so seeding affects
// only the calling thread.
void rng_seed(int32_t seed);
int32_t rng_next(); // 0 .. 32767
