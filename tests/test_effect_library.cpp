// Our imaging library's effect functions: colour blurs, sharpening, saturation, contrast mask,
// noise, scribble, transforms and the emboss effect of the effect scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "imaging/lib/blur.h"
#include "imaging/lib/color_adjust.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/noise.h"
#include "imaging/lib/scribble.h"
#include "imaging/lib/sharpen.h"
#include "imaging/lib/transform.h"

namespace {

// Owns a packed pixel buffer: rows stored top to bottom, with each pixel's channels next to each
// other. The tests call the library through view() and read results back from bytes, so they rely
// on the view addressing this same buffer. Copying a Picture gives it a buffer of its own.
struct Picture {
    int32_t width, height, bpp;
    std::vector<uint8_t> bytes;
    // The size_t cast keeps width × height × bpp from overflowing int32 before the vector is
    // sized. Every byte starts as fill.
    Picture(int32_t w, int32_t h, int32_t b, uint8_t fill = 0) : width(w), height(h), bpp(b), bytes(size_t(w) * h * b, fill) {}
    ImageView view() { return packed_image(bytes.data(), width, height, bpp); }
    // The byte index is (y × width + x) × bpp + c. For example, in a 37-wide 4-bpp picture, (2, 1,
    // 3) is (37 + 2) × 4 + 3 = 159. Nothing checks bounds, so callers must keep x, y and c in
    // range.
    uint8_t& at(int32_t x, int32_t y, int32_t c) { return bytes[(size_t(y) * width + x) * bpp + c]; }
};

// A picture with structure in every channel: gradients, a disc and a checker.
Picture test_picture(int32_t w, int32_t h, int32_t bpp)
{
    Picture p(w, h, bpp);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The disc test is squared distance < w·h/16. For the 32×16 picture that threshold is
            // 32, a radius of about 5.6 pixels.
            const bool disc = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < w * h / 16;
            // Channel 0 ramps from 0 at x = 0 to 255 at x = w − 1. This divides by w − 1, and the
            // alpha line divides by h − 1, so both sizes must exceed 1.
            p.at(x, y, 0) = uint8_t(x * 255 / (w - 1));
            p.at(x, y, 1) = uint8_t(disc ? 220 : 40);
            // A checker of 4×4-pixel cells alternating between 200 and 30.
            p.at(x, y, 2) = uint8_t(((x / 4 + y / 4) % 2) ? 200 : 30);
            // Only 4-bpp pictures get alpha. It falls from 255 on the top row to 0 on the bottom
            // row and does not vary along a row.
            if (bpp == 4)
                p.at(x, y, 3) = uint8_t(255 - y * 255 / (h - 1));
        }
    return p;
}

// Totals one channel over every pixel in a double, so 8-bit values cannot overflow. The blur test
// uses it to compare total brightness before and after.
double channel_sum(Picture& p, int32_t c)
{
    double s = 0;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            s += p.at(x, y, c);
    return s;
}

// Both blur paths: the sampled kernel and the three boxes of the approximate flag.
struct BlurCase {
    double sigma;
    // Passed unchanged to gaussian_blur. The cases use 15 and 271, which differ only in bit 256.
    int32_t flags;
};
class ColourBlur : public ::testing::TestWithParam<BlurCase> {};

