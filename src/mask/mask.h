#pragma once
#include <cstdint>

// The selection: 65535 fully selected, used only while active.
struct SelectionState {
    uint16_t* plane = nullptr;
    int32_t strideBytes = 0;
    uint8_t active = 0;
    uint8_t display = 0;
};

// How the selection is shown: overlay colours A and B (channels << 8) and the full-strength flag.
struct MaskDisplayOptions {
    int32_t values[7] = {};
};

void allocate_mask_plane(int32_t width, int32_t height);
void free_mask_plane();

// The plane with the canvas size it covers; empty (null plane) when there is no canvas.
struct MaskView {
    uint16_t* plane = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t stride() const { return int64_t(width) * int64_t(sizeof(uint16_t)); }
    bool empty() const { return !plane || width <= 0 || height <= 0; }
    bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint16_t* row(int32_t y) const { return plane + int64_t(y) * width; }
};
MaskView mask_view();

// Dark selects, white deselects: grey below 256 selects fully, above 65280 not at all.
inline uint16_t grey_to_mask(int64_t grey)
{
    if (grey < 256)
        return 65535;
    if (grey > 65280)
        return 0;
    return static_cast<uint16_t>(65280 - grey);
}

// The value a maker writes for a level: (65535 − level) × 256 in 16 bits, so level 0 writes
// 65280 and level 255 writes 0.
inline uint16_t mask_level_value(uint8_t level) { return static_cast<uint16_t>((65535u - level) * 256u); }
