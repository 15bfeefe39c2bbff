/*
 * Converts colours between 8-bit RGB and HSV, HSL, CIE XYZ, L*a*b* and CMY/CMYK, with every
 * function writing its results through out-parameters. Bytes become fractions by multiplying by
 * 1/255, and fractions go back to bytes through FractionToByte, which clamps and truncates. The
 * Lab conversions are chained through XYZ, with RgbToLab running RgbToXyz and then XyzToLab, and
 * LabToRgb running the reverse pair. The HSL and channel-range arithmetic is shared with the
 * single-precision forms in the header.
 */
#include "compose/color_models.h"

#include <cmath>

namespace {
using color_models_detail::ChannelRange;

constexpr double kByteToFraction = 1.0 / 255.0;
// The build fails if 1.0 / 255.0 rounds to any double other than this literal.
static_assert(kByteToFraction == 0.00392156862745098);

// D65 white in the XYZ scale of the engine, and its reciprocals.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteZ = 108.883;
constexpr double kInverseWhiteX = 0.010521110608435826;
constexpr double kInverseWhiteZ = 0.009184170164304804;

constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.787;
constexpr double kInverseLabSlope = 0.1284191601386927;
constexpr double kLabOffset = 0.13793103448275862; // 16/116

// Returns linear light on the 0..100 scale used by the XYZ code rather than 0..1. Small bytes take
// the straight segment; for example, byte 10 gives c ≈ 0.0392, which is not above 0.04045.
double LinearSrgb(int32_t value)
{
    const double c = value * kByteToFraction;
    const double linear = c > 0.04045 ? std::pow((c + 0.055) * 0.9478672985781991, 2.4)
                                      : c * 0.07739938080495357;
    return linear * 100;
}

// Expects linear light in 0..1, because XyzToRgb scales by 0.01 first. Negative input takes the
// linear branch and stays negative, and FractionToByte then clamps it to 0.
double GammaSrgb(double linear)
{
    return linear > 0.0031308 ? 1.055 * std::pow(linear, 0.4166666666666667) - 0.055 : 12.92 * linear;
}

double LabCurve(double t)
{
    return t > kLabEpsilon ? std::pow(t, 1.0 / 3.0) : kLabSlope * t + kLabOffset;
}

// The branch is chosen by the cube rather than by f. For example, L = 0 gives f = 16 × 0.0086207 ≈
// 0.1379, which equals kLabOffset, so the linear branch yields 0.
double InverseLabCurve(double f)
{
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : (f - kLabOffset) * kInverseLabSlope;
}

double NotNegative(double v)
{
    return v < 0 ? 0 : v;
}
} // namespace

// Grey pixels, black included, return with hue −1 and saturation 0. This early return also keeps
// the division at saturation = d / max from meeting max = 0.
void RgbToHsv(int32_t r, int32_t g, int32_t b, double& hue, double& saturation, double& value)
{
    const double rf = r * kByteToFraction;
    const double gf = g * kByteToFraction;
    const double bf = b * kByteToFraction;
    double max, min;
    ChannelRange(rf, gf, bf, max, min);
    value = max;
    const double d = max - min;
    if (d == 0) {
        hue = -1;
        saturation = 0;
        return;
    }
    saturation = d / max;
    double h;
    // Red wins ties. If neither red nor green is the maximum, blue is, so the `gf != max` branch
    // is blue's sector. For example, (0, 0, 255) gives h = 4, which is 240°, and (255, 0, 128)
    // gives h ≈ −0.502, which wraps to about 329.9°.
    if (rf == max)
        h = (gf - bf) / d;
    else if (gf != max)
        h = (rf - gf) / d + 4;
    else
        h = (bf - rf) / d + 2;
    hue = h * 60;
    if (hue < 0)
        hue += 360;
}

void HsvToRgb(double hue, double saturation, double value, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // A grey ignores the hue, so the −1 that RgbToHsv gives for greys converts back correctly.
    if (saturation == 0) {
        r = g = b = FractionToByte(value);
        return;
    }
    // Mapping 360 to 0 keeps x below 6, so a full-circle hue still lands in sector 0.
    if (hue == 360)
        hue = 0;
    const double x = hue * color_models_detail::kSixtieth;
    const double i = std::floor(x);
    const double f = x - i;
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    double rf, gf, bf;
    // Each sector i covers 60°. For example, hue 90 gives i = 1 and f = 0.5, so green is at full
    // value and red is q = value × (1 − saturation / 2).
    if (i == 0) {
        rf = value, gf = t, bf = p;
    } else if (i == 1) {
        rf = q, gf = value, bf = p;
    } else if (i == 2) {
        rf = p, gf = value, bf = t;
    } else if (i == 3) {
        rf = p, gf = q, bf = value;
    } else if (i == 4) {
        rf = t, gf = p, bf = value;
    } else if (i == 5) {
        rf = value, gf = p, bf = q;
    } else {
        // A hue outside 0..360 reaches no sector; callers clamp the hue first.
        rf = gf = bf = saturation;
    }
    r = FractionToByte(rf);
    g = FractionToByte(gf);
    b = FractionToByte(bf);
}

