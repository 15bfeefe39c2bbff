// Alpha operations, colour pickers, 16-bit reads, the one-byte blur and the three-point spline.
#include "fixtures.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <numeric>

#include "core/alloc.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/spline.h"

namespace {
using Channels = std::array<uint16_t, 4>;
// Copies the four channels into an array, so a single EXPECT_EQ compares and prints whole pixels.
Channels ch(Rgba64Pixel p) { return {p.c[0], p.c[1], p.c[2], p.c[3]}; }
// Channels go in the order c[0] to c[3]; the 16-bit reads below show c[0] is red and c[3] alpha.
Rgba64Pixel px(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return {{a, b, c, d}}; }

// The colour pickers answer this for any coordinate off their plane, while the RGBA pickers clamp
// to the nearest edge pixel instead, as the first test shows.
constexpr int32_t kOutside = 0xFFFFFF;
// (65535, 32768, 0, 65535) in both packed forms.
const Rgba64Pixel kProbe = px(65535, 32768, 0, 65535);
// RGBA form: the high byte of each channel, c[0] in the top byte and alpha in the lowest, so
// 65535, 32768, 0, 65535 become FF, 80, 00, FF.
constexpr int32_t kProbeRgba = int32_t(0xFF8000FFu);
// Colour form: alpha's high byte on top, then c[0], c[1] and c[2], the same packing the merged
// picker test builds by hand.
constexpr int32_t kProbeColour = int32_t(0xFFFF8000u);

// Whether history holds a step: one in-use record within the undo levels.
void fake_undo_step()
{
    auto& undo = engine().undo;
    // Record 0 gets a one-pixel heap block and a rectangle at the origin; without such a step the
    // history picker gives 0, as PickersWithoutTheirPlaneGiveZero shows.
    undo.levels = 5;
    undo.redoCount = 0;
    undo.records[0].pixels = static_cast<Rgba64Pixel*>(heap_alloc(sizeof(Rgba64Pixel)));
    undo.records[0].left = undo.records[0].top = undo.records[0].right = undo.records[0].bottom = 0;
}
} // namespace

class AlphaTest : public CurrentLayerTest {
protected:
    // Direct access to the engine's layer slots lets tests write pixels without going through the
    // API under test.
    static LayerSlot& slot(int32_t layer) { return engine().layers.slots[layer]; }
};

// ---- Pickers ----

// Every plane a picker can read, each with a way to put the probe pixel into it.
struct PickerSource {
    const char* name;
    // Writes kProbe straight into the plane's storage, so only the reading side goes through the
    // engine.
    std::function<void(int32_t x, int32_t y)> put;
    std::function<int32_t(int32_t x, int32_t y)> rgba;   // null: no RGBA form
    std::function<int32_t(int32_t x, int32_t y)> colour;
};

