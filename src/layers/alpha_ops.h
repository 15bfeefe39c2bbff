#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "layers/layer_table.h"

// Operations on the alpha channel of layers and of packed RGBA32 host buffers. Layers are
// walked over their own width and height; host buffers over the size they are given (the
// canvas size for canvas-sized ones). Null buffers and negative sizes do nothing.

void invert_layer_alpha(LayerSlot& slot);
void set_layer_alpha(LayerSlot& slot, uint16_t alpha);
// Folds the opacity of a colour-blend layer into its alpha and makes the opacity full.
void normalize_layer_alpha(LayerSlot& slot);
// Pixels nearly transparent (alpha below 256) become fully transparent in the given colour.
void set_colour_of_transparent(LayerSlot& slot, Rgba32Pixel colour);

void invert_rgba32_alpha(Rgba32Pixel* buffer, int32_t width, int32_t height);
void set_rgba32_alpha(Rgba32Pixel* buffer, int32_t width, int32_t height, uint8_t alpha);
// The colour of every pixel with alpha 0, or of every pixel, becomes the given one.
void set_rgba32_colour_where_transparent(Rgba32Pixel* buffer, int32_t width, int32_t height, Rgba32Pixel colour);
void set_rgba32_colour(Rgba32Pixel* buffer, int32_t width, int32_t height, Rgba32Pixel colour);
// Keys out a colour: pixels of exactly that colour get alpha 0.
void key_out_rgba32_colour(Rgba32Pixel* buffer, int32_t width, int32_t height, Rgba32Pixel colour);

// Softens the paint layer's alpha edge; solid parts stay fully opaque.
void blur_paint_layer_alpha();
// Turns the layer into a grey relief; mode 1 keeps a trace of the colours.
void create_blob_from_image(LayerSlot& slot, int32_t mode);
