#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// Effect steps the dispatcher's recipes share with exports of their own: HSL / HSV adjustment
// of a buffer, displacement through a bump picture, "Photo Pop" and the saturation slider.

// The saturation slider's factor: x above 50 gives 1..3, x up to 50 gives -2..1 (at x = 50
// exactly 1, leaving colours as they are). Single precision, as the slider travels.
float saturation_factor(float x);
// Scales the saturation of a canvas-sized RGBA32 buffer by saturation_factor(x); false when
// the buffer is missing or the factor is not finite.
bool apply_saturation_slider(uint8_t* rgba32, float x);

// Shifts hue (degrees), saturation and lightness (percent) of every pixel of a packed RGBA32
// buffer in place; alpha stays. A pixel whose three channels are equal is grey: it stays grey
// and only the lightness shift applies. A null buffer or a size that is not positive does
// nothing.
void hsl_adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                       int32_t lightShift);
// The same with value in place of lightness.
void hsv_adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                       int32_t valueShift);

// Displaces the 32-bit source buffer into the destination through a canvas-sized bump picture
// (RGBA32, its grey taken as height), edges filled with `fillColour` (packed c0 | c1 << 8 |
// c2 << 16), then un-premultiplies the destination and loads it into the current layer through
// the mask. Nothing happens without both 32-bit buffers or a current layer. True when loaded.
bool displacement_bump(const uint8_t* bumpRgba32, double amount, uint32_t fillColour);
// The same with the bump picture made by tiling the effect-script file's picture over the
// canvas, from a random offset when `randomOffset` is set. A missing or invalid script changes
// nothing and leaves a text in the last error.
bool displacement_bump_from_script(const char* scriptPath, double amount, bool randomOffset, uint32_t fillColour);

// "Photo Pop": sharpens the current layer, raises its contrast with the own "Hyper Contrast"
// filter (twice with `extraContrast`) and scales its saturation by the slider. Returns 1 when
// the saturation step and the loads ran, 0 otherwise (no 32-bit buffers, no layer).
int32_t photo_pop(int32_t contrast, double saturation, bool extraContrast);
