/*
 * Reads single pixels and the selection mask for the host. A PickPlane names a pixel array, its
 * readable width and height and its row length in pixels; canvas_plane and layer_plane build one,
 * and rgba_at and colour_at read from it through load_rgba64 so host planes at any address work.
 * Results are 8-bit channels packed into an int32_t, or raw 16-bit channels for the current layer
 * and the mask.
 */
#include "layers/sampling.h"

#include <algorithm>
#include <cstring>

#include "compose/layer_merge.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/host_memory.h"
#include "layers/pixel_exchange.h"

namespace {
// A plane may be the host's, at any address.
Rgba64Pixel pixel_of(const PickPlane& plane, int32_t x, int32_t y)
{
    // rowPixels, not width, steps rows, so a layer wider than the canvas is read at its own row
    // offsets.
    return load_rgba64(plane.pixels, int64_t(y) * plane.rowPixels + x);
}

bool inside(const PickPlane& plane, int32_t x, int32_t y)
{
    return plane.pixels && x >= 0 && y >= 0 && x < plane.width && y < plane.height;
}

int64_t canvas_pixels()
{
    const auto& canvas = engine().canvas;
    return int64_t(std::max(canvas.width, 0)) * std::max(canvas.height, 0);
}
} // namespace

int32_t pack_rgba(const Rgba64Pixel& p)
{
    // High bytes 0x11, 0x22, 0x33, 0x44 of channels 0 to 3 pack as 0x11223344.
    return static_cast<int32_t>(uint32_t(to8(p.c[0])) << 24 | uint32_t(to8(p.c[1])) << 16 | uint32_t(to8(p.c[2])) << 8 |
                                uint32_t(to8(p.c[3])));
}

int32_t pack_colour(const Rgba64Pixel& p)
{
    return static_cast<int32_t>(uint32_t(to8(p.c[3])) << 24 | uint32_t(to8(p.c[0])) << 16 | uint32_t(to8(p.c[1])) << 8 |
                                uint32_t(to8(p.c[2])));
}

PickPlane canvas_plane(const void* pixels)
{
    const auto& canvas = engine().canvas;
    return {static_cast<const Rgba64Pixel*>(pixels), std::max(canvas.width, 0), std::max(canvas.height, 0),
            std::max(canvas.width, 0)};
}

PickPlane layer_plane(const LayerSlot* slot)
{
    if (!slot || !slot->pixels)
        return {};
    const Extent e = walkable_extent(*slot);
    return {slot->pixels, e.width, e.height, slot->rowLength / 4};
}

int32_t rgba_at(const PickPlane& plane, int32_t x, int32_t y)
{
    if (!plane.pixels || plane.width <= 0 || plane.height <= 0)
        return 0;
    // Out-of-plane coordinates are clamped: x = −5 reads column 0, x = width + 3 the last column.
    return pack_rgba(pixel_of(plane, std::clamp(x, 0, plane.width - 1), std::clamp(y, 0, plane.height - 1)));
}

int32_t colour_at(const PickPlane& plane, int32_t x, int32_t y)
{
    if (!plane.pixels)
        return 0;
    return inside(plane, x, y) ? pack_colour(pixel_of(plane, x, y)) : kOutsideColour;
}

int32_t merged_colour_at(int32_t x, int32_t y)
{
    const auto& canvas = engine().canvas;
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height)
        return kOutsideColour;
    // A buffer of four 16-bit values receives the one flattened pixel from merge_rect.
    const HeapBlock<uint16_t> pixel(x_NewShortUndoReduce(4));
    if (!pixel)
        return 0;
    auto* merged = reinterpret_cast<Rgba64Pixel*>(pixel.get());
    merge_rect(merged, x, y, 1, 1);
    return pack_colour(*merged);
}

uint16_t current_channel_at(int32_t channel, int32_t x, int32_t y)
{
    const PickPlane plane = layer_plane(current_layer());
    // Bounds come from layer_plane, the canvas-covered part of the layer.
    return inside(plane, x, y) ? pixel_of(plane, x, y).c[channel] : 0;
}

uint16_t mask_unselected_at(int32_t x, int32_t y)
{
    const auto& e = engine();
    const auto& canvas = e.canvas;
    if (!current_layer() || !e.selection.active || !e.selection.plane || x < 0 || y < 0 || x >= canvas.width ||
        y >= canvas.height)
        return 0;
    // The plane is canvas-indexed: row y times canvas width, plus x.
    return static_cast<uint16_t>(65535 - e.selection.plane[int64_t(y) * canvas.width + x]);
}

void copy_mask_out(void* dst)
{
    const uint16_t* plane = engine().selection.plane;
    if (dst && plane)
        std::memcpy(dst, plane, size_t(canvas_pixels()) * sizeof(uint16_t));
}

void copy_mask_in(const void* src)
{
    uint16_t* plane = engine().selection.plane;
    if (src && plane)
        std::memcpy(plane, src, size_t(canvas_pixels()) * sizeof(uint16_t));
}

uint8_t set_tracing_mode(uint8_t mode)
{
    engine().tracing.mode = mode;
    return mode;
}
