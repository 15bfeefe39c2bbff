#pragma once
#include <cstdint>

// How the canvas maps onto the host's display: 1:1 when zoomOut equals zoomIn, zoomed in by
// zoomIn when zoomOut is smaller, zoomed out by zoomOut when it is larger.
struct ViewState {
    int32_t zoomIn = 1;
    float zoomOut = 1.0f;
    int32_t offsetX = 0, offsetY = 0; // kept for the host; the display does not read them
    int32_t width = 0, height = 0;    // nothing is shown until the host sets a view size
    int32_t areaOfInterest[4] = {};   // kept for the host
};
