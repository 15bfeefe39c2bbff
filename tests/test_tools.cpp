// Fill, shape and selection tools, text and text-brush clips.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fixtures.h"
#include "imaging/lib/decode.h"
#include "imaging/lib/region.h"
#include "imaging/lib/text.h"

// Fontconfig keeps its configuration and match caches for the life of the process (the same few
// kilobytes however much text is drawn); at exit LeakSanitizer would count them as lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {
// Fixture colours: a red, a red 5 lower in its first channel that tolerance 10 can reach, and a
// blue bar at alpha 128.
constexpr uint8_t kRed[4] = {200, 0, 0, 255};
constexpr uint8_t kNearRed[4] = {195, 0, 0, 255};
constexpr uint8_t kBar[4] = {0, 0, 200, 128};

// Keeps the high byte of a 16-bit channel: 0xC800 gives 200.
uint8_t high(uint16_t v) { return uint8_t(v >> 8); }

class ToolTest : public CurrentLayerTest {
protected:
    // Two red regions split by a half-transparent blue bar (columns 20-29); the left region's
    // bottom rows (40 and below) are a slightly different red.
    enum Region { LeftTop, LeftBottom, Right, Bar };
    // One probe point per Region, in enum order; LeftBottom's row 44 lies in the near-red band and
    // Bar's column 25 lies in the bar.
    static constexpr int32_t kProbe[4][2] = {{5, 5}, {5, 44}, {40, 5}, {25, 5}};

    void load_fixture()
    {
        // Builds an RGBA32 picture, 4 bytes per pixel with a row stride of kWidth * 4, and loads
        // it into the current layer.
        std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t* c = x >= 20 && x < 30 ? kBar : (x < 20 && y >= 40 ? kNearRed : kRed);
                std::memcpy(&picture[(size_t(y) * kWidth + x) * 4], c, 4);
            }
        ZEP_LoadRGBA32(picture.data(), kWidth * 4, 0);
    }

    static std::array<uint8_t, 4> at(int32_t x, int32_t y)
    {
        // Reads from whichever layer is current, so tests that switch layers still probe the one
        // they drew on.
        const Rgba64Pixel p = get_pixel(int32_t(engine().layers.currentNumber), x, y);
        return {high(p.c[0]), high(p.c[1]), high(p.c[2]), high(p.c[3])};
    }
    static std::array<uint8_t, 4> at(Region r) { return at(kProbe[r][0], kProbe[r][1]); }

    static std::vector<Rgba64Pixel> layer_copy(int32_t layer)
    {
        const LayerSlot& slot = engine().layers.slots[layer];
        // A full copy of the layer's 16-bit pixels for a byte-for-byte memcmp after a call.
        return {slot.pixels, slot.pixels + size_t(slot.width) * slot.height};
    }
};

std::array<uint8_t, 4> original(int region)
{
    // Region index to fixture colour: Right (2) and LeftTop (0) share kRed.
    const uint8_t* c = region == 3 ? kBar : region == 1 ? kNearRed : kRed;
    return {c[0], c[1], c[2], c[3]};
}

// ---- Rectangles and ellipses ----

TEST_F(ToolTest, RectangleLeavesOutTheSecondPointsColumn)
{
    struct Case {
        int32_t x1, y1, x2, y2, left, right;
    };
    // In either corner order the rows 10..20 are both filled; only the column of the second point
    // is left out (10..19, or 11..20 when the points swap).
    for (const Case& c : {Case{10, 10, 20, 20, 10, 19}, Case{20, 20, 10, 10, 11, 20}}) {
        ZEP_Clear(0, 0, 0, 0);
        ZEP_IPLRectangle(10, 20, 30, c.x1, c.y1, c.x2, c.y2, 100);
        for (int32_t y = 8; y <= 22; ++y)
            for (int32_t x = 8; x <= 22; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= 10 && y <= 20;
                const auto p = at(x, y);
                ASSERT_EQ(p[3], inside ? 255 : 0) << c.x1 << " at " << x << "," << y;
                if (inside) {
                    ASSERT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{10, 20, 30}));
                }
            }
    }
    // The undo box's right edge ends at the canvas edge after these draws.
    EXPECT_EQ(engine().undo.dirtyRight, kWidth - 1);
}

