/*
 * Keeps each thread's generator state, starting at 0; runs copy it out and back.
 */
#include "core/rng.h"

namespace {
thread_local RngRun g_run{0};
}

void rng_seed(int32_t seed) { g_run.state = static_cast<uint32_t>(seed); }

int32_t rng_next() { return g_run.next(); }

RngRun rng_take() { return g_run; }

void rng_give_back(const RngRun& run) { g_run = run; }
