#pragma once
#include <cstdint>

// Four-channel pixels: channels 0, 1, 2 are the colours in the caller's order, channel 3 is alpha.
struct Rgba64Pixel {
    uint16_t c[4];
};
struct Rgba32Pixel {
    uint8_t c[4];
};
static_assert(sizeof(Rgba64Pixel) == 8, "16-bit pixels are 8 bytes");
static_assert(sizeof(Rgba32Pixel) == 4, "8-bit pixels are 4 bytes");