TEST_F(AlphaTest, EveryPickerReadsItsPlaneInBothFormsClampsAndAnswersOutside)
{
    // A caller-owned, canvas-sized plane of transparent black, read by the pickers that take a
    // pixel pointer.
    std::vector<Rgba64Pixel> host(size_t(kWidth) * kHeight, px(0, 0, 0, 0));
    // Layer 5, the trace layer in slot 0, a paint layer and an undo step make every plane below
    // exist before any picker reads it.
    ASSERT_EQ(ZEP_CreateLayer(5, kWidth, kHeight), 1);
    ASSERT_EQ(ZEP_CreateLayer(0, kWidth, kHeight), 1); // the trace layer
    ZEP_CreatePaintLayer(100, 100, nullptr);
    fake_undo_step();
    // Returns a writer that holds the slot by reference and indexes rows with the slot's own
    // width.
    auto into = [](LayerSlot& s) { return [&s](int32_t x, int32_t y) { s.pixels[int64_t(y) * s.width + x] = kProbe; }; };
    // The back buffer and history rows both write into the back buffer; the history picker finds
    // the probe there only because fake_undo_step recorded a step.
    const PickerSource sources[] = {
        {"host plane", [&](int32_t x, int32_t y) { host[size_t(y) * kWidth + x] = kProbe; },
         [&](int32_t x, int32_t y) { return ZEP_GetRGBAAt(x, y, host.data()); },
         [&](int32_t x, int32_t y) { return ZEP_GetColorAt(x, y, host.data()); }},
        {"current layer", into(slot(kLayer)), ZEP_GetRGBAAtSurface, ZEP_GetColorAtSurface},
        {"layer 5", into(slot(5)), [](int32_t x, int32_t y) { return ZEP_GetRGBAAtLayer(x, y, 5); },
         [](int32_t x, int32_t y) { return ZEP_GetColorAtLayer(x, y, 5); }},
        {"back buffer",
         [](int32_t x, int32_t y) { engine().undo.backBuffer.pixels[int64_t(y) * kWidth + x] = kProbe; },
         ZEP_GetRGBAAtUnderLayer, ZEP_GetColorAtUnderLayer},
        {"history", [](int32_t x, int32_t y) { engine().undo.backBuffer.pixels[int64_t(y) * kWidth + x] = kProbe; },
         nullptr, ZEP_GetColorAtHistory},
        {"trace layer", into(slot(0)), ZEP_GetRGBAAtTrace, ZEP_GetColorAtTrace},
        {"paint layer", into(engine().layers.paint), nullptr, ZEP_GetColorAtPaintLayer},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        // Both corners hold the probe, so the clamped RGBA reads below, which all land on a
        // corner, find it too.
        s.put(0, 0);
        s.put(kWidth - 1, kHeight - 1);
        s.put(7, 9);
        EXPECT_EQ(s.colour(7, 9), kProbeColour);
        EXPECT_EQ(s.colour(8, 9), 0); // a transparent black neighbour
        // Each point one step off an edge, and the extreme int pair, counts as outside for the
        // colour form without wrapping into the plane.
        for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {kWidth, 0}, {0, kHeight}, {INT_MIN, INT_MAX}})
            EXPECT_EQ(s.colour(x, y), kOutside) << x << "," << y;
        // Planes with no RGBA picker stop after the colour checks.
        if (!s.rgba)
            continue;
        EXPECT_EQ(s.rgba(7, 9), kProbeRgba);
        // Clamped to the nearest edge pixel: the corners hold the probe, (1, 0) does not.
        for (auto [x, y] : {std::pair{-5, -5}, {INT_MIN, INT_MIN}, {kWidth + 3, kHeight}, {INT_MAX, INT_MAX}})
            EXPECT_EQ(s.rgba(x, y), kProbeRgba) << x << "," << y;
        EXPECT_EQ(s.rgba(1, -3), 0);
    }
}

// Without a plane a picker gives 0, not kOutside, even for a point off the canvas.
TEST_F(AlphaTest, PickersWithoutTheirPlaneGiveZero)
{
    EXPECT_EQ(ZEP_GetRGBAAt(3, 3, nullptr), 0);
    EXPECT_EQ(ZEP_GetColorAt(3, 3, nullptr), 0);
    EXPECT_EQ(ZEP_GetColorAt(-1, 3, nullptr), 0);
    // Slot indices 272 and -1, like the empty slot 9, have no layer to read.
    EXPECT_EQ(ZEP_GetRGBAAtLayer(3, 3, 272), 0);
    EXPECT_EQ(ZEP_GetColorAtLayer(3, 3, -1), 0);
    EXPECT_EQ(ZEP_GetColorAtLayer(3, 3, 9), 0); // empty slot
    EXPECT_EQ(ZEP_GetColorAtPaintLayer(3, 3), 0);
    EXPECT_EQ(ZEP_GetRGBAAtTrace(3, 3), 0); // slot 0 holds no layer
    EXPECT_EQ(ZEP_GetColorAtTrace(3, 3), 0);
    put_pixel(kLayer, 3, 3, kProbe);
    ZEP_SetLayer(kLayer); // the back buffer now holds the probe, but history is empty
    EXPECT_EQ(ZEP_GetColorAtUnderLayer(3, 3), kProbeColour);
    EXPECT_EQ(ZEP_GetColorAtHistory(3, 3), 0);
    // With the current layer gone, the surface pickers have nothing to read.
    ZEP_DeleteLayer(kLayer);
    EXPECT_EQ(ZEP_GetRGBAAtSurface(3, 3), 0);
    EXPECT_EQ(ZEP_GetColorAtSurface(3, 3), 0);
    // Deleting the image also removes the back buffer, so the under-layer pickers fall to 0 as
    // well.
    ZEP_DeleteImage();
    EXPECT_EQ(ZEP_GetRGBAAtUnderLayer(3, 3), 0);
    EXPECT_EQ(ZEP_GetColorAtUnderLayer(3, 3), 0);
}

