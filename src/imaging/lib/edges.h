#pragma once
#include "imaging/lib/image.h"

// Canny edges of a 1-byte plane into another of the same size: the plane smoothed by a
// Gaussian of `sigma` pixels (held to 0.5..kMaxCannySigma), its gradient (central differences)
// thinned to the ridges of its magnitude, and the ridge pixels kept whose magnitude reaches
// `high` x the largest magnitude, together with those joined to them through pixels reaching
// `low` x that threshold (`high` and `low` held to 0..1). Edges are drawn black (0) on white
// (255) like pen lines; a flat plane has none. Returns false, writing nothing, for invalid or
// differing planes or NaN values. The planes may be the same.
constexpr double kMaxCannySigma = 16.0;
bool canny_edges(const ImageView& grey, const ImageView& edges, double sigma, double low, double high);
