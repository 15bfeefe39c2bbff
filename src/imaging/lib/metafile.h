#pragma once
#include <string>

#include "imaging/lib/decode.h"

// Metafiles are drawn at a size the caller chooses, up to this many pixels a side.
constexpr int32_t kMaxMetafileSide = 32767;

// Draws an EMF or WMF stretched over a width x height picture, on a background packed as
// channel 0 | 1 << 8 | 2 << 16. The result is opaque. False, `image` untouched, with the reason
// when the file is not a metafile whose records hold together or cannot be drawn.
bool render_metafile(ByteSpan bytes, int32_t width, int32_t height, uint32_t background, RgbaImage& image,
                     std::string& error);