TEST_P(ColourBlur, KeepsUniformPicturesAndTheMeanAndSpreadsAPointSymmetrically)
{
    const auto [sigma, flags] = GetParam();
    // Every byte is 173. Any loss at the borders or in normalising would change some byte, so the
    // output must match byte for byte.
    Picture flat(37, 29, 4, 173), out(37, 29, 4);
    ASSERT_TRUE(gaussian_blur(flat.view(), out.view(), sigma, flags));
    EXPECT_EQ(out.bytes, flat.bytes);

    // A point in the middle of a large picture: the sum survives (within rounding) and the
    // spread is the same on every side.
    Picture point(161, 161, 4, 0), spread(161, 161, 4);
    for (int32_t c = 0; c < 4; ++c)
        point.at(80, 80, c) = 255;
    // big starts as a copy of point and is then cleared, so point serves only as its shape. The
    // lit area is a 21×21 square from 70 to 90, centred on (80, 80).
    Picture big = point;
    for (auto& b : big.bytes)
        b = 0;
    for (int32_t y = 70; y < 91; ++y)
        for (int32_t x = 70; x < 91; ++x)
            for (int32_t c = 0; c < 4; ++c)
                big.at(x, y, c) = 255;
    ASSERT_TRUE(gaussian_blur(big.view(), spread.view(), sigma, flags));
    // The tolerance is 1% of 441 × 255 = 112455, about 1125 levels.
    EXPECT_NEAR(channel_sum(spread, 1), channel_sum(big, 1), channel_sum(big, 1) * 0.01);
    // The picture is 161 wide with its centre at 80, so it is symmetric about the centre, borders
    // included. Even when sigma 25 reaches the edges, equal distances left, right, up and down
    // must give identical bytes. d runs 0, 3, …, 39, so reads stay within 41 to 119.
    for (int32_t d = 0; d < 40; d += 3)
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t right = spread.at(80 + d, 80, c);
            EXPECT_EQ(right, spread.at(80 - d, 80, c)) << d;
            EXPECT_EQ(right, spread.at(80, 80 + d, c)) << d;
            EXPECT_EQ(right, spread.at(80, 80 - d, c)) << d;
        }
}

// Sigma 6 runs with both flag values, so the two paths are checked at the same width.
INSTANTIATE_TEST_SUITE_P(Paths, ColourBlur,
                         ::testing::Values(BlurCase{0.7, 15}, BlurCase{2.0, 271}, BlurCase{6.0, 15}, BlurCase{6.0, 271},
                                           BlurCase{25.0, 271}));

TEST(ColourBlurRules, GrowsWithSigmaKeepsUnselectedChannelsAndRunsInPlace)
{
    // The width of a blurred step grows with sigma.
    Picture step(200, 8, 4, 0);
    // Columns 100 to 199 are white and the rest black, giving one vertical step per row.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 100; x < 200; ++x)
            for (int32_t c = 0; c < 4; ++c)
                step.at(x, y, c) = 255;
    int32_t previous = 0;
    // ramp counts row-4 pixels strictly between 12 and 243. It must rise at each larger sigma, and
    // at sigma 1 it must already be above zero.
    for (double sigma : {1.0, 3.0, 8.0, 20.0}) {
        Picture out(200, 8, 4);
        ASSERT_TRUE(gaussian_blur(step.view(), out.view(), sigma, 271));
        int32_t ramp = 0;
        for (int32_t x = 0; x < 200; ++x)
            ramp += out.at(x, 4, 0) > 12 && out.at(x, 4, 0) < 243;
        EXPECT_GT(ramp, previous) << sigma;
        previous = ramp;
    }

    // Flags 7 leave alpha alone; blurring in place gives what a separate destination gets.
    Picture pic = test_picture(50, 40, 4), apart(50, 40, 4);
    // The alpha ramp runs vertically, so any blur of alpha would change column 9. Equal bytes show
    // flags 7 left it alone.
    ASSERT_TRUE(gaussian_blur(pic.view(), apart.view(), 3.0, 7));
    for (int32_t y = 0; y < 40; ++y)
        EXPECT_EQ(apart.at(9, y, 3), pic.at(9, y, 3));
    Picture inPlace = pic;
    // The in-place result must equal the separate one. That means the blur may not read source
    // pixels it has already overwritten.
    ASSERT_TRUE(gaussian_blur(inPlace.view(), inPlace.view(), 3.0, 7));
    EXPECT_EQ(inPlace.bytes, apart.bytes);

    // Bad input writes nothing.
    Picture small(4, 4, 4, 9);
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)})
        EXPECT_FALSE(gaussian_blur(pic.view(), apart.view(), bad, 271));
    // A 4×4 destination for a 50×40 source is refused. The check that follows confirms all 64
    // bytes (4·4·4) still hold 9.
    EXPECT_FALSE(gaussian_blur(pic.view(), small.view(), 2.0, 271));
    EXPECT_EQ(small.bytes, std::vector<uint8_t>(64, 9));
}

