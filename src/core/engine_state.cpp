#include "core/engine_state.h"

#include <atomic>

namespace {
// constinit: the record is ready before the load-time constructor that creates the hidden window.
constinit EngineState g_engine;

// Set by the accessors, taken by the display. Read before written, so that the cache line stays
// shared while nothing new is set.
std::atomic<bool> g_anyChange{true};
std::atomic<uint64_t> g_layerChanges[StateChanges::kWords];

void note(std::atomic<uint64_t>& word, uint64_t bit)
{
    if (!(word.load(std::memory_order_relaxed) & bit))
        word.fetch_or(bit, std::memory_order_relaxed);
}
} // namespace

EngineState& engine()
{
    if (!g_anyChange.load(std::memory_order_relaxed))
        g_anyChange.store(true, std::memory_order_relaxed);
    return g_engine;
}

const EngineState& engine_read() { return g_engine; }

LayerSlot& layer_slot(int32_t layer)
{
    note(g_layerChanges[layer / 64], uint64_t(1) << (layer % 64));
    return g_engine.layers.slots[layer];
}

StateChanges take_state_changes()
{
    StateChanges c;
    c.any = g_anyChange.exchange(false, std::memory_order_relaxed);
    for (int w = 0; w < StateChanges::kWords; ++w)
        c.layers[w] = g_layerChanges[w].exchange(0, std::memory_order_relaxed);
    return c;
}
