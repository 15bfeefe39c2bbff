#include "imaging/lib/spline.h"

namespace {
// One coordinate of the curve: the control values and the mirrored neighbours at the ends.
struct Axis {
    const double* p;
    int32_t n;
    double at(int32_t k) const
    {
        if (k < 0)
            return 2 * p[0] - p[1];
        if (k >= n)
            return 2 * p[n - 1] - p[n - 2];
        return p[k];
    }
    double tangent(int32_t k, double scale) const { return scale * (at(k + 1) - at(k - 1)); }
    // Cubic Hermite between control points k and k + 1 at t in [0, 1].
    double segment(int32_t k, double t, double scale) const
    {
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * p[k] + (t3 - 2 * t2 + t) * tangent(k, scale) + (-2 * t3 + 3 * t2) * p[k + 1] +
               (t3 - t2) * tangent(k + 1, scale);
    }
};

// The sample that control point k falls on.
int64_t sample_of_control(int32_t k, int32_t controlCount, int32_t pointCount)
{
    const int64_t segments = controlCount - 1;
    return (int64_t(k) * (pointCount - 1) * 2 + segments) / (2 * segments);
}
} // namespace

bool spline_through_points(const double* x, const double* y, const double* z, int32_t controlCount, int32_t tension,
                           int32_t pointCount, double* outX, double* outY, double* outZ)
{
    if (!x || !y || !z || !outX || !outY || !outZ || controlCount < 1 || pointCount < 1)
        return false;
    const Axis axes[3] = {{x, controlCount}, {y, controlCount}, {z, controlCount}};
    double* outs[3] = {outX, outY, outZ};
    if (controlCount == 1 || pointCount == 1) {
        for (int a = 0; a < 3; ++a)
            for (int32_t i = 0; i < pointCount; ++i)
                outs[a][i] = axes[a].p[0];
        return true;
    }
    const double scale = tension / 100.0;
    for (int32_t k = 0; k + 1 < controlCount; ++k) {
        const int64_t first = sample_of_control(k, controlCount, pointCount);
        const int64_t last = sample_of_control(k + 1, controlCount, pointCount);
        // More control points than samples leaves some segments without a sample of their own.
        const double span = last > first ? double(last - first) : 1.0;
        for (int64_t i = first; i <= last; ++i)
            for (int a = 0; a < 3; ++a)
                outs[a][i] = axes[a].segment(k, double(i - first) / span, scale);
    }
    return true;
}
