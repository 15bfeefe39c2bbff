// The blur, sharpen, tone, colour, noise and surface effects: the library functions under them
// (by the properties that fix what each means) and the effect names that call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <cmath>
#include <numbers>
#include <numeric>
#include <set>
#include <vector>

#include "fixtures.h"

#include "core/engine_state.h"
#include "imaging/lib/artistic.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/edges.h"
#include "imaging/lib/glow.h"
#include "imaging/lib/local_tone.h"
#include "imaging/lib/noise_patterns.h"
#include "imaging/lib/relief.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/noise.h"
#include "imaging/lib/noise_kinds.h"
#include "imaging/lib/tone.h"

namespace {

// ---- Library: pictures ----

struct Picture {
    // bpp is bytes per pixel; rows are packed with no padding.
    int32_t width, height, bpp;
    std::vector<uint8_t> bytes;
    // All w × h × b bytes start at fill.
    Picture(int32_t w, int32_t h, int32_t b, uint8_t fill = 0) : width(w), height(h), bpp(b), bytes(size_t(w) * h * b, fill) {}
    // The view borrows bytes.data(); a copy of a Picture has its own bytes, so a view made earlier
    // still points at the original.
    ImageView view() { return packed_image(bytes.data(), width, height, bpp); }
    // Byte offset (y × width + x) × bpp + c, with no bounds check.
    uint8_t& at(int32_t x, int32_t y, int32_t c = 0) { return bytes[(size_t(y) * width + x) * bpp + c]; }
    // Averages channel c over every pixel by stepping bpp bytes from offset c and dividing by the
    // pixel count.
    double mean(int32_t c) const
    {
        double sum = 0;
        for (size_t i = size_t(c); i < bytes.size(); i += size_t(bpp))
            sum += bytes[i];
        return sum / (double(bytes.size()) / bpp);
    }
};

// A grey picture with one bright pixel in the middle of channel 0.
Picture spike(int32_t side, uint8_t level = 255)
{
    // Every other byte is 0, so apart from the one pixel the picture is black.
    Picture p(side, side, 3);
    p.at(side / 2, side / 2) = level;
    return p;
}

using Filter = std::function<bool(const ImageView&, const ImageView&)>;
// Pairs a label for SCOPED_TRACE with a filter from a source view to a destination view.
struct NamedFilter {
    const char* name;
    Filter run;
};

// The last argument of each call is the channel mask; 15 selects all four channels.
const NamedFilter kBlurs[] = {
    {"box", [](const ImageView& s, const ImageView& d) { return box_blur(s, d, 2, 15); }},
    {"linear path", [](const ImageView& s, const ImageView& d) { return path_blur(s, d, {kPathLinear, 0, 6, 7, 0, 0}, 15); }},
    {"rotational path",
     [](const ImageView& s, const ImageView& d) { return path_blur(s, d, {kPathRotational, 0, 30, 9, 12, 12}, 15); }},
    {"zoom path", [](const ImageView& s, const ImageView& d) { return path_blur(s, d, {kPathZoom, 0, 40, 0, 12, 12}, 15); }},
    {"window mean", [](const ImageView& s, const ImageView& d) { return window_filter(s, d, WindowStatistic::Mean, 2, 15); }},
    {"unsharp", [](const ImageView& s, const ImageView& d) { return unsharp_mask(s, d, 0, 1.5, 2.0, 15); }},
};

// A uniform picture has nothing to spread, so each blur must return it unchanged. Running with the
// same view as source and destination must give the same bytes as a separate destination.
TEST(EffectFilters, BlursKeepAUniformPictureInPlaceOrNot)
{
    for (const NamedFilter& f : kBlurs) {
        SCOPED_TRACE(f.name);
        Picture a(25, 25, 4, 77), b(25, 25, 4);
        ASSERT_TRUE(f.run(a.view(), b.view()));
        EXPECT_EQ(b.bytes, a.bytes);
        ASSERT_TRUE(f.run(a.view(), a.view())); // in place
        EXPECT_EQ(a.bytes, b.bytes);
    }
}

// Radius 2 is a 5 × 5 window of 25 pixels, so 250 / 25 = 10 within two pixels of the centre and 0
// at three. Radius 4 is 81 pixels, and 250 / 81 = 3.09 rounds to 3.
TEST(EffectFilters, BoxBlurSpreadsAPointEvenlyKeepingItsSumAndWidensWithTheRadius)
{
    Picture source = spike(21, 250), narrow(21, 21, 3), wide(21, 21, 3);
    ASSERT_TRUE(box_blur(source.view(), narrow.view(), 2, 7));
    ASSERT_TRUE(box_blur(source.view(), wide.view(), 4, 7));
    EXPECT_EQ(narrow.at(10, 10), 10); // 250 / 25
    EXPECT_EQ(narrow.at(8, 12), 10);
    EXPECT_EQ(narrow.at(7, 10), 0);
    EXPECT_EQ(wide.at(10, 10), 3);    // 250 / 81 rounded
    EXPECT_EQ(wide.at(6, 14), 3);
    EXPECT_NEAR(narrow.mean(0), source.mean(0), 0.01);
}

// The path is given as kind, angle in degrees, length, sample count and a centre. At angle 0 the
// spread is horizontal and symmetric, and angle 90 gives the same values vertically. A length of 8
// reaches four pixels each side, so x = 15 stays 0.
TEST(EffectFilters, LinearPathSpreadsAPointAlongItsAngleOnly)
{
    Picture source = spike(21), across(21, 21, 3), down(21, 21, 3);
    ASSERT_TRUE(path_blur(source.view(), across.view(), {kPathLinear, 0, 8, 9, 0, 0}, 7));
    ASSERT_TRUE(path_blur(source.view(), down.view(), {kPathLinear, 90, 8, 9, 0, 0}, 7));
    for (int32_t d = 1; d <= 4; ++d) {
        EXPECT_EQ(across.at(10 - d, 10), across.at(10 + d, 10));
        EXPECT_GT(across.at(10 + d, 10), 0);
        EXPECT_EQ(across.at(10, 10 + d), 0);
        EXPECT_EQ(down.at(10, 10 + d), across.at(10 + d, 10));
    }
    EXPECT_EQ(across.at(15, 10), 0);
    // More than two samples a pixel of path count as two a pixel.
    Picture dense(21, 21, 3), capped(21, 21, 3);
    ASSERT_TRUE(path_blur(source.view(), dense.view(), {kPathLinear, 30, 8, 200, 0, 0}, 7));
    ASSERT_TRUE(path_blur(source.view(), capped.view(), {kPathLinear, 30, 8, 17, 0, 0}, 7));
    EXPECT_EQ(dense.bytes, capped.bytes);
}

// Channel 1 holds 200–208, and mask 1 touches only channel 0. Centre values are plain statistics
// of 1..9, for example a midpoint of (1 + 9) / 2 = 5. For the corner mean, repeating the edge
// gives four 1s, two 2s, two 4s and one 5, and 21 / 9 = 2.33 gives 2.
TEST(EffectFilters, WindowStatisticsOfAKnownNeighbourhood)
{
    // The centre of a 3 x 3 picture of 1..9 sees all nine values with radius 1.
    Picture source(3, 3, 3);
    for (int32_t i = 0; i < 9; ++i) {
        source.at(i % 3, i / 3) = uint8_t(i + 1);
        source.at(i % 3, i / 3, 1) = uint8_t(200 + i);
    }
    const struct {
        WindowStatistic statistic;
        uint8_t centre, corner; // the corner (0, 0) sees 1, 2, 4, 5 (the mean repeats the edge)
    } cases[] = {
        {WindowStatistic::Minimum, 1, 1},      {WindowStatistic::Maximum, 9, 5},
        {WindowStatistic::Median, 5, 4},       {WindowStatistic::Midpoint, 5, 3},
        {WindowStatistic::Mean, 5, 2},         {WindowStatistic::GeometricMean, 4, 3}, // 362880^(1/9) = 4.15
        {WindowStatistic::HarmonicMean, 3, 2}, // 9 / 2.829 = 3.18
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.statistic));
        Picture out(3, 3, 3);
        ASSERT_TRUE(window_filter(source.view(), out.view(), k.statistic, 1, 1));
        EXPECT_EQ(out.at(1, 1), k.centre);
        EXPECT_EQ(out.at(0, 0), k.corner);
        // 204 is the centre's own channel-1 value, 200 + 4.
        EXPECT_EQ(out.at(1, 1, 1), 204); // channel 1 left out of the mask stays
    }
}

