#pragma once
#include <cstdint>

// The curve of the "Alpha Smooth Lum4" mode, set by ZEP_SetAlphaSmoothLum4Values.
struct SmoothLum4Params {
    int32_t low = 0;
    int32_t high = 65535;
    float slope = 1.0f;    // (high - low) / 57344
    int32_t level = 65535; // where the extra gain starts, 8191..65535 for levels 0..65535
    float factor = 0.5f;
    float gain = 0.0f;
};

// Parameters shared by the merge and the display.
struct MergeRenderParams {
    uint16_t alphaLayerOpacity = 65535;
    SmoothLum4Params smoothLum4;
    uint16_t checkerDark = 0x9FFF;
    uint16_t checkerLight = 0xFFFF;
    int32_t mergeParam[2] = {};
};
