#pragma once
#include <cstdint>

// The selection: 65535 fully selected, used only while active.
struct SelectionState {
    uint16_t* plane = nullptr;
    int32_t strideBytes = 0;
    uint8_t active = 0;
    uint8_t display = 0;
};

// How the selection is shown.
struct MaskDisplayOptions {
    int32_t values[7] = {};
};

void allocate_mask_plane(int32_t width, int32_t height);
void free_mask_plane();
