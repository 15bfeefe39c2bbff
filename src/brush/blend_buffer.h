#pragma once
#include <cstdint>

#include "layers/layer_table.h"

constexpr int kBlendBuffers = 20;

// Pick-up buffers of smudging brushes; only pixels and row length of each slot are used.
struct BlendBuffers {
    int32_t count = 0;
    int32_t selected = 0;
    LayerSlot buffers[kBlendBuffers];
};

void set_blend_buffer_count(int32_t count);
