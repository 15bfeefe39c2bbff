#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Tone adjustments that look at each pixel's surroundings. Images are 3 or 4 bytes a pixel;
// each call returns false, writing nothing, for invalid images, another pixel form, differing
// forms or sizes, or NaN values. Source and destination may be the same memory.

// The mean and the standard deviation (of the whole picture) of every channel in the mask
// (bit i = channel i); channels outside it are left as they are in the arrays.
bool image_mean(const ImageView& image, int32_t channelMask, double means[4]);
bool image_standard_deviation(const ImageView& image, int32_t channelMask, const double means[4], double deviations[4]);

// Local histogram enhancement: a channel of the mask is multiplied by `gain` (held to 0..100)
// where its neighbourhood (`window` x `window` pixels, odd, held to 3..15) is dark and has some
// but not much contrast: local mean <= k0 x the picture's mean, and k1 x the picture's deviation
// <= local deviation <= k2 x it. Elsewhere it stays; a channel of a single level (an opaque
// alpha) stays everywhere. The picture's means and deviations are the caller's (image_mean,
// image_standard_deviation).
struct LocalEnhancement {
    int32_t window = 3;
    double k0 = 0.4, k1 = 0.02, k2 = 0.4, gain = 4;
};
bool local_histogram_enhancement(const ImageView& source, const ImageView& destination, const double means[4],
                                 const double deviations[4], const LocalEnhancement& rule, int32_t channelMask);

// Tone mapping: the log brightness is split into a base (its Gaussian blur of `radius` pixels,
// held to 1..kMaxToneRadius) and detail; the base's range is compressed by `compression` (held
// to 0.05..1: 1 keeps it; below 1 shadows come up while the brightest base stays), the detail
// is raised by `detail` percent (held to 0..200), and the colour channels are scaled by the
// change of brightness. Alpha stays.
constexpr double kMaxToneRadius = 512.0;
bool tone_map(const ImageView& source, const ImageView& destination, double radius, int32_t detail, double compression);

// Detail enhancement: the difference between the picture and an edge-preserving smoothing of it
// (the bilateral filter, spatial sigma `scale` x 0.1 pixels held to 0.5..kMaxDetailSigma, range
// 20 levels) is added back `strength` percent (held to 0..500) stronger: textures and fine
// detail stand out while strong edges get no halo. Colour channels; alpha stays.
constexpr double kMaxDetailSigma = 32.0;
bool enhance_details(const ImageView& source, const ImageView& destination, int32_t strength, double scale);
