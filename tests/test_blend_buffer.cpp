/*
 * Tests the brush pick-up buffer: canvas pixels under a brush square are copied into a square
 * buffer, mixed with the canvas by mode, tinted, filled, filtered or replaced by mask values, and
 * the number and choice of buffers is managed. Storage rows are the buffer's side long, and pixel
 * (i, j) of an S x S brush at (x, y) pairs with canvas pixel (x - S/2 + i, y - S/2 + j); pixels
 * whose partner is off the canvas, and everything past the square, keep their values.
 * BlendBufferTest sets brush size 8, strength 128, colour (10, 20, 30) and mode 32 before each
 * test. The model namespace restates the copy, mix, tint, mask copy and filter arithmetic on its
 * own, and PickupModelTest compares it with the engine over random canvases, selections, buffers,
 * tools, strengths and positions.
 */
#include "fixtures.h"

#include <omp.h>

#include <climits>
#include <random>

#include "brush/blend_buffer.h"
#include "brush/mix_modes.h"
#include "core/alloc.h"

namespace {
using Px = Rgba64Pixel;

// Equal only when all four channels match.
bool same(const Px& a, const Px& b) { return std::equal(a.c, a.c + 4, b.c); }
std::string show(const Px& p)
{
    return "(" + std::to_string(p.c[0]) + ", " + std::to_string(p.c[1]) + ", " + std::to_string(p.c[2]) + ", " +
           std::to_string(p.c[3]) + ")";
}

// Goes through row(j) of the selected buffer, so the row length is the buffer's side, not the
// brush size.
Px& buffer_px(int32_t i, int32_t j) { return selected_blend_buffer().row(j)[i]; }

// A pick-up tool of brush size `size` carrying colour (10, 20, 30) at strength 128.
class BlendBufferTest : public CurrentLayerTest {
protected:
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        ZEP_SetSize(8);
        ZEP_SetBlendStrength(128);
        ZEP_SetColor(10, 20, 30);
        // Mode 32 is the plain mode: the model takes the buffer colour itself as the mode result,
        // so mixing only pulls it towards the canvas.
        ZEP_SetMixMode(32, 0);
    }
    static void fill_layer(Px p)
    {
        // Every canvas pixel gets p, so any offset into the canvas reads the same value.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(kLayer, x, y, p);
    }
    static void fill_buffer(Px p)
    {
        // Covers the whole storage, not just the brush square, so pixels outside the square act as
        // markers.
        for (int32_t j = 0; j < kMaxBrush; ++j)
            for (int32_t i = 0; i < kMaxBrush; ++i)
                buffer_px(i, j) = p;
    }
    // Every pixel of the 8 x 8 brush square holds p.
    static void expect_square(Px p)
    {
        // ASSERT stops at the first wrong pixel instead of reporting all 64.
        for (int32_t j = 0; j < 8; ++j)
            for (int32_t i = 0; i < 8; ++i)
                ASSERT_TRUE(same(buffer_px(i, j), p)) << i << "," << j << " " << show(buffer_px(i, j)) << " != " << show(p);
    }
};

// strength is the per-call weight of the colour against the canvas; flag switches the alpha given
// where the canvas is transparent.
struct CopyCase {
    Px canvas;
    int32_t strength;
    uint8_t flag;
    Px stored;
};

TEST_F(BlendBufferTest, CopyWeighsCanvasAgainstColour)
{
    const Px opaque = {{10000, 20000, 30000, 65535}}, clear = {{9, 9, 9, 0}}, white = {{65535, 65535, 65535, 65535}};
    // A transparent canvas pixel stores the colour with alpha c << 8, or (256 - c) << 8 when flag
    // is 1, held to 65535.
    const CopyCase cases[] = {
        {opaque, 0, 0, {{10001, 20001, 30001, 65535}}},
        {opaque, 256, 0, {{2561, 5121, 7681, 65535}}}, // the colour, + 1 by the rounding
        {opaque, 128, 0, {{6281, 12561, 18841, 65535}}},
        {opaque, -40, 0, {{10001, 20001, 30001, 65535}}}, // held to 0
        {opaque, 999, 0, {{2561, 5121, 7681, 65535}}},   // held to 256
        {white, 0, 0, {{65280, 65280, 65280, 65535}}},
        {clear, 100, 0, {{2560, 5120, 7680, 100 << 8}}},
        {clear, 100, 1, {{2560, 5120, 7680, 156 << 8}}},
        {clear, 256, 0, {{2560, 5120, 7680, 65535}}}, // 256 << 8 does not wrap to 0
        {clear, 0, 1, {{2560, 5120, 7680, 65535}}},
        {clear, 0, 0, {{2560, 5120, 7680, 0}}},
    };
    for (const CopyCase& c : cases) {
        fill_layer(c.canvas);
        ZEP_CopyBlendBufferSurface(20, 20, c.strength, c.flag);
        SCOPED_TRACE(show(c.canvas) + " strength " + std::to_string(c.strength) + " flag " + std::to_string(c.flag));
        expect_square(c.stored);
    }
}

