/*
 * Applies per-pixel alpha and colour edits to two kinds of buffer: layer slots of 16-bit RGBA rows
 * with their own row length, and packed 8-bit RGBA32 buffers. Each public operation hands a
 * per-row lambda to walk_layer or walk_rgba32, which do nothing for a null buffer. The paint-layer
 * blur instead copies alpha out to 8 bits, blurs it and writes it back. The relief recolours a
 * layer's channels by their distance from mid grey.
 */
#include "layers/alpha_ops.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/lib/blur.h"
#include "layers/row_walk.h"

namespace {
// Runs `body(row, width[, y])` over every row of the layer, within its own size.
template <typename Body>
void walk_layer(LayerSlot& slot, Body&& body)
{
    if (slot.pixels)
        walk_rows_in_place(slot.pixels, int64_t(slot.rowLength) * sizeof(uint16_t), slot.width, slot.height, body);
}

// The same over a packed RGBA32 buffer.
template <typename Body>
void walk_rgba32(Rgba32Pixel* buffer, int32_t width, int32_t height, Body&& body)
{
    if (buffer)
        walk_rows_in_place(buffer, int64_t(width) * sizeof(Rgba32Pixel), width, height, body);
}

bool same_colour(const Rgba32Pixel& p, const Rgba32Pixel& colour)
{
    // Only colour is compared and alpha is ignored, so a keyed colour matches at any opacity.
    return p.c[0] == colour.c[0] && p.c[1] == colour.c[1] && p.c[2] == colour.c[2];
}

void set_colour(Rgba32Pixel& p, const Rgba32Pixel& colour)
{
    p.c[0] = colour.c[0];
    p.c[1] = colour.c[1];
    p.c[2] = colour.c[2];
}

// Alpha high bytes at or above this count as solid and stay fully opaque after the blur.
constexpr uint8_t kSolidAlpha = 240;
// A 3 × 3 neighbourhood: enough to soften a stroke's rim without eating thin lines.
constexpr int32_t kPaintAlphaBlurRadius = 1;

// The relief: the division by 65534 is this multiplication.
constexpr double kInv65534 = 0.000015259254737998596;
constexpr int32_t kMidGrey = 32767;

uint16_t relief_channel(uint32_t c, uint32_t grey, int32_t mode)
{
    // Any mode other than 1 flattens every channel to mid grey.
    if (mode != 1)
        return kMidGrey;
    // Bright pixels are pulled towards black and dark ones towards white, by how far their
    // grey lies from the middle.
    if (grey > 32766) {
        const double v = (grey - 32767) * kInv65534;
        // Example: a grey of 49151 gives v = 16384/65534 ≈ 0.25, so a channel of 60000 falls to
        // 45000.
        return static_cast<uint16_t>(c - c * v);
    }
    const double v = (32767 - grey) * kInv65534;
    return static_cast<uint16_t>(c + (65535 - c) * v);
}
} // namespace

void invert_layer_alpha(LayerSlot& slot)
{
    walk_layer(slot, [](Rgba64Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            p[i].c[3] = static_cast<uint16_t>(65535 - p[i].c[3]);
    });
}

void set_layer_alpha(LayerSlot& slot, uint16_t alpha)
{
    walk_layer(slot, [alpha](Rgba64Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            p[i].c[3] = alpha;
    });
}

void normalize_layer_alpha(LayerSlot& slot)
{
    // Layers with a mode above 31 are left unchanged, opacity included.
    if (slot.mode > 31)
        return;
    // An opacity above full counts as full, so alpha never wraps.
    const uint32_t opacity = std::min<uint32_t>(slot.opacity, 256);
    walk_layer(slot, [opacity](Rgba64Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            p[i].c[3] = static_cast<uint16_t>((opacity * p[i].c[3]) >> 8);
    });
    slot.opacity = 256;
}

void set_colour_of_transparent(LayerSlot& slot, Rgba32Pixel colour)
{
    // Widened so that 255 becomes 65535.
    const Rgba64Pixel keyed{{uint16_t(colour.c[0] * 257), uint16_t(colour.c[1] * 257), uint16_t(colour.c[2] * 257), 0}};
    walk_layer(slot, [&keyed](Rgba64Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            if (p[i].c[3] < 256)
                p[i] = keyed;
    });
}

