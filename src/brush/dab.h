#pragma once
#include <cstdint>

constexpr int kDabBuffers = 20;

// Scratch coverage buffers of (maximum brush size + 25) squared bytes each.
struct DabBuffers {
    uint8_t* buffers[kDabBuffers] = {};
    int32_t gritCounters[2] = {};
};

void allocate_dab_buffers(int32_t maxBrush);
void free_dab_buffers();
