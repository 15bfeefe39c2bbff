/*
 * Checks a set of named filters on 8-bit RGBA pixels through two entries. own_filter_brush_shape
 * works on caller buffers, and own_filter_effect works on the engine's canvas: its ipl source and
 * destination buffers, the current layer and the selection mask. Exact results on tiny buffers
 * come from a parameterised table. Box blur and the pixel sweeps are compared on random pictures
 * against plain reference loops written here, and guard bands around tiny buffers catch any write
 * outside them. Engine state is global, so each canvas case builds its image with make and deletes
 * it before the next one.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <climits>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "zepcore.h"

#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/draw.h"
#include "imaging/own_filters.h"

// Byte-wise equality and a channel-by-channel printout let EXPECT_EQ compare pixels and whole
// Pixels vectors and show readable numbers on failure.
inline bool operator==(const Rgba32Pixel& a, const Rgba32Pixel& b) { return std::memcmp(a.c, b.c, 4) == 0; }
inline void PrintTo(const Rgba32Pixel& p, std::ostream* os)
{
    *os << "(" << int(p.c[0]) << "," << int(p.c[1]) << "," << int(p.c[2]) << "," << int(p.c[3]) << ")";
}

namespace {

using Pixels = std::vector<Rgba32Pixel>;

// Each argument is cast to uint8_t, so values past 255 wrap.
Rgba32Pixel px(int c0, int c1, int c2, int a)
{
    return {{uint8_t(c0), uint8_t(c1), uint8_t(c2), uint8_t(a)}};
}

// Sliders and flags default to zero. keep sets keepDestination, which makes the filter read the
// destination.
OwnFilterRequest request(const char* name, std::array<int32_t, 6> sliders = {}, std::array<int32_t, 6> flags = {},
                         int32_t optionA = 0, int32_t keep = 0)
{
    OwnFilterRequest r;
    r.name = name;
    r.keepDestination = keep;
    r.optionA = optionA;
    for (int k = 0; k < 6; ++k) {
        r.sliders[k] = sliders[k];
        r.flags[k] = flags[k];
    }
    return r;
}

// A 3 x 3 picture of `rest` with the given pixels placed (index = x + 3y).
Pixels grid3(Rgba32Pixel rest, std::initializer_list<std::pair<int, Rgba32Pixel>> placed)
{
    // Nine pixels in row order; a placed index i is pixel (i % 3, i / 3).
    Pixels p(9, rest);
    for (const auto& [i, v] : placed)
        p[size_t(i)] = v;
    return p;
}

// Runs a filter through the brush-shape entry on caller buffers and returns the destination.
Pixels run_brush(const OwnFilterRequest& r, Pixels source, int32_t w, int32_t h)
{
    // The destination starts as (1, 2, 3, 4) everywhere, so any pixel the filter leaves unwritten
    // shows in the result.
    Pixels destination(source.size(), px(1, 2, 3, 4));
    own_filter_brush_shape(r, source.data(), destination.data(), w, h);
    return destination;
}

const char* const kAllFilters[] = {
    "Anti Alias",  "Adaptive Blur", "Line Art Cleaner", "Basic Threshold", "Alpha Edge Color", "Adjust Lab",
    "Detail Blur", "Value Blur",    "Noise Reduction",  "Noise Reduction RGB", "Hyper Contrast", "Bas Relief",
    "Grayscale",   "Invert",        "Vignette",         "Channel",         "Reflection",       "Mirror",
    "Gallery Wrap Mirror Auto", "Auto Tile", "Auto Mirror", "Fader", "Adjust RGBA", "Borderize", "Clamp",
    "Mask Detail", "Mask High Low", "Box Blur",
};
// The bad-input tests loop over this list, so its count is pinned.
static_assert(std::size(kAllFilters) == 28);

// ---- Filters with exact results on small buffers ----

struct FilterCase {
    const char* label;
    OwnFilterRequest request;
    int32_t width, height;
    Pixels source, expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.label; }

class OwnFilterResults : public ::testing::TestWithParam<FilterCase> {};

TEST_P(OwnFilterResults, GiveTheBytesTheRulesGive)
{
    // Each case runs through the brush-shape entry with keepDestination 0, so the filter reads the
    // source.
    const FilterCase& c = GetParam();
    EXPECT_EQ(run_brush(c.request, c.source, c.width, c.height), c.expected);
}

// Opaque black, the background of the sweep cases.
const Rgba32Pixel kBlack = px(0, 0, 0, 255);

// Box blur samples: channel 0 of a line of four, 90 at the end.
Pixels line4(std::array<int, 4> c0)
{
    Pixels p;
    for (int v : c0)
        p.push_back(px(v, 0, 0, 255));
    return p;
}

// Borderize on 5 x 4 (x, y, 7, 200): rings 0 and 1 sampled at (4, 0) and (3, 0).
Pixels borderize_source()
{
    Pixels p;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            p.push_back(px(x, y, 7, 200));
    return p;
}
Pixels borderize_expected()
{
    Pixels p;
    // Ring 0 is the outer border and ring 1 the next one in, by distance to the nearest edge.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            p.push_back(std::min({x, y, 4 - x, 3 - y}) == 0 ? px(4, 0, 7, 200) : px(3, 0, 7, 200));
    return p;
}

// Reflection on one column of 16 rows: row k is (10k, 0, 0, 200).
Pixels column16()
{
    Pixels p;
    for (int y = 0; y < 16; ++y)
        p.push_back(px(10 * y, 0, 0, 200));
    return p;
}
Pixels column15()
{
    Pixels p = column16();
    p.pop_back();
    return p;
}
Pixels reflected16()
{
    // Horizon 7, start row 6; rows from 5 upward at one row per row; opacity 1, 0.75, 0.5, ...
    Pixels p = column16();
    // Opacity falls by 50 per reflected row from 200. Rows from index 10 onward reflect nothing
    // and are transparent.
    const int alpha[] = {200, 150, 100, 50, 0, 0};
    for (int i = 0; i < 10; ++i)
        p[size_t(6 + i)] = i < 6 && 5 - i >= 0 ? px(10 * (5 - i), 0, 0, alpha[i]) : px(0, 0, 0, 0);
    return p;
}

// Two columns of 16 rows, opaque down to rows 3 and 5; the rest transparent.
Pixels two_columns()
{
    Pixels p(32, px(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        if (y <= 3)
            p[size_t(2 * y)] = px(y + 1, 0, 0, 255);
        if (y <= 5)
            p[size_t(2 * y + 1)] = px(0, y + 1, 0, 255);
    }
    return p;
}
Pixels two_columns_reflected()
{
    // One start row for both columns: 5, the lower of the two opaque ends.
    Pixels p = two_columns();
    const Pixels s = two_columns();
    for (int y = 5; y < 16; ++y)
        for (int x = 0; x < 2; ++x)
            p[size_t(2 * y + x)] = 4 - (y - 5) >= 0 ? s[size_t(2 * (4 - (y - 5)) + x)] : px(0, 0, 0, 0);
    return p;
}

// Worked examples: Grayscale gives (10 + 200 + 30) / 3 = 80 and (0 + 0 + 3) / 3 = 1, keeping
// alpha. Invert gives 255 − c for colour and keeps alpha. Basic Threshold at 500 turns means 80
// and 130 into black and white, and the mean 127 of (126, 127, 128) into white. Adjust RGBA at 500
// keeps 200, and the other sliders move a channel below or above that.
const FilterCase kFilterCases[] = {
    {"Grayscale", request("Grayscale"), 2, 1, {px(10, 200, 30, 77), px(0, 0, 3, 0)}, {px(80, 80, 80, 77), px(1, 1, 1, 0)}},
    {"Invert", request("Invert"), 1, 1, {px(10, 200, 30, 77)}, {px(245, 55, 225, 77)}},
    {"Basic Threshold at 127", request("Basic Threshold", {500}), 3, 1,
     {px(10, 200, 30, 9), px(200, 100, 90, 9), px(126, 127, 128, 9)},
     {px(0, 0, 0, 9), px(255, 255, 255, 9), px(255, 255, 255, 9)}},
    {"Basic Threshold at 0 whitens black", request("Basic Threshold"), 1, 1, {px(0, 0, 0, 5)}, {px(255, 255, 255, 5)}},
    {"Hyper Contrast at 0 divides by 250", request("Hyper Contrast"), 1, 1, {px(10, 10, 10, 50)}, {px(14, 14, 14, 50)}},
    {"Hyper Contrast at 1000 divides by 1", request("Hyper Contrast", {1000}), 2, 1,
     {px(127, 127, 127, 1), px(128, 128, 128, 1)}, {px(0, 0, 0, 1), px(255, 255, 255, 1)}},
    {"Adjust RGBA", request("Adjust RGBA", {250, 500, 750, 1000}), 1, 1, {px(200, 200, 200, 200)}, {px(100, 200, 227, 255)}},
    {"Clamp channel 0 only", request("Clamp", {500, 100, 800, 900}, {1}), 1, 1, {px(100, 220, 50, 255)}, {px(25, 220, 50, 255)}},
    {"Clamp all four", request("Clamp", {500, 100, 800, 900}, {1, 1, 1, 1}), 1, 1, {px(100, 220, 50, 255)},
     {px(25, 229, 25, 229)}},
    {"Channel 2", request("Channel", {}, {0, 1}), 1, 1, {px(10, 200, 30, 255)}, {px(0, 255, 0, 200)}},
    {"Channel 1 then 2 sees the first step", request("Channel", {}, {1, 1}), 2, 1, {px(10, 200, 30, 255), px(0, 5, 6, 9)},
     {px(0, 0, 0, 0), px(0, 0, 0, 0)}},
    {"Alpha Edge Color", request("Alpha Edge Color", {1000, 0, 0, 200, 800}), 3, 1,
     {px(1, 2, 3, 40), px(1, 2, 3, 100), px(1, 2, 3, 230)}, {px(1, 2, 3, 0), px(255, 0, 0, 100), px(1, 2, 3, 230)}},
    {"Alpha Edge Color solid", request("Alpha Edge Color", {1000, 0, 0, 200, 800}, {1}), 3, 1,
     {px(1, 2, 3, 40), px(1, 2, 3, 100), px(1, 2, 3, 230)}, {px(1, 2, 3, 0), px(255, 0, 0, 255), px(1, 2, 3, 255)}},
    {"Adjust Lab at the middle keeps the bytes", request("Adjust Lab", {500, 500, 500}), 1, 1, {px(10, 200, 30, 7)},
     {px(10, 200, 30, 7)}},
    {"Adjust Lab lifts black to L 100", request("Adjust Lab", {1000, 500, 500}), 1, 1, {px(0, 0, 0, 7)},
     {px(255, 255, 254, 7)}},
    {"Detail Blur", request("Detail Blur"), 3, 3, grid3(px(0, 0, 0, 0), {{4, px(90, 90, 90, 255)}}),
     grid3(px(0, 0, 0, 0), {{4, px(10, 10, 10, 28)}})},
    {"Detail Blur under its threshold", request("Detail Blur", {500}), 3, 3, grid3(px(0, 0, 0, 0), {{4, px(90, 90, 90, 255)}}),
     grid3(px(0, 0, 0, 0), {{4, px(90, 90, 90, 255)}})},
    {"Adaptive Blur", request("Adaptive Blur", {1000, 500, 250}), 3, 3,
     grid3(px(0, 0, 0, 0), {{4, px(100, 100, 100, 255)}, {3, px(40, 40, 40, 255)}, {5, px(100, 100, 100, 255)},
                            {1, px(60, 60, 60, 255)}, {7, px(20, 20, 20, 255)}}),
     grid3(px(0, 0, 0, 0), {{4, px(77, 77, 77, 254)}, {3, px(40, 40, 40, 255)}, {5, px(100, 100, 100, 255)},
                            {1, px(60, 60, 60, 255)}, {7, px(20, 20, 20, 255)}})},
    {"Bas Relief against the left", request("Bas Relief", {500}, {}, 0), 3, 3,
     grid3(px(100, 100, 100, 255), {{4, px(200, 200, 200, 255)}, {1, px(250, 250, 250, 255)}}),
     grid3(px(100, 100, 100, 255), {{4, px(227, 227, 227, 255)}, {1, px(250, 250, 250, 255)}})},
    {"Bas Relief against the one above", request("Bas Relief", {500}, {}, 1), 3, 3,
     grid3(px(100, 100, 100, 255), {{4, px(200, 200, 200, 255)}, {1, px(250, 250, 250, 255)}}),
     grid3(px(100, 100, 100, 255), {{4, px(100, 100, 100, 255)}, {1, px(250, 250, 250, 255)}})},
    {"Bas Relief option 3 changes nothing", request("Bas Relief", {500}, {}, 3), 3, 3,
     grid3(px(100, 100, 100, 255), {{4, px(200, 200, 200, 255)}}), grid3(px(100, 100, 100, 255), {{4, px(200, 200, 200, 255)}})},
    // Sweeps: the bright corner smears one step right and down; the full darker weight keeps Q.
    {"Value Blur", request("Value Blur", {0, 1000}), 3, 3, grid3(kBlack, {{0, px(255, 255, 255, 255)}}),
     grid3(kBlack, {{0, px(255, 255, 255, 255)}, {1, px(254, 254, 254, 254)}, {3, px(254, 254, 254, 254)}})},
    // The third column sweep walks rows 0 .. height - 3 downward: the top right pixel reaches
    // the one below it.
    {"Value Blur third column sweep", request("Value Blur", {0, 1000}), 3, 3, grid3(kBlack, {{2, px(200, 200, 200, 255)}}),
     grid3(kBlack, {{2, px(200, 200, 200, 255)}, {5, px(199, 199, 199, 254)}})},
    {"Value Blur at 1000 changes nothing", request("Value Blur", {1000, 1000}), 3, 3,
     grid3(px(9, 8, 7, 6), {{0, px(255, 200, 100, 255)}, {4, px(30, 60, 90, 120)}, {8, px(1, 2, 3, 4)}}),
     grid3(px(9, 8, 7, 6), {{0, px(255, 200, 100, 255)}, {4, px(30, 60, 90, 120)}, {8, px(1, 2, 3, 4)}})},
    {"Noise Reduction at 0 keeps Q", request("Noise Reduction", {0, 1000}), 3, 3,
     grid3(px(9, 8, 7, 6), {{0, px(90, 80, 70, 60)}}), grid3(px(9, 8, 7, 6), {{0, px(90, 80, 70, 60)}})},
    {"Noise Reduction RGB mixes channel 2 only", request("Noise Reduction RGB", {0, 1000, 0, 0, 1000, 1000}), 3, 3,
     grid3(px(0, 0, 0, 255), {{0, px(40, 50, 30, 255)}, {8, px(70, 0, 0, 255)}}),
     grid3(px(0, 0, 0, 255), {{0, px(40, 50, 30, 255)}, {1, px(0, 0, 15, 255)}, {3, px(0, 0, 7, 255)}, {8, px(70, 0, 0, 255)}})},
    {"Anti Alias reads R diagonally", request("Anti Alias", {500, 500, 1000, 1000}), 3, 3,
     grid3(kBlack, {{0, px(100, 100, 100, 255)}, {4, px(100, 100, 100, 255)}}),
     grid3(kBlack, {{0, px(100, 100, 100, 255)}, {1, px(50, 50, 50, 255)}, {4, px(50, 50, 50, 255)}})},
    {"Box Blur cut rows", request("Box Blur"), 4, 1, line4({0, 0, 0, 90}), line4({5, 11, 24, 31})},
    {"Box Blur wrapped rows", request("Box Blur", {}, {1}), 4, 1, line4({0, 0, 0, 90}), line4({13, 13, 16, 16})},
    {"Box Blur cut columns", request("Box Blur"), 1, 4, line4({0, 0, 0, 90}), line4({5, 11, 24, 31})},
    {"Box Blur wrapped columns", request("Box Blur", {}, {1}), 1, 4, line4({0, 0, 0, 90}), line4({13, 13, 16, 16})},
    {"Borderize", request("Borderize", {300, 1000}), 5, 4, borderize_source(), borderize_expected()},
    {"Fader alpha", request("Fader", {500, 500, 0, 1000}, {0, 0, 0, 1}), 3, 2, Pixels(6, px(5, 6, 7, 100)),
     {px(5, 6, 7, 0), px(5, 6, 7, 100), px(5, 6, 7, 200), px(5, 6, 7, 0), px(5, 6, 7, 100), px(5, 6, 7, 200)}},
    {"Reflection", request("Reflection", {500, 1000, 250, 250}, {0, 1}), 1, 16, column16(), reflected16()},
    {"Reflection from the lowest solid row", request("Reflection", {0, 1000, 0, 250}, {1}), 2, 16, two_columns(),
     two_columns_reflected()},
    // Mends: no run of factors, no fade step.
    {"Fader on one row does nothing", request("Fader", {500, 500, 0, 1000}, {0, 1, 1, 1}), 3, 1, Pixels(3, px(5, 6, 7, 100)),
     Pixels(3, px(5, 6, 7, 100))},
    {"Reflection under 16 rows does nothing", request("Reflection", {500, 1000, 250, 250}, {0, 1}), 1, 15,
     column15(), column15()},
};

// Each table row becomes its own test, named through the PrintTo overload for FilterCase.
INSTANTIATE_TEST_SUITE_P(Table, OwnFilterResults, ::testing::ValuesIn(kFilterCases));

// ---- Dispatch and the two entries ----

TEST(OwnFilterDispatch, UnknownNamesRunNothing)
{
    const Pixels source = {px(10, 20, 30, 40), px(50, 60, 70, 80)};
    for (const char* name : {"Sharpen", "invert", "Invert ", ""}) {
        // With keepDestination 0, an unknown name (case differences, a trailing space, empty)
        // leaves the destination a copy of the source.
        EXPECT_EQ(run_brush(request(name), source, 2, 1), source) << name;
        Pixels destination(2, px(1, 2, 3, 4));
        Pixels src = source;
        // With keepDestination 1, an unknown name leaves the destination exactly as it was.
        own_filter_brush_shape(request(name, {}, {}, 0, 1), src.data(), destination.data(), 2, 1);
        EXPECT_EQ(destination, Pixels(2, px(1, 2, 3, 4))) << name;
    }
    // A null name behaves like an unknown one.
    EXPECT_EQ(run_brush(request(nullptr), source, 2, 1), source);
}

TEST(OwnFilterDispatch, KeepModeReadsTheDestination)
{
    Pixels source = {px(10, 20, 30, 40)};
    Pixels destination = {px(100, 110, 120, 130)};
    // The inverted colours come from the destination, 255 − 100 = 155 and so on, and the
    // destination's alpha 130 stays.
    own_filter_brush_shape(request("Invert", {}, {}, 0, 1), source.data(), destination.data(), 1, 1);
    EXPECT_EQ(destination[0], px(155, 145, 135, 130));
}

TEST(OwnFilterDispatch, BrushEntryIgnoresMissingBuffersAndSizes)
{
    Pixels a = {px(1, 2, 3, 4)}, b = {px(5, 6, 7, 8)};
    // Null buffers and non-positive sizes, including INT32_MIN, must leave both pixels untouched.
    own_filter_brush_shape(request("Invert"), nullptr, b.data(), 1, 1);
    own_filter_brush_shape(request("Invert"), a.data(), nullptr, 1, 1);
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 1}, {1, -5}, {INT32_MIN, INT32_MIN}})
        own_filter_brush_shape(request("Invert"), a.data(), b.data(), w, h);
    EXPECT_EQ(a[0], px(1, 2, 3, 4));
    EXPECT_EQ(b[0], px(5, 6, 7, 8));
}

// ---- Filters that commit, read the layer's data box or write the mask: a small canvas ----

class OwnFilterCanvas : public ::testing::Test {
protected:
    // The owner handed to ZEP_CreateImage and ZEP_NewSize.
    int owner_ = 0;
    // The canvas size that destination(), layer() and mask_at() read with.
    int32_t w_ = 0, h_ = 0;

    // Deletes the image even when an ASSERT ends a test early. Tests that loop call
    // ZEP_DeleteImage themselves before building the next canvas.
    void TearDown() override { ZEP_DeleteImage(); }

    // A canvas with layer 1 current, holding `picture` (also in the source buffer).
    void make(int32_t w, int32_t h, const Pixels& picture)
    {
        // Sets the stored size first, so the readers match the new canvas.
        w_ = w;
        h_ = h;
        ZEP_CreateImage(&owner_, w, h, 8, 0);
        ASSERT_EQ(ZEP_CreateLayer(1, w, h), 1);
        ZEP_SetLayerOptions(1, 1, 0, 100, nullptr);
        ZEP_SetLayer(1);
        ZEP_LoadRGBA32(picture.data(), w * 4, 0);
        // Both ipl buffers are replaced with ones sized for w × h pixels, and the picture is
        // copied into the source as the filter's input.
        attach(engine().ipl.source32, w * h * 4);
        attach(engine().ipl.destination32, w * h * 4);
        std::memcpy(source(), picture.data(), picture.size() * 4);
    }

    static void attach(IplBuffer& buffer, int64_t bytes)
    {
        // Frees the old buffer before allocating, so repeated make calls do not leak.
        free_ipl_buffer(buffer);
        buffer.data = static_cast<uint8_t*>(heap_alloc(size_t(bytes)));
        buffer.size = bytes;
    }

    Rgba32Pixel* source() { return reinterpret_cast<Rgba32Pixel*>(engine().ipl.source32.data); }
    Pixels destination() const
    {
        const auto* d = reinterpret_cast<const Rgba32Pixel*>(engine().ipl.destination32.data);
        // Reads w_ × h_ pixels, the size make recorded, even if the canvas has since changed.
        return Pixels(d, d + int64_t(w_) * h_);
    }
    Pixels layer() const
    {
        Pixels out(size_t(w_) * size_t(h_));
        // The layer as the engine holds it, which shows what a filter committed.
        ZEP_GetRGBA32(out.data(), w_ * 4);
        return out;
    }
    // The selection plane is 16-bit, one value per pixel in row order.
    uint16_t mask_at(int32_t x, int32_t y) const { return engine().selection.plane[y * w_ + x]; }
};

// Pixel (x, y) of a picture whose every pixel is told apart.
Rgba32Pixel cell(int x, int y) { return px(40 * x + 1, 40 * y + 1, 9, 255); }

Pixels picture(int w, int h)
{
    Pixels p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.push_back(cell(x, y));
    return p;
}

// The picture with pixel (x, y) taken from (columns[x], rows[y]) of `from`.
Pixels remapped(const Pixels& from, int w, std::vector<int> columns, std::vector<int> rows)
{
    Pixels p;
    for (int y : rows)
        for (int x : columns)
            p.push_back(from[size_t(y * w + x)]);
    return p;
}

TEST_F(OwnFilterCanvas, MirrorStagesCommitAndTopLeftReadTheLastLine)
{
    const Pixels pic = picture(4, 4);
    const std::vector<int> same = {0, 1, 2, 3};
    struct Stage {
        std::array<int32_t, 6> sliders;
        // Each stage sets one slider to 1000. Its rows or columns then read back from the near
        // half, and the stages for sliders 1 and 3 read the last line for their first two
        // positions.
        Pixels expected;
    } stages[] = {
        {{1000}, remapped(pic, 4, same, {0, 1, 2, 1})},
        {{0, 1000}, remapped(pic, 4, same, {3, 3, 2, 3})},
        {{0, 0, 1000}, remapped(pic, 4, {0, 1, 2, 1}, same)},
        {{0, 0, 0, 1000}, remapped(pic, 4, {3, 3, 2, 3}, same)},
    };
    for (const Stage& s : stages) {
        make(4, 4, pic);
        ASSERT_EQ(own_filter_effect(request("Mirror", s.sliders)), 1);
        EXPECT_EQ(destination(), s.expected);
        // The layer equals the destination, so each stage commits its result.
        EXPECT_EQ(layer(), s.expected);
        ZEP_DeleteImage();
    }
}

TEST_F(OwnFilterCanvas, MirrorAtZeroDoesNotCommit)
{
    make(4, 4, picture(4, 4));
    // The layer is cleared after loading, so a commit would show as the picture reappearing.
    ZEP_Clear(0, 0, 0, 0);
    ASSERT_EQ(own_filter_effect(request("Mirror")), 1);
    EXPECT_EQ(destination(), picture(4, 4));
    // The destination copies the source, but the layer stays clear, so Mirror at zero does not
    // commit.
    EXPECT_EQ(layer(), Pixels(16, px(0, 0, 0, 0)));
}

// A transparent 6 x 4 layer with data in the box (1, 1)-(3, 2).
Pixels boxed()
{
    Pixels p(24, px(0, 0, 0, 0));
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 3; ++x)
            p[size_t(y * 6 + x)] = cell(x, y);
    return p;
}

TEST_F(OwnFilterCanvas, DataBoxFiltersRepeatTheBox)
{
    // The gallery wrap commits after its first three steps only: the layer misses the last.
    const struct {
        const char* name;
        std::vector<int> columns, rows, committedColumns;
    } cases[] = {
        {"Gallery Wrap Mirror Auto", {2, 1, 2, 3, 2, 1}, {2, 1, 2, 1}, {0, 1, 2, 3, 2, 1}},
        {"Auto Tile", {3, 1, 2, 3, 1, 2}, {2, 1, 2, 1}, {3, 1, 2, 3, 1, 2}},
        {"Auto Mirror", {2, 1, 2, 3, 1, 2}, {2, 1, 2, 1}, {2, 1, 2, 3, 1, 2}},
    };
    for (const auto& c : cases) {
        make(6, 4, boxed());
        ASSERT_EQ(own_filter_effect(request(c.name)), 1);
        EXPECT_EQ(destination(), remapped(boxed(), 6, c.columns, c.rows)) << c.name;
        EXPECT_EQ(layer(), remapped(boxed(), 6, c.committedColumns, c.rows)) << c.name;
        ZEP_DeleteImage();
    }
}

TEST_F(OwnFilterCanvas, DataBoxFiltersOnAnEmptyBoxDoNothing)
{
    // A transparent layer has no box; a uniform opaque one has none that differs from its corner.
    const struct {
        Pixels picture;
        std::vector<const char*> names;
    } cases[] = {
        {Pixels(24, px(0, 0, 0, 0)), {"Gallery Wrap Mirror Auto", "Auto Tile", "Auto Mirror", "Fader"}},
        {Pixels(24, px(7, 8, 9, 255)), {"Gallery Wrap Mirror Auto", "Auto Tile", "Auto Mirror"}},
    };
    for (const auto& c : cases)
        for (const char* name : c.names) {
            make(6, 4, c.picture);
            // Every flag set and two sliders at 1000, so any action the filters could take is
            // switched on.
            ASSERT_EQ(own_filter_effect(request(name, {0, 1000, 0, 1000}, {1, 1, 1, 1})), 1);
            EXPECT_EQ(destination(), c.picture) << name;
            EXPECT_EQ(layer(), c.picture) << name;
            ZEP_DeleteImage();
        }
}

TEST_F(OwnFilterCanvas, LineArtCleanerCommitsTheThresholdThenWhitensLoneDarkPixels)
{
    const Pixels pic = grid3(px(200, 200, 200, 255), {{4, px(50, 50, 50, 255)}});
    const Pixels thresholded = grid3(px(255, 255, 255, 255), {{4, px(0, 0, 0, 255)}});
    // At margin 500 the lone dark centre is whitened in the destination, and at 1000 it stays
    // black. In both, the layer holds the thresholded picture.
    for (auto [margin, expected] : {std::pair{500, Pixels(9, px(255, 255, 255, 255))}, {1000, thresholded}}) {
        make(3, 3, pic);
        ASSERT_EQ(own_filter_effect(request("Line Art Cleaner", {500, margin})), 1);
        EXPECT_EQ(destination(), expected);
        EXPECT_EQ(layer(), thresholded);
        ZEP_DeleteImage();
    }
}

TEST_F(OwnFilterCanvas, MaskFiltersWriteTheMaskOnly)
{
    make(3, 1, {px(230, 230, 230, 255), px(20, 20, 20, 255), px(128, 128, 128, 255)});
    ASSERT_EQ(own_filter_effect(request("Mask High Low", {800, 200})), 1);
    EXPECT_EQ(mask_at(0, 0), 32125); // (255 - 230) × 5 / 255
    EXPECT_EQ(mask_at(1, 0), 25700); // 20 × 5 / 255
    EXPECT_EQ(mask_at(2, 0), 65535); // between the limits: left alone
    // The picture is unchanged: destination and layer agree, and only the mask carries the result.
    EXPECT_EQ(destination(), layer());
    ZEP_DeleteImage();

    // A vertical line's centre differs from its left and right neighbours only.
    const Pixels line = grid3(px(0, 0, 0, 255), {{1, px(200, 0, 0, 255)}, {4, px(200, 0, 0, 255)}, {7, px(200, 0, 0, 255)}});
    // Flag 1 selects whether all eight neighbours count. Off gives 49151 at the centre, on gives
    // 65535, and the corner stays 65535 either way.
    for (auto [allEight, expected] : {std::pair{0, 49151}, {1, 65535}}) {
        make(3, 3, line);
        ASSERT_EQ(own_filter_effect(request("Mask Detail", {100, 250}, {0, allEight})), 1);
        EXPECT_EQ(mask_at(1, 1), expected);
        EXPECT_EQ(mask_at(0, 0), 65535);
        EXPECT_EQ(destination(), line);
        ZEP_DeleteImage();
    }
}

TEST_F(OwnFilterCanvas, EffectEntryNeedsBothBuffersSizedForTheCanvas)
{
    make(4, 4, picture(4, 4));
    EXPECT_EQ(own_filter_effect(request("Invert")), 1);
    // cell(0, 0) is (1, 1, 9, 255), which inverts to (254, 254, 246, 255).
    EXPECT_EQ(destination()[0], px(254, 254, 246, 255));

    free_ipl_buffer(engine().ipl.destination32);
    // Without a destination buffer the effect returns 0.
    EXPECT_EQ(own_filter_effect(request("Invert")), 0);

    // Buffers made for the canvas before it grew count as missing.
    ZEP_NewSize(&owner_, 8, 8, 8, 0);
    // 64 bytes hold the old 4 × 4 canvas, not the new 8 × 8 one.
    attach(engine().ipl.source32, 64);
    attach(engine().ipl.destination32, 64);
    std::memset(engine().ipl.destination32.data, 0, 64);
    EXPECT_EQ(own_filter_effect(request("Invert")), 0);
    // The zeroed destination is untouched. destination() still reads 16 pixels, since w_ and h_
    // stayed 4.
    EXPECT_EQ(destination(), Pixels(16, px(0, 0, 0, 0)));
}

// ---- Vignette ----

TEST(OwnFilterVignette, RectangleFadesAlphaOutside)
{
    // Margins of 2 on 8 x 8; no blur to speak of (sigma 0.1); target alpha 0.
    const Pixels source(64, px(10, 20, 30, 200));
    const Pixels out = run_brush(request("Vignette", {0, 0, 0, 0, 250, 1000}, {0, 1, 0, 1}), source, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The kept block spans columns 2 to 5 and rows 2 to 6. Everything outside it loses its
            // alpha, while colour stays as it was.
            const bool inner = x >= 2 && x <= 5 && y >= 2 && y <= 6;
            EXPECT_EQ(out[size_t(y * 8 + x)], px(10, 20, 30, inner ? 200 : 0)) << x << "," << y;
        }
}

TEST(OwnFilterVignette, EllipseColourVignette)
{
    const Pixels source(64, px(0, 200, 255, 200));
    const Pixels out = run_brush(request("Vignette", {1000, 0, 0, 0, 250, 1000}, {1}), source, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Pixels within squared distance 4 of (4, 4) keep the source; all others become opaque
            // (255, 0, 0).
            const bool inner = (x - 4) * (x - 4) + (y - 4) * (y - 4) <= 4;
            EXPECT_EQ(out[size_t(y * 8 + x)], inner ? px(0, 200, 255, 200) : px(255, 0, 0, 255)) << x << "," << y;
        }
}

// The vignette's ellipse holds every pixel on its rim, such as (2, 2) of 3-4-5 on radii 5 and 10,
// where a square root rounds just short of the end of the row.
TEST(OwnFilterVignette, EllipseKeepsThePixelsOnItsRim)
{
    std::vector<uint8_t> plane(11 * 21, 0);
    // The expectation 4(x − 5)² + (y − 10)² ≤ 100 is the ellipse equation with radii 5 and 10,
    // multiplied by 100. Offset (−3, −8) gives 36 + 64 = 100, exactly on the rim, so (2, 2) must
    // be filled.
    ASSERT_TRUE(fill_ellipse_grey8(packed_image(plane.data(), 11, 21, 1), 5, 10, 5, 10, 9));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(plane[size_t(y * 11 + x)], 4 * (x - 5) * (x - 5) + (y - 10) * (y - 10) <= 100 ? 9 : 0) << x << "," << y;
}

// ---- Box Blur against a plain reading of the rule ----

Pixels reference_box_blur(Pixels src, int32_t w, int32_t h, int32_t r, bool wrap)
{
    // One pass averages each channel over 2r + 1 taps along columns or rows. Both passes read a
    // separate input, so every tap sees values from before the pass.
    const auto pass = [&](const Pixels& in, bool vertical) {
        Pixels out(in.size());
        const int32_t n = vertical ? h : w;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) {
                    int64_t sum = 0, count = 0;
                    const int32_t at = vertical ? y : x;
                    for (int64_t j = int64_t(at) - r; j <= int64_t(at) + r; ++j) {
                        int64_t i = j;
                        // Wrapping maps j < 0 to j + n − 1 and j ≥ n to j − n + 1, held to 0..n −
                        // 1. With n = 4, j = −1 reads 2 and j = 4 reads 1.
                        if (wrap)
                            i = j < 0 ? std::max<int64_t>(0, j + n - 1) : j >= n ? std::min<int64_t>(n - 1, j - n + 1) : j;
                        else if (j < 0 || j >= n)
                            continue;
                        sum += in[size_t(vertical ? i * w + x : y * w + i)].c[k];
                        ++count;
                    }
                    // The division truncates. Wrapped sums always divide by 2r + 1, cut sums by
                    // the taps inside the line: a first horizontal pass over {0, 0, 0, 90} with r
                    // = 1 gives 90 / 3 = 30 at x 2 and 90 / 2 = 45 at x 3.
                    out[size_t(y * w + x)].c[k] = uint8_t(sum / (wrap ? 2 * r + 1 : count));
                }
        return out;
    };
    Pixels dst;
    // Three rounds, each a vertical pass then a horizontal one, with every round starting from the
    // last result.
    for (int rep = 0; rep < 3; ++rep) {
        if (rep > 0)
            src = dst;
        src = pass(src, true);
        dst = pass(src, false);
    }
    return dst;
}

// Each byte is an independent rng() % 256 draw, and the seed makes the picture repeat across runs.
Pixels random_pixels(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Pixels p(n);
    for (auto& v : p)
        v = px(int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256));
    return p;
}

TEST(OwnFilterBoxBlur, MatchesThePlainRuleInParallelAndSerially)
{
    // The thread count is process-wide, so it is restored after the loop.
    const int saved = omp_get_max_threads();
    struct Shape {
        int32_t w, h, slider;
    } shapes[] = {{61, 47, 50}, {7, 5, 100}, {3, 40, 0}, {1, 1, 1000}};
    for (const Shape& s : shapes)
        for (int wrap : {0, 1}) {
            const Pixels source = random_pixels(size_t(s.w) * size_t(s.h), uint32_t(s.w + wrap));
            // The radius is slider / 10 + 1, so slider 50 gives 6 and slider 0 gives 1.
            const Pixels expected = reference_box_blur(source, s.w, s.h, s.slider / 10 + 1, wrap == 1);
            // One and three threads must give the same bytes as the serial reference.
            for (int threads : {1, 3}) {
                omp_set_num_threads(threads);
                EXPECT_EQ(run_brush(request("Box Blur", {s.slider}, {wrap}), source, s.w, s.h), expected)
                    << s.w << "x" << s.h << " wrap " << wrap << " threads " << threads;
            }
        }
    omp_set_num_threads(saved);
}

// ---- Sweeps against a plain reading of their table ----

// Runs step(P, Q, R) over the eight sweeps exactly as listed: row sweeps row by row, column
// sweeps column by column.
template <typename Step>
void reference_sweeps(Pixels& img, int w, int h, Step step)
{
    struct Sweep {
        bool column;
        int x0, x1, dx, y0, y1, dy;
    };
    // Each sweep stops two short of its far edge, so Q and R, one step further on, stay inside the
    // picture.
    const Sweep sweeps[8] = {{false, 0, w - 3, 1, 0, h - 3, 1},     {false, w - 1, 2, -1, h - 1, 2, -1},
                             {false, w - 1, 2, -1, 1, h - 2, 1},    {false, 0, w - 3, 1, h - 1, 2, -1},
                             {true, 0, w - 3, 1, 0, h - 3, 1},      {true, w - 1, 2, -1, h - 1, 2, -1},
                             {true, w - 1, 2, -1, 0, h - 3, 1},     {true, 0, w - 3, 1, h - 1, 2, -1}};
    const auto at = [&](int x, int y) -> Rgba32Pixel& { return img[size_t(y * w + x)]; };
    const auto in = [](int v, int last, int d) { return d > 0 ? v <= last : v >= last; };
    // Steps change img in place, so each step sees the results of the steps and sweeps before it;
    // the order listed is part of the rule.
    for (Sweep s : sweeps) {
        if (!s.column) {
            for (int y = s.y0; in(y, s.y1, s.dy); y += s.dy)
                for (int x = s.x0; in(x, s.x1, s.dx); x += s.dx)
                    step(at(x, y), at(x + s.dx, y), at(x + s.dx, y + s.dy));
        } else {
            for (int x = s.x0; in(x, s.x1, s.dx); x += s.dx)
                for (int y = s.y0; in(y, s.y1, s.dy); y += s.dy)
                    step(at(x, y), at(x, y + s.dy), at(x + s.dx, y + s.dy));
        }
    }
}

// Integer mean of the three colour channels, truncated.
int lum_of(const Rgba32Pixel& p) { return (p.c[0] + p.c[1] + p.c[2]) / 3; }

TEST(OwnFilterSweeps, MatchThePlainRuleOnRandomPictures)
{
    const int w = 9, h = 7;
    const Pixels source = random_pixels(size_t(w * h), 11);

    Pixels expected = source;
    // Sliders 300 and 800 become weights 0.3 and 0.8 of 65535, truncated.
    const int64_t w1 = int64_t(0.3 * 65535), w2 = int64_t(0.8 * 65535);
    reference_sweeps(expected, w, h, [&](const Rgba32Pixel& p, Rgba32Pixel& q, const Rgba32Pixel&) {
        // A brighter P uses w1 and a brighter Q uses w2. Equal luminance leaves Q unchanged.
        const int64_t weight = lum_of(p) > lum_of(q) ? w1 : lum_of(q) > lum_of(p) ? w2 : -1;
        for (int k = 0; k < 4 && weight >= 0; ++k)
            q.c[k] = uint8_t(std::clamp<int64_t>(((weight * q.c[k] >> 8) + ((65535 - weight) * p.c[k] >> 8)) >> 8, 0, 255));
    });
    // Makes sure the random picture triggers the rule at all, so the equality below means
    // something.
    EXPECT_NE(expected, source);
    EXPECT_EQ(run_brush(request("Value Blur", {300, 800}), source, w, h), expected);

    expected = source;
    // Both thresholds are computed in double and truncated exactly as written.
    const int t3 = int(255 * (1 - 0.8)), t4 = int(255 * (1 - 0.7));
    reference_sweeps(expected, w, h, [&](const Rgba32Pixel& p, Rgba32Pixel& q, const Rgba32Pixel& r) {
        double a = -1;
        // A step applies only when the luminance jump passes its threshold and R lies on the right
        // side of P. Q then moves toward P by 0.4 or 0.6.
        if (lum_of(p) - lum_of(q) > t3 && lum_of(r) >= lum_of(p))
            a = 0.6;
        else if (lum_of(q) - lum_of(p) > t4 && lum_of(r) <= lum_of(p))
            a = 0.4;
        for (int k = 0; k < 4 && a >= 0; ++k)
            q.c[k] = uint8_t(std::clamp(int((1 - a) * p.c[k] + a * q.c[k]), 0, 255));
    });
    EXPECT_NE(expected, source);
    EXPECT_EQ(run_brush(request("Anti Alias", {600, 400, 800, 700}), source, w, h), expected);
}

// ---- Bad input: every filter on tiny buffers and with wild sliders stays inside ----

TEST(OwnFilterBadInput, EveryFilterStaysInsideTinyBuffers)
{
    // Sixteen pixels on each side of the filtered region. Any write there fails the test.
    constexpr size_t kGuard = 16;
    // Mid-range sliders, the int32 extremes, and values past 0..1000 in both directions.
    const std::array<int32_t, 6> sliderSets[] = {
        {500, 500, 500, 500, 500, 500}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, {-1, 1001, -1000, 5000, -7, 1000000}};
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 1}, {1, 3}, {2, 17}})
        for (const char* name : kAllFilters)
            for (const auto& sliders : sliderSets)
                for (int32_t option : {0, 1, 2, -5}) {
                    const size_t n = size_t(w) * size_t(h);
                    Pixels source = random_pixels(n + 2 * kGuard, 7), destination = random_pixels(n + 2 * kGuard, 8);
                    const Pixels sourceBefore = source, destinationBefore = destination;
                    // Every flag is set, and option −5 checks a negative option value.
                    own_filter_brush_shape(request(name, sliders, {1, 1, 1, 1, 1, 1}, option), source.data() + kGuard,
                                           destination.data() + kGuard, w, h);
                    for (size_t i = 0; i < kGuard; ++i) {
                        ASSERT_EQ(source[i], sourceBefore[i]) << name;
                        ASSERT_EQ(source[n + kGuard + i], sourceBefore[n + kGuard + i]) << name;
                        ASSERT_EQ(destination[i], destinationBefore[i]) << name;
                        ASSERT_EQ(destination[n + kGuard + i], destinationBefore[n + kGuard + i]) << name;
                    }
                }
}

TEST_F(OwnFilterCanvas, EveryFilterRunsOnTinyCanvases)
{
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}})
        for (const char* name : kAllFilters)
            for (int32_t flag : {0, 1}) {
                make(w, h, random_pixels(size_t(w) * size_t(h), 3));
                // Every filter must return 1 on 1 × 1 and 2 × 2 canvases, with all flags off and
                // then all on.
                EXPECT_EQ(own_filter_effect(request(name, {700, 300, 600, 400, 200, 900}, {flag, flag, flag, flag, flag, flag})), 1)
                    << name;
                ZEP_DeleteImage();
            }
}

} // namespace