void invert_rgba32_alpha(Rgba32Pixel* buffer, int32_t width, int32_t height)
{
    walk_rgba32(buffer, width, height, [](Rgba32Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            p[i].c[3] = static_cast<uint8_t>(255 - p[i].c[3]);
    });
}

void set_rgba32_alpha(Rgba32Pixel* buffer, int32_t width, int32_t height, uint8_t alpha)
{
    walk_rgba32(buffer, width, height, [alpha](Rgba32Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            p[i].c[3] = alpha;
    });
}

void set_rgba32_colour_where_transparent(Rgba32Pixel* buffer, int32_t width, int32_t height, Rgba32Pixel colour)
{
    walk_rgba32(buffer, width, height, [&colour](Rgba32Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            if (p[i].c[3] == 0)
                set_colour(p[i], colour);
    });
}

void set_rgba32_colour(Rgba32Pixel* buffer, int32_t width, int32_t height, Rgba32Pixel colour)
{
    walk_rgba32(buffer, width, height, [&colour](Rgba32Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            set_colour(p[i], colour);
    });
}

void key_out_rgba32_colour(Rgba32Pixel* buffer, int32_t width, int32_t height, Rgba32Pixel colour)
{
    walk_rgba32(buffer, width, height, [&colour](Rgba32Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            if (same_colour(p[i], colour))
                p[i].c[3] = 0;
    });
}

void blur_paint_layer_alpha()
{
    LayerSlot& paint = engine().layers.paint;
    if (!paint.pixels || paint.width <= 0 || paint.height <= 0)
        return;
    const int32_t width = paint.width, height = paint.height;
    const int64_t count = int64_t(width) * height;
    // HeapBlock frees both buffers on every return, and the second is requested only when the
    // first succeeded.
    const HeapBlock<uint8_t> alpha(x_NewCharUndoReduce(count));
    const HeapBlock<uint8_t> blurred(alpha ? x_NewCharUndoReduce(count) : nullptr);
    if (!alpha || !blurred)
        return;
    const int64_t layerStride = int64_t(paint.rowLength) * sizeof(uint16_t);
    // Alpha is narrowed to 8 bits because the box blur works on single-channel 8-bit images.
    walk_rows(static_cast<const Rgba64Pixel*>(paint.pixels), layerStride, alpha.get(), width, width, height,
              [](const Rgba64Pixel* s, uint8_t* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[i] = to8(s[i].c[3]);
              });
    if (!box_blur_grey8(packed_image(alpha.get(), width, height, 1), packed_image(blurred.get(), width, height, 1),
                        kPaintAlphaBlurRadius))
        return;
    const uint8_t* a = alpha.get();
    // Pixels that were at least kSolidAlpha before the blur are forced to 65535, so a solid stroke
    // interior keeps full opacity. The rest take the blurred value widened to 16 bits.
    walk_rows(static_cast<const uint8_t*>(blurred.get()), width, paint.pixels, layerStride, width, height,
              [a, width](const uint8_t* b, Rgba64Pixel* d, int32_t n, int32_t y) {
                  const uint8_t* solid = a + int64_t(y) * width;
                  for (int32_t i = 0; i < n; ++i)
                      d[i].c[3] = solid[i] >= kSolidAlpha ? 65535 : to16(b[i]);
              });
}

void create_blob_from_image(LayerSlot& slot, int32_t mode)
{
    walk_layer(slot, [mode](Rgba64Pixel* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            // The channel sum, up to 196605, is taken in 32 bits so it cannot overflow.
            const uint32_t grey = (uint32_t(p[i].c[0]) + p[i].c[1] + p[i].c[2]) / 3;
            for (int k = 0; k < 3; ++k)
                p[i].c[k] = relief_channel(p[i].c[k], grey, mode);
            // Alpha above 8191 is replaced by a value rising with grey, at most about 65485, so it
            // stays within 16 bits. Alpha at or below 8191 is kept.
            if (p[i].c[3] > 8191)
                p[i].c[3] = static_cast<uint16_t>(grey * 0.843 + 10239);
        }
    });
}
