// The blend modes, the pixel merge and the layer merges.
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures.h"

#include "compose/merge.h"

namespace {

using Px = std::array<int32_t, 4>;

// Runs ZEP_MergePixel on a copy of the destination and returns that copy, so the caller's pixels
// stay as they were. Opacity 256 and a false keepDstAlpha are the full-strength defaults that
// every test uses unless it passes others.
Px merge_pixel(int32_t mode, Px s, Px d, int32_t opacity = 256, bool keepDstAlpha = false)
{
    ZEP_MergePixel(&d[0], &d[1], &d[2], &d[3], s[0], s[1], s[2], s[3], mode, opacity, keepDstAlpha);
    return d;
}

// Each channel is cast to uint16_t, so values outside 0..65535 would wrap. Only the single-pixel
// merge is fed such values, in the wild-values test.
Rgba64Pixel to64(Px p)
{
    return {{uint16_t(p[0]), uint16_t(p[1]), uint16_t(p[2]), uint16_t(p[3])}};
}
Px from64(Rgba64Pixel p) { return {p.c[0], p.c[1], p.c[2], p.c[3]}; }

// One pixel through the rectangle merge.
Px merge_rect_pixel(int32_t mode, Px s, Px d, bool sameAlphaMode = false, int32_t opacity = 256)
{
    // A 1 × 1 rectangle at (0, 0) of both buffers. Strides count 16-bit channels, so 4 is one
    // pixel, as the W * 4 strides further down show. The call passes no mask, mask mode 0,
    // strength 255 and no kept alpha; sameAlphaMode is the last argument.
    const Rgba64Pixel src = to64(s);
    Rgba64Pixel dst = to64(d);
    MergeRGBA64(&src, 0, 0, 1, 1, 4, nullptr, &dst, 0, 0, 4, mode, 0, opacity, 255, false, sameAlphaMode);
    return from64(dst);
}

// One row of kKnownCases. The destination goes in as given and must come out as expected; opacity
// defaults to 256.
struct MergeCase {
    const char* what;
    int32_t mode;
    Px src, dst, expected;
    int32_t opacity = 256;
};

// kWhite is 255 × 256 and kMid is 255 × 128. Cases built on them show whether a blend keeps or
// halves such a level exactly.
constexpr int32_t kWhite = 65280;
constexpr int32_t kMid = 32640;

// Cases with known answers; both entry points must give them.
const MergeCase kKnownCases[] = {
    {"normal opaque copies the source", 0, {1000, 2000, 3000, 65535}, {5, 6, 7, 100}, {1000, 2000, 3000, 65535}},
    {"normal half red over opaque blue", 0, {kWhite, 0, 0, 32768}, {0, 0, kWhite, 65535}, {32640, 0, 32639, 65535}},
    {"normal half red over half blue", 0, {kWhite, 0, 0, 32768}, {0, 0, kWhite, 32768}, {43520, 0, 21759, 49151}},
    {"multiply over white", 1, {kWhite, kMid, 0, 65535}, {kWhite, kWhite, kWhite, 65535}, {kWhite, kMid, 0, 65535}},
    {"multiply half over white", 1, {kWhite, kMid, 0, 32768}, {kWhite, kWhite, kWhite, 65535}, {kWhite, 48959, 32639, 65535}},
    {"screen mid over mid", 2, {kMid, kMid, kMid, 65535}, {kMid, kMid, kMid, 65535}, {48960, 48960, 48960, 65535}},
    {"add clamps the alpha", 18, {kMid, kMid, kMid, 32768}, {kMid, kMid, kMid, 49151}, {40800, 40800, 40800, 65535}},
    {"difference", 5, {kWhite, 0, kMid, 65535}, {kWhite, kWhite, 0, 65535}, {0, kWhite, kMid, 65535}},
    {"texturize2 white", 28, {kWhite, kWhite, kWhite, 65535}, {kMid, kMid, kMid, 65535}, {kWhite, kWhite, kWhite, 65535}},
    {"texturize2 black", 28, {0, 0, 0, 65535}, {kMid, kMid, kMid, 65535}, {0, 0, 0, 65535}},
    {"texturize2 mid grey", 28, {kMid, kMid, kMid, 65535}, {kMid, kMid, kMid, 65535}, {32639, 32639, 32639, 65535}},
    {"color over transparent", 20, {100, 200, 300, 40000}, {9, 9, 9, 0}, {0, 0, 0, 0}},
    {"hard color over transparent", 21, {100, 200, 300, 40000}, {9, 9, 9, 0}, {0, 0, 0, 0}},
    {"texturize over transparent", 27, {100, 200, 300, 40000}, {9, 9, 9, 0}, {0, 0, 0, 0}},
    {"texturize3 over transparent", 29, {100, 200, 300, 40000}, {9, 9, 9, 0}, {0, 0, 0, 0}},
    {"normal over transparent", 0, {100, 200, 300, 40000}, {9, 9, 9, 0}, {100, 200, 300, 40000}},
    {"hsl hue red over green", 23, {kWhite, 0, 0, 65535}, {0, kWhite, 0, 65535}, {kWhite, 0, 0, 65535}},
    {"hsl sat grey over red", 24, {kMid, kMid, kMid, 65535}, {kWhite, 0, 0, 65535}, {kMid, kMid, kMid, 65535}},
    {"hsl lum white over red", 25, {kWhite, kWhite, kWhite, 65535}, {kWhite, 0, 0, 65535}, {kWhite, kWhite, kWhite, 65535}},
    {"hsl color red over dark grey", 26, {kWhite, 0, 0, 65535}, {16320, 16320, 16320, 65535}, {kMid, 0, 0, 65535}},
    {"colorize red over dark grey", 22, {kWhite, 0, 0, 65535}, {16320, 16320, 16320, 65535}, {kMid, 0, 0, 65535}},
    {"opacity 255 is full", 0, {100, 200, 300, 40000}, {9, 9, 9, 0}, {100, 200, 300, 40000}, 255},
    {"opacity 254 scales", 0, {100, 200, 300, 40000}, {9, 9, 9, 0}, {100, 200, 300, (255 * 40000) >> 8}, 254},
    {"transparent source is skipped", 1, {100, 200, 300, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}},
    {"layer mask keeps a covered pixel", 52, {100, 200, 300, 65535}, {9, 8, 7, 6}, {9, 8, 7, 6}},
    {"layer mask clears a transparent pixel", 52, {100, 200, 300, 65535}, {9, 8, 7, 0}, {0, 0, 0, 0}},
    {"an unknown mode is normal", 99, {1000, 2000, 3000, 65535}, {5, 6, 7, 100}, {1000, 2000, 3000, 65535}},
};

// Worked half over half: the expected alpha is 49151, one below 32768 + 32768 × 0.5. Red is 65280
// × 0.5 / 0.75 = 43520, so colour is divided back by the new alpha. Half red over opaque blue
// gives 32640 red but 32639 blue, and the table pins that rounding. Opacity 254 expects (255 ×
// 40000) >> 8 = 39843, while 255 gives the full 40000, the same (opacity + 1) / 256 scaling the
// strength test uses.
TEST(MergePixel, KnownCases)
{
    for (const MergeCase& c : kKnownCases) {
        EXPECT_EQ(merge_pixel(c.mode, c.src, c.dst, c.opacity), c.expected) << c.what;
        // Modes past kLastMode, such as the unknown 99, are checked on the single-pixel merge
        // only. Within range, the rectangle merge must give the same bytes.
        if (c.mode <= kLastMode) {
            EXPECT_EQ(merge_rect_pixel(c.mode, c.src, c.dst, false, c.opacity), c.expected) << c.what;
        }
    }
}

// Every colour blend on one opaque pair and one half-covered pair: red-ish (1, 0.25, 0)
// over (0.25, 0.5, 0.75), the second at source alpha 32768 over destination alpha 49151.
struct BlendRow {
    // Blend mode number. Modes 22 to 26 are left out here because the known cases cover them, and
    // so is every mode from 31 up.
    int32_t mode;
    // Result for the opaque pair. For multiply (1), red is 65280 × 16320 / 65280 = 16320 and green
    // is 16320 × 32640 / 65280 = 8160.
    Px opaque;
    // Result for the half-covered pair. Most rows end at alpha 57343. Modes 18 and 19 end opaque,
    // while 20, 21 and 27 to 29 keep the destination's 49151.
    Px half;
};
const BlendRow kBlendRows[] = {
    {1, {16320, 8160, 0, 65535}, {23314, 19816, 20982, 57343}},
    {2, {65280, 40800, 48960, 65535}, {44297, 33805, 41965, 57343}},
    {3, {16320, 16320, 0, 65535}, {23314, 23314, 20982, 57343}},
    {4, {65280, 32640, 48960, 65535}, {44297, 30308, 41965, 57343}},
    {5, {48960, 16320, 48960, 65535}, {37303, 23314, 41965, 57343}},
    {6, {48960, 32640, 48960, 65535}, {37303, 30308, 41965, 57343}},
    {7, {48960, 32640, 48960, 65535}, {37303, 30308, 41965, 57343}},
    {8, {16319, 16319, 0, 65535}, {0, 4662, 0, 57343}},
    {9, {65280, 32639, 48959, 65535}, {32639, 27976, 41965, 57343}},
    {10, {48960, 16320, 48959, 65535}, {32639, 23313, 41965, 57343}},
    {11, {32640, 16320, 32640, 65535}, {30308, 23314, 34971, 57343}},
    {12, {65280, 16320, 0, 65535}, {44297, 23314, 20982, 57343}},
    {13, {32640, 24480, 36720, 65535}, {30308, 26811, 36719, 57343}},
    {14, {65280, 43520, 48960, 65535}, {44297, 34971, 41965, 57343}},
    {15, {16320, 0, 0, 65535}, {23314, 16319, 20982, 57343}},
    {16, {65280, 16320, 0, 65535}, {44297, 23314, 20982, 57343}},
    {17, {65280, 16320, 0, 65535}, {44297, 23314, 20982, 57343}},
    {18, {65280, 48960, 48960, 65535}, {44880, 32640, 36719, 65535}},
    {19, {16320, 0, 0, 65535}, {20400, 8159, 12239, 65535}},
    {20, {65280, 16320, 0, 65535}, {46240, 21759, 19039, 49151}},
    {21, {65280, 16320, 0, 65535}, {42160, 17679, 14959, 49151}},
    {27, {6800, 23120, 39440, 65535}, {18586, 40346, 62106, 49151}},
    {28, {6799, 23119, 39440, 65535}, {15413, 37173, 58933, 49151}},
    {29, {16320, 32640, 48960, 65535}, {16320, 32640, 48960, 49151}},
    {30, {65280, 16320, 0, 65535}, {44297, 23314, 20982, 57343}},
};

TEST(MergePixel, ColourBlendTable)
{
    // Both pairs use the default opacity 256, so only the blend and the two alphas vary between
    // rows.
    const Px src{65280, 16320, 0, 65535}, halfSrc{65280, 16320, 0, 32768};
    const Px dst{16320, 32640, 48960, 65535}, halfDst{16320, 32640, 48960, 49151};
    for (const BlendRow& row : kBlendRows) {
        EXPECT_EQ(merge_pixel(row.mode, src, dst), row.opaque) << "mode " << row.mode;
        EXPECT_EQ(merge_pixel(row.mode, halfSrc, halfDst), row.half) << "mode " << row.mode;
    }
}

// Over a transparent destination the rectangle merge lays down exactly what the alpha-mode
// stage made of the source (40000, 20000, 10000, v) unless the row names another colour; the
// alpha-layer opacity is 32767.
struct AlphaRow {
    int32_t mode;
    // Becomes the source alpha before the alpha-mode stage runs.
    int32_t v;
    Px expected;
    // Source colour; a row that names its own replaces it.
    std::array<int32_t, 3> colour = {40000, 20000, 10000};
};
// Example rows: mode 33 at v 30000 and mode 36 at v 10000 end with alpha 65535 − v (35535 and
// 55535). Mode 34 clears the colour at 30000 but keeps it at 65535. Mode 45 clears the whole pixel
// at 5000 but not at 8246. The destination (1, 2, 3, 0) is transparent, so each result is the
// stage's output laid down.
const AlphaRow kAlphaRows[] = {
    {32, 30000, {40000, 20000, 10000, 30000}},
    {33, 30000, {65535, 65535, 65535, 35535}},
    {34, 30000, {0, 0, 0, 32767}},
    {34, 65535, {40000, 20000, 10000, 65535}},
    {50, 1, {0, 0, 0, 32767}},
    {35, 20000, {40000, 20000, 10000, 32767}},
    {36, 10000, {40000, 20000, 10000, 55535}},
    {37, 30000, {40000, 20000, 10000, 35535}},
    {38, 30000, {30000, 30000, 30000, 32767}},
    {39, 40000, {54466, 34466, 24466, 32767}},
    {39, 20000, {14466, 0, 0, 32767}},
    {40, 40000, {45636, 30051, 22258, 40000}},
    {40, 20000, {40000, 20000, 10000, 20000}},
    {40, 65535, {65535, 65535, 65535, 65535}}, // the curve overshoots; held to 16 bits
    {40, 33024, {515, 40200, 20357, 33024}, {1, 40000, 20000}}, // 1 + 65534 * 257 / 32767 is exactly 515
    {41, 30000, {34466, 14466, 4466, 32767}},
    {42, 40000, {54466, 34466, 24466, 32767}},
    {42, 30000, {40000, 20000, 10000, 24466}},
    {42, 20000, {0, 0, 0, 0}},
    {43, 40000, {40000, 20000, 10000, 32767}},
    {43, 30000, {40000, 20000, 10000, 18932}},
    {44, 8191, {0, 0, 0, 0}},
    {44, 9000, {40000, 20000, 10000, 51775}},
    {44, 20000, {40000, 20000, 10000, 32767}},
    {45, 20000, {24414, 12207, 6103, 32767}},
    {45, 50000, {53429, 43948, 39207, 32767}},
    {45, 5000, {0, 0, 0, 0}},
    {45, 8246, {342, 646, 1330, 32767}, {1359, 2567, 5285}}, // 1359 * 24521 / 32767 is exactly 1017
    {46, 20000, {32207, 16103, 8051, 32767}},
    {47, 20000, {17517, 8758, 4379, 32767}},
    {47, 50000, {51700, 40864, 35447, 32767}},
    {47, 8218, {1808, 904, 452, 32767}}, // 40000 * 28644 / 30000 is exactly 38192
    {48, 20000, {14415, 7207, 3603, 32767}},
    {49, 20000, {24414, 12207, 6103, 32767}},
    {51, 40000, {0, 0, 0, 0}},
    {51, 30000, {40000, 20000, 10000, 30000}},
    {52, 65535, {0, 0, 0, 0}},
    {53, 123, {65535, 65535, 65535, 23333}},
    {54, 123, {0, 0, 0, 42202}},
};

TEST(MergeRect, AlphaModeStage)
{
    // Opacity 50 is the setting under which these rows expect 32767. The closing call puts back
    // 100, because the setting is engine state that later tests read.
    ZEP_SetAlphaLayerOpacity(50);
    for (const AlphaRow& row : kAlphaRows)
        EXPECT_EQ(merge_rect_pixel(row.mode, {row.colour[0], row.colour[1], row.colour[2], row.v}, {1, 2, 3, 0}), row.expected)
            << "mode " << row.mode << " v " << row.v;
    ZEP_SetAlphaLayerOpacity(100);
}

TEST(MergeRect, SmoothLum4FollowsItsParameters)
{
    // The setter's return value is pinned as given. The new parameters then change mode 48's
    // outcome over a transparent destination: source alpha 50000 comes out near white and opaque,
    // while 30000 keeps the colour at reduced levels.
    EXPECT_EQ(ZEP_SetAlphaSmoothLum4Values(10000, 67344, 32767, 1.0f), 36862);
    EXPECT_EQ(merge_rect_pixel(48, {40000, 20000, 10000, 50000}, {0, 0, 0, 0}), (Px{65076, 64717, 64537, 65535}));
    EXPECT_EQ(merge_rect_pixel(48, {40000, 20000, 10000, 30000}, {0, 0, 0, 0}), (Px{38829, 19414, 9707, 65535}));
    EXPECT_EQ(ZEP_SetAlphaSmoothLum4Values(0, 65535, 0, 0.5f), 8191);
    // Assigning the defaults directly undoes the second setter call, which left the engine with
    // changed parameters.
    engine().merge.smoothLum4 = SmoothLum4Params{};
}

// The single-pixel merge lets a blend switched to Texturize2 clear a transparent pixel; the
// rectangle merge lays the shaded source down.
TEST(MergePixel, SwitchedTexturizeClearsTransparentDestination)
{
    // Modes 41 and 42 over destination alpha 0: the single-pixel merge clears to zero, while the
    // rectangle merge writes an opaque shaded source. AgreesWithMergePixel skips exactly these
    // pixels.
    for (int32_t mode : {41, 42}) {
        EXPECT_EQ(merge_pixel(mode, {40000, 20000, 10000, 40000}, {5, 5, 5, 0}), (Px{0, 0, 0, 0}));
        EXPECT_EQ(merge_rect_pixel(mode, {40000, 20000, 10000, 40000}, {5, 5, 5, 0}), (Px{54466, 34466, 24466, 65535}));
    }
}

TEST(MergePixel, KeepDstAlphaHoldsAlphaEverywhere)
{
    // The colours match the half-over-half known case, but alpha stays at the destination's 32768
    // instead of becoming 49151.
    EXPECT_EQ(merge_pixel(0, {kWhite, 0, 0, 32768}, {0, 0, kWhite, 32768}, 256, true), (Px{43520, 0, 21759, 32768}));
    EXPECT_EQ(merge_pixel(0, {100, 200, 300, 65535}, {1, 2, 3, 7}, 256, true), (Px{100, 200, 300, 7}));
    // Even with kept alpha, mode 20 clears a transparent destination to zero. Normal, on the next
    // line, writes the source colour under the kept alpha 0.
    EXPECT_EQ(merge_pixel(20, {100, 200, 300, 65535}, {1, 2, 3, 0}, 256, true), (Px{0, 0, 0, 0}));
    EXPECT_EQ(merge_pixel(0, {100, 200, 300, 65535}, {1, 2, 3, 0}, 256, true), (Px{100, 200, 300, 0}));
}

TEST(MergePixel, NullPointersAndWildValues)
{
    int32_t d = 5;
    // The first channel pointer is null. The other three all point at d, so any write would change
    // it.
    ZEP_MergePixel(nullptr, &d, &d, &d, 1, 2, 3, 65535, 0, 256, 0);
    EXPECT_EQ(d, 5);
    // Channels beyond 16 bits are held to 0..65535, opacity below 0 to 0.
    EXPECT_EQ(merge_pixel(0, {-5, 70000, 1 << 30, 1 << 30}, {1, 2, 3, 4}), (Px{0, 65535, 65535, 65535}));
    EXPECT_EQ(merge_pixel(0, {100, 200, 300, 65535}, {1, 2, 3, 4}, -1000), merge_pixel(0, {100, 200, 300, 65535}, {1, 2, 3, 4}, 0));
}

// Same-alpha-mode layers replace each other where the source has alpha.
TEST(MergeRect, SameAlphaModeReplaces)
{
    const Px dst{1000, 2000, 3000, 65535};
    // Mode 32 replaces wherever the source alpha is nonzero, and a zero source alpha leaves the
    // destination as it was.
    EXPECT_EQ(merge_rect_pixel(32, {100, 200, 300, 20000}, dst, true), (Px{100, 200, 300, 20000}));
    EXPECT_EQ(merge_rect_pixel(32, {100, 200, 300, 0}, dst, true), dst);
    // Mode 45 keeps the destination at 5000 and replaces at 9000. Mode 51 replaces at 40000 and
    // keeps at 30000. Each rule's threshold lies between the two values tested.
    EXPECT_EQ(merge_rect_pixel(45, {100, 200, 300, 5000}, dst, true), dst);
    EXPECT_EQ(merge_rect_pixel(45, {100, 200, 300, 9000}, dst, true), (Px{100, 200, 300, 9000}));
    EXPECT_EQ(merge_rect_pixel(51, {100, 200, 300, 40000}, dst, true), (Px{100, 200, 300, 40000}));
    EXPECT_EQ(merge_rect_pixel(51, {100, 200, 300, 30000}, dst, true), dst);
    // In the ramp of 44, 48 and 49 the pixel multiplies instead.
    EXPECT_EQ(merge_rect_pixel(44, {kWhite, 0, kMid, 9000}, dst, true), merge_rect_pixel(1, {kWhite, 0, kMid, 9000}, dst));
    EXPECT_EQ(merge_rect_pixel(44, {100, 200, 300, 9215}, dst, true), (Px{100, 200, 300, 9215}));
    // 53 is untouched by the rule.
    EXPECT_EQ(merge_rect_pixel(53, {100, 200, 300, 9215}, {0, 0, 0, 0}, true), (Px{65535, 65535, 65535, 200}));
}

// Random pixels whose channels are often 0, 65535 or 65280, where the merge's cases part.
std::vector<Rgba64Pixel> random_pixels(std::mt19937& rng, size_t count)
{
    // Each channel is 0, 65535 or 65280 with one chance in six each, and otherwise a rng() % 65536
    // draw. The callers use fixed seeds, so a failure repeats on every run.
    auto channel = [&]() -> uint32_t {
        switch (rng() % 6) {
        case 0: return 0u;
        case 1: return 65535u;
        case 2: return 65280u;
        default: return rng() % 65536;
        }
    };
    std::vector<Rgba64Pixel> pixels(count);
    for (Rgba64Pixel& p : pixels)
        for (auto& c : p.c)
            c = uint16_t(channel());
    return pixels;
}

// The rectangle merge is the single-pixel merge applied pixel by pixel (apart from the
// switched Texturize2 over transparent pixels), whatever the mode, the rows' threads and the
// blend's lane width (each the processor runs). Rows are wider than the blocks the merge
// takes them in.
TEST(MergeRect, AgreesWithMergePixel)
{
    // Kept so the loop's width changes can be undone at the end.
    const int32_t widest = blend_lane_width();
    std::mt19937 rng(1234);
    // The 140 × 11 rectangle at (5, 1) in the source lands at (3, 5) in the destination. Both fit:
    // 3 + 140 ≤ 151 and 5 + 11 = 16 rows.
    constexpr int32_t W = 151, H = 16, X = 5, Y = 1, RW = 140, RH = 11;
    const std::vector<Rgba64Pixel> src = random_pixels(rng, W * H), dst = random_pixels(rng, W * H);
    // Non-default alpha-layer opacity and smooth-lum4 values make the alpha modes agree under
    // changed settings too. Both are reset after the loops.
    ZEP_SetAlphaLayerOpacity(80);
    ZEP_SetAlphaSmoothLum4Values(3000, 60000, 20000, 0.7f);
    for (int32_t lanes : {2, 4, 8}) {
        // A lane width this processor cannot run makes the setter return false, and that width is
        // skipped.
        if (!set_blend_lane_width(lanes))
            continue;
        for (int32_t mode = 0; mode <= kLastMode; ++mode) {
            for (int32_t opacity : {256, 100}) {
                // A fresh copy of dst for each mode and opacity, because the merge writes in
                // place.
                std::vector<Rgba64Pixel> merged = dst;
                MergeRGBA64(src.data(), X, Y, RW, RH, W * 4, nullptr, merged.data(), X - 2, Y + 4, W * 4, mode, 0, opacity,
                            255, false, false);
                for (int32_t j = 0; j < RH; ++j)
                    for (int32_t i = 0; i < RW; ++i) {
                        const Rgba64Pixel before = dst[(Y + 4 + j) * W + X - 2 + i];
                        if ((mode == 41 || mode == 42) && before.c[3] == 0)
                            continue;
                        // Each expected pixel is the single-pixel merge of the matching source
                        // pixel over the original destination pixel. Pixels outside the rectangle
                        // are not checked.
                        const Px expected = merge_pixel(mode, from64(src[(Y + j) * W + X + i]), from64(before), opacity);
                        ASSERT_EQ(from64(merged[(Y + 4 + j) * W + X - 2 + i]), expected)
                            << lanes << " lanes, mode " << mode << " opacity " << opacity << " at " << i << "," << j << " src " << ::testing::PrintToString(from64(src[(Y + j) * W + X + i])) << " dst " << ::testing::PrintToString(from64(before));
                    }
            }
        }
    }
    set_blend_lane_width(widest);
    engine().merge.smoothLum4 = SmoothLum4Params{};
    ZEP_SetAlphaLayerOpacity(100);
}

// Strength, a layer mask and a kept destination alpha act on the colour modes as a source
// alpha scaled beforehand would, except that a source they scale to nothing still clears a
// transparent pixel.
TEST(MergeRect, StrengthMaskAndKeptAlphaAgreeWithMergePixel)
{
    struct Variant {
        const char* what;
        int32_t strength;
        bool masked, keepDstAlpha;
    };
    // Strength 120 scales alpha by 121 / 256. Strength 255 leaves it whole, since (255 + 1) × a >>
    // 8 = a.
    const Variant variants[] = {
        {"strength", 120, false, false},
        {"layer mask", 255, true, false},
        {"kept alpha", 255, false, true},
        {"all three", 77, true, true},
    };
    const int32_t widest = blend_lane_width();
    std::mt19937 rng(99);
    constexpr int32_t W = 131, H = 5;
    // The mask is drawn independently, so mask alphas of 0 and nonzero greys both occur.
    const std::vector<Rgba64Pixel> src = random_pixels(rng, W * H), dst = random_pixels(rng, W * H),
                                   mask = random_pixels(rng, W * H);
    for (int32_t lanes : {2, 4, 8}) {
        if (!set_blend_lane_width(lanes))
            continue;
        for (const Variant& v : variants)
            for (int32_t mode = 0; mode < kFirstAlphaMode; ++mode) {
                std::vector<Rgba64Pixel> merged = dst;
                // Opacity 100 goes to both merges. The mask is applied through kLayerMaskMode only
                // for the masked variants; the others pass mask mode 0.
                MergeRGBA64(src.data(), 0, 0, W, H, W * 4, mask.data(), merged.data(), 0, 0, W * 4, mode,
                            v.masked ? kLayerMaskMode : 0, 100, v.strength, v.keepDstAlpha, false);
                for (int32_t i = 0; i < W * H; ++i) {
                    Px s = from64(src[i]);
                    const Px d = from64(dst[i]);
                    // A zero source alpha is not scaled. Otherwise the mask applies first and the
                    // strength second.
                    if (s[3] != 0) {
                        if (v.masked)
                            s[3] = masked_alpha(mask[i].c, s[3]);
                        s[3] = ((v.strength + 1) * s[3]) >> 8;
                    }
                    // A source scaled from nonzero to zero over a transparent destination must
                    // come out as an all-zero pixel, not as the single-pixel merge's result.
                    const bool clears = src[i].c[3] != 0 && s[3] == 0 && d[3] == 0;
                    const Px expected = clears ? Px{} : merge_pixel(mode, s, d, 100, v.keepDstAlpha);
                    ASSERT_EQ(from64(merged[i]), expected) << v.what << ", " << lanes << " lanes, mode " << mode << " pixel " << i;
                }
            }
    }
    set_blend_lane_width(widest);
}

// A row merged onto itself one pixel to the right: pixels merge left to right, so each one
// takes up its left neighbour as already merged.
TEST(MergeRect, OverlappingRowMergesInOrder)
{
    // Pixel 3 has alpha 0, so it tests a transparent pixel in the chain.
    std::vector<Rgba64Pixel> row = {{{kWhite, 0, 0, 40000}}, {{0, kWhite, 0, 40000}}, {{0, 0, kWhite, 40000}},
                                    {{kMid, kMid, kMid, 0}}, {{100, 200, 300, 50000}}, {{9, 9, 9, 65535}}};
    std::vector<Px> expected;
    for (const Rgba64Pixel& p : row)
        expected.push_back(from64(p));
    // The expectation is built left to right, each pixel merged under its already-merged left
    // neighbour.
    for (size_t i = 0; i + 1 < row.size(); ++i)
        expected[i + 1] = merge_pixel(0, expected[i], expected[i + 1]);
    // Five pixels from x 0 land on x 1 of the same buffer. A stride of 24 is six pixels of four
    // channels.
    MergeRGBA64(row.data(), 0, 0, 5, 1, 24, nullptr, row.data(), 1, 0, 24, 0, 0, 256, 255, false, false);
    for (size_t i = 0; i < row.size(); ++i)
        EXPECT_EQ(from64(row[i]), expected[i]) << "pixel " << i;
}

// A mask pixel scales the source alpha by its mean grey; mask alpha 0 leaves it.
TEST(MergeRect, LayerMaskScalesSourceAlpha)
{
    const Rgba64Pixel src[2] = {{{100, 200, 300, 60000}}, {{100, 200, 300, 60000}}};
    const Rgba64Pixel mask[2] = {{{30000, 30000, 30003, 5}}, {{0, 0, 0, 0}}};
    Rgba64Pixel dst[2] = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
    // The first mask pixel's grey is (30000 + 30000 + 30003) / 3 = 30001, so alpha becomes 30001 ×
    // 60000 >> 16 = 27466. The second mask pixel has alpha 0 and leaves 60000.
    MergeRGBA64(src, 0, 0, 2, 1, 8, mask, dst, 0, 0, 8, 0, kLayerMaskMode, 256, 255, false, false);
    EXPECT_EQ(dst[0].c[3], (30001u * 60000u) >> 16);
    EXPECT_EQ(dst[1].c[3], 60000);
    Rgba64Pixel plain[2] = {};
    // With mask mode 0 the mask buffer is passed but has no effect.
    MergeRGBA64(src, 0, 0, 2, 1, 8, mask, plain, 0, 0, 8, 0, 0, 256, 255, false, false);
    EXPECT_EQ(plain[0].c[3], 60000);
}

} // namespace

