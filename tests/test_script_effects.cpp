// The effects run by the effect-script engine: the alpha-safe distortions, the generators, the
// pattern tiles and the families driven by script files, through ZEP_IPLImageProcess; and the
// script engine's own file writer and reader.
#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"

#include "imaging/effects/script_recipes.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/relief.h"
#include "imaging/script_tiles.h"

namespace {

// The arguments of one ZEP_IPLImageProcess call. Sliders default to the middle word 500, and the
// colours equal kModelColour, so the model's colour slots agree with the call when optionA is set.
struct Call {
    const char* name = nullptr;
    int32_t seed = 1;
    std::array<int32_t, 6> sliders = {500, 500, 500, 500, 500, 500};
    int32_t optionA = 0, optionB = 0;
    std::array<int32_t, 6> flags = {};
    std::array<int32_t, 3> colors = {200, 30, 40};
    const char* text = nullptr;
};

using Picture = std::vector<uint8_t>; // canvas-sized RGBA32

class ScriptEffectsTest : public CurrentLayerTest {
protected:
    // Both working buffers are allocated after the base setup, and freed in TearDown before the
    // base tears down.
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
    }
    void TearDown() override
    {
        ZEP_IPLFreeSrcBuffer32();
        ZEP_IPLFreeDstBuffer32();
        CurrentLayerTest::TearDown();
    }

    // A canvas-sized picture of one RGBA colour.
    static Picture filled(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        Picture p(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < p.size(); i += 4)
            p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
        return p;
    }
    static void set_layer(const Picture& p) { ZEP_LoadRGBA32(p.data(), kWidth * 4, 0); }
    static Picture layer()
    {
        Picture p(size_t(kWidth) * kHeight * 4);
        ZEP_GetRGBA32(p.data(), kWidth * 4);
        return p;
    }
    // Passes the fields in the engine's argument order: 0, the name, the seed, six sliders, two
    // options, six flags, three colours, then the text.
    static int32_t run(const Call& c)
    {
        const auto& s = c.sliders;
        const auto& f = c.flags;
        return ZEP_IPLImageProcess(0, c.name, c.seed, s[0], s[1], s[2], s[3], s[4], s[5], c.optionA, c.optionB, f[0],
                                   f[1], f[2], f[3], f[4], f[5], c.colors[0], c.colors[1], c.colors[2], c.text);
    }
    // The layer after `c` runs on `start`.
    static Picture after(const Picture& start, const Call& c)
    {
        // Loads `start`, requires the call to report 1, then reads the layer back.
        set_layer(start);
        EXPECT_EQ(run(c), 1) << c.name;
        return layer();
    }
    // Scratch folder for the script files the tests write.
    TempDir dir;
};

// Effects that draw over the picture, used by the seed, colour and wild-argument tests.
const char* const kGenerators[] = {"Lines", "Points",         "Circles",        "Rectangles",           "Splines",
                                   "Worms", "Fibers",         "Trees",          "Generate Noise",       "Blobs",
                                   "Plasma", "Sine Plasma",   "Fractal Plasma", "Generate Perlin Noise"};

// Effects that move pixels; the alpha test runs each one on a red square.
const char* const kDistortions[] = {"Twirl",  "Sine Distortion", "Kaleidoscope", "Scratch", "Waves",
                                    "Divider", "Carpet",         "Glass",        "Voxel",   "Zoom",
                                    "Rotate", "Tilt",            "Seamless"};

// Effect names that read a script file path from the text argument.
const char* const kFileDriven[] = {"Pattern Explorer",         "Backgrounds Material",     "Backgrounds Utility",
                                   "Texturize Emboss Nature",  "Texturize Emboss Other",   "Texturize Bump Surface",
                                   "Texturize Bump Utility",   "Displacement Bump Material", "Displacement Bump Other"};

} // namespace

// The slot arithmetic of a row, written out from the slider words as the host gives them:
// sliders × 0.1 in single precision, each value then truncated toward zero.
struct RowInput {
    // The six slider values after the tenth is taken; the other fields are copied from the call,
    // plus the canvas size.
    float s1, s2, s3, s4, s5, s6;
    int32_t seed, optionA, optionB, flag1, flag2;
    int32_t width, height;
};
using SlotPairs = std::vector<std::pair<int32_t, int32_t>>;

// One checked effect: its script effect number, how the test runs it, and its call turned into
// (slot, value) pairs.
struct ModelRow {
    const char* name;
    // The number passed to add_script_effect.
    int32_t effect;
    // Premultiplied kinds: the colour run on premultiplied colour, divided back at the end.
    enum Kind { TwoPass, TwoPassPremultiplied, OnePass, OnePassPremultiplied, Generator } kind;
    // Maps a RowInput to the (slot, value) pairs set before the model run.
    SlotPairs (*slots)(const RowInput&);
};

// The generators' common slots: blend in the script numbering, seed in slot 3, colour or white.
SlotPairs common(const RowInput& in, int32_t blendSlot, int32_t colourSlot, const std::array<int32_t, 3>& colour)
{
    // optionB 0 becomes 12, 1 to 12 drop by one (3 → 2), and anything else passes through (13 →
    // 13, -1 → -1), matching the script_blend cases below.
    const int32_t b = in.optionB;
    SlotPairs s = {{blendSlot, b == 0 ? 12 : (b >= 1 && b <= 12 ? b - 1 : b)}, {3, in.seed}};
    // The three colour slots hold the given colour when optionA is nonzero and 255 each otherwise,
    // so a generator draws white unless the colour switch is on.
    for (int k = 0; k < 3; ++k)
        s.push_back({colourSlot + k, in.optionA != 0 ? colour[size_t(k)] : 255});
    return s;
}
constexpr std::array<int32_t, 3> kModelColour = {200, 30, 40};

