#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The mask laid onto RGBA32 alpha: the mask value's high byte h closes (0), keeps (255) or
// scales the alpha by (h + 1) / 256. The mask-active flag is the caller's to test.

// Over the inclusive canvas rectangle (left, top)-(right, bottom); the buffer's first pixel is
// the rectangle's top-left and its rows are `stride` bytes apart. Only the part over the
// canvas changes.
void apply_mask_to_alpha_rect(Rgba32Pixel* buffer, int64_t stride, int32_t left, int32_t top, int32_t right,
                              int32_t bottom);
// Over a canvas-sized packed buffer.
void apply_mask_to_alpha(Rgba32Pixel* buffer);

// In a canvas-sized packed RGBA32 picture, every pixel whose alpha lies within the tolerance of
// `alpha` becomes `replacement`. The mask's values play no part, but without a mask plane there
// is no canvas and nothing changes.
void replace_alpha_range(Rgba32Pixel* image, uint8_t alpha, int32_t tolerancePercent, Rgba32Pixel replacement);

// One RGB24 pixel (high bytes of the values) when (x, y) lies on the canvas (none without a mask
// plane).
void set_pixel_rgb24(uint8_t* buffer, int64_t stride, int32_t x, int32_t y, const uint16_t (&channels)[3]);
