#pragma once
#include <cstdint>

// A canvas-sized 8-bit working copy and the byte size it was allocated with.
struct IplBuffer {
    uint8_t* data = nullptr;
    int64_t size = 0;
};

struct IplBuffers {
    IplBuffer work[4];
    IplBuffer toolSource, toolDestination;
    IplBuffer source32, destination32;
    IplBuffer source24, destination24;
};

void free_ipl_buffer(IplBuffer& buffer);
// The four effect buffers (source and destination, 32- and 24-bit).
void free_effect_buffers();

// The buffer's pixels when it is present and sized for the current canvas, else null.
uint8_t* current_ipl_pixels(const IplBuffer& buffer, int32_t bytesPerPixel);
