// Transforms and quadrilateral warps: the pipeline's mappings and the projective warp in our
// imaging library, and the effect names that run them on the current layer.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "fixtures.h"

#include "imaging/lib/quad_warp.h"
#include "imaging/lib/transform.h"

namespace {

// ---- Library ----

struct Picture {
    // Packed 4-byte pixels in rows of exactly width pixels, so whole byte vectors compare.
    int32_t width, height;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h, uint8_t fill = 0) : width(w), height(h), bytes(size_t(w) * h * 4, fill) {}
    // The view wraps the same bytes, so writing through it changes the Picture.
    ImageView view() { return packed_image(bytes.data(), width, height, 4); }
    uint8_t& at(int32_t x, int32_t y, int32_t c) { return bytes[(size_t(y) * width + x) * 4 + c]; }
    // Copies the four channels so single pixels compare with EXPECT_EQ.
    std::array<uint8_t, 4> pixel(int32_t x, int32_t y) { return {at(x, y, 0), at(x, y, 1), at(x, y, 2), at(x, y, 3)}; }
};

// Every pixel different from its neighbours in some channel, so a move of one pixel shows.
Picture structured(int32_t w, int32_t h)
{
    // Channel 0 changes by 7 per column and 1 per row, so any one-pixel move, diagonal too,
    // changes it.
    Picture p(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            p.at(x, y, 0) = uint8_t(x * 7 + y);
            p.at(x, y, 1) = uint8_t(y * 11 + (x & 3) * 40);
            p.at(x, y, 2) = uint8_t((x * y) & 0xFF);
            p.at(x, y, 3) = uint8_t(255 - x);
        }
    return p;
}

using Add = std::function<bool(TransformSet&, int32_t w, int32_t h)>;
struct TransformCase {
    const char* name;
    Add none;   // the transform at no strength (or a radius of none)
    Add strong; // the same transform doing something
};

// The first lambda of each pair leaves the strength, amplitude, radius or wavelength at a value
// that moves nothing; the second moves pixels.
const TransformCase kTransforms[] = {
    {"elliptical", [](TransformSet& s, int32_t w, int32_t h) { return add_elliptical_transform(s, w, h, 0, 9, 0, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_elliptical_transform(s, w, h, 12, 9, 0, 0, 1); }},
    {"lens", [](TransformSet& s, int32_t w, int32_t h) { return add_lens_transform(s, w, h, -5, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_lens_transform(s, w, h, 12, 2, -1); }},
    {"marble", [](TransformSet& s, int32_t w, int32_t h) { return add_marble_transform(s, w, h, 0, 20, 20); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_marble_transform(s, w, h, 3, 20, 20); }},
    {"perlin", [](TransformSet& s, int32_t w, int32_t h) { return add_perlin_displacement_transform(s, w, h, 30, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_perlin_displacement_transform(s, w, h, 30, 6, 6); }},
    {"pinch", [](TransformSet& s, int32_t w, int32_t h) { return add_pinch_transform(s, w, h, 12, 0, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_pinch_transform(s, w, h, 12, 100, 0, 0); }},
    {"ripple", [](TransformSet& s, int32_t w, int32_t h) { return add_ripple_transform(s, w, h, 12, 4, 0, 0, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_ripple_transform(s, w, h, 12, 4, 2, 0, 0, 1); }},
    {"spin", [](TransformSet& s, int32_t w, int32_t h) { return add_spin_transform(s, w, h, 12, 0, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_spin_transform(s, w, h, 12, 90, 0, 0); }},
    {"spin wave", [](TransformSet& s, int32_t w, int32_t h) { return add_spin_wave_transform(s, w, h, 0, 90, 3, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_spin_wave_transform(s, w, h, 12, 90, 3, 0, 0); }},
    {"wave", [](TransformSet& s, int32_t w, int32_t h) { return add_wave_transform(s, w, h, 0, 8, 2); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_wave_transform(s, w, h, 2, 8, 2); }},
    {"zig zag", [](TransformSet& s, int32_t w, int32_t h) { return add_zig_zag_transform(s, w, h, 3, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_zig_zag_transform(s, w, h, 3, 8, 0); }},
    {"wow", [](TransformSet& s, int32_t w, int32_t h) { return add_wow_transform(s, w, h, 0, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_wow_transform(s, w, h, 6, 1); }},
    {"random", [](TransformSet& s, int32_t w, int32_t h) { return add_random_transform(s, w, h, 0); },
     [](TransformSet& s, int32_t w, int32_t h) { return add_random_transform(s, w, h, 2); }},
};

TEST(TransformPipeline, NoStrengthIsTheIdentityAndStrengthChangesThePicture)
{
    Picture pic = structured(31, 25), out(31, 25);
    for (const TransformCase& t : kTransforms) {
        SCOPED_TRACE(t.name);
        TransformSet set;
        ASSERT_TRUE(t.none(set, 31, 25));
        ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), 2, 0));
        // At no strength every byte must come through, which also rules out resampling blur.
        EXPECT_EQ(out.bytes, pic.bytes);
        // Cleared so the strong step is the only one in the set.
        clear_transforms(set);
        ASSERT_TRUE(t.strong(set, 31, 25));
        ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), 1, 0));
        EXPECT_NE(out.bytes, pic.bytes);
        // Deterministic: the same set gives the same picture.
        Picture again(31, 25);
        ASSERT_TRUE(process_transforms(set, pic.view(), again.view(), 1, 0));
        // Processing the same set twice must give identical bytes, the random transform included.
        EXPECT_EQ(again.bytes, out.bytes);
        // Composed after an offset of the whole width with wrapping, nothing changes either.
        ASSERT_TRUE(add_offset_transform(set, 31, 25, 31, 0, 1));
        ASSERT_TRUE(process_transforms(set, pic.view(), again.view(), 1, 0));
        EXPECT_EQ(again.bytes, out.bytes);
        // Another size, and parameters that are not numbers, are refused.
        EXPECT_FALSE(t.strong(set, 30, 25));
    }
    TransformSet set;
    // NaN and infinite amounts are refused when added.
    EXPECT_FALSE(add_marble_transform(set, 31, 25, NAN, 1, 1));
    EXPECT_FALSE(add_wave_transform(set, 31, 25, INFINITY, 4, 0));
    EXPECT_FALSE(add_perlin_displacement_transform(set, 31, 25, 10, NAN, 0));
}

// The circular transforms leave everything from their radius outward and their centre alone.
TEST(TransformPipeline, CircularTransformsKeepTheirCentreAndTheOutside)
{
    Picture pic = structured(41, 41), out(41, 41);
    const Add circular[] = {
        [](TransformSet& s, int32_t w, int32_t h) { return add_elliptical_transform(s, w, h, 10, 10, 0, 0, 0); },
        [](TransformSet& s, int32_t w, int32_t h) { return add_lens_transform(s, w, h, 10, 0, 0); },
        [](TransformSet& s, int32_t w, int32_t h) { return add_pinch_transform(s, w, h, 10, -100, 0, 0); },
        [](TransformSet& s, int32_t w, int32_t h) { return add_ripple_transform(s, w, h, 10, 3, 2, 0, 0, 1); },
        [](TransformSet& s, int32_t w, int32_t h) { return add_spin_wave_transform(s, w, h, 10, -180, 2, 0, 0); },
    };
    for (const Add& add : circular) {
        TransformSet set;
        ASSERT_TRUE(add(set, 41, 41));
        ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), 2, 0));
        int32_t changed = 0;
        for (int32_t y = 0; y < 41; ++y)
            for (int32_t x = 0; x < 41; ++x) {
                // Distance squared against 100 around (20, 20), so the radius itself counts as
                // outside and must stay unchanged.
                const bool outside = (x - 20) * (x - 20) + (y - 20) * (y - 20) >= 100;
                if (outside || (x == 20 && y == 20))
                    ASSERT_EQ(out.pixel(x, y), pic.pixel(x, y)) << x << "," << y;
                else
                    changed += out.pixel(x, y) != pic.pixel(x, y);
            }
        // More than 100 of the roughly 300 pixels inside the circle must change, so a transform
        // that does nothing fails.
        EXPECT_GT(changed, 100);
    }
}