TEST_F(AlphaTest, PickersStayInsideLayersOfAnotherSize)
{
    // Layer 3 is smaller than the canvas and layer 4 larger, so each picker must use the layer's
    // own width and height.
    ASSERT_EQ(ZEP_CreateLayer(3, 10, 6), 1);
    ASSERT_EQ(ZEP_CreateLayer(4, 100, 80), 1);
    put_pixel(3, 9, 5, kProbe);
    put_pixel(4, 5, 2, kProbe); // read with the layer's own row length, not the canvas's
    // (50, 40) lies past layer 3's corner and clamps to (9, 5), where the probe sits.
    EXPECT_EQ(ZEP_GetRGBAAtLayer(50, 40, 3), kProbeRgba);
    EXPECT_EQ(ZEP_GetColorAtLayer(9, 5, 3), kProbeColour);
    // x = 20 is beyond layer 3's width of 10, so the colour form reports it as outside.
    EXPECT_EQ(ZEP_GetColorAtLayer(20, 5, 3), kOutside);
    EXPECT_EQ(ZEP_GetColorAtLayer(5, 2, 4), kProbeColour);
    EXPECT_EQ(ZEP_GetColorAtLayer(70, 2, 4), kOutside); // inside the layer, outside the canvas
    ZEP_SetLayer(3);
    // The 16-bit reads use the current layer's own size too: (10, 5) is one column past layer 3
    // and gives 0.
    EXPECT_EQ(ZEP_GetAlpha64(9, 5), 65535);
    EXPECT_EQ(ZEP_GetAlpha64(10, 5), 0);
}

TEST_F(AlphaTest, SixteenBitReadsOfTheCurrentLayerAndTheMask)
{
    // The 16-bit reads return each channel as stored, without reducing it to eight bits.
    put_pixel(kLayer, 4, 6, px(1, 2, 3, 4));
    EXPECT_EQ((Channels{ZEP_GetRed64(4, 6), ZEP_GetGreen64(4, 6), ZEP_GetBlue64(4, 6), ZEP_GetAlpha64(4, 6)}),
              (Channels{1, 2, 3, 4}));
    put_pixel(kLayer, kWidth - 1, 0, px(9, 9, 9, 9));
    EXPECT_EQ(ZEP_GetRed64(kWidth - 1, 0), 9);
    // One column past either side gives 0 rather than a clamped pixel.
    EXPECT_EQ(ZEP_GetRed64(kWidth, 0), 0);
    EXPECT_EQ(ZEP_GetRed64(-1, 0), 0);

    auto& sel = engine().selection;
    sel.active = 1;
    // The mask read returns 65535 minus the plane value: 65535 gives 0, 0 gives 65535 and 1000
    // gives 64535.
    sel.plane[6 * kWidth + 4] = 65535;
    sel.plane[6 * kWidth + 5] = 0;
    sel.plane[6 * kWidth + 6] = 1000;
    EXPECT_EQ(ZEP_GetMask64(4, 6), 0);
    EXPECT_EQ(ZEP_GetMask64(5, 6), 65535);
    EXPECT_EQ(ZEP_GetMask64(6, 6), 64535);
    EXPECT_EQ(ZEP_GetMask64(5, kHeight), 0);
    // With the selection inactive the mask reads 0, whatever the plane holds.
    sel.active = 0;
    EXPECT_EQ(ZEP_GetMask64(5, 6), 0);
}

