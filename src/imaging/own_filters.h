#pragma once
// The engine's 28 own filters and the two ways in: the effect entry, which works on the
// canvas's 32-bit working buffers, and the brush-shape entry, which works on caller buffers.
#include <cstdint>

#include "core/pixel_types.h"

// What a caller hands to a filter, as raw words: sliders 0..1000 (used × 0.001), option words,
// switch bytes and colour bytes (the low byte of each counts).
struct OwnFilterRequest {
    const char* name = nullptr;
    int32_t keepDestination = 0; // 0: the destination starts as a copy of the source
    int32_t intParam = 0;
    int32_t sliders[6] = {};
    int32_t optionA = 0, optionB = 0;
    int32_t flags[6] = {};
    int32_t colors[3] = {};
};

// Runs the named filter from the canvas's 32-bit source buffer into its destination buffer.
// Returns 0, changing nothing, when either buffer is missing or not sized for the canvas;
// otherwise 1 (also for a name that is not a filter: then nothing runs).
int32_t own_filter_effect(const OwnFilterRequest& request);

// Runs the named filter on caller buffers of width x height pixels with rows of width x 4
// bytes, as the brush-shape builder does on brush images. Does nothing when either buffer is
// null or a side is not positive.
void own_filter_brush_shape(const OwnFilterRequest& request, Rgba32Pixel* source, Rgba32Pixel* destination, int32_t width,
                            int32_t height);
