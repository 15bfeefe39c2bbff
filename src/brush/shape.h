#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The last shape file, kept so a size change does not reload it.
struct LoadedShape {
    Rgba32Pixel* pixels = nullptr; // after the shape rotation; none when nothing is loaded
    int32_t width = 0, height = 0;
    char path[1024] = {};
    int32_t angle = 0; // the rotation the pixels were turned by
};

struct BrushShapeState {
    uint16_t* shape = nullptr; // maximum brush size squared coverage values
    LoadedShape loaded;
    uint8_t* texture = nullptr; // one byte per canvas pixel, absent without a texture layer
};

// Shape pictures above this many pixels are refused (a brush is at most 1000 pixels wide; a
// larger picture only costs memory on its way down).
constexpr int64_t kMaxShapePixels = int64_t(4096) * 4096;

void allocate_shape_buffer(int32_t maxBrush);

// Builds the brush shape every dab samples, from a shape file (a picture or an effect script)
// turned by `angle` degrees or, with no usable file, the built-in round shape. Carries its own
// exception guard, as ZEP_SetTool builds the shape too.
void build_brush_shape(const char* path, int32_t angle);

// The earlier builder: pictures only, no blur, its own resize filters and a round shape
// centred on a whole pixel.
void build_brush_shape_original(const char* path, int32_t angle);

void free_shape_buffer();
// Releases the loaded shape's pixels; its path and angle stay recorded.
void free_loaded_shape();

// Builds the texture plane from a layer; false when the plane cannot be allocated.
bool create_texture(int32_t layer);
void delete_texture();
