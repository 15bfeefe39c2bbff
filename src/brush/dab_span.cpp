/*
 * Picks the widest run loop that both the build and the processor support (16 lanes, then 8, then
 * 1) and sends every run through it. set_plain_span_lanes switches width only after runs() accepts
 * it, so g_loop is never null.
 */
#include "brush/dab_span.h"

#include "brush/dab_span_lanes.h"

namespace {
void plain_span_one(const PlainSpan& span) { run_span(span); }

bool runs(int32_t lanes)
{
    // Static initialisation calls runs(), so the CPU data is set up here before the feature
    // checks.
    __builtin_cpu_init();
    switch (lanes) {
    case 1: return true;
    // A null loop pointer means that build is missing, which rules the width out even on a capable
    // processor.
    case 8: return kPlainSpanAvx2 && __builtin_cpu_supports("avx2");
    case 16: return kPlainSpanAvx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                    __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    default: return false;
    }
}

PlainSpanFn loop_of(int32_t lanes) { return lanes == 16 ? kPlainSpanAvx512 : lanes == 8 ? kPlainSpanAvx2 : plain_span_one; }

// The widest the processor runs, picked once.
int32_t g_lanes = runs(16) ? 16 : runs(8) ? 8 : 1;
// Relies on g_lanes being initialised first, which holds because it is defined above.
PlainSpanFn g_loop = loop_of(g_lanes);
} // namespace

void draw_plain_span(const PlainSpan& span) { g_loop(span); }

bool set_plain_span_lanes(int32_t lanes)
{
    if (!runs(lanes))
        return false;
    g_lanes = lanes;
    g_loop = loop_of(lanes);
    return true;
}

int32_t plain_span_lanes() { return g_lanes; }