// Fills the picture from a linear congruential sequence, keeping the top byte of each state. The
// reference clips the window to the picture and takes element size / 2 of the sorted values.
// Radius 30 exceeds both sides, so every window is clipped. Mask 5 filters channels 0 and 2 and
// must leave channel 1 untouched.
TEST(EffectFilters, MedianMatchesTheMiddleOfTheSortedWindowAtEveryRadius)
{
    Picture p(23, 17, 3);
    uint32_t state = 99;
    for (uint8_t& b : p.bytes)
        b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    for (int32_t r : {1, 3, 30}) {
        SCOPED_TRACE(r);
        Picture out(23, 17, 3);
        ASSERT_TRUE(window_filter(p.view(), out.view(), WindowStatistic::Median, r, 5));
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 23; ++x) {
                std::vector<uint8_t> window;
                for (int32_t yy = std::max(0, y - r); yy <= std::min(16, y + r); ++yy)
                    for (int32_t xx = std::max(0, x - r); xx <= std::min(22, x + r); ++xx)
                        window.push_back(p.at(xx, yy, 2));
                std::sort(window.begin(), window.end());
                ASSERT_EQ(out.at(x, y, 2), window[window.size() / 2]) << x << ", " << y;
                ASSERT_EQ(out.at(x, y, 1), p.at(x, y, 1));
            }
    }
}

// Single rows, single columns, one pixel, radius 0 and a radius far beyond a 2 × 2 picture.
// Masking with 0xF0 leaves 16 distinct values, so windows hold many ties. The generator state
// carries on from one shape to the next.
TEST(EffectFilters, MedianOfThinTinyAndFourChannelPicturesInPlaceOrNot)
{
    const struct {
        int32_t width, height, bpp, radius;
    } shapes[] = {{1, 1, 4, 1}, {1, 9, 3, 2}, {9, 1, 4, 3}, {2, 2, 4, 24}, {7, 5, 4, 0}, {6, 11, 4, 2}};
    uint32_t state = 7;
    for (const auto& k : shapes) {
        SCOPED_TRACE(::testing::Message() << k.width << " x " << k.height << " r " << k.radius);
        Picture p(k.width, k.height, k.bpp);
        for (uint8_t& b : p.bytes)
            b = uint8_t((state = state * 1664525u + 1013904223u) >> 24 & 0xF0); // many ties
        Picture out(k.width, k.height, k.bpp), inPlace = p;
        ASSERT_TRUE(window_filter(p.view(), out.view(), WindowStatistic::Median, k.radius, 15));
        ASSERT_TRUE(window_filter(inPlace.view(), inPlace.view(), WindowStatistic::Median, k.radius, 15));
        // Filtering in place must match filtering into a separate picture, so the filter cannot
        // read pixels it has already written.
        EXPECT_EQ(inPlace.bytes, out.bytes);
        for (int32_t y = 0; y < k.height; ++y)
            for (int32_t x = 0; x < k.width; ++x)
                for (int32_t c = 0; c < k.bpp; ++c) {
                    std::vector<uint8_t> window;
                    for (int32_t yy = std::max(0, y - k.radius); yy <= std::min(k.height - 1, y + k.radius); ++yy)
                        for (int32_t xx = std::max(0, x - k.radius); xx <= std::min(k.width - 1, x + k.radius); ++xx)
                            window.push_back(p.at(xx, yy, c));
                    std::sort(window.begin(), window.end());
                    ASSERT_EQ(out.at(x, y, c), window[window.size() / 2]) << x << ", " << y << ", " << c;
                }
    }
}

// The speck differs from its neighbourhood median of 100 by 150, more than the threshold of 30, so
// it is replaced. The channel-1 pixel differs by only 20 and stays.
TEST(EffectFilters, DustAndScratchesRemovesALoneSpeckAndKeepsTheRest)
{
    Picture source(9, 9, 3, 100), out(9, 9, 3);
    source.at(4, 4) = 250;
    source.at(0, 0, 1) = 120; // within the threshold of its median
    ASSERT_TRUE(dust_and_scratches(source.view(), out.view(), 2, 30, 1.0, 7));
    EXPECT_EQ(out.at(4, 4), 100);
    EXPECT_EQ(out.at(0, 0, 1), 120);
}

// The step from 80 to 160 lies between x = 5 and x = 6. Sharpening undershoots on the dark side
// and overshoots on the light side, and pixels far from the step stay put. A threshold of 255 is
// above the step of 80, so nothing changes.
TEST(EffectFilters, UnsharpMaskSteepensAnEdgeAboveItsThreshold)
{
    Picture source(12, 4, 3), out(12, 4, 3), held(12, 4, 3);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 12; ++x)
            source.at(x, y) = x < 6 ? 80 : 160;
    ASSERT_TRUE(unsharp_mask(source.view(), out.view(), 0, 1.0, 1.0, 7));
    EXPECT_LT(out.at(5, 1), 80);
    EXPECT_GT(out.at(6, 1), 160);
    EXPECT_EQ(out.at(0, 1), 80);
    ASSERT_TRUE(unsharp_mask(source.view(), held.view(), 255, 1.0, 1.0, 7));
    EXPECT_EQ(held.bytes, source.bytes);
}

// Column 1 of channel 0 holds 0, 10, 20, 30 down the rows. Interpolation rebuilds row 1 from its
// neighbours and copies row 2 into the last row. The duplicate mode copies row 0 into row 1
// instead.
TEST(EffectFilters, DeinterlaceMosaicAndFlipsMoveExactBytes)
{
    Picture p(2, 4, 3);
    for (int32_t y = 0; y < 4; ++y)
        p.at(1, y) = uint8_t(10 * y);
    Picture doubled = p;
    ASSERT_TRUE(deinterlace(p.view(), 5));
    EXPECT_EQ(p.at(1, 1), 10); // (0 + 20) / 2
    EXPECT_EQ(p.at(1, 3), 20); // the last row copies the row above
    ASSERT_TRUE(deinterlace(doubled.view(), kDeinterlaceDuplicate));
    EXPECT_EQ(doubled.at(1, 1), 0);

    // Channel 3 holds 0..80 row by row, so 2 × 2 cells cover 0, 10, 30, 40 and, cut short at the
    // edges, 20, 50 and 80 alone.
    Picture m(3, 3, 4);
    for (int32_t i = 0; i < 9; ++i)
        m.at(i % 3, i / 3, 3) = uint8_t(i * 10);
    ASSERT_TRUE(mosaic(m.view(), 2));
    EXPECT_EQ(m.at(0, 0, 3), 20); // (0 + 10 + 30 + 40) / 4
    EXPECT_EQ(m.at(1, 1, 3), 20);
    EXPECT_EQ(m.at(2, 0, 3), 35); // the cut-short cell (20, 50)
    EXPECT_EQ(m.at(2, 2, 3), 80);

    // Bytes 0..23 in order make every byte distinguishable. Flipping both ways maps (0, 0) to (2,
    // 1), and a second pair of flips restores the picture.
    Picture f(3, 2, 4);
    std::iota(f.bytes.begin(), f.bytes.end(), uint8_t(0));
    const Picture original = f;
    ASSERT_TRUE(flip_horizontal(f.view()));
    ASSERT_TRUE(flip_vertical(f.view()));
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(f.at(0, 0, c), original.bytes[(1 * 3 + 2) * 4 + size_t(c)]); // (2, 1) before both flips
    ASSERT_TRUE(flip_horizontal(f.view()) && flip_vertical(f.view()));
    EXPECT_EQ(f.bytes, original.bytes);
}

// Radius 2 makes the 25-pixel neighbourhood of the speck hold 24 pixels of 200 against one of 20,
// so the commonest colour wins. The left strip differs only in channel 2, which lets the
// keep-colours run be checked away from it.
TEST(EffectFilters, OilPaintTakesTheCommonestColourAndHalftoneDrawsDarknessAsDots)
{
    // A dark speck in a light field vanishes; a field of two halves keeps its border.
    Picture source(9, 9, 3, 200), out(9, 9, 3), kept(9, 9, 3);
    source.at(4, 4) = source.at(4, 4, 1) = source.at(4, 4, 2) = 20;
    for (int32_t y = 0; y < 9; ++y)
        source.at(0, y, 2) = 0; // a strip of another colour on the left edge
    ASSERT_TRUE(oil_paint(source.view(), out.view(), 2, 8, 0));
    ASSERT_TRUE(oil_paint(source.view(), kept.view(), 2, 8, kOilPaintRound | kOilPaintKeepColours));
    EXPECT_EQ(out.at(4, 4), 200);
    EXPECT_EQ(kept.at(4, 4, 2), 200);
    EXPECT_EQ(kept.at(8, 8, 1), 200);

    // The left 4 × 4 cell is white and the right one black.
    Picture h(8, 4, 3, 255);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 4; x < 8; ++x)
            h.at(x, y) = h.at(x, y, 1) = h.at(x, y, 2) = 0;
    ASSERT_TRUE(halftone(h.view(), 4, false));
    int32_t dark = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(h.at(x, y), 255); // a white cell has no dot
            dark += h.at(x + 4, y) == 0;
        }
    // At least 12 of the black cell's 16 pixels must be inked.
    EXPECT_GE(dark, 12); // a black cell's dot covers nearly all of it
}

