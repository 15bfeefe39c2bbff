#pragma once
#include <cstdint>

// Channels 0, 1, 2 are red, green, blue in the host's order; channel 3 is alpha.
struct Rgba64Pixel {
    uint16_t c[4];
};
struct Rgba32Pixel {
    uint8_t c[4];
};
static_assert(sizeof(Rgba64Pixel) == 8, "layers store 8 bytes per pixel");
static_assert(sizeof(Rgba32Pixel) == 4, "the host exchanges 4 bytes per pixel");

// 16 to 8 bits keeps the high byte; 8 to 16 bits shifts left, so 255 becomes 65280.
inline uint8_t to8(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
inline uint16_t to16(uint8_t v) { return static_cast<uint16_t>(v << 8); }