TEST_F(AlphaTest, MaskDataGoesOutAndBackWhole)
{
    const size_t n = size_t(kWidth) * kHeight;
    std::vector<uint16_t> in(n);
    // Counting up from 7 gives neighbouring values that differ, so a shifted or partial copy
    // shows.
    std::iota(in.begin(), in.end(), uint16_t(7));
    ZEP_SetMaskData16(in.data());
    // One extra value of 0xABCD past the plane catches a write beyond kWidth x kHeight.
    std::vector<uint16_t> out(n + 1, 0xABCD);
    ZEP_GetMaskData16(out.data());
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(out[n], 0xABCD); // nothing past the plane
    // Null buffers are taken without effect in both directions.
    ZEP_SetMaskData16(nullptr);
    ZEP_GetMaskData16(nullptr);
    ZEP_DeleteImage();
    ZEP_SetMaskData16(in.data()); // no plane: nothing
}

TEST_F(AlphaTest, MergedPickerMatchesMergingByHand)
{
    // Layer 1 is visible at full opacity under the current layer, so the merge at (10, 10)
    // involves both.
    ASSERT_EQ(ZEP_CreateLayer(1, kWidth, kHeight), 1);
    ZEP_SetLayerOptions(1, 1, 0, 100, nullptr);
    put_pixel(1, 10, 10, px(30000, 50000, 10000, 65535));
    put_pixel(kLayer, 10, 10, px(60000, 20000, 40000, 40000));
    for (const char* mode : {"Normal", "Multiply", "Screen", "Difference"}) {
        SCOPED_TRACE(mode);
        ZEP_SetLayerOptions(kLayer, 1, 0, 60, mode);
        int32_t d[4] = {30000, 50000, 10000, 65535};
        // The expectation comes from the engine's own ZEP_MergePixel, fed the slot's stored mode
        // and opacity, so the test checks that the picker merges the same way rather than the
        // blend arithmetic itself.
        ZEP_MergePixel(&d[0], &d[1], &d[2], &d[3], 60000, 20000, 40000, 40000, slot(kLayer).mode, slot(kLayer).opacity, 0);
        const Rgba64Pixel byHand = px(uint16_t(d[0]), uint16_t(d[1]), uint16_t(d[2]), uint16_t(d[3]));
        // Packs the high bytes as the colour form does: alpha on top, then c[0], c[1] and c[2].
        const int32_t expected = int32_t(uint32_t(byHand.c[3] >> 8) << 24 | uint32_t(byHand.c[0] >> 8) << 16 |
                                         uint32_t(byHand.c[1] >> 8) << 8 | uint32_t(byHand.c[2] >> 8));
        EXPECT_EQ(ZEP_GetColorAtMerged(10, 10), expected);
    }
    ZEP_SetLayerOptions(kLayer, 0, 0, 100, nullptr); // hidden: layer 1 alone
    // Layer 1's pixel alone: 30000, 50000 and 10000 shifted right by 8 give 0x75, 0xC3 and 0x27,
    // under alpha 0xFF.
    EXPECT_EQ(ZEP_GetColorAtMerged(10, 10), int32_t(0xFF75C327u));
    EXPECT_EQ(ZEP_GetColorAtMerged(kWidth, 0), kOutside);
    // With a hook that fails allocations of every size, the merged picker gives 0.
    set_heap_failure_hook([](size_t) { return true; });
    EXPECT_EQ(ZEP_GetColorAtMerged(10, 10), 0);
}

// ---- Alpha operations ----

