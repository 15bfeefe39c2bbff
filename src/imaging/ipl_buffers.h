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

// Bytes per pixel of the 32-bit (RGBA) and 24-bit (RGB) buffers; rows are packed.
constexpr int32_t kIplBytes32 = 4;
constexpr int32_t kIplBytes24 = 3;

// The buffer's pixels when it is present and sized for the current canvas, else null.
uint8_t* current_ipl_pixels(const IplBuffer& buffer, int32_t bytesPerPixel);

// (Re)allocation at the current canvas size: a buffer of that size is kept with its contents,
// one of another size is freed and replaced by a zeroed block. The pixels, or null when memory
// runs out (the buffer is then empty).
uint8_t* allocate_ipl_buffer(IplBuffer& buffer, int32_t bytesPerPixel);
// The same for a source buffer, which is then filled from the current layer.
uint8_t* allocate_source_buffer(IplBuffer& buffer, int32_t bytesPerPixel);
// Fills a current source buffer from the current layer (high bytes); else nothing.
void refill_source_buffer(const IplBuffer& buffer, int32_t bytesPerPixel);
// Copies a canvas-sized RGBA32 picture into a current 32-bit buffer; else nothing.
void set_ipl_buffer32(const IplBuffer& buffer, const uint8_t* picture);
// Multiplies the mask into the 32-bit source buffer's alpha while the mask is active.
void apply_mask_to_source32();

// Work buffer 0 to 3; null for any other index.
IplBuffer* work_buffer(int32_t index);

void free_ipl_buffer(IplBuffer& buffer);
// The four effect buffers (source and destination, 32- and 24-bit).
void free_effect_buffers();
