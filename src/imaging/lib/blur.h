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
