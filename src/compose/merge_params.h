#pragma once
#include <cstdint>

// Parameters shared by the merge and the display.
struct MergeRenderParams {
    uint16_t alphaLayerOpacity = 65535;
    int32_t smoothLum4[4] = {};
    uint16_t checkerDark = 0x9FFF;
    uint16_t checkerLight = 0xFFFF;
    int32_t mergeParam[2] = {};
};
