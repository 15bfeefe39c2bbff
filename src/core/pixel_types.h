#pragma once
#include <cstdint>

// The engine keeps its pixels in the imaging library's types: layers in Rgba64Pixel, the host's
// exchanges in Rgba32Pixel.
#include "imaging/lib/pixel_types.h"

// 16 to 8 bits keeps the high byte; 8 to 16 bits shifts left, so 255 becomes 65280.
inline uint8_t to8(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
inline uint16_t to16(uint8_t v) { return static_cast<uint16_t>(v << 8); }