// Takes the base by value and appends to it, so the lists passed in stay as they were.
SlotPairs with(SlotPairs base, const SlotPairs& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Every value truncates toward zero after scaling: Carpet at word 1000 gets slot 3 = 100 × 5 =
// 500, and Voxel at word 0 gets 0 + 4 = 4. Factors written as double literals widen the float
// slider first, so those products are computed in double.
const ModelRow kModelRows[] = {
    {"Voxel", 22, ModelRow::TwoPass, [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 + 4)}}; }},
    {"Divider", 17, ModelRow::TwoPass, [](const RowInput& i) { return SlotPairs{{3, (int)i.s1}, {4, (int)i.s2}}; }},
    {"Carpet", 18, ModelRow::TwoPass, [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 5)}, {4, (int)(i.s2 * 5)}}; }},
    {"Glass", 39, ModelRow::TwoPass,
     [](const RowInput& i) { return SlotPairs{{3, i.seed}, {4, (int)(i.s1 * 10)}, {5, (int)(i.s2 * 0.25)}}; }},
    {"Scratch", 56, ModelRow::TwoPass,
     [](const RowInput& i) {
         // Scratch puts the seed in slot 3, the first slider itself as slot 4, and the two flags
         // in slots 7 and 9.
         return SlotPairs{{3, i.seed}, {4, (int)i.s1}, {5, (int)(i.s2 * 4)}, {6, (int)(i.s3 * 3.6)}, {7, i.flag1}, {9, i.flag2}};
     }},
    {"Seamless", 52, ModelRow::TwoPass, [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 3)}}; }},
    {"Twirl", 6, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) {
         // Word 500 gives 50 × 7.2 - 360 = 0 degrees, and 625 gives 90, the quarter turn tested
         // below. Slots 4 and 5 are raised to at least 1 before truncation.
         return SlotPairs{{3, (int)(i.s1 * 7.2 - 360)}, {4, (int)std::max(i.s2, 1.0f)}, {5, (int)std::max(i.s3, 1.0f)}, {7, i.flag1}};
     }},
    {"Sine Distortion", 13, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) {
         // Sizes are percentages of the canvas: on 64 columns, word 500 gives 64 × 0.01 × 50 = 32.
         return SlotPairs{{3, (int)(i.width * 0.01 * i.s1)}, {4, (int)(i.height * 0.01 * i.s2)}, {5, (int)(i.s3 / 3)},
                          {6, (int)(i.s4 / 3)}, {7, (int)(i.width * 0.01 * i.s5 - 1)}, {8, (int)(i.height * 0.01 * i.s6 - 1)},
                          {9, i.flag1}};
     }},
    {"Kaleidoscope", 49, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) {
         return SlotPairs{{3, (int)(i.width * 0.01 * i.s1)}, {4, (int)(i.height * 0.01 * i.s2)}, {5, (int)(i.s3 / 3)},
                          {6, i.optionA}};
     }},
    {"Waves", 16, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) {
         return SlotPairs{{3, (int)(i.s1 * 10)}, {4, (int)(i.s2 * 5)}, {6, (int)(i.s3 * 3.6)}, {5, i.flag1}};
     }},
    {"Zoom", 50, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) {
         // Word 150 gives zoom slot 15 × 10 + 1 = 151, the "151 %" of the alpha test; word 500
         // gives offsets 50 × 20 - 1000 = 0.
         return SlotPairs{{3, (int)(i.s1 * 10 + 1)}, {4, (int)(i.s2 * 20 - 1000)}, {5, (int)(i.s3 * 20 - 1000)}, {7, i.flag1}};
     }},
    {"Rotate", 51, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 7.2 - 360)}, {4, (int)(i.s2 * 10)}}; }},
    {"Tilt", 54, ModelRow::TwoPassPremultiplied,
     [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 20 - 1000)}, {4, (int)(i.s2 * 20 - 1000)}}; }},
    {"Minimum", 26, ModelRow::OnePassPremultiplied, [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 0.25 + 1)}}; }},
    {"Edge", 19, ModelRow::OnePass,
     [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 2.559)}, {4, (int)i.s2}, {5, (int)i.s3}}; }},
    {"Bump", 27, ModelRow::OnePass,
     [](const RowInput& i) {
         // Word 1000 gives 100 × 2.559 + 1 = 256.9, which truncates to 256 in slot 3.
         return SlotPairs{{3, (int)(i.s1 * 2.559 + 1)}, {4, (int)(i.s2 * 0.5 + 1)}, {5, (int)(i.s3 * 0.5 - 25)}};
     }},
    {"Emboss2", 23, ModelRow::OnePass,
     [](const RowInput& i) {
         return SlotPairs{{3, (int)(i.s1 * 2.559 + 1)}, {4, (int)(i.s2 * 3.6)}, {5, (int)(i.s3 * 1.8)}, {7, (int)i.s4}};
     }},
    {"Maximum", 25, ModelRow::OnePass, [](const RowInput& i) { return SlotPairs{{3, (int)(i.s1 * 0.25 + 1)}}; }},
    {"Lines", 1, ModelRow::Generator,
     [](const RowInput& i) {
         // Shape counts scale with the area in units of 10000 pixels, at least 1. The 64 × 48
         // canvas has 3072 pixels, so the unit is 1 and the count is the slider value itself.
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 14, 8, kModelColour), {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 10)}, {18, (int)i.s3},
                                                      {6, (int)(i.s4 * 3.6)}, {7, (int)(i.s5 * 0.25)}, {17, (int)i.s6},
                                                      {15, i.flag1}, {16, i.flag2}});
     }},
    {"Circles", 2, ModelRow::Generator,
     [](const RowInput& i) {
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 14, 8, kModelColour), {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 10)}, {18, (int)i.s3},
                                                      {7, (int)(i.s4 * 0.25)}, {17, (int)i.s5}, {15, i.flag1}, {16, i.flag2}});
     }},
    {"Rectangles", 3, ModelRow::Generator,
     [](const RowInput& i) {
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 14, 8, kModelColour), {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 10)}, {6, (int)(i.s3 * 10)},
                                                      {18, (int)i.s4}, {7, (int)(i.s5 * 0.25)}, {17, (int)i.s6},
                                                      {15, i.flag1}, {16, i.flag2}});
     }},
    {"Splines", 4, ModelRow::Generator,
     [](const RowInput& i) {
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 15, 9, kModelColour), {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 0.64)}, {7, (int)(i.s3 * 10)},
                                                      {18, (int)i.s4}, {8, (int)(i.s5 * 0.25)}, {17, (int)i.s6}, {16, i.flag1}});
     }},
    {"Worms", 37, ModelRow::Generator,
     [](const RowInput& i) {
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 14, 8, kModelColour), {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 10)}, {6, (int)(i.s3 * 10)},
                                                      {7, (int)(i.s4 * 0.25)}, {16, (int)i.s5}, {15, i.flag1}});
     }},
    {"Trees", 58, ModelRow::Generator,
     [](const RowInput& i) {
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 15, 9, kModelColour), {{4, (int)(area * i.s1)}, {19, (int)i.s2}, {5, (int)(i.s3 * 10)},
                                                      {6, (int)(i.s4 * 0.1)}, {8, (int)(i.s5 * 0.25)}, {17, (int)i.s6}, {16, i.flag1}});
     }},
    {"Blobs", 20, ModelRow::Generator,
     [](const RowInput& i) {
         const int area = std::max(1, i.width * i.height / 10000);
         return with(common(i, 13, 7, kModelColour), {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 10)}, {14, i.flag1}});
     }},
    {"Plasma", 5, ModelRow::Generator,
     [](const RowInput& i) { return with(common(i, 11, 5, kModelColour), {{4, (int)(i.s1 * 5)}, {12, i.flag1}}); }},
    {"Fractal Plasma", 55, ModelRow::Generator,
     [](const RowInput& i) { return with(common(i, 10, 4, kModelColour), {{11, i.flag1}}); }},
    {"Points", 43, ModelRow::Generator,
     [](const RowInput& i) {
         // Points counts in units of 1000 pixels: 3072 / 1000 = 3, so word 100 gives 3 × 10 = 30.
         const int area = std::max(1, i.width * i.height / 1000);
         return with(common(i, 12, 6, kModelColour),
                     {{4, (int)(area * i.s1)}, {5, (int)(i.s2 * 0.25)}, {14, (int)i.s3}, {13, i.flag1}});
     }},
    {"Generate Noise", 21, ModelRow::Generator,
     [](const RowInput& i) {
         // With flag2 set, the cell size is a percentage of the canvas side: word 100 on 64
         // columns gives 10 × 0.01 × 64 + 1 = 7.4 → 7; without it, 10 + 1 = 11.
         const bool rel = i.flag2 != 0;
         return with(common(i, 13, 7, kModelColour),
                     {{4, (int)(rel ? i.s1 * 0.01 * i.width + 1 : i.s1 + 1)},
                      {5, (int)(rel ? i.s2 * 0.01 * i.height + 1 : i.s2 + 1)}, {6, (int)i.s3}, {14, i.flag1}});
     }},
    {"Fibers", 59, ModelRow::Generator,
     [](const RowInput& i) {
         return with(common(i, 16, 8, kModelColour), {{4, (int)(i.s1 + 4)}, {5, (int)(i.s2 * 10)}, {6, (int)(i.s3 * 0.25)},
                                                      {12, (int)i.s4}, {7, (int)(i.s5 * 0.25)}, {11, (int)i.s6}});
     }},
    {"Sine Plasma", 24, ModelRow::Generator,
     [](const RowInput& i) {
         SlotPairs s = common(i, 13, 7, kModelColour);
         s.erase(s.begin() + 1); // slot 3 is the first slider's, not the seed
         return with(s, {{3, (int)(i.s1 / 3)}, {4, (int)(i.s2 / 3)}, {5, (int)(i.s3 * 2.5)}, {6, (int)(i.s4 * 2.5)}});
     }},
    {"Generate Perlin Noise", 11, ModelRow::Generator,
     [](const RowInput& i) {
         return with(common(i, 12, 6, kModelColour), {{4, (int)(i.s1 + 1)}, {5, (int)(i.s2 + 1)}, {13, i.flag1}});
     }},
};

