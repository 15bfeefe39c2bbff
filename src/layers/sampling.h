#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "layers/layer_table.h"

// Single pixels read for the host: colour pickers over any plane of the engine, the 16-bit
// channel reads of the current layer and the mask, and the whole mask in and out.

// Packed forms of a pixel (hN the high byte of channel N, ha of alpha).
constexpr int32_t kOutsideColour = 0xFFFFFF;           // the colour form's answer outside the canvas
int32_t pack_rgba(const Rgba64Pixel& p);               // h0 h1 h2 ha, from the top byte down
int32_t pack_colour(const Rgba64Pixel& p);             // ha h0 h1 h2

// A plane of pixels to pick from and the part of it that may be read.
struct PickPlane {
    const Rgba64Pixel* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowPixels = 0;
};
// A canvas-sized plane with the canvas row length (host buffers, the undo back buffer).
PickPlane canvas_plane(const void* pixels);
// A layer read with its own row length over the part the canvas covers; empty for a null slot.
PickPlane layer_plane(const LayerSlot* slot);

// RGBA form at (x, y) clamped into the plane; 0 for an empty plane.
int32_t rgba_at(const PickPlane& plane, int32_t x, int32_t y);
// Colour form at (x, y); 0 for a missing plane, kOutsideColour outside it.
int32_t colour_at(const PickPlane& plane, int32_t x, int32_t y);
// Colour form of the visible layers flattened at (x, y); kOutsideColour outside the canvas,
// 0 when the one-pixel buffer is not obtained.
int32_t merged_colour_at(int32_t x, int32_t y);

// Channel 0..3 of the current layer at (x, y); 0 without one or outside it.
uint16_t current_channel_at(int32_t channel, int32_t x, int32_t y);
// 65535 − the mask value at (x, y), so 0 means fully selected; 0 without a current layer, with
// the mask inactive or outside the canvas.
uint16_t mask_unselected_at(int32_t x, int32_t y);
// The whole mask plane out of and into a host buffer of canvas width × height 16-bit values.
void copy_mask_out(void* dst);
void copy_mask_in(const void* src);

uint8_t set_tracing_mode(uint8_t mode);
