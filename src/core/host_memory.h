#pragma once
// Host buffers are plain bytes: a host may place them at any address and its rows any number
// of bytes apart, so 16-bit values in them are read and written through memcpy, which
// compiles to the same loads and stores without assuming alignment. Layers are aligned, and
// the same calls serve them too.
#include <cstdint>
#include <cstring>

#include "core/pixel_types.h"

template <typename T>
inline T load_host(const void* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
inline void store_host(void* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
}

// Channel k of pixel i of a row of 16-bit RGBA pixels.
inline uint16_t load_channel16(const void* row, int64_t i, int k)
{
    return load_host<uint16_t>(static_cast<const uint8_t*>(row) + 8 * i + 2 * k);
}

inline Rgba64Pixel load_rgba64(const void* row, int64_t i)
{
    return load_host<Rgba64Pixel>(static_cast<const uint8_t*>(row) + 8 * i);
}

inline void store_rgba64(void* row, int64_t i, const Rgba64Pixel& pixel)
{
    store_host(static_cast<uint8_t*>(row) + 8 * i, pixel);
}