TEST_F(BlendBufferTest, SelectionWeighsSourceAlpha)
{
    // Canvas alpha is 40000 everywhere; the selection then scales it per pixel.
    fill_layer({{10000, 20000, 30000, 40000}});
    uint16_t* mask = engine().selection.plane;
    mask[20 * kWidth + 20] = 32768; // buffer pixel (4, 4)
    mask[20 * kWidth + 21] = 0;     // buffer pixel (5, 4): counts as transparent
    ZEP_CopyBlendBufferSurface(20, 20, 0, 0);
    // A mask of 32768 first becomes (32768 x 65535) >> 16 = 32767 before it scales alpha.
    EXPECT_EQ(buffer_px(3, 4).c[3], 40000);
    EXPECT_EQ(buffer_px(4, 4).c[3], 19999); // 32767 / 65535 of 40000
    EXPECT_TRUE(same(buffer_px(5, 4), Px{{2560, 5120, 7680, 0}}));
    // With the mask disabled, alpha is taken whole again.
    ZEP_EnableMask(0);
    ZEP_CopyBlendBufferSurface(20, 20, 0, 0);
    EXPECT_EQ(buffer_px(4, 4).c[3], 40000);
}

// Buffer pixels whose canvas pixel lies off the canvas keep what they held, however far off
// the centre is.
TEST_F(BlendBufferTest, OffCanvasPixelsAreLeftAlone)
{
    // copied is the canvas plus 1 from the rounding at strength 0.
    const Px marker = {{1, 2, 3, 4}}, canvas = {{10000, 20000, 30000, 65535}}, copied = {{10001, 20001, 30001, 65535}};
    fill_layer(canvas);
    struct Case {
        int32_t x, y;
        int32_t firstI, lastI, firstJ, lastJ; // the copied part of the 8 x 8 square, inclusive
    };
    // For x = 2 the square starts at canvas column -2, so columns 0 and 1 stay; at kWidth - 2
    // columns 6 and 7 fall past the edge, and at kHeight - 1 rows 5 to 7 do. Extreme ints must
    // neither wrap into the canvas nor copy anything.
    const Case cases[] = {
        {2, 10, 2, 7, 0, 7},                     // columns 0 .. S/2 - x - 1 stay
        {kWidth - 2, kHeight - 1, 0, 5, 0, 4},  // right and bottom edges
        {INT_MIN, 10, 1, 0, 0, 7},              // nothing copied
        {10, INT_MAX, 1, 0, 0, 7},
        {INT_MAX, INT_MIN, 1, 0, 0, 7},
    };
    for (const Case& c : cases) {
        fill_buffer(marker);
        ZEP_CopyBlendBufferSurface(c.x, c.y, 0, 0);
        // Mixes the same canvas into its own copy at strength 255; pixels that were not copied
        // must still hold the marker.
        ZEP_DoMixBlendBuffer(c.x, c.y, engine().layers.slots[kLayer].pixels, 255);
        for (int32_t j = 0; j < 8; ++j)
            for (int32_t i = 0; i < 8; ++i) {
                const bool inside = i >= c.firstI && i <= c.lastI && j >= c.firstJ && j <= c.lastJ;
                // Mixing the canvas into a buffer holding its copy changes nothing.
                const Px expected = inside ? copied : marker;
                ASSERT_TRUE(same(buffer_px(i, j), expected)) << c.x << "," << c.y << " at " << i << "," << j;
            }
    }
    EXPECT_TRUE(same(buffer_px(8, 0), marker)); // beyond the brush square
}

struct MixCase {
    int32_t mode;
    Px buffer, canvas;
    int32_t strength;
    Px mixed;
};

TEST_F(BlendBufferTest, MixMovesBufferTowardsCanvas)
{
    // At strength 255 the weight is 255 x 256 = 65280: ((10000 x 256) >> 8 + (50000 x 65280) >> 8)
    // >> 8 = 49843, plus 1 is 49844. A negative strength weighs 65535, and alpha becomes (255 +
    // 16776704) >> 8 = 65534. Mode 340 sets colour 32767 and takes alpha from the buffer's mean,
    // 20000, before mixing towards the canvas.
    const Px b = {{10000, 20000, 30000, 65535}}, s = {{50000, 40000, 0, 65535}}, clear = {{50000, 40000, 0, 0}};
    const MixCase cases[] = {
        {32, b, s, 255, {{49844, 39922, 118, 65535}}}, // almost all the way
        {32, b, s, 1, {{10157, 20079, 29883, 65535}}}, // about 1/256 of the way, plus 1
        {32, b, s, 0, b},                              // no weight: unchanged
        {32, b, s, -3, {{50000, 40000, 1, 65534}}},    // a negative strength weighs 65535
        {32, {{10000, 20000, 30000, 40000}}, clear, 128, {{10000, 20000, 30000, 20000}}}, // only alpha fades
        {32, {{1, 2, 3, 0}}, {{65535, 100, 200, 30000}}, 7, {{65280, 100, 200, 30000}}}, // empty buffer takes canvas
        {33, b, s, 128, {{28815, 26104, 1, 65535}}},    // multiply
        {35, b, s, 128, {{30001, 30001, 1, 65535}}},        // min(canvas, buffer)
        {256, {{5000, 5000, 5000, 65535}}, {{60000, 60000, 60000, 30000}}, 128, {{60001, 60001, 60001, 30000}}}, // keep
        {340, b, {{0, 0, 0, 65535}}, 128, {{16384, 16384, 16384, 42767}}}, // grey, alpha from lightness
        {77, b, s, 128, {{30001, 30001, 15001, 65535}}},   // unlisted: the buffer as it is
    };
    for (const MixCase& c : cases) {
        // Each case sets its own mode, canvas and buffer, so nothing carries over between cases.
        ZEP_SetMixMode(c.mode, 0);
        fill_layer(c.canvas);
        fill_buffer(c.buffer);
        ZEP_MixBlendBufferSurface(20, 20, c.strength);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " strength " + std::to_string(c.strength));
        expect_square(c.mixed);
    }
}