TEST_F(ToolTest, EllipsePaintsItsColourInChannelOrderWithRadiiOfAtLeastTwo)
{
    // A box one column wide and one row high still gets a 2 x 2 radius ellipse about (12, 12).
    ZEP_IPLEllipse(10, 20, 30, 10, 10, 11, 10, 100);
    // The centre takes the exact colour in RGB order, and pixels next to it are nearly opaque.
    // Three pixels out, beyond the radius of 2, nothing is drawn.
    EXPECT_EQ(at(12, 12), (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_GT(at(12, 11)[3], 200);
    EXPECT_GT(at(11, 12)[3], 200);
    EXPECT_EQ(at(12, 15)[3], 0);
    EXPECT_EQ(at(16, 12)[3], 0);
    EXPECT_EQ(at(9, 9)[3], 0);

    // A larger box: full inside, clear in its corners, partly covered at the rim.
    ZEP_IPLEllipse(10, 20, 30, 30, 0, 61, 30, 50);
    EXPECT_NEAR(at(45, 15)[3], 127, 1); // opacity 50 %
    EXPECT_EQ(at(31, 1)[3], 0);
    EXPECT_EQ(at(60, 29)[3], 0);
}

TEST_F(ToolTest, ShapesAndGradientsKeepToTheSelectionAndALockedAlpha)
{
    // Two equal stops, so the gradient paints the same flat colour as the shapes and one check
    // fits all three draws.
    const uint8_t colours[12] = {10, 20, 30, 10, 20, 30};
    using Draw = void (*)(const uint8_t*);
    // Each draw covers the whole canvas, so any pixel left clear was kept out by the mask or the
    // lock.
    const Draw draws[] = {
        [](const uint8_t*) { ZEP_IPLRectangle(10, 20, 30, -5, -5, kWidth + 5, kHeight + 5, 100); },
        [](const uint8_t*) { ZEP_IPLEllipse(10, 20, 30, -300, -300, kWidth + 300, kHeight + 300, 100); },
        [](const uint8_t* c) { ZEP_IPLGradient(c, 2, 0, 0, kWidth, 0, "Linear"); },
    };
    const SelectionState& mask = engine().selection;
    for (size_t d = 0; d < std::size(draws); ++d) {
        // The left half is shut out of the selection.
        ZEP_Clear(0, 0, 0, 0);
        // A selection value of 0 shuts a pixel out; the left half of each row is cleared.
        for (int32_t y = 0; y < kHeight; ++y)
            std::fill(mask.plane + y * kWidth, mask.plane + y * kWidth + kWidth / 2, uint16_t(0));
        draws[d](colours);
        EXPECT_EQ(at(5, 20)[3], 0) << d;
        EXPECT_EQ(at(kWidth - 5, 20), (std::array<uint8_t, 4>{10, 20, 30, 255})) << d;
        // Restores a full selection before the lock test, so only the lock can hold pixels back.
        std::fill(mask.plane, mask.plane + size_t(kWidth) * kHeight, uint16_t(65535));
        // A locked alpha stays where it was: transparent pixels stay transparent.
        ZEP_Clear(0, 0, 0, 0);
        // The third argument locks alpha; on a cleared layer every pixel has alpha 0, so nothing
        // may appear.
        ZEP_SetLayerOptions(kLayer, 1, 1, 100, "");
        draws[d](colours);
        EXPECT_EQ(at(5, 20)[3], 0) << d;
        EXPECT_EQ(at(kWidth - 5, 20)[3], 0) << d;
        ZEP_SetLayerOptions(kLayer, 1, 0, 100, "");
    }
}

TEST_F(ToolTest, EveryToolStaysInsideALayerSmallerOrLargerThanTheCanvas)
{
    // Each tool works on canvas-sized pictures: a layer of another size gets the part the two
    // share (run under the address sanitizer to see nothing is read or written past either).
    const uint8_t colours[12] = {1, 2, 3, 4, 5, 6};
    // One layer smaller than the canvas in both directions and one larger, so both clipping
    // directions are run.
    const int32_t sizes[][2] = {{kWidth / 2, kHeight / 3}, {kWidth + 7, kHeight + 5}};
    for (const auto& size : sizes) {
        // Creating the layer returns 1 on success; layer 3 is deleted again at the end of each
        // round.
        ASSERT_EQ(ZEP_CreateLayer(3, size[0], size[1]), 1);
        ZEP_SetLayer(3);
        ZEP_Clear(200, 0, 0, 255);
        for (const char* mode : {"Paint Non-connected", "Erase Non-connected", "Paint Connected", "Erase Connected",
                                 "Paint Alpha Connected", "Paint Alpha Non-Connected"})
            ZEP_IPLFloodFill(0, 255, 0, 1, 1, 0, mode);
        for (const char* mode : {"Non-connected", "Connected", "Alpha Connected", "Alpha Non-connected"})
            ZEP_IPLMaskWand(kWidth - 1, kHeight - 1, 0, 100, mode);
        ZEP_IPLRectangle(1, 2, 3, 0, 0, kWidth, kHeight, 100);
        ZEP_IPLEllipse(1, 2, 3, 0, 0, kWidth, kHeight, 100);
        ZEP_IPLGradient(colours, 2, 0, 0, kWidth, kHeight, "Linear");
        // The gradient is drawn last and is opaque, so its pixel at the origin shows the tools
        // reached the shared part.
        EXPECT_EQ(at(0, 0)[3], 255) << size[0];
        ZEP_DeleteLayer(3);
        ZEP_SetLayer(kLayer);
    }
}

TEST_F(ToolTest, ShapesFarOffTheCanvasChangeNothing)
{
    const auto before = layer_copy(kLayer);
    // Corners near INT_MIN and INT_MAX, and one opacity of INT_MAX, whose widths and centres lie
    // far from the canvas.
    ZEP_IPLRectangle(1, 2, 3, INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN + 5, 100);
    ZEP_IPLRectangle(1, 2, 3, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 100);
    ZEP_IPLEllipse(1, 2, 3, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 100);
    ZEP_IPLEllipse(1, 2, 3, INT_MAX - 3, 0, INT_MAX, 10, INT_MAX);
    ZEP_IPLMaskEllipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 100, 0, "Add");
    EXPECT_EQ(std::memcmp(before.data(), layer_copy(kLayer).data(), before.size() * sizeof(Rgba64Pixel)), 0);
}

TEST_F(ToolTest, SelectionShapesCombineTheirBoxIntoTheMask)
{
    const SelectionState& mask = engine().selection;
    // The mask plane is one uint16_t per pixel, row stride kWidth.
    const auto value = [&](int32_t x, int32_t y) { return mask.plane[y * kWidth + x]; };
    // "Subtract" raises the mask by the level's grey (level 100: 255 << 8) where the picture
    // counts; with flag 0 that is the shape, with flag 1 the black around it.
    struct Case {
        int32_t flag;
        uint16_t inside, outside;
    };
    for (const Case& c : {Case{0, 65280, 0}, Case{1, 0, 65280}}) {
        std::fill(mask.plane, mask.plane + size_t(kWidth) * kHeight, uint16_t(0));
        // A mask rectangle includes both corner points, (5, 5) and (10, 8); one step past either
        // edge is outside.
        ZEP_IPLMaskRectangle(10, 8, 5, 5, 100, c.flag, "Subtract");
        EXPECT_EQ(value(5, 5), c.inside) << c.flag;
        EXPECT_EQ(value(10, 8), c.inside) << c.flag;
        EXPECT_EQ(value(11, 8), c.outside) << c.flag;
        EXPECT_EQ(value(10, 9), c.outside) << c.flag;
        std::fill(mask.plane, mask.plane + size_t(kWidth) * kHeight, uint16_t(0));
        // Box (20, 10)-(40, 30): its centre (30, 20) is inside the ellipse, while (21, 11) lies
        // near the box corner, outside the curve.
        ZEP_IPLMaskEllipse(20, 10, 40, 30, 100, c.flag, "Subtract");
        EXPECT_EQ(value(30, 20), c.inside) << c.flag;
        EXPECT_EQ(value(21, 11), c.outside) << c.flag;
    }
}

// ---- Gradients ----

TEST_F(ToolTest, LinearGradientPutsFourColoursAtZeroToNinetyNinePercent)
{
    const uint8_t colours[12] = {10, 0, 0, 0, 20, 0, 0, 0, 30, 40, 50, 60};
    // Along 100 pixels from x = -40, so pixel x is at x + 40 percent.
    ZEP_IPLGradient(colours, 4, -40, 0, 60, 0, "Linear");
    EXPECT_EQ(at(26, 3), (std::array<uint8_t, 4>{0, 0, 30, 255}));   // 66 %: colour 3
    EXPECT_EQ(at(59, 3), (std::array<uint8_t, 4>{40, 50, 60, 255})); // 99 %: colour 4
    // Beyond the end (x = 63, 103 %) the last colour holds, whatever the row of a horizontal line.
    EXPECT_EQ(at(63, 40), at(59, 3));
    EXPECT_NE(at(58, 3), at(59, 3));
    // The radial form measures the distance from the first point.
    ZEP_IPLGradient(colours, 2, 0, 0, 0, 50, "Radial");
    EXPECT_EQ(at(0, 0), (std::array<uint8_t, 4>{10, 0, 0, 255}));
    EXPECT_EQ(at(30, 40), (std::array<uint8_t, 4>{0, 20, 0, 255}));
}

TEST_F(ToolTest, GradientColoursFollowTheirPercentageAtChosenPoints)
{
    // Percentage along the line: ((p - p1) . (p2 - p1)) x 100 / |p2 - p1|²; radial: distance
    // from p1 x 100 / |p2 - p1|. Stops sit at 0, s, 2s, 3s with s = 100 / (count - 1) and the
    // colour runs straight between neighbours.
    const uint8_t colours[12] = {0, 0, 0, 200, 100, 50, 20, 240, 60, 100, 0, 200};
    struct Case {
        const char* type;
        int32_t count, x1, y1, x2, y2, x, y;
        std::array<uint8_t, 3> expect;
    };
    // Worked examples: beside the slanted line, (23, 14) . (30, 40) = 690 + 560 = 1250, and 1250 *
    // 100 / 2500 = 50 %. At 75 % with three stops, midway between (200, 100, 50) and (20, 240, 60)
    // gives (110, 170, 55). Radially, (22, 26) is (12, 16) from the centre, 20 of the radius 40.
    const Case cases[] = {
        {"Linear", 2, 0, 0, 50, 0, 25, 7, {100, 50, 25}},    // half way
        {"Linear", 2, 0, 0, 50, 0, 0, 40, {0, 0, 0}},        // at the first point
        {"Linear", 2, 10, 0, 60, 0, 3, 0, {0, 0, 0}},        // before it
        {"Linear", 2, 0, 0, 30, 40, 30, 40, {200, 100, 50}}, // at the second point
        {"Linear", 2, 0, 0, 30, 40, 15, 20, {100, 50, 25}},  // half way along a slanted line
        {"Linear", 2, 0, 0, 30, 40, 23, 14, {100, 50, 25}},  // beside that point, on its normal
        {"Linear", 3, 0, 0, 40, 0, 20, 1, {200, 100, 50}},   // 50 %: the middle colour
        {"Linear", 3, 0, 0, 40, 0, 30, 1, {110, 170, 55}},   // 75 %: between colours 2 and 3
        {"Linear", 4, 0, 0, 0, 100, 5, 33, {200, 100, 50}},  // 33 %: colour 2
        {"Linear", 4, 99, 0, -1, 0, 33, 0, {20, 240, 60}},   // reversed line: 66 %, colour 3
        {"Linear", 4, 99, 0, -1, 0, 0, 9, {100, 0, 200}},    // 99 %: colour 4
        {"Radial", 2, 10, 10, 10, 50, 34, 42, {200, 100, 50}}, // at the radius
        {"Radial", 2, 10, 10, 10, 50, 22, 26, {100, 50, 25}},  // half the radius
        {"Radial", 2, 10, 10, 10, 50, 10, 10, {0, 0, 0}},      // the centre
        {"Radial", 3, 10, 10, 10, 50, 10, 30, {200, 100, 50}}, // 50 %: the middle colour
    };
    for (const Case& c : cases) {
        ZEP_Clear(0, 0, 0, 0);
        ZEP_IPLGradient(colours, c.count, c.x1, c.y1, c.x2, c.y2, c.type);
        const auto p = at(c.x, c.y);
        EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}),
                  (std::array<uint8_t, 4>{c.expect[0], c.expect[1], c.expect[2], 255}))
            << c.type << " " << c.count << " at " << c.x << "," << c.y;
    }
}

