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