TEST_F(BlendBufferTest, TintMovesColourAndKeepsAlpha)
{
    fill_buffer({{10000, 10000, 10000, 65535}});
    buffer_px(0, 0) = {{10000, 10000, 10000, 0}};
    ZEP_DoColorBlendBuffer(20, 20, 100, 100, 0x1FF, 77, 128);
    // t = 32768: ((10000 x 32768) >> 8 + (25600 x 32768) >> 8) >> 8 + 1
    EXPECT_TRUE(same(buffer_px(1, 0), Px{{17801, 17801, 37641, 65535}})) << show(buffer_px(1, 0));
    // 0x1FF is wider than a byte: the transparent pixel (0, 0) takes 511 << 8, held to 65280, and
    // keeps alpha 0.
    EXPECT_TRUE(same(buffer_px(0, 0), Px{{25600, 25600, 65280, 0}})) << show(buffer_px(0, 0));
}

TEST_F(BlendBufferTest, MaskCopyWritesSingleValues)
{
    uint16_t* mask = engine().selection.plane;
    mask[20 * kWidth + 20] = 20000;
    ZEP_SetColor(0, 0, 0); // a dark colour selects: V = 65535
    // Strength 64 weighs the mask by 192 / 256 against V by 64 / 256, with the same + 1 rounding
    // as colours.
    ZEP_DoCopyBlendBufferMask(20, 20, 64);
    // Single values are 16-bit and packed from the start of each storage row.
    const uint16_t* row4 = selected_blend_buffer().value_row(4);
    EXPECT_EQ(row4[4], (20000 * 192 + 65535 * 64) / 256 + 1);
    EXPECT_EQ(row4[3], 65280); // a full mask value rounds up past the top and is held there
    EXPECT_EQ(selected_blend_buffer().value_row(8)[0], 0); // the square ends at row 7
}

TEST_F(BlendBufferTest, NothingHappensWithoutStrengthOrStorage)
{
    fill_layer({{10000, 20000, 30000, 65535}});
    const Px marker = {{1, 2, 3, 4}};
    fill_buffer(marker);
    // A blend strength of 0 stops all four operations, whatever strength the call passes.
    ZEP_SetBlendStrength(0);
    ZEP_CopyBlendBufferSurface(20, 20, 0, 0);
    ZEP_MixBlendBufferSurface(20, 20, 100);
    ZEP_DoColorBlendBuffer(20, 20, 1, 2, 3, 0, 100);
    ZEP_DoCopyBlendBufferMask(20, 20, 100);
    expect_square(marker);

    ZEP_SetBlendStrength(128);
    // With no buffers, selection returns null and each call below must return without touching
    // storage.
    ZEP_SetBlendBufferCount(0);
    EXPECT_FALSE(selected_blend_buffer());
    EXPECT_EQ(ZEP_SelectBlendBuffer(3), nullptr);
    ZEP_CopyBlendBufferSurface(20, 20, 0, 0);
    ZEP_MixBlendBufferSurface(20, 20, 100);
    ZEP_FillBlendBuffer(0, 0, 0, 7);
    ZEP_FilterBlendBuffer(290, 0);
    ZEP_ClearBlendBuffer();
}

TEST_F(BlendBufferTest, SelectHoldsIndexToCount)
{
    ZEP_SetBlendBufferCount(3);
    const BlendBuffers& bb = engine().blendBuffers;
    // Indices are held to 0 .. count - 1: 7 selects buffer 2, and -4 buffer 0.
    EXPECT_EQ(ZEP_SelectBlendBuffer(7), bb.buffers[2].pixels);
    EXPECT_EQ(bb.selected, 2);
    EXPECT_EQ(ZEP_SelectBlendBuffer(-4), bb.buffers[0].pixels);
    EXPECT_EQ(bb.selected, 0);
    ZEP_SelectBlendBuffer(1);
    buffer_px(0, 0) = {{5, 5, 5, 5}};
    ZEP_SetBlendBufferCount(3); // the same count keeps contents and reselects buffer 0
    EXPECT_EQ(bb.selected, 0);
    EXPECT_EQ(bb.buffers[1].pixels[0].c[0], 5);
    ZEP_SetBlendBufferCount(25);
    // The count is capped at 20.
    EXPECT_EQ(bb.count, 20);
}

// Out of memory the count stays as it was; setting it again once memory is back restores the
// storage it lost.
TEST_F(BlendBufferTest, FailedCountKeepsCountAndRecovers)
{
    set_heap_failure_hook([](size_t) { return true; });
    ZEP_SetBlendBufferCount(4);
    set_heap_failure_hook(nullptr);
    // The failure is reported through ZEP_GetLastError with this text.
    EXPECT_STREQ(ZEP_GetLastError(), "SetBlendBufferCount Excpt");
    // The count stays 1, but there is no buffer to select.
    EXPECT_EQ(engine().blendBuffers.count, 1);
    EXPECT_FALSE(selected_blend_buffer());
    ZEP_SetBlendBufferCount(1);
    ASSERT_TRUE(selected_blend_buffer());
    fill_layer({{10000, 20000, 30000, 65535}});
    // The copy at full size shows that the restored buffer is usable again.
    ZEP_CopyBlendBufferSurface(20, 20, 0, 0);
    expect_square({{10001, 20001, 30001, 65535}});
}

