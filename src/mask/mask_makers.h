#pragma once
#include <cstdint>
#include <cmath>
#include <cstdlib>

// Makers add to the selection: where a pixel of a canvas-sized host picture (packed rows)
// matches, the mask takes the level's value; elsewhere it keeps what it held. A null picture
// or a missing mask plane does nothing.

// A target colour, channels 0, 1, 2.
struct Rgb8 {
    uint8_t c[3];
};

// Tolerance percentages become 0..256: × 2.56, truncated.
inline int64_t tolerance_from_percent(int32_t percent) { return static_cast<int64_t>(percent * 2.56); }

// An RGBA32 pixel's alpha within `tolerance` of the target.
inline bool alpha_within(const uint8_t* pixel, uint8_t target, int64_t tolerance)
{
    return std::abs(pixel[3] - target) <= tolerance;
}

// Hue within `tolerance` degrees of the target, going round the circle either way.
inline bool hue_within(double hue, double target, double tolerance)
{
    return std::abs(hue - target) <= tolerance || std::abs(hue - (target - 360)) <= tolerance ||
           std::abs(hue - 360 - target) <= tolerance;
}

void mask_from_rgba_color(const uint8_t* image, Rgb8 target, uint8_t level);
void mask_from_rgb24_color(const uint8_t* image, Rgb8 target, uint8_t level);
void mask_from_rgba_color_range(const uint8_t* image, Rgb8 target, int32_t tolerancePercent, uint8_t level);
void mask_from_rgba_alpha_range(const uint8_t* image, uint8_t alpha, int32_t tolerancePercent, uint8_t level);
void mask_from_rgba_luminance_range(const uint8_t* image, Rgb8 target, int32_t tolerancePercent, uint8_t level);
// Hue (HSV) within trunc(tolerance × 1.8) degrees; greys have hue −1.
void mask_from_rgba_hue_range(const uint8_t* image, Rgb8 target, int32_t tolerancePercent, uint8_t level);

// HSL tolerances as fractions: hue × 180 degrees, saturation and lightness as they are.
struct HslTolerance {
    double hue, saturation, lightness;
};
void mask_from_rgba_hsl_range(const uint8_t* image, Rgb8 target, HslTolerance tolerance, uint8_t level);

// Canvas-sized bytes from the flood tools: 1 marks a pixel to select.
void mask_from_flood_mask(const uint8_t* flood, uint8_t level);
// Where two RGBA32 pictures differ in any byte, the mask takes `value` (not a level).
void mask_from_difference(const uint8_t* a, const uint8_t* b, uint16_t value);

// A canvas-sized RGB24 grey picture folded into the mask by the named mode ("Add", "Subtract",
// "Replace"; any other name adds). With `blackOnly` black pixels count as `value` and the
// rest as 0.
void combine_mask(const uint8_t* image, int64_t stride, bool blackOnly, int32_t value, const char* mode);