TEST_F(ToolTest, GradientOfOneColourFadesByCountAndBadCountsDrawNothing)
{
    // One colour with a count of 0 fades from transparent to opaque, and with 1 the other way; the
    // colour stays 90, 80, 70.
    const uint8_t colours[12] = {90, 80, 70};
    struct Case {
        int32_t count;
        uint8_t startAlpha, endAlpha;
    };
    for (const Case& c : {Case{0, 0, 255}, Case{1, 255, 0}}) {
        ZEP_Clear(0, 0, 0, 0);
        ZEP_IPLGradient(colours, c.count, 0, 0, 63, 0, "Linear");
        EXPECT_EQ(at(0, 0)[3], c.startAlpha) << c.count;
        EXPECT_EQ(at(63, 0)[3], c.endAlpha) << c.count;
        // Checks the colour at the opaque end: x 63 for count 0, x 0 for count 1.
        EXPECT_EQ(at(63 * (c.count == 0), 5)[0], 90) << c.count;
    }
    ZEP_Clear(0, 0, 0, 0);
    const auto before = layer_copy(kLayer);
    // Counts below 0 or above 4 and a null colour list must leave the layer as it was.
    for (int32_t count : {-1, 5, INT_MIN, INT_MAX})
        ZEP_IPLGradient(colours, count, 0, 0, 63, 0, "Linear");
    ZEP_IPLGradient(nullptr, 2, 0, 0, 63, 0, "Linear");
    EXPECT_EQ(std::memcmp(before.data(), layer_copy(kLayer).data(), before.size() * sizeof(Rgba64Pixel)), 0);
    // Zero length: everywhere past the end, the last stop, for both kinds.
    for (const char* type : {"Linear", "Radial"}) {
        // When both points coincide, every pixel counts as past the end and takes the opaque last
        // stop of count 0.
        ZEP_IPLGradient(colours, 0, 7, 7, 7, 7, type);
        EXPECT_EQ(at(7, 7), (std::array<uint8_t, 4>{90, 80, 70, 255})) << type;
        EXPECT_EQ(at(0, 40), at(7, 7)) << type;
    }
}

