#pragma once
#include <string>

#include "imaging/lib/decode.h"

// Reads the first frame of an image file as RGBA (pictures without alpha come back opaque):
// our readers for the formats they know, ImageMagick (as magick_decode) for the rest.
// False, with `image` untouched, when the file cannot be opened, decoded, or is too large.
bool read_image_rgba(const char* path, RgbaImage& image);

// Decodes a file's bytes with ImageMagick, as the format the file name's extension names when
// that is one of the raster formats it may use, else as the format the bytes show. Never a
// path, so ImageMagick's "|command", "coder:" and "[frame]" forms cannot apply; files in no
// known raster format are refused. The first frame, within the readers' size limits.
bool magick_decode(ByteSpan bytes, const char* fileName, RgbaImage& image, std::string& error);