// ---- Library: tone ----

TEST(EffectTone, LevelsTablesAreExact)
{
    // With lo 0 and hi 254 the table is the identity up to 253, and 254 reaches 255.
    const LookupTable identity = levels_input_table(0, 254);
    for (int32_t j = 0; j < 254; ++j)
        EXPECT_EQ(identity[j], j);
    EXPECT_EQ(identity[254], 255);

    // lo 64, hi 192: mid 128, both halves step by 127 / 64 = 1.984375 a level.
    const LookupTable t = levels_input_table(64, 192);
    // The pairs fit truncation from two halves: below the middle (j − 64) × 1.984375, so 127 gives
    // 125. Above it 127 + (j − 128) × 1.984375, so 129 gives 128.98, truncated to 128, and 191
    // gives 252.
    const std::pair<int, int> expected[] = {{0, 0}, {63, 0}, {64, 0}, {65, 1}, {127, 125}, {128, 127},
                                            {129, 128}, {191, 252}, {192, 255}, {255, 255}};
    for (auto [j, v] : expected)
        EXPECT_EQ(t[j], v) << j;

    const LookupTable out = levels_output_table(100, 200); // 100 + j x 100 / 255
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[128], 150);
    EXPECT_EQ(out[255], 200);
    // With a span of 156: 200 + 50 × 156 / 255 = 230.6 gives 230, and 100 overshoots and is capped
    // at 255.
    const LookupTable reversed = levels_output_table(200, 100); // d = -100 mod 256 = 156, capped
    EXPECT_EQ(reversed[50], 230);
    EXPECT_EQ(reversed[100], 255);
}

// Colour channels hold 60..159 and alpha is 255. Stretching maps 60 to 0 and 159 to 255.
TEST(EffectTone, HistogramStretchReachesBothEndsAndEqualizeFillsItsRange)
{
    Picture p(16, 16, 4, 255);
    for (int32_t i = 0; i < 256; ++i)
        p.at(i % 16, i / 16) = p.at(i % 16, i / 16, 1) = p.at(i % 16, i / 16, 2) = uint8_t(60 + i % 100);
    Picture q = p;
    ASSERT_TRUE(stretch_brightness(p.view(), 0, 0));
    EXPECT_EQ(*std::min_element(p.bytes.begin(), p.bytes.end()), 0);
    EXPECT_EQ(p.at(15, 15, 3), 255);
    // Per-channel stretch with mask 15; alpha has only one level and must stay 255.
    ASSERT_TRUE(stretch_channels(q.view(), 0, 0, 15)); // alpha holds one level and stays
    EXPECT_EQ(q.at(0, 0), 0);
    EXPECT_EQ(q.at(3, 6), 255); // 60 + 99
    EXPECT_EQ(q.at(3, 6, 3), 255);

    // Half the pixels are 10 and half are 20.
    Picture e(16, 16, 3);
    for (int32_t i = 0; i < 256; ++i)
        e.at(i % 16, i / 16) = e.at(i % 16, i / 16, 1) = e.at(i % 16, i / 16, 2) = uint8_t(i < 128 ? 10 : 20);
    ASSERT_TRUE(equalize_brightness(e.view(), 0, 255));
    EXPECT_EQ(e.at(0, 0), 128); // half the pixels at or below 10
    EXPECT_EQ(e.at(0, 15), 255);
}

TEST(EffectTone, TablesAndPixelRulesHaveTheirMeaning)
{
    // Contrast −1 flattens every level to 128, and brightness 1 lifts level 0 to 255. Gamma 1 is
    // the identity, and gamma 2 raises the dark levels.
    const LookupTable unchanged = brightness_contrast_table(0, 0), flat = brightness_contrast_table(0, -1);
    const LookupTable same = gamma_table(1), brighter = gamma_table(2);
    for (int32_t j = 0; j < 256; ++j) {
        EXPECT_EQ(unchanged[j], j);
        EXPECT_EQ(same[j], j);
        EXPECT_EQ(flat[j], 128);
    }
    EXPECT_GT(brighter[64], 64);
    EXPECT_EQ(brightness_contrast_table(1, 0)[0], 255);

    Picture p(4, 1, 3);
    const uint8_t levels[4] = {0, 100, 200, 255};
    for (int32_t x = 0; x < 4; ++x)
        p.at(x, 0) = p.at(x, 0, 1) = p.at(x, 0, 2) = levels[x];
    Picture s = p, n = p, t = p, g = p;
    ASSERT_TRUE(solarize(s.view(), 128) && invert_colours(n.view()) && posterize(t.view(), 2) &&
                threshold_brightness(g.view(), 50, 150));
    // Solarize 128 inverts only levels above 128, so 200 gives 55 and 255 gives 0. Posterize 2
    // sends 0 and 100 to 0 and the rest to 255. Threshold 50..150 inks only the level inside the
    // band, 100.
    const uint8_t solarized[4] = {0, 100, 55, 0}, negative[4] = {255, 155, 55, 0}, two[4] = {0, 0, 255, 255},
                  thresholded[4] = {0, 255, 0, 0};
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(s.at(x, 0, 2), solarized[x]);
        EXPECT_EQ(n.at(x, 0, 1), negative[x]);
        EXPECT_EQ(t.at(x, 0), two[x]);
        EXPECT_EQ(g.at(x, 0, 2), thresholded[x]);
    }
    // Greys stay grey under tint and vibrance; a full turn of tint and vibrance 0 keep colours.
    Picture c(2, 1, 3);
    c.at(0, 0) = 200, c.at(0, 0, 1) = 60, c.at(0, 0, 2) = 30;
    c.at(1, 0) = c.at(1, 0, 1) = c.at(1, 0, 2) = 90;
    Picture turned = c, still = c, grey = c;
    ASSERT_TRUE(tint(turned.view(), 360) && vibrance(still.view(), 0) && tint(grey.view(), 77) && vibrance(grey.view(), 8));
    EXPECT_EQ(turned.bytes, c.bytes);
    EXPECT_EQ(still.bytes, c.bytes);
    EXPECT_EQ(grey.at(1, 0), 90);
    EXPECT_EQ(grey.at(1, 0, 2), 90);
}

// ---- Library: noise ----

TEST(EffectNoise, EveryKindRepeatsWithItsSeedAndKeepsTheMean)
{
    // Each call gives kind, amount, whether one draw serves all channels, channel mask 7 and seed.
    // The same seed must repeat the bytes and another seed must change them. The mean must stay
    // near 128 and the root-mean-square deviation must match the amount times
    // kNoiseLevelsPerAmount.
    for (NoiseKind kind : {NoiseKind::NegativeExponential, NoiseKind::Rayleigh, NoiseKind::Uniform}) {
        SCOPED_TRACE(int(kind));
        Picture a(64, 64, 3, 128), b = a, other = a, grain = a;
        ASSERT_TRUE(add_noise(a.view(), kind, 4000, false, 7, 11) && add_noise(b.view(), kind, 4000, false, 7, 11) &&
                    add_noise(other.view(), kind, 4000, false, 7, 12) && add_noise(grain.view(), kind, 4000, true, 7, 11));
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_NE(a.bytes, other.bytes);
        EXPECT_NEAR(a.mean(0), 128, 1.0);
        double variance = 0;
        // Steps three bytes at a time, so only channel 0 of the 64 × 64 pixels enters the
        // variance.
        for (size_t i = 0; i < a.bytes.size(); i += 3)
            variance += (a.bytes[i] - 128.0) * (a.bytes[i] - 128.0);
        EXPECT_NEAR(std::sqrt(variance / (64 * 64)), 4000 * kNoiseLevelsPerAmount, 1.5);
        // With one draw for all channels, channels that started equal stay equal.
        EXPECT_EQ(grain.at(5, 9, 0), grain.at(5, 9, 2)); // one draw for all channels
    }
}

// ---- Library: relief and surface ----