// ---- Bucket fill ----

enum Outcome : uint8_t { Kept, Painted, Erased };

// One fill run: mode name, tolerance, layer number, and the outcome for each fixture region.
struct FillCase {
    const char* mode;
    int32_t tolerance;
    int32_t layer;
    Outcome expect[4]; // LeftTop, LeftBottom, Right, Bar
};

class FillModes : public ToolTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillModes, ChangeTheRegionsTheModeNames)
{
    const FillCase& c = GetParam();
    // Layers other than kLayer are created at canvas size and made current before the fixture
    // loads. The table shows the number matters: on layers 1 and 254 the erase modes paint, and
    // Paint Alpha Connected on layer 1 changes nothing.
    if (c.layer != kLayer) {
        ASSERT_EQ(ZEP_CreateLayer(c.layer, kWidth, kHeight), 1);
        ZEP_SetLayer(c.layer);
    }
    load_fixture();
    // Seed (5, 5) lies in LeftTop; the fill colour is green.
    ZEP_IPLFloodFill(0, 255, 0, 5, 5, c.tolerance, c.mode);
    for (int r = 0; r < 4; ++r) {
        const auto p = at(Region(r));
        switch (c.expect[r]) {
        case Kept: EXPECT_EQ(p, original(r)) << c.mode << " region " << r; break;
        case Erased: EXPECT_EQ(p[3], 0) << c.mode << " region " << r; break;
        case Painted:
            EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{0, 255, 0})) << c.mode << " region " << r;
            // Painting sets the colour only; each region keeps its alpha, 128 in the bar.
            EXPECT_EQ(p[3], original(r)[3]) << c.mode << " region " << r;
            break;
        }
    }
}