// One effect with these slots run over a picture held in RGBA order: swapped into the script
// engine's order and back unless `asIs`.
void run_model_script(int32_t effect, const SlotPairs& slots, std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool asIs)
{
    // A fresh one-effect script per call; its slots are set from the pairs in the order given.
    EffectScript script;
    const int32_t index = add_script_effect(script, effect);
    for (const auto& [slot, value] : slots)
        set_script_effect_value(script, index, slot, value);
    // Swaps channels 0 and 2 of every pixel. Doing it before and after the run leaves the picture
    // in RGBA order, with channel 3 never touched.
    const auto swap = [&] {
        for (size_t i = 0; i < rgba.size(); i += 4)
            std::swap(rgba[i], rgba[i + 2]);
    };
    // The alpha copy carries its data in channel 0 and runs without the swap.
    if (!asIs)
        swap();
    // A failed run ends this function through the assertion, and the caller goes on comparing the
    // picture as it stands.
    ASSERT_TRUE(run_effect_script(script, packed_image(rgba.data(), w, h, 4)));
    if (!asIs)
        swap();
}

// A red square on a transparent layer: wherever a distortion puts the square's colour, it puts
// its alpha too, and nowhere else.
TEST_F(ScriptEffectsTest, AlphaSafeDistortionsMoveAlphaWithColour)
{
    // Transparent black with an opaque red block over columns 8 to 25 and rows 6 to 19. Only
    // channel 0 and alpha are ever nonzero, so colour and coverage can be matched pixel by pixel.
    Picture start = filled(0, 0, 0, 0);
    for (int32_t y = 6; y < 20; ++y)
        for (int32_t x = 8; x < 26; ++x) {
            uint8_t* p = &start[(size_t(y) * kWidth + x) * 4];
            p[0] = 255, p[3] = 255;
        }
    for (const char* name : kDistortions) {
        Call c{name};
        c.sliders = {620, 300, 700, 650, 800, 400};
        if (std::string(name) == "Zoom")
            c.sliders = {150, 500, 500, 0, 0, 0}; // 151 % about the middle
        c.flags = {0, 0, 0, 0, 0, 0};
        const Picture out = after(start, c);
        int32_t covered = 0;
        for (size_t i = 0; i < out.size(); i += 4) {
            // Red must appear exactly where alpha does, so colour and alpha took the same path.
            EXPECT_EQ(out[i] > 0, out[i + 3] > 0) << name << " at pixel " << i / 4;
            covered += out[i + 3] > 0;
        }
        // Some pixels must stay covered, and the layer must have moved.
        EXPECT_GT(covered, 0) << name;
        EXPECT_NE(out, start) << name << " left the layer as it was";
    }

    // A quarter turn (s1 62.5: 90 degrees; s2 10: 100 %) lands the square's alpha exactly where
    // the turned square is: the pixel (x, y) comes from (y', x') about the centre.
    Call quarter{"Rotate"};
    // Word 625 turns by 62.5 × 7.2 - 360 = 90 degrees, and word 100 gives a scale of 10 × 10 =
    // 100.
    quarter.sliders = {625, 100, 0, 0, 0, 0};
    const Picture turned = after(start, quarter);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // On the 64 × 48 canvas, pixel (45, 5) takes source (5 - 24 + 32, 31 - 45 + 24) = (13,
            // 10), inside the square, so its alpha must be 255. Pixel (0, 0) takes (8, 55),
            // outside, so its alpha must be 0.
            const int32_t sx = y - kHeight / 2 + kWidth / 2, sy = kWidth / 2 - 1 - x + kHeight / 2;
            const bool inside = sx >= 8 && sx < 26 && sy >= 6 && sy < 20;
            EXPECT_EQ(turned[(size_t(y) * kWidth + x) * 4 + 3], inside ? 255 : 0) << x << "," << y;
        }
}