// A new canvas with a larger maximum brush size gets buffers of that size even when the count
// stays 1, so a brush of the new size never reaches past them.
TEST_F(BlendBufferTest, StorageFollowsMaximumBrushSize)
{
    // A new image with twice the maximum brush size; the layer is created and selected again on it
    // before use.
    ZEP_CreateImage(&owner_, kWidth, kHeight, 2 * kMaxBrush, 0);
    EXPECT_EQ(selected_blend_buffer().side, 2 * kMaxBrush);
    ZEP_CreateLayer(kLayer, kWidth, kHeight);
    ZEP_SetLayer(kLayer);
    ZEP_SetSize(2 * kMaxBrush);
    // Strength 256 takes only the colour, so red reads 2560 wherever the buffer was written.
    ZEP_CopyBlendBufferSurface(kWidth / 2, kHeight / 2, 256, 0);
    EXPECT_EQ(buffer_px(2 * kMaxBrush - 1, 8).c[0], 2560); // row 8 is canvas row 0, transparent
}

TEST_F(BlendBufferTest, FillAndFilter)
{
    // Fill widens 8-bit values by 257: alpha 2 becomes 514, and it reaches the far corner of the
    // storage.
    ZEP_FillBlendBuffer(0, 0, 1, 2);
    EXPECT_EQ(buffer_px(kMaxBrush - 1, kMaxBrush - 1).c[3], 514);

    const Px p = {{10000, 32767, 50000, 7}};
    struct Case {
        int32_t kind, percent;
        Px filtered;
    };
    // With p = (10000, 32767, 50000): 289 sets each colour to their mean 30922, 290 inverts, 291
    // at 50 percent (level 32767) zeroes only 10000, 292 sets 50000 to 65280, 519 puts the mean
    // into alpha, and the unlisted 300 changes nothing.
    const Case cases[] = {
        {289, 0, {{30922, 30922, 30922, 7}}},
        {290, 0, {{55535, 32768, 15535, 7}}},
        {291, 50, {{0, 32767, 50000, 7}}}, // level 32767: only values below it
        {292, 50, {{10000, 32767, 65280, 7}}},
        {519, 0, {{10000, 32767, 50000, 30922}}},
        {300, 50, p},
    };
    for (const Case& c : cases) {
        fill_buffer(p);
        ZEP_FilterBlendBuffer(c.kind, c.percent);
        SCOPED_TRACE(c.kind);
        expect_square(c.filtered);
        // (8, 8) lies outside the 8 x 8 square and keeps p.
        EXPECT_TRUE(same(buffer_px(8, 8), p)); // outside the brush square
    }
}

// Rows split among workers give the same buffer as one thread.
TEST_F(BlendBufferTest, ParallelMixEqualsSerial)
{
    // A maximum brush size of kHeight lets a kHeight brush fill a kHeight x kHeight buffer, giving
    // the workers many rows.
    ZEP_NewSize(&owner_, kWidth, kHeight, kHeight, 0);
    ZEP_CreateLayer(kLayer, kWidth, kHeight);
    ZEP_SetLayer(kLayer);
    ZEP_SetSize(kHeight);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            put_pixel(kLayer, x, y, {{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng() % 3 ? rng() : 0)}});
    std::vector<Px> start(size_t(kHeight) * kHeight);
    for (Px& p : start)
        p = {{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng() % 4 ? rng() : 0)}};
    for (int32_t mode : {32, 37, 340}) {
        ZEP_SetMixMode(mode, 0);
        std::vector<Px> results[2];
        for (int threads : {1, 4}) {
            // Both runs start from the same buffer contents.
            std::copy(start.begin(), start.end(), selected_blend_buffer().pixels);
            omp_set_num_threads(threads);
            ZEP_MixBlendBufferSurface(kWidth / 2, kHeight / 2, 100);
            results[threads == 4].assign(selected_blend_buffer().pixels, selected_blend_buffer().pixels + start.size());
        }
        // Restores the thread count for later tests.
        omp_set_num_threads(omp_get_num_procs());
        for (size_t i = 0; i < start.size(); ++i)
            ASSERT_TRUE(same(results[0][i], results[1][i])) << "mode " << mode << " pixel " << i;
    }
}

// d is the canvas colour and c the buffer colour; lightness is taken from c.
struct ModeCase {
    int32_t mode;
    uint32_t d[3], c[3];
    uint32_t r[3];
    MixOutcome outcome;
};