// ---- Layer merges ----------------------------------------------------------------------

class LayerMergeTest : public CanvasTest {
protected:
    // The options make the layer visible with the second flag clear, opacity 100 and the named
    // mode. The ASSERT leaves only this helper if creation fails.
    static void make_layer(int32_t layer, const char* mode, int32_t width = kWidth, int32_t height = kHeight)
    {
        ASSERT_EQ(ZEP_CreateLayer(layer, width, height), 1);
        ZEP_SetLayerOptions(layer, 1, 0, 100, mode);
    }
    static void fill(int32_t layer, Rgba64Pixel p)
    {
        // The pixel count is computed in 64 bits before the fill.
        const LayerSlot& slot = engine().layers.slots[layer];
        std::fill(slot.pixels, slot.pixels + int64_t(slot.width) * slot.height, p);
    }
};

TEST_F(LayerMergeTest, MergeRectStartsFromLayerOneWithItsAlpha)
{
    make_layer(1, "Normal");
    put_pixel(1, 12, 6, {{100, 200, 300, 400}});
    std::vector<Rgba64Pixel> out(20 * 10);
    // The rectangle starts at (10, 5), so out[1 * 20 + 2] is canvas pixel (12, 6).
    ZEP_MergeRect(out.data(), 10, 5, 20, 10);
    EXPECT_EQ(from64(out[1 * 20 + 2]), (Px{100, 200, 300, 400}));
    // The layer's alpha 400 and its opaque white elsewhere come through unchanged, not merged over
    // anything.
    EXPECT_EQ(from64(out[0]), (Px{65535, 65535, 65535, 65535}));

    // Hidden, layer 1 leaves transparent black for the layers above to land on.
    ZEP_SetLayerOptions(1, 0, 0, 100, "Normal");
    make_layer(2, "Normal");
    put_pixel(2, 0, 0, {{1000, 2000, 3000, 50000}});
    // The 7s show that the merge overwrites every pixel, including ones no layer covers.
    std::vector<Rgba64Pixel> whole(kWidth * kHeight, Rgba64Pixel{{7, 7, 7, 7}});
    ZEP_Merge(whole.data());
    EXPECT_EQ(from64(whole[0]), (Px{1000, 2000, 3000, 50000}));
    EXPECT_EQ(from64(whole[1]), (Px{0, 0, 0, 0}));
}

