#pragma once
#include <string>

#include "imaging/lib/decode.h"

// The settings the engine hands the camera raw reader, in its order. How each becomes a LibRaw
// parameter is in this folder's README.
struct RawSettings {
    int32_t bitsPerPixel = 24;
    double brightness = 1.0;
    int32_t interpolation = 3;
    int32_t whiteBalance = -1;
    const char* profile = "embed";
    int32_t halfSize = 0;
    int32_t medianPasses = 0;
    int32_t highlight = 3;
    int32_t flags = 224;
};

// Develops a camera raw file (any format LibRaw knows, DNG among them) into an opaque RGBA
// picture with the settings above; false, `image` untouched, with the reason otherwise.
bool decode_camera_raw(ByteSpan bytes, const RawSettings& settings, RgbaImage& image, std::string& error);