// Rows of every kind against the model above over many slider words, edge words included. The
// distortions run twice as written: the picture with its alpha in channel 0 gives the moved
// alpha, the picture itself gives the moved colour.
TEST_F(ScriptEffectsTest, RowsMatchTheirSlotArithmetic)
{
    // A gradient whose alpha is 0 left of column 12 and varied elsewhere, so the premultiplied
    // rows meet both zero and partial alpha.
    Picture start(size_t(kWidth) * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &start[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 5), p[2] = uint8_t((x * y) & 255);
            p[3] = uint8_t(x < 12 ? 0 : (x * 7 + y * 3) & 255);
        }
    set_layer(start);
    // The expectation starts from the bytes the layer gives back, not from those loaded into it.
    start = layer(); // as the layer holds it
    uint32_t state = 12345;
    const auto draw = [&](int32_t below) {
        // A linear congruential draw from a fixed start, so each run of the test tries the same
        // words; draw(n) gives 0 to n - 1.
        state = state * 1103515245u + 12345u;
        return int32_t((state >> 8) % uint32_t(below));
    };
    // Edge words: zero, one, small, around 1000, 2559 and 32767.
    const int32_t edges[] = {0, 1, 5, 999, 1000, 1001, 2559, 32767};
    // One thread: the pictures are small, and the thread count is checked on its own below.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    for (const ModelRow& row : kModelRows)
        for (int32_t round = 0; round < 6; ++round) {
            std::array<int32_t, 6> words;
            for (int32_t& w : words)
                w = round < 3 ? edges[size_t(draw(8))] : draw(1001);
            if (std::string(row.name) == "Scratch" || std::string(row.name) == "Lines" || std::string(row.name) == "Points")
                words[0] = draw(101); // few shapes: the count is the slider itself
            Call c{row.name};
            c.sliders = words;
            c.seed = 1 + draw(32766);
            // optionA toggles the colour slots, and optionB 0 to 14 reaches every branch of the
            // blend mapping in common().
            c.optionA = draw(2);
            c.optionB = draw(15);
            c.flags = {draw(2), draw(2), 0, 0, 0, 0};
            const Picture got = after(start, c);

            RowInput in{};
            float* s[6] = {&in.s1, &in.s2, &in.s3, &in.s4, &in.s5, &in.s6};
            for (int k = 0; k < 6; ++k)
                *s[k] = words[size_t(k)] * 0.1f;
            in.seed = c.seed, in.optionA = c.optionA, in.optionB = c.optionB;
            in.flag1 = c.flags[0], in.flag2 = c.flags[1], in.width = kWidth, in.height = kHeight;
            const SlotPairs slots = row.slots(in);
            const bool twoPass = row.kind == ModelRow::TwoPass || row.kind == ModelRow::TwoPassPremultiplied;
            const bool premultiplied = row.kind == ModelRow::TwoPassPremultiplied || row.kind == ModelRow::OnePassPremultiplied;
            // `want` receives the colour pass and `alpha` the alpha pass.
            Picture want = start, alpha = start;
            // Two-pass rows copy alpha into channel 0 of a second picture and run it unswapped, so
            // the effect moves it exactly as it moves a colour.
            if (twoPass) {
                for (size_t i = 0; i < alpha.size(); i += 4)
                    alpha[i] = start[i + 3];
                run_model_script(row.effect, slots, alpha, kWidth, kHeight, true);
            }
            // Premultiplied rows premultiply the colour before the colour pass.
            if (premultiplied)
                ZEP_AdjustRGBA32PreFilter(want.data(), kWidth, kHeight);
            run_model_script(row.effect, slots, want, kWidth, kHeight, false);
            // The moved alpha replaces the colour pass's alpha before the post-filter, so the
            // division back uses the alpha each pixel ended with.
            for (size_t i = 0; twoPass && i < want.size(); i += 4)
                want[i + 3] = alpha[i];
            if (premultiplied)
                ZEP_AdjustRGBA32PostFilter(want.data(), kWidth, kHeight);
            // The layer must match the model byte for byte.
            EXPECT_EQ(got, want) << row.name << " with sliders " << words[0] << " " << words[1] << " " << words[2] << " "
                                 << words[3] << " " << words[4] << " " << words[5];
        }
    omp_set_num_threads(saved);
}

