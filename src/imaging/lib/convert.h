#pragma once
#include "imaging/lib/image.h"

// Pixel form conversions between equally sized 8-bit images. Each returns false, writing
// nothing, when an image is invalid, the sizes differ, a pixel form is not the one named, or
// the two images share memory (only the channel swap may run in place, on the very same view).

// Swaps channels 0 and 2 (RGBA <-> BGRA, RGB <-> BGR) of 3- or 4-byte pixels; the destination
// has the source's form. Passing the same view twice swaps in place.
bool swap_red_blue(const ImageView& source, const ImageView& destination);

// 3- or 4-byte RGB(A) to 1-byte grey with the television luminance weights in 8-bit fixed
// point: grey = (77 R + 150 G + 29 B + 128) >> 8. The weights sum to 256, so white stays 255.
// Alpha is dropped.
bool rgb_to_grey8(const ImageView& source, const ImageView& destination);

// 3-byte RGB to 4-byte RGBA with alpha 255.
bool rgb_to_rgba(const ImageView& source, const ImageView& destination);

// Channel `channel` of an 8-bit image of any pixel width into a 1-byte plane.
bool extract_channel(const ImageView& source, int32_t channel, const ImageView& plane);

// A 1-byte plane into channel `channel` of an 8-bit image; its other channels stay as they are.
bool insert_channel(const ImageView& plane, const ImageView& destination, int32_t channel);
