#pragma once
#include <cstdint>

// How the canvas maps onto the host's display.
struct ViewState {
    int32_t scale = 1;
    float zoom = 1.0f;
    int32_t offsetX = 0, offsetY = 0;
    int32_t width = 0, height = 0;
    int32_t areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
};