TEST_F(AlphaTest, LayerAlphaOperations)
{
    // Each case writes its before pixel at (3, 4), runs one whole-layer operation and checks the
    // same pixel.
    struct Case {
        const char* what;
        std::function<void()> run;
        Rgba64Pixel before, after;
    };
    // Invert gives 65535 - 1000 = 64535, and SetLayerAlpha keeps the low 16 bits, 0x2345.
    // SetColorAlpha changes a pixel of alpha 200 but not one of 256: the pixel takes the colour,
    // each 8-bit value widened by 257 (255 to 65535, the low byte 0x80 of 0x180 to 32896), with
    // alpha 0. Blob mode 2 gives grey 32767 but the same alpha as mode 1 on the same pixel.
    const Case cases[] = {
        {"invert", [] { ZEP_InvertAlpha(kLayer); }, px(1, 2, 3, 1000), px(1, 2, 3, 64535)},
        {"set alpha (low 16 bits)", [] { ZEP_SetLayerAlpha(kLayer, 0x12345); }, px(1, 2, 3, 9), px(1, 2, 3, 0x2345)},
        {"colour of a nearly transparent pixel", [] { ZEP_SetColorAlpha(255, 0, 0x180); }, px(1, 2, 3, 200),
         px(65535, 0, 32896, 0)},
        {"colour alpha leaves alpha 256", [] { ZEP_SetColorAlpha(255, 0, 0); }, px(1, 2, 3, 256), px(1, 2, 3, 256)},
        {"blob, mode 1, white", [] { ZEP_CreateBlobFromImage(kLayer, 1); }, px(65535, 65535, 65535, 65535),
         px(32766, 32766, 32766, 65485)},
        {"blob, mode 1, black at alpha 8191", [] { ZEP_CreateBlobFromImage(kLayer, 1); }, px(0, 0, 0, 8191),
         px(32767, 32767, 32767, 8191)},
        {"blob, mode 1, dark", [] { ZEP_CreateBlobFromImage(kLayer, 1); }, px(60000, 30000, 3000, 8192),
         px(60149, 30958, 4686, 36372)},
        {"blob, mode 1, bright", [] { ZEP_CreateBlobFromImage(kLayer, 1); }, px(1000, 2000, 40000, 20000),
         px(19152, 19871, 47182, 22321)},
        {"blob, other mode", [] { ZEP_CreateBlobFromImage(kLayer, 2); }, px(1000, 2000, 40000, 20000),
         px(32767, 32767, 32767, 22321)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pixel is rewritten before each case because every operation acts on the whole layer,
        // and earlier results would carry over.
        put_pixel(kLayer, 3, 4, c.before);
        c.run();
        EXPECT_EQ(ch(get_pixel(kLayer, 3, 4)), ch(c.after));
    }
}

TEST_F(AlphaTest, NormalizeFoldsOpacityOnlyForColourBlends)
{
    ZEP_SetLayerOptions(kLayer, 1, 0, 50, "Multiply");
    put_pixel(kLayer, 0, 0, px(5, 5, 5, 65535));
    ZEP_NormalizeLayerAlpha(kLayer);
    EXPECT_EQ(get_pixel(kLayer, 0, 0).c[3], 32767);
    // Opacity 50 is stored as 128 of 256; folding it halves alpha, 65535 to 32767, and resets the
    // opacity to 256.
    EXPECT_EQ(slot(kLayer).opacity, 256);

    ZEP_SetLayerOptions(kLayer, 1, 0, 50, "Alpha Normal");
    // Under Alpha Normal nothing is folded: alpha stays 32767 and the stored opacity stays 128.
    ZEP_NormalizeLayerAlpha(kLayer);
    EXPECT_EQ(get_pixel(kLayer, 0, 0).c[3], 32767);
    EXPECT_EQ(slot(kLayer).opacity, 128);

    // An opacity above full counts as full: alpha never wraps.
    ZEP_SetLayerOptions(kLayer, 1, 0, 300, nullptr);
    put_pixel(kLayer, 0, 0, px(5, 5, 5, 65535));
    ZEP_NormalizeLayerAlpha(kLayer);
    EXPECT_EQ(get_pixel(kLayer, 0, 0).c[3], 65535);
}

TEST_F(AlphaTest, AlphaOperationsWalkALayerOfAnotherSizeWithinItself)
{
    // Layer 3 is 100 wide and 3 high, so the operation must step rows by 100 rather than by the
    // canvas width.
    ASSERT_EQ(ZEP_CreateLayer(3, 100, 3), 1);
    put_pixel(3, 99, 2, px(0, 0, 0, 10));
    ZEP_InvertAlpha(3);
    // 65535 - 10 = 65525 at the far corner, and (0, 0) reads 65535 afterwards, so the walk covered
    // the first pixel too.
    EXPECT_EQ(get_pixel(3, 99, 2).c[3], 65525);
    EXPECT_EQ(get_pixel(3, 0, 0).c[3], 65535);
    for (int32_t bad : {-1, 272, 9})
        ZEP_InvertAlpha(bad); // nothing, and nothing touched
    ZEP_DeleteLayer(kLayer);
    ZEP_SetColorAlpha(1, 2, 3); // no current layer: nothing
}

TEST_F(AlphaTest, Rgba32BufferOperations)
{
    using Px32 = std::array<uint8_t, 4>;
    struct Case {
        const char* what;
        std::function<void(void*)> run;
        Px32 before, after;
    };
    // Each buffer holds kWidth x kHeight pixels plus one sentinel. Invert gives 255 - 55 = 200;
    // the fill where transparent takes blue from the low byte of 0x109 and skips a pixel of alpha
    // 1; keying clears alpha only on an exact colour match.
    const Case cases[] = {
        {"invert", [](void* b) { ZEP_InvertAlpha_RGBA32(b); }, {1, 2, 3, 55}, {1, 2, 3, 200}},
        {"colour where transparent", [](void* b) { ZEP_SetColorAlphaRGBABuf(b, kWidth, kHeight, 7, 8, 0x109); },
         {1, 2, 3, 0}, {7, 8, 9, 0}},
        {"colour where transparent skips", [](void* b) { ZEP_SetColorAlphaRGBABuf(b, kWidth, kHeight, 7, 8, 9); },
         {1, 2, 3, 1}, {1, 2, 3, 1}},
        {"colour everywhere", [](void* b) { ZEP_SetColorRGBABuf(b, kWidth, kHeight, 7, 8, 9); }, {1, 2, 3, 77},
         {7, 8, 9, 77}},
        {"key out the colour", [](void* b) { ZEP_SetAlphaFromRGBAImageColor(b, 1, 2, 3); }, {1, 2, 3, 77}, {1, 2, 3, 0}},
        {"key out another colour", [](void* b) { ZEP_SetAlphaFromRGBAImageColor(b, 1, 2, 4); }, {1, 2, 3, 77},
         {1, 2, 3, 77}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Px32> buffer(size_t(kWidth) * kHeight + 1, c.before);
        buffer.back() = {0xEE, 0xEE, 0xEE, 0xEE};
        c.run(buffer.data());
        EXPECT_EQ(buffer[0], c.after);
        EXPECT_EQ(buffer[size_t(kWidth) * kHeight - 1], c.after);
        EXPECT_EQ(buffer.back(), (Px32{0xEE, 0xEE, 0xEE, 0xEE})); // nothing past the canvas
        // Each operation is called again with a null buffer, which it takes without effect.
        c.run(nullptr);
    }
    // A null buffer with a negative width is also taken without effect.
    ZEP_SetColorRGBABuf(nullptr, -3, 5, 1, 1, 1);
}

// ---- Blur ----

TEST(BoxBlurGrey8, SpikeSpreadsSymmetricallyAndKeepsItsSum)
{
    // A single 255 among zeros spreads into a square of side 2r + 1, each value 255 / taps²
    // rounded: for radius 1, (255 + 4) / 9 = 28, and the nine 28s sum to 252, within 4 of 255.
    for (int32_t radius : {1, 2, 3}) {
        SCOPED_TRACE(radius);
        constexpr int32_t kSide = 15, kMid = 7;
        // dst starts at 0xAA, so every pixel, even one that stays zero, must be written.
        std::vector<uint8_t> src(kSide * kSide, 0), dst(kSide * kSide, 0xAA);
        src[kMid * kSide + kMid] = 255;
        ASSERT_TRUE(box_blur_grey8(packed_image(src.data(), kSide, kSide, 1), packed_image(dst.data(), kSide, kSide, 1), radius));
        const int32_t taps = 2 * radius + 1;
        const int32_t level = (255 + taps * taps / 2) / (taps * taps);
        int32_t sum = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const bool inSquare = std::abs(x - kMid) <= radius && std::abs(y - kMid) <= radius;
                EXPECT_EQ(dst[y * kSide + x], inSquare ? level : 0) << x << "," << y;
                sum += dst[y * kSide + x];
            }
        EXPECT_NEAR(sum, 255, taps * taps / 2);
    }
}

TEST(BoxBlurGrey8, FlatPlaneStaysFlatInPlaceAndBadInputWritesNothing)
{
    std::vector<uint8_t> plane(7 * 5, 200);
    const ImageView view = packed_image(plane.data(), 7, 5, 1);
    // The same view as source and destination blurs in place; radius 4 exceeds half of either
    // side, and the flat plane must still stay 200.
    ASSERT_TRUE(box_blur_grey8(view, view, 4));
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint8_t v) { return v == 200; }));

    std::vector<uint8_t> other(7 * 5 * 2, 9);
    // Two channels, a narrower destination, a negative radius or an empty source each make it
    // return false, and other must keep its 9s.
    EXPECT_FALSE(box_blur_grey8(view, packed_image(other.data(), 7, 5, 2), 1));
    EXPECT_FALSE(box_blur_grey8(view, packed_image(other.data(), 6, 5, 1), 1));
    EXPECT_FALSE(box_blur_grey8(view, packed_image(other.data(), 7, 5, 1), -1));
    EXPECT_FALSE(box_blur_grey8(ImageView{}, view, 1));
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](uint8_t v) { return v == 9; }));
}

