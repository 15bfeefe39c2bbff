#pragma once
#include <cstdint>

// Shows the canvas rectangle (x, y, w, h) in the host's 24-bit display buffer at the view's
// zoom: every visible layer with the stroke in progress, then the tracing image, the
// transparency checkerboard and the selection tint. Bytes go out in reversed channel order,
// rows dstStride bytes apart, the rectangle's first shown pixel first. Reads the engine only.
void render(uint8_t* dst, int32_t dstStride, int32_t x, int32_t y, int32_t w, int32_t h);

// Frees the composite the display keeps between calls (it is rebuilt as needed).
void drop_display_composite();
// Whether the display uses it; while it does not, it neither reads nor drops it, so that the
// same pixels can be shown composited afresh.
void keep_display_composite(bool keep);