TEST_F(ScriptEffectsTest, GeneratorsRepeatForASeedAndDifferForAnother)
{
    const Picture start = filled(20, 60, 90, 255);
    for (const char* name : kGenerators) {
        Call c{name};
        c.optionA = 1;
        c.sliders = {200, 300, 400, 500, 200, 300};
        c.seed = 7;
        // Two runs with seed 7 must give the same picture, and that picture must differ from the
        // start.
        const Picture a = after(start, c), b = after(start, c);
        EXPECT_EQ(a, b) << name;
        EXPECT_NE(a, start) << name << " drew nothing";
        c.seed = 8;
        // Sine Plasma's third word is a slider value, not the seed: its waves do not move.
        if (std::string(name) != "Sine Plasma") {
            EXPECT_NE(a, after(start, c)) << name;
        }
    }
}

// optionA 0: white whatever the colour words (on black, every pixel stays grey); optionA 1:
// the colour, red landing in red.
TEST_F(ScriptEffectsTest, GeneratorsDrawWhiteWithoutTheColourSwitch)
{
    const Picture black = filled(0, 0, 0, 255);
    for (const char* name : kGenerators) {
        Call c{name};
        c.sliders = {300, 300, 300, 300, 300, 300};
        // With optionA 0 on black, every pixel must come out grey (r = g = b), and something must
        // be drawn.
        const Picture white = after(black, c);
        bool drew = false;
        for (size_t i = 0; i < white.size(); i += 4) {
            ASSERT_TRUE(white[i] == white[i + 1] && white[i + 1] == white[i + 2]) << name << " at pixel " << i / 4;
            drew |= white[i] > 0;
        }
        EXPECT_TRUE(drew) << name;

        // With the colour switch on and pure red, green and blue stay 0 everywhere, and red must
        // appear somewhere.
        c.optionA = 1;
        c.colors = {255, 0, 0};
        const Picture red = after(black, c);
        bool drewRed = false;
        for (size_t i = 0; i < red.size(); i += 4) {
            ASSERT_TRUE(red[i + 1] == 0 && red[i + 2] == 0) << name << " at pixel " << i / 4;
            drewRed |= red[i] > 0;
        }
        EXPECT_TRUE(drewRed) << name;
    }
}

TEST_F(ScriptEffectsTest, BlendSlotTakesTheEngineModeInTheScriptNumbering)
{
    // The mapping common() models: engine 0 becomes script 12, 1 to 12 drop by one, and the rest
    // pass through unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{0, 12}, {1, 0}, {2, 1}, {12, 11}, {13, 13}, {-1, -1}, {40, 40}};
    for (const auto& [mode, script] : cases)
        EXPECT_EQ(script_blend(mode), script) << mode;

    // Multiply (engine mode 1) of white over the picture keeps it; normal paints white.
    const Picture start = filled(90, 60, 30, 255);
    Call c{"Generate Noise"};
    c.sliders = {1000, 1000, 0, 0, 0, 0}; // cells larger than the canvas: one level everywhere
    c.flags = {0, 0, 0, 0, 0, 0};
    // optionB 0, so the blend slot gets 12 under the mapping.
    const Picture normal = after(start, c);
    c.optionB = 2; // screen: never darker than the picture
    const Picture screen = after(start, c);
    for (size_t i = 0; i < start.size(); i += 4) {
        EXPECT_EQ(normal[i], normal[i + 1]); // a grey level over the colour
        // Screen must not darken red or blue at any pixel.
        EXPECT_GE(screen[i], start[i]);
        EXPECT_GE(screen[i + 2], start[i + 2]);
    }
}