void RgbToHsl(int32_t r, int32_t g, int32_t b, double& hue, double& saturation, double& lightness)
{
    color_models_detail::FractionsToHsl(r * kByteToFraction, g * kByteToFraction, b * kByteToFraction,
                                        1.0 / 6.0, hue, saturation, lightness);
}

void HslToRgb(double hue, double saturation, double lightness, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // HslToFractions needs a nonzero saturation, so greys are handled here from the lightness
    // alone.
    if (saturation == 0) {
        r = g = b = FractionToByte(lightness);
        return;
    }
    double rf, gf, bf;
    color_models_detail::HslToFractions(hue, saturation, lightness, rf, gf, bf);
    r = FractionToByte(rf);
    g = FractionToByte(gf);
    b = FractionToByte(bf);
}

void RgbToXyz(int32_t r, int32_t g, int32_t b, double& x, double& y, double& z)
{
    const double rl = LinearSrgb(r);
    const double gl = LinearSrgb(g);
    const double bl = LinearSrgb(b);
    // Negative sums are clamped to 0, so the Lab code never takes the cube root of a negative
    // number.
    x = NotNegative(0.4124 * rl + 0.3576 * gl + 0.1805 * bl);
    y = NotNegative(0.2126 * rl + 0.7152 * gl + 0.0722 * bl);
    z = NotNegative(0.0193 * rl + 0.1192 * gl + 0.9505 * bl);
}

void XyzToLab(double x, double y, double z, double& l, double& a, double& bb)
{
    // Each axis is divided by the white point, with Y's white being 100. Input equal to the white
    // point therefore gives f ≈ 1 on every axis, so L ≈ 100 and a ≈ b ≈ 0.
    const double fx = LabCurve(x * kInverseWhiteX);
    const double fy = LabCurve(y * 0.01);
    const double fz = LabCurve(z * kInverseWhiteZ);
    l = 116 * fy - 16;
    a = 500 * (fx - fy);
    bb = 200 * (fy - fz);
}

void RgbToLab(int32_t r, int32_t g, int32_t b, double& l, double& a, double& bb)
{
    double x, y, z;
    RgbToXyz(r, g, b, x, y, z);
    XyzToLab(x, y, z, l, a, bb);
}

void LabToXyz(double l, double a, double bb, double& x, double& y, double& z)
{
    const double fy = (l + 16) * 0.008620689655172414;
    const double fx = fy + a * 0.002;
    const double fz = fy - bb * 0.005;
    x = NotNegative(InverseLabCurve(fx) * kWhiteX);
    y = NotNegative(InverseLabCurve(fy) * 100);
    z = NotNegative(InverseLabCurve(fz) * kWhiteZ);
}

void XyzToRgb(double x, double y, double z, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // XYZ arrives on the 0..100 scale. Colours outside the RGB gamut produce channels outside
    // 0..1, which FractionToByte clamps.
    const double xs = x * 0.01;
    const double ys = y * 0.01;
    const double zs = z * 0.01;
    r = FractionToByte(GammaSrgb(3.2406 * xs - 1.5372 * ys - 0.4986 * zs));
    g = FractionToByte(GammaSrgb(-0.9689 * xs + 1.8758 * ys + 0.0415 * zs));
    b = FractionToByte(GammaSrgb(0.0557 * xs - 0.2040 * ys + 1.0570 * zs));
}

void LabToRgb(double l, double a, double bb, uint8_t& r, uint8_t& g, uint8_t& b)
{
    double x, y, z;
    LabToXyz(l, a, bb, x, y, z);
    XyzToRgb(x, y, z, r, g, b);
}

void CmyToCmyk(double c, double m, double y, double& C, double& M, double& Y, double& K)
{
    // K starts at 1 and falls to the smallest of c, m and y, so inputs above 1 never raise it. For
    // example, (0.2, 0.5, 0.6) gives K = 0.2, C = 0, M = 0.375 and Y = 0.5.
    K = 1;
    if (c < K)
        K = c;
    if (m < K)
        K = m;
    if (y < K)
        K = y;
    // When K is 1, as for black from RgbToCmyk, the division by 1 − K would be by zero, so the
    // colour components are set to 0 instead.
    if (K == 1) {
        C = M = Y = 0;
        return;
    }
    C = (c - K) / (1 - K);
    M = (m - K) / (1 - K);
    Y = (y - K) / (1 - K);
}

void RgbToCmyk(int32_t r, int32_t g, int32_t b, double& C, double& M, double& Y, double& K)
{
    CmyToCmyk(1 - r * kByteToFraction, 1 - g * kByteToFraction, 1 - b * kByteToFraction, C, M, Y, K);
}

void CmyToRgb(double c, double m, double y, uint8_t& r, uint8_t& g, uint8_t& b)
{
    r = FractionToByte(1 - c);
    g = FractionToByte(1 - m);
    b = FractionToByte(1 - y);
}

void CmykToRgb(double C, double M, double Y, double K, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // This undoes the division in CmyToCmyk: c = K + (1 − K) × C.
    CmyToRgb(K + (1 - K) * C, K + (1 - K) * M, K + (1 - K) * Y, r, g, b);
}
