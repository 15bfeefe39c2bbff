#pragma once
#include <cstdint>

constexpr int32_t kSplineControls = 3;
constexpr int32_t kSplinePoints = 100;

// The last three-point curve the host asked for: its control points (z always 0) and the
// points computed through them.
struct SplinePoints {
    double controlX[kSplineControls] = {};
    double controlY[kSplineControls] = {};
    double controlZ[kSplineControls] = {};
    double x[kSplinePoints] = {};
    double y[kSplinePoints] = {};
    double z[kSplinePoints] = {};
    int32_t count = 0; // kSplinePoints once a curve was computed
};

// Stores the control points and computes the curve; 1 when the curve was computed.
int32_t calc_spline3(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
int32_t spline_point_count();
// A coordinate of point `index` (past the end: the last point), truncated toward zero and
// saturated to 32 bits; 0 while there is no curve.
int32_t spline_point_x(uint32_t index);
int32_t spline_point_y(uint32_t index);