TEST_F(LayerMergeTest, LayerMaskActsOnTheNearestVisibleLayerBelow)
{
    make_layer(2, "Normal");
    make_layer(3, "Normal");
    fill(3, {{1000, 2000, 3000, 60000}});
    make_layer(5, "Layer Mask");
    fill(5, {{30000, 30000, 30003, 65535}});
    make_layer(4, "Normal"); // visible layer between 3 and the mask
    ZEP_MergeLayer(3, 2);
    // The visible layer 4 sits between 3 and the mask, so the mask is not applied and alpha stays
    // 60000.
    EXPECT_EQ(get_pixel(2, 1, 1).c[3], 60000);

    // Hiding layer 4 makes layer 3 the nearest visible layer under the mask. The alpha then drops
    // to the same 27466 that the rectangle mask test derives.
    ZEP_SetLayerOptions(4, 0, 0, 100, "Normal");
    fill(2, {{0, 0, 0, 0}});
    ZEP_MergeLayer(3, 2);
    EXPECT_EQ(get_pixel(2, 1, 1).c[3], (30001u * 60000u) >> 16);

    // The mask itself lays nothing down.
    fill(2, {{5, 6, 7, 8}});
    ZEP_MergeLayer(5, 2);
    EXPECT_EQ(from64(get_pixel(2, 1, 1)), (Px{5, 6, 7, 8}));
}