TEST(MixModes, ResultsPerMode)
{
    const uint16_t banks[4][4] = {{100, 200, 300, 400}, {110, 210, 310, 410}, {120, 220, 320, 420}, {65535, 65535, 65535, 65535}};
    const uint16_t colour[3] = {65280, 0, 32768};
    // The extras hold colour banks, the tool colour and a shift of 12; mode 295 clears the low 12
    // bits, 30000 to 28672.
    const MixModeExtras extras{banks, colour, 12};
    using O = MixOutcome;
#define D {20000, 40000, 60000}
#define C {30000, 10000, 50000}
    // For C the lightness is (30000 + 10000 + 50000) / 3 = 30000, below 32767, so mode 249 takes
    // bank 0 of each channel: 100, 110, 120. Mode 252 at 40000 steps s = (80000 - 65534) >> 8 = 56
    // between banks 1 and 2: (200 x 200 + 300 x 56) >> 8 = 221. Mode 425 at 1000 scales the colour
    // by 2000 >> 8 = 7: 65280 x 7 >> 8 = 1785.
    const ModeCase cases[] = {
        {34, D, C, {40845, 43897, 64223}, O::Blend},
        {35, D, C, {20000, 10000, 50000}, O::Blend},
        {37, D, C, {10000, 30000, 10000}, O::Blend},
        {43, D, {0, 65535, 32768}, {20000, 65535, 65535}, O::Blend},
        {44, D, {0, 65535, 32768}, {0, 40000, 54465}, O::Blend},
        {47, D, C, {50000, 50000, 65535}, O::Blend},
        {48, D, C, {0, 0, 44465}, O::Blend},
        {42, {32768, 32768, 32768}, {32768, 32767, 0}, {32768, 32767, 16384}, O::Blend}, // both branches
        {261, D, C, {21845, 0, 43690}, O::Blend},
        {262, D, C, {32767, 0, 65535}, O::Blend},
        {249, D, C, {100, 110, 120}, O::Blend},         // L = 30000: bank 0
        {252, D, {40000, 40000, 40000}, {221, 231, 241}, O::Blend},
        {256, D, C, {30000, 10000, 50000}, O::Blend},
        {259, D, C, {20000, 40000, 60000}, O::Keep},
        {295, D, C, {28672, 8192, 49152}, O::Direct},
        {340, D, C, {32767, 32767, 32767}, O::Grey},
        {387, D, C, {30000, 10000, 50000}, O::Blend},
        {388, D, C, {20000, 40000, 60000}, O::Blend},
        {425, D, {32767, 32767, 32767}, {65280, 0, 32768}, O::Blend}, // the step starts at 0
        {425, D, {65535, 65535, 65535}, {65534, 65279, 65407}, O::Blend},
        {425, D, {1000, 1000, 1000}, {1785, 0, 896}, O::Blend},
        {100, D, C, {30000, 10000, 50000}, O::Direct},
    };
#undef D
#undef C
    for (const ModeCase& c : cases) {
        const MixModeResult r = mix_mode_result(c.mode, c.d, c.c, mix_lightness(c.c), extras);
        EXPECT_EQ(r.r[0], c.r[0]) << c.mode;
        EXPECT_EQ(r.r[1], c.r[1]) << c.mode;
        EXPECT_EQ(r.r[2], c.r[2]) << c.mode;
        EXPECT_EQ(r.outcome, c.outcome) << c.mode;
    }
}
} // namespace