// A 3-byte picture whose left half is dark and right half light, in every channel.
Picture step_picture(int32_t w, int32_t h, uint8_t dark = 60, uint8_t light = 200)
{
    // Columns with x < w / 2 take the dark level, the rest the light one, in all three channels.
    Picture p(w, h, 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 3; ++c)
                p.at(x, y, c) = x < w / 2 ? dark : light;
    return p;
}

// EXPECT_TRUE only records a failed conversion; the grey picture is returned either way.
Picture grey_of(Picture& p)
{
    Picture g(p.width, p.height, 1);
    EXPECT_TRUE(rgb_to_grey8(p.view(), g.view()));
    return g;
}

TEST(EffectRelief, EmbossLightsTheSlopeFacingTheLightAndKeepsFlatGround)
{
    // The arguments are height plane, light azimuth, elevation, depth, colour source and
    // destination. Depth 0 must return the colours unchanged, and a NaN azimuth must be rejected.
    Picture source = step_picture(16, 8), heights = grey_of(source), flat(16, 8, 3), lit(16, 8, 3), none(16, 8, 3);
    // Light from the left (azimuth half a turn) at 45 degrees: the step rises to the right, so
    // its slope faces the light.
    ASSERT_TRUE(emboss_rgb(heights.view(), std::numbers::pi, std::numbers::pi / 4, 4, source.view(), lit.view()));
    ASSERT_TRUE(emboss_rgb(heights.view(), 0, std::numbers::pi / 4, 4, source.view(), flat.view()));
    ASSERT_TRUE(emboss_rgb(heights.view(), 1.0, 1.0, 0, source.view(), none.view()));
    EXPECT_EQ(none.bytes, source.bytes);
    EXPECT_EQ(lit.at(2, 4), 60); // flat ground on either side keeps its colour
    EXPECT_EQ(lit.at(13, 4), 200);
    EXPECT_GT(lit.at(8, 4), 200);
    EXPECT_LT(flat.at(8, 4), 200); // the same slope with the light behind it
    EXPECT_FALSE(emboss_rgb(heights.view(), NAN, 0, 4, source.view(), lit.view()));
}

TEST(EffectRelief, BevelShadesOnlyItsBandLitSideUpShadedSideDown)
{
    // The band is four pixels wide along each edge. Pixels past it, such as (10, 4), and the alpha
    // channel must keep 128.
    Picture p(20, 20, 4, 128), same = p;
    // Light from the upper left: the top and left slopes face it.
    ASSERT_TRUE(shade_bevel_edge(p.view(), 4, kBevelChamfer, 0, {255, 255, 255, 0, 135}));
    EXPECT_GT(p.at(10, 1), 128);
    EXPECT_GT(p.at(1, 10), 128);
    EXPECT_LT(p.at(10, 18), 128);
    EXPECT_LT(p.at(18, 10), 128);
    EXPECT_EQ(p.at(10, 4), 128); // inside the band
    EXPECT_EQ(p.at(10, 1, 3), 128); // alpha stays
    Picture sunk = same;
    // The other style and the sunk setting darken the top edge instead, shading most strongly at
    // the outer row.
    ASSERT_TRUE(shade_bevel_edge(sunk.view(), 4, 3, 1, {255, 255, 255, 0, 135}));
    EXPECT_LT(sunk.at(10, 0), 128);
    EXPECT_GT(sunk.at(10, 1), sunk.at(10, 0)); // rounded: steepest at the edge
    // A band width of 0 leaves the picture as it was.
    ASSERT_TRUE(shade_bevel_edge(same.view(), 0, 3, 0, {}));
    EXPECT_EQ(same.bytes, Picture(20, 20, 4, 128).bytes);
}

TEST(EffectRelief, CrackleRepeatsItsSeedDrawsCracksOnlyAndKeepsAlpha)
{
    // Seeds 7 and 8 must differ, while two runs with seed 7 must match.
    Picture source(48, 48, 4, 180), a(48, 48, 4), b(48, 48, 4), other(48, 48, 4), light(48, 48, 4);
    ASSERT_TRUE(crackle(source.view(), a.view(), kCrackleDark, 12, false, 7));
    ASSERT_TRUE(crackle(source.view(), b.view(), kCrackleDark, 12, false, 7));
    ASSERT_TRUE(crackle(source.view(), other.view(), kCrackleDark, 12, false, 8));
    ASSERT_TRUE(crackle(source.view(), light.view(), 1, 12, true, 7));
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, other.bytes);
    // Dark cracks only lower channel 0 and never touch alpha. The count of cracked pixels must
    // fall between 96 and 1152, which rules out both a blank result and a picture cracked all
    // over.
    int32_t cracked = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            ASSERT_LE(a.at(x, y), 180);
            ASSERT_EQ(a.at(x, y, 3), 180);
            cracked += a.at(x, y) < 180;
        }
    EXPECT_GT(cracked, 48 * 2); // a network of cracks ...
    EXPECT_LT(cracked, 48 * 48 / 2); // ... between whole plates
    // The light run must push some byte above the original 180.
    EXPECT_GT(*std::max_element(light.bytes.begin(), light.bytes.end()), 180);
}

TEST(EffectRelief, FingerprintInksDarkAreasAndLeavesWhiteAsPaper)
{
    // The left 20 columns are black and the rest white.
    Picture grey(40, 20, 1, 255), ridges(40, 20, 1), inverted(40, 20, 1);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            grey.at(x, y) = 0;
    ASSERT_TRUE(fingerprint(grey.view(), ridges.view(), 6, 2, false));
    ASSERT_TRUE(fingerprint(grey.view(), inverted.view(), 6, 2, true));
    int32_t inkLeft = 0, inkRight = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            inkLeft += 255 - ridges.at(x, y);
            inkRight += 255 - ridges.at(x + 20, y);
            // The inverted output must be the exact complement of the plain output.
            EXPECT_EQ(inverted.at(x, y), 255 - ridges.at(x, y));
        }
    EXPECT_EQ(inkRight, 0);
    EXPECT_GT(inkLeft, 20 * 20 * 255 * 2 / 3); // black: broad ridges, thin gaps
}

// ---- Library: noise patterns ----

// The mean and the mean step between neighbours of a plane.
std::pair<double, double> mean_and_roughness(Picture& p)
{
    double sum = 0, steps = 0;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            sum += p.at(x, y);
            if (x > 0)
                steps += std::abs(p.at(x, y) - p.at(x - 1, y));
        }
    return {sum / (p.width * p.height), steps / ((p.width - 1) * p.height)};
}

// Each pattern is checked on a 96 × 64 plane at persistence 0.7. It must repeat with the same seed
// and change with another, keep its mean within 30 of 127.5, and reach below 70 and above 185.
// Persistence 0 must give a smaller mean step between neighbours.
TEST(EffectNoise, PatternsRepeatTheirSeedSpreadAboutMidGreyAndRoughenWithPersistence)
{
    using Generate = std::function<bool(const ImageView&, double persistence, uint32_t seed)>;
    const std::pair<const char*, Generate> kinds[] = {
        {"hugo", [](const ImageView& v, double p, uint32_t s) { return hugo_noise(v, 6, 4, p, s); }},
        {"perlin", [](const ImageView& v, double p, uint32_t s) { return perlin_noise(v, p, s); }},
    };
    for (const auto& [name, generate] : kinds) {
        SCOPED_TRACE(name);
        Picture a(96, 64, 1), b(96, 64, 1), other(96, 64, 1), smooth(96, 64, 1);
        ASSERT_TRUE(generate(a.view(), 0.7, 3) && generate(b.view(), 0.7, 3) && generate(other.view(), 0.7, 4) &&
                    generate(smooth.view(), 0.0, 3));
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_NE(a.bytes, other.bytes);
        const auto [mean, rough] = mean_and_roughness(a);
        EXPECT_NEAR(mean, 127.5, 30);
        EXPECT_LT(*std::min_element(a.bytes.begin(), a.bytes.end()), 70);
        EXPECT_GT(*std::max_element(a.bytes.begin(), a.bytes.end()), 185);
        EXPECT_LT(mean_and_roughness(smooth).second, rough);
    }
    // Strength 0 must keep the picture, and strength 100 must replace each pixel with the colour
    // scaled by a level. So channel 2 is 0 and channel 1 is half of channel 0, within rounding.
    Picture p(8, 8, 3, 100), kept = p, replaced = p;
    ASSERT_TRUE(colored_noise(kept.view(), 0x0064C8, 0, 1) && colored_noise(replaced.view(), 0x0064C8, 100, 1));
    EXPECT_EQ(kept.bytes, p.bytes);
    for (int32_t i = 0; i < 64; ++i) {
        const uint8_t* q = &replaced.bytes[size_t(i) * 3];
        EXPECT_EQ(q[2], 0);                 // the colour (200, 100, 0) times a level
        EXPECT_NEAR(q[1] * 2, q[0], 2);
    }
}