// Tolerance 10 lets the near red join, and the connected modes stop at the bar. The alpha modes
// match on alpha, so both reds (255) join and the bar (128) does not. The lower-case name matches
// no mode and leaves every region.
INSTANTIATE_TEST_SUITE_P(
    Tools, FillModes,
    ::testing::Values(FillCase{"Paint Non-connected", 0, 2, {Painted, Kept, Painted, Kept}},
                      FillCase{"Paint Non-connected", 10, 2, {Painted, Painted, Painted, Kept}},
                      FillCase{"Paint Connected", 0, 2, {Painted, Kept, Kept, Kept}},
                      FillCase{"Paint Connected", 10, 2, {Painted, Painted, Kept, Kept}},
                      FillCase{"Erase Connected", 0, 2, {Erased, Kept, Kept, Kept}},
                      FillCase{"Erase Non-connected", 0, 2, {Erased, Kept, Erased, Kept}},
                      FillCase{"Erase Connected", 0, 1, {Painted, Kept, Kept, Kept}},
                      FillCase{"Erase Non-connected", 0, 254, {Painted, Kept, Painted, Kept}},
                      FillCase{"Paint Alpha Connected", 0, 2, {Painted, Painted, Kept, Kept}},
                      FillCase{"Paint Alpha Connected", 0, 1, {Kept, Kept, Kept, Kept}},
                      FillCase{"Paint Alpha Non-Connected", 0, 2, {Painted, Painted, Painted, Kept}},
                      FillCase{"paint connected", 0, 2, {Kept, Kept, Kept, Kept}}));

TEST_F(ToolTest, EraseChangesOnlyAlphaUnderALockOrAPartMask)
{
    // Erasing takes alpha away and nothing else: a layer whose alpha is locked stays as it was,
    // and a half-selected region loses part of its alpha but keeps its colour.
    struct Case {
        const char* mode;
        bool lockAlpha;
    };
    // A locked layer is tested with a full mask, an unlocked one with a half mask of 0x8000, so
    // alpha should fall to about 127.
    const SelectionState& mask = engine().selection;
    for (const Case& c : {Case{"Erase Connected", true}, Case{"Erase Non-connected", true},
                          Case{"Erase Connected", false}, Case{"Erase Non-connected", false}}) {
        load_fixture();
        ZEP_SetLayerOptions(kLayer, 1, c.lockAlpha, 100, "");
        std::fill(mask.plane, mask.plane + size_t(kWidth) * kHeight, uint16_t(c.lockAlpha ? 65535 : 0x8000));
        ZEP_IPLFloodFill(0, 255, 0, 5, 5, 0, c.mode);
        const auto p = at(LeftTop);
        // The colour channels keep kRed in every case; erasing touches alpha only.
        EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{kRed[0], kRed[1], kRed[2]}))
            << c.mode << " lock " << c.lockAlpha;
        EXPECT_NEAR(p[3], c.lockAlpha ? 255 : 127, c.lockAlpha ? 0 : 2) << c.mode;
        if (c.lockAlpha) {
            EXPECT_EQ(at(Bar), original(Bar)) << c.mode;
        }
    }
}

TEST_F(ToolTest, FillAndWandOffTheCanvasDoNothingAtAll)
{
    load_fixture();
    const auto before = layer_copy(kLayer);
    // A sentinel in the undo box's right edge shows whether any call touched the undo bookkeeping.
    const int32_t dirtyRight = engine().undo.dirtyRight = -7;
    // Points one step outside each edge and at the int extremes, with a tolerance of 50000.
    const std::pair<int32_t, int32_t> points[] = {{-1, 0}, {kWidth, 0}, {0, kHeight}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}};
    for (auto [x, y] : points) {
        ZEP_IPLFloodFill(0, 255, 0, x, y, 50000, "Paint Non-connected");
        ZEP_IPLMaskWand(x, y, 50000, 100, "Non-connected");
    }
    EXPECT_EQ(std::memcmp(before.data(), layer_copy(kLayer).data(), before.size() * sizeof(Rgba64Pixel)), 0);
    EXPECT_EQ(engine().undo.dirtyRight, dirtyRight);
}

TEST_F(ToolTest, FloodMaskColoursOnlyBytesOfOne)
{
    // Only flood bytes equal to 1 colour their pixel; the 2 at index 5 leaves it as it was.
    std::vector<Rgba32Pixel> picture(size_t(kWidth) * kHeight, Rgba32Pixel{{1, 2, 3, 4}});
    std::vector<uint8_t> flood(picture.size(), 0);
    flood[0] = 1;
    flood[5] = 2;
    flood.back() = 1;
    ZEP_ColorRGBA32FromFloodMask(picture.data(), flood.data(), 9, 8, 7, 6);
    EXPECT_EQ(std::memcmp(picture[0].c, "\x09\x08\x07\x06", 4), 0);
    EXPECT_EQ(std::memcmp(picture.back().c, "\x09\x08\x07\x06", 4), 0);
    EXPECT_EQ(std::memcmp(picture[5].c, "\x01\x02\x03\x04", 4), 0);
}

