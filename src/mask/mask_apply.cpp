/*
 * Lays the selection onto host RGBA32 buffers. The rectangle variant clips to the canvas, then
 * walks mask rows beside buffer rows and scales each alpha by the mask value's high byte; the
 * whole-canvas variant calls it with a packed stride and the full canvas. replace_alpha_range and
 * set_pixel_rgb24 use the mask only for the canvas size.
 */
#include "mask/mask_apply.h"

#include <algorithm>

#include "layers/row_walk.h"
#include "mask/mask.h"
#include "mask/mask_makers.h"

namespace {
// Example: m = 0x8000 gives h = 128, so alpha 200 becomes 200 × 129 >> 8 = 100.
uint8_t masked_alpha(uint8_t alpha, uint16_t m)
{
    const uint32_t h = m >> 8;
    if (h == 0)
        return 0;
    if (h == 255)
        return alpha;
    return static_cast<uint8_t>((alpha * (h + 1)) >> 8);
}
} // namespace

void apply_mask_to_alpha_rect(Rgba32Pixel* buffer, int64_t stride, int32_t left, int32_t top, int32_t right,
                              int32_t bottom)
{
    const MaskView m = mask_view();
    if (m.empty() || !buffer || stride < 0)
        return;
    // The inclusive rectangle cut to the canvas; the buffer keeps the host's own origin.
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int32_t x1 = std::min(right, m.width - 1), y1 = std::min(bottom, m.height - 1);
    if (x1 < x0 || y1 < y0)
        return;
    // The buffer starts at (left, top): for a rectangle from (−2, −3) the walk begins 3 rows and 2
    // pixels in, over canvas pixel (0, 0).
    Rgba32Pixel* first = row_at(buffer, stride, int64_t(y0) - top) + (int64_t(x0) - left);
    walk_rows(static_cast<const uint16_t*>(m.row(y0) + x0), m.stride(), first, stride, x1 - x0 + 1, y1 - y0 + 1,
              [](const uint16_t* s, Rgba32Pixel* d, int32_t n) {
                  for (int32_t i = 0; i < n; ++i)
                      d[i].c[3] = masked_alpha(d[i].c[3], s[i]);
              });
}

void apply_mask_to_alpha(Rgba32Pixel* buffer)
{
    const MaskView m = mask_view();
    apply_mask_to_alpha_rect(buffer, int64_t(m.width) * int64_t(sizeof(Rgba32Pixel)), 0, 0, m.width - 1, m.height - 1);
}

void replace_alpha_range(Rgba32Pixel* image, uint8_t alpha, int32_t tolerancePercent, Rgba32Pixel replacement)
{
    // The plane stands for the canvas: with none there is no canvas to size the picture by.
    const MaskView m = mask_view();
    if (m.empty() || !image)
        return;
    // 50 percent becomes a tolerance of 128.
    const int64_t tolerance = tolerance_from_percent(tolerancePercent);
    walk_rows_in_place(image, int64_t(m.width) * int64_t(sizeof(Rgba32Pixel)), m.width, m.height,
                       [&](Rgba32Pixel* row, int32_t n) {
                           for (int32_t i = 0; i < n; ++i)
                               if (alpha_within(row[i].c, alpha, tolerance))
                                   row[i] = replacement;
                       });
}

void set_pixel_rgb24(uint8_t* buffer, int64_t stride, int32_t x, int32_t y, const uint16_t (&channels)[3])
{
    const MaskView m = mask_view();
    if (m.empty() || !buffer || stride < 0 || !m.contains(x, y))
        return;
    // Three bytes per pixel; the bounds check uses the canvas size, not the buffer's.
    uint8_t* pixel = buffer + int64_t(y) * stride + int64_t(x) * 3;
    for (int k = 0; k < 3; ++k)
        pixel[k] = to8(channels[k]);
}
