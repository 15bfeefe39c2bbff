/*
 * Moves pixels between host buffers (8-bit RGBA or RGB, or raw 16-bit RGBA) and a layer's 16-bit
 * RGBA storage, and clears layers to a colour. Every transfer is a row walk: walk_rows hands each
 * pair of row starts to a row body, and each function here picks the bound (a clipped rectangle,
 * or walkable_extent for canvas-sized buffers) and the body. Loads read weight_planes once per
 * call; when weights apply, each pixel is mixed by its own weight, otherwise faster unmasked
 * bodies run. The compressed paths go through a scratch RGBA32 buffer from x_NewCharUndoReduce and
 * reuse the plain load and read-out.
 */
#include "layers/pixel_exchange.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/lib/compress.h"
#include "layers/convert.h"
#include "layers/load_weight.h"
#include "layers/packed_convert.h"
#include "layers/row_walk.h"

namespace {

// Byte stride of the layer at 8 bytes per pixel over its full width, kept even when only the
// canvas-covered part is walked.
int64_t layer_stride(const LayerSlot& slot) { return int64_t(slot.width) * int64_t(sizeof(Rgba64Pixel)); }

// Layer rows are slot.width pixels long; the 64-bit product keeps large offsets from wrapping.
Rgba64Pixel* pixel_at(const LayerSlot& slot, int32_t x, int32_t y) { return slot.pixels + int64_t(y) * slot.width + x; }

// Unmasked loads: two row loops so the hot one has no per-pixel test of the lock flag.
// A transparent source pixel clears the layer pixel whole. The row goes in chunks: clear the
// transparent pixels into a small buffer, then widen it; both passes vectorise.
constexpr uint32_t kAlphaBits = std::bit_cast<uint32_t>(Rgba32Pixel{{0, 0, 0, 0xFF}});

void load_row_replace(const Rgba32Pixel* __restrict s, Rgba64Pixel* __restrict d, int32_t n)
{
    // 256 pixels keep the stack buffer at 1 KiB; n = 600 goes as chunks of 256, 256 and 88.
    constexpr int32_t kChunk = 256;
    uint32_t visible[kChunk];
    for (int32_t start = 0; start < n; start += kChunk) {
        const int32_t count = std::min(kChunk, n - start);
#pragma omp simd
        for (int32_t i = 0; i < count; ++i) {
            uint32_t p;
            // memcpy reads the four channel bytes as one word without aliasing the pixel struct.
            std::memcpy(&p, s + start + i, sizeof p);
            // kAlphaBits picks out the alpha byte wherever the byte order puts it; any nonzero
            // alpha keeps the pixel, alpha 0 zeroes all four channels.
            visible[i] = (p & kAlphaBits) ? p : 0;
        }
        // visible holds count pixels of 4 bytes, so count × 4 channels are widened straight into
        // the layer row.
        widen_channels(reinterpret_cast<const uint8_t*>(visible), d + start, int64_t(count) * 4);
    }
}

// Alpha-locked unmasked load: only the colour channels are written, so the layer's alpha survives
// and a transparent source pixel clears nothing.
void load_row_keep_alpha(const Rgba32Pixel* __restrict s, Rgba64Pixel* __restrict d, int32_t n)
{
#pragma omp simd
    for (int32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            d[i].c[k] = to16(s[i].c[k]);
}

// One pixel loaded with weight w (the masked path).
void load_pixel_weighted(const Rgba32Pixel& s, Rgba64Pixel& d, uint32_t w, bool lockAlpha)
{
    // Weight 0 leaves the layer pixel, alpha included, untouched.
    if (w == 0)
        return;
    const uint32_t sa = s.c[3], A = d.c[3];
    uint16_t alpha = d.c[3];
    // Full weight takes all four channels from the source; unlike the unmasked replace, a
    // transparent source keeps its colour bytes.
    if (w >= 65535) {
        for (int k = 0; k < 3; ++k)
            d.c[k] = to16(s.c[k]);
        alpha = to16(s.c[3]);
    } else if (A > 0 && sa > 0) {
        for (int k = 0; k < 3; ++k)
            d.c[k] = weighted_blend(w, s.c[k], d.c[k]);
        alpha = weighted_blend(w, sa, A);
    } else if (A > 0) {
        alpha = static_cast<uint16_t>((A * (65535 - w)) >> 16);
    } else {
        for (int k = 0; k < 3; ++k)
            d.c[k] = to16(s.c[k]);
        alpha = static_cast<uint16_t>((w * sa) >> 8);
    }
    // Under the alpha lock the alpha worked out above is dropped and only the colours change.
    if (!lockAlpha)
        d.c[3] = alpha;
}

// Walks the canvas-sized part of a layer against a host buffer, layer rows first.
template <typename Host, typename Row>
void walk_layer_from_host(LayerSlot& slot, const Host* src, int64_t stride, Row&& row)
{
    // Bounded by the canvas-covered part of the layer, so a canvas-sized host buffer stays in
    // range for a layer of any size.
    const Extent e = walkable_extent(slot);
    walk_rows(src, stride, slot.pixels, layer_stride(slot), e.width, e.height, row);
}

template <typename Host, typename Row>
void walk_layer_to_host(const LayerSlot& slot, Host* dst, int64_t stride, Row&& row)
{
    const Extent e = walkable_extent(slot);
    // The reverse walk: layer rows are the source, read through a const pointer.
    walk_rows(static_cast<const Rgba64Pixel*>(slot.pixels), layer_stride(slot), dst, stride, e.width, e.height, row);
}

// The 8-bit colour with each channel through to16, for fills.
Rgba64Pixel widen(Rgba32Pixel colour)
{
    return {{to16(colour.c[0]), to16(colour.c[1]), to16(colour.c[2]), to16(colour.c[3])}};
}
} // namespace

// A slot without a pixel buffer counts as no current layer.
LayerSlot* current_layer()
{
    LayerSlot* slot = engine().layers.current;
    return slot && slot->pixels ? slot : nullptr;
}

void load_rgba32_rect(LayerSlot& slot, const uint8_t* src, int64_t stride, int32_t x, int32_t y, int32_t width,
                      int32_t height, bool throughMask)
{
    if (!src || stride < 0)
        return;
    // Planes are read once, so every row of this call sees the same weights.
    const WeightPlanes planes = weight_planes();
    const bool masked = throughMask && planes.any();
    // The planes cover the canvas only: a masked load stops where they end.
    const Extent bound = masked ? walkable_extent(slot) : Extent{slot.width, slot.height};
    // x = −10 and width 50 on a 30-wide bound keep columns 0 to 29 and skip 10 source pixels
    // (offsetX).
    const ClippedRect r = clip_rect(x, y, width, height, bound.width, bound.height);
    if (r.empty())
        return;
    // The source start moves past the rows and columns cut above and to the left; row_at steps in
    // bytes.
    const auto* first = row_at(reinterpret_cast<const Rgba32Pixel*>(src), stride, r.offsetY) + r.offsetX;
    Rgba64Pixel* target = pixel_at(slot, r.left, r.top);
    if (!masked) {
        // The alpha lock picks the row body once for all rows.
        walk_rows(first, stride, target, layer_stride(slot), r.width(), r.height(),
                  slot.lockAlpha ? load_row_keep_alpha : load_row_replace);
        return;
    }
    const bool lockAlpha = slot.lockAlpha != 0;
    walk_rows(first, stride, target, layer_stride(slot), r.width(), r.height(),
              [&](const Rgba32Pixel* s, Rgba64Pixel* d, int32_t n, int32_t y) {
                  // The weight planes are canvas-indexed: row r.top + y and column r.left + i in a
                  // plane planes.width wide.
                  const int64_t base = int64_t(r.top + y) * planes.width + r.left;
                  for (int32_t i = 0; i < n; ++i)
                      load_pixel_weighted(s[i], d[i], LoadWeight(planes, base + i), lockAlpha);
              });
}

void load_rgba32_compressed(LayerSlot& slot, const uint8_t* block, int32_t length)
{
    // The expected inflated size is the full layer, not its canvas-covered part.
    const int64_t bytes = int64_t(slot.width) * slot.height * 4;
    if (!block || length <= 0 || bytes <= 0)
        return;
    HeapBlock<uint8_t> temp(x_NewCharUndoReduce(bytes));
    // A failed allocation loads nothing.
    if (!temp)
        return;
    if (inflate_buffer(block, size_t(length), temp.get(), size_t(bytes)) != uint64_t(bytes))
        return;
    // An unmasked load at (0, 0) with a stride of width × 4, so the alpha lock still chooses
    // between keeping and replacing alpha.
    load_rgba32_rect(slot, temp.get(), int64_t(slot.width) * 4, 0, 0, slot.width, slot.height, false);
}

void load_rgb24_reversed(LayerSlot& slot, const uint8_t* src, int32_t stride, int32_t width, int32_t height)
{
    if (!src || stride < 0)
        return;
    const Extent e = walkable_extent(slot);
    // Cut to both the asked size and the canvas-covered extent; bytes 2, 1 and 0 of each triplet
    // become channels 0, 1 and 2.
    walk_rows(src, stride, slot.pixels, layer_stride(slot), std::min(width, e.width), std::min(height, e.height),
              [](const uint8_t* s, Rgba64Pixel* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[i] = {{to16(s[3 * i + 2]), to16(s[3 * i + 1]), to16(s[3 * i]), 65535}};
              });
}

void load_rgb24(LayerSlot& slot, const uint8_t* src, int32_t stride, bool throughMask)
{
    if (!src || stride < 0)
        return;
    const WeightPlanes planes = weight_planes();
    const bool masked = throughMask && planes.any();
    walk_layer_from_host(slot, src, stride, [&](const uint8_t* s, Rgba64Pixel* d, int32_t n, int32_t y) {
        // Colour channels come from each triplet; alpha is written in neither branch.
        if (!masked) {
            for (int32_t i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    d[i].c[k] = to16(s[3 * i + k]);
            return;
        }
        // Walk row y is canvas row y, since layer and buffer are both walked from (0, 0).
        const int64_t base = int64_t(y) * planes.width;
        for (int32_t i = 0; i < n; ++i) {
            // Each colour moves toward the source by the pixel's load weight.
            const uint32_t w = LoadWeight(planes, base + i);
            for (int k = 0; k < 3; ++k)
                d[i].c[k] = weighted_blend(w, s[3 * i + k], d[i].c[k]);
        }
    });
}

void load_rgb24_to_alpha(LayerSlot& slot, const uint8_t* src, int32_t stride, bool throughMask)
{
    if (!src || stride < 0)
        return;
    const WeightPlanes planes = weight_planes();
    const bool masked = throughMask && planes.any();
    walk_layer_from_host(slot, src, stride, [&](const uint8_t* s, Rgba64Pixel* d, int32_t n, int32_t y) {
        if (!masked) {
            for (int32_t i = 0; i < n; ++i)
                d[i].c[3] = to16(static_cast<uint8_t>((s[3 * i] + s[3 * i + 1] + s[3 * i + 2]) / 3));
            return;
        }
        // Through the mask only the first byte of each triplet counts.
        const int64_t base = int64_t(y) * planes.width;
        for (int32_t i = 0; i < n; ++i)
            d[i].c[3] = weighted_blend(AlphaScaleWeight(planes, base + i), s[3 * i], d[i].c[3]);
    });
}

void get_rgba32(const LayerSlot& slot, uint8_t* dst, int64_t stride)
{
    if (!dst || stride < 0)
        return;
    // Each row narrowed to high bytes at the caller's stride; host pixels beyond walkable_extent
    // are not written.
    walk_layer_to_host(slot, reinterpret_cast<Rgba32Pixel*>(dst), stride,
                       narrow_rgba64_row);
}

void get_rgb24(const LayerSlot& slot, uint8_t* dst, int32_t stride)
{
    if (!dst || stride < 0)
        return;
    walk_layer_to_host(slot, dst, stride, rgba64_to_rgb24_row);
}

void get_rgb24_from_alpha(const LayerSlot& slot, uint8_t* dst, int32_t stride)
{
    if (!dst || stride < 0)
        return;
    walk_layer_to_host(slot, dst, stride, [](const Rgba64Pixel* s, uint8_t* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = to8(s[i].c[3]);
    });
}

void get_rgba64(const LayerSlot& slot, void* dst, int64_t stride)
{
    if (!dst || stride < 0)
        return;
    // One memcpy per row; the host stride may be wider than the layer's 8 × width.
    walk_layer_to_host(slot, static_cast<Rgba64Pixel*>(dst), stride,
                       copy_rgba64_row);
}

void set_rgba64(LayerSlot& slot, const void* src, int64_t stride)
{
    if (!src || stride < 0)
        return;
    walk_layer_from_host(slot, static_cast<const Rgba64Pixel*>(src), stride,
                         copy_rgba64_row);
}

void get_rgba64_rect(const LayerSlot& slot, void* dst, int32_t stride, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!dst || stride < 0)
        return;
    // Cut to the whole layer rather than walkable_extent, so parts off the canvas can be read.
    const ClippedRect r = clip_rect(x, y, width, height, slot.width, slot.height);
    if (r.empty())
        return;
    // The host start skips its own rows and columns that fell outside the layer.
    Rgba64Pixel* first = row_at(static_cast<Rgba64Pixel*>(dst), stride, r.offsetY) + r.offsetX;
    walk_rows(static_cast<const Rgba64Pixel*>(pixel_at(slot, r.left, r.top)), layer_stride(slot), first, stride, r.width(), r.height(),
              copy_rgba64_row);
}

void copy_layer_data(const LayerSlot& src, LayerSlot& dst)
{
    // A slot copied onto itself would need memcpy over the same range, so it returns first.
    if (&src == &dst)
        return;
    const Extent a = walkable_extent(src), b = walkable_extent(dst);
    // Only the overlap of the two canvas-covered extents is copied, each side at its own stride.
    walk_rows(static_cast<const Rgba64Pixel*>(src.pixels), layer_stride(src), dst.pixels, layer_stride(dst),
              std::min(a.width, b.width), std::min(a.height, b.height),
              copy_rgba64_row);
}

int32_t get_rgba32_compressed(const LayerSlot& slot, uint8_t* dst, int32_t capacity, int32_t level)
{
    const auto& canvas = engine().canvas;
    // The block is sized to the canvas, not the layer: width × height × 4 bytes.
    const int64_t bytes = int64_t(canvas.width) * canvas.height * 4;
    if (!dst || capacity <= 0 || bytes <= 0)
        return 0;
    HeapBlock<uint8_t> temp(x_NewCharUndoReduce(bytes));
    if (!temp)
        return 0;
    // A layer smaller than the canvas leaves the rest of the copy transparent black.
    if (!covers_canvas(slot))
        std::memset(temp.get(), 0, size_t(bytes));
    // The packed scratch buffer has rows of canvas width × 4 bytes.
    get_rgba32(slot, temp.get(), int64_t(canvas.width) * 4);
    // The byte count deflate_buffer reports is handed back as the block length.
    return static_cast<int32_t>(deflate_buffer(temp.get(), size_t(bytes), dst, size_t(capacity), level));
}

void clear_layer(LayerSlot& slot, Rgba32Pixel colour)
{
    // Fills the whole layer; neither the mask nor the alpha lock is consulted.
    fill_rgba64(slot.pixels, layer_stride(slot), slot.width, slot.height, widen(colour));
}

void clear_masked(LayerSlot& slot, Rgba32Pixel colour)
{
    const WeightPlanes planes = weight_planes();
    // Without a mask plane the whole layer is filled, whatever other weight planes exist.
    if (!planes.mask) {
        clear_layer(slot, colour);
        return;
    }
    const Rgba64Pixel full = widen(colour);
    const Extent e = walkable_extent(slot);
    walk_rows_in_place(slot.pixels, layer_stride(slot), e.width, e.height, [&](Rgba64Pixel* d, int32_t n, int32_t y) {
        // Mask row y of the canvas-wide plane; layer rows stay in step because the walk starts at
        // (0, 0).
        const uint16_t* m = planes.mask + int64_t(y) * planes.width;
        for (int32_t i = 0; i < n; ++i) {
            // Fully selected pixels take the widened colour with its alpha; mask 0 leaves the
            // pixel.
            if (m[i] == 65535) {
                d[i] = full;
            } else if (m[i] > 0) {
                // A partly selected pixel takes the colour by its mask value and becomes opaque.
                for (int k = 0; k < 3; ++k)
                    d[i].c[k] = weighted_blend(m[i], colour.c[k], d[i].c[k]);
                d[i].c[3] = 65535;
            }
        }
    });
}

void clear_masked_alpha(LayerSlot& slot, Rgba32Pixel colour)
{
    // With no mask plane and no lock, the plain fill is used.
    if (!weight_planes().mask && !slot.lockAlpha) {
        clear_layer(slot, colour);
        return;
    }
    // Through the load, so the mask, the texture and the alpha lock all apply.
    const auto& canvas = engine().canvas;
    const int64_t pixels = int64_t(canvas.width) * canvas.height;
    if (pixels <= 0)
        return;
    HeapBlock<uint8_t> temp(x_NewCharUndoReduce(pixels * 4));
    if (!temp)
        return;
    // Every source pixel is the same colour, so the load reads one colour everywhere.
    std::fill_n(reinterpret_cast<Rgba32Pixel*>(temp.get()), pixels, colour);
    load_rgba32_rect(slot, temp.get(), int64_t(canvas.width) * 4, 0, 0, canvas.width, canvas.height, true);
}
