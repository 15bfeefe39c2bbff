#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// Conversions between host buffers, host-buffer fills and the alpha adjustments made around
// effects. Strides are in bytes; null buffers, negative sizes and negative strides do nothing.

// Divisions by 255 and 65535 are multiplications by these, truncated toward zero.
constexpr double kInv255 = 0.00392156862745098;
constexpr double kInv65535 = 0.000015259021896696422;

// Row converters shared with the layer read-outs.
void rgba64_to_rgb24_row(const Rgba64Pixel* src, uint8_t* dst, int32_t pixels);

// 16-bit rectangle of a source `sourceWidth` pixels wide and canvas-high, with the edge rule
// hosts rely on (a rectangle touching the canvas's right or bottom edge loses its last column
// or row), into packed RGBA32 rows of the resulting width.
void rgba64_rect_to_rgba32(const Rgba64Pixel* src, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t sourceWidth, Rgba32Pixel* dst);
// The same rectangle without the edge rule into packed RGB24 rows of `width`; false on a null
// pointer.
bool rgba64_rect_to_rgb24(const Rgba64Pixel* src, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t sourceWidth, uint8_t* dst);

// `height` rows of `width` pixels from a 16-bit buffer into an RGBA32 or RGB24 one.
void rgba64_rows_to_rgba32(uint8_t* dst, int32_t dstStride, const void* src, int32_t srcStride, int32_t width, int32_t height);
void rgba64_rows_to_rgb24(uint8_t* dst, int32_t dstStride, const void* src, int32_t srcStride, int32_t width, int32_t height);

// Packed 8-bit buffers of width × height pixels.
void rgb_to_rgba(Rgba32Pixel* dst, int32_t width, int32_t height, const uint8_t* src);
void rgba_to_rgb(uint8_t* dst, int32_t width, int32_t height, const Rgba32Pixel* src);
void rgb_to_rgb_alpha(Rgba32Pixel* dst, int32_t width, int32_t height, const uint8_t* src);
void rgb_alpha_to_rgb(uint8_t* dst, int32_t width, int32_t height, const Rgba32Pixel* src);

// Fills of host buffers.
void fill_rgba64(void* buffer, int64_t stride, int32_t width, int32_t height, Rgba64Pixel value);
void fill_rgba32(void* buffer, int64_t stride, int32_t width, int32_t height, Rgba32Pixel value);

// Alpha of a packed RGBA32 buffer placed at (x, y) on the canvas scaled by AlphaScaleWeight,
// when the mask is active or a texture exists; only the part over the canvas changes.
void adjust_rgba32_by_mask_and_texture(Rgba32Pixel* buffer, int32_t x, int32_t y, int32_t width, int32_t height);

// Premultiplying before an effect and undoing it after, on packed buffers.
void adjust_rgba32_for_alpha_comp(Rgba32Pixel* buffer, int32_t width, int32_t height);
void adjust_rgba32_pre_filter(Rgba32Pixel* buffer, int32_t width, int32_t height);
void adjust_rgba32_post_filter(Rgba32Pixel* buffer, int32_t width, int32_t height);
void adjust_rgba64_pre_filter(void* buffer, int32_t width, int32_t height);
void adjust_rgba64_post_filter(void* buffer, int32_t width, int32_t height);
