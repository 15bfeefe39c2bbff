/*
 * Builds or folds the selection from host pictures. Each maker turns its picture into a per-pixel
 * test and hands it to write_where, which walks the plane row by row and writes one value wherever
 * the test holds; write_where_pixels turns the running pixel index into a byte offset in the
 * picture. combine_mask instead blends a grey picture into every mask value by the chosen mode.
 */
#include "mask/mask_makers.h"

#include <algorithm>
#include <cstring>

#include "compose/color_models.h"
#include "layers/row_walk.h"
#include "mask/mask.h"

namespace {
// The one maker walk: `value` wherever `match(index)` holds, index counting canvas pixels
// row by row.
template <typename Match>
void write_where(uint16_t value, Match&& match)
{
    const MaskView m = mask_view();
    if (m.empty())
        return;
    walk_rows_in_place(m.plane, m.stride(), m.width, m.height, [&](uint16_t* row, int32_t n, int32_t y) {
        // Row y of width n starts at index y × n: with width 640, row 2 begins at pixel 1280.
        const int64_t first = int64_t(y) * n;
        for (int32_t i = 0; i < n; ++i)
            if (match(first + i))
                row[i] = value;
    });
}

// The same over one packed picture of `bytesPerPixel`, handing `match` each pixel's bytes.
template <typename Match>
void write_where_pixels(const uint8_t* image, int bytesPerPixel, uint8_t level, Match&& match)
{
    if (!image)
        return;
    // The pixel index times its size: pixel 10 of an RGB24 picture starts at byte 30.
    write_where(mask_level_value(level), [&](int64_t i) { return match(image + i * bytesPerPixel); });
}

// Integer mean, truncated: (10, 20, 31) gives 20.
int32_t mean3(const uint8_t* c) { return (c[0] + c[1] + c[2]) / 3; }

bool colour_within(const uint8_t* pixel, Rgb8 target, int64_t tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(pixel[k] - target.c[k]) > tolerance)
            return false;
    return true;
}

double hsv_hue(const uint8_t* c)
{
    double hue, saturation, value;
    RgbToHsv(c[0], c[1], c[2], hue, saturation, value);
    return hue;
}

enum class CombineMode { Add, Subtract, Replace };

CombineMode combine_mode(const char* name)
{
    if (name && std::strcmp(name, "Subtract") == 0)
        return CombineMode::Subtract;
    if (name && std::strcmp(name, "Replace") == 0)
        return CombineMode::Replace;
    return CombineMode::Add;
}

// Dark selects, so adding a grey v takes v away from the mask value and subtracting adds it.
uint16_t combine_value(uint16_t m, int64_t v, CombineMode mode)
{
    // Only grey 0 gives v ≤ 255 after the × 256, so black leaves the mask as it is in every mode.
    if (v <= 255)
        return m;
    switch (mode) {
    case CombineMode::Add:
        // With m = 65535 and grey 100 (v = 25600) this gives 39935; a v larger than m stops at 0.
        return v <= m ? static_cast<uint16_t>(m - v) : 0;
    case CombineMode::Subtract:
        return static_cast<uint16_t>(std::min<int64_t>(65535, m + v));
    case CombineMode::Replace:
        break;
    }
    // Replace ignores the old value: grey 100 (v = 25600) gives 39680.
    return static_cast<uint16_t>(65280 - v);
}
} // namespace

void mask_from_rgba_color(const uint8_t* image, Rgb8 target, uint8_t level)
{
    write_where_pixels(image, 4, level, [&](const uint8_t* p) { return std::memcmp(p, target.c, 3) == 0; });
}

void mask_from_rgb24_color(const uint8_t* image, Rgb8 target, uint8_t level)
{
    write_where_pixels(image, 3, level, [&](const uint8_t* p) { return std::memcmp(p, target.c, 3) == 0; });
}

void mask_from_rgba_color_range(const uint8_t* image, Rgb8 target, int32_t tolerancePercent, uint8_t level)
{
    const int64_t tolerance = tolerance_from_percent(tolerancePercent);
    write_where_pixels(image, 4, level, [&](const uint8_t* p) { return colour_within(p, target, tolerance); });
}

void mask_from_rgba_alpha_range(const uint8_t* image, uint8_t alpha, int32_t tolerancePercent, uint8_t level)
{
    const int64_t tolerance = tolerance_from_percent(tolerancePercent);
    write_where_pixels(image, 4, level, [&](const uint8_t* p) { return alpha_within(p, alpha, tolerance); });
}

void mask_from_rgba_luminance_range(const uint8_t* image, Rgb8 target, int32_t tolerancePercent, uint8_t level)
{
    const int64_t tolerance = tolerance_from_percent(tolerancePercent);
    const int32_t grey = mean3(target.c);
    write_where_pixels(image, 4, level, [&](const uint8_t* p) { return std::abs(mean3(p) - grey) <= tolerance; });
}

void mask_from_rgba_hue_range(const uint8_t* image, Rgb8 target, int32_t tolerancePercent, uint8_t level)
{
    // Truncated to whole degrees: 25 percent gives 45, 33 percent gives 59.
    const double degrees = static_cast<double>(static_cast<int64_t>(tolerancePercent * 1.8));
    const double targetHue = hsv_hue(target.c);
    write_where_pixels(image, 4, level, [&](const uint8_t* p) { return hue_within(hsv_hue(p), targetHue, degrees); });
}

void mask_from_rgba_hsl_range(const uint8_t* image, Rgb8 target, HslTolerance tolerance, uint8_t level)
{
    double hue, saturation, lightness;
    RgbToHsl(target.c[0], target.c[1], target.c[2], hue, saturation, lightness);
    // A hue fraction of 0.25 allows 45 degrees either way; saturation and lightness differences
    // are compared with the fractions directly.
    const double degrees = tolerance.hue * 180;
    write_where_pixels(image, 4, level, [&](const uint8_t* p) {
        double h, s, l;
        RgbToHsl(p[0], p[1], p[2], h, s, l);
        return hue_within(h, hue, degrees) && std::abs(s - saturation) <= tolerance.saturation &&
               std::abs(l - lightness) <= tolerance.lightness;
    });
}

void mask_from_flood_mask(const uint8_t* flood, uint8_t level)
{
    write_where_pixels(flood, 1, level, [](const uint8_t* p) { return *p == 1; });
}

void mask_from_difference(const uint8_t* a, const uint8_t* b, uint16_t value)
{
    if (!a || !b)
        return;
    // Four bytes per pixel in both pictures; a difference in any byte, alpha included, writes the
    // value.
    write_where(value, [&](int64_t i) { return std::memcmp(a + 4 * i, b + 4 * i, 4) != 0; });
}

void combine_mask(const uint8_t* image, int64_t stride, bool blackOnly, int32_t value, const char* mode)
{
    const MaskView m = mask_view();
    if (m.empty() || !image || stride < 0)
        return;
    // A null mode name also adds.
    const CombineMode how = combine_mode(mode);
    // The grey picture is read over the whole canvas, three bytes per pixel, its rows `stride`
    // bytes apart.
    walk_rows(image, stride, m.plane, m.stride(), m.width, m.height, [&](const uint8_t* s, uint16_t* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            int64_t grey = mean3(s + 3 * i);
            if (blackOnly)
                grey = grey == 0 ? value : 0;
            // × 256 lifts the grey to the mask's 16-bit scale: grey 128 becomes 32768.
            d[i] = combine_value(d[i], grey * 256, how);
        }
    });
}