TEST(Bilateral, SmoothsFlatAreasButKeepsStrongEdges)
{
    // Two flat halves (40 and 200) with noise of a few levels: the noise goes, the edge stays.
    for (int32_t radius : {2, 6, 40}) {
        Picture pic(64, 16, 3), out(64, 16, 3);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 64; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    pic.at(x, y, c) = uint8_t((x < 32 ? 40 : 200) + ((x * 7 + y * 3 + c) % 5) - 2);
        ASSERT_TRUE(bilateral_filter(pic.view(), out.view(), radius, 0, 25.0, 263)) << radius;
        for (int32_t y = 0; y < 16; ++y) {
            // Columns 31 and 32 lie on either side of the step. They must stay within 2 of their
            // own level even at radius 40, which spans the whole 64-pixel width.
            EXPECT_NEAR(out.at(31, y, 0), 40, 2) << radius;
            EXPECT_NEAR(out.at(32, y, 0), 200, 2) << radius;
            // Within 1 of 40, while the input ripple reaches ±2, so flat areas must come out
            // smoother than they went in.
            EXPECT_NEAR(out.at(10, y, 1), 40, 1) << radius;
        }
    }
    Picture pic(8, 8, 3, 5), out(8, 8, 3);
    // Unlike gaussian_blur, this refuses a destination that is the source itself. A negative
    // radius and a NaN are refused as well.
    EXPECT_FALSE(bilateral_filter(pic.view(), pic.view(), 2, 0, 25.0, 263));
    EXPECT_FALSE(bilateral_filter(pic.view(), out.view(), -1, 0, 25.0, 263));
    EXPECT_FALSE(bilateral_filter(pic.view(), out.view(), 2, 0, NAN, 263));
}

TEST(Sharpen, ThreeByThreeRuleAndWideSharpen)
{
    // A lone bright pixel on grey: centre (1 + 8k) times, neighbours pulled down by k.
    Picture pic(5, 5, 3, 100), out(5, 5, 3);
    pic.at(2, 2, 0) = 150;
    // Per the expectations below, amount 50 acts as k = 0.5.
    ASSERT_TRUE(sharpen_3x3(pic.view(), out.view(), 50, 7));
    EXPECT_EQ(out.at(2, 2, 0), 255);       // 150 + 0.5 x 8 x 50, clamped
    EXPECT_EQ(out.at(1, 2, 0), 75);        // 100 - 0.5 x 50
    EXPECT_EQ(out.at(2, 2, 1), 100);       // flat channel unchanged
    ASSERT_TRUE(sharpen_3x3(pic.view(), out.view(), 50, 2));
    EXPECT_EQ(out.at(2, 2, 0), 150);       // channel 0 not selected
    // Amount 0 must return the input exactly.
    ASSERT_TRUE(sharpen_3x3(pic.view(), out.view(), 0, 7));
    EXPECT_EQ(out.bytes, pic.bytes);

    Picture wide(9, 9, 4, 100), wout(9, 9, 4);
    wide.at(4, 4, 1) = 120;
    // The raised pixel must get brighter and its neighbour darker. Corner (0, 0) lies four pixels
    // from the peak on each axis, beyond radius 1, so it stays at 100.
    ASSERT_TRUE(sharpen_by_radius(wide.view(), wout.view(), 1, 1.0, 15));
    EXPECT_GT(wout.at(4, 4, 1), 120);
    EXPECT_LT(wout.at(3, 4, 1), 100);
    EXPECT_EQ(wout.at(0, 0, 1), 100);
    // Amount 0.0 is an exact identity even at radius 3.
    ASSERT_TRUE(sharpen_by_radius(wide.view(), wout.view(), 3, 0.0, 15));
    EXPECT_EQ(wout.bytes, wide.bytes);
    // In-place sharpening is refused.
    EXPECT_FALSE(sharpen_3x3(pic.view(), pic.view(), 50, 7));
}

