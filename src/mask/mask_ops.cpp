/*
 * Whole-plane operations and copies between the mask and layers or host buffers. Each reads
 * mask_view first and returns when there is no plane; walk_mask is the shared in-place walk. The
 * layer copies cover the extent walkable_extent gives for the slot, with the layer's rows packed
 * at its own width of Rgba64Pixel.
 */
#include "mask/mask_ops.h"

#include <algorithm>

#include "core/engine_state.h"
#include "layers/rle.h"
#include "layers/row_walk.h"
#include "mask/mask.h"

namespace {
int64_t layer_stride(const LayerSlot& slot) { return int64_t(slot.width) * int64_t(sizeof(Rgba64Pixel)); }

// Walks the plane in place, row by row.
template <typename Row>
void walk_mask(Row&& row)
{
    const MaskView m = mask_view();
    if (!m.empty())
        walk_rows_in_place(m.plane, m.stride(), m.width, m.height, row);
}

uint16_t layer_grey(const Rgba64Pixel& p, LayerGrey grey)
{
    switch (grey) {
    case LayerGrey::Mean:
        // The 16-bit channels go in directly: a mid grey of 32768 maps to 65280 − 32768 = 32512.
        return grey_to_mask((p.c[0] + p.c[1] + p.c[2]) / 3);
    case LayerGrey::Luma:
        // Weights 3, 4 and 1 over 8: pure red 65535 gives 196605 >> 3 = 24575, then mask 40705.
        return grey_to_mask((3 * p.c[0] + 4 * p.c[1] + p.c[2]) >> 3);
    case LayerGrey::Alpha:
        break;
    }
    // Alpha is copied as it stands, without the dark-selects inversion.
    return p.c[3];
}

uint16_t alpha_with_mask(uint16_t alpha, uint16_t m, int32_t kind)
{
    switch (kind) {
    case 0:
        return m;
    case 1:
        // The sums run in int, so they clamp instead of wrapping: alpha 1000 lowered by mask 4000
        // gives 0.
        return static_cast<uint16_t>(std::min(65535, alpha + m));
    default:
        return static_cast<uint16_t>(std::max(0, alpha - m));
    }
}
} // namespace

void set_mask_options(int32_t redA, int32_t greenA, int32_t blueA, int32_t redB, int32_t greenB, int32_t blueB,
                      int32_t fullStrength)
{
    auto& values = engine().maskDisplay.values;
    const int32_t channels[6] = {redA, greenA, blueA, redB, greenB, blueB};
    for (int k = 0; k < 6; ++k)
        values[k] = static_cast<int32_t>((static_cast<uint32_t>(channels[k]) & 0xFFFFFFu) << 8);
    values[6] = fullStrength;
}

void invert_mask()
{
    walk_mask([](uint16_t* m, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            m[i] = static_cast<uint16_t>(65535 - m[i]);
    });
}

void clear_mask(int32_t c0, int32_t c1, int32_t c2)
{
    // The mean of the three values, mapped as any grey: a mean below 256 selects fully (65535).
    const uint16_t value = grey_to_mask((int64_t(c0) + c1 + c2) / 3);
    walk_mask([value](uint16_t* m, int32_t n) { std::fill_n(m, n, value); });
}

void mask_from_layer(const LayerSlot& slot, LayerGrey grey)
{
    const MaskView m = mask_view();
    if (m.empty())
        return;
    const Extent e = walkable_extent(slot);
    // The layer keeps its own row stride and the mask the canvas one; only the extent's rows and
    // columns change.
    walk_rows(static_cast<const Rgba64Pixel*>(slot.pixels), layer_stride(slot), m.plane, m.stride(), e.width, e.height,
              [grey](const Rgba64Pixel* p, uint16_t* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[i] = layer_grey(p[i], grey);
              });
}

void layer_from_mask(LayerSlot& slot)
{
    const MaskView m = mask_view();
    if (m.empty())
        return;
    const Extent e = walkable_extent(slot);
    walk_rows(static_cast<const uint16_t*>(m.plane), m.stride(), slot.pixels, layer_stride(slot), e.width, e.height,
              [](const uint16_t* s, Rgba64Pixel* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i) {
                      // Values under 255 are drawn as 65280, like 255 itself; above that 65535 −
                      // m, so full selection 65535 draws black 0.
                      const uint16_t grey = s[i] >= 255 ? static_cast<uint16_t>(65535 - s[i]) : 65280;
                      d[i] = {{grey, grey, grey, 65535}};
                  }
              });
}

void alpha_from_mask(LayerSlot& slot, int32_t kind)
{
    const MaskView m = mask_view();
    // Kinds outside 0..2 return before any pixel is touched.
    if (m.empty() || kind < 0 || kind > 2)
        return;
    const Extent e = walkable_extent(slot);
    walk_rows(static_cast<const uint16_t*>(m.plane), m.stride(), slot.pixels, layer_stride(slot), e.width, e.height,
              [kind](const uint16_t* s, Rgba64Pixel* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[i].c[3] = alpha_with_mask(d[i].c[3], s[i], kind);
              });
}

void save_mask(uint8_t* dst, int64_t stride)
{
    const MaskView m = mask_view();
    if (m.empty() || !dst || stride < 0)
        return;
    walk_rows(static_cast<const uint16_t*>(m.plane), m.stride(), dst, stride, m.width, m.height,
              [](const uint16_t* s, uint8_t* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = static_cast<uint8_t>(255 - (s[i] >> 8));
              });
}

void load_mask(const uint8_t* src, int64_t stride, int32_t width, int32_t height)
{
    const MaskView m = mask_view();
    if (m.empty() || !src || stride < 0)
        return;
    // Only the overlap of the picture and the canvas is read; the rest of the mask keeps its
    // values.
    walk_rows(src, stride, m.plane, m.stride(), std::min(width, m.width), std::min(height, m.height),
              [](const uint8_t* s, uint16_t* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[i] = grey_to_mask(((s[3 * i] + s[3 * i + 1] + s[3 * i + 2]) / 3) << 8);
              });
}

int32_t get_mask_line_rle(uint8_t* dst, int32_t row)
{
    const MaskView m = mask_view();
    // contains(0, row) tests only the row against the canvas height.
    if (m.empty() || !dst || !m.contains(0, row))
        return 0;
    return rle_encode_grey(m.row(row), dst, m.width);
}

void put_mask_line_rle(const uint8_t* src, int32_t row)
{
    const MaskView m = mask_view();
    // A row outside the canvas is ignored, with nothing to report it.
    if (!m.empty() && m.contains(0, row))
        rle_decode_grey(src, m.row(row), m.width);
}
