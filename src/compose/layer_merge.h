#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "layers/layer_table.h"

// Flattening layers through the rectangle merge. Every rectangle is cut to the buffers it
// addresses; a layer is walked over the smaller of its own size and the canvas's.

// Merges layer s into layer d, with the layer mask directly above s when there is one.
void merge_layer(int32_t s, int32_t d);
// Merges layer s's rectangle (x, y, width, height) into dst, a packed width × height buffer.
void merge_layer_into_rect(int32_t s, Rgba64Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height);
// The visible layers of a rectangle flattened bottom-up into dst, starting from layer 1.
void merge_rect(Rgba64Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height);
// Folds the paint layer's dirty rectangle into layer d and clears the paint layer; returns
// what the clear returns, 0 for a layer number out of range.
int32_t merge_paint_layer(int32_t d);
// Merges a canvas-sized RGBA32 picture into layer d.
void merge_rgba32_layer(const Rgba32Pixel* data, int32_t d, int32_t mode, int32_t opacity);

// Merges a canvas-sized RGBA32 picture into a canvas-sized buffer; maskMode has no effect
// because the picture brings no mask.
void MergeRGBA32IntoBuffer(const Rgba32Pixel* data, Rgba64Pixel* dst, int32_t mode, int32_t maskMode, int32_t opacity,
                           bool keepDstAlpha);
// The same into a layer, walked within its own size.
void MergeRGBA32IntoBuffer(const Rgba32Pixel* data, LayerSlot& dst, int32_t mode, int32_t maskMode, int32_t opacity,
                           bool keepDstAlpha);
