#include "imaging/lib/quad_warp.h"

#include <algorithm>
#include <cmath>

namespace {
// A 3 x 3 matrix of homogeneous plane coordinates, rows first.
using Matrix = std::array<double, 9>;

double cross(TransformPoint o, TransformPoint a, TransformPoint b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The mapping of the unit square's corners (0,0), (1,0), (1,1), (0,1) onto the quadrilateral's.
Matrix square_to_quad(const Quad& q)
{
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x, sy = q[0].y - q[1].y + q[2].y - q[3].y;
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
    // A proper quadrilateral has q1, q2, q3 off one line, so the determinant is not 0.
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
    return {q[1].x - q[0].x + g * q[1].x, q[3].x - q[0].x + h * q[3].x, q[0].x,
            q[1].y - q[0].y + g * q[1].y, q[3].y - q[0].y + h * q[3].y, q[0].y,
            g,                            h,                            1};
}

// The adjugate: the inverse up to a scale, which homogeneous coordinates do not see.
Matrix adjugate(const Matrix& m)
{
    return {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
}

struct Homogeneous {
    double x, y, w;
};

Homogeneous apply(const Matrix& m, double x, double y)
{
    return {m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5], m[6] * x + m[7] * y + m[8]};
}

// Slack on the unit square so that pixels on the quadrilateral's own edges count as inside.
constexpr double kEdgeSlack = 1e-9;
} // namespace

bool quad_is_proper(const Quad& quad)
{
    for (const TransformPoint& p : quad)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    for (int32_t i = 0; i < 4; ++i) {
        const TransformPoint o = quad[size_t(i)], a = quad[size_t((i + 1) % 4)], b = quad[size_t((i + 3) % 4)];
        const double la = std::hypot(a.x - o.x, a.y - o.y), lb = std::hypot(b.x - o.x, b.y - o.y);
        if (!(std::fabs(cross(o, a, b)) > 1e-9 * la * lb) || la == 0 || lb == 0)
            return false;
    }
    return true;
}

bool warp_quadrilateral(const ImageView& source, const ImageView& destination, const Quad& from, const Quad& to)
{
    const int32_t bpp = source.bytesPerPixel;
    if (!source.valid() || !destination.valid() || (bpp != 3 && bpp != 4) || destination.bytesPerPixel != bpp ||
        images_overlap(source, destination) || !quad_is_proper(from) || !quad_is_proper(to))
        return false;
    const Matrix toSquare = adjugate(square_to_quad(to)), fromSquare = square_to_quad(from);
    const Matrix toQuad = square_to_quad(to);

    // Only the rows and columns the destination quadrilateral covers.
    double left = to[0].x, right = to[0].x, top = to[0].y, bottom = to[0].y;
    for (const TransformPoint& p : to) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    const auto first = [](double v) { return int32_t(std::clamp(std::ceil(v - kEdgeSlack), -1.0, 2147483647.0)); };
    const auto last = [](double v) { return int32_t(std::clamp(std::floor(v + kEdgeSlack), -1.0, 2147483647.0)); };
    const int32_t x0 = std::max(first(left), 0), x1 = std::min(last(right), destination.width - 1);
    const int32_t y0 = std::max(first(top), 0), y1 = std::min(last(bottom), destination.height - 1);
    if (x0 > x1 || y0 > y1)
        return true;

    const uint8_t none[4] = {};
    parallel_rows(y1 - y0 + 1, int64_t(x1 - x0 + 1) * (y1 - y0 + 1), kParallelImageArea, [&](int32_t row) {
        const int32_t y = y0 + row;
        uint8_t* d = destination.row(y) + int64_t(x0) * bpp;
        for (int32_t x = x0; x <= x1; ++x, d += bpp) {
            const Homogeneous s = apply(toSquare, x, y);
            if (s.w == 0)
                continue;
            const double u = s.x / s.w, v = s.y / s.w;
            if (!(u >= -kEdgeSlack && u <= 1 + kEdgeSlack && v >= -kEdgeSlack && v <= 1 + kEdgeSlack))
                continue;
            // A square point whose image lies across the horizon is not on the quadrilateral.
            if (!(apply(toQuad, u, v).w > 0))
                continue;
            const Homogeneous p = apply(fromSquare, u, v);
            if (!(p.w > 0))
                continue;
            sample_bilinear(source, p.x / p.w, p.y / p.w, kEdgeRepeat, none, d);
        }
    });
    return true;
}
