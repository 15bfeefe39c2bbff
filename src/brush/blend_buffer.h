#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "layers/layer_table.h"
#include "layers/sampling.h"

constexpr int kBlendBuffers = 20;

// Pick-up buffers of smudging brushes; only pixels and row length of each slot are used.
struct BlendBuffers {
    int32_t count = 0;
    int32_t selected = 0;
    int32_t side = 0; // the maximum brush size the storage was made for
    LayerSlot buffers[kBlendBuffers];
};

// Colour values the pick-up writes stay on the 8-bit scale's top, 255 << 8.
constexpr uint32_t kPickupColourTop = 65280;

// The selected buffer's storage: side x side pixels in rows of side pixels. Null pixels when
// there is none (a count of 0, or a failed allocation).
struct PickupBuffer {
    Rgba64Pixel* pixels = nullptr;
    int32_t side = 0;

    explicit operator bool() const { return pixels != nullptr; }
    Rgba64Pixel* row(int32_t j) const { return pixels + int64_t(j) * side; }
    // The single-value layout of the mask maker: row j holds its values at the row's start.
    uint16_t* value_row(int32_t j) const { return reinterpret_cast<uint16_t*>(row(j)); }
};
PickupBuffer selected_blend_buffer();
// The brush size the pick-up works on: the tool size, never more than the storage holds.
int32_t pickup_size(const PickupBuffer& buffer);

void set_blend_buffer_count(int32_t count);
// Selects buffer i held to 0..count - 1; returns its storage as the host's handle.
void* select_blend_buffer(int32_t i);

// The operations on the selected buffer at canvas position (x, y): the brush square centred
// there pairs buffer pixel (i, j) with canvas pixel (x - S/2 + i, y - S/2 + j). Sources are
// planes of the canvas (a layer, the back buffer, a host plane); only their part on the
// canvas is read. Strengths outside their range are held to it.
void copy_blend_buffer(int32_t x, int32_t y, const PickPlane& source, int32_t strength, bool flag);
void copy_blend_buffer_mask(int32_t x, int32_t y, int32_t strength);
void mix_blend_buffer(int32_t x, int32_t y, const PickPlane& source, int32_t strength);
void tint_blend_buffer(int32_t x, int32_t y, Rgba32Pixel colour, int32_t strength);

void clear_blend_buffer();
// Every byte of the buffer becomes `value`.
void fill_blend_buffer(uint8_t value);
void filter_blend_buffer(int32_t kind, int32_t percent);
