/*
 * Converts, fills and adjusts packed host pixel buffers around effects. Each entry point checks
 * pointers, sizes or strides, then hands a per-row lambda or row function to walk_rows or
 * walk_rows_in_place, which step through rows by byte strides; row_at finds the first row of a
 * clipped rectangle. 16-bit data is narrowed to 8 bits by to8 or narrow_rgba64_row. Rectangle
 * copies clip against the canvas, and the mask-and-texture adjustment reads shared engine state
 * through weight_planes. The pre- and post-filter pairs multiply colour by alpha before an effect
 * and divide it back afterwards.
 */
#include "layers/convert.h"

#include <algorithm>

#include "core/engine_state.h"
#include "core/host_memory.h"
#include "layers/load_weight.h"
#include "layers/packed_convert.h"
#include "layers/row_walk.h"

namespace {
// Zero also fails, so an empty buffer is left alone.
bool sizes_ok(int32_t width, int32_t height) { return width > 0 && height > 0; }

// 8-bit colour over alpha a (0 < a): c / (a / 255), capped at 255.
uint8_t unpremultiply8(uint8_t c, uint8_t a)
{
    // Example: c = 100, a = 128 gives 128 × kInv255 ≈ 0.502, and 100 / 0.502 ≈ 199.2, stored as
    // 199; a colour above its alpha would exceed 255 and is capped.
    return static_cast<uint8_t>(std::min(255.0, double(c) / (double(a) * kInv255)));
}

// Walks a packed buffer of width × height pixels in place.
template <typename Pixel, typename PixelBody>
void each_packed_pixel(Pixel* buffer, int32_t width, int32_t height, PixelBody&& body)
{
    if (!buffer || !sizes_ok(width, height))
        return;
    // The stride is width × pixel size, so rows are packed with no padding; the 64-bit product
    // keeps the byte count from overflowing.
    walk_rows_in_place(buffer, int64_t(width) * int64_t(sizeof(Pixel)), width, height, [&](Pixel* row, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            body(row[i]);
    });
}

// Two packed 8-bit buffers of width × height pixels, `srcBytes` and `dstBytes` per pixel.
template <typename Src, typename Dst, typename Row>
void packed_rows(const Src* src, int32_t srcBytes, Dst* dst, int32_t dstBytes, int32_t width, int32_t height, Row&& row)
{
    if (!src || !dst || !sizes_ok(width, height))
        return;
    // Strides follow from the per-pixel byte counts: for width 10, RGB to RGBA walks 30-byte
    // source rows into 40-byte destination rows.
    walk_rows(src, int64_t(width) * srcBytes, dst, int64_t(width) * dstBytes, width, height, row);
}
} // namespace

void rgba64_to_rgb24_row(const Rgba64Pixel* src, uint8_t* dst, int32_t pixels)
{
    // Three bytes are written per pixel and the source alpha is dropped.
    for (int32_t i = 0; i < pixels; ++i)
        for (int k = 0; k < 3; ++k)
            dst[3 * i + k] = to8(load_channel16(src, i, k));
}

void rgba64_rect_to_rgba32(const Rgba64Pixel* src, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t sourceWidth, Rgba32Pixel* dst)
{
    const auto& canvas = engine().canvas;
    if (!src || !dst || sourceWidth <= 0)
        return;
    x = std::max(x, 0);
    y = std::max(y, 0);
    int64_t w = width, h = height;
    // Edge rule example: on a canvas 100 wide, x = 90 and width 10 reach the edge (90 + 10 ≥ 100),
    // so w becomes 100 − 90 − 1 = 9; with width 5, 95 < 100 and w stays 5.
    if (x + w >= canvas.width)
        w = int64_t(canvas.width) - x - 1;
    if (y + h >= canvas.height)
        h = int64_t(canvas.height) - y - 1;
    if (w <= 0 || h <= 0)
        return;
    // Beyond the edge rule: only columns inside the source's own rows are copied, while the
    // destination keeps the rows of the width the host was told.
    const int64_t columns = std::min<int64_t>(w, int64_t(sourceWidth) - x);
    if (columns <= 0)
        return;
    // Eight bytes per 16-bit RGBA pixel.
    const int64_t srcStride = int64_t(sourceWidth) * 8;
    walk_rows(row_at(src, srcStride, y) + x, srcStride, dst, w * 4, int32_t(columns), int32_t(h),
              narrow_rgba64_row);
}

