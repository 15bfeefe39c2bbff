#pragma once
#include <cstdint>

#include "layers/layer_table.h"

// Whole-mask operations, the mask between layers and host buffers, and its run-length lines.
// Every operation does nothing without a mask plane. Layers of another size than the canvas
// are walked over the part both cover; the rest of the mask stays as it was.

// The overlay colours A and B (each channel's low 24 bits << 8) and the full-strength flag.
void set_mask_options(int32_t redA, int32_t greenA, int32_t blueA, int32_t redB, int32_t greenB, int32_t blueB,
                      int32_t fullStrength);

void invert_mask();
// Every value the grey-to-mask mapping of the colour's mean.
void clear_mask(int32_t c0, int32_t c1, int32_t c2);

// Which grey of a layer pixel makes the mask.
enum class LayerGrey { Mean, Luma, Alpha };
void mask_from_layer(const LayerSlot& slot, LayerGrey grey);
// The mask as an opaque grey picture in the layer: selected is black.
void layer_from_mask(LayerSlot& slot);
// Alpha set to (kind 0), raised by (1) or lowered by (2) the mask; other kinds change nothing.
void alpha_from_mask(LayerSlot& slot, int32_t kind);

// Canvas-sized RGB24 out (selected is black) and a width × height RGB24 picture in, cut to the
// canvas. Null buffers and negative strides do nothing.
void save_mask(uint8_t* dst, int64_t stride);
void load_mask(const uint8_t* src, int64_t stride, int32_t width, int32_t height);

// One mask row as grey runs; the byte count, 0 for a missing destination, mask or row.
int32_t get_mask_line_rle(uint8_t* dst, int32_t row);
void put_mask_line_rle(const uint8_t* src, int32_t row);
