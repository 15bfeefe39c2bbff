#pragma once
#include <cstdint>

// A smooth curve through control points in three dimensions, sampled at `pointCount` points.
//
// The curve is a cardinal spline: between control points k and k + 1 it is the cubic Hermite
// segment whose tangent at each control point is tension / 100 × (next point − previous
// point); tension 50 is the Catmull-Rom spline. The first and last control points get a
// mirrored neighbour (2 P0 − P1, 2 Pn − Pn−1), so the curve starts and ends heading at its
// neighbour.
//
// Samples are spread evenly over each segment, and every control point is a sample itself:
// control point k is sample round(k × (pointCount − 1) / (controlCount − 1)), so with at least
// as many samples as control points the curve passes exactly through all of them, the first
// and last samples included. One control point gives pointCount copies of it.
//
// Returns false, writing nothing, when a pointer is null or a count is below 1.
bool spline_through_points(const double* x, const double* y, const double* z, int32_t controlCount, int32_t tension,
                           int32_t pointCount, double* outX, double* outY, double* outZ);