// ---- An independent model of the pick-up arithmetic, compared with the engine over random and
// edge values, brush sizes and positions across the canvas edges ----
namespace model {
// Colour channels coming out of a blend are capped here; 65280 is 255 << 8.
constexpr uint32_t kTop = 65280;

uint32_t top(uint32_t v) { return v > kTop ? kTop : v; }

// Without an active selection alpha passes through; otherwise the mask m is scaled by 65535 >> 16
// (65535 stays whole), and alpha is multiplied by it as a fraction in double, then truncated.
uint32_t weighed_alpha(bool active, uint32_t m, uint32_t a)
{
    if (!active)
        return a;
    const uint32_t mm = m < 65535 ? (m * 65535u) >> 16 : 65535u;
    return uint32_t(std::trunc(double(mm) / 65535.0 * double(a)));
}

// Strength counts in 256ths: n x 256, held to 65535 and computed in 64 bits so INT_MAX does not
// overflow; any negative strength weighs 65535.
uint32_t weight(int32_t n) { return n < 0 ? 65535u : uint32_t(std::min<int64_t>(int64_t(n) * 256, 65535)); }

// Mirrors the engine's ToolState fields, copied by tool_model.
struct Tool {
    uint16_t color[4];
    uint16_t banks[4][4]; // [channel][bank]
    int32_t shift;
    int32_t mode;
};

// Mode result over buffer colour c and canvas colour d; returns false for "keep".
bool mode_result(const Tool& t, int32_t mode, const int64_t d[3], const int64_t c[3], int64_t r[3], bool& grey)
{
    const int64_t L = (c[0] + c[1] + c[2]) / 3;
    grey = false;
    auto bank = [&](int n) {
        for (int k = 0; k < 3; ++k)
            r[k] = t.banks[k][n];
    };
    auto set = [&](const int64_t* v) {
        for (int k = 0; k < 3; ++k)
            r[k] = v[k];
    };
    // Weighs red, green and blue 3:4:1 over 8.
    auto luma = [](const int64_t* v) { return (3 * v[0] + 4 * v[1] + v[2]) >> 3; };
    switch (mode) {
    case 249: bank(L < 32767 ? 0 : 1); return true;
    case 250: bank(L < 21845 ? 0 : L < 43690 ? 1 : 2); return true;
    case 251: bank(L < 16383 ? 0 : L < 32767 ? 1 : L < 49151 ? 2 : 3); return true;
    case 252:
        for (int k = 0; k < 3; ++k) {
            if (L < 32767) {
                const int64_t s = (2 * L) >> 8;
                r[k] = (t.banks[k][0] * (256 - s) + t.banks[k][1] * s) >> 8;
            } else {
                const int64_t s = (2 * L - 65534) >> 8;
                r[k] = (t.banks[k][1] * (256 - s) + t.banks[k][2] * s) >> 8;
            }
        }
        return true;
    // The conditional expressions are evaluated only for their effect on r.
    case 253: L < 32767 ? bank(0) : set(d); return true;
    case 254: L > 32767 ? bank(0) : set(d); return true;
    case 255: L < 20479 ? bank(0) : L <= 49151 ? set(c) : bank(1); return true;
    case 256: if (L < 20479) return false; set(c); return true;
    case 257: if (L >= 49152) return false; set(c); return true;
    case 258: if (!(L >= 20479 && L < 49152)) return false; set(c); return true;
    case 259: if (L >= 12288) return false; bank(0); return true;
    case 260: if (L < 57343) return false; bank(0); return true;
    case 295:
        for (int k = 0; k < 3; ++k)
            r[k] = (c[k] >> (t.shift & 31)) << (t.shift & 31);
        return true;
    case 340:
        r[0] = r[1] = r[2] = 32767;
        grey = true;
        return true;
    case 387: luma(d) < luma(c) ? set(d) : set(c); return true;
    case 388: luma(d) > luma(c) ? set(d) : set(c); return true;
    case 425:
        for (int k = 0; k < 3; ++k) {
            if (L < 32767) {
                r[k] = (int64_t(t.color[k]) * ((2 * L) >> 8)) >> 8;
            } else {
                // At L = 32767 the step 2L - 65536 is below 0: taken as 0.
                const int64_t s = std::max<int64_t>(0, 2 * L - 65536) >> 8;
                r[k] = (int64_t(t.color[k]) * (256 - s) + 65535 * s) >> 8;
            }
        }
        return true;
    default: break;
    }
    for (int k = 0; k < 3; ++k) {
        const int64_t D = d[k], C = c[k];
        switch (mode) {
        case 33: r[k] = (C * D) >> 16; break;
        case 34: r[k] = 65535 - (((65535 - D) * (65535 - C)) >> 16); break;
        case 35: r[k] = std::min(D, C); break;
        case 36: r[k] = std::max(D, C); break;
        case 37: r[k] = std::abs(D - C); break;
        case 38: r[k] = 65535 - std::abs(65535 - D - C); break;
        case 39: r[k] = D + C - ((D * C) >> 15); break;
        case 40: r[k] = D < 32767 ? (D * C) >> 15 : 65535 - (((65535 - D) * (65535 - C)) >> 15); break;
        case 41: r[k] = C < 32767 ? (D * C) >> 15 : 65535 - (((65535 - D) * (65535 - C)) >> 15); break;
        case 42: {
            const float cs = float(C) * (1.0f / 65535.0f), db = float(D) * (1.0f / 65535.0f);
            // The two branches meet at cs = 0.5; case 42 in ResultsPerMode feeds 32768 and 32767
            // to reach both.
            const float R = cs < 0.5f ? db * (2 * cs + (1 - 2 * cs) * db) : (2 * cs - 1) * std::sqrt(db) + 2 * db * (1 - cs);
            r[k] = int64_t(std::trunc(R * 65535.0f));
            break;
        }
        case 43: r[k] = C < 65535 ? std::min<int64_t>(65535, (D << 16) / (65535 - C)) : 65535; break;
        case 44: r[k] = C == 0 ? 0 : std::max<int64_t>(0, 65535 - ((65535 - D) << 16) / C); break;
        case 45: r[k] = C < 65535 ? std::min<int64_t>(65535, (D * D) / (65535 - C)) : 65535; break;
        case 46: r[k] = D < 65535 ? std::min<int64_t>(65535, (C * C) / (65535 - D)) : 65535; break;
        case 47: r[k] = std::min<int64_t>(65535, D + C); break;
        case 48: r[k] = std::max<int64_t>(0, D + C - 65535); break;
        case 261: r[k] = C < 10922 ? 0 : C < 32767 ? 21845 : C < 54613 ? 43690 : 65535; break;
        case 262: r[k] = C < 21845 ? 0 : C < 43690 ? 32767 : 65535; break;
        default: r[k] = C; break; // 32, below 33 and unlisted modes
        }
    }
    return true;
}

void mix(const Tool& tool, Rgba64Pixel& b, const Rgba64Pixel& s, uint32_t sa, int32_t n)
{
    const int64_t t = weight(n);
    // A transparent canvas pixel only fades the buffer's alpha by t / 65536; this check comes
    // before the zero-weight return, and at t = 0 it leaves alpha as it is.
    if (sa == 0) {
        b.c[3] = uint16_t((b.c[3] * (65536 - t)) >> 16);
        return;
    }
    if (t == 0) // no weight: left as it is
        return;
    // An empty buffer pixel takes the capped canvas colour and the weighed alpha, whatever the
    // mode.
    if (b.c[3] == 0) {
        b = {{uint16_t(top(s.c[0])), uint16_t(top(s.c[1])), uint16_t(top(s.c[2])), uint16_t(sa)}};
        return;
    }
    const int64_t d[3] = {s.c[0], s.c[1], s.c[2]}, c[3] = {b.c[0], b.c[1], b.c[2]};
    int64_t r[3];
    int64_t rA = b.c[3];
    bool grey = false;
    if (!mode_result(tool, tool.mode, d, c, r, grey)) {
        for (int k = 0; k < 3; ++k)
            r[k] = d[k];
        rA = sa;
    } else if (grey) {
        rA = (c[0] + c[1] + c[2]) / 3;
    }
    for (int k = 0; k < 3; ++k)
        b.c[k] = uint16_t(std::min<int64_t>(kTop, ((((r[k] * (65536 - t)) >> 8) + ((d[k] * t) >> 8)) >> 8) + 1));
    // Alpha blends the same way, without + 1 or cap.
    b.c[3] = uint16_t((((rA * (65536 - t)) >> 8) + ((int64_t(sa) * t) >> 8)) >> 8);
}
} // namespace model

class PickupModelTest : public BlendBufferTest {
protected:
    // A fixed seed keeps failures repeatable.
    std::mt19937 rng{1234};

