#pragma once
#include <cstdint>

#include "core/noise.h"

// Brush mode switches that live apart from the tool settings.
struct BrushModeFlags {
    uint8_t rotate = 0;
    uint8_t solid = 0;
    uint8_t imageBrush = 0;
    uint8_t alphaLevel = 0;
    uint8_t lockAlpha = 0;
};

// Per-dab random variation of luminance and colour.
struct PixelVariation {
    NoiseTable luminance;
    int32_t luminanceAmount = 0;
    NoiseTable colour;
    int32_t colourAmount = 0;
};

// The brush settings; filled in by the tool-state work.
struct ToolState {
};
