#pragma once
#include <cstdint>

#include "imaging/lib/coverage.h"
#include "imaging/lib/image.h"

// Filled, anti-aliased shapes on RGB and RGBA images, laid on by coverage (coverage.h). Parts
// off the image are clipped; a shape wholly off it draws nothing and succeeds. False, changing
// nothing, for an image that is not RGB or RGBA.

// The pixels from (left, top) to (right, bottom), both corners included; none when right < left
// or bottom < top.
bool draw_filled_rect(const ImageView& image, int64_t left, int64_t top, int64_t right, int64_t bottom,
                      uint32_t colour, CoverageBlend blend);

// The ellipse about the centre of pixel (centerX, centerY) with the radii in pixels. Radii
// that are not positive, coordinates that are not finite or lie past cairo's range draw nothing.
bool draw_filled_ellipse(const ImageView& image, double centerX, double centerY, double radiusX, double radiusY,
                         uint32_t colour, CoverageBlend blend);

// A colour stop: the colour word's channels 0 to 2, a position 0..100 along the gradient and a
// value written to alpha.
struct GradientStop {
    uint32_t colour;
    int32_t position;
    uint8_t value;
};

// Every pixel of an RGBA image takes the gradient's colour and stop value at its place: the
// percentage of the way from (x1, y1) to (x2, y2) along that line (linear), or of the radius
// out from (x1, y1) (radial). Before the first stop the first holds, after the last the last;
// a gradient of zero length is past its end everywhere. Stops come in rising positions.
bool fill_linear_gradient(const ImageView& image, double x1, double y1, double x2, double y2,
                          const GradientStop* stops, int32_t count);
bool fill_radial_gradient(const ImageView& image, double centerX, double centerY, double radius,
                          const GradientStop* stops, int32_t count);