TEST_F(LayerMergeTest, SameAlphaModeLayersReplace)
{
    make_layer(2, "Alpha Normal");
    make_layer(3, "Alpha Normal");
    fill(2, {{9000, 9000, 9000, 65535}});
    put_pixel(3, 4, 4, {{100, 200, 300, 1000}});
    // At (4, 4) the layer-3 pixel with alpha 1000 replaces the opaque grey instead of merging over
    // it. At (5, 4) layer 3 is transparent, so layer 2 stays.
    ZEP_MergeLayer(3, 2);
    EXPECT_EQ(from64(get_pixel(2, 4, 4)), (Px{100, 200, 300, 1000}));
    EXPECT_EQ(from64(get_pixel(2, 5, 4)), (Px{9000, 9000, 9000, 65535}));

    // A picture under the layer's own alpha mode replaces too.
    std::vector<Rgba32Pixel> picture(kWidth * kHeight, Rgba32Pixel{{1, 2, 3, 4}});
    // 8-bit channels are scaled by 256: 1 → 256 and 4 → 1024.
    ZEP_MergeRGBA32Layer(picture.data(), 2, 32, 256);
    EXPECT_EQ(from64(get_pixel(2, 5, 4)), (Px{256, 512, 768, 1024}));
}

TEST_F(LayerMergeTest, PaintLayerMergeHonoursLockAndClears)
{
    make_layer(2, "Normal");
    fill(2, {{0, 0, kWhite, 30000}});
    // The second flag is set on layer 2. After the merge, layer 2's alpha 30000 holds under the
    // opaque paint.
    ZEP_SetLayerOptions(2, 1, 1, 100, "Normal");
    ZEP_SetLayer(2);
    ZEP_CreatePaintLayer(100, 100, "Normal");
    LayerSlot& paint = engine().layers.paint;
    std::fill(paint.pixels, paint.pixels + kWidth * kHeight, Rgba64Pixel{{kWhite, 0, 0, 65535}});
    // With these extents, pixel (3, 4) takes the red while (4, 4) keeps the blue.
    ZEP_SetPaintLayerExtents(2, 3, 4, 5);
    // The merge returns kHeight here.
    EXPECT_EQ(ZEP_MergePaintLayer(2), kHeight);
    EXPECT_EQ(from64(get_pixel(2, 3, 4)), (Px{kWhite, 0, 0, 30000}));
    EXPECT_EQ(from64(get_pixel(2, 4, 4)), (Px{0, 0, kWhite, 30000})); // right edge is one past
    // The merged paint pixel is cleared and paint.left is reset to kWidth. The next merge, onto
    // layer 272, returns 0.
    EXPECT_EQ(from64(paint.pixels[4 * kWidth + 3]), (Px{0, 0, 0, 0}));
    EXPECT_EQ(paint.left, kWidth);
    EXPECT_EQ(ZEP_MergePaintLayer(272), 0);
}