TEST(TransformPipeline, SpinTurnsTheMiddleAndWavesMoveWholeRows)
{
    // A spin of 180 degrees over a radius far beyond the picture turns the pixels next to the
    // middle (d close to 0) by very nearly half a turn: they swap places.
    Picture pic = structured(21, 21), out(21, 21);
    TransformSet spin;
    // A radius of 100000 leaves every pixel of a 21 × 21 picture close to the centre, relative to
    // it.
    ASSERT_TRUE(add_spin_transform(spin, 21, 21, 100000, 180, 0, 0));
    ASSERT_TRUE(process_transforms(spin, pic.view(), out.view(), 2, 0));
    // (11, 10) reads its mirror (9, 10) through the middle (10, 10); likewise (10, 12) reads (10,
    // 8).
    EXPECT_EQ(out.pixel(11, 10), pic.pixel(9, 10));
    EXPECT_EQ(out.pixel(10, 12), pic.pixel(10, 8));

    // Amplitude 2, wavelength 4: row 1 reads 2 to the right, row 3 two to the left, even rows
    // stay. The zig zag of wavelength 8 reaches its amplitude at rows 2 and 6.
    Picture rows(16, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            rows.at(x, y, 0) = uint8_t(x * 10), rows.at(x, y, 3) = 255;
    Picture moved(16, 8);
    const auto shift_of = [&](int32_t y, int32_t x) { return (int32_t(moved.at(x, y, 0)) - x * 10) / 10; };
    TransformSet wave;
    ASSERT_TRUE(add_wave_transform(wave, 16, 8, 2, 4, 0));
    ASSERT_TRUE(process_transforms(wave, rows.view(), moved.view(), 1, 0));
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(shift_of(y, 5), y % 2 == 0 ? 0 : y % 4 == 1 ? 2 : -2) << y;
    TransformSet zig;
    ASSERT_TRUE(add_zig_zag_transform(zig, 16, 8, 3, 8, 0));
    ASSERT_TRUE(process_transforms(zig, rows.view(), moved.view(), 1, 0));
    EXPECT_EQ(shift_of(2, 5), 3);
    EXPECT_EQ(shift_of(4, 5), 0);
    EXPECT_EQ(shift_of(6, 5), -3);
    // Row 1 shifts 1.5, so column 5 reads 6.5, halfway between channel values 60 and 70.
    EXPECT_EQ(moved.at(5, 1, 0), 65); // half way up the zig: 1.5 pixels, read between two
}

// Where a destination pixel reads, at chosen points of a 41 × 41 picture (middle (20, 20)),
// worked out from each transform's formula by hand.
TEST(TransformPipeline, InverseMapsAtChosenPoints)
{
    // t is 22.5 degrees in radians, the turn both spin cases expect at distance 5 within radius
    // 10.
    const double pi = std::acos(-1.0), t = 22.5 * pi / 180; // a 90 degree spin at half its radius
    // In the wave case, (2, 6) moves x by 3 sin(2π·6/8) = -3 and y by 3 sin(2π·2/8) = 3, reading
    // (-1, 9). The offset case subtracts (-7, 30) without wrapping, so (3, 4) reads (10, -26). The
    // fading ripple reads 1 pixel out where the full one reads 2.
    const struct {
        const char* name;
        Add add;
        TransformPoint at, reads;
    } cases[] = {
        {"lens", [](TransformSet& s, int32_t w, int32_t h) { return add_lens_transform(s, w, h, 10, 0, 0); },
         {25, 20}, {20 + 5 * (1 - std::sqrt(0.75) / 2), 20}},
        {"lens off centre", [](TransformSet& s, int32_t w, int32_t h) { return add_lens_transform(s, w, h, 10, 3, -4); },
         {23, 11}, {23, 16 - 5 * (1 - std::sqrt(0.75) / 2)}},
        {"elliptical out", [](TransformSet& s, int32_t w, int32_t h) { return add_elliptical_transform(s, w, h, 12, 9, 0, 0, 0); },
         {26, 20}, {24, 20}},
        {"elliptical in", [](TransformSet& s, int32_t w, int32_t h) { return add_elliptical_transform(s, w, h, 12, 8, 0, 0, 1); },
         {20, 24}, {20, 20 + 8 * std::sqrt(0.5)}},
        {"pinch", [](TransformSet& s, int32_t w, int32_t h) { return add_pinch_transform(s, w, h, 10, 100, 0, 0); },
         {15, 20}, {20 - 5 * std::pow(std::sqrt(0.5), -0.9), 20}},
        {"ripple fading", [](TransformSet& s, int32_t w, int32_t h) { return add_ripple_transform(s, w, h, 10, 4, 2, 0, 0, 0); },
         {20, 25}, {20, 26}},
        {"ripple full", [](TransformSet& s, int32_t w, int32_t h) { return add_ripple_transform(s, w, h, 10, 4, 2, 0, 0, 1); },
         {20, 25}, {20, 27}},
        {"spin", [](TransformSet& s, int32_t w, int32_t h) { return add_spin_transform(s, w, h, 10, 90, 0, 0); },
         {25, 20}, {20 + 5 * std::cos(t), 20 - 5 * std::sin(t)}},
        {"spin wave", [](TransformSet& s, int32_t w, int32_t h) { return add_spin_wave_transform(s, w, h, 10, 90, 1, 0, 0); },
         {25, 20}, {20 + 5 * std::cos(-t), 20 - 5 * std::sin(-t)}},
        {"wow turns", [](TransformSet& s, int32_t w, int32_t h) { return add_wow_transform(s, w, h, 8, 0); },
         {22, 20}, {20 + 2 * std::cos(0.25), 20 - 2 * std::sin(0.25)}},
        {"wow pushes", [](TransformSet& s, int32_t w, int32_t h) { return add_wow_transform(s, w, h, 8, 1); },
         {20, 22}, {20, 23}},
        {"wave both", [](TransformSet& s, int32_t w, int32_t h) { return add_wave_transform(s, w, h, 3, 8, 2); },
         {2, 6}, {-1, 9}},
        {"zig zag columns", [](TransformSet& s, int32_t w, int32_t h) { return add_zig_zag_transform(s, w, h, 4, 8, 1); },
         {5, 10}, {5, 8}},
        {"offset", [](TransformSet& s, int32_t w, int32_t h) { return add_offset_transform(s, w, h, -7, 30, 0); },
         {3, 4}, {10, -26}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TransformSet set;
        ASSERT_TRUE(k.add(set, 41, 41));
        // Each add must produce exactly one step, so steps[0] is the transform under test.
        ASSERT_EQ(set.steps.size(), 1u);
        // inverse maps a destination point to where it reads, with no sampling or edge handling,
        // hence the 1e-9 tolerance.
        const TransformPoint p = set.steps[0].inverse(k.at);
        EXPECT_NEAR(p.x, k.reads.x, 1e-9);
        EXPECT_NEAR(p.y, k.reads.y, 1e-9);
    }
}

// Positions a transform moves past the picture's edge, whole and half a pixel out, under each
// processing edge mode: wrap reads the far side, repeat the edge pixel, background the colour.
TEST(TransformPipeline, PositionsPastTheEdgeFollowTheEdgeMode)
{
    constexpr int32_t w = 12, h = 4;
    Picture pic = structured(w, h), out(w, h);
    // The background word holds channel 0 in its low byte, so 0x11223344 appears as 44 33 22 11 in
    // a pixel.
    const uint32_t background = 0x11223344;
    const std::array<uint8_t, 4> fill = {0x44, 0x33, 0x22, 0x11};
    // Equal bilinear weights: in effect (a + b + 1) / 2, so 10 and 13 give 12.
    const auto mix = [](std::array<uint8_t, 4> a, std::array<uint8_t, 4> b) {
        std::array<uint8_t, 4> m{};
        for (size_t ch = 0; ch < 4; ++ch)
            m[ch] = uint8_t((a[ch] * 128 * 256 + b[ch] * 128 * 256 + 32768) >> 16);
        return m;
    };
    // Rows move sideways by amplitude x sin(2 pi y / 4): row 1 reads to the right, row 3 to the left.
    for (const double amplitude : {2.0, 0.5})
        for (const int32_t edge : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "amplitude " << amplitude << " edge " << edge);
            TransformSet set;
            ASSERT_TRUE(add_wave_transform(set, w, h, amplitude, 4, 0));
            ASSERT_TRUE(process_transforms(set, pic.view(), out.view(), edge, background));
            const auto beyond = [&](int32_t x, int32_t y) {
                // A read outside the picture wraps in mode 0, clamps to the edge column in mode 1,
                // and gives the background in mode 2.
                return edge == 0 ? pic.pixel((x + w) % w, y) : edge == 1 ? pic.pixel(std::clamp(x, 0, w - 1), y) : fill;
            };
            if (amplitude == 2) {
                // Row 3 moves by -2, so its first two pixels read columns -2 and -1, past the left
                // edge.
                EXPECT_EQ(out.pixel(0, 3), beyond(-2, 3));
                EXPECT_EQ(out.pixel(1, 3), beyond(-1, 3));
                // Row 1 moves by +2, so the last pixel reads column 13, past the right edge.
                EXPECT_EQ(out.pixel(w - 1, 1), beyond(w + 1, 1));
                EXPECT_EQ(out.pixel(5, 3), pic.pixel(3, 3));
            } else {
                // At amplitude 0.5, row 3 reads half a pixel left, so pixel 0 blends outside
                // column -1 with column 0.
                EXPECT_EQ(out.pixel(0, 3), mix(beyond(-1, 3), pic.pixel(0, 3)));
                EXPECT_EQ(out.pixel(w - 1, 1), mix(pic.pixel(w - 1, 1), beyond(w, 1)));
            }
            // Row 0 has sine 0 and never moves.
            EXPECT_EQ(out.pixel(0, 0), pic.pixel(0, 0));
        }
}

// Corners in the order top left, top right, bottom right, bottom left, the order the Quad indexes
// below follow.
Quad rectangle(double left, double top, double right, double bottom)
{
    return {TransformPoint{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

TEST(QuadWarp, EqualQuadsCopyAndKnownMapsReadWhereTheyShould)
{
    Picture pic = structured(40, 30);
    const Quad whole = rectangle(0, 0, 39, 29);
    const Quad slanted = {TransformPoint{3, 1}, {36, 5}, {30, 27}, {2, 22}};
    Picture out(40, 30, 9);
    // Equal quads map each pixel onto itself, so the copy is exact.
    ASSERT_TRUE(warp_quadrilateral(pic.view(), out.view(), whole, whole));
    EXPECT_EQ(out.bytes, pic.bytes);
    out = Picture(40, 30, 9);
    // Pixels inside the slanted quad are copied, while those outside keep the fill of 9, as (39,
    // 0) shows.
    ASSERT_TRUE(warp_quadrilateral(pic.view(), out.view(), slanted, slanted));
    for (const auto& [x, y] : {std::pair{10, 10}, {30, 20}, {3, 2}, {20, 25}})
        EXPECT_EQ(out.pixel(x, y), pic.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(out.pixel(39, 0), (std::array<uint8_t, 4>{9, 9, 9, 9}));

    // The whole picture onto its top-left quarter (half size) and moved by (5, 3).
    Picture half(40, 30, 9), moved(40, 30, 9);
    // 0..38 onto 0..19 is exactly a factor of 2, so (x, y) reads (2x, 2y) with no blending.
    ASSERT_TRUE(warp_quadrilateral(pic.view(), half.view(), rectangle(0, 0, 38, 28), rectangle(0, 0, 19, 14)));
    // 0..39 onto 5..44 is a shift by (5, 3); whatever lands past the canvas is clipped.
    ASSERT_TRUE(warp_quadrilateral(pic.view(), moved.view(), whole, rectangle(5, 3, 44, 32)));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            if (x <= 19 && y <= 14)
                ASSERT_EQ(half.pixel(x, y), pic.pixel(2 * x, 2 * y)) << x << "," << y;
            else
                ASSERT_EQ(half.pixel(x, y), (std::array<uint8_t, 4>{9, 9, 9, 9})) << x << "," << y;
            if (x >= 5 && y >= 3) {
                ASSERT_EQ(moved.pixel(x, y), pic.pixel(x - 5, y - 3)) << x << "," << y;
            }
        }

    // Perspective keeps straight lines straight: a column of the source stays one line.
    Picture stripe(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        stripe.at(20, y, 0) = 255, stripe.at(20, y, 3) = 255;
    Picture seen(40, 30);
    // The top edge narrows to 8..31 while the bottom edge stays 0..39.
    ASSERT_TRUE(warp_quadrilateral(stripe.view(), seen.view(), whole, {TransformPoint{8, 0}, {31, 0}, {39, 29}, {0, 29}}));
    // The channel-0-weighted mean column locates the line to sub-pixel precision despite blending.
    const auto centre_of_row = [&](int32_t y) {
        double sum = 0, weight = 0;
        for (int32_t x = 0; x < 40; ++x)
            sum += x * double(seen.at(x, y, 0)), weight += seen.at(x, y, 0);
        return sum / weight;
    };
    const double top = centre_of_row(0), middle = centre_of_row(15), bottom = centre_of_row(29);
    // Column 20 of 39 along a top edge 23 wide starting at 8 gives 8 + 20 × 23 / 39, about 19.8.
    EXPECT_NEAR(top, 8 + 20.0 * 23 / 39, 0.25);
    EXPECT_NEAR(bottom, 20, 0.1);
    // Row 15 must lie on the straight line between the top and bottom centres, at fraction 15/29.
    EXPECT_NEAR(middle, top + (bottom - top) * 15 / 29, 0.1);
}

TEST(QuadWarp, DegenerateQuadsAreRefusedWithoutWriting)
{
    // The output is filled with 7 so any write shows.
    Picture pic = structured(20, 20), out(20, 20, 7);
    const Quad good = rectangle(0, 0, 19, 19);
    const Quad bad[] = {
        {TransformPoint{0, 0}, {5, 5}, {10, 10}, {19, 19}}, // all on a line
        {TransformPoint{0, 0}, {0, 0}, {19, 19}, {0, 19}},  // two corners in one place
        {TransformPoint{0, 0}, {10, 0}, {19, 0}, {0, 19}},  // three on the top edge
        {TransformPoint{0, 0}, {NAN, 0}, {19, 19}, {0, 19}},
        {TransformPoint{0, 0}, {1e308, 0}, {19, 1e308}, {0, 19}},
    };
    // Each bad quad is refused whether it is the source or the destination.
    for (const Quad& q : bad) {
        EXPECT_FALSE(warp_quadrilateral(pic.view(), out.view(), good, q));
        EXPECT_FALSE(warp_quadrilateral(pic.view(), out.view(), q, good));
    }
    EXPECT_EQ(out.bytes, Picture(20, 20, 7).bytes);
    // Crossed and dented quadrilaterals are mapped where the mapping holds, far corners clipped.
    const Quad crossed = {TransformPoint{0, 0}, {19, 19}, {19, 0}, {0, 19}};
    const Quad dented = {TransformPoint{0, 0}, {19, 0}, {5, 5}, {0, 19}};
    const Quad huge = {TransformPoint{-1e7, -1e7}, {1e7, -3e6}, {2e6, 1e7}, {-3e6, 1e6}};
    // Crossed, dented and enormous quads still give a mapping, so they are drawn where it holds
    // and clipped at the canvas.
    for (const Quad& q : {crossed, dented, huge}) {
        EXPECT_TRUE(warp_quadrilateral(pic.view(), out.view(), good, q));
        EXPECT_TRUE(warp_quadrilateral(pic.view(), out.view(), q, good));
    }
    // One image as both source and destination is refused.
    EXPECT_FALSE(warp_quadrilateral(pic.view(), pic.view(), good, good));
}

// ---- Effects ----

class WarpEffectTest : public CurrentLayerTest {
protected:
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        picture_.assign(size_t(kWidth) * kHeight * 4, 0);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &picture_[(size_t(y) * kWidth + x) * 4];
                p[0] = uint8_t(x * 4 + y);
                p[1] = uint8_t((x * y) & 0xFF);
                p[2] = uint8_t(255 - y * 5);
                // Columns 0..7 are partly transparent, where the premultiply round trip can change
                // values; the rest is opaque.
                p[3] = uint8_t(x < 8 ? 120 : 255);
            }
        // restore is called after each effect so every case starts from the same layer.
        restore();
        // The buffers the image-processing calls use, freed in TearDown before the base fixture
        // tears down.
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
        // What a premultiplied recipe leaves in the layer when its step moves nothing.
        roundTrip_ = as_loaded([](std::vector<uint8_t>& p) {
            ZEP_AdjustRGBA32PreFilter(p.data(), kWidth, kHeight);
            ZEP_AdjustRGBA32PostFilter(p.data(), kWidth, kHeight);
        });
    }
    void TearDown() override
    {
        ZEP_IPLFreeSrcBuffer32();
        ZEP_IPLFreeDstBuffer32();
        CurrentLayerTest::TearDown();
    }
    void restore() { ZEP_LoadRGBA32(picture_.data(), kWidth * 4, 0); }
    // The layer after the picture, changed by `change`, is loaded the way the recipes load
    // their results (through the selection); the layer is restored after.
    std::vector<uint8_t> as_loaded(const std::function<void(std::vector<uint8_t>&)>& change)
    {
        std::vector<uint8_t> p = picture_;
        change(p);
        // Loaded with last argument 1, as the effect's result is, so expected and actual pass the
        // same load.
        ZEP_LoadRGBA32(p.data(), kWidth * 4, 1);
        std::vector<uint8_t> result = layer();
        // The layer is put back so the next effect runs on the original picture.
        restore();
        return result;
    }
    static std::vector<uint8_t> layer()
    {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        ZEP_GetRGBA32(out.data(), kWidth * 4);
        return out;
    }
    // Runs a named effect with six slider words, option A, six flags and an RGB colour. The call
    // must return 1, and the layer is then read back. Slider words are tenths, so 500 means 50.
    static std::vector<uint8_t> effect(const char* name, std::array<int32_t, 6> s, int32_t optionA = 0,
                                       std::array<int32_t, 6> f = {}, std::array<int32_t, 3> colour = {})
    {
        EXPECT_EQ(ZEP_IPLImageProcess(0, name, 5, s[0], s[1], s[2], s[3], s[4], s[5], optionA, 0, f[0], f[1], f[2], f[3],
                                      f[4], f[5], colour[0], colour[1], colour[2], nullptr),
                  1);
        return layer();
    }
    std::vector<uint8_t> picture_, roundTrip_;
};

// At 500 every corner move extent × k × (50 - 50) is zero, leaving only the premultiply round
// trip, with flag1 on or off.
TEST_F(WarpEffectTest, QuadrilateralWarpsAtFiftyAreTheIdentity)
{
    const char* const names[] = {"Perspective", "Warp", "Warp Edge", "Warp 3 Point", "Stretch", "Stretch Edge",
                                 "Vertical Pivot", "Horizontal Pivot", "Skew"};
    for (const char* name : names)
        for (int32_t flag1 : {0, 1}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(effect(name, {500, 500, 500, 500, 500, 500}, 2, {flag1, 1, 1, 1, 1, 0}), roundTrip_) << flag1;
            restore();
        }
    // Away from 50 each one moves the picture.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Sliders away from 500 move at least one corner.
        EXPECT_NE(effect(name, {300, 700, 400, 650, 350, 600}, 1, {0, 1, 0, 1, 1, 0}), roundTrip_);
        restore();
    }
}

TEST_F(WarpEffectTest, QuadrilateralWarpsMoveTheCornersTheyName)
{
    // "Stretch Edge" at s2 = 149 moves the right edge out by (int)(64 × 0.01 × (50 − 149)) = -63
    // pixels, to column 126: the picture is twice as wide, column 2j reading column j exactly.
    const auto out = effect("Stretch Edge", {500, 1490, 500, 500, 0, 0});
    // Every seventh row and every even column is checked; odd columns fall between source pixels.
    for (int32_t y = 0; y < kHeight; y += 7)
        for (int32_t x = 0; x < kWidth; x += 2)
            for (int32_t c = 0; c < 4; ++c)
                ASSERT_EQ(out[(size_t(y) * kWidth + x) * 4 + c], roundTrip_[(size_t(y) * kWidth + x / 2) * 4 + c])
                    << x << "," << y;
    restore();
    // "Vertical Pivot" with both top corners moved down to the bottom row puts every corner on
    // one line: the warp is refused and the layer stays as it was.
    EXPECT_EQ(effect("Vertical Pivot", {-490, 500, -490, 500, 0, 0}), picture_);
    // "Warp Edge" with an edge number outside 0..3 does nothing.
    EXPECT_EQ(effect("Warp Edge", {0, 1000, 0, 0, 0, 0}, 4), picture_);
    // With flag1 the source rectangle is the layer's visible box: a transparent layer moves nothing.
    std::vector<uint8_t> clear(picture_.size(), 0);
    ZEP_LoadRGBA32(clear.data(), kWidth * 4, 0);
    // An all-transparent layer has an empty visible box, so even extreme sliders leave it clear.
    EXPECT_EQ(effect("Perspective", {0, 1000, 0, 1000, 0, 0}, 0, {1}), clear);
}

TEST_F(WarpEffectTest, TransformsAtNoStrengthAreTheIdentity)
{
    const struct {
        const char* name;
        std::array<int32_t, 6> sliders;
    } cases[] = {
        {"Elliptical", {0, 600, 0, 0, 0, 0}}, {"Lens", {0, 0, 0, 0, 0, 0}},          {"Pinch", {500, 0, 300, 600, 0, 0}},
        {"Ripple", {500, 100, 0, 0, 0, 0}},   {"Spin", {800, 500, 500, 500, 0, 0}},  {"Spin Wave", {800, 500, 40, 0, 0, 0}},
        {"Wave", {0, 300, 0, 0, 0, 0}},       {"Zig Zag", {400, 0, 0, 0, 0, 0}},      {"Wow", {0, 0, 0, 0, 0, 0}},
        {"Offset", {500, 500, 0, 0, 0, 0}},
    };
    // Each case zeroes what the slider arithmetic turns into strength. For example, Spin's 500
    // gives 50 × 3.6 - 180 = 0 degrees, Offset's 500 gives a shift of w × (50 × 0.02 - 1) = 0, and
    // Zig Zag's second slider 0 gives wavelength 0.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(effect(k.name, k.sliders), roundTrip_);
        restore();
    }
    // Frosted glass works on the source as it stands, without premultiplying.
    ZEP_IPLUpdateSrcBuffer32();
    // Compared with picture_ itself, not roundTrip_, because no premultiply round trip takes
    // place.
    EXPECT_EQ(effect("Frosted Glass", {0, 0, 0, 0, 0, 0}), picture_);
    restore();
    // And with strength each one changes the layer.
    for (const char* name : {"Elliptical", "Lens", "Marble OLD", "Marble", "Pinch", "Ripple", "Spin", "Spin Wave", "Wave",
                             "Zig Zag", "Wow", "Offset", "Frosted Glass"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(effect(name, {400, 300, 200, 600, 450, 0}), roundTrip_);
        restore();
    }
}

// Offsets are exact shifts: s1 600 and s2 400 move by (12, -9) on 64 × 48, and optionA picks
// the edge (0 and 1 wrap, 2 repeats the edge, 3 the background colour with alpha 0).
TEST_F(WarpEffectTest, OffsetIsAnExactShiftWithEachEdgeMode)
{
    // The expectation is built in premultiplied space as the effect processes it, then taken
    // through the post filter and the same load.
    std::vector<uint8_t> premultiplied = picture_;
    ZEP_AdjustRGBA32PreFilter(premultiplied.data(), kWidth, kHeight);
    for (int32_t edge : {0, 1, 2, 3}) {
        SCOPED_TRACE(edge);
        std::vector<uint8_t> expected(picture_.size());
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Word 600 is 60, and int(64 × 60 × 0.02 - 64) = int(12.8) = 12; word 400 gives
                // int(48 × 0.8 - 48) = -9. Since sx ≤ 51 and sy ≥ 9, only the left and bottom
                // edges can be crossed.
                int32_t sx = x - 12, sy = y + 9;
                const bool outside = sx < 0 || sy >= kHeight;
                // Mode 2 clamps to the nearest edge pixel, while the others wrap. Mode 3 then
                // swaps outside reads for the colour at alpha 0.
                if (edge == 2)
                    sx = std::max(sx, 0), sy = std::min(sy, kHeight - 1);
                else
                    sx = (sx + kWidth) % kWidth, sy %= kHeight;
                const uint8_t fill[4] = {40, 50, 60, 0};
                const uint8_t* from = edge == 3 && outside ? fill : &premultiplied[(size_t(sy) * kWidth + sx) * 4];
                std::copy_n(from, 4, &expected[(size_t(y) * kWidth + x) * 4]);
            }
        const auto loaded = as_loaded([&](std::vector<uint8_t>& p) {
            p = expected;
            ZEP_AdjustRGBA32PostFilter(p.data(), kWidth, kHeight);
        });
        // Colour {40, 50, 60} is what mode 3 fills with.
        EXPECT_EQ(effect("Offset", {600, 400, 0, 0, 0, 0}, edge, {}, {40, 50, 60}), loaded);
        restore();
    }
}

TEST_F(WarpEffectTest, DistortByScratchLayerFollowsTheScratchPicture)
{
    // Without the scratch layer nothing happens.
    EXPECT_EQ(effect("Distort by Scratch Layer", {255, 0, 0, 0, 0, 0}), picture_);
    // Layer 255 is the scratch layer, created at canvas size.
    ASSERT_EQ(ZEP_CreateLayer(255, kWidth, kHeight), 1);
    std::vector<uint8_t> bump(picture_.size(), 255);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            std::fill_n(&bump[(size_t(y) * kWidth + x) * 4], 3, uint8_t(90));
    // Loads the scratch picture and makes kLayer current again, because effects run on the current
    // layer.
    const auto load_scratch = [&] {
        ZEP_SetLayer(255);
        ZEP_LoadRGBA32(bump.data(), kWidth * 4, 0);
        ZEP_SetLayer(kLayer);
    };
    // A flat scratch picture displaces nothing.
    load_scratch();
    // Equal levels everywhere give no slope, so even the strongest slider leaves only the round
    // trip.
    EXPECT_EQ(effect("Distort by Scratch Layer", {1000, 0, 0, 0, 0, 0}), roundTrip_);
    restore();
    // A ramp of 2 levels a pixel at slider 255 (amount 127.5): every pixel reads 2 to its right.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            std::fill_n(&bump[(size_t(y) * kWidth + x) * 4], 3, uint8_t(2 * x));
    load_scratch();
    const auto out = effect("Distort by Scratch Layer", {255, 0, 0, 0, 0, 0});
    // Only columns 1 to kWidth - 4 are checked, clear of both borders, and each reads exactly 2 to
    // its right.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 1; x < kWidth - 3; ++x)
            for (int32_t c = 0; c < 4; ++c)
                ASSERT_EQ(out[(size_t(y) * kWidth + x) * 4 + c], roundTrip_[(size_t(y) * kWidth + x + 2) * 4 + c])
                    << x << "," << y;
}

// The slider arithmetic of every transform name, worked out here from the sliders alone and run
// through the pipeline by hand, against the effect: over edge and random slider words.
TEST_F(WarpEffectTest, TransformSlidersMapAsTheRecipesSay)
{
    constexpr int32_t w = kWidth, h = kHeight;
    // Slider words are tenths, computed in float: 1490 gives 149.
    const auto s = [](int32_t word) { return word * 0.1f; };
    // Radius is a percentage of the longer side: word 500 gives 32 pixels on 64 × 48.
    const auto radius = [&](int32_t word) { return int32_t(s(word) * 0.01 * std::max(w, h)); };
    // Centre offset from the middle: word 500 gives 0, and 750 gives 32 across.
    const auto cx = [&](int32_t word) { return int32_t(w * (s(word) * 0.02 - 1)); };
    const auto cy = [&](int32_t word) { return int32_t(h * (s(word) * 0.02 - 1)); };
    using Sliders = std::array<int32_t, 6>;
    using Model = std::function<bool(TransformSet&, const Sliders&, int32_t)>;
    const struct {
        const char* name;
        Model add;
        // Edge mode for process_transforms; Offset and Frosted Glass pass 0.
        int32_t edge = 2;
        // False for Frosted Glass, which runs on colour that is not premultiplied.
        bool premultiplied = true;
    } cases[] = {
        {"Elliptical", [&](TransformSet& t, const Sliders& p, int32_t a) {
             return add_elliptical_transform(t, w, h, int32_t(s(p[0]) * 0.01 * w), int32_t(s(p[1]) * 0.01 * h), 0, 0, a);
         }},
        {"Lens", [&](TransformSet& t, const Sliders& p, int32_t) { return add_lens_transform(t, w, h, radius(p[0]), 0, 0); }},
        {"Marble OLD", [&](TransformSet& t, const Sliders& p, int32_t) {
             return add_marble_transform(t, w, h, s(p[0]) * 0.05 + 0.5, s(p[1]) * 0.8 + 3, s(p[2]) * 0.8 + 3);
         }},
        {"Marble", [&](TransformSet& t, const Sliders& p, int32_t) {
             return add_perlin_displacement_transform(t, w, h, s(p[0]) * 5 + 10, s(p[1]) + 1, s(p[2]) + 1);
         }},
        {"Offset", [&](TransformSet& t, const Sliders& p, int32_t a) {
             return add_offset_transform(t, w, h, int32_t(w * s(p[0]) * 0.02 - w), int32_t(h * s(p[1]) * 0.02 - h), a);
         }, 0},
        {"Pinch", [&](TransformSet& t, const Sliders& p, int32_t) {
             return add_pinch_transform(t, w, h, radius(p[0]), int32_t(s(p[1])), cx(p[2]), cy(p[3]));
         }},
        {"Ripple", [&](TransformSet& t, const Sliders& p, int32_t a) {
             return add_ripple_transform(t, w, h, radius(p[0]), int32_t(s(p[1])), int32_t(s(p[2])), cx(p[3]), cy(p[4]), a);
         }},
        {"Spin", [&](TransformSet& t, const Sliders& p, int32_t) {
             return add_spin_transform(t, w, h, radius(p[0]), int32_t(s(p[1]) * 3.6 - 180), cx(p[2]), cy(p[3]));
         }},
        {"Spin Wave", [&](TransformSet& t, const Sliders& p, int32_t) {
             return add_spin_wave_transform(t, w, h, radius(p[0]), int32_t(s(p[1]) * 3.6 - 180), int32_t(s(p[2])), cx(p[3]),
                                            cy(p[4]));
         }},
        {"Wave", [&](TransformSet& t, const Sliders& p, int32_t a) {
             return add_wave_transform(t, w, h, s(p[0]) * 0.2, int32_t(s(p[1])), a);
         }},
        {"Wow", [&](TransformSet& t, const Sliders& p, int32_t a) { return add_wow_transform(t, w, h, radius(p[0]), a); }},
        {"Zig Zag", [&](TransformSet& t, const Sliders& p, int32_t a) {
             return add_zig_zag_transform(t, w, h, s(p[0]) * 0.2, int32_t(s(p[1])), a);
         }},
        // On the source buffer as it stands (refreshed here first), colour not premultiplied.
        {"Frosted Glass", [&](TransformSet& t, const Sliders& p, int32_t) {
             return add_random_transform(t, w, h, int32_t(s(p[0]) * 0.5));
         }, 0, false},
    };
    // Words at 0, around 500 and 1000, at 8-bit and 16-bit boundaries, and negative.
    const int32_t edgeWords[] = {0, 1, 255, 256, 499, 500, 501, 999, 1000, -1, -999, 32767, 32768, 65279, 65280, 65535};
    std::mt19937 random(14);
    // Random words mostly in range, but reaching past both ends.
    std::uniform_int_distribution<int32_t> anyWord(-300, 1300), anyEdge(0, std::size(edgeWords) - 1);
    const int32_t colour[3] = {30, 140, 250};
    // The colour with channel 0 in the low byte, the form process_transforms takes as background.
    const uint32_t packed = 30 | 140 << 8 | 250 << 16;
    for (const auto& k : cases)
        for (int32_t draw = 0; draw < 12; ++draw) {
            Sliders p;
            for (int32_t& word : p)
                word = draw % 3 == 0 ? edgeWords[anyEdge(random)] : anyWord(random);
            // Option A cycles through 0 to 4.
            const int32_t optionA = draw % 5;
            SCOPED_TRACE(::testing::Message() << k.name << " " << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " "
                                              << p[4] << " option " << optionA);
            const auto expected = as_loaded([&](std::vector<uint8_t>& px) {
                TransformSet set;
                std::vector<uint8_t> out(px.size());
                // When the model refuses the parameters, px stays the picture, so the effect must
                // leave the layer as loaded.
                if (!k.add(set, p, optionA))
                    return;
                if (k.premultiplied)
                    ZEP_AdjustRGBA32PreFilter(px.data(), w, h);
                ASSERT_TRUE(process_transforms(set, packed_image(px.data(), w, h, 4), packed_image(out.data(), w, h, 4),
                                               k.edge, packed));
                if (k.premultiplied)
                    ZEP_AdjustRGBA32PostFilter(out.data(), w, h);
                px = out;
            });
            // The source buffer is refreshed before every run, as the Frosted Glass model assumes.
            ZEP_IPLUpdateSrcBuffer32();
            EXPECT_EQ(effect(k.name, p, optionA, {}, {colour[0], colour[1], colour[2]}), expected);
            restore();
        }
}

// The corner moves of every quadrilateral warp, (int)(extent × k × (50 − s)) worked out here for
// the slider each corner follows, against the effect; over the whole canvas and, with flag1, over
// the layer's visible box.
TEST_F(WarpEffectTest, QuadrilateralCornerMovesFollowTheirSliders)
{
    // Same order as the Quad corners built from rectangle.
    enum { TL, TR, BR, BL };
    struct Move {
        int32_t corner, axis, slider, sign; // axis 0 across, 1 down; sign +1 inward
    };
    // Warp Edge moves corners e and e + 1 of edge e. Sliders 0 and 1 push them along the edge's
    // normal, down for edges 0 and 2 and across for 1 and 3. Slider 2 has opposite inward signs
    // for the two corners, so both go the same way and the edge slides.
    const auto edge_moves = [](int32_t e) {
        const int32_t first = e, second = (e + 1) % 4, normal = e % 2 == 0 ? 1 : 0;
        return std::vector<Move>{{first, normal, 0, 1}, {second, normal, 1, 1}, {first, 1 - normal, 2, 1},
                                 {second, 1 - normal, 2, -1}};
    };
    const struct {
        const char* name;
        // The move of a corner is extent × k × (50 - s), truncated.
        double k;
        std::vector<Move> moves;
        int32_t optionA = 0;
        std::array<int32_t, 6> flags = {};
    } cases[] = {
        {"Perspective", 0.01, {{TL, 0, 0, 1}, {TR, 0, 0, 1}, {BL, 0, 1, 1}, {BR, 0, 1, 1},
                               {TL, 1, 2, 1}, {BL, 1, 2, 1}, {TR, 1, 3, 1}, {BR, 1, 3, 1}}},
        {"Warp", 0.01, {{TL, 0, 0, 1}, {TL, 1, 0, 1}, {TR, 0, 1, 1}, {TR, 1, 1, 1},
                        {BR, 0, 2, 1}, {BR, 1, 2, 1}, {BL, 0, 3, 1}, {BL, 1, 3, 1}}},
        {"Stretch", 0.01, {{TL, 0, 0, 1}, {TR, 0, 0, 1}, {BR, 0, 0, 1}, {BL, 0, 0, 1},
                           {TL, 1, 1, 1}, {TR, 1, 1, 1}, {BR, 1, 1, 1}, {BL, 1, 1, 1}}},
        {"Stretch Edge", 0.01, {{TL, 1, 0, 1}, {TR, 1, 0, 1}, {TR, 0, 1, 1}, {BR, 0, 1, 1},
                                {BR, 1, 2, 1}, {BL, 1, 2, 1}, {BL, 0, 3, 1}, {TL, 0, 3, 1}}},
        {"Vertical Pivot", 0.01, {{TL, 1, 0, 1}, {BL, 1, 1, 1}, {TR, 1, 2, 1}, {BR, 1, 3, 1}}},
        {"Horizontal Pivot", 0.01, {{TL, 0, 0, 1}, {TR, 0, 1, 1}, {BL, 0, 2, 1}, {BR, 0, 3, 1}}},
        {"Skew", 0.02, {{TL, 0, 0, 1}, {TR, 0, 0, -1}, {BL, 0, 1, 1}, {BR, 0, 1, -1},
                        {TL, 1, 2, 1}, {BL, 1, 2, -1}, {TR, 1, 3, 1}, {BR, 1, 3, -1}}},
        {"Warp Edge", 0.04, edge_moves(0), 0},
        {"Warp Edge", 0.04, edge_moves(1), 1},
        {"Warp Edge", 0.04, edge_moves(2), 2},
        {"Warp Edge", 0.04, edge_moves(3), 3},
        // flag2 off, flag3 to flag5 on: the top right, bottom right and bottom left corners.
        {"Warp 3 Point", 0.04, {{TR, 0, 0, 1}, {TR, 1, 1, 1}, {BR, 0, 2, 1}, {BR, 1, 3, 1},
                                {BL, 0, 4, 1}, {BL, 1, 5, 1}}, 0, {0, 0, 1, 1, 1, 0}},
    };
    // Inward direction of each corner: top left +x +y, top right -x +y, bottom right -x -y, bottom
    // left +x -y.
    static constexpr int32_t kInX[4] = {1, -1, -1, 1}, kInY[4] = {1, 1, -1, -1};
    std::mt19937 random(41);
    std::uniform_int_distribution<int32_t> anyWord(-200, 1200);
    for (const int32_t flag1 : {0, 1}) {
        if (flag1) {
            // A layer whose visible pixels leave out the five left columns and the four bottom rows.
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    if (x < 5 || y >= 44)
                        std::fill_n(&picture_[(size_t(y) * kWidth + x) * 4], 4, uint8_t(0));
            // picture_ keeps the cleared columns and rows, so every later restore loads them.
            restore();
        }
        // With flag1 the source quad is the visible box, columns 5..63 and rows 0..43.
        const int32_t left = flag1 ? 5 : 0, right = kWidth - 1, top = 0, bottom = flag1 ? 43 : kHeight - 1;
        // Extent across and down, for example 59 and 44 with flag1.
        const int32_t extent[2] = {right - left + 1, bottom - top + 1};
        for (const auto& k : cases)
            for (int32_t draw = 0; draw < 6; ++draw) {
                std::array<int32_t, 6> p;
                for (int32_t& word : p)
                    word = anyWord(random);
                std::array<int32_t, 6> flags = k.flags;
                // Only flag1 varies here; the other flags come from the case.
                flags[0] = flag1;
                SCOPED_TRACE(::testing::Message() << k.name << " " << k.optionA << " flag1 " << flag1 << " sliders " << p[0]
                                                  << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4] << " " << p[5]);
                const Quad from = {TransformPoint{double(left), double(top)}, {double(right), double(top)},
                                   {double(right), double(bottom)}, {double(left), double(bottom)}};
                Quad to = from;
                for (const Move& m : k.moves) {
                    // For example, Warp with slider 0 at 300 gives 30, and int(64 × 0.01 × 20) =
                    // 12, so the top left corner moves 12 right.
                    const float sv = p[size_t(m.slider)] * 0.1f;
                    const int32_t by = m.sign * int32_t(extent[m.axis] * k.k * (50 - sv));
                    (m.axis == 0 ? to[size_t(m.corner)].x : to[size_t(m.corner)].y) +=
                        double((m.axis == 0 ? kInX : kInY)[m.corner] * by);
                }
                const auto expected = as_loaded([&](std::vector<uint8_t>& px) {
                    std::vector<uint8_t> source = px, out(px.size());
                    // Pixels the warp does not reach are expected to hold {7, 8, 9} at alpha 0,
                    // the colour passed to the effect.
                    for (size_t i = 0; i < out.size(); i += 4)
                        out[i] = 7, out[i + 1] = 8, out[i + 2] = 9, out[i + 3] = 0;
                    ZEP_AdjustRGBA32PreFilter(source.data(), kWidth, kHeight);
                    // If the library refuses the quads, px keeps the picture, and the effect must
                    // leave the layer as loaded too.
                    if (warp_quadrilateral(packed_image(source.data(), kWidth, kHeight, 4),
                                           packed_image(out.data(), kWidth, kHeight, 4), from, to)) {
                        ZEP_AdjustRGBA32PostFilter(out.data(), kWidth, kHeight);
                        px = out;
                    }
                });
                EXPECT_EQ(effect(k.name, p, k.optionA, flags, {7, 8, 9}), expected);
                restore();
            }
    }
}

