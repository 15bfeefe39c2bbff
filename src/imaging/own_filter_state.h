#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The parameters of the engine's own filters, filled by an entry call before a filter runs
// and read only while it runs. amount[k] is the slider k + 1 scaled by 0.001; flag[k] and
// color[k] likewise count from 0.
struct OwnFilterContext {
    Rgba32Pixel* source = nullptr;
    Rgba32Pixel* destination = nullptr;
    // 0: the destination started as a copy of the source and filters read the source;
    // 1: filters read the destination and work in place.
    uint8_t keepDestination = 0;
    int32_t rowBytes = 0;
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    double amount[6] = {};
    int32_t optionA = 0, optionB = 0;
    uint8_t flag[6] = {};
    double color[3] = {};
    int32_t intParam = 0;
};