TEST(KeyColour, IsTheFirstAbsentColourAndNoneWhenEveryColourOccurs)
{
    // Colours 0, 1, 2 and 4 (c0 only): the key is 3. Then every c0 of c1 = c2 = 0: the key
    // moves on to c1 = 1.
    std::vector<uint8_t> rgb(256 * 3, 0);
    // Four pixels with first channels 0, 1, 2 and 4, so the first missing value is 3.
    for (int i = 0; i < 4; ++i)
        rgb[3 * i] = uint8_t(i == 3 ? 4 : i);
    uint32_t key = 0;
    ASSERT_TRUE(find_key_colour(packed_image(rgb.data(), 4, 1, 3), key));
    EXPECT_EQ(key, 3u);
    // All 256 values of the first channel now occur with the other two at 0; the key 0x100 has 1
    // in the second channel's byte.
    for (int i = 0; i < 256; ++i)
        rgb[3 * i] = uint8_t(i);
    ASSERT_TRUE(find_key_colour(packed_image(rgb.data(), 256, 1, 3), key));
    EXPECT_EQ(key, 0x100u);
    // All 2^24 colours: there is none, and the steps that need one must not invent it.
    std::vector<uint8_t> every(size_t(3) << 24);
    for (uint32_t c = 0; c < (1u << 24); ++c)
        std::memcpy(&every[size_t(c) * 3], &c, 3);
    // 4096 x 4096 = 2^24 pixels, one of each colour, so no key exists.
    EXPECT_FALSE(find_key_colour(packed_image(every.data(), 4096, 4096, 3), key));
}

TEST(ConnectedRegion, MatchesASideNeighbourSearchOnRandomPictures)
{
    // Reference: a breadth-first walk over side neighbours whose squared RGB distance to the
    // seed's colour is at most the limit.
    const auto model = [](const std::vector<uint8_t>& rgb, int32_t w, int32_t h, int32_t sx, int32_t sy, double limit) {
        std::vector<uint8_t> marks(size_t(w) * h, 0);
        const uint8_t* seed = &rgb[(size_t(sy) * w + sx) * 3];
        const auto near = [&](int32_t i) {
            int64_t d = 0;
            for (int k = 0; k < 3; ++k)
                d += int64_t(rgb[size_t(i) * 3 + k] - seed[k]) * (rgb[size_t(i) * 3 + k] - seed[k]);
            return double(d) <= limit;
        };
        std::vector<int32_t> queue;
        if (near(sy * w + sx)) {
            marks[size_t(sy) * w + sx] = 1;
            queue.push_back(sy * w + sx);
        }
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t i = queue[head], x = i % w, y = i / w;
            const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h && !marks[size_t(n[1]) * w + n[0]] &&
                    near(n[1] * w + n[0])) {
                    marks[size_t(n[1]) * w + n[0]] = 1;
                    queue.push_back(n[1] * w + n[0]);
                }
        }
        return marks;
    };
    uint32_t state = 12345;
    // A linear congruential step; the high 16 bits are kept.
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 16; };
    const int32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {17, 13}, {40, 31}};
    // Palette shades 0, 3 and 255 apart: limits below, at and above those distances.
    const double limits[] = {-1, 0, 8, 9, 10, 195075};
    for (const auto& size : sizes)
        for (int round = 0; round < 6; ++round) {
            const int32_t w = size[0], h = size[1];
            std::vector<uint8_t> rgb(size_t(w) * h * 3);
            for (size_t i = 0; i < rgb.size(); i += 3) {
                const uint32_t r = next() % 4;
                // Four colours, 0, 3 or 255 in the first channel or 3 in the second, all sharing
                // blue 7.
                rgb[i] = uint8_t(r == 3 ? 255 : r == 2 ? 3 : 0);
                rgb[i + 1] = uint8_t(r == 1 ? 3 : 0);
                rgb[i + 2] = 7;
            }
            // Both corners and one random seed, so walks starting at the edges are covered.
            const int32_t seeds[][2] = {{0, 0}, {w - 1, h - 1}, {int32_t(next() % w), int32_t(next() % h)}};
            for (const auto& seed : seeds)
                for (double limit : limits) {
                    std::vector<uint8_t> plane(size_t(w) * h, 0);
                    ASSERT_TRUE(mark_connected_region(packed_image(rgb.data(), w, h, 3), seed[0], seed[1], limit,
                                                      packed_image(plane.data(), w, h, 1)));
                    ASSERT_EQ(plane, model(rgb, w, h, seed[0], seed[1], limit))
                        << w << "x" << h << " seed " << seed[0] << "," << seed[1] << " limit " << limit;
                }
        }
}

// ---- Magic wand ----

struct WandCase {
    const char* mode;
    int32_t tolerance;
    // Whether each fixture region ends up selected, in Region order.
    bool selected[4]; // LeftTop, LeftBottom, Right, Bar
};

class WandModes : public ToolTest, public ::testing::WithParamInterface<WandCase> {};