TEST(Saturation, FactorOneIsIdentityZeroIsGreyAndAlphaStays)
{
    Picture pic = test_picture(32, 16, 4);
    Picture same = pic;
    // Factor 1 must cause no rounding drift at all.
    ASSERT_TRUE(modify_saturation(same.view(), 1.0));
    EXPECT_EQ(same.bytes, pic.bytes);

    Picture grey = pic;
    // Factor 0 makes all three colour channels equal in each pixel, while alpha must match the
    // original.
    ASSERT_TRUE(modify_saturation(grey.view(), 0.0));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            EXPECT_EQ(grey.at(x, y, 0), grey.at(x, y, 1));
            EXPECT_EQ(grey.at(x, y, 1), grey.at(x, y, 2));
            EXPECT_EQ(grey.at(x, y, 3), pic.at(x, y, 3));
        }

    // Above 1 colours move away from their grey; greys stay.
    Picture pix(2, 1, 3);
    // The first pixel (150, 100, 100) leans red; the second (90, 90, 90) is already grey.
    const uint8_t start[6] = {150, 100, 100, 90, 90, 90};
    std::copy(start, start + 6, pix.bytes.begin());
    // Factor 2 pushes the red channel up and the others down. The grey pixel has no distance from
    // its own grey, so it keeps 90.
    ASSERT_TRUE(modify_saturation(pix.view(), 2.0));
    EXPECT_GT(pix.at(0, 0, 0), 150);
    EXPECT_LT(pix.at(0, 0, 1), 100);
    EXPECT_EQ(pix.at(1, 0, 0), 90);
    EXPECT_FALSE(modify_saturation(pix.view(), NAN));
}

TEST(ContrastMask, LiftsShadowsHoldsHighlightsKeepsMidGrey)
{
    // All four channels, alpha included, are 50 on the left half and 210 on the right.
    Picture pic(40, 10, 4, 0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 40; ++x)
            for (int32_t c = 0; c < 4; ++c)
                pic.at(x, y, c) = uint8_t(x < 20 ? 50 : 210);
    for (int32_t mix : {kContrastMaskSoftLight, kContrastMaskOverlay}) {
        Picture out = pic;
        ASSERT_TRUE(contrast_mask(out.view(), mix, 2.0, 0));
        EXPECT_GT(out.at(2, 5, 0), 50) << mix;
        EXPECT_LT(out.at(37, 5, 0), 210) << mix;
        EXPECT_EQ(out.at(2, 5, 3), 50) << mix; // alpha untouched
    }
    // This argument combination must be refused.
    EXPECT_FALSE(contrast_mask(pic.view(), 0, 0.0, 0));
}

TEST(Noise, FixedSeedRepeatsOtherSeedDiffersAndMonochromeIsGrey)
{
    const Picture base(64, 32, 4, 128);
    Picture a = base, b = base, c = base;
    // Same arguments and seed 1234 twice must give identical bytes. Seed 1235 must give something
    // different.
    ASSERT_TRUE(add_gaussian_noise(a.view(), 4000, 0.0, false, 7, 1234));
    ASSERT_TRUE(add_gaussian_noise(b.view(), 4000, 0.0, false, 7, 1234));
    ASSERT_TRUE(add_gaussian_noise(c.view(), 4000, 0.0, false, 7, 1235));
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);

    // Deviation 4000 x 0.005 = 20 levels, mean kept; alpha (not selected) untouched.
    double sum = 0, squares = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const double d = a.at(x, y, 1) - 128.0;
            sum += d;
            squares += d * d;
            EXPECT_EQ(a.at(x, y, 3), 128);
        }
    // 2048 is 64 × 32 pixels. Around 128, a deviation of 20 rarely clips at 0 or 255, so clamping
    // barely shifts the mean or the spread.
    EXPECT_NEAR(sum / 2048, 0.0, 1.5);
    EXPECT_NEAR(std::sqrt(squares / 2048), 20.0, 2.0);

    Picture mono = base;
    // Monochrome must add the same offset to channels 0 to 2 of each pixel; row 3 is sampled.
    ASSERT_TRUE(add_gaussian_noise(mono.view(), 4000, 0.0, true, 7, 99));
    for (int32_t x = 0; x < 64; ++x)
        EXPECT_TRUE(mono.at(x, 3, 0) == mono.at(x, 3, 1) && mono.at(x, 3, 1) == mono.at(x, 3, 2));
    Picture none = base;
    // Amount 0 must leave every byte unchanged, even with flags 15.
    ASSERT_TRUE(add_gaussian_noise(none.view(), 0, 0.0, false, 15, 5));
    EXPECT_EQ(none.bytes, base.bytes);
}