// ---- Library: edges, glows and local tone ----

TEST(EffectEdges, CannyDrawsAThinLineOnAStepAndNothingOnFlatGround)
{
    // The step from 0 to 200 lies between x = 11 and x = 12. Edges are drawn as ink 0 on 255.
    Picture grey(24, 12, 1), edges(24, 12, 1), flat(24, 12, 1, 90), none(24, 12, 1);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 12; x < 24; ++x)
            grey.at(x, y) = 200;
    ASSERT_TRUE(canny_edges(grey.view(), edges.view(), 1.0, 0.4, 0.1));
    ASSERT_TRUE(canny_edges(flat.view(), none.view(), 1.0, 0.4, 0.1));
    for (int32_t y = 0; y < 12; ++y) {
        int32_t ink = 0;
        for (int32_t x = 0; x < 24; ++x)
            if (edges.at(x, y) == 0) {
                ++ink;
                EXPECT_TRUE(x == 11 || x == 12) << x;
            }
        // A thin line means exactly one ink pixel per row.
        EXPECT_EQ(ink, 1) << y;
    }
    EXPECT_EQ(none.bytes, Picture(24, 12, 1, 255).bytes);
}

TEST(EffectGlow, GlowsKeepToTheirSideOfTheShapeEdge)
{
    // An opaque disc of radius 12 in a transparent 48 x 48 picture.
    Picture disc(48, 48, 4);
    // Pixels with squared distance under 144 from (24, 24) form the disc.
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x)
            if ((x - 24) * (x - 24) + (y - 24) * (y - 24) < 144)
                disc.at(x, y) = disc.at(x, y, 3) = 255;
    Picture outer = disc, inner = disc, opaque(8, 8, 4, 255), kept = opaque;
    // Size 6 and strength 1.0. 0x00FF00 puts 255 in channel 1 and 0 in the other colour channels.
    ASSERT_TRUE(outer_glow(outer.view(), 6, 1.0, 0x00FF00));
    ASSERT_TRUE(inner_glow(inner.view(), 6, 1.0, 0x00FF00));
    ASSERT_TRUE(outer_glow(kept.view(), 6, 1.0, 0x00FF00));
    EXPECT_EQ(kept.bytes, opaque.bytes);        // nothing lies outside a picture without gaps
    EXPECT_EQ(outer.at(24, 24), 255);           // the shape itself stays
    // (24, 37) lies 13 from the centre, one pixel outside the rim. (24, 35) lies 11 from it, just
    // inside.
    EXPECT_GT(outer.at(24, 37, 3), 100);        // just outside: green, visible
    EXPECT_EQ(outer.at(24, 37, 1), 255);
    EXPECT_EQ(outer.at(0, 0, 3), 0);            // far outside: nothing
    EXPECT_EQ(inner.at(24, 24), 255);           // the middle is out of the inner glow's reach
    EXPECT_GT(inner.at(24, 35, 1), 100);        // just inside the rim: green
    // The inner glow must not change any alpha byte.
    for (size_t i = 3; i < disc.bytes.size(); i += 4)
        ASSERT_EQ(inner.bytes[i], disc.bytes[i]);
}

TEST(EffectLocalTone, NeutralSettingsKeepThePictureAndEachStepHasItsDirection)
{
    // The step runs from 30 to 220, and even columns of channel 1 are raised by 10, giving a fine
    // texture.
    Picture p = step_picture(32, 16, 30, 220);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; x += 2)
            p.at(x, y, 1) = uint8_t(p.at(x, y, 1) + 10); // fine texture in channel 1
    Picture same(32, 16, 3), lifted(32, 16, 3), detailed(32, 16, 3), veiled(32, 16, 3), screened(32, 16, 3);
    // Each tool is run once with settings that must return the picture exactly and once with
    // settings whose effect has a known direction.
    ASSERT_TRUE(tone_map(p.view(), same.view(), 8, 0, 1.0));
    EXPECT_EQ(same.bytes, p.bytes);
    ASSERT_TRUE(tone_map(p.view(), lifted.view(), 8, 0, 0.3));
    EXPECT_GT(lifted.at(2, 8), p.at(2, 8));   // the shadows come up
    EXPECT_NEAR(lifted.at(30, 8), 220, 12);   // the brightest stays
    ASSERT_TRUE(enhance_details(p.view(), same.view(), 0, 20));
    EXPECT_EQ(same.bytes, p.bytes);
    ASSERT_TRUE(enhance_details(p.view(), detailed.view(), 200, 20));
    EXPECT_GT(std::abs(detailed.at(4, 8, 1) - detailed.at(5, 8, 1)), 10); // the texture stands out
    // With 0.0 as the second amount the veil must vanish. With 1.0 the screen blend must never
    // lower any byte.
    ASSERT_TRUE(gauzy(p.view(), veiled.view(), 0.2, 0.0, 0.5, kGauzyScreen));
    EXPECT_EQ(veiled.bytes, p.bytes);
    ASSERT_TRUE(gauzy(p.view(), screened.view(), 0.2, 1.0, 0.2, kGauzyScreen));
    for (size_t i = 0; i < p.bytes.size(); ++i)
        ASSERT_GE(screened.bytes[i], p.bytes[i]); // screen only brightens
    Picture washed = p;
    ASSERT_TRUE(watercolor_tint(p.view(), washed.view(), 0.0, kWatercolourEdges | kWatercolourGrain));
    EXPECT_EQ(washed.bytes, p.bytes);
}

TEST(EffectLocalTone, LocalEnhancementRaisesOnlyDarkLowContrastPlaces)
{
    // Channel 0: a dark, gently textured left half and a bright flat right half; channel 2 one level.
    Picture p(16, 8, 3);
    // The left half alternates 20 and 26 in a checkerboard, with a mean of 23, and the right half
    // is a flat 220.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            p.at(x, y) = x < 8 ? uint8_t(20 + (x + y) % 2 * 6) : 220;
            p.at(x, y, 2) = 77;
        }
    double means[4] = {}, deviations[4] = {};
    // Mask 7 covers the three channels, so the means and deviations of all three are filled.
    ASSERT_TRUE(image_mean(p.view(), 7, means) && image_standard_deviation(p.view(), 7, means, deviations));
    EXPECT_NEAR(means[0], (23 + 220) / 2.0, 0.01);
    EXPECT_EQ(deviations[2], 0);
    Picture out(16, 8, 3);
    ASSERT_TRUE(local_histogram_enhancement(p.view(), out.view(), means, deviations, {3, 0.5, 0.0, 0.1, 2.0}, 7));
    // (3, 3) is a dark 20 on the low-contrast side and comes out doubled to 40. The bright flat
    // side and the flat channel 2 stay as they were.
    EXPECT_EQ(out.at(3, 3), p.at(3, 3) * 2);
    EXPECT_EQ(out.at(12, 3), 220);
    EXPECT_EQ(out.at(3, 3, 2), 77);
}

TEST(EffectArtistic, StippleGathersDotsWhereItIsDarkAndRepeats)
{
    // Solid black and solid white must pass through unchanged. A flat mid-grey must come out the
    // same on two runs, with about half of it inked.
    Picture black(32, 32, 3, 0), white(32, 32, 3, 255), grey(32, 32, 3, 128), dots(32, 32, 3), again(32, 32, 3);
    ASSERT_TRUE(stipple(black.view(), black.view(), 0, kStippleBlackInk, kStippleWhitePaper));
    ASSERT_TRUE(stipple(white.view(), white.view(), 40, kStippleBlackInk, kStippleWhitePaper));
    EXPECT_EQ(black.bytes, Picture(32, 32, 3, 0).bytes);
    EXPECT_EQ(white.bytes, Picture(32, 32, 3, 255).bytes);
    ASSERT_TRUE(stipple(grey.view(), dots.view(), 0, kStippleBlackInk, kStippleWhitePaper));
    ASSERT_TRUE(stipple(grey.view(), again.view(), 0, kStippleBlackInk, kStippleWhitePaper));
    EXPECT_EQ(dots.bytes, again.bytes);
    EXPECT_NEAR(dots.mean(0), 128, 20); // about half the pixels inked
}

// ---- Effect names ----

