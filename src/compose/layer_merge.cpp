// The layer merges: thin drivers that pick the rectangle, the layers and the parameters of
// the rectangle merge.
#include "compose/layer_merge.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "compose/merge.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "layers/packed_convert.h"
#include "layers/pixel_exchange.h"
#include "layers/row_walk.h"

namespace {
Extent smaller(Extent a, Extent b) { return {std::min(a.width, b.width), std::min(a.height, b.height)}; }

// Returns true only when both modes are equal and both are alpha modes. Two equal colour modes
// give false.
bool same_alpha_mode(int32_t a, int32_t b) { return a == b && a >= kFirstAlphaMode; }

// The layer mask directly above layer s, if one is visible there. It is addressed with the
// source's row length, so a mask of another width cannot line up and is left out.
const LayerSlot* layer_mask_above(int32_t s, const LayerSlot& source)
{
    const int32_t m = find_layer_mask_above(s);
    // A result below 1 means no mask was found; slot 0 is never treated as a mask.
    if (m < 1)
        return nullptr;
    const LayerSlot& mask = engine().layers.slots[m];
    return mask.pixels && mask.rowLength == source.rowLength ? &mask : nullptr;
}

// A packed width × height buffer whose row length still fits the merge's 32-bit strides.
bool packed_rect_fits(int32_t width, int32_t height)
{
    // Only the row length is checked against the 32-bit limit; the height only has to be positive.
    return width > 0 && height > 0 && int64_t(width) * sizeof(Rgba64Pixel) <= INT32_MAX;
}

// The canvas-sized picture at 16 bits per channel; null when memory runs out.
HeapBlock<Rgba64Pixel> widened_canvas_picture(const Rgba32Pixel* data)
{
    const CanvasGeometry& canvas = engine().canvas;
    if (canvas.width <= 0 || canvas.height <= 0)
        return nullptr;
    // The 64-bit product keeps width × height × 4 from overflowing. When the allocation fails, the
    // null HeapBlock is returned unfilled.
    HeapBlock<Rgba64Pixel> temp(reinterpret_cast<Rgba64Pixel*>(x_NewShortUndoReduce(int64_t(canvas.width) * canvas.height * 4)));
    if (temp)
        rgba32_to_rgba64(data, temp.get(), canvas.width, canvas.height);
    return temp;
}

void merge_picture(const Rgba32Pixel* data, Rgba64Pixel* dst, int32_t dstRowLength, Extent walk, int32_t mode,
                   int32_t opacity, bool keepDstAlpha, bool sameAlphaMode)
{
    if (!data || !dst)
        return;
    const HeapBlock<Rgba64Pixel> picture = widened_canvas_picture(data);
    if (!picture)
        return;
    // The picture is read from its origin with the canvas row length, and it brings no mask (mask
    // mode 0) at full strength. It lives only for this call.
    MergeRGBA64(picture.get(), 0, 0, walk.width, walk.height, engine().canvas.rowLength, nullptr, dst, 0, 0, dstRowLength,
                mode, 0, opacity, 255, keepDstAlpha, sameAlphaMode);
}

Extent canvas_extent() { return {engine().canvas.width, engine().canvas.height}; }

} // namespace

void merge_layer(int32_t s, int32_t d)
{
    const LayerSlot* src = existing_layer(s);
    LayerSlot* dst = existing_layer(d);
    if (!src || !dst)
        return;
    // The source and destination are both walked from 0,0, so the smallest extent among source,
    // destination and any mask bounds the walk.
    Extent walk = smaller(walkable_extent(*src), walkable_extent(*dst));
    const LayerSlot* mask = layer_mask_above(s, *src);
    if (mask)
        walk = smaller(walk, walkable_extent(*mask));
    MergeRGBA64(src->pixels, 0, 0, walk.width, walk.height, src->rowLength, mask ? mask->pixels : nullptr, dst->pixels, 0,
                0, dst->rowLength, src->mode, mask ? kLayerMaskMode : 0, src->opacity, 255, false,
                same_alpha_mode(src->mode, dst->mode));
}