TEST_F(LayerMergeTest, Rgba32PictureCopiesWhenOpaque)
{
    make_layer(2, "Normal");
    std::vector<Rgba32Pixel> picture(kWidth * kHeight, Rgba32Pixel{{10, 20, 30, 255}});
    // Mode 999 gives the same result as mode 0 for an opaque picture.
    for (int32_t mode : {0, 999}) {
        fill(2, {{5, 5, 5, 5}});
        ZEP_MergeRGBA32Layer(picture.data(), 2, mode, 255);
        // 10 × 256 = 2560 and 255 × 256 = 65280.
        EXPECT_EQ(from64(get_pixel(2, 63, 47)), (Px{2560, 5120, 7680, 65280})) << mode;
    }
    // A null picture leaves the layer as the previous merge left it.
    ZEP_MergeRGBA32Layer(nullptr, 2, 0, 255);
    EXPECT_EQ(from64(get_pixel(2, 0, 0)), (Px{2560, 5120, 7680, 65280}));
}

// Layers of other sizes, rectangles reaching past the edges and wild extents stay inside the
// buffers (the sanitizer build watches this); what is inside still merges.
TEST_F(LayerMergeTest, RectanglesAreCutToTheBuffers)
{
    make_layer(2, "Normal");
    make_layer(3, "Normal", 10, 7);
    make_layer(4, "Normal", 100, 90);
    fill(3, {{1, 2, 3, 65535}});
    fill(4, {{4, 5, 6, 65535}});
    ZEP_MergeLayer(3, 2);
    // (9, 6) is the last pixel of the 10 × 7 layer; (10, 6) lies past it and stays transparent.
    EXPECT_EQ(from64(get_pixel(2, 9, 6)), (Px{1, 2, 3, 65535}));
    EXPECT_EQ(get_pixel(2, 10, 6).c[3], 0);

    std::vector<Rgba64Pixel> out(8 * 8, Rgba64Pixel{{9, 9, 9, 0}});
    // With the rectangle at (−3, −2), out[2 * 8 + 3] is layer pixel (0, 0). out[0] lies outside
    // the layer and keeps its 9s.
    ZEP_MergeLayerIntoRect(3, out.data(), -3, -2, 8, 8);
    EXPECT_EQ(from64(out[2 * 8 + 3]), (Px{1, 2, 3, 65535}));
    EXPECT_EQ(from64(out[0]), (Px{9, 9, 9, 0}));

    ZEP_MergeLayer(4, 3);
    ZEP_MergeLayer(2, 4);
    EXPECT_EQ(from64(get_pixel(4, 64, 0)), (Px{4, 5, 6, 65535}));
    // Huge offsets, a null buffer and a negative origin have to stay inside the buffers; nothing
    // else is expected of these calls.
    ZEP_MergeLayerIntoRect(3, out.data(), 1 << 30, 0, 8, 8);
    ZEP_MergeLayerIntoRect(3, nullptr, 0, 0, 8, 8);
    ZEP_MergeRect(out.data(), -5, -5, 8, 8);
    ZEP_MergeLayerInto(4, std::vector<Rgba64Pixel>(kWidth * kHeight).data());

    ZEP_CreatePaintLayer(100, 100, "Normal");
    // The extents reach far past the canvas in both directions; layer 3 still ends up opaque at
    // (0, 0).
    ZEP_SetPaintLayerExtents(-100, -100, 1 << 30, 1 << 30);
    ZEP_MergePaintLayer(3);
    EXPECT_EQ(get_pixel(3, 0, 0).c[3], 65535);
}
