#include "layers/spline.h"

#include <cmath>
#include <limits>

#include "core/engine_state.h"
#include "imaging/lib/spline.h"

namespace {
// Tangents at half the span between neighbours: the Catmull-Rom curve.
constexpr int32_t kSplineTension = 50;

// Control points come from unsigned 32-bit coordinates, so a point may lie past the signed
// range; such a value saturates instead of wrapping.
int32_t truncated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t point_coordinate(const double* axis, uint32_t index)
{
    const SplinePoints& s = engine().spline;
    if (s.count <= 0)
        return 0;
    const uint32_t last = uint32_t(s.count - 1);
    return truncated(axis[index < last ? index : last]);
}
} // namespace

int32_t calc_spline3(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2)
{
    SplinePoints& s = engine().spline;
    const uint32_t xs[kSplineControls] = {x0, x1, x2}, ys[kSplineControls] = {y0, y1, y2};
    for (int32_t k = 0; k < kSplineControls; ++k) {
        s.controlX[k] = double(xs[k]);
        s.controlY[k] = double(ys[k]);
        s.controlZ[k] = 0.0;
    }
    const bool done = spline_through_points(s.controlX, s.controlY, s.controlZ, kSplineControls, kSplineTension,
                                            kSplinePoints, s.x, s.y, s.z);
    s.count = kSplinePoints;
    return done ? 1 : 0;
}

int32_t spline_point_count() { return engine().spline.count; }
int32_t spline_point_x(uint32_t index) { return point_coordinate(engine().spline.x, index); }
int32_t spline_point_y(uint32_t index) { return point_coordinate(engine().spline.y, index); }