    uint16_t value()
    {
        // Edge values sit around the 8-bit steps, the 65280 cap and the top.
        static const uint16_t edges[] = {0, 1, 255, 256, 32767, 32768, 65279, 65280, 65535};
        return rng() % 3 ? uint16_t(rng()) : edges[rng() % std::size(edges)];
    }
    int32_t strength()
    {
        // The extremes exercise the strength clamps and the negative branch.
        static const int32_t edges[] = {INT_MIN, -5, 0, 1, 127, 128, 255, 256, 257, 1000, INT_MAX};
        return rng() % 2 ? int32_t(rng() % 257) : edges[rng() % std::size(edges)];
    }
    // About a quarter of the pixels get alpha 0.
    Px pixel() { return {{value(), value(), value(), rng() % 4 ? value() : uint16_t(0)}}; }

    // Random canvas, selection, buffer, colour and brush; returns the brush size.
    int32_t scatter()
    {
        static const int32_t sizes[] = {1, 2, 7, 8, 31, 32};
        const int32_t S = sizes[rng() % std::size(sizes)];
        ZEP_SetSize(S);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                put_pixel(kLayer, x, y, pixel());
                engine().selection.plane[y * kWidth + x] = value();
            }
        // The selection is randomly on or off, so source_alpha takes both branches.
        ZEP_EnableMask(int32_t(rng() % 2));
        Px* storage = selected_blend_buffer().pixels;
        for (int32_t i = 0; i < kMaxBrush * kMaxBrush; ++i)
            storage[i] = pixel();
        ZEP_SetColor16(value(), value(), value());
        ToolState& tool = engine().tool;
        for (auto& channel : tool.colorBanks)
            for (auto& v : channel)
                v = value();
        // The shift runs from 0 to 39, past 31, where the model masks it.
        tool.posterizeShift = int32_t(rng() % 40);
        return S;
    }
    model::Tool tool_model() const
    {
        const ToolState& t = engine().tool;
        model::Tool m{};
        std::copy(t.color.c, t.color.c + 4, m.color);
        std::copy(&t.colorBanks[0][0], &t.colorBanks[0][0] + 16, &m.banks[0][0]);
        m.shift = t.posterizeShift;
        m.mode = t.mixMode;
        return m;
    }
    // The brush centre falls in [-S, extent + S), so the square may sit inside, straddle any edge
    // or miss the canvas.
    int32_t position(int32_t S, int32_t extent) { return int32_t(rng() % uint32_t(extent + 2 * S)) - S; }

    // Runs `modelOp(buffer row, i, canvas x, canvas y)` over the paired pixels (i, j) of a copy
    // of the storage and compares it with the engine's storage after `engineOp`.
    template <typename Model, typename Op>
    void compare(int32_t x, int32_t y, int32_t S, Model&& modelOp, Op&& engineOp, const std::string& what)
    {
        Px* storage = selected_blend_buffer().pixels;
        // The expectation starts as a copy of all storage, so any write outside the paired pixels
        // breaks equality.
        std::vector<Px> expected(storage, storage + kMaxBrush * kMaxBrush);
        for (int32_t j = 0; j < S; ++j)
            for (int32_t i = 0; i < S; ++i) {
                // The same pairing as the engine's square: i = 0 sits S / 2 columns left of the
                // centre.
                const int32_t X = x - S / 2 + i, Y = y - S / 2 + j;
                if (X >= 0 && Y >= 0 && X < kWidth && Y < kHeight)
                    modelOp(&expected[size_t(j) * kMaxBrush], i, X, Y);
            }
        // The model runs first, reading canvas and tool before the engine changes the storage.
        engineOp();
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(same(storage[i], expected[i]))
                << what << " S " << S << " at " << x << "," << y << " pixel " << i % kMaxBrush << "," << i / kMaxBrush
                << ": engine " << show(storage[i]) << " model " << show(expected[i]);
    }
    uint32_t source_alpha(int32_t X, int32_t Y) const
    {
        // The selection plane is canvas-sized and indexed by Y x kWidth + X.
        return model::weighed_alpha(engine().selection.active, engine().selection.plane[Y * kWidth + X],
                                    get_pixel(kLayer, X, Y).c[3]);
    }
};

TEST_F(PickupModelTest, CopyMatchesModel)
{
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t S = scatter(), x = position(S, kWidth), y = position(S, kHeight), n = strength();
        const uint8_t flag = uint8_t(rng() % 2);
        const uint16_t* col = engine().tool.color.c;
        // c is the strength held to 0..256, and k its complement.
        const uint32_t c = uint32_t(std::clamp(n, 0, 256)), k = 256 - c;
        compare(
            x, y, S,
            [&](Px* row, int32_t i, int32_t X, int32_t Y) {
                Px& b = row[i];
                const Px s = get_pixel(kLayer, X, Y);
                const uint32_t sa = source_alpha(X, Y);
                // A transparent source stores the colour with alpha c, or k when flag is set,
                // shifted left by 8 and held to 65535.
                if (sa == 0) {
                    b = {{uint16_t(model::top(col[0])), uint16_t(model::top(col[1])), uint16_t(model::top(col[2])),
                          uint16_t(std::min(65535u, (flag ? k : c) << 8))}};
                    return;
                }
                for (int i = 0; i < 3; ++i)
                    b.c[i] = uint16_t(model::top(((s.c[i] * k + col[i] * c) >> 8) + 1));
                // Alpha weighs the source alpha against the colour's alpha, without + 1 or cap.
                b.c[3] = uint16_t((sa * k + col[3] * c) >> 8);
            },
            [&] { ZEP_CopyBlendBufferSurface(x, y, n, flag); }, "copy " + std::to_string(n));
    }
}