class LibraryEffectTest : public CurrentLayerTest {
protected:
    // The picture varies in every channel with x and y, and its first 8 columns have alpha 120. It
    // is loaded into the current layer before the source and destination 32-bit buffers are
    // allocated.
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        picture_.resize(size_t(kWidth) * kHeight * 4);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &picture_[(size_t(y) * kWidth + x) * 4];
                p[0] = uint8_t(x * 4 + y);
                p[1] = uint8_t((x * y) & 0xFF);
                p[2] = uint8_t(255 - y * 5);
                p[3] = uint8_t(x < 8 ? 120 : 255);
            }
        ZEP_LoadRGBA32(picture_.data(), kWidth * 4, 0);
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
    }
    void TearDown() override
    {
        // The buffers are freed before the base fixture tears down the canvas.
        ZEP_IPLFreeSrcBuffer32();
        ZEP_IPLFreeDstBuffer32();
        CurrentLayerTest::TearDown();
    }
    // Each effect changes the layer, so tests reload the picture between effects.
    void restore() { ZEP_LoadRGBA32(picture_.data(), kWidth * 4, 0); }
    static std::vector<uint8_t> layer()
    {
        // Reads the current layer back as packed RGBA32.
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        ZEP_GetRGBA32(out.data(), kWidth * 4);
        return out;
    }
    // Runs a named effect with the seed, six sliders, optionA, six flags and three colour values,
    // then returns the layer as it stands afterwards.
    static std::vector<uint8_t> effect(const char* name, std::array<int32_t, 6> sliders, int32_t optionA = 0,
                                       std::array<int32_t, 6> flags = {}, std::array<int32_t, 3> colour = {},
                                       int32_t seed = 5)
    {
        const auto& s = sliders;
        const auto& f = flags;
        ZEP_IPLImageProcess(0, name, seed, s[0], s[1], s[2], s[3], s[4], s[5], optionA, 0, f[0], f[1], f[2], f[3], f[4],
                            f[5], colour[0], colour[1], colour[2], nullptr);
        return layer();
    }
    // The layer after a library step on the 24-bit colour of the picture, loaded as colour only
    // (the way the 24-bit recipes load their result).
    std::vector<uint8_t> rgb24_step(const Filter& step)
    {
        std::vector<uint8_t> from(size_t(kWidth) * kHeight * 3), to(from.size());
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            std::copy_n(&picture_[i * 4], 3, &from[i * 3]);
        EXPECT_TRUE(step(packed_image(from.data(), kWidth, kHeight, 3), packed_image(to.data(), kWidth, kHeight, 3)));
        std::vector<uint8_t> result = picture_;
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            std::copy_n(&to[i * 3], 3, &result[i * 4]);
        return result;
    }
    // The layer after a library step run on it the way the premultiplied recipes run theirs.
    std::vector<uint8_t> premultiplied_step(const Filter& step)
    {
        // Wraps the step between the engine's pre-filter and post-filter adjustments and loads the
        // result in mode 1. The expectation then goes through the same load as the effect. The
        // picture is restored afterwards.
        std::vector<uint8_t> from = picture_, to(picture_.size());
        ZEP_AdjustRGBA32PreFilter(from.data(), kWidth, kHeight);
        EXPECT_TRUE(step(packed_image(from.data(), kWidth, kHeight, 4), packed_image(to.data(), kWidth, kHeight, 4)));
        ZEP_AdjustRGBA32PostFilter(to.data(), kWidth, kHeight);
        ZEP_LoadRGBA32(to.data(), kWidth * 4, 1);
        const std::vector<uint8_t> result = layer();
        restore();
        return result;
    }
    std::vector<uint8_t> picture_;
};

TEST_F(LibraryEffectTest, SurfaceBlurAndNoiseReduction2AreOneBody)
{
    // Runs once with all flags off and once with flag 1 on.
    for (std::array<int32_t, 6> flags : {std::array<int32_t, 6>{}, std::array<int32_t, 6>{1}}) {
        const auto surface = effect("Surface Blur", {40, 300, 0, 0, 0, 0}, 0, flags);
        restore();
        EXPECT_EQ(effect("Noise Reduction 2", {40, 300, 0, 0, 0, 0}, 0, flags), surface);
        EXPECT_NE(surface, picture_);
        restore();
    }
}

TEST_F(LibraryEffectTest, GaussianBlurScalesWithTheCanvasOnlyWithFlag1)
{
    // Without the flag, slider 200 is 20 after × 0.1 and gives a radius of 20 × 0.4 + 0.6 = 8.6.
    const auto fixed = premultiplied_step([](const ImageView& s, const ImageView& d) {
        return gaussian_blur(s, d, 20 * 0.4 + 0.6, 271);
    });
    // With flag1, slider 200 asks 20 % of 5 % of the longer side: 0.64 pixels at 64.
    const auto scaled = premultiplied_step([](const ImageView& s, const ImageView& d) {
        return gaussian_blur(s, d, 20 * 0.01 * kWidth * 0.05, 271);
    });
    EXPECT_EQ(effect("Gaussian Blur", {200, 0, 0, 0, 0, 0}), fixed);
    restore();
    EXPECT_EQ(effect("Gaussian Blur", {200, 0, 0, 0, 0, 0}, 0, {1}), scaled);
}

TEST_F(LibraryEffectTest, RadialAndZoomBlurAreMotionBlurInAnotherModeWithTheirSliders)
{
    // Every blur here is centred on the middle of the canvas.
    const double cx = (kWidth - 1) * 0.5, cy = (kHeight - 1) * 0.5;
    // Slider 750 of Motion Blur is 75 % of 360 less 180, an angle of 90. Slider 300 gives a length
    // of 30 × 0.2 = 6, and slider 60 gives 6 samples. Radial and Zoom take length and samples from
    // their first two sliders. Motion Blur 2 passes its angle through radians and back, adds 2 to
    // the length and uses 0 samples.
    const struct {
        const char* name;
        std::array<int32_t, 6> sliders;
        PathBlur path;
    } cases[] = {
        {"Motion Blur", {750, 300, 60, 0, 0, 0}, {kPathLinear, 75.0f * 0.01 * 360 - 180, 30.0f * 0.2, 6, cx, cy}},
        {"Radial Blur", {300, 60, 0, 0, 0, 0}, {kPathRotational, 0, 30.0f * 0.2, 6, cx, cy}},
        {"Zoom Blur", {300, 60, 0, 0, 0, 0}, {kPathZoom, 0, 30.0f * 0.2, 6, cx, cy}},
        {"Motion Blur 2", {750, 300, 0, 0, 0, 0},
         {kPathLinear, (75.0f * 0.01 * 360 - 180) * 0.0174532925 * 57.29577951308232, 30.0f * 0.2 + 2, 0, cx, cy}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto expected = premultiplied_step([&](const ImageView& s, const ImageView& d) { return path_blur(s, d, k.path, 15); });
        EXPECT_EQ(effect(k.name, k.sliders), expected);
        EXPECT_NE(expected, picture_);
        restore();
    }
}

TEST_F(LibraryEffectTest, ReduceColorsOutsideItsTableGivesFourColours)
{
    // Option 2, 9, 20 and −1 must each give exactly four colours.
    for (int32_t option : {2, 9, 20, -1}) {
        SCOPED_TRACE(option);
        const auto out = effect("Reduce Colors", {}, option);
        std::set<uint32_t> colours;
        // Packs only the three colour bytes into the key, so alpha cannot add colours.
        for (size_t i = 0; i < out.size(); i += 4)
            colours.insert(uint32_t(out[i]) | uint32_t(out[i + 1]) << 8 | uint32_t(out[i + 2]) << 16);
        EXPECT_EQ(colours.size(), 4u);
        restore();
    }
}

TEST_F(LibraryEffectTest, LevelsAppliesItsTablesToTheFlaggedChannelsAndFlipsAreExact)
{
    // Black point (int)(25 × 2.559) = 63, white point (int)(75 × 2.559) = 191, output 0..255.
    const auto out = effect("Levels", {250, 750, 0, 1000, 0, 0}, 0, {1, 0, 1, 0, 0, 0});
    const LookupTable t = levels_input_table(63, 191);
    for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i], t[picture_[i]]);
        ASSERT_EQ(out[i + 1], picture_[i + 1]);
        ASSERT_EQ(out[i + 2], t[picture_[i + 2]]);
        ASSERT_EQ(out[i + 3], picture_[i + 3]);
    }
    restore();
    // Row 7 must come out reversed, and a second horizontal flip must restore the layer.
    const auto flipped = effect("Horizontal Flip", {});
    for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t c = 0; c < 4; ++c)
            ASSERT_EQ(flipped[size_t(7 * kWidth + x) * 4 + c], picture_[size_t(7 * kWidth + kWidth - 1 - x) * 4 + c]);
    effect("Horizontal Flip", {});
    EXPECT_EQ(layer(), picture_);
    const auto upsideDown = effect("Vertical Flip", {});
    // After a vertical flip the first row must equal the picture's last row, and flipping again
    // restores it.
    EXPECT_TRUE(std::equal(upsideDown.begin(), upsideDown.begin() + kWidth * 4, picture_.end() - kWidth * 4));
    EXPECT_EQ(effect("Vertical Flip", {}), picture_);
}

