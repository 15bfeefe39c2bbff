// The plain dab's run loop built for AVX-512. Only code over its own loop lives here, so no
// inline function shared with the rest of the engine is emitted with AVX-512 instructions.
#include "brush/dab_span_lanes.h"

namespace {
void plain_span_avx512(const PlainSpan& span) { run_span(span); }
} // namespace

const PlainSpanFn kPlainSpanAvx512 = plain_span_avx512;