TEST_F(PickupModelTest, MaskCopyMatchesModel)
{
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t S = scatter(), x = position(S, kWidth), y = position(S, kHeight), n = strength();
        const uint16_t* col = engine().tool.color.c;
        const int64_t L = (int64_t(col[0]) + col[1] + col[2]) / 3;
        // A colour of lightness up to 255 selects fully; otherwise V is 65280 - L, not below 0.
        const uint32_t V = L <= 255 ? 65535u : uint32_t(std::max<int64_t>(0, 65280 - L));
        const uint32_t c = uint32_t(std::clamp(n, 0, 256));
        // Single value (i, j) sits at index j x 4B + i: the first values of pixel row j.
        compare(
            x, y, S,
            [&](Px* row, int32_t i, int32_t X, int32_t Y) {
                const uint32_t m = engine().selection.plane[Y * kWidth + X];
                reinterpret_cast<uint16_t*>(row)[i] = uint16_t(model::top(((m * (256 - c) + V * c) >> 8) + 1));
            },
            [&] { ZEP_DoCopyBlendBufferMask(x, y, n); }, "mask copy " + std::to_string(n));
    }
}

TEST_F(PickupModelTest, MixMatchesModelInEveryMode)
{
    // Neighbours of every listed range, plus stray values, check that unlisted modes act as the
    // default.
    std::vector<int32_t> modes = {-1, 0, 31, 32, 33, 49, 100, 248, 263, 294, 296, 339, 341, 386, 389, 424, 426};
    for (int32_t m = 34; m <= 48; ++m)
        modes.push_back(m);
    for (int32_t m = 249; m <= 262; ++m)
        modes.push_back(m);
    for (int32_t m : {295, 340, 387, 388, 425})
        modes.push_back(m);
    for (int32_t mode : modes)
        for (int trial = 0; trial < 12; ++trial) {
            ZEP_SetMixMode(mode, int32_t(rng() % 17));
            const int32_t S = scatter(), x = position(S, kWidth), y = position(S, kHeight), n = strength();
            // Taken after scatter, which rewrites the colour, banks and shift.
            const model::Tool tool = tool_model();
            compare(
                x, y, S,
                [&](Px* row, int32_t i, int32_t X, int32_t Y) {
                    model::mix(tool, row[i], get_pixel(kLayer, X, Y), source_alpha(X, Y), n);
                },
                [&] { ZEP_MixBlendBufferSurface(x, y, n); }, "mode " + std::to_string(mode) + " strength " + std::to_string(n));
        }
}

TEST_F(PickupModelTest, TintMatchesModel)
{
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t S = scatter(), x = position(S, kWidth), y = position(S, kHeight), n = strength();
        const int32_t rgb[3] = {int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 256)};
        const int64_t t = model::weight(n);
        compare(
            x, y, S,
            [&](Px* row, int32_t p, int32_t, int32_t) {
                Px& b = row[p];
                for (int i = 0; i < 3; ++i) {
                    // The tint colour, an 8-bit value shifted left by 8, is scaled by t; pixels of
                    // alpha 0 take rgb << 8 capped, and alpha never changes.
                    const int64_t P = ((int64_t(rgb[i]) << 8) * t) >> 8;
                    b.c[i] = b.c[3] != 0 ? uint16_t(std::min<int64_t>(65280, ((((b.c[i] * (65536 - t)) >> 8) + P) >> 8) + 1))
                                         : uint16_t(std::min(65280, rgb[i] << 8));
                }
            },
            [&] { ZEP_DoColorBlendBuffer(x, y, rgb[0], rgb[1], rgb[2], 0, n); }, "tint " + std::to_string(n));
    }
}

TEST_F(PickupModelTest, FilterMatchesModel)
{
    const int32_t percents[] = {INT_MIN, -1, 0, 1, 49, 50, 99, 100, 101, INT_MAX};
    // In the model, kinds 288 and 0 leave pixels as they are.
    for (int32_t kind : {288, 289, 290, 291, 292, 519, 0})
        for (int32_t percent : percents) {
            const int32_t S = scatter();
            // percent x 655.35, truncated: 50 gives 32767, and the extreme percentages give a
            // level beyond every value.
            const int64_t level = int64_t(double(percent) * 655.35);
            Px* storage = selected_blend_buffer().pixels;
            std::vector<Px> expected(storage, storage + kMaxBrush * kMaxBrush);
            // Only the top-left S x S square is filtered.
            for (int32_t j = 0; j < S; ++j)
                for (int32_t i = 0; i < S; ++i) {
                    uint16_t* v = expected[size_t(j) * kMaxBrush + i].c;
                    // The mean is taken before any channel changes, so kinds 289 and 519 use the
                    // original colour.
                    const uint16_t g = uint16_t((v[0] + v[1] + v[2]) / 3);
                    for (int k = 0; k < 3; ++k) {
                        if (kind == 289) v[k] = g;
                        if (kind == 290) v[k] = uint16_t(65535 - v[k]);
                        if (kind == 291 && v[k] < level) v[k] = 0;
                        if (kind == 292 && v[k] > level) v[k] = 65280;
                    }
                    if (kind == 519) v[3] = g;
                }
            ZEP_FilterBlendBuffer(kind, percent);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_TRUE(same(storage[i], expected[i])) << kind << " " << percent << " S " << S << " pixel " << i;
        }
}
