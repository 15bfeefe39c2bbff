#pragma once
#include "imaging/lib/image.h"

// Box blur of a one-byte plane: every destination byte is the mean of the (2r + 1) × (2r + 1)
// source bytes around it, rounded to nearest. Pixels past an edge repeat the edge pixel, so a
// plane of one value keeps that value and a lone spike away from the edges spreads evenly over
// its square, keeping its sum up to rounding. The kernel is separable: rows are summed first,
// then the row sums down the columns.
//
// Radius 0 copies; a radius above kMaxBoxBlurRadius counts as that maximum. Both images must
// have 1 byte per pixel and the same size. The destination may be the source itself. Returns
// false, writing nothing, for an invalid image, another pixel form, differing sizes or a
// negative radius.
constexpr int32_t kMaxBoxBlurRadius = 128;

bool box_blur_grey8(const ImageView& source, const ImageView& destination, int32_t radius);

// Gaussian blur of a one-byte plane with standard deviation `sigma` pixels, rounded to nearest;
// pixels past an edge repeat the edge pixel. Up to kExactGaussianSigma the sampled kernel
// (radius ceil(3 sigma), normalised) is applied; above it three box passes per direction whose
// widths match the Gaussian's variance (a few percent off at most), so the cost does not grow
// with sigma. A sigma above kMaxGaussianSigma counts as that maximum.
//
// Both images must have 1 byte per pixel and the same size; the destination may be the source
// itself. Returns false, writing nothing, for an invalid image, another pixel form, differing
// sizes, or a sigma that is not a positive finite number.
constexpr double kExactGaussianSigma = 4.0;
constexpr double kMaxGaussianSigma = 10000.0;

bool gaussian_blur_grey8(const ImageView& source, const ImageView& destination, double sigma);

// ---- Colour images ------------------------------------------------------------------------

// The flag word of the colour blurs (Gaussian blur, bilateral filter), read here only:
// - bits 0-3: the channels to filter (bit i = channel i; a 3-byte image has no channel 3);
//   channels left out are copied from the source unchanged;
// - bit 8 (kFilterApproximate): speed before exactness. The Gaussian blur may then replace the
//   sampled kernel by three box passes above kExactGaussianSigma, and the bilateral filter may
//   work on a coarse grid for large radii. Without it both apply their exact kernels up to
//   kMaxExactGaussianSigma and kMaxExactBilateralRadius (slow near those), and approximate only
//   beyond them, so no flag word makes a call run unbounded.
// Other bits are ignored.
constexpr int32_t kFilterChannelBits = 0x0F;
constexpr int32_t kFilterApproximate = 0x100;
constexpr double kMaxExactGaussianSigma = 64.0;
constexpr int32_t kMaxExactBilateralRadius = 16;

struct FilterFlags {
    uint8_t channelMask = 0;
    bool approximate = false;
};
FilterFlags decode_filter_flags(int32_t flags);

// Gaussian blur of a 3- or 4-byte image with standard deviation `sigma` pixels, rounded to
// nearest, pixels past an edge repeating the edge pixel; each selected channel is blurred on
// its own (callers that want colour weighted by alpha premultiply first). Source and
// destination have the same form and size; the destination may be the source itself. A sigma
// above kMaxGaussianSigma counts as that maximum. Returns false, writing nothing, for an invalid
// image, another pixel form, differing sizes or forms, or a sigma that is not a positive finite
// number.
bool gaussian_blur(const ImageView& source, const ImageView& destination, double sigma, int32_t flags);

// Edge-preserving smoothing of a 3- or 4-byte image: every selected channel becomes the mean
// of its neighbours within `radius` pixels, each weighted by a Gaussian of its distance
// (standard deviation `spatialSigma`; 0 or less picks radius / 2) and by a Gaussian of its
// difference from the centre's value (standard deviation `rangeSigma` levels), so strong
// edges stay while flat areas are smoothed. Radius 0 copies; radii above kMaxBilateralRadius
// count as that maximum; range sigmas below kMinBilateralRange count as that minimum. Returns
// false, writing nothing, on invalid images, differing forms or sizes, shared memory, a
// negative radius, or NaN sigmas.
constexpr int32_t kMaxBilateralRadius = 256;
constexpr double kMinBilateralRange = 0.1;

bool bilateral_filter(const ImageView& source, const ImageView& destination, int32_t radius, double spatialSigma,
                      double rangeSigma, int32_t flags);