// Slider words as the recipes see them: × 0.1 in single precision.
float sv(int32_t slider) { return slider * 0.1f; }

// A grey step that fills a plane and then all three colour channels.
Filter grey_step(const std::function<bool(const ImageView& grey, const ImageView& plane)>& fill)
{
    // Converts the colour to grey, lets fill write a plane from it, and inserts that plane into
    // channels 0, 1 and 2. The noise fills ignore the grey.
    return [fill](const ImageView& s, const ImageView& d) {
        std::vector<uint8_t> grey(size_t(s.width) * s.height), plane(grey.size());
        const ImageView g = packed_image(grey.data(), s.width, s.height, 1), q = packed_image(plane.data(), s.width, s.height, 1);
        return rgb_to_grey8(s, g) && fill(g, q) && insert_channel(q, d, 0) && insert_channel(q, d, 1) && insert_channel(q, d, 2);
    };
}

TEST_F(LibraryEffectTest, The24BitNamesPassTheirSlidersAsTheirRowsSay)
{
    // Each row pairs a name and its inputs with the library call they should amount to. Tone
    // Mapping turns slider 200 into 20 × 2 + 8 = 48. Edge2 turns 500 into 50 × 0.018 + 0.6 = 1.5.
    // The colour 200, 100, 50 appears as 0x3264C8, and the seed 5 matches the default seed of
    // effect(). Crackle turns slider 155 into 15, and flags 1, 1 of Watercolor Tint appear as 3.
    const struct {
        const char* name;
        std::array<int32_t, 6> sliders;
        int32_t optionA;
        std::array<int32_t, 6> flags;
        std::array<int32_t, 3> colour;
        Filter step;
    } cases[] = {
        {"Stipple", {30, 0, 0, 0, 0, 0}, 1, {}, {},
         [](const ImageView& s, const ImageView& d) { return stipple(s, d, 3, 1, 0); }},
        {"Enhance Detail", {400, 300, 0, 0, 0, 0}, 0, {}, {},
         [](const ImageView& s, const ImageView& d) { return enhance_details(s, d, int32_t(sv(400) * 2 + 20), sv(300) + 10); }},
        {"Tone Mapping", {200, 505, 300, 0, 0, 0}, 0, {}, {},
         [](const ImageView& s, const ImageView& d) { return tone_map(s, d, sv(200) * 2 + 8, 50, sv(300) * 0.009 + 0.1); }},
        {"Watercolor Tint", {700, 0, 0, 0, 0, 0}, 0, {1, 1}, {},
         [](const ImageView& s, const ImageView& d) { return watercolor_tint(s, d, sv(700) * 0.01, 3); }},
        {"Crackle", {155, 0, 0, 0, 0, 0}, 1, {1}, {},
         [](const ImageView& s, const ImageView& d) { return crackle(s, d, 1, 15, true, 5); }},
        {"Gausy", {300, 800, 200, 0, 0, 0}, 1, {}, {},
         [](const ImageView& s, const ImageView& d) { return gauzy(s, d, sv(300) * 0.01, sv(800) * 0.01, sv(200) * 0.01, 1); }},
        {"Color Noise", {605, 0, 0, 0, 0, 0}, 0, {}, {200, 100, 50},
         [](const ImageView& s, const ImageView& d) {
             // colored_noise and shade_bevel_edge work in place, so the source colour is copied
             // into the destination first.
             std::copy_n(s.pixels, s.stride * s.height, d.pixels);
             return colored_noise(d, 0x3264C8, 60, 5);
         }},
        {"Bevel", {100, 1000, 800, 1000, 0, 27}, 0, {}, {},
         [](const ImageView& s, const ImageView& d) {
             std::copy_n(s.pixels, s.stride * s.height, d.pixels);
             // sv(800) × 2.559 is 204.72, passed as 204, and sv(27) × 5.0 is 13.5.
             return shade_bevel_edge(d, 10, 3, 0, {255, int32_t(sv(800) * 2.559), 255, 0, sv(27) * 5.0});
         }},
        {"Emboss", {250, 300, 405, 0, 0, 0}, 0, {}, {},
         [](const ImageView& s, const ImageView& d) {
             // Emboss takes its heights from the grey of the colour and shades the colour itself.
             std::vector<uint8_t> grey(size_t(s.width) * s.height);
             const ImageView g = packed_image(grey.data(), s.width, s.height, 1);
             return rgb_to_grey8(s, g) && emboss_rgb(g, sv(250) * 0.01 * 6.28, sv(300) * 0.01 * 3.14, 20, s, d);
         }},
        {"Edge2", {500, 300, 200, 0, 0, 0}, 0, {}, {}, grey_step([](const ImageView& g, const ImageView& q) {
             return canny_edges(g, q, sv(500) * 0.018 + 0.6, sv(300) * 0.003 + 0.2, sv(200) * 0.0018);
         })},
        {"Hugo Noise", {500, 300, 400, 0, 0, 0}, 0, {}, {}, grey_step([](const ImageView&, const ImageView& q) {
             return hugo_noise(q, 4, 10 - sv(300) * 0.1, 1 - sv(400) * 0.01, 5);
         })},
        {"Perlin Noise", {300, 0, 0, 0, 0, 0}, 0, {}, {}, grey_step([](const ImageView&, const ImageView& q) {
             return perlin_noise(q, 1 - sv(300) * 0.01, 5);
         })},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto expected = rgb24_step(k.step);
        EXPECT_NE(expected, picture_);
        EXPECT_EQ(effect(k.name, k.sliders, k.optionA, k.flags, k.colour), expected);
        restore();
    }
}

// The names on the 32-bit buffers: HDRI and Fingerprint read the source buffer as it stands,
// the glows re-read the layer first. The layer is changed after the buffer was filled, so a
// recipe reading the wrong one shows.
TEST_F(LibraryEffectTest, The32BitNamesPassTheirSlidersAndReadTheBufferTheirRowsSay)
{
    // The source buffer is filled while the layer still holds picture_. The layer is then loaded
    // with other, whose colours are scrambled and whose alpha is either 60 or 230.
    ZEP_IPLUpdateSrcBuffer32();
    std::vector<uint8_t> other = picture_;
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = i % 4 == 3 ? uint8_t(i % 7 == 0 ? 60 : 230) : uint8_t(other[i] * 3 + i / 97);
    ZEP_LoadRGBA32(other.data(), kWidth * 4, 0);
    // Loads a result in mode 1 and reads it back, so the expectation passes through the same load
    // as the effect.
    const auto loaded = [](std::vector<uint8_t> rgba) {
        ZEP_LoadRGBA32(rgba.data(), kWidth * 4, 1);
        return layer();
    };
    const auto view = [](std::vector<uint8_t>& rgba) { return packed_image(rgba.data(), kWidth, kHeight, 4); };

    std::vector<uint8_t> stale = picture_, enhanced(picture_.size());
    double means[4] = {}, deviations[4] = {};
    // HDRI must work from the buffer's stale copy of picture_, not from other in the layer.
    ASSERT_TRUE(image_mean(view(stale), 15, means) && image_standard_deviation(view(stale), 15, means, deviations));
    // Sliders 1000, 150, 1000 and 450 give 1.0, 0.015, 1.0 and 2.25.
    const LocalEnhancement rule{3, sv(1000) * 0.01, sv(150) * 0.001, sv(1000) * 0.01, sv(450) * 0.05};
    ASSERT_TRUE(local_histogram_enhancement(view(stale), view(enhanced), means, deviations, rule, 15));
    const auto hdri = loaded(enhanced);
    // loaded() left the result in the layer, so other is loaded again before the effect runs.
    ZEP_LoadRGBA32(other.data(), kWidth * 4, 0);
    EXPECT_EQ(effect("HDRI", {1000, 150, 1000, 450, 0, 0}), hdri);

    // Ridges from the grey of the buffer, laid on the colour of the layer as it is now.
    ZEP_LoadRGBA32(other.data(), kWidth * 4, 0);
    // Now the buffer holds other and the layer holds picture_.
    ZEP_IPLUpdateSrcBuffer32();
    ZEP_LoadRGBA32(picture_.data(), kWidth * 4, 0);
    std::vector<uint8_t> grey(size_t(kWidth) * kHeight), ridges(grey.size());
    const ImageView g = packed_image(grey.data(), kWidth, kHeight, 1), q = packed_image(ridges.data(), kWidth, kHeight, 1);
    // Slider 250 gives 25 × 0.1 = 2.5, passed as 2, and flag 1 asks for the inverted ridges.
    ASSERT_TRUE(rgb_to_grey8(view(other), g) && fingerprint(g, q, 7, int32_t(sv(250) * 0.1), true));
    std::vector<uint8_t> printed = picture_;
    // The ridge value replaces all three colour bytes and leaves picture_'s alpha as it is.
    for (size_t i = 0; i < ridges.size(); ++i)
        std::fill_n(&printed[i * 4], 3, ridges[i]);
    EXPECT_EQ(effect("Fingerprint", {75, 250, 0, 0, 0, 0}, 0, {1}), loaded(printed));
    restore();

    // The glows re-read the layer: size (int)s4, strength s5 x 0.01, colour from sliders 1-3.
    const uint32_t colour = uint32_t(int32_t(sv(71) * 2.559)) | uint32_t(int32_t(sv(1000) * 2.559)) << 8 |
                            uint32_t(int32_t(sv(204) * 2.559)) << 16;
    for (const bool inner : {true, false}) {
        SCOPED_TRACE(inner);
        // The buffer is filled from other while the layer is back to picture_. A glow that read
        // the buffer would therefore not match an expectation computed on picture_.
        ZEP_LoadRGBA32(other.data(), kWidth * 4, 0);
        ZEP_IPLUpdateSrcBuffer32();
        restore();
        std::vector<uint8_t> glowed = picture_;
        // Slider 95 is 9.5, passed as size 9, and slider 655 gives strength 0.655.
        ASSERT_TRUE((inner ? inner_glow : outer_glow)(view(glowed), 9, sv(655) * 0.01, colour));
        const auto expected = loaded(glowed);
        restore();
        EXPECT_EQ(effect(inner ? "Glow Inner" : "Glow Outer", {71, 1000, 204, 95, 655, 0}), expected);
        EXPECT_NE(expected, picture_);
        restore();
    }
}

