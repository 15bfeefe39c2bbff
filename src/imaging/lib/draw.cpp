#include "imaging/lib/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
bool grey_plane(const ImageView& plane) { return plane.valid() && plane.bytesPerPixel == 1; }

// A coordinate held to just outside the plane, so huge values convert safely.
int32_t held(double v, int32_t size) { return static_cast<int32_t>(std::clamp(v, -1.0, double(size))); }
} // namespace

bool fill_rect_grey8(const ImageView& plane, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value)
{
    if (!grey_plane(plane))
        return false;
    const int32_t x0 = std::max(left, 0), x1 = std::min(right, plane.width - 1);
    const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, plane.height - 1);
    for (int32_t y = y0; y <= y1 && x0 <= x1; ++y)
        std::memset(plane.row(y) + x0, value, size_t(x1 - x0 + 1));
    return true;
}

bool fill_ellipse_grey8(const ImageView& plane, double centerX, double centerY, double radiusX, double radiusY, uint8_t value)
{
    if (!grey_plane(plane) || !std::isfinite(centerX) || !std::isfinite(centerY) || !std::isfinite(radiusX) ||
        !std::isfinite(radiusY) || !(radiusX > 0) || !(radiusY > 0))
        return false;
    const int32_t y0 = std::max(held(std::ceil(centerY - radiusY), plane.height), 0);
    const int32_t y1 = std::min(held(std::floor(centerY + radiusY), plane.height), plane.height - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const double t = (y - centerY) / radiusY;
        const double half = radiusX * std::sqrt(std::max(0.0, 1 - t * t));
        // The root can round a pixel lying exactly on the rim out of the row (or one just past
        // it in): the row's two ends are settled on the rule itself.
        const auto inside = [&](int32_t x) {
            const double u = (x - centerX) / radiusX;
            return u * u + t * t <= 1;
        };
        int32_t x0 = held(std::ceil(centerX - half), plane.width), x1 = held(std::floor(centerX + half), plane.width);
        if (inside(x0 - 1))
            --x0;
        else if (!inside(x0))
            ++x0;
        if (inside(x1 + 1))
            ++x1;
        else if (!inside(x1))
            --x1;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, plane.width - 1);
        if (x0 <= x1)
            std::memset(plane.row(y) + x0, value, size_t(x1 - x0 + 1));
    }
    return true;
}
