#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/lib/image.h"

// PNG files through libpng.
//
// Pixel forms by bytes per pixel: 1 grey, 3 RGB, 4 RGBA (8-bit channels), 8 RGBA64 (four 16-bit
// channels in the host's byte order, written big-endian as PNG wants). No gamma or colour-space
// chunk is written, so readers take the values as they stand.

// Pixels per metre for a resolution in dots per inch (72 dpi is 2835).
uint32_t png_pixels_per_metre(double dotsPerInch);

// Writes `image` to `path` (created or replaced). With `pixelsPerMetre` > 0 the file records
// that physical size (pHYs, the same both ways, unit metre). False on an invalid image or
// another pixel form, a file that cannot be created or written, or a libpng error; `message`
// (when given) then says why, in libpng's words where libpng failed, and a partly written file
// is removed.
bool write_png(const char* path, const ImageView& image, uint32_t pixelsPerMetre, std::string* message = nullptr);

// The same PNG (without physical size) into memory; false on an invalid image or another pixel
// form.
bool encode_png(const ImageView& image, std::vector<uint8_t>& out);
