#pragma once
#include <cstdint>
#include <cstring>

#include "core/host_memory.h"
#include "core/pixel_types.h"

// The two conversions between the host's 8-bit channels and the layers' 16-bit channels.
// Every 8/16-bit exchange goes through these, so the rule (<< 8 one way, high byte the other,
// alpha like the colours) lives in one place. The loops are plain so the compiler vectorises.

// `count` channel values: each byte << 8, so 255 becomes 65280. The 16-bit side may be a
// host buffer at any address.
inline void widen_channels(const uint8_t* __restrict src, void* __restrict dst, int64_t count)
{
    auto* out = static_cast<uint8_t*>(dst);
#pragma omp simd
    for (int64_t i = 0; i < count; ++i)
        store_host(out + 2 * i, static_cast<uint16_t>(src[i] << 8));
}

// `count` channel values: each keeps its high byte.
inline void narrow_channels(const void* __restrict src, uint8_t* __restrict dst, int64_t count)
{
    const auto* in = static_cast<const uint8_t*>(src);
#pragma omp simd
    for (int64_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(load_host<uint16_t>(in + 2 * i) >> 8);
}

inline void widen_rgba32_row(const Rgba32Pixel* src, Rgba64Pixel* dst, int64_t pixels)
{
    widen_channels(reinterpret_cast<const uint8_t*>(src), dst, pixels * 4);
}

inline void narrow_rgba64_row(const Rgba64Pixel* src, Rgba32Pixel* dst, int64_t pixels)
{
    narrow_channels(src, reinterpret_cast<uint8_t*>(dst), pixels * 4);
}

// 16-bit rows copied as they are.
inline void copy_rgba64_row(const Rgba64Pixel* src, Rgba64Pixel* dst, int64_t pixels)
{
    std::memcpy(dst, src, size_t(pixels) * sizeof(Rgba64Pixel));
}

// Packed buffers of width × height pixels; rows in parallel above the canvas threshold.
// Negative sizes or null buffers convert nothing.
void rgba32_to_rgba64(const Rgba32Pixel* src, Rgba64Pixel* dst, int32_t width, int32_t height);
void rgba64_to_rgba32(const Rgba64Pixel* src, Rgba32Pixel* dst, int32_t width, int32_t height);
