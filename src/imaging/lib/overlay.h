#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Copies `source` onto `destination` with its top-left corner at (x, y), at full opacity:
// the source's bytes replace the destination's. Clipped at the destination's edges; false when
// either image is invalid or their pixel sizes differ.
bool overlay_image(const ImageView& destination, const ImageView& source, int32_t x, int32_t y);

// The part of `image` from (x, y) of at most width x height pixels, clipped at the image's
// edges; an empty view when nothing is left.
ImageView sub_image(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height);
