/*
 * Owns the engine's layer table: numbered slots plus a separate canvas-sized paint layer. Buffers
 * come from x_NewShortUndoReduce and go back through heap_free. A slot holds a layer exactly when
 * its pixels pointer is set, which existing_layer, layer_count and recompute_top_layer rely on.
 * Selecting a layer or changing a slot's options keeps the brush texture in step: a texture-source
 * layer's texture is deleted when that layer is selected or re-optioned, and rebuilt from the
 * layer being left when that layer is visible. Swaps exchange whole slots, buffers included.
 */
#include "layers/layer_table.h"

#include <algorithm>
#include <cstring>

#include "brush/shape.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "undo/undo.h"

namespace {
// Percentages: opacity × 2.56 (100 gives 256), strength × 2.559 (100 gives 255), both
// truncated toward zero and kept in 16 bits.
uint16_t percent_to_opacity(int32_t percent) { return static_cast<uint16_t>(static_cast<int64_t>(percent * 2.56)); }
// For 50: opacity 128, and strength 127.95 truncated to 127.
uint16_t percent_to_strength(int32_t percent) { return static_cast<uint16_t>(static_cast<int64_t>(percent * 2.559)); }

// A name is kept only when it fits with its terminator.
bool copy_name(char (&dst)[kLayerNameSize], const char* name)
{
    // A name that does not fit leaves `dst` untouched and returns false.
    if (!name || std::strlen(name) >= kLayerNameSize)
        return false;
    std::strcpy(dst, name);
    return true;
}

void fill_layer(LayerSlot& slot, uint8_t byte)
{
    // 0xFF sets every channel to 65535 (opaque white); 0 gives transparent black.
    std::memset(slot.pixels, byte, size_t(slot.width) * size_t(slot.height) * sizeof(Rgba64Pixel));
}

void recompute_top_layer()
{
    auto& layers = engine().layers;
    // Starts at 1 even when no layer exists; slot 0 is never a candidate, and the highest occupied
    // slot wins.
    layers.topNumber = 1;
    for (int32_t n = 1; n < kLayerCount; ++n)
        if (layers.slots[n].pixels)
            layers.topNumber = n;
}

void set_extents_empty(LayerSlot& slot)
{
    const auto& canvas = engine().canvas;
    // Inverted bounds: left and top at the canvas size, right and bottom at 0, so nothing is
    // dirty.
    slot.left = canvas.width;
    slot.top = canvas.height;
    slot.right = 0;
    slot.bottom = 0;
}
} // namespace

LayerSlot* existing_layer(int32_t layer)
{
    if (!valid_layer_number(layer))
        return nullptr;
    LayerSlot& slot = layer_slot(layer);
    return slot.pixels ? &slot : nullptr;
}

Extent walkable_extent(const LayerSlot& slot)
{
    const auto& canvas = engine_read().canvas;
    // Clamping at 0 keeps a negative size from yielding a negative extent.
    return {std::max(0, std::min(slot.width, canvas.width)), std::max(0, std::min(slot.height, canvas.height))};
}

bool covers_canvas(const LayerSlot& slot)
{
    const auto& canvas = engine().canvas;
    return slot.width >= canvas.width && slot.height >= canvas.height;
}

bool create_layer(int32_t layer, int32_t width, int32_t height)
{
    // Sides as for the canvas: the row length and the pixel count then stay well inside 32 bits.
    if (!valid_layer_number(layer) || width < 0 || height < 0 || width > kMaxCanvasSide || height > kMaxCanvasSide)
        return false;
    LayerSlot& slot = engine().layers.slots[layer];
    // A buffer of the same size is reused, though it is still refilled below.
    if (slot.pixels && (slot.width != width || slot.height != height)) {
        heap_free(slot.pixels);
        slot.pixels = nullptr;
    }
    slot.width = width;
    slot.height = height;
    // In 16-bit values; the allocation size equals rowLength × height.
    slot.rowLength = width * 4;
    if (!slot.pixels)
        slot.pixels = reinterpret_cast<Rgba64Pixel*>(x_NewShortUndoReduce(int64_t(width) * height * 4));
    // On failure the new size is already recorded but pixels is null, so the slot counts as empty.
    if (!slot.pixels)
        return false;
    // Layer 1 starts as the opaque white background; every other layer transparent black.
    fill_layer(slot, layer == 1 ? 0xFF : 0x00);
    return true;
}

void delete_layer(int32_t layer)
{
    if (!valid_layer_number(layer))
        return;
    LayerSlot& slot = engine().layers.slots[layer];
    // Only the buffer goes; the other fields stay, and topNumber is not recomputed.
    heap_free(slot.pixels);
    slot.pixels = nullptr;
}

void swap_layers(int32_t a, int32_t b)
{
    if (!valid_layer_number(a) || !valid_layer_number(b))
        return;
    auto& slots = engine().layers.slots;
    // `current` points at a slot address, so after a swap it sees whatever layer moved into that
    // slot.
    std::swap(slots[a], slots[b]);
}

void set_layer(int32_t layer)
{
    auto& layers = engine().layers;
    LayerSlot* slot = existing_layer(layer);
    if (!slot)
        return;
    // Order matters: the new texture source's texture is dropped first, then one is rebuilt from
    // the layer being left if that layer is a visible texture source.
    if (slot->mode == kTextureSourceMode)
        delete_texture();
    const LayerSlot* current = layers.current;
    if (uint32_t(layer) != layers.currentNumber && current && current->visible && current->mode == kTextureSourceMode)
        create_texture(static_cast<int32_t>(layers.currentNumber));
    layers.current = slot;
    layers.currentNumber = static_cast<uint32_t>(layer);
    // Called only after the new layer is current.
    undo_save_back_buffer(layer);
}

