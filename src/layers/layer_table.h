#pragma once
#include <cstdint>

#include "core/pixel_types.h"

constexpr int kLayerCount = 272;
constexpr int kLayerNameSize = 50;
constexpr int32_t kTextureSourceMode = 29; // "Texturize3": feeds the brush texture, never shown
constexpr int32_t kLayerMaskMode = 52;     // "Layer Mask"

// One layer. Slots are swapped whole, so every slot carries every field.
struct LayerSlot {
    Rgba64Pixel* pixels = nullptr; // owned; the slot holds a layer exactly when this is set
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLength = 0; // 16-bit values per row: width * 4
    uint8_t visible = 0;
    uint8_t lockAlpha = 0;
    uint16_t opacity = 0;  // 0..256
    uint16_t strength = 0; // 0..255
    char name[kLayerNameSize] = {};
    int32_t mode = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // dirty rectangle, kept for the paint layer
};

struct LayerTable {
    uint32_t currentNumber = 0;
    int32_t topNumber = 0;
    LayerSlot slots[kLayerCount];
    LayerSlot* current = nullptr;
    LayerSlot paint;
};

// Tracing: the layer shown as a guide over the composite.
struct TracingState {
    uint8_t mode = 0;
    LayerSlot* layer = nullptr;
};

inline bool valid_layer_number(int32_t layer) { return layer >= 0 && layer < kLayerCount; }

// The slot of an existing layer, or null for a number out of range or an empty slot.
LayerSlot* existing_layer(int32_t layer);

// The rectangle an operation may walk: the smaller of the layer's and the canvas's size, so a
// layer created before a resize is never read or written past its buffer.
struct Extent {
    int32_t width;
    int32_t height;
};
Extent walkable_extent(const LayerSlot& slot);
// Whether the layer reaches the canvas's right and bottom edges.
bool covers_canvas(const LayerSlot& slot);

int32_t BlendModeFromName(const char* name);
// The name of a blend mode id, or null for an id without a name.
const char* blend_mode_name(int32_t mode);

bool create_layer(int32_t layer, int32_t width, int32_t height);
void delete_layer(int32_t layer);
void swap_layers(int32_t a, int32_t b);
void set_layer(int32_t layer);
int32_t layer_count();
void set_layer_options(int32_t layer, uint8_t visible, uint8_t lockAlpha, int32_t opacityPercent, const char* name);
uint16_t set_alpha_layer_opacity(int32_t percent);
int32_t find_layer_mask_above(int32_t layer);

// Paint layer: the stroke buffer, canvas-sized.
int32_t create_paint_layer(int32_t opacityPercent, int32_t strengthPercent, const char* name);
int32_t clear_paint_layer();
void clear_paint_layer_old();
void delete_paint_layer();
void set_paint_layer_extents(int32_t left, int32_t top, int32_t right, int32_t bottom);
void swap_paint_layer(int32_t layer);

// Queries over a layer's pixels.
struct DataExtents {
    int32_t left, top, right, bottom;
    bool operator==(const DataExtents&) const = default;
};
bool find_data_extents(int32_t layer, bool differFromTopLeft, DataExtents& out);
int32_t is_layer_transparent(int32_t layer);
int32_t is_single_color(int32_t layer);
