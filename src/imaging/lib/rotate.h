#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Free rotation of RGBA pictures (4 bytes a pixel) about their centre, into a picture large
// enough to hold the whole turned one. Positive angles turn counter-clockwise on screen.

// The size of the turned picture: ceil(w |cos| + h |sin| - 0.01) by ceil(w |sin| + h |cos| - 0.01),
// each at least 1 (a quarter turn of 300 x 100 is 100 x 300 exactly). False for a size that is not
// positive, an angle that is not finite, or a result past the readers' limits.
bool rotated_pixel_size(int32_t width, int32_t height, double radians, int32_t& rotatedWidth, int32_t& rotatedHeight);

// Turns `source` into `destination` (any size; the centres meet). Every destination pixel reads
// the source at its turned position: bilinearly when `smooth` (each channel on its own, so a
// caller that wants alpha-weighted colour premultiplies first), else the nearest pixel; where
// the source does not reach, the pixel is 0 (transparent black). False, writing nothing, for
// an invalid image, another pixel form, images that share memory, or an angle that is not finite.
bool rotate_image(const ImageView& source, const ImageView& destination, double radians, bool smooth);
