#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Adds Gaussian noise to a 3- or 4-byte image in place: every selected channel (bit i of
// `channelMask` = channel i) gets mean + a normally distributed value with standard deviation
// amount x kNoiseLevelsPerAmount levels, rounded and clamped to 0..255. With `monochrome` one
// draw per pixel serves all its channels (grain without colour).
//
// The draws are a pure function of `seed` and the pixel's position, so a fixed seed repeats the
// pattern at any thread count; the engine passes a value from its per-thread generator. The
// amount is held to 0..kMaxNoiseAmount (0 leaves the image as it is). Returns false, writing
// nothing, for an invalid image, another pixel form, or a NaN mean.
constexpr double kNoiseLevelsPerAmount = 0.005;
constexpr int32_t kMaxNoiseAmount = 100000;
bool add_gaussian_noise(const ImageView& image, int32_t amount, double mean, bool monochrome, int32_t channelMask,
                        uint32_t seed);
