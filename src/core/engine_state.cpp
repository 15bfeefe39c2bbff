#include "core/engine_state.h"

namespace {
// constinit: the record is ready before the load-time constructor that creates the hidden window.
constinit EngineState g_engine;
}

EngineState& engine() { return g_engine; }