TEST_P(WandModes, SelectTheMatchingPixelsAndLeaveTheLayer)
{
    const WandCase& c = GetParam();
    load_fixture();
    const auto before = layer_copy(kLayer);
    const SelectionState& mask = engine().selection;
    // The mask is preset to 1, so pixels the wand leaves stay at 1 rather than 0.
    std::fill(mask.plane, mask.plane + size_t(kWidth) * kHeight, uint16_t(1));
    // Level 50 writes (255 - 127) << 8 where a pixel matches.
    ZEP_IPLMaskWand(5, 5, c.tolerance, 50, c.mode);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(mask.plane[kProbe[r][1] * kWidth + kProbe[r][0]], c.selected[r] ? 32768 : 1) << c.mode << " region " << r;
    EXPECT_EQ(std::memcmp(before.data(), layer_copy(kLayer).data(), before.size() * sizeof(Rgba64Pixel)), 0);
}

// At tolerance 0, Color Range matches like Non-connected. Hue Range takes both reds, since their
// hue is equal, and the mode name with a trailing space selects nothing.
INSTANTIATE_TEST_SUITE_P(Tools, WandModes,
                         ::testing::Values(WandCase{"Non-connected", 0, {true, false, true, false}},
                                           WandCase{"Connected", 0, {true, false, false, false}},
                                           WandCase{"Connected", 10, {true, true, false, false}},
                                           WandCase{"Color Range", 0, {true, false, true, false}},
                                           WandCase{"Alpha Connected", 0, {true, true, false, false}},
                                           WandCase{"Alpha Non-connected", 0, {true, true, true, false}},
                                           WandCase{"Hue Range", 0, {true, true, true, false}},
                                           WandCase{"Connected ", 0, {false, false, false, false}}));

// ---- Text ----

class TextTest : public ToolTest {
protected:
    // Slots 0 and 1 hold DejaVu Sans at heights -20 and -16; the source buffer is allocated for
    // the text calls and freed in TearDown.
    void SetUp() override
    {
        ToolTest::SetUp();
        ASSERT_EQ(ZEP_HostSetFont(0, "DejaVu Sans", -20, 700, 0), 1);
        ASSERT_EQ(ZEP_HostSetFont(1, "DejaVu Sans", -16, 400, 0), 1);
        ZEP_IPLAllocSrcBuffer32();
    }
    void TearDown() override
    {
        ZEP_IPLFreeSrcBuffer32();
        ToolTest::TearDown();
    }
};

TEST_F(TextTest, TextDrawsInsideItsBoxInItsColour)
{
    // Measures "Hi" with the same face and weight as slot 0 to get the box the ink must stay in.
    TextFont font{"DejaVu Sans", 20, 700};
    int32_t width = 0, height = 0;
    ASSERT_TRUE(measure_text("Hi", font, width, height));
    ASSERT_GT(width, 10);
    ZEP_IPLText(30, 60, 90, 12, 9, 0, 0, 0, 0, "Hi", 1);
    int32_t opaque = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const auto p = at(x, y);
            if (p[3] == 0)
                continue;
            // Every inked pixel must lie within the measured box placed at (12, 9).
            ASSERT_TRUE(x >= 12 && x < 12 + width && y >= 9 && y < 9 + height) << x << "," << y;
            // Only fully opaque pixels are checked for the exact colour; edge pixels are partly
            // covered.
            if (p[3] == 255) {
                ++opaque;
                ASSERT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{30, 60, 90}));
            }
        }
    EXPECT_GT(opaque, 20);
}

