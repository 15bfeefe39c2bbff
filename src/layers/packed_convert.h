#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The two conversions between the host's 8-bit channels and the layers' 16-bit channels.
// Every 8/16-bit exchange goes through these, so the rule (<< 8 one way, high byte the other,
// alpha like the colours) lives in one place. The loops are plain so the compiler vectorises.

// `count` channel values: each byte << 8, so 255 becomes 65280.
inline void widen_channels(const uint8_t* __restrict src, uint16_t* __restrict dst, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint16_t>(src[i] << 8);
}

// `count` channel values: each keeps its high byte.
inline void narrow_channels(const uint16_t* __restrict src, uint8_t* __restrict dst, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(src[i] >> 8);
}

inline void widen_rgba32_row(const Rgba32Pixel* src, Rgba64Pixel* dst, int64_t pixels)
{
    widen_channels(src->c, dst->c, pixels * 4);
}

inline void narrow_rgba64_row(const Rgba64Pixel* src, Rgba32Pixel* dst, int64_t pixels)
{
    narrow_channels(src->c, dst->c, pixels * 4);
}

// Packed buffers of width × height pixels; rows in parallel above the canvas threshold.
// Negative sizes or null buffers convert nothing.
void rgba32_to_rgba64(const Rgba32Pixel* src, Rgba64Pixel* dst, int32_t width, int32_t height);
void rgba64_to_rgba32(const Rgba64Pixel* src, Rgba32Pixel* dst, int32_t width, int32_t height);