// Every effect number, built in place, written and read back: the same script, the same picture.
TEST_F(ScriptEffectsTest, ScriptFilesRoundTrip)
{
    // Every one of these effect numbers must be accepted by add_script_effect with a valid index.
    const int32_t ids[] = {1, 2, 3, 4, 5, 6, 11, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28, 37, 39, 42, 43, 49, 50, 51, 52, 54, 55, 56, 58, 59};
    EffectScript script;
    // A 24 x 16 canvas, written into the file header.
    script.header = {24, 16};
    for (const int32_t id : ids) {
        const int32_t index = add_script_effect(script, id);
        ASSERT_GE(index, 0) << id;
        for (int32_t slot = 3; slot < kEffectSlots; ++slot)
            set_script_effect_value(script, index, slot, (id * 7 + slot * 13) % 50 + (slot % 3 ? 0.1 : -0.25));
    }
    const std::string path = dir.file("all.zfx");
    ASSERT_TRUE(write_effect_script(path.c_str(), script));
    EffectScript back;
    ASSERT_TRUE(load_effect_script(path.c_str(), back));
    EXPECT_EQ(back.header.width, 24);
    EXPECT_EQ(back.header.height, 16);
    ASSERT_EQ(back.effects.size(), script.effects.size());
    for (size_t k = 0; k < script.effects.size(); ++k) {
        EXPECT_EQ(back.effects[k].id, script.effects[k].id);
        EXPECT_EQ(back.effects[k].values, script.effects[k].values) << "effect " << script.effects[k].id;
    }
    // Both scripts render into fresh 24 x 16 pictures, and equal scripts must give equal pictures.
    std::vector<uint8_t> a(24 * 16 * 4), b(24 * 16 * 4);
    ASSERT_TRUE(render_effect_script(script, packed_image(a.data(), 24, 16, 4)));
    ASSERT_TRUE(render_effect_script(back, packed_image(b.data(), 24, 16, 4)));
    EXPECT_EQ(a, b);

    EffectScript unwritable = script;
    // An infinite value can't be written, and neither can a header with width 0.
    unwritable.effects[0].values[4] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(write_effect_script(dir.file("inf.zfx").c_str(), unwritable));
    unwritable.header = {0, 4};
    EXPECT_FALSE(write_effect_script(dir.file("empty.zfx").c_str(), unwritable));
}

// The shipped files are scripts, and "Backgrounds" lays the checker tile from the corner.
TEST_F(ScriptEffectsTest, ShippedScriptsRenderAndTile)
{
    for (const char* file : {"material_marble.zfx", "nature_moss.zfx", "surface_stucco.zfx", "other_rings.zfx",
                             "utility_checker.zfx"}) {
        EffectScript script;
        // Each shipped file must load as a script.
        EXPECT_TRUE(load_effect_script((std::string(ZEP_SCRIPT_DATA) + "/" + file).c_str(), script)) << file;
    }
    const std::string checker = std::string(ZEP_SCRIPT_DATA) + "/utility_checker.zfx";
    EffectScript script;
    ASSERT_TRUE(load_effect_script(checker.c_str(), script));
    // The tile is rendered at the size its header names.
    std::vector<uint8_t> tile(size_t(script.header.width) * script.header.height * 4);
    ASSERT_TRUE(render_effect_script(script, packed_image(tile.data(), script.header.width, script.header.height, 4)));

    Call c{"Backgrounds Utility"};
    c.sliders = {1000, 1000, 0, 0, 0, 0}; // the tile at its own size, full opacity
    c.text = checker.c_str();
    const Picture out = after(filled(10, 200, 10, 255), c);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // The expected value is channel 0 of the tile at (x mod tile width, y mod tile
            // height), compared with the layer's green: the tile starts at the top-left corner and
            // repeats.
            const uint8_t want = tile[(size_t(y % script.header.height) * script.header.width + x % script.header.width) * 4];
            ASSERT_EQ(out[(size_t(y) * kWidth + x) * 4 + 1], want) << x << "," << y;
        }
}

// "Texturize Emboss" lights the layer by the tiled script picture's grey as a height field with
// the library emboss: on a black layer the checker's edges facing the light come out bright.
TEST_F(ScriptEffectsTest, TexturizeEmbossLightsTheLayerByTheTiledHeights)
{
    const std::string checker = std::string(ZEP_SCRIPT_DATA) + "/utility_checker.zfx";
    EffectScript script;
    ASSERT_TRUE(load_effect_script(checker.c_str(), script));
    const int32_t tw = script.header.width, th = script.header.height;
    std::vector<uint8_t> tile(size_t(tw) * th * 4);
    ASSERT_TRUE(render_effect_script(script, packed_image(tile.data(), tw, th, 4)));
    std::vector<uint8_t> heights(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            heights[size_t(y) * kWidth + x] = tile[(size_t(y % th) * tw + x % tw) * 4]; // a grey board

    const Picture black = filled(0, 0, 0, 255);
    Call c{"Texturize Emboss Material"};
    c.sliders = {125, 250, 400, 0, 0, 0}; // light from 45 degrees, 45 degrees up, depth 20
    c.text = checker.c_str();
    const Picture out = after(black, c);
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 0);
    const ImageView rgbView = packed_image(rgb.data(), kWidth, kHeight, 3);
    // The angles are the slider tenths 12.5 and 25, taken as percents of 6.28 and 3.14, with depth
    // 20. The zeroed RGB view is passed as both input colour and output.
    ASSERT_TRUE(emboss_rgb(packed_image(heights.data(), kWidth, kHeight, 1), 12.5f * 0.01 * 6.28, 25.0f * 0.01 * 3.14, 20,
                           rgbView, rgbView));
    int32_t lit = 0;
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        // Red and green must match the library's result, alpha must stay opaque, and some pixels
        // must come out lit.
        ASSERT_EQ(out[i * 4], rgb[i * 3]) << "pixel " << i;
        ASSERT_EQ(out[i * 4 + 1], rgb[i * 3 + 1]) << "pixel " << i;
        ASSERT_EQ(out[i * 4 + 3], 255);
        lit += out[i * 4] > 0;
    }
    EXPECT_GT(lit, 0);
}

