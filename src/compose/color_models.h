#pragma once
#include <cstdint>

// Conversions between RGB and HSV, HSL (double and single precision), XYZ, L*a*b* and CMYK.
// Pure functions: no engine state, no allocation; results through out-parameters.
// Bytes to fractions multiply by 1/255; fractions to bytes multiply by 255 and truncate.

// A fraction to a byte: × 255 truncated toward zero. Out-of-range fractions (and NaN) are
// clamped so that no input can make the conversion undefined; for fractions in 0..1 this
// changes nothing.
inline uint8_t FractionToByte(double fraction)
{
    const double scaled = fraction * 255;
    if (!(scaled > 0))
        return 0;
    if (scaled >= 255)
        return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled));
}

void RgbToHsv(int32_t r, int32_t g, int32_t b, double& hue, double& saturation, double& value);
void HsvToRgb(double hue, double saturation, double value, uint8_t& r, uint8_t& g, uint8_t& b);

void RgbToHsl(int32_t r, int32_t g, int32_t b, double& hue, double& saturation, double& lightness);
void HslToRgb(double hue, double saturation, double lightness, uint8_t& r, uint8_t& g, uint8_t& b);

// Single precision on normalised channels, for the blend modes and the display (defined below).
inline void RgbToHslF(float r, float g, float b, float& hue, float& saturation, float& lightness);
inline void HslToRgbF(float hue, float saturation, float lightness, float& r, float& g, float& b);
inline float HueRamp(float p, float q, float hue);

void RgbToXyz(int32_t r, int32_t g, int32_t b, double& x, double& y, double& z);
void XyzToLab(double x, double y, double z, double& l, double& a, double& bb);
void RgbToLab(int32_t r, int32_t g, int32_t b, double& l, double& a, double& bb);
void LabToXyz(double l, double a, double bb, double& x, double& y, double& z);
void XyzToRgb(double x, double y, double z, uint8_t& r, uint8_t& g, uint8_t& b);
void LabToRgb(double l, double a, double bb, uint8_t& r, uint8_t& g, uint8_t& b);

void CmyToCmyk(double c, double m, double y, double& C, double& M, double& Y, double& K);
void RgbToCmyk(int32_t r, int32_t g, int32_t b, double& C, double& M, double& Y, double& K);
void CmyToRgb(double c, double m, double y, uint8_t& r, uint8_t& g, uint8_t& b);
void CmykToRgb(double C, double M, double Y, double K, uint8_t& r, uint8_t& g, uint8_t& b);

// The HSL arithmetic is shared by both precisions; T is the precision of the channels, of p
// and q and of the results. The blend modes run the float pair per pixel, so it is inline.
namespace color_models_detail {

// The division by 60 of the hue ramps, as a double in both precisions.
inline constexpr double kSixtieth = 0.016666666666666666;

// Red and green are ordered first; blue is then compared with the larger and, only if not
// larger, with the smaller.
template <typename T>
inline void ChannelRange(T r, T g, T b, T& max, T& min)
{
    if (r > g) {
        max = r;
        min = g;
    } else {
        max = g;
        min = r;
    }
    if (b > max)
        max = b;
    else if (b < min)
        min = b;
}

// `sixth` is 1/6 in the precision of the form; 1/3 and 2/3 stay doubles in both.
template <typename T>
inline void FractionsToHsl(T r, T g, T b, T sixth, T& hue, T& saturation, T& lightness)
{
    T max, min;
    ChannelRange(r, g, b, max, min);
    lightness = (max + min) / 2;
    if (max == min) {
        saturation = 0;
        hue = 0;
        return;
    }
    const T d = max - min;
    saturation = lightness < 0.5 ? d / (max + min) : d / (2 - max - min);
    const T deltaR = (d / 2 + (max - r) * sixth) / d;
    const T deltaG = (d / 2 + (max - g) * sixth) / d;
    const T deltaB = (d / 2 + (max - b) * sixth) / d;
    T h;
    if (r == max)
        h = deltaB - deltaG;
    else if (g == max)
        h = static_cast<T>(1.0 / 3.0 + deltaR - deltaB);
    else
        h = static_cast<T>(2.0 / 3.0 + deltaG - deltaR);
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    hue = h * 360;
}

template <typename T>
inline T HueRampOf(T p, T q, T angle)
{
    if (angle > 360)
        angle -= 360;
    else if (angle < 0)
        angle += 360;
    if (angle < 60)
        return static_cast<T>(p + (q - p) * angle * kSixtieth);
    if (angle < 180)
        return q;
    if (angle < 240)
        return static_cast<T>(p + (q - p) * (240 - angle) * kSixtieth);
    return p;
}

// Channel fractions of a chromatic colour (saturation not 0), in the order red, green, blue.
template <typename T>
inline void HslToFractions(T hue, T saturation, T lightness, T& r, T& g, T& b)
{
    const T q = lightness < 0.5 ? lightness * (1 + saturation)
                                : lightness + saturation - lightness * saturation;
    const T p = 2 * lightness - q;
    r = HueRampOf(p, q, static_cast<T>(hue + 120));
    g = HueRampOf(p, q, hue);
    b = HueRampOf(p, q, static_cast<T>(hue - 120));
}

} // namespace color_models_detail

inline void RgbToHslF(float r, float g, float b, float& hue, float& saturation, float& lightness)
{
    color_models_detail::FractionsToHsl(r, g, b, 0.16666667f, hue, saturation, lightness);
}

inline void HslToRgbF(float hue, float saturation, float lightness, float& r, float& g, float& b)
{
    if (saturation == 0) {
        r = g = b = lightness;
        return;
    }
    color_models_detail::HslToFractions(hue, saturation, lightness, r, g, b);
}

inline float HueRamp(float p, float q, float hue)
{
    return color_models_detail::HueRampOf(p, q, hue);
}
