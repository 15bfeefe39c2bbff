#pragma once

#include "imaging/lib/image.h"

// Swaps channels 0 and 2 of a 4-byte image in place (RGBA to BGRA and back).
void rgba_to_bgra(const ImageView& image);

// One grey byte per pixel of a 4-byte image: (77 c0 + 150 c1 + 29 c2 + 128) >> 8, channel 0
// weighted as red. The grey image must be 1 byte per pixel and at least as large; false otherwise.
bool image_to_grey8(const ImageView& source, const ImageView& grey);