TEST_F(LibraryEffectTest, EachNewNameChangesThePictureRepeatsItsSeedAndKeepsSizeAndAlpha)
{
    // keepsAlpha marks the names whose alpha must survive unchanged, and seeded marks those whose
    // output must change with the seed.
    const struct {
        const char* name;
        std::array<int32_t, 6> sliders;
        std::array<int32_t, 6> flags;
        bool keepsAlpha, seeded;
    } cases[] = {
        {"Stipple", {20, 0, 0, 0, 0, 0}, {}, true, false},
        {"Enhance Detail", {500, 500, 0, 0, 0, 0}, {}, true, false},
        {"Tone Mapping", {500, 500, 300, 0, 0, 0}, {}, true, false},
        {"Watercolor Tint", {800, 0, 0, 0, 0, 0}, {}, true, false},
        {"HDRI", {1000, 0, 1000, 400, 0, 0}, {}, false, false},
        {"Color Noise", {500, 0, 0, 0, 0, 0}, {}, true, true},
        {"Hugo Noise", {500, 500, 500, 0, 0, 0}, {}, true, true},
        {"Perlin Noise", {500, 0, 0, 0, 0, 0}, {}, true, true},
        {"Bevel", {100, 800, 800, 1000, 0, 270}, {}, true, false},
        {"Crackle", {100, 0, 0, 0, 0, 0}, {}, true, true},
        {"Emboss", {250, 500, 500, 0, 0, 0}, {}, true, false},
        {"Fingerprint", {60, 200, 0, 0, 0, 0}, {}, true, false},
        {"Gausy", {500, 800, 300, 0, 0, 0}, {}, true, false},
        {"Glow Inner", {1000, 0, 0, 100, 900, 0}, {}, true, false},
        {"Glow Outer", {1000, 0, 0, 100, 900, 0}, {}, false, false},
        {"Edge2", {500, 500, 500, 0, 0, 0}, {}, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto once = effect(k.name, k.sliders, 0, k.flags, {200, 100, 50}, 7);
        // Every name must change the picture, keep the layer's size and repeat itself with seed 7.
        EXPECT_NE(once, picture_);
        EXPECT_EQ(engine().layers.slots[kLayer].width, kWidth);
        EXPECT_EQ(engine().layers.slots[kLayer].height, kHeight);
        for (size_t i = 3; k.keepsAlpha && i < once.size(); i += 4)
            ASSERT_EQ(once[i], picture_[i]);
        restore();
        EXPECT_EQ(effect(k.name, k.sliders, 0, k.flags, {200, 100, 50}, 7), once);
        restore();
        if (k.seeded) {
            // Only seeded names must differ when the seed goes from 7 to 8.
            EXPECT_NE(effect(k.name, k.sliders, 0, k.flags, {200, 100, 50}, 8), once);
        }
        restore();
    }
}

TEST_F(LibraryEffectTest, GlowColourComesFromTheSlidersOrWithFlag1FromTheBrush)
{
    // The high bytes of these channels, 0x12, 0xFF and 0x34, are 18, 255 and 52, the same colour
    // the sliders give below.
    ZEP_SetColor16(0x1200, 0xFF00, 0x3400);
    const auto fromBrush = effect("Glow Outer", {0, 0, 0, 100, 1000, 0}, 0, {1});
    restore();
    // (int)(s × 2.559) of 7.1, 100 and 20.4: 18, 255 and 52.
    const auto fromSliders = effect("Glow Outer", {71, 1000, 204, 100, 1000, 0});
    EXPECT_EQ(fromBrush, fromSliders);
    EXPECT_NE(fromBrush, picture_);
}

// Every name of these families on the smallest canvases, with ordinary and hostile sliders.
class TinyCanvasEffectTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(TinyCanvasEffectTest, EveryNameRunsOnATinyCanvas)
{
    // The side comes from the instantiation, 1 or 2.
    const int32_t side = GetParam();
    const TinyEffectCanvas canvas(side, side);
    static const char* const kNames[] = {
        "Oil Paint", "Blur", "Blur More", "Gaussian Blur", "Motion Blur", "Motion Blur 2", "Radial Blur", "Radial Blur 2", "Zoom Blur",
        "Zoom Blur 2", "Surface Blur", "Noise Reduction 2", "Haze Blur", "Denoise", "Despeckle", "Dust and Scratches",
        "Sharpen", "Sharpen More", "Unsharp Mask", "Adaptive Unsharp Mask", "Adaptive Sharpen", "Feather",
        "Arithmetic Mean", "Midpoint", "Geometric Mean", "Harmonic Mean", "Maximum2", "Minimum2", "Median", "Deinterlace",
        "Brightness and Contrast", "Levels", "Normalize", "Sigmoidal Contrast", "Darkness", "Gamma", "Histogram Equalize",
        "Histogram Stretch", "Histogram Equalize PHASED OUT", "Histogram Stretch PHASED OUT",
        "Brightness Histogram Stretch HSL", "Reduce Colors", "Adjust Color Balance", "Adjust HSL", "Adjust HSV", "Duotone",
        "Grayscale", "Vibrance", "Hyper Saturation", "Negative", "Posterize", "Solarize", "Threshold", "Tint",
        "Horizontal Flip", "Vertical Flip", "Add Gaussian Noise", "Add Negative Exponential Noise", "Add Rayleigh Noise",
        "Add Uniform Noise", "Mosaic", "Halftone", "Reduce", "Scribble", "Emboss4", "Mask Generate HSL", "Stipple",
        "Enhance Detail", "Tone Mapping", "Watercolor Tint", "HDRI", "Color Noise", "Hugo Noise", "Perlin Noise", "Bevel",
        "Crackle", "Emboss", "Fingerprint", "Gausy", "Glow Inner", "Glow Outer", "Edge2"};
    // Each name must return 1 for ordinary, zero, negative and extreme sliders, with every flag
    // set, and must leave the layer at the tiny size.
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        for (int32_t s : {500, 1000, 0, INT_MAX, INT_MIN, -1})
            EXPECT_EQ(ZEP_IPLImageProcess(0, name, 3, s, s, s, s, s, s, s, s, 1, 1, 1, 1, 1, 1, 9, 9, 9, nullptr), 1);
        EXPECT_EQ(engine().layers.slots[1].width, side);
    }
}

// Runs the tiny-canvas test on 1 × 1 and 2 × 2 canvases.
INSTANTIATE_TEST_SUITE_P(Sides, TinyCanvasEffectTest, ::testing::Values(1, 2));

} // namespace