// "Patternizer" shrinks the layer to s6 % into a tile, works it and lays it over the whole
// layer: the result repeats every tile and is opaque.
TEST_F(ScriptEffectsTest, PatternizerTilesTheShrunkLayer)
{
    // Colour varies per pixel and the left 10 columns are transparent, so an opaque result shows
    // the tile filled alpha in.
    Picture start = filled(0, 0, 0, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &start[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 5), p[2] = uint8_t((x * y) & 255), p[3] = uint8_t(x < 10 ? 0 : 255);
        }
    Call c{"Patternizer"};
    c.sliders = {0, 200, 100, 550, 600, 500}; // waves, sine distortion, a turn and a tilt; tile 32 x 24
    const Picture out = after(start, c);
    EXPECT_NE(out, start);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = &out[(size_t(y) * kWidth + x) * 4];
            ASSERT_EQ(p[3], 255) << x << "," << y;
            // The result must repeat every 32 columns and every 24 rows, half the 64 × 48 canvas
            // each way, with every pixel opaque.
            if (x + 32 < kWidth) {
                ASSERT_EQ(std::memcmp(p, &out[(size_t(y) * kWidth + x + 32) * 4], 4), 0) << x << "," << y;
            }
            if (y + 24 < kHeight) {
                ASSERT_EQ(std::memcmp(p, &out[(size_t(y + 24) * kWidth + x) * 4], 4), 0) << x << "," << y;
            }
        }
}

// Under a selection of the right half, every kind of these recipes leaves the left half as it
// was and still changes the right.
TEST_F(ScriptEffectsTest, SelectionKeepsTheUnselectedHalf)
{
    // A 16-bit selection that covers the right half fully and the left half not at all.
    std::vector<uint16_t> mask(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = kWidth / 2; x < kWidth; ++x)
            mask[size_t(y) * kWidth + x] = 0xFFFF;
    ZEP_SetMaskData16(mask.data());
    ZEP_EnableMask(1);
    Picture start(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37) % 251);
    const std::string stucco = std::string(ZEP_SCRIPT_DATA) + "/surface_stucco.zfx";
    for (const char* name : {"Plasma", "Twirl", "Minimum", "Patternizer", "Backgrounds Surface", "Texturize Emboss Surface",
                             "Texturize Bump Surface", "Displacement Bump Surface"}) {
        Call c{name};
        c.sliders = {700, 800, 900, 700, 300, 600};
        c.flags = {1, 0, 0, 0, 0, 0};
        // Every name gets the stucco script; the file-driven names read it from the text argument.
        c.text = stucco.c_str();
        const Picture out = after(start, c);
        bool changed = false;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = (size_t(y) * kWidth + x) * 4;
                // The left half must stay unchanged byte for byte. A change must still appear
                // somewhere, so it must be on the right.
                if (x < kWidth / 2) {
                    ASSERT_EQ(std::memcmp(&out[i], &start[i], 4), 0) << name << " at " << x << "," << y;
                }
                changed |= std::memcmp(&out[i], &start[i], 4) != 0;
            }
        EXPECT_TRUE(changed) << name;
    }
}

// A missing, garbled or too large script changes nothing and says why in the last error.
TEST_F(ScriptEffectsTest, UnreadableScriptFilesChangeNothing)
{
    // A path that doesn't exist, a file whose slot value isn't a number, one asking for a 10000 x
    // 10000 picture, and one holding a PNG signature instead of a script.
    const std::string files[] = {dir.file("missing.zfx"), dir.write("garbled.zfx", "ZEPFX 1\nsize 8 8\neffect 51 3=x\n"),
                                 dir.write("huge.zfx", "ZEPFX 1\nsize 10000 10000\neffect 21 4=4 5=4\n"),
                                 dir.write("picture.zfx", "\x89PNG\r\n\x1a\n")};
    Picture start = filled(12, 34, 56, 200);
    for (const char* name : kFileDriven)
        for (const std::string& file : files) {
            // Cleared for each run, so each check sees its own error text.
            ZEP_SetLastError("");
            Call c{name};
            c.text = file.c_str();
            // The call still reports 1 while leaving the layer unchanged.
            EXPECT_EQ(after(start, c), start) << name << " with " << file;
            EXPECT_NE(std::string(ZEP_GetLastError()).find("effect script"), std::string::npos) << name << " with " << file;
        }
    Call none{"Backgrounds Nature"};
    // With no text at all, the layer stays as it was too.
    EXPECT_EQ(after(start, none), start);
}

// Sliders, options and flags far out of range: every name of these families still returns 1
// and stays inside its buffers (the sanitizer build checks the arithmetic).
TEST_F(ScriptEffectsTest, WildArgumentsAreSafe)
{
    const std::string script = std::string(ZEP_SCRIPT_DATA) + "/other_rings.zfx";
    // Every name of the three lists plus the extras; any run not returning 1 fails.
    std::vector<const char*> names(std::begin(kGenerators), std::end(kGenerators));
    names.insert(names.end(), std::begin(kDistortions), std::end(kDistortions));
    names.insert(names.end(), std::begin(kFileDriven), std::end(kFileDriven));
    for (const char* extra : {"Pattern", "Patternizer", "Edge", "Bump", "Emboss2", "Maximum", "Minimum", "Colorize"})
        names.push_back(extra);
    // The first set alternates the int32 extremes; the second mixes -1, 0 and ±1000000.
    const std::array<int32_t, 6> wild[] = {{INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN},
                                           {-1, 0, 1000000, -1000000, 0, -1}};
    for (const char* name : names)
        for (const auto& sliders : wild) {
            Call c{name};
            c.sliders = sliders;
            // Options, flags, colours and the seed are also pushed to extremes or out of range.
            c.optionA = INT_MIN;
            c.optionB = INT_MAX;
            c.flags = {255, 1, 255, 1, 1, 1};
            c.colors = {-5, 900, INT_MAX};
            c.seed = INT_MIN;
            c.text = script.c_str();
            // A fresh layer for every run, so one run's output doesn't feed the next.
            set_layer(filled(1, 2, 3, 4));
            EXPECT_EQ(run(c), 1) << name;
        }
}

