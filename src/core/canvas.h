#pragma once
#include <cstdint>

// Canvas geometry; row length is width * 4 sixteen-bit values.
struct CanvasGeometry {
    void* owner = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLength = 0;
    int32_t maxBrush = 0;
    int32_t reserved = 0;
    int32_t maxBrush4 = 0;
};

// The largest canvas or layer side, and the largest maximum brush size, the engine takes: a
// canvas-sized 16-bit plane stays below 1 GiB, and so does every brush buffer.
constexpr int32_t kMaxCanvasSide = 10000;

// A width or height below 0 or above 10000 becomes 100.
int32_t checked_canvas_size(int32_t size);
// A maximum brush size is held to 0..10000.
int32_t checked_max_brush(int32_t maxBrush);

void create_image(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved);
void new_size(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved);
void delete_image();
