#pragma once
#include <cstdint>

#include "core/engine_state.h"

// How much of a loaded value replaces the layer's, from the texture plane (one byte per canvas
// pixel) and the selection mask (one 16-bit value per canvas pixel). Both planes are indexed
// with the canvas width; a plane that is absent (or a mask that is not active) leaves the
// weight at 65535.
struct WeightPlanes {
    const uint8_t* texture = nullptr;
    const uint16_t* mask = nullptr;
    int32_t width = 0; // canvas width: the planes' row length
    bool any() const { return texture || mask; }
};

inline WeightPlanes weight_planes()
{
    const auto& e = engine_read();
    WeightPlanes planes;
    planes.texture = e.brushShape.texture;
    planes.mask = e.selection.active ? e.selection.plane : nullptr;
    planes.width = e.canvas.width;
    return planes;
}

// Loading weight: texture bytes below 128 fade in steps, at 128 and above they pass whole;
// the mask's high byte scales by (h + 1) / 256, with 0 closed and 255 fully open.
inline uint32_t LoadWeight(const WeightPlanes& planes, int64_t index)
{
    uint32_t w = 65535;
    if (planes.texture) {
        const uint32_t t = planes.texture[index];
        w = t == 0 ? 0 : t >= 128 ? 65535 : ((2 * t + 1) * 65535) >> 8;
    }
    if (planes.mask) {
        const uint32_t h = planes.mask[index] >> 8;
        if (h == 0)
            w = 0;
        else if (h <= 254)
            w = (w * (h + 1)) >> 8;
    }
    return w;
}

// Alpha-scaling weight: texture bytes below 128 scale linearly, the mask value scales by m / 65536.
inline uint32_t AlphaScaleWeight(const WeightPlanes& planes, int64_t index)
{
    uint32_t w = 65535;
    if (planes.texture) {
        const uint32_t t = planes.texture[index];
        w = t >= 128 ? 65535 : (t * 131070) >> 8;
    }
    if (planes.mask) {
        const uint32_t m = planes.mask[index];
        if (m != 65535)
            w = (w * m) >> 16; // at most 65535 × 65534: fits in 32 unsigned bits
    }
    return w;
}

// A new 8-bit value s laid over an old 16-bit value v with weight w: 65535 writes s << 8,
// 0 keeps v, anything between mixes. Products stay below 2^32.
inline uint16_t weighted_blend(uint32_t w, uint32_t s, uint32_t v)
{
    if (w >= 65535)
        return static_cast<uint16_t>(s << 8);
    if (w == 0)
        return static_cast<uint16_t>(v);
    return static_cast<uint16_t>(((w * s) + (((65535 - w) * v) >> 8)) >> 8);
}
