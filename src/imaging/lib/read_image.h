#pragma once
#include "imaging/lib/decode.h"

// Reads the first frame of an image file as RGBA (pictures without alpha come back opaque).
// False, with `image` untouched, when the file cannot be opened, decoded, or is too large.
bool read_image_rgba(const char* path, RgbaImage& image);
