#pragma once
// How the own filters reach their pixels: reads outside the buffer give zeros, writes outside
// are dropped, integer writes clamp to a byte and fractional writes clamp to 0..1 first.
#include <algorithm>
#include <cstdint>

#include "imaging/own_filter_state.h"

namespace own_filters {

// 1/255 as the colour models use it.
constexpr double kByteToFraction = 0.00392156862745098;

// Every fraction-to-integer step truncates toward zero. Values past the 32-bit range (only
// sliders far outside 0..1000 reach them) saturate instead of overflowing.
inline int32_t trunc_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline uint8_t clamp_byte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// A fraction stored as a byte: clamped to 0..1, then × 255 truncated.
inline uint8_t fraction_byte(double v)
{
    if (!(v > 0))
        return 0;
    return static_cast<uint8_t>(std::min(v, 1.0) * 255);
}

inline double byte_fraction(uint8_t v) { return v * kByteToFraction; }

inline int32_t lum(const Rgba32Pixel& p) { return (p.c[0] + p.c[1] + p.c[2]) / 3; }

inline bool inside(const OwnFilterContext& c, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < c.width && y < c.height;
}

inline int64_t pixel_index(const OwnFilterContext& c, int32_t x, int32_t y) { return int64_t(y) * c.width + x; }

// The buffer filters read: the destination itself when working in place.
inline Rgba32Pixel* read_buffer(const OwnFilterContext& c) { return c.keepDestination ? c.destination : c.source; }

inline Rgba32Pixel read_pixel(const OwnFilterContext& c, int32_t x, int32_t y)
{
    return inside(c, x, y) ? read_buffer(c)[pixel_index(c, x, y)] : Rgba32Pixel{};
}

inline void write_rgb(const OwnFilterContext& c, int32_t x, int32_t y, int64_t c0, int64_t c1, int64_t c2)
{
    if (!inside(c, x, y))
        return;
    Rgba32Pixel& d = c.destination[pixel_index(c, x, y)];
    d.c[0] = clamp_byte(c0);
    d.c[1] = clamp_byte(c1);
    d.c[2] = clamp_byte(c2);
}

inline void write_alpha(const OwnFilterContext& c, int32_t x, int32_t y, int64_t alpha)
{
    if (inside(c, x, y))
        c.destination[pixel_index(c, x, y)].c[3] = clamp_byte(alpha);
}

inline void write_pixel(const OwnFilterContext& c, int32_t x, int32_t y, Rgba32Pixel p)
{
    if (inside(c, x, y))
        c.destination[pixel_index(c, x, y)] = p;
}

// All four channels as fractions.
inline void write_fractions(const OwnFilterContext& c, int32_t x, int32_t y, const double v[4])
{
    write_pixel(c, x, y, {{fraction_byte(v[0]), fraction_byte(v[1]), fraction_byte(v[2]), fraction_byte(v[3])}});
}

struct Hsl {
    double hue, saturation, lightness;
    bool operator==(const Hsl&) const = default;
};
struct Lab {
    double l, a, b;
    bool operator==(const Lab&) const = default;
};

// Channels 0-2 through the colour models; alpha is not involved. On the way back hue is held
// to 0..359, saturation and lightness to 0..1, and L to 0..100. The conversions do not
// round-trip exactly, so a colour is written back only when the filter moved it: a pixel the
// filter leaves alone keeps its bytes.
Hsl read_hsl(const OwnFilterContext& c, int32_t x, int32_t y);
void update_hsl(const OwnFilterContext& c, int32_t x, int32_t y, const Hsl& before, const Hsl& after);
Lab read_lab(const OwnFilterContext& c, int32_t x, int32_t y);
void update_lab(const OwnFilterContext& c, int32_t x, int32_t y, const Lab& before, const Lab& after);

// Loads the destination into the current layer through the mask, then copies it over the
// source, so a filter's next stage starts from this one's result. The layer is loaded only
// when the buffers are canvas-sized (brush images are not).
void commit(const OwnFilterContext& c);

// Selects canvas pixel (x, y) to `value` (0..1) of the mask, when there is one.
void write_mask(int32_t x, int32_t y, double value);

// Calls body(x, y) for every pixel row by row, or for the interior pixels only
// (1 <= x <= width - 2, 1 <= y <= height - 2; none on buffers narrower or lower than 3).
template <typename Body>
void for_each_pixel(const OwnFilterContext& c, Body&& body)
{
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            body(x, y);
}

template <typename Body>
void for_each_interior_pixel(const OwnFilterContext& c, Body&& body)
{
    for (int32_t y = 1; y < c.height - 1; ++y)
        for (int32_t x = 1; x < c.width - 1; ++x)
            body(x, y);
}

} // namespace own_filters