TEST_F(AlphaTest, PaintLayerAlphaBlurKeepsSolidPartsAndSoftensTheRim)
{
    ZEP_CreatePaintLayer(100, 100, nullptr);
    LayerSlot& paint = engine().layers.paint;
    auto at = [&](int32_t x, int32_t y) -> Rgba64Pixel& { return paint.pixels[int64_t(y) * paint.width + x]; };
    // A solid 4 x 4 block at (10..13, 10..13) plus one lone pixel; the blur works on alpha's high
    // byte, so results are multiples of 256.
    for (int32_t y = 10; y < 14; ++y)
        for (int32_t x = 10; x < 14; ++x)
            at(x, y) = px(100, 200, 300, 65535);
    at(30, 30) = px(1, 2, 3, 239 << 8); // below solid: blurred like the rest
    ZEP_BlurPaintLayerAlpha();
    EXPECT_EQ(ch(at(11, 11)), (Channels{100, 200, 300, 65535}));
    // (10, 10) has only four solid pixels among its nine yet stays at 65535, as does the interior
    // with its colour: fully opaque pixels keep their alpha.
    EXPECT_EQ(at(10, 10).c[3], 65535);
    EXPECT_EQ(at(9, 10).c[3], 57 << 8); // two of nine neighbours solid: 510 / 9
    // The corner (9, 9) touches one solid pixel: 255 / 9 rounds to 28.
    EXPECT_EQ(at(9, 9).c[3], 28 << 8);
    // The lone 239 becomes (239 + 4) / 9 = 27, and its colour stays.
    EXPECT_EQ(at(30, 30).c[3], 27 << 8);
    EXPECT_EQ(ch(at(30, 30)), (Channels{1, 2, 3, 27 << 8}));
    EXPECT_EQ(at(0, 0).c[3], 0);

    // Without memory for the planes the layer stays as it is.
    set_heap_failure_hook([](size_t) { return true; });
    ZEP_BlurPaintLayerAlpha();
    EXPECT_EQ(at(9, 10).c[3], 57 << 8);
    // (8, 10), two away from the block, is still 0, so no second blur ran.
    EXPECT_EQ(at(8, 10).c[3], 0);
    set_heap_failure_hook(nullptr);
    ZEP_DeletePaintLayer();
    ZEP_BlurPaintLayerAlpha(); // no paint layer: nothing
}