// Every name of these families on the smallest canvases and a thin one, with ordinary and
// hostile sliders, options and flags.
class TinyCanvasWarpTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(TinyCanvasWarpTest, EveryNameRunsSafely)
{
    const auto [width, height] = GetParam();
    const TinyEffectCanvas canvas(width, height, true);
    static const char* const kNames[] = {
        "Elliptical", "Lens", "Marble OLD", "Marble", "Distort by Scratch Layer", "Offset", "Perspective", "Warp",
        "Warp Edge", "Warp 3 Point", "Stretch", "Stretch Edge", "Vertical Pivot", "Horizontal Pivot", "Skew", "Pinch",
        "Ripple", "Spin", "Spin Wave", "Wave", "Wow", "Zig Zag", "Frosted Glass"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        // Slider words include INT_MAX, INT_MIN and large negatives, and the option values include
        // each slider word itself.
        for (int32_t s : {500, 1000, 0, INT_MAX, INT_MIN, -1, -5000, 20000})
            for (int32_t option : {0, 1, 3, s})
                EXPECT_EQ(ZEP_IPLImageProcess(0, name, 3, s, s, s, s, s, s, option, option, 1, 1, 1, 1, 1, 1, 9, 9, 9, nullptr), 1);
    }
}

// A single pixel, 2 × 2, one column of 9, and a 17 × 3 strip.
INSTANTIATE_TEST_SUITE_P(Sides, TinyCanvasWarpTest,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 2}, std::pair{1, 9}, std::pair{17, 3}));

} // namespace
