#pragma once
#include <array>

#include "imaging/lib/image.h"
#include "imaging/lib/transform.h"

// Four corners in order around a quadrilateral (for a rectangle: top left, top right, bottom
// right, bottom left), in pixel coordinates (pixel centres at whole numbers).
using Quad = std::array<TransformPoint, 4>;

// Whether the corners are finite and no three of them lie on one line (nor two coincide): only
// such a quadrilateral has a projective mapping to another.
bool quad_is_proper(const Quad& quad);

// Maps the `from` quadrilateral of `source` onto the `to` quadrilateral of `destination` by the
// projective mapping that takes corner i to corner i (straight lines stay straight). Each
// destination pixel inside `to` reads its source position bilinearly (taps beyond the source
// image repeat its edge); pixels outside `to` are left as they are. Images of 4 bytes per pixel
// (or 3) and the same pixel form, not sharing memory. False, writing nothing, for a
// quadrilateral that is not proper or for unfit images. Equal quadrilaterals copy the pixels
// inside them exactly.
bool warp_quadrilateral(const ImageView& source, const ImageView& destination, const Quad& from, const Quad& to);