TEST(Scribble, RepeatsAndDrawsDarkWhereThePictureIsDark)
{
    // Columns 0 to 29 are dark (20) and the rest white.
    Picture pic(60, 40, 3, 255), out(60, 40, 3), again(60, 40, 3);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t c = 0; c < 3; ++c)
                pic.at(x, y, c) = 20;
    // Two calls with the same arguments must match exactly.
    ASSERT_TRUE(scribble(pic.view(), out.view(), 0, false, 100));
    ASSERT_TRUE(scribble(pic.view(), again.view(), 0, false, 100));
    EXPECT_EQ(out.bytes, again.bytes);
    double dark = 0, light = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            dark += out.at(x, y, 0);
            light += out.at(x + 40, y, 0);
        }
    EXPECT_LT(dark, light);
    EXPECT_EQ(light, 255.0 * 800);
    // In place is refused.
    EXPECT_FALSE(scribble(pic.view(), pic.view(), 0, false, 50));
}

// Offsets move pixels exactly under each edge mode.
struct OffsetCase {
    // processEdge goes to process_transforms and offsetEdge to add_offset_transform. Only the
    // first character of expect is read.
    int32_t processEdge, offsetEdge;
    const char* expect; // per destination column: 'w' wrapped, 'r' repeated, 'b' background
};
class Offset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Offset, IsAnExactShiftWithEachEdgeMode)
{
    const auto [processEdge, offsetEdge, expect] = GetParam();
    Picture pic = test_picture(16, 12, 4), out(16, 12, 4);
    TransformSet set;
    // Offset (3, −2) means destination (x, y) reads source (x − 3, y + 2), as recomputed below.
    ASSERT_TRUE(add_offset_transform(set, 16, 12, 3, -2, offsetEdge));
    ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), processEdge, 0x11223344u));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            int32_t sx = x - 3, sy = y + 2;
            bool background = false;
            // Source falls outside only when x < 3 or y ≥ 10. Wrapping maps x = 1 to sx = −2 + 16
            // = 14. Repeating clamps to column 0 and row 11.
            if (sx < 0 || sy >= 12) {
                if (*expect == 'w')
                    sx = (sx + 16) % 16, sy %= 12;
                else if (*expect == 'r')
                    sx = std::max(sx, 0), sy = std::min(sy, 11);
                else
                    background = true;
            }
            for (int32_t c = 0; c < 4; ++c) {
                // Channel c takes byte c of the colour counting from the low end, so channel 0
                // expects 0x44.
                const uint8_t want = background ? uint8_t(0x11223344u >> (8 * c)) : pic.at(sx, sy, c);
                ASSERT_EQ(out.at(x, y, c), want) << x << "," << y << " c" << c;
            }
        }
}

// With offsetEdge 0 the process edge decides: 0 wraps, 1 repeats, 2 and 7 fill background.
// offsetEdge 1 and 2 force wrap and repeat despite process edge 2, and 3 forces background despite
// process edge 0.
INSTANTIATE_TEST_SUITE_P(EdgeModes, Offset,
                         ::testing::Values(OffsetCase{0, 0, "w"}, OffsetCase{1, 0, "r"}, OffsetCase{2, 0, "b"},
                                           OffsetCase{7, 0, "b"}, OffsetCase{2, 1, "w"}, OffsetCase{2, 2, "r"},
                                           OffsetCase{0, 3, "b"}));

