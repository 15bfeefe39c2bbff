/*
 * Converts packed width × height buffers between 8-bit and 16-bit channels, one row at a time
 * through walk_rows and the shared row helpers.
 */
#include "layers/packed_convert.h"

#include "layers/row_walk.h"

void rgba32_to_rgba64(const Rgba32Pixel* src, Rgba64Pixel* dst, int32_t width, int32_t height)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    // Tight rows of 4 bytes per 8-bit pixel and 8 per 16-bit pixel; the 64-bit products keep wide
    // rows from wrapping.
    walk_rows(src, int64_t(width) * 4, dst, int64_t(width) * 8, width, height,
              [](const Rgba32Pixel* s, Rgba64Pixel* d, int32_t n, int32_t) { widen_rgba32_row(s, d, n); });
}

void rgba64_to_rgba32(const Rgba64Pixel* src, Rgba32Pixel* dst, int32_t width, int32_t height)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    walk_rows(src, int64_t(width) * 8, dst, int64_t(width) * 4, width, height,
              [](const Rgba64Pixel* s, Rgba32Pixel* d, int32_t n, int32_t) { narrow_rgba64_row(s, d, n); });
}