TEST_F(TextTest, RecordHeightsBelowZeroAreTheEmAndAboveZeroTheLineCell)
{
    // "Ég" inks from the accent's top to the descender's foot, a little more than the em and a
    // little less than the line's cell (ascent + descent).
    const auto inked_rows = [&](int32_t height) {
        // Draws the text at the given record height and returns the span from the highest to the
        // lowest inked row.
        ZEP_Clear(0, 0, 0, 0);
        ZEP_HostSetFont(0, "DejaVu Sans", height, 400, 0);
        ZEP_IPLText(0, 0, 0, 0, 0, 0, 0, 0, 0, "\xC3\x89g", 1);
        int32_t top = kHeight, bottom = -1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (at(x, y)[3] > 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    // -36 asks for an em of 36 and +36 for a line cell of 36, so the same glyphs ink more rows
    // under the negative height.
    const int32_t em = inked_rows(-36), cell = inked_rows(36);
    EXPECT_GT(em, 36);
    EXPECT_LE(cell, 36);
    EXPECT_GT(cell, 28);
}

TEST_F(TextTest, OpaqueTextKeepsTheLayersAlphaAndReadsBytesThatAreNotUtf8)
{
    ZEP_Clear(255, 255, 255, 255);
    ZEP_IPLText(0, 0, 0, 2, 2, 0, 0, 0, 0, "\xC9t\xE9 \x80", 0); // Windows-1252: "Été €"
    int32_t dark = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Drawing text on the opaque white layer leaves every alpha at 255.
            ASSERT_EQ(at(x, y)[3], 255);
            dark += at(x, y)[0] < 64;
        }
    EXPECT_GT(dark, 20);
    // Each byte is taken as one Windows-1252 character, so 0x80 becomes a three-byte UTF-8
    // sequence.
    EXPECT_EQ(text_as_utf8("\xC9t\xE9 \x80"), "\xC3\x89t\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(TextTest, TextWithoutTheSourceBufferOrFarOffChangesNothing)
{
    const auto before = layer_copy(kLayer);
    // Origins at the int extremes, a null string, and a call after the source buffer is freed must
    // all leave the layer as it was.
    ZEP_IPLText(1, 2, 3, INT_MIN, INT_MIN, 0, 0, 0, 0, "far", 1);
    ZEP_IPLText(1, 2, 3, INT_MAX, 0, 0, 0, 0, 0, "far", 1);
    ZEP_IPLText(1, 2, 3, 0, 0, 0, 0, 0, 0, nullptr, 1);
    ZEP_IPLFreeSrcBuffer32();
    ZEP_IPLText(1, 2, 3, 0, 0, 0, 0, 0, 0, "none", 1);
    EXPECT_EQ(std::memcmp(before.data(), layer_copy(kLayer).data(), before.size() * sizeof(Rgba64Pixel)), 0);
}

TEST_F(TextTest, ClipsAreOnePngPerCharacterNamedFromZero)
{
    TempDir dir;
    // Two characters give two clips, numbered from zero.
    ASSERT_EQ(ZEP_BuildTextBrushClips(200, 100, 50, "Ab", dir.path.c_str()), 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"clip0.png", "clip1.png"}));

    std::ifstream file(dir.file("clip0.png"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    RgbaImage clip;
    std::string error;
    // The clip must decode as an image and carry its resolution in units per metre.
    ASSERT_TRUE(decode_image(bytes, clip, error)) << error;
    PictureInfo info;
    ASSERT_TRUE(read_image_info(bytes, info));
    EXPECT_EQ(info.unit, kPerMetre);
    EXPECT_EQ(info.resolution, 3937);
    EXPECT_TRUE(std::any_of(clip.pixels.begin(), clip.pixels.end(), [](const Rgba32Pixel& p) {
        return p.c[3] == 255 && p.c[0] == 200 && p.c[1] == 100 && p.c[2] == 50;
    }));

    // A missing folder is refused with the clip's name; an empty text writes nothing.
    ZEP_SetLastError("");
    // A missing folder fails on the first clip, and the error names it.
    EXPECT_EQ(ZEP_BuildTextBrushClips(1, 2, 3, "A", (dir.path / "missing").c_str()), 0);
    EXPECT_NE(std::string(ZEP_GetLastError()).find("clip0.png"), std::string::npos);
    // Empty text writes nothing and returns 1 even when the folder is missing; an empty or null
    // folder returns 0.
    EXPECT_EQ(ZEP_BuildTextBrushClips(1, 2, 3, "", (dir.path / "missing").c_str()), 1);
    EXPECT_EQ(ZEP_BuildTextBrushClips(1, 2, 3, "A", ""), 0);
    EXPECT_EQ(ZEP_BuildTextBrushClips(1, 2, 3, "A", nullptr), 0);
}

// ---- Font dialogs ----

int32_t g_calls = 0;
// Flags from the last two calls, indexed by call parity.
int32_t g_flags[2] = {};

// A stub font chooser: the flags 0x41 make it fail with an error code, and any other flags fill
// the record and colour and return 7.
int32_t failing_then_choosing(void*, void* record, uint32_t* colour, int32_t flags, uint32_t* error)
{
    g_flags[g_calls++ % 2] = flags;
    if (flags == 0x41) {
        *error = 0x2001;
        return 0;
    }
    // The second showing starts from a cleared record.
    EXPECT_EQ(static_cast<const FontRecord*>(record)->faceName[0], 0);
    std::strcpy(static_cast<FontRecord*>(record)->faceName, "DejaVu Serif");
    *colour = 0x123456;
    return 7;
}

int32_t cancelling(void*, void*, uint32_t*, int32_t, uint32_t*) { return 0; }

TEST_F(ToolTest, FontDialogGoesToTheHostsChooser)
{
    ZEP_SetLastError("before");
    // With no chooser, or with one that cancels, the result is 0 and the last error is left as it
    // was.
    ZEP_HostSetFontChooser(nullptr);
    EXPECT_EQ(ZEP_ChooseFont(), 0);
    ZEP_HostSetFontChooser(cancelling);
    EXPECT_EQ(ZEP_ChooseTextBrushFont(), 0);
    EXPECT_STREQ(ZEP_GetLastError(), "before");

    ZEP_HostSetFont(0, "DejaVu Sans", -12, 400, 1);
    ZEP_HostSetFontChooser(failing_then_choosing);
    // The first showing fails with flags 0x41; the engine then shows the chooser again with flags
    // 1 and a cleared record, and takes its result.
    EXPECT_EQ(ZEP_ChooseFont(), 7);
    ZEP_HostSetFontChooser(nullptr);
    EXPECT_EQ(g_flags[0], 0x41);
    EXPECT_EQ(g_flags[1], 1);
    // The failure of the first showing is kept as the last error, while the chosen face and colour
    // are stored.
    EXPECT_STREQ(ZEP_GetLastError(), "Font Err: CFERR_NOFONTS");
    EXPECT_STREQ(engine().fonts.text.faceName, "DejaVu Serif");
    EXPECT_EQ(engine().fonts.textColour, 0x123456u);
    // Slot 2 is refused, so it returns 0.
    EXPECT_EQ(ZEP_HostSetFont(2, "x", 1, 1, 1), 0);
}
} // namespace