int32_t layer_count()
{
    const auto& slots = engine().layers.slots;
    return static_cast<int32_t>(std::count_if(std::begin(slots), std::end(slots), [](const LayerSlot& s) { return s.pixels != nullptr; }));
}

void set_layer_options(int32_t layer, uint8_t visible, uint8_t lockAlpha, int32_t opacityPercent, const char* name)
{
    if (!valid_layer_number(layer))
        return;
    auto& layers = engine().layers;
    LayerSlot& slot = layers.slots[layer];
    if (slot.mode == kTextureSourceMode)
        delete_texture();
    slot.visible = visible;
    slot.lockAlpha = lockAlpha;
    slot.strength = 255;
    // The name is cleared first, so a name that is too long leaves it empty; the mode is still
    // taken from the full string.
    slot.name[0] = '\0';
    slot.opacity = percent_to_opacity(opacityPercent);
    copy_name(slot.name, name);
    slot.mode = BlendModeFromName(name);
    // Uses only whether slots have buffers, not the new visibility.
    recompute_top_layer();
    if (uint32_t(layer) != layers.currentNumber && slot.visible && slot.mode == kTextureSourceMode)
        create_texture(layer);
}

uint16_t set_alpha_layer_opacity(int32_t percent)
{
    // Example: 50 gives 0.5 × 65535 = 32767.5, stored as 32767.
    const auto value = static_cast<uint16_t>(static_cast<int64_t>(percent * 0.01 * 65535.0));
    engine().merge.alphaLayerOpacity = value;
    return value;
}

int32_t find_layer_mask_above(int32_t layer)
{
    const auto& layers = engine().layers;
    // A layer at or above the top has nothing above it.
    const int32_t top = std::min(layers.topNumber, kLayerCount - 1);
    if (layer < 0 || layer >= top)
        return 0;
    for (int32_t n = layer + 1; n <= top; ++n) {
        const LayerSlot& slot = layers.slots[n];
        // Only the first visible layer above counts: it is returned if it is a mask, otherwise 0.
        if (slot.pixels && slot.visible)
            return slot.mode == kLayerMaskMode ? n : 0;
    }
    return 0;
}

int32_t create_paint_layer(int32_t opacityPercent, int32_t strengthPercent, const char* name)
{
    auto& e = engine();
    LayerSlot& paint = e.layers.paint;
    // The buffer is made once at the canvas size; later calls only reset options.
    // clear_paint_layer then blanks it and marks it clean.
    if (!paint.pixels) {
        paint.width = e.canvas.width;
        paint.height = e.canvas.height;
        paint.rowLength = paint.width * 4;
        paint.pixels = reinterpret_cast<Rgba64Pixel*>(x_NewShortUndoReduce(int64_t(paint.width) * paint.height * 4));
        paint.left = 0;
        paint.top = 0;
        paint.right = paint.width;
        paint.bottom = paint.height;
        clear_paint_layer();
    }
    // Unlike set_layer_options, a name that does not fit keeps the previous name.
    copy_name(paint.name, name);
    paint.visible = 1;
    paint.lockAlpha = 0;
    paint.opacity = percent_to_opacity(opacityPercent);
    paint.strength = percent_to_strength(strengthPercent);
    paint.mode = BlendModeFromName(name);
    return paint.mode;
}

int32_t clear_paint_layer()
{
    auto& e = engine();
    LayerSlot& paint = e.layers.paint;
    if (!paint.pixels)
        return 0;
    fill_layer(paint, 0);
    set_extents_empty(paint);
    return e.canvas.height;
}

void clear_paint_layer_old()
{
    LayerSlot& paint = engine().layers.paint;
    if (!paint.pixels)
        return;
    // The whole buffer becomes opaque white, then only the dirty rectangle is zeroed, clamped to
    // the buffer with right and bottom exclusive; for example, left 10 and right 20 clear columns
    // 10 to 19.
    fill_layer(paint, 0xFF);
    const int32_t left = std::max(paint.left, 0), top = std::max(paint.top, 0);
    const int32_t right = std::min(paint.right, paint.width), bottom = std::min(paint.bottom, paint.height);
    for (int32_t y = top; y < bottom; ++y)
        if (left < right)
            std::memset(paint.pixels + int64_t(y) * paint.width + left, 0, size_t(right - left) * sizeof(Rgba64Pixel));
    set_extents_empty(paint);
}

void delete_paint_layer()
{
    LayerSlot& paint = engine().layers.paint;
    heap_free(paint.pixels);
    paint.pixels = nullptr;
}

void set_paint_layer_extents(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    LayerSlot& paint = engine().layers.paint;
    // Stored as given; clear_paint_layer_old clamps them when it uses them.
    paint.left = left;
    paint.top = top;
    paint.right = right;
    paint.bottom = bottom;
}

void swap_paint_layer(int32_t layer)
{
    if (!valid_layer_number(layer))
        return;
    auto& layers = engine().layers;
    // The numbered slot receives the paint buffer, and the paint layer takes that slot's contents,
    // possibly with a null buffer.
    std::swap(layers.paint, layers.slots[layer]);
}
