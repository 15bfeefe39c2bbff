#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The last shape file, kept so a size change does not reload it.
struct LoadedShape {
    Rgba32Pixel* pixels = nullptr;
    int32_t width = 0, height = 0;
    char path[1024] = {};
    int32_t angle = 0;
};

struct BrushShapeState {
    uint16_t* shape = nullptr; // maximum brush size squared coverage values
    LoadedShape loaded;
    uint8_t* texture = nullptr; // one byte per canvas pixel, absent without a texture layer
};

void allocate_shape_buffer(int32_t maxBrush);

// Builds the brush shape every dab samples, from a shape file turned by `angle` degrees or, with
// no usable file, the built-in round shape.
void build_brush_shape(const char* path, int32_t angle);
void free_shape_buffer();
void free_loaded_shape();

// Builds the texture plane from a layer; false when the plane cannot be allocated.
bool create_texture(int32_t layer);
void delete_texture();
