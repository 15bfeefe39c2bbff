#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// More kinds of additive noise beside the Gaussian one of noise.h, with the same amount scale
// (standard deviation amount x kNoiseLevelsPerAmount levels), the same channel mask and
// monochrome switch, and the same repeatable draws from a seed. Every kind has mean 0, so the
// picture's mean level stays (up to clamping); they differ in the shape of the spread:
// - negative exponential: many small darkenings and rare strong brightenings;
// - Rayleigh: skewed the other way from its mode, heavier toward brighter values;
// - uniform: every offset within +-sqrt(3) deviations equally likely.
// Returns false, writing nothing, for an invalid image or another pixel form.
enum class NoiseKind : int32_t { NegativeExponential, Rayleigh, Uniform };
bool add_noise(const ImageView& image, NoiseKind kind, int32_t amount, bool monochrome, int32_t channelMask,
               uint32_t seed);
