#pragma once
#include <cairo.h>

#include <cstdint>
#include <functional>

#include "imaging/lib/image.h"

// Anti-aliased drawing goes through a coverage plane: cairo draws the shape or text into a
// one-byte plane of the image's size (255 fully inside), and the colour is then laid onto the
// image by that coverage, scaled by the colour word's alpha byte (channel k in byte k).

// How coverage lays the colour onto a 4-byte image (3-byte images always take ColourOnly):
// Straight: "over" in straight alpha; Premultiplied: "over" in premultiplied alpha; ColourOnly:
// the colour channels mix by coverage and alpha stays.
enum class CoverageBlend { Straight, Premultiplied, ColourOnly };

// Coordinates further out than this are past cairo's fixed-point range: drawing code refuses
// them rather than let them wrap.
constexpr double kCairoCoordinateLimit = 4194304.0;

// Draws with `draw` on a cairo context over the image's coverage plane, then lays the colour
// on. False, changing nothing, for an image that is not RGB or RGBA or a plane cairo cannot
// make.
bool paint_with_coverage(const ImageView& image, uint32_t colour, CoverageBlend blend,
                         const std::function<void(cairo_t*)>& draw);
