#include "core/rng.h"

namespace {
thread_local uint32_t g_state = 0;
}

void rng_seed(int32_t seed) { g_state = static_cast<uint32_t>(seed); }

int32_t rng_next()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int32_t>((g_state >> 16) & 0x7FFF);
}