bool rgba64_rect_to_rgb24(const Rgba64Pixel* src, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t sourceWidth, uint8_t* dst)
{
    if (!src || !dst)
        return false;
    // A zero-width source counts as success with nothing copied, unlike a null pointer.
    if (sourceWidth <= 0)
        return true;
    // Only the part inside the source (sourceWidth wide, canvas-high) is copied; the packed
    // destination keeps the layout of the rectangle asked for.
    const ClippedRect r = clip_rect(x, y, width, height, sourceWidth, engine().canvas.height);
    if (r.empty())
        return true;
    // The destination stride comes from the requested width, not the clipped one, so the clipped
    // part lands at its offset inside the full requested rectangle.
    const int64_t srcStride = int64_t(sourceWidth) * 8, dstStride = int64_t(width) * 3;
    walk_rows(row_at(src, srcStride, r.top) + r.left, srcStride, row_at(dst, dstStride, r.offsetY) + 3 * r.offsetX, dstStride,
              r.width(), r.height(), rgba64_to_rgb24_row);
    return true;
}

void rgba64_rows_to_rgba32(uint8_t* dst, int32_t dstStride, const void* src, int32_t srcStride, int32_t width, int32_t height)
{
    // Strides come from the host, so rows may carry padding; only negative strides are refused
    // here.
    if (!dst || !src || dstStride < 0 || srcStride < 0)
        return;
    walk_rows(static_cast<const Rgba64Pixel*>(src), srcStride, reinterpret_cast<Rgba32Pixel*>(dst), dstStride, width, height,
              narrow_rgba64_row);
}

void rgba64_rows_to_rgb24(uint8_t* dst, int32_t dstStride, const void* src, int32_t srcStride, int32_t width, int32_t height)
{
    if (!dst || !src || dstStride < 0 || srcStride < 0)
        return;
    walk_rows(static_cast<const Rgba64Pixel*>(src), srcStride, dst, dstStride, width, height,
              rgba64_to_rgb24_row);
}

void rgb_to_rgba(Rgba32Pixel* dst, int32_t width, int32_t height, const uint8_t* src)
{
    // Only the three colour bytes are written; each destination pixel keeps whatever alpha it had.
    packed_rows(src, 3, dst, 4, width, height, [](const uint8_t* s, Rgba32Pixel* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                d[i].c[k] = s[3 * i + k];
    });
}

void rgba_to_rgb(uint8_t* dst, int32_t width, int32_t height, const Rgba32Pixel* src)
{
    packed_rows(src, 4, dst, 3, width, height, [](const Rgba32Pixel* s, uint8_t* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                d[3 * i + k] = s[i].c[k];
    });
}

void rgb_to_rgb_alpha(Rgba32Pixel* dst, int32_t width, int32_t height, const uint8_t* src)
{
    // Alpha becomes the truncated mean of R, G and B, e.g. (255, 0, 1) gives 256 / 3 = 85; the
    // destination colour bytes are not touched.
    packed_rows(src, 3, dst, 4, width, height, [](const uint8_t* s, Rgba32Pixel* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            d[i].c[3] = static_cast<uint8_t>((s[3 * i] + s[3 * i + 1] + s[3 * i + 2]) / 3);
    });
}

void rgb_alpha_to_rgb(uint8_t* dst, int32_t width, int32_t height, const Rgba32Pixel* src)
{
    packed_rows(src, 4, dst, 3, width, height, [](const Rgba32Pixel* s, uint8_t* d, int32_t n) {
        // The alpha byte is written to all three channels, giving a grey image of the alpha.
        for (int32_t i = 0; i < n; ++i)
            d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i].c[3];
    });
}

void fill_rgba64(void* buffer, int64_t stride, int32_t width, int32_t height, Rgba64Pixel value)
{
    if (!buffer || stride < 0)
        return;
    // Pixels are written through store_rgba64, as in each_packed_rgba64.
    walk_rows_in_place(static_cast<uint8_t*>(buffer), stride, width, height, [&](uint8_t* row, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            store_rgba64(row, i, value);
    });
}

void fill_rgba32(void* buffer, int64_t stride, int32_t width, int32_t height, Rgba32Pixel value)
{
    if (!buffer || stride < 0)
        return;
    // Only `width` pixels per row are set, so any padding between rows is left as it was.
    walk_rows_in_place(static_cast<Rgba32Pixel*>(buffer), stride, width, height,
                       [&](Rgba32Pixel* row, int32_t n) { std::fill_n(row, n, value); });
}

