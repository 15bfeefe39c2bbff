#pragma once
#include "imaging/lib/image.h"

// Content-aware width change by seam carving (liblqr): seams of least energy are removed to
// narrow the picture, or doubled to widen it, so the outlines of what matters keep their shape.
// `source` and `destination` are RGBA (4 bytes per pixel) of the same height; only the width
// changes. `bias`, when valid, is a 16-bit plane of the source's size (2 bytes per pixel):
// 65535 protects a pixel from removal, 0 leaves it to the energy alone. False, writing nothing,
// for invalid images, another pixel form, differing heights, a bias of another size, or when
// the library fails.
bool seam_carve_width(const ImageView& source, const ImageView& destination, const ImageView& bias);