void merge_layer_into_rect(int32_t s, Rgba64Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const LayerSlot* src = existing_layer(s);
    if (!src || !dst || !packed_rect_fits(width, height))
        return;
    Extent bound = walkable_extent(*src);
    const LayerSlot* mask = layer_mask_above(s, *src);
    if (mask)
        bound = smaller(bound, walkable_extent(*mask));
    // The requested rectangle is cut to the source's bounds. The offsets say where the cut
    // rectangle starts inside dst, whose stride is width × 4 channels.
    const ClippedRect r = clip_rect(x, y, width, height, bound.width, bound.height);
    if (r.empty())
        return;
    MergeRGBA64(src->pixels, r.left, r.top, r.width(), r.height(), src->rowLength, mask ? mask->pixels : nullptr, dst,
                int32_t(r.offsetX), int32_t(r.offsetY), width * 4, src->mode, mask ? kLayerMaskMode : 0, src->opacity, 255,
                false, false);
}

void merge_rect(Rgba64Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!dst || !packed_rect_fits(width, height))
        return;
    // Zeroing dst lets layer 1, and each layer above it, land on a transparent base wherever
    // nothing is drawn.
    std::memset(dst, 0, size_t(width) * size_t(height) * sizeof(Rgba64Pixel));
    const LayerSlot* slots = engine().layers.slots;
    // Layer 1 is copied with its stored alpha; the layers above merge onto it in order.
    if (slots[1].pixels && slots[1].visible == 1)
        get_rgba64_rect(slots[1], dst, width * int32_t(sizeof(Rgba64Pixel)), x, y, width, height);
    // Slots are merged in ascending order, so higher-numbered layers go on top. Each merge picks
    // up its own layer mask.
    for (int32_t n = 2; n < kLayerCount; ++n)
        if (slots[n].pixels && slots[n].visible)
            merge_layer_into_rect(n, dst, x, y, width, height);
}

int32_t merge_paint_layer(int32_t d)
{
    if (!valid_layer_number(d))
        return 0;
    EngineState& e = engine();
    const LayerSlot& paint = e.layers.paint;
    LayerSlot& dst = e.layers.slots[d];
    if (paint.pixels && dst.pixels) {
        const Extent bound = smaller(walkable_extent(paint), walkable_extent(dst));
        // The dirty rectangle is cut to 0 and to the walkable bound. For example, left −5 and
        // right 40 with a bound width of 30 give columns 0 to 30.
        const int32_t left = std::max(paint.left, 0), top = std::max(paint.top, 0);
        const int32_t right = std::min(paint.right, bound.width), bottom = std::min(paint.bottom, bound.height);
        const bool keepDstAlpha = (e.layers.current && e.layers.current->lockAlpha) || e.brushModes.alphaLocked;
        if (right > left && bottom > top)
            MergeRGBA64(paint.pixels, left, top, right - left, bottom - top, paint.rowLength, nullptr, dst.pixels, left,
                        top, dst.rowLength, paint.mode, 0, paint.opacity, paint.strength, keepDstAlpha, false);
    }
    // The paint layer is cleared even when nothing was merged, whether pixels were missing or the
    // rectangle was empty.
    return clear_paint_layer();
}

void merge_rgba32_layer(const Rgba32Pixel* data, int32_t d, int32_t mode, int32_t opacity)
{
    LayerSlot* dst = existing_layer(d);
    if (!dst)
        return;
    // The mode is normalised before the alpha-mode comparison, so an unknown mode is compared as
    // the mode it maps to.
    const int32_t known = known_blend_mode(mode);
    merge_picture(data, dst->pixels, dst->rowLength, walkable_extent(*dst), known, opacity, false,
                  same_alpha_mode(known, dst->mode));
}

void MergeRGBA32IntoBuffer(const Rgba32Pixel* data, Rgba64Pixel* dst, int32_t mode, int32_t, int32_t opacity,
                           bool keepDstAlpha)
{
    // The unnamed maskMode is ignored. dst must be canvas-sized, because it is addressed with the
    // canvas row length across the full canvas.
    merge_picture(data, dst, engine().canvas.rowLength, canvas_extent(), mode, opacity, keepDstAlpha, false);
}

void MergeRGBA32IntoBuffer(const Rgba32Pixel* data, LayerSlot& dst, int32_t mode, int32_t, int32_t opacity,
                           bool keepDstAlpha)
{
    merge_picture(data, dst.pixels, dst.rowLength, walkable_extent(dst), mode, opacity, keepDstAlpha, false);
}