TEST(Transforms, FlatOrZeroBumpIsIdentityAndASlopeDisplaces)
{
    Picture pic = test_picture(20, 14, 4), out(20, 14, 4);
    // The flat plane is a constant 90. The slope plane rises 10 per column.
    Picture flat(20, 14, 1, 90), slope(20, 14, 1);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x)
            slope.at(x, y, 0) = uint8_t(x * 10);
    // A plane with no gradient, or an amount of zero, must leave the picture byte-identical.
    for (auto [plane, amount] : {std::pair{&flat, 30.0}, std::pair{&slope, 0.0}}) {
        TransformSet set;
        ASSERT_TRUE(add_bump_displacement_transform(set, 20, 14, amount, plane->view()));
        ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), 2, 0));
        EXPECT_EQ(out.bytes, pic.bytes);
    }
    // Slope 20 / 255 per central difference, amount 25.5: every pixel reads 2 to its right.
    TransformSet set;
    ASSERT_TRUE(add_bump_displacement_transform(set, 20, 14, 25.5, slope.view()));
    ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), 1, 0));
    // The central difference is (x + 1) × 10 − (x − 1) × 10 = 20, and 20 / 255 × 25.5 = 2, so
    // column 5 reads column 7.
    EXPECT_EQ(out.at(5, 7, 0), pic.at(7, 7, 0));
    EXPECT_EQ(out.at(5, 7, 2), pic.at(7, 7, 2));

    // Empty set copies; a set made for another size, a mismatched image or NaN is refused.
    TransformSet empty;
    ASSERT_TRUE(process_transforms(empty, pic.view(), out.view(), 2, 0));
    EXPECT_EQ(out.bytes, pic.bytes);
    // set was built for 20×14, so adding a 21×14 offset to it is refused.
    EXPECT_FALSE(add_offset_transform(set, 21, 14, 1, 1, 0));
    EXPECT_FALSE(add_bump_displacement_transform(set, 20, 14, NAN, slope.view()));
    Picture other(21, 14, 4);
    // Processing a 21×14 picture with a 20×14 set is refused.
    EXPECT_FALSE(process_transforms(set, other.view(), other.view(), 2, 0));
}

TEST(EmbossEffect, FlatGroundUnderAnOverheadLightKeepsItsColourEdgesShade)
{
    Picture pic(24, 16, 4, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            // Left half 60, right half 180; green is half of each; alpha is 77 everywhere.
            const uint8_t v = x < 12 ? 60 : 180;
            pic.at(x, y, 0) = v, pic.at(x, y, 1) = uint8_t(v / 2), pic.at(x, y, 2) = v, pic.at(x, y, 3) = 77;
        }
    struct Case {
        double angle, elevation;
        int32_t mode;
    };
    for (const Case k : {Case{180, 90, 0}, Case{0, 45, 0}, Case{0, 45, 1}}) {
        Picture out = pic;
        EffectScript script;
        const int32_t i = add_script_effect(script, kEffectEmboss);
        ASSERT_GE(i, 0);
        // Slots 4, 5 and 7 take the case's angle, elevation and mode.
        set_script_effect_value(script, i, 3, 128);
        set_script_effect_value(script, i, 4, k.angle);
        set_script_effect_value(script, i, 5, k.elevation);
        set_script_effect_value(script, i, 7, k.mode);
        ASSERT_TRUE(run_effect_script(script, out.view()));
        // flat is sin(elevation): 1 at 90°, about 0.7071 at 45°. At 45°, mode 0 expects
        // lround(42.43) = 42 and mode 1 expects lround(180.3) = 180.
        const double flat = std::sin(k.elevation * M_PI / 180);
        const uint8_t expectFlat = uint8_t(std::lround((k.mode ? 255.0 : 60.0) * flat));
        EXPECT_EQ(out.at(3, 8, 0), expectFlat);
        // Alpha must stay 77.
        EXPECT_EQ(out.at(3, 8, 3), 77);
        if (k.elevation == 90)
            EXPECT_LT(out.at(12, 8, 0), 180); // the step's slope faces away from straight up
        else
            // Light from the right: the rising step (facing left) is darker than flat ground.
            EXPECT_LT(out.at(12, 8, 0), k.mode ? expectFlat : uint8_t(std::lround(180 * flat)));
    }
}

} // namespace
