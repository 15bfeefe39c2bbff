/*
 * Fills rectangles, ellipses and gradients on images. The shapes are clipped or culled against the
 * image, then traced as cairo paths inside paint_with_coverage, which lays the colour on by the
 * blend. The two gradients differ only in the lambda that turns a pixel into a percentage;
 * fill_gradient walks the rows, and gradient_pixel interpolates between the two stops around each
 * percentage.
 */
#include "imaging/lib/shapes.h"

#include <algorithm>
#include <cmath>

namespace {
uint8_t lerp(int32_t a, int32_t b, double f) { return static_cast<uint8_t>(std::lround(a + (b - a) * f)); }

// Writes the gradient's colour and value at `percent` into an RGBA pixel.
void gradient_pixel(uint8_t* p, double percent, const GradientStop* stops, int32_t count)
{
    // Finds the last stop at or below percent: stops at 0, 50 and 100 with percent 75 give the
    // pair (50, 100) and f = 0.5. Past the last stop a and b are the same stop, so the zero span
    // gives f = 0.
    int32_t i = 0;
    while (i + 1 < count && percent >= stops[i + 1].position)
        ++i;
    const GradientStop& a = stops[i];
    const GradientStop& b = stops[std::min(i + 1, count - 1)];
    const double span = b.position - a.position;
    const double f = span > 0 ? std::clamp((percent - a.position) / span, 0.0, 1.0) : 0.0;
    // Channel k takes byte k of the colour word, lowest byte first.
    for (int k = 0; k < 3; ++k)
        p[k] = lerp(uint8_t(a.colour >> (8 * k)), uint8_t(b.colour >> (8 * k)), f);
    p[3] = lerp(a.value, b.value, f);
}

// Fills an RGBA image through `percent_at(x, y)`.
template <typename PercentAt>
bool fill_gradient(const ImageView& image, const GradientStop* stops, int32_t count, PercentAt&& percent_at)
{
    if (!image.valid() || image.bytesPerPixel != 4 || !stops || count < 1)
        return false;
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x)
            gradient_pixel(row + int64_t(x) * 4, percent_at(double(x), double(y)), stops, count);
    });
    return true;
}

// The percentage for a zero-length gradient, which lands every pixel on a last stop placed at 100
// or below.
constexpr double kPastEnd = 100.0;
} // namespace

bool draw_filled_rect(const ImageView& image, int64_t left, int64_t top, int64_t right, int64_t bottom,
                      uint32_t colour, CoverageBlend blend)
{
    if (!colour_image(image))
        return false;
    // Clamped before the empty test: left -3 and right 2 on a 10-wide image become 0..2, and the
    // path is 3 pixels wide because both corners count.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, image.width - 1);
    bottom = std::min<int64_t>(bottom, image.height - 1);
    if (right < left || bottom < top)
        return true;
    return paint_with_coverage(image, colour, blend, [&](cairo_t* cr) {
        cairo_rectangle(cr, double(left), double(top), double(right - left + 1), double(bottom - top + 1));
        cairo_fill(cr);
    });
}

bool draw_filled_ellipse(const ImageView& image, double centerX, double centerY, double radiusX, double radiusY,
                         uint32_t colour, CoverageBlend blend)
{
    if (!colour_image(image))
        return false;
    const auto in_range = [](double v) { return std::isfinite(v) && std::abs(v) <= kCairoCoordinateLimit; };
    if (!(radiusX > 0) || !(radiusY > 0) || !in_range(centerX - radiusX) || !in_range(centerX + radiusX) ||
        !in_range(centerY - radiusY) || !in_range(centerY + radiusY))
        return true;
    // Culls an ellipse whose bounds lie wholly off the image, allowing one pixel of slack on each
    // side.
    if (centerX + radiusX < -1 || centerY + radiusY < -1 || centerX - radiusX > image.width ||
        centerY - radiusY > image.height)
        return true;
    return paint_with_coverage(image, colour, blend, [&](cairo_t* cr) {
        // Pixel x spans x..x+1, so its centre is x + 0.5; the unit circle scaled by the radii is
        // the ellipse.
        cairo_translate(cr, centerX + 0.5, centerY + 0.5);
        cairo_scale(cr, radiusX, radiusY);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_fill(cr);
    });
}

bool fill_linear_gradient(const ImageView& image, double x1, double y1, double x2, double y2,
                          const GradientStop* stops, int32_t count)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double lengthSquared = dx * dx + dy * dy;
    return fill_gradient(image, stops, count, [&](double x, double y) {
        // The pixel's projection onto the line as a percentage of its length: from (0, 0) to (200,
        // 0), x = 50 gives 50 × 200 × 100 / 40000 = 25. Points behind the start go negative.
        return lengthSquared > 0 ? ((x - x1) * dx + (y - y1) * dy) * 100.0 / lengthSquared : kPastEnd;
    });
}

bool fill_radial_gradient(const ImageView& image, double centerX, double centerY, double radius,
                          const GradientStop* stops, int32_t count)
{
    return fill_gradient(image, stops, count, [&](double x, double y) {
        return radius > 0 ? std::hypot(x - centerX, y - centerY) * 100.0 / radius : kPastEnd;
    });
}
