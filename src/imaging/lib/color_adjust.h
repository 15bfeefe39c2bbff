#pragma once
#include "imaging/lib/image.h"

// Colour adjustments of 3- or 4-byte images in place (alpha is never changed). Each returns
// false, writing nothing, for an invalid image or another pixel form.

// Scales every pixel's distance from its grey: with grey = (77 R + 150 G + 29 B + 128) >> 8,
// each colour channel becomes grey + factor x (c - grey), rounded and clamped to 0..255.
// Factor 1 leaves the image as it is, 0 makes it grey, above 1 more colourful, below 0 the
// complementary hues. The factor is held to -kMaxSaturationFactor..kMaxSaturationFactor; NaN
// is refused.
constexpr double kMaxSaturationFactor = 100.0;
bool modify_saturation(const ImageView& image, double factor);

// Contrast mask: the photographer's mask that lifts shadows and holds back highlights while
// keeping local detail. The mask is the image's grey (weights as above), inverted and
// Gaussian-blurred with `sigma` pixels; every selected colour channel is then mixed with it:
// - mix 0 (soft light): c + (2m - 255) x c x (255 - c) / 255², gentle;
// - mix 1 (overlay): stronger: 2cm / 255 below mid-grey, 255 - 2(255 - c)(255 - m) / 255 above;
// any other value counts as 0. `channelMask` selects colour channels (bits 0-2); 0 means all
// three. Sigma is held to (0, kMaxGaussianSigma]; 0, a negative value or NaN is refused.
enum ContrastMaskMix : int32_t { kContrastMaskSoftLight = 0, kContrastMaskOverlay = 1 };
bool contrast_mask(const ImageView& image, int32_t mix, double sigma, int32_t channelMask);