void adjust_rgba32_by_mask_and_texture(Rgba32Pixel* buffer, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const WeightPlanes planes = weight_planes();
    // With no texture and no active mask there is nothing to scale, and the buffer is unchanged.
    if (!buffer || !planes.any())
        return;
    const auto& canvas = engine().canvas;
    const ClippedRect r = clip_rect(x, y, width, height, canvas.width, canvas.height);
    if (r.empty())
        return;
    // The buffer is packed at the requested width; `first` points at the part that lies over the
    // canvas.
    const int64_t stride = int64_t(width) * 4;
    Rgba32Pixel* first = row_at(buffer, stride, r.offsetY) + r.offsetX;
    walk_rows_in_place(first, stride, r.width(), r.height(), [&](Rgba32Pixel* row, int32_t n, int32_t y) {
        // The planes are canvas-sized, so the index is the canvas row times the canvas width plus
        // the canvas column.
        const int64_t base = int64_t(r.top + y) * planes.width + r.left;
        for (int32_t i = 0; i < n; ++i) {
            const int64_t scaled = int64_t(row[i].c[3]) * AlphaScaleWeight(planes, base + i);
            // Example: alpha 200 with weight 32767 gives 6553400 × kInv65535 ≈ 99.998, stored as
            // 99.
            row[i].c[3] = static_cast<uint8_t>(double(scaled) * kInv65535);
        }
    });
}

void adjust_rgba32_for_alpha_comp(Rgba32Pixel* buffer, int32_t width, int32_t height)
{
    each_packed_pixel(buffer, width, height, [](Rgba32Pixel& p) {
        const uint8_t a = p.c[3];
        // Alpha 0 is skipped to avoid dividing by zero; every other pixel has its colour divided
        // by its alpha.
        if (a > 0)
            for (int k = 0; k < 3; ++k)
                p.c[k] = unpremultiply8(p.c[k], a);
    });
}

void adjust_rgba32_pre_filter(Rgba32Pixel* buffer, int32_t width, int32_t height)
{
    each_packed_pixel(buffer, width, height, [](Rgba32Pixel& p) {
        const int32_t a = p.c[3];
        // Fully transparent and fully opaque pixels are left alone. Example: c = 100, a = 128
        // gives 101 × 128 = 12928, and 12928 × kInv255 ≈ 50.7, stored as 50.
        if (a > 0 && a < 255)
            for (int k = 0; k < 3; ++k)
                p.c[k] = static_cast<uint8_t>(double((p.c[k] + 1) * a) * kInv255);
    });
}

void adjust_rgba32_post_filter(Rgba32Pixel* buffer, int32_t width, int32_t height)
{
    each_packed_pixel(buffer, width, height, [](Rgba32Pixel& p) {
        const uint8_t a = p.c[3];
        // Covers the same partial-alpha range as the pre-filter. Example: c = 50, a = 128 gives 50
        // / 0.502 ≈ 99.6, stored as 99.
        if (a > 0 && a < 255) {
            for (int k = 0; k < 3; ++k)
                p.c[k] = unpremultiply8(p.c[k], a);
            // An alpha of 254 counts as opaque once the filter is done.
            if (a == 254)
                p.c[3] = 255;
        }
    });
}

// The host's 16-bit buffer may sit at any address: each pixel is loaded, changed and stored.
template <typename PixelBody>
void each_packed_rgba64(void* buffer, int32_t width, int32_t height, PixelBody&& body)
{
    if (!buffer || !sizes_ok(width, height))
        return;
    // Eight bytes per pixel, packed.
    walk_rows_in_place(static_cast<uint8_t*>(buffer), int64_t(width) * 8, width, height, [&](uint8_t* row, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            Rgba64Pixel p = load_rgba64(row, i);
            body(p);
            store_rgba64(row, i, p);
        }
    });
}

void adjust_rgba64_pre_filter(void* buffer, int32_t width, int32_t height)
{
    each_packed_rgba64(buffer, width, height, [](Rgba64Pixel& p) {
        const int64_t a = p.c[3];
        // Unlike the 8-bit pre-filter, opaque pixels are included. The 64-bit alpha keeps 65535 ×
        // 65535 from overflowing. Example: c = 40000, a = 32768 gives about 20000.3, stored as
        // 20000.
        if (a > 0)
            for (int k = 0; k < 3; ++k)
                p.c[k] = static_cast<uint16_t>(double(p.c[k] * a) * kInv65535);
    });
}

void adjust_rgba64_post_filter(void* buffer, int32_t width, int32_t height)
{
    each_packed_rgba64(buffer, width, height, [](Rgba64Pixel& p) {
        const uint16_t a = p.c[3];
        if (a > 0)
            for (int k = 0; k < 3; ++k)
                p.c[k] = static_cast<uint16_t>(std::min(65535.0, double(p.c[k]) / (double(a) * kInv65535)));
    });
}
