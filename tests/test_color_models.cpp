/*
 * Checks the colour-model conversions between 8-bit RGB and HSV, HSL, Lab, XYZ and CMYK in two
 * ways. Point tests pin exact outputs for chosen colours, hues and out-of-range inputs. Sweep
 * tests send many colours through a conversion and back, and require each byte to return equal or
 * one lower. The round-trip helpers and ForEachRgb are shared by the sweeps, while kSweepStride
 * and the stride multiplier decide how many of the 2^24 colours each sweep visits. The sweeps
 * count faults but report only the first five, so a broken conversion yields a short log and a
 * nonzero count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "compose/color_models.h"

namespace {

// Channels are signed 32-bit so one type holds both the int inputs and the widened uint8_t outputs
// of the round trips.
struct Rgb {
    int32_t r, g, b;
};

// Optimised builds sweep every colour; unoptimised and sanitised builds check an evenly spread
// subset (an odd stride over the packed colour reaches every value of every channel).
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSweepStride = 1;
#else
// Any odd stride keeps the subset property, so the Lab sweep may multiply this by another odd
// number.
constexpr uint32_t kSweepStride = 17;
#endif

template <typename Body>
void ForEachRgb(uint32_t stride, Body body)
{
    // Unpacks the running index as 0xRRGGBB; for example packed 70000 gives r 1, g 17 and b 112.
    for (uint32_t packed = 0; packed < (1u << 24); packed += stride)
        body(static_cast<int32_t>(packed >> 16), static_cast<int32_t>((packed >> 8) & 0xFF),
             static_cast<int32_t>(packed & 0xFF));
}

// A byte that went through a fraction and back truncates, so it may come back one lower
// but never higher.
bool SameOrOneLower(int32_t original, int32_t back)
{
    // For the channel's own value 0 this also allows -1, which a uint8_t result can never hold, so
    // 0 must come back exactly.
    return back == original || back == original - 1;
}

// The grey levels whose fraction k/255, scaled back by 255, lands just under k.
const std::vector<int32_t> kGreysThatDrop = {33,  37,  41,  45,  49,  53,  57,  61,  66,  74,  82,  90,
                                             98,  106, 114, 122, 132, 148, 164, 180, 196, 212, 228, 244};

// Each round trip widens the uint8_t outputs back into Rgb so sweeps can compare them with the int
// inputs.
Rgb HsvRoundTrip(Rgb c)
{
    double h, s, v;
    uint8_t r, g, b;
    RgbToHsv(c.r, c.g, c.b, h, s, v);
    HsvToRgb(h, s, v, r, g, b);
    return {r, g, b};
}

Rgb HslRoundTrip(Rgb c)
{
    double h, s, l;
    uint8_t r, g, b;
    RgbToHsl(c.r, c.g, c.b, h, s, l);
    HslToRgb(h, s, l, r, g, b);
    return {r, g, b};
}

Rgb LabRoundTrip(Rgb c)
{
    double l, a, bb;
    uint8_t r, g, b;
    RgbToLab(c.r, c.g, c.b, l, a, bb);
    LabToRgb(l, a, bb, r, g, b);
    return {r, g, b};
}

Rgb CmykRoundTrip(Rgb c)
{
    double C, M, Y, K;
    uint8_t r, g, b;
    RgbToCmyk(c.r, c.g, c.b, C, M, Y, K);
    CmykToRgb(C, M, Y, K, r, g, b);
    return {r, g, b};
}

void ExpectRgb(Rgb expected, uint8_t r, uint8_t g, uint8_t b)
{
    EXPECT_EQ(expected.r, r);
    EXPECT_EQ(expected.g, g);
    EXPECT_EQ(expected.b, b);
}

// ---------------------------------------------------------------------------------------------
// RGB to HSV and HSL

struct ForwardCase {
    // Input colour, then the expected HSV and HSL triples, compared to within 1e-12.
    Rgb in;
    double hsvHue, hsvSaturation, hsvValue;
    double hslHue, hslSaturation, hslLightness;
};

TEST(ColorModels, RgbToHsvAndHslOfKnownColours)
{
    // Red is largest and green second, so hue is 60 times (g - b) / (max - min), about 30.12
    // degrees.
    const double orangeHue = 128.0 / 255 * 60; // green rises from red
    // Blue second gives (g - b) / (max - min) of -128/255, a hue of about -30.12, expected after
    // adding 360.
    const double roseHue = 360 - 128.0 / 255 * 60; // a negative hue wrapped up by 360
    // Greys expect HSV hue -1 but HSL hue 0, so the two models mark an undefined hue differently.
    const ForwardCase cases[] = {
        {{255, 255, 255}, -1, 0, 1, 0, 0, 1},
        {{0, 0, 0}, -1, 0, 0, 0, 0, 0},
        {{128, 128, 128}, -1, 0, 128.0 / 255, 0, 0, 128.0 / 255},
        {{255, 0, 0}, 0, 1, 1, 0, 1, 0.5},
        {{0, 255, 0}, 120, 1, 1, 120, 1, 0.5},
        {{0, 0, 255}, 240, 1, 1, 240, 1, 0.5},
        {{255, 128, 0}, orangeHue, 1, 1, orangeHue, 1, 0.5},
        {{255, 0, 128}, roseHue, 1, 1, roseHue, 1, 0.5},
        // Dark and light colours take the two saturation formulas of HSL.
        {{128, 64, 64}, 0, 0.5, 128.0 / 255, 0, 1.0 / 3, 96.0 / 255},
        {{255, 192, 192}, 0, 63.0 / 255, 1, 0, 1, 447.0 / 510},
    };
    // Case (255,192,192) has lightness 447/510, above one half, so saturation is (63/255) / (2 -
    // 447/255) = 1, while (128,64,64) at 96/255 uses 64/192 = 1/3.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        double h, s, v;
        RgbToHsv(c.in.r, c.in.g, c.in.b, h, s, v);
        EXPECT_NEAR(c.hsvHue, h, 1e-12);
        EXPECT_NEAR(c.hsvSaturation, s, 1e-12);
        EXPECT_NEAR(c.hsvValue, v, 1e-12);
        // The v variable is reused for HSL lightness.
        RgbToHsl(c.in.r, c.in.g, c.in.b, h, s, v);
        EXPECT_NEAR(c.hslHue, h, 1e-12);
        EXPECT_NEAR(c.hslSaturation, s, 1e-12);
        EXPECT_NEAR(c.hslLightness, v, 1e-12);
    }
}

// ---------------------------------------------------------------------------------------------
// HSV and HSL to RGB

TEST(ColorModels, HsvAndHslToRgbVisitEverySector)
{
    // Full saturation; HSV at value 1 and HSL at lightness 0.5 give the same bytes, and a
    // half-way ramp of 0.5 truncates to 127.
    struct Case {
        // Hues 30, 90, through 330 sit mid-sector, where the rising or falling channel is 0.5
        // times 255, 127.5, truncated to 127.
        double hue;
        Rgb out;
    };
    // Hues 0 and 360 must both give pure red, so the full circle closes.
    const Case cases[] = {
        {0, {255, 0, 0}},      {30, {255, 127, 0}},  {90, {127, 255, 0}},   {150, {0, 255, 127}},
        {210, {0, 127, 255}},  {270, {127, 0, 255}}, {330, {255, 0, 127}},  {360, {255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        uint8_t r, g, b;
        HsvToRgb(c.hue, 1, 1, r, g, b);
        ExpectRgb(c.out, r, g, b);
        HslToRgb(c.hue, 1, 0.5, r, g, b);
        ExpectRgb(c.out, r, g, b);
    }
}

TEST(ColorModels, Hue360IsHue0)
{
    // The inner loop value serves as HSV value and then as HSL lightness.
    for (const double s : {0.25, 0.6, 1.0}) {
        for (const double v : {0.3, 0.77, 1.0}) {
            uint8_t r0, g0, b0, r1, g1, b1;
            HsvToRgb(0, s, v, r0, g0, b0);
            HsvToRgb(360, s, v, r1, g1, b1);
            ExpectRgb({r0, g0, b0}, r1, g1, b1);
            HslToRgb(0, s, v, r0, g0, b0);
            HslToRgb(360, s, v, r1, g1, b1);
            ExpectRgb({r0, g0, b0}, r1, g1, b1);
        }
    }
}

TEST(ColorModels, ZeroSaturationIgnoresHueAndTruncates)
{
    struct Case {
        // Each level is a fraction; the expected byte is level times 255 truncated, such as 0.999
        // to 254.
        double level;
        int32_t byte;
    };
    // A byte's fraction scaled back by 255 can land just under the byte (33 does, 128 not).
    const Case cases[] = {{0, 0},     {0.5, 127}, {0.999, 254}, {1, 255}, {128 * (1.0 / 255), 128},
                          {33 * (1.0 / 255), 32}};
    for (const auto& c : cases) {
        // Hue -1 is the grey marker RgbToHsv produces, so it must be accepted too.
        for (const double hue : {-1.0, 0.0, 200.0, 360.0}) {
            SCOPED_TRACE(testing::Message() << c.level << " hue " << hue);
            uint8_t r, g, b;
            HsvToRgb(hue, 0, c.level, r, g, b);
            ExpectRgb({c.byte, c.byte, c.byte}, r, g, b);
            HslToRgb(hue, 0, c.level, r, g, b);
            ExpectRgb({c.byte, c.byte, c.byte}, r, g, b);
        }
    }
}

// Also pins how each converter saturates out-of-range values rather than letting them wrap.
TEST(ColorModels, OutOfRangeInputsStayBytes)
{
    // Callers clamp first; without that the bytes still saturate instead of wrapping.
    uint8_t r, g, b;
    // Value 1.5 scales to 382.5, which saturates to 255.
    HsvToRgb(0, 0, 1.5, r, g, b);
    ExpectRgb({255, 255, 255}, r, g, b);
    HslToRgb(0, 0, -0.5, r, g, b);
    ExpectRgb({0, 0, 0}, r, g, b);
    // Cyan -1 scales red to 510, magenta 2 gives -255, and a NaN yellow is expected to yield blue
    // 0.
    CmyToRgb(-1, 2, std::numeric_limits<double>::quiet_NaN(), r, g, b);
    ExpectRgb({255, 0, 0}, r, g, b);
    // A hue outside 0..360 reaches no sector: every channel carries the saturation.
    for (const double hue : {-30.0, 400.0, 1e300}) {
        HsvToRgb(hue, 0.5, 1, r, g, b);
        ExpectRgb({127, 127, 127}, r, g, b);
    }
}

// ---------------------------------------------------------------------------------------------
// Single-precision HSL

TEST(ColorModels, FloatHslKeepsSinglePrecision)
{
    // Hues that differ in the last bits if 1/6 were a double, or 1/3 a float.
    struct ToHsl {
        // Expected hues are exact single-precision values; EXPECT_EQ demands bit-for-bit equality.
        Rgb in;
        float hue;
    };
    const ToHsl toHsl[] = {
        {{0, 5, 14}, 0x1.b5249p+7f},
        {{0, 5, 35}, 0x1.cedb7p+7f},
        {{9, 10, 0}, 0x1.07fffcp+6f}, // just under 66
        {{9, 15, 0}, 0x1.4ffff8p+6f},
    };
    for (const auto& c : toHsl) {
        float h, s, l;
        // Inputs are divided by 255 in float, matching the rounding the expected hues were taken
        // from.
        RgbToHslF(c.in.r / 255.0f, c.in.g / 255.0f, c.in.b / 255.0f, h, s, l);
        EXPECT_EQ(c.hue, h) << c.in.r << "," << c.in.g << "," << c.in.b;
    }
    // Channels that differ in the last bits if p and q were doubles.
    struct FromHsl {
        // Every field is a float so the expected channels are checked bit-for-bit against
        // single-precision arithmetic.
        float hue, saturation, lightness;
        float r, g, b;
    };
    const FromHsl fromHsl[] = {
        {0x1.82f812p+5f, 0x1.b1e2d6p-1f, 0x1.870d78p-1f, 0x1.ed8c2cp-1f, 0x1.c5d14ap-1f, 0x1.208ec4p-1f},
        {0x1.6f4ca6p+6f, 0x1.fb5356p-2f, 0x1.cc4762p-2f, 0x1.be6858p-2f, 0x1.582898p-1f, 0x1.d07b28p-3f},
        {0x1.d5259ep+7f, 0x1.93d38cp-1f, 0x1.8072e8p-4f, 0x1.44e67p-6f, 0x1.10259cp-5f, 0x1.57d61ap-3f},
    };
    for (const auto& c : fromHsl) {
        float r, g, b;
        HslToRgbF(c.hue, c.saturation, c.lightness, r, g, b);
        EXPECT_EQ(c.r, r) << c.hue;
        EXPECT_EQ(c.g, g) << c.hue;
        EXPECT_EQ(c.b, b) << c.hue;
    }
}

TEST(ColorModels, HueRampBringsTheAngleIntoRangeOnce)
{
    // With p 0.25 and q 0.75, halfway up or down the ramp gives 0.5.
    const float p = 0.25f, q = 0.75f;
    struct Case {
        float angle, out;
    };
    // Angles below 0 or above 360 appear only one wrap away: -90 acts as 270 and gives p, 390 as
    // 30, 480 as 120 and -150 as 210.
    const Case cases[] = {
        {-90, p},   {0, p},   {30, 0.5f}, {60, q},   {179, q},  {210, 0.5f},
        {240, p},   {359, p}, {390, 0.5f}, {480, q}, {-150, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.out, HueRamp(p, q, c.angle)) << c.angle;
}

TEST(ColorModels, FloatHslGreyKeepsItsLightness)
{
    // A grey must reproduce 0.3f exactly in both directions, with no rounding through a hue.
    float h, s, l, r, g, b;
    RgbToHslF(0.3f, 0.3f, 0.3f, h, s, l);
    EXPECT_EQ(0.0f, h);
    EXPECT_EQ(0.0f, s);
    EXPECT_EQ(0.3f, l);
    HslToRgbF(123.0f, 0.0f, 0.3f, r, g, b);
    EXPECT_EQ(0.3f, r);
    EXPECT_EQ(0.3f, g);
    EXPECT_EQ(0.3f, b);
}

// ---------------------------------------------------------------------------------------------
// XYZ and Lab

TEST(ColorModels, LabOfKnownColours)
{
    double l, a, bb;
    RgbToLab(255, 255, 255, l, a, bb);
    // White's a and b get tolerances of 0.01 and 0.02, because RgbToXyz's white (95.05, 100,
    // 108.9) differs from LabToXyz's (95.047, 100, 108.883).
    EXPECT_NEAR(100, l, 1e-9);
    EXPECT_NEAR(0, a, 0.01);
    EXPECT_NEAR(0, bb, 0.02);
    RgbToLab(255, 0, 0, l, a, bb);
    EXPECT_NEAR(53.2329, l, 1e-4);
    EXPECT_NEAR(80.1093, a, 1e-4);
    EXPECT_NEAR(67.2201, bb, 1e-4);
    RgbToLab(0, 0, 255, l, a, bb);
    EXPECT_NEAR(32.3026, l, 1e-4);
    EXPECT_NEAR(79.1967, a, 1e-4);
    EXPECT_NEAR(-107.8637, bb, 1e-4);
    RgbToLab(0, 0, 0, l, a, bb);
    EXPECT_NEAR(0, l, 1e-12);

    double x, y, z;
    RgbToXyz(255, 255, 255, x, y, z);
    EXPECT_NEAR(95.05, x, 1e-9);
    EXPECT_NEAR(100, y, 1e-9);
    EXPECT_NEAR(108.9, z, 1e-9);
    LabToXyz(100, 0, 0, x, y, z);
    EXPECT_NEAR(95.047, x, 1e-9);
    EXPECT_NEAR(100, y, 1e-9);
    EXPECT_NEAR(108.883, z, 1e-9);
    // Far below the curve's linear part XYZ would go negative; it stops at 0.
    LabToXyz(0, -500, 500, x, y, z);
    // Only x and z are checked; with a -500 and b 500 those are the channels pushed below zero.
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, z);
}

TEST(ColorModels, LabToRgbTruncatesAndClamps)
{
    struct Case {
        double l, a, b;
        Rgb out;
    };
    // Bytes truncate the scaled value and clamp to 0..255, so lightness -20 gives black and 400
    // gives white.
    const Case cases[] = {
        {100, 0, 0, {255, 255, 254}}, // red and green land above 255, blue just under
        {0, 0, 0, {0, 0, 0}},
        {100, 100, 100, {255, 146, 49}},
        {50, -128, 127, {0, 152, 0}},
        {60, 100, -120, {173, 57, 255}},
        {-20, 0, 0, {0, 0, 0}},
        {400, 0, 0, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.a << "," << c.b);
        uint8_t r, g, b;
        LabToRgb(c.l, c.a, c.b, r, g, b);
        ExpectRgb(c.out, r, g, b);
    }
}

// ---------------------------------------------------------------------------------------------
// CMYK

TEST(ColorModels, CmykOfKnownColours)
{
    struct Case {
        Rgb in;
        double c, m, y, k;
    };
    // Case (128,64,0) gives K = 127/255 and M = (1 - 64/255 - K) / (1 - K) = 64/128 = 0.5;
    // (51,51,51) gives K 0.8 and no ink.
    const Case cases[] = {
        {{0, 0, 0}, 0, 0, 0, 1},
        {{255, 255, 255}, 0, 0, 0, 0},
        {{255, 0, 0}, 0, 1, 1, 0},
        {{128, 64, 0}, 0, 0.5, 1, 127.0 / 255},
        {{51, 51, 51}, 0, 0, 0, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        double C, M, Y, K;
        RgbToCmyk(c.in.r, c.in.g, c.in.b, C, M, Y, K);
        EXPECT_NEAR(c.c, C, 1e-12);
        EXPECT_NEAR(c.m, M, 1e-12);
        EXPECT_NEAR(c.y, Y, 1e-12);
        EXPECT_NEAR(c.k, K, 1e-12);
    }
    uint8_t r, g, b;
    CmykToRgb(0.3, 0.6, 0.9, 1, r, g, b); // full black hides the inks
    ExpectRgb({0, 0, 0}, r, g, b);
    CmykToRgb(0, 0, 0, 0, r, g, b);
    ExpectRgb({255, 255, 255}, r, g, b);
    // Red is 255 times 1 times 0.5, 127.5, and green 255 times 0.5 times 0.5, 63.75, both
    // truncated.
    CmykToRgb(0, 0.5, 1, 0.5, r, g, b);
    ExpectRgb({127, 63, 0}, r, g, b);
}

// ---------------------------------------------------------------------------------------------
// Every colour

TEST(ColorModels, GreysThroughEachModel)
{
    for (int32_t k = 0; k < 256; ++k) {
        SCOPED_TRACE(k);
        // Listed greys come back one lower through HSV and HSL; all others return unchanged.
        const bool drops = std::find(kGreysThatDrop.begin(), kGreysThatDrop.end(), k) != kGreysThatDrop.end();
        const int32_t back = drops ? k - 1 : k;
        const Rgb grey{k, k, k};
        const Rgb hsv = HsvRoundTrip(grey);
        ExpectRgb({back, back, back}, hsv.r, hsv.g, hsv.b);
        const Rgb hsl = HslRoundTrip(grey);
        ExpectRgb({back, back, back}, hsl.r, hsl.g, hsl.b);
        const Rgb lab = LabRoundTrip(grey);
        // Lab must return every grey exactly, with no one-lower allowance.
        ExpectRgb(grey, lab.r, lab.g, lab.b);
        double h, s, v;
        RgbToHsv(k, k, k, h, s, v);
        // HSV marks every grey with hue -1, while HSL uses hue 0 and saturation 0.
        EXPECT_EQ(-1, h);
        RgbToHsl(k, k, k, h, s, v);
        EXPECT_EQ(0, h);
        EXPECT_EQ(0, s);
    }
}

TEST(ColorModels, HsvRoundTripOfEveryColour)
{
    // Table of what each grey level becomes after an HSV round trip, used as the reference for
    // each colour's largest channel.
    uint8_t greyBack[256];
    for (int32_t k = 0; k < 256; ++k)
        greyBack[k] = static_cast<uint8_t>(HsvRoundTrip({k, k, k}).r);
    // Faults are counted across the sweep; only the first five print details, then the total must
    // be zero.
    int64_t faults = 0;
    ForEachRgb(kSweepStride, [&](int32_t r, int32_t g, int32_t b) {
        double h, s, v;
        uint8_t r2, g2, b2;
        RgbToHsv(r, g, b, h, s, v);
        HsvToRgb(h, s, v, r2, g2, b2);
        const bool grey = r == g && g == b;
        // A chromatic colour must get a hue in [0, 360); 360 itself would fail here, unlike the
        // HSL sweep.
        const bool hueOk = grey ? h == -1 : h >= 0 && h < 360;
        // The largest channel comes back exactly as the grey of its level does.
        const bool maxOk = std::max({r2, g2, b2}) == greyBack[std::max({r, g, b})];
        if (!hueOk || s < 0 || s > 1 || !maxOk || !SameOrOneLower(r, r2) || !SameOrOneLower(g, g2) ||
            !SameOrOneLower(b, b2)) {
            if (++faults <= 5)
                ADD_FAILURE() << r << "," << g << "," << b << " -> " << +r2 << "," << +g2 << "," << +b2;
        }
    });
    EXPECT_EQ(0, faults);
}

TEST(ColorModels, HslRoundTripOfEveryColour)
{
    int64_t faults = 0;
    ForEachRgb(kSweepStride, [&](int32_t r, int32_t g, int32_t b) {
        double h, s, l;
        uint8_t r2, g2, b2;
        RgbToHsl(r, g, b, h, s, l);
        HslToRgb(h, s, l, r2, g2, b2);
        // HSL accepts a hue of exactly 360 and has no grey marker, since greys get hue 0.
        if (h < 0 || h > 360 || s < 0 || s > 1 || !SameOrOneLower(r, r2) || !SameOrOneLower(g, g2) ||
            !SameOrOneLower(b, b2)) {
            if (++faults <= 5)
                ADD_FAILURE() << r << "," << g << "," << b << " -> " << +r2 << "," << +g2 << "," << +b2;
        }
    });
    EXPECT_EQ(0, faults);
}

TEST(ColorModels, FloatHslRoundTripOfEveryColour)
{
    int64_t faults = 0;
    ForEachRgb(kSweepStride, [&](int32_t r, int32_t g, int32_t b) {
        const float in[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
        float h, s, l, out[3];
        RgbToHslF(in[0], in[1], in[2], h, s, l);
        HslToRgbF(h, s, l, out[0], out[1], out[2]);
        // Float HSL has no byte truncation, so each channel must return within 1e-6 of its input.
        bool ok = h >= 0 && h <= 360 && s >= 0 && s <= 1;
        for (int c = 0; c < 3; ++c)
            ok = ok && std::fabs(out[c] - in[c]) <= 1e-6f;
        if (!ok && ++faults <= 5)
            ADD_FAILURE() << r << "," << g << "," << b << " -> " << out[0] << "," << out[1] << "," << out[2];
    });
    EXPECT_EQ(0, faults);
}

TEST(ColorModels, LabAndCmykRoundTripsOfEveryColour)
{
    // Lab spends six powers per colour, so it takes a spread subset even when optimised.
    int64_t faults = 0;
    // Shared by both models so a failure message names which conversion produced it.
    const auto check = [&](const char* model, Rgb in, Rgb back) {
        if (!SameOrOneLower(in.r, back.r) || !SameOrOneLower(in.g, back.g) || !SameOrOneLower(in.b, back.b)) {
            if (++faults <= 5)
                ADD_FAILURE() << model << " " << in.r << "," << in.g << "," << in.b << " -> " << back.r << ","
                              << back.g << "," << back.b;
        }
    };
    // Multiplying by 13 keeps the stride odd, so each channel still takes every value.
    ForEachRgb(kSweepStride * 13, [&](int32_t r, int32_t g, int32_t b) { check("Lab", {r, g, b}, LabRoundTrip({r, g, b})); });
    // CMYK uses the plain sweep stride because it is cheap enough to cover every colour when
    // optimised.
    ForEachRgb(kSweepStride, [&](int32_t r, int32_t g, int32_t b) { check("CMYK", {r, g, b}, CmykRoundTrip({r, g, b})); });
    EXPECT_EQ(0, faults);
}

} // namespace