// ---- Spline ----

TEST_F(AlphaTest, SplinePassesThroughItsThreeControlPoints)
{
    // Clearing the spline state makes the empty reads meaningful: no points, and X of any index
    // reads 0.
    engine().spline = {};
    EXPECT_EQ(ZEP_GetSplinePointCount(), 0);
    EXPECT_EQ(ZEP_GetSplinePointX(5), 0);
    // Returns 1 and samples 100 points from the three control points.
    EXPECT_EQ(ZEP_CalcSpline3(10, 20, 50, 80, 90, 20, 12345), 1);
    EXPECT_EQ(ZEP_GetSplinePointCount(), 100);
    // Indices 0, 50 and 99 land on the three control points; index 1000, past the last, reads back
    // the last point.
    const std::array<std::array<int32_t, 3>, 4> expected = {{{0, 10, 20}, {50, 50, 80}, {99, 90, 20}, {1000, 90, 20}}};
    for (const auto& [index, x, y] : expected) {
        EXPECT_EQ(ZEP_GetSplinePointX(uint32_t(index)), x) << index;
        EXPECT_EQ(ZEP_GetSplinePointY(uint32_t(index)), y) << index;
    }
    // A smooth arch: x rises throughout, y stays between the ends and the peak.
    for (uint32_t i = 1; i < 100; ++i) {
        EXPECT_GE(engine().spline.x[i], engine().spline.x[i - 1]) << i;
        EXPECT_GE(engine().spline.y[i], 20.0) << i;
        EXPECT_LE(engine().spline.y[i], 80.0) << i;
    }
    // Coordinates are unsigned: -1 is 4294967295, which saturates when read back.
    ZEP_CalcSpline3(-1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(engine().spline.controlX[0], 4294967295.0);
    EXPECT_EQ(ZEP_GetSplinePointX(0), INT32_MAX);
}

TEST(SplineThroughPoints, EveryControlPointIsASample)
{
    // Four control points give three segments; ten samples give each segment three and close with
    // the last point, so sample 3k is control point k.
    const double x[4] = {0, 10, 10, 0}, y[4] = {0, 0, 10, 10}, z[4] = {1, 2, 3, 4};
    double ox[10], oy[10], oz[10];
    ASSERT_TRUE(spline_through_points(x, y, z, 4, 50, 10, ox, oy, oz));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ox[3 * k], x[k]) << k;
        EXPECT_EQ(oy[3 * k], y[k]) << k;
        EXPECT_EQ(oz[3 * k], z[k]) << k;
    }
    // The middle segment bulges outward past x = 10, as a curve through a turn does.
    EXPECT_NEAR(ox[4], 10.0 + 5.0 * 2.0 / 9.0, 1e-12);
    // With a single point, the last sample is that point.
    ASSERT_TRUE(spline_through_points(x, y, z, 1, 50, 10, ox, oy, oz));
    EXPECT_EQ(ox[9], 0.0);
    // A null coordinate array, zero points or zero samples make it return false.
    EXPECT_FALSE(spline_through_points(x, y, nullptr, 3, 50, 10, ox, oy, oz));
    EXPECT_FALSE(spline_through_points(x, y, z, 0, 50, 10, ox, oy, oz));
    EXPECT_FALSE(spline_through_points(x, y, z, 3, 50, 0, ox, oy, oz));
}

TEST_F(AlphaTest, TracingModeKeepsTheLowByteAndTheCanvasTracesSlotZero)
{
    // Only the low byte 0x01 of 0x301 is kept, as mode 1; 0x100 keeps 0, and the call returns 0.
    EXPECT_EQ(ZEP_SetTracingMode(0x301), 1);
    EXPECT_EQ(engine().tracing.mode, 1);
    EXPECT_EQ(ZEP_SetTracingMode(0x100), 0);
    // The tracing layer points at slot 0 of the layer table.
    EXPECT_EQ(engine().tracing.layer, &engine().layers.slots[0]);
}
