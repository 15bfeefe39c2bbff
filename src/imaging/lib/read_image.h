#pragma once
#include <cstdint>
#include <vector>

#include "imaging/lib/pixel_types.h"

// A decoded picture in 8-bit RGBA, rows packed from the top.
struct RgbaImage {
    std::vector<Rgba32Pixel> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// Pictures beyond these sizes are refused rather than decoded.
constexpr int32_t kMaxReadSide = 32767;
constexpr int64_t kMaxReadPixels = int64_t(1) << 28;

// Reads the first frame of an image file as RGBA (pictures without alpha come back opaque).
// False, with `image` untouched, when the file cannot be opened, decoded, or is too large.
bool read_image_rgba(const char* path, RgbaImage& image);