// Every name of these families on the smallest canvases, ordinary and hostile sliders alike.
class TinyScriptCanvasTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(TinyScriptCanvasTest, EveryNameRunsSafely)
{
    const auto [width, height] = GetParam();
    // A canvas of this parameter's size, held for the whole test.
    const TinyEffectCanvas canvas(width, height);
    const TempDir dir;
    // A 6 x 5 script with one effect 21, for the file-driven names.
    const std::string script = dir.write("tiny.zfx", "ZEPFX 1\nsize 6 5\neffect 21 3=4 4=2 5=2 7=90 13=12\n");
    std::vector<const char*> names(std::begin(kGenerators), std::end(kGenerators));
    names.insert(names.end(), std::begin(kDistortions), std::end(kDistortions));
    names.insert(names.end(), std::begin(kFileDriven), std::end(kFileDriven));
    for (const char* extra : {"Pattern", "Patternizer", "Edge", "Bump", "Emboss2", "Maximum", "Minimum"})
        names.push_back(extra);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (const int32_t s : {500, INT_MAX, INT_MIN})
            EXPECT_EQ(ZEP_IPLImageProcess(0, name, 3, s, s, s, s, s, s, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, script.c_str()), 1);
    }
}

// 1 x 1, 2 x 2, and a single column of 9 rows.
INSTANTIATE_TEST_SUITE_P(Sides, TinyScriptCanvasTest,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 2}, std::pair{1, 9}));

// A tile is scaled within bounds: each side at least the minimum, at most the longer of its own
// and the canvas's longer side, and never more pixels than the canvas or a 1024 x 1024 picture,
// so a wild slider on a one-row canvas does not build a 10000 x 10000 tile.
TEST(ScriptTiles, ScaledTileStaysWithinItsBounds)
{
    struct Case {
        int32_t side;
        double scale;
        int32_t minimum, canvasWidth, canvasHeight;
        int32_t wantSide;
    };
    // Traced values: 32 × 2 = 64 fits the canvas's longer side; 32 × 3 = 96 is cut to 64; 32 ×
    // 0.01 falls below the minimum and becomes 4; 2 × 0.5 on a 1 x 1 canvas gives the minimum 5;
    // 1e9 on a 10000 x 1 canvas stops at 1024; NaN leaves 32; a negative scale gives the minimum.
    const Case cases[] = {
        {32, 2.0, 4, 64, 48, 64},       {32, 3.0, 4, 64, 48, 64},   {32, 0.01, 4, 64, 48, 4},
        {2, 0.5, 5, 1, 1, 5},           {32, 1e9, 4, 10000, 1, 1024}, {32, std::numeric_limits<double>::quiet_NaN(), 4, 64, 48, 32},
        {32, -3.0, 4, 64, 48, 4},
    };
    for (const Case& k : cases) {
        ScriptTile tile;
        tile.width = tile.height = k.side;
        // Filled with 99 at the old size; after scaling, the pixel vector must match the new size.
        tile.pixels.assign(size_t(k.side) * k.side * 4, 99);
        scale_tile(tile, k.scale, k.minimum, k.canvasWidth, k.canvasHeight);
        EXPECT_EQ(tile.width, k.wantSide) << k.side << " x " << k.scale;
        EXPECT_EQ(tile.height, k.wantSide) << k.side << " x " << k.scale;
        EXPECT_EQ(tile.pixels.size(), size_t(tile.width) * tile.height * 4);
    }
}

// Every effect gives the same picture on one thread as on several.
TEST(ScriptEngine, ThreadCountDoesNotChangeThePicture)
{
    const int32_t ids[] = {1, 2, 3, 4, 5, 6, 11, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28, 37, 39, 42, 43, 49, 50, 51, 52, 54, 55, 56, 58, 59};
    constexpr int32_t w = 61, h = 47; // above the size the rows are shared out at, odd on purpose
    std::vector<uint8_t> start(size_t(w) * h * 4);
    uint32_t state = 99;
    for (uint8_t& b : start) {
        // Start bytes from a fixed linear congruential sequence, so colour and alpha vary at every
        // pixel.
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    const int saved = omp_get_max_threads();
    for (const int32_t id : ids) {
        EffectScript script;
        const int32_t index = add_script_effect(script, id);
        for (int32_t slot = 3; slot < kEffectSlots; ++slot)
            set_script_effect_value(script, index, slot, (id * 7 + slot * 13) % 50 + 3);
        // Two copies of one start picture: the first runs on one thread, the second on three.
        std::vector<uint8_t> pictures[2] = {start, start};
        for (int k = 0; k < 2; ++k) {
            omp_set_num_threads(k == 0 ? 1 : 3);
            ASSERT_TRUE(run_effect_script(script, packed_image(pictures[k].data(), w, h, 4)));
        }
        EXPECT_EQ(pictures[0], pictures[1]) << "effect " << id;
    }
    // Restores the thread count the other tests run with.
    omp_set_num_threads(saved);
}

// Extreme slot values in a script file render without fault.
TEST(ScriptEngine, ExtremeSlotsRender)
{
    const int32_t ids[] = {1, 2, 3, 4, 5, 6, 11, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28, 37, 39, 42, 43, 49, 50, 51, 52, 54, 55, 56, 58, 59};
    // Beyond any int, its negative, 2^31 (one past the largest int32), and a negative fraction.
    for (const double extreme : {1e300, -1e300, 2147483648.0, -0.5}) {
        // One picture serves every effect of an extreme, so each effect runs on what the previous
        // one left.
        std::vector<uint8_t> pixels(20 * 12 * 4, 77);
        for (const int32_t id : ids) {
            EffectScript script;
            const int32_t index = add_script_effect(script, id);
            // Every slot from 0 takes the extreme, where the other tests start at slot 3.
            for (int32_t slot = 0; slot < kEffectSlots; ++slot)
                set_script_effect_value(script, index, slot, extreme);
            EXPECT_TRUE(run_effect_script(script, packed_image(pixels.data(), 20, 12, 4))) << id;
        }
    }
}
