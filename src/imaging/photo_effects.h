#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "imaging/effects/effect_call.h"

// Effect steps the dispatcher's recipes share with exports of their own: HSL / HSV adjustment
// of a buffer, displacement through a bump picture and "Photo Pop".

// An effect call over the current working buffers for the exports that run recipe steps
// outside the dispatcher: false when either 32-bit buffer is missing or not canvas-sized.
bool working_buffers_call(EffectCall& c);

// Shifts hue (degrees), saturation and lightness (percent) of every pixel of a packed RGBA32
// buffer in place; alpha stays. A pixel whose three channels are equal is grey: it stays grey
// and only the lightness shift applies. Hue shifts of any size wrap into 0..360. A null buffer
// or a size that is not positive does nothing.
void hsl_adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                       int32_t lightShift);
// The same with value in place of lightness.
void hsv_adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                       int32_t valueShift);

// Displaces the 32-bit source buffer into the destination through a canvas-sized RGBA32 bump
// picture (its grey taken as height), edges filled with `fillColour` (packed c0 | c1 << 8 |
// c2 << 16), then un-premultiplies the destination and loads it into the current layer through
// the mask. True when loaded; nothing happens without both 32-bit buffers.
bool displacement_bump(const EffectCall& c, const uint8_t* bumpRgba32, double amount, uint32_t fillColour);
// The same with the bump picture made by laying the effect-script file's picture repeatedly over
// the canvas, from a random offset when `randomOffset` is set. A missing or invalid script
// changes nothing and leaves a text in the last error.
bool displacement_bump_from_script(const EffectCall& c, const char* scriptPath, double amount, bool randomOffset,
                                   uint32_t fillColour);

// "Photo Pop": sharpens the current layer, raises its contrast with the own "Hyper Contrast"
// filter (twice with `extraContrast`) and scales its saturation by the slider. True when the
// saturation step and the loads ran (a current layer and both 32-bit buffers present).
bool photo_pop(const EffectCall& c, int32_t contrast, double saturation, bool extraContrast);
