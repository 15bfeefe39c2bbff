#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "layers/layer_table.h"

// Pixels between host buffers and layers. Host strides are in bytes; a null buffer or a
// negative stride does nothing. "Canvas-sized" host buffers are walked over the part of the
// canvas the layer covers (walkable_extent), so a layer of another size stays in bounds.

// The current layer when it holds pixels, else null.
LayerSlot* current_layer();

// RGBA32 rectangle into the layer at (x, y), cut to the layer; through the mask and texture
// when asked and either is present (then cut to the canvas as well, where they exist).
void load_rgba32_rect(LayerSlot& slot, const uint8_t* src, int64_t stride, int32_t x, int32_t y, int32_t width,
                      int32_t height, bool throughMask);
// A compressed layer-sized RGBA32 block, loaded at (0, 0) without the mask. A block that does
// not restore to exactly the layer's size loads nothing.
void load_rgba32_compressed(LayerSlot& slot, const uint8_t* block, int32_t length);
// RGB24 with the bytes in reverse order, top-left width × height, opaque.
void load_rgb24_reversed(LayerSlot& slot, const uint8_t* src, int32_t stride, int32_t width, int32_t height);
// Canvas-sized RGB24 into the colour channels; alpha kept.
void load_rgb24(LayerSlot& slot, const uint8_t* src, int32_t stride, bool throughMask);
// Canvas-sized RGB24 into the alpha channel; colours kept.
void load_rgb24_to_alpha(LayerSlot& slot, const uint8_t* src, int32_t stride, bool throughMask);

// Canvas-sized read-outs: high bytes.
void get_rgba32(const LayerSlot& slot, uint8_t* dst, int64_t stride);
void get_rgb24(const LayerSlot& slot, uint8_t* dst, int32_t stride);
void get_rgb24_from_alpha(const LayerSlot& slot, uint8_t* dst, int32_t stride);

// Raw 16-bit copies: canvas-sized, a rectangle cut to the layer, and layer to layer.
void get_rgba64(const LayerSlot& slot, void* dst, int64_t stride);
void set_rgba64(LayerSlot& slot, const void* src, int64_t stride);
void get_rgba64_rect(const LayerSlot& slot, void* dst, int32_t stride, int32_t x, int32_t y, int32_t width, int32_t height);
void copy_layer_data(const LayerSlot& src, LayerSlot& dst);

// Canvas-sized RGBA32 copy of the layer compressed into dst; the block length, 0 on failure.
int32_t get_rgba32_compressed(const LayerSlot& slot, uint8_t* dst, int32_t capacity, int32_t level);

// Clearing to a colour given in 8 bits per channel.
void clear_layer(LayerSlot& slot, Rgba32Pixel colour);
void clear_masked(LayerSlot& slot, Rgba32Pixel colour);
void clear_masked_alpha(LayerSlot& slot, Rgba32Pixel colour);
