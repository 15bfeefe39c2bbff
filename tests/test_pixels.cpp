// Pixel exchange between host buffers and layers, conversions, clears and run-length lines.
#include "fixtures.h"

#include <omp.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>

#include "core/alloc.h"
#include "imaging/lib/compress.h"
#include "layers/load_weight.h"
#include "layers/packed_convert.h"

namespace {
using Channels = std::array<uint16_t, 4>;
// Checks how the engine exchanges pixels between host buffers and its 16-bit-per-channel layers.
// The areas covered are weighted loads, read-outs, format conversions, deflate transfer, clears,
// alpha filters and run-length lines. Every test drives shared global state through engine(): the
// selection plane and its active flag, the brush texture, each layer's lockAlpha, and the current
// layer. That state is set before the export under test is called. PixelTest builds on
// CurrentLayerTest, switches the selection off in SetUp, and adds helpers that arm the mask,
// create the texture, and fill, randomise or snapshot a layer. Most expected values come from
// 8-bit inputs shifted left by 8, so 255 becomes 65280 rather than 65535.
Channels ch(Rgba64Pixel p) { return {p.c[0], p.c[1], p.c[2], p.c[3]}; }
Rgba64Pixel px(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return {{a, b, c, d}}; }

// Produces n deterministic pseudo-random bytes, keeping only the low byte of each generator
// output. The same seed always gives the same bytes, so two runs in one test can start from
// identical data.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}
} // namespace

// Fixture for tests that need a canvas, a current layer and the engine's selection and texture
// state.
class PixelTest : public CurrentLayerTest {
protected:
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        // Starts each test with the mask off, so the weighting paths only come into play when a
        // test arms them.
        engine().selection.active = 0;
    }

    static int32_t canvas_w() { return engine().canvas.width; }
    static int32_t canvas_h() { return engine().canvas.height; }

    // Activates the mask with every pixel fully selected; tests then set single values.
    static void activate_mask()
    {
        auto& sel = engine().selection;
        sel.active = 1;
        // The plane is canvas-sized and row-major; the count is computed in 64 bits so width times
        // height cannot overflow int32.
        std::fill_n(sel.plane, int64_t(canvas_w()) * canvas_h(), uint16_t(65535));
    }
    // Indexes the selection plane as y times canvas width plus x, with no bounds check; callers
    // pass on-canvas coordinates.
    static void set_mask(int32_t x, int32_t y, uint16_t m) { engine().selection.plane[int64_t(y) * canvas_w() + x] = m; }

    // Returns a canvas-sized 8-bit texture filled with one value. An existing buffer is reused, so
    // a test can refill it many times.
    static uint8_t* make_texture(uint8_t fill)
    {
        auto& texture = engine().brushShape.texture;
        // Allocated only on first use; later calls just overwrite the existing bytes.
        if (!texture)
            texture = x_NewCharUndoReduce(int64_t(canvas_w()) * canvas_h());
        std::memset(texture, fill, size_t(canvas_w()) * canvas_h());
        return texture;
    }

    // Fills a layer by its own width and height, which need not match the canvas.
    static void fill_layer(int32_t layer, Rgba64Pixel p)
    {
        const LayerSlot& slot = engine().layers.slots[layer];
        std::fill_n(slot.pixels, int64_t(slot.width) * slot.height, p);
    }

    // Overwrites every byte of the layer's pixels, 8 bytes per pixel, with seeded noise so that
    // misplaced copies show up.
    static void randomise_layer(int32_t layer, uint32_t seed)
    {
        const LayerSlot& slot = engine().layers.slots[layer];
        const auto bytes = random_bytes(size_t(slot.width) * slot.height * 8, seed);
        std::memcpy(slot.pixels, bytes.data(), bytes.size());
    }

    // Snapshots a layer's pixels so they can be compared after later exports have changed the
    // layer.
    static std::vector<Rgba64Pixel> layer_copy(int32_t layer)
    {
        const LayerSlot& slot = engine().layers.slots[layer];
        return {slot.pixels, slot.pixels + int64_t(slot.width) * slot.height};
    }

    // Loads one RGBA32 pixel at (x, y) of the current layer.
    static void load_one(int32_t x, int32_t y, Rgba32Pixel s, bool throughMask)
    {
        // A single pixel needs a stride of 4 bytes; the last argument chooses whether the mask and
        // texture may weight the load.
        ZEP_LoadRGBA32Layer(&s, 4, kLayer, x, y, 1, 1, throughMask);
    }
};

// ---- Weights ----

TEST(LoadWeightTest, TextureAndMaskTable)
{
    // An empty optional means that plane is absent, so its pointer in WeightPlanes is null.
    struct Case {
        std::optional<uint8_t> t;
        std::optional<uint16_t> m;
        uint32_t load, alphaScale;
    };
    // Pins exact LoadWeight and AlphaScaleWeight outputs. Texture values from 128 up already give
    // the full 65535, a zero texture or zero mask gives 0, and with both planes present the
    // combined results appear in the last rows.
    const Case cases[] = {
        {{}, {}, 65535, 65535},          {0, {}, 0, 0},
        {1, {}, 767, 511},               {127, {}, 65279, 65023},
        {128, {}, 65535, 65535},         {200, {}, 65535, 65535},
        {{}, 0, 0, 0},                   {{}, 0x00FF, 0, 254},
        {{}, 0x0100, 511, 255},          {{}, 0x80FF, 33023, 33022},
        {{}, 0xFF00, 65535, 65279},      {{}, 0xFFFE, 65535, 65533},
        {{}, 65535, 65535, 65535},       {200, 0x80FF, 33023, 33022},
        {64, 0x80FF, 16640, 16510},      {0, 65535, 0, 0},
        {127, 0xFF00, 65279, 64769},
    };
    for (const Case& c : cases) {
        uint8_t t = c.t.value_or(0);
        uint16_t m = c.m.value_or(0);
        // Each case uses a one-pixel plane of width 1, read at index 0, backed by the local t and
        // m.
        WeightPlanes planes;
        planes.texture = c.t ? &t : nullptr;
        planes.mask = c.m ? &m : nullptr;
        planes.width = 1;
        // Prints -1 for an absent plane so a failing row can be identified.
        SCOPED_TRACE(::testing::Message() << "t=" << (c.t ? int(*c.t) : -1) << " m=" << (c.m ? int(*c.m) : -1));
        EXPECT_EQ(LoadWeight(planes, 0), c.load);
        EXPECT_EQ(AlphaScaleWeight(planes, 0), c.alphaScale);
    }
}

TEST_F(PixelTest, WeightPlanesFollowTheMaskFlagAndTexture)
{
    // With the selection inactive and no texture made yet, there is nothing to weight by.
    EXPECT_FALSE(weight_planes().any());
    activate_mask();
    // Activating the selection exposes the selection plane itself as the mask.
    EXPECT_EQ(weight_planes().mask, engine().selection.plane);
    engine().selection.active = 0;
    make_texture(9);
    EXPECT_TRUE(weight_planes().any());
    // Turning the flag off hides the mask even though the plane still holds data; the texture
    // alone is then enough for any().
    EXPECT_EQ(weight_planes().mask, nullptr);
}

// ---- Loading ----

TEST_F(PixelTest, UnmaskedLoadClearsTransparentPixelsUnlessAlphaIsLocked)
{
    struct Case {
        bool lockAlpha, throughMask;
        Rgba32Pixel s;
        Channels expected;
    };
    // Each source channel lands as value << 8; for example 10, 20, 30, 40 become 2560, 5120, 7680
    // and 10240.
    const Case cases[] = {
        {false, false, {{10, 20, 30, 0}}, {0, 0, 0, 0}},
        {false, true, {{10, 20, 30, 0}}, {0, 0, 0, 0}}, // flag set, but no mask or texture
        {false, false, {{10, 20, 30, 40}}, {2560, 5120, 7680, 10240}},
        {false, false, {{255, 255, 255, 255}}, {65280, 65280, 65280, 65280}},
        {true, false, {{10, 20, 30, 0}}, {2560, 5120, 7680, 1234}},
        {true, false, {{10, 20, 30, 99}}, {2560, 5120, 7680, 1234}},
    };
    for (const Case& c : cases) {
        engine().layers.slots[kLayer].lockAlpha = c.lockAlpha;
        // Setting the old alpha to 1234 lets a locked-alpha case show that the previous alpha
        // survives the load.
        put_pixel(kLayer, 3, 4, px(1, 2, 3, 1234));
        load_one(3, 4, c.s, c.throughMask);
        EXPECT_EQ(ch(get_pixel(kLayer, 3, 4)), c.expected) << "lock " << c.lockAlpha << " alpha " << int(c.s.c[3]);
    }
}

TEST_F(PixelTest, MaskedLoadFollowsTheWeightedRules)
{
    // Mask 0x80FF gives weight 33023.
    struct Case {
        uint16_t mask;
        bool lockAlpha;
        Rgba64Pixel old;
        Rgba32Pixel s;
        Channels expected;
    };
    // Old alpha 40000 is neither 0 nor full, so both the colour mixing and the alpha mixing can be
    // seen.
    const Rgba64Pixel old = px(1000, 2000, 3000, 40000);
    // The expected values equal (33023 × source<<8 + 32512 × old) >> 16, where 32512 = 65535 −
    // 33023. For red, 33023 × 25600 + 32512 × 1000 = 877900800, which shifts down to 13395. A
    // transparent source keeps the old colours and only scales alpha, giving 40000 × 32512 >> 16 =
    // 19843. An old alpha of 0 takes the full source colour.
    const Case cases[] = {
        {0x80FF, false, old, {{100, 150, 200, 128}}, {13395, 20341, 27287, 36355}},
        {0x80FF, true, old, {{100, 150, 200, 128}}, {13395, 20341, 27287, 40000}},
        {0x80FF, false, old, {{100, 150, 200, 0}}, {1000, 2000, 3000, 19843}},
        {0x80FF, false, px(1000, 2000, 3000, 0), {{100, 150, 200, 128}}, {25600, 38400, 51200, 16511}},
        {0x00FF, false, old, {{100, 150, 200, 128}}, {1000, 2000, 3000, 40000}},       // weight 0
        {65535, false, old, {{100, 150, 200, 0}}, {25600, 38400, 51200, 0}},           // weight 65535
        {65535, true, old, {{100, 150, 200, 7}}, {25600, 38400, 51200, 40000}},
    };
    // The mask is armed once; each case then rewrites just the one mask value and the one old
    // pixel it uses.
    activate_mask();
    for (const Case& c : cases) {
        engine().layers.slots[kLayer].lockAlpha = c.lockAlpha;
        set_mask(5, 6, c.mask);
        put_pixel(kLayer, 5, 6, c.old);
        load_one(5, 6, c.s, true);
        EXPECT_EQ(ch(get_pixel(kLayer, 5, 6)), c.expected) << "mask " << c.mask << " lock " << c.lockAlpha;
    }
    // Without the flag the mask is ignored.
    engine().layers.slots[kLayer].lockAlpha = 0;
    set_mask(5, 6, 0);
    load_one(5, 6, {{1, 2, 3, 4}}, false);
    // With the mask value at 0 a masked load would change nothing, so the full replacement proves
    // the flag was honoured.
    EXPECT_EQ(ch(get_pixel(kLayer, 5, 6)), (Channels{256, 512, 768, 1024}));
}

TEST_F(PixelTest, TextureAloneWeightsTheLoad)
{
    // A texture value of 200 is fully open everywhere except the two pixels set next.
    uint8_t* texture = make_texture(200);
    texture[7 * kWidth + 8] = 0; // closed
    texture[7 * kWidth + 9] = 1; // weight 767
    fill_layer(kLayer, px(0, 0, 0, 0));
    const std::vector<Rgba32Pixel> row(3, {{255, 255, 255, 255}});
    ZEP_LoadRGBA32Into(row.data(), 12, kLayer, 7, 7, 3, 1);
    EXPECT_EQ(ch(get_pixel(kLayer, 7, 7)), (Channels{65280, 65280, 65280, 65280}));
    EXPECT_EQ(ch(get_pixel(kLayer, 8, 7)), (Channels{0, 0, 0, 0}));
    // The colours stay full while only alpha is scaled: weight 767 applied to 65280 is expected to
    // give (767 × 255) >> 8 = 764.
    EXPECT_EQ(ch(get_pixel(kLayer, 9, 7)), (Channels{65280, 65280, 65280, (767 * 255) >> 8}));
}

TEST_F(PixelTest, Rgb24LoadsAndReversedLoad)
{
    put_pixel(kLayer, 0, 0, px(9, 9, 9, 4321));
    const std::vector<uint8_t> one = {1, 2, 3};
    // A one-by-one load writes the bytes in reversed channel order (1, 2, 3 become 768, 512, 256)
    // and makes alpha fully opaque.
    ZEP_Load(one.data(), 3, 1, 1);
    EXPECT_EQ(ch(get_pixel(kLayer, 0, 0)), (Channels{768, 512, 256, 65535}));
    EXPECT_EQ(ch(get_pixel(kLayer, 1, 0)), (Channels{0, 0, 0, 0})); // outside width 1

    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 0);
    rgb[0] = 1, rgb[1] = 2, rgb[2] = 3;
    rgb[3] = 30, rgb[4] = 60, rgb[5] = 91;
    put_pixel(kLayer, 0, 0, px(9, 9, 9, 4321));
    put_pixel(kLayer, 1, 0, px(1000, 2000, 3000, 777));
    // RGB24 loads replace only the colours; the old alpha 4321 stays.
    ZEP_LoadRGB24(rgb.data(), kWidth * 3, 0);
    EXPECT_EQ(ch(get_pixel(kLayer, 0, 0)), (Channels{256, 512, 768, 4321}));

    // Alpha from the mean, or through the mask from the first byte only.
    ZEP_LoadRGB24ToAlpha(rgb.data(), kWidth * 3, 0);
    // Unmasked, alpha is the mean of the three bytes: (1 + 2 + 3) / 3 = 2 and (30 + 60 + 91) / 3 =
    // 60, each shifted left by 8.
    EXPECT_EQ(get_pixel(kLayer, 0, 0).c[3], 2 << 8);
    EXPECT_EQ(get_pixel(kLayer, 1, 0).c[3], 60 << 8);
    activate_mask();
    // A mask value of 0x8000 is expected to give weight 32767, as the comment on the next check
    // states.
    set_mask(1, 0, 0x8000);
    put_pixel(kLayer, 1, 0, px(1000, 2000, 3000, 777));
    ZEP_LoadRGB24ToAlpha(rgb.data(), kWidth * 3, 1);
    EXPECT_EQ(get_pixel(kLayer, 0, 0).c[3], 1 << 8);                                          // full weight
    // That is (32767 × 30 + (32768 × 777 >> 8)) >> 8 = (983010 + 99456) >> 8 = 4228.
    EXPECT_EQ(get_pixel(kLayer, 1, 0).c[3], ((32767 * 30) + ((32768 * 777) >> 8)) >> 8); // weight 32767

    // RGB24 through a half-selected mask mixes the colours and keeps alpha.
    put_pixel(kLayer, 1, 0, px(1000, 2000, 3000, 777));
    set_mask(1, 0, 0x80FF);
    ZEP_LoadRGB24(rgb.data(), kWidth * 3, 1);
    // The colours use weight 33023 and its complement 32512, with the source byte unshifted and
    // the old value shifted down by 8; alpha 777 stays.
    EXPECT_EQ(ch(get_pixel(kLayer, 1, 0)),
              (Channels{uint16_t(((33023 * 30) + ((32512 * 1000) >> 8)) >> 8), uint16_t(((33023 * 60) + ((32512 * 2000) >> 8)) >> 8),
                        uint16_t(((33023 * 91) + ((32512 * 3000) >> 8)) >> 8), 777}));
}

TEST_F(PixelTest, LoadRectangleIsCutToTheLayer)
{
    struct Case {
        int32_t x, y, w, h;
    };
    // The cases cover rectangles that hang over each edge, lie fully outside, or have zero width.
    // The extremes at INT32_MAX and INT32_MIN would overflow a plain x + w.
    const Case cases[] = {{-3, -2, 6, 5}, {60, 45, 10, 10}, {-5, 10, 100, 2}, {10, -50, 2, 100}, {64, 0, 5, 5},
                          {0, 48, 5, 5},  {-10, 0, 10, 5},  {0, 0, 0, 5},     {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                          {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        fill_layer(kLayer, px(1, 1, 1, 1));
        // The size is capped at 200 so the extreme cases do not try to allocate gigabytes; they
        // still lie fully off the layer.
        const int32_t w = std::min(c.w, 200), h = std::min(c.h, 200);
        // Each source pixel names its own position so a misplaced copy shows.
        std::vector<Rgba32Pixel> src(size_t(std::max(w, 0)) * std::max(h, 0) + 1);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t q = 0; q < w; ++q)
                src[size_t(r) * w + q] = {{uint8_t(q), uint8_t(r), 7, 255}};
        // The last argument 0 makes the load unmasked.
        ZEP_LoadRGBA32Layer(src.data(), w * 4, kLayer, c.x, c.y, w, h, 0);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Computed in 64 bits so that c.x + w cannot wrap for the INT32_MAX case.
                const bool inside = int64_t(x) >= c.x && int64_t(x) < int64_t(c.x) + w && int64_t(y) >= c.y && int64_t(y) < int64_t(c.y) + h;
                // Source pixel q holds column q, so a correctly placed pixel at layer column x
                // reads (x − c.x) << 8. Alpha 255 becomes 65280.
                const Channels expected = inside ? Channels{uint16_t((x - c.x) << 8), uint16_t((y - c.y) << 8), 7 << 8, 65280}
                                                 : Channels{1, 1, 1, 1};
                ASSERT_EQ(ch(get_pixel(kLayer, x, y)), expected) << "at " << x << "," << y;
            }
    }
}

// ---- Reading out ----

TEST_F(PixelTest, ReadOutsKeepTheHighBytesAndTheStride)
{
    randomise_layer(kLayer, 5);
    // Each stride gets extra bytes on the end of every row so that a write past a row's pixels
    // would be caught by the padding checks.
    const int32_t stride32 = kWidth * 4 + 8, stride24 = kWidth * 3 + 5, stride64 = kWidth * 8 + 16;
    std::vector<uint8_t> out32(size_t(stride32) * kHeight, 0xAB), out24(size_t(stride24) * kHeight, 0xAB),
        alpha24(size_t(stride24) * kHeight, 0xAB), out64(size_t(stride64) * kHeight, 0xAB);
    ZEP_GetRGBA32(out32.data(), stride32);
    ZEP_GetRGB24Layer(out24.data(), stride24, kLayer);
    // Writes the layer's alpha high byte into all three channels of each 24-bit pixel, as the loop
    // below checks.
    ZEP_GetRGB24FromAlpha(alpha24.data(), stride24);
    ZEP_GetRGBA64Layer(out64.data(), stride64, kLayer);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const Rgba64Pixel p = get_pixel(kLayer, x, y);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out32[size_t(y) * stride32 + 4 * x + k], p.c[k] >> 8);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(out24[size_t(y) * stride24 + 3 * x + k], p.c[k] >> 8);
                ASSERT_EQ(alpha24[size_t(y) * stride24 + 3 * x + k], p.c[3] >> 8);
            }
            // The 64-bit read-out is expected to be the raw 8 bytes of the pixel, with no
            // shifting.
            ASSERT_EQ(std::memcmp(&out64[size_t(y) * stride64 + 8 * x], &p, 8), 0);
        }
        // The padding at the end of each row is left alone.
        EXPECT_EQ(out32[size_t(y) * stride32 + kWidth * 4], 0xAB);
        EXPECT_EQ(out24[size_t(y) * stride24 + kWidth * 3], 0xAB);
        EXPECT_EQ(out64[size_t(y) * stride64 + kWidth * 8], 0xAB);
    }

    // Raw data goes back unchanged, by strided copy and by layer data.
    ZEP_CreateLayer(3, kWidth, kHeight);
    // A strided 64-bit set into a fresh layer must reproduce the source layer byte for byte.
    ZEP_SetRGBA64Layer(out64.data(), stride64, 3);
    EXPECT_EQ(std::memcmp(layer_copy(3).data(), layer_copy(kLayer).data(), size_t(kWidth) * kHeight * 8), 0);
    std::vector<Rgba64Pixel> data(size_t(kWidth) * kHeight);
    ZEP_GetLayerData(data.data(), kLayer);
    ZEP_CreateLayer(4, kWidth, kHeight);
    ZEP_SetLayerData(data.data(), 4);
    ZEP_CreateLayer(5, kWidth, kHeight);
    // The chain from packed layer data into layer 4 and then into layer 5 must also preserve every
    // byte.
    ZEP_CopyLayerData(4, 5);
    EXPECT_EQ(std::memcmp(layer_copy(5).data(), layer_copy(kLayer).data(), size_t(kWidth) * kHeight * 8), 0);
}

TEST_F(PixelTest, Rgba64RectangleIsCutToTheLayer)
{
    randomise_layer(kLayer, 6);
    // Taken unclipped, this rectangle would read outside the layer; the copy keeps only the inside,
    // placed where the asked-for rectangle puts it.
    const int32_t x = -2, y = 45, w = 5, h = 6;
    // The value 7 marks output cells that fall outside the layer and must be left as they were.
    std::vector<Rgba64Pixel> out(size_t(w) * h, px(7, 7, 7, 7));
    ZEP_GetRGBA64LayerRect(out.data(), w * 8, kLayer, x, y, w, h);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t q = 0; q < w; ++q) {
            // With x = −2 and y = 45 on a 48-row layer, columns 0 and 1 and rows 48 to 50 of the
            // request are outside.
            const bool inside = x + q >= 0 && y + r < kHeight;
            EXPECT_EQ(ch(out[size_t(r) * w + q]), (inside ? ch(get_pixel(kLayer, x + q, y + r)) : Channels{7, 7, 7, 7}));
        }
}

TEST_F(PixelTest, Rgba64RectToRgba32KeepsTheEdgeRuleAndStaysInside)
{
    // A canvas-high source whose pixels name their own column and row.
    auto source = [](int32_t width) {
        std::vector<Rgba64Pixel> src(size_t(width) * kHeight);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = px(uint16_t((i % width) << 8), uint16_t((i / width) << 8), 0, 0xFFFF);
        return src;
    };
    struct Case {
        int32_t x, y, w, h, sourceWidth;
        int32_t x0, y0, cols, rows; // expected copy
        int32_t rowPixels;          // destination row length: the width after the edge rule
    };
    // Each row gives the request, then the area expected to be copied and the row length of the
    // destination. A request reaching the right and bottom edges copies one column and one row
    // fewer. When the source is narrower than asked, the destination rows keep the asked width.
    const Case cases[] = {
        {0, 0, kWidth, kHeight, kWidth, 0, 0, kWidth - 1, kHeight - 1, kWidth - 1}, // touching the edges loses a column and a row
        {2, 3, 10, 5, kWidth, 2, 3, 10, 5, 10},
        {-4, -1, 10, 5, kWidth, 0, 0, 10, 5, 10}, // negative corner moves to 0, size kept
        {60, 0, 10, 2, kWidth, 60, 0, 3, 2, 3},
        {0, 0, 40, 2, 30, 0, 0, 30, 2, 40}, // source narrower than asked: its columns only, rows as asked
        {kWidth, 0, 4, 4, kWidth, 0, 0, 0, 0, 0},
        {0, kHeight, 4, 4, kWidth, 0, 0, 0, 0, 0}, // a negative row count copies nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        const auto src = source(c.sourceWidth);
        // The four spare pixels past w × h act as a guard that must stay at 9.
        std::vector<Rgba32Pixel> dst(size_t(c.w) * c.h + 4, Rgba32Pixel{{9, 9, 9, 9}});
        ZEP_RGBA64RectToRGBA32(src.data(), c.x, c.y, c.w, c.h, c.sourceWidth, 0, dst.data());
        for (int32_t r = 0; r < c.rows; ++r)
            for (int32_t q = 0; q < c.rowPixels; ++q) {
                const Rgba32Pixel p = dst[size_t(r) * c.rowPixels + q];
                if (q >= c.cols) {
                    // Destination cells past the source's width exist in the layout but must stay
                    // untouched.
                    ASSERT_EQ(p.c[0], 9) << "column past the source at " << q << "," << r;
                    continue;
                }
                ASSERT_EQ(p.c[0], c.x0 + q);
                ASSERT_EQ(p.c[1], c.y0 + r);
            }
        // The pixel just after the last copied row must still be the marker.
        EXPECT_EQ(dst[size_t(c.rows) * c.rowPixels].c[0], 9);
    }

    // The 24-bit form has no edge rule; it keeps the asked-for layout and copies what exists.
    const auto src = source(kWidth);
    std::vector<uint8_t> rgb(4 * 3 * 2, 0xEE);
    // Starting two columns from the right edge, only two of the four asked-for columns exist. The
    // red byte carries the column number, and a return of 1 means the copy ran.
    EXPECT_EQ(ZEP_RGBA64RectToRGBA24(src.data(), kWidth - 2, 0, 4, 2, kWidth, 0, rgb.data()), 1);
    EXPECT_EQ(rgb[0], kWidth - 2);
    EXPECT_EQ(rgb[3], kWidth - 1);
    // The third pixel of row 0 lies past the source, so its bytes keep the 0xEE fill.
    EXPECT_EQ(rgb[6], 0xEE);
    // Row 1 starts at byte 12 (4 pixels × 3 bytes); this reads the green byte of its second pixel,
    // which carries the row number 1.
    EXPECT_EQ(rgb[12 + 3 + 1], 1);
    // A null source is rejected with 0.
    EXPECT_EQ(ZEP_RGBA64RectToRGBA24(nullptr, 0, 0, 4, 2, kWidth, 0, rgb.data()), 0);
}

TEST_F(PixelTest, HostConversions)
{
    const std::vector<uint8_t> rgb = {10, 20, 31, 200, 100, 0};
    std::vector<Rgba32Pixel> rgba = {{{0, 0, 0, 77}}, {{0, 0, 0, 88}}};
    // The colours are copied into the RGBA buffer while the existing alphas 77 and 88 stay.
    ZEP_RGBToRGBA(rgba.data(), 2, 1, rgb.data());
    EXPECT_EQ(std::memcmp(rgba.data(), "\x0a\x14\x1f\x4d\xc8\x64\x00\x58", 8), 0);
    ZEP_RGBToRGBAlpha(rgba.data(), 2, 1, rgb.data());
    EXPECT_EQ(rgba[0].c[3], 20); // 61 / 3
    // The mean of 200, 100 and 0 is 100.
    EXPECT_EQ(rgba[1].c[3], 100);
    std::vector<uint8_t> back(6);
    ZEP_RGBAToRGB(back.data(), 2, 1, rgba.data());
    EXPECT_EQ(back, rgb);
    ZEP_RGBAlphaToRGB(back.data(), 2, 1, rgba.data());
    // Turning alpha back into RGB repeats the alpha byte in all three channels.
    EXPECT_EQ(back, (std::vector<uint8_t>{20, 20, 20, 100, 100, 100}));

    // Strided 16-bit rows into 8 bits: the source pointer is the first pixel, x and y ignored.
    const std::vector<Rgba64Pixel> src = {px(0x1234, 0x5678, 0x9ABC, 0xDEF0), px(1, 2, 3, 4), px(0xFF00, 0, 0x0100, 0x8000),
                                          px(5, 5, 5, 5)};
    std::vector<uint8_t> out32(2 * 5, 0), out24(2 * 4, 0);
    // A source stride of 16 bytes covers two pixels, so the two rows read src[0] and src[2]. The
    // destination stride of 5 leaves byte 4 of each row untouched at 0.
    ZEP_GetRGBA32FromRGBA64Rect(out32.data(), 5, src.data(), 16, 50, 50, 1, 2);
    EXPECT_EQ(out32, (std::vector<uint8_t>{0x12, 0x56, 0x9A, 0xDE, 0, 0xFF, 0, 1, 0x80, 0}));
    ZEP_GetRGB24FromRGBA64Rect(out24.data(), 4, src.data(), 16, 0, 0, 1, 2);
    EXPECT_EQ(out24, (std::vector<uint8_t>{0x12, 0x56, 0x9A, 0, 0xFF, 0, 1, 0}));

    // The engine's packed converters: alpha shifts like the colours, so 255 becomes 65280.
    const std::vector<Rgba32Pixel> packed = {{{255, 0, 1, 255}}, {{128, 64, 32, 0}}};
    std::vector<Rgba64Pixel> wide(2);
    rgba32_to_rgba64(packed.data(), wide.data(), 1, 2);
    EXPECT_EQ(ch(wide[0]), (Channels{65280, 0, 256, 65280}));
    EXPECT_EQ(ch(wide[1]), (Channels{32768, 16384, 8192, 0}));
    // Setting the low byte of red to 0xFF must not change the narrowed result, since only the high
    // byte is kept: 0x80FF still gives 128.
    wide[1].c[0] |= 0xFF;
    std::vector<Rgba32Pixel> narrow(2);
    rgba64_to_rgba32(wide.data(), narrow.data(), 2, 1);
    EXPECT_EQ(std::memcmp(narrow.data(), packed.data(), 8), 0);
}

// ---- Compressed transfer ----

TEST_F(PixelTest, CompressedTransferRoundTripsAndRejectsDamage)
{
    fill_layer(kLayer, px(0x1200, 0x3400, 0x5600, 0x7800));
    put_pixel(kLayer, 3, 3, px(0xAB00, 0xCD00, 0xEF00, 0x00FF)); // alpha high byte 0: loads as transparent black
    // The capacity is the deflate bound for 4 bytes per pixel, so the compressed block always
    // fits.
    const size_t capacity = deflate_bound(size_t(kWidth) * kHeight * 4);
    std::vector<uint8_t> block(capacity);
    const int32_t length = ZEP_GetRGBA32LayerCompressed(block.data(), 0, int32_t(capacity), kLayer, 6);
    ASSERT_GT(length, 0);
    // A capacity of 8 bytes cannot hold the stream, so the call returns 0 instead of writing a
    // partial block.
    EXPECT_EQ(ZEP_GetRGBA32LayerCompressed(block.data(), 0, 8, kLayer, 6), 0); // does not fit
    EXPECT_EQ(ZEP_GetRGBA32LayerCompressed(block.data(), 0, int32_t(capacity), 7, 6), 0); // no layer

    ASSERT_EQ(ZEP_CreateLayer(3, kWidth, kHeight), 1);
    // The same block is encoded again, with length taken from the first call, before it is decoded
    // into the new layer.
    ZEP_GetRGBA32LayerCompressed(block.data(), 0, int32_t(capacity), kLayer, 6);
    ZEP_LoadRGBA32LayerCompressed(block.data(), 0, length, 3);
    EXPECT_EQ(ch(get_pixel(3, 0, 0)), (Channels{0x1200, 0x3400, 0x5600, 0x7800}));
    // The pixel whose alpha high byte was 0 comes back as transparent black, not as its stored
    // colours.
    EXPECT_EQ(ch(get_pixel(3, 3, 3)), (Channels{0, 0, 0, 0}));
    EXPECT_EQ(ch(get_pixel(3, kWidth - 1, kHeight - 1)), (Channels{0x1200, 0x3400, 0x5600, 0x7800}));

    // Damaged, cut-off or empty blocks, and a layer of another size, load nothing.
    fill_layer(3, px(1, 2, 3, 4));
    std::vector<uint8_t> damaged(block.begin(), block.begin() + length);
    // Flipping two bytes in the middle of the stream damages the compressed data so that it no
    // longer decodes.
    damaged[length / 2] ^= 0x5A;
    damaged[length / 2 + 1] ^= 0xA5;
    ZEP_LoadRGBA32LayerCompressed(damaged.data(), 0, length, 3);
    ZEP_LoadRGBA32LayerCompressed(block.data(), 0, length / 2, 3);
    ZEP_LoadRGBA32LayerCompressed(block.data(), 0, 0, 3);
    ZEP_LoadRGBA32LayerCompressed(nullptr, 0, length, 3);
    // Layer 4 is half as wide as the encoded one, so the block does not match its size.
    ASSERT_EQ(ZEP_CreateLayer(4, kWidth / 2, kHeight), 1);
    fill_layer(4, px(1, 2, 3, 4));
    ZEP_LoadRGBA32LayerCompressed(block.data(), 0, length, 4);
    for (int layer : {3, 4})
        for (const Rgba64Pixel& p : layer_copy(layer))
            ASSERT_EQ(ch(p), (Channels{1, 2, 3, 4}));

    // Without a temporary buffer nothing is compressed.
    set_heap_failure_hook([](size_t) { return true; });
    EXPECT_EQ(ZEP_GetRGBA32LayerCompressed(block.data(), 0, int32_t(capacity), kLayer, 6), 0);
}

// ---- Clearing ----

TEST_F(PixelTest, ClearsAndMaskedClears)
{
    // Only the low byte of each argument counts, so 0x104 gives alpha 4 << 8 = 1024.
    ZEP_Clear(1, 2, 3, 0x104); // low bytes only
    EXPECT_EQ(ch(get_pixel(kLayer, kWidth - 1, kHeight - 1)), (Channels{256, 512, 768, 1024}));
    ZEP_ClearLayer(kLayer, 255, 0, 0, 255);
    EXPECT_EQ(ch(get_pixel(kLayer, 0, 0)), (Channels{65280, 0, 0, 65280}));

    // Masked: full selection sets, half mixes the colours and makes the pixel opaque, none keeps.
    fill_layer(kLayer, px(1000, 2000, 3000, 5));
    activate_mask();
    // Pixel 0 stays fully selected from activate_mask, pixel 1 is half selected and pixel 2 is
    // unselected.
    set_mask(1, 0, 0x8000);
    set_mask(2, 0, 0);
    ZEP_ClearMasked(0, 0, 0, 0);
    EXPECT_EQ(ch(get_pixel(kLayer, 0, 0)), (Channels{0, 0, 0, 0}));
    // Half selection scales the old colours, with 1000 × 32767 >> 16 = 499, and sets alpha to
    // 65535.
    EXPECT_EQ(ch(get_pixel(kLayer, 1, 0)), (Channels{499, 999, 1499, 65535}));
    EXPECT_EQ(ch(get_pixel(kLayer, 2, 0)), (Channels{1000, 2000, 3000, 5}));

    // Masked-alpha clear goes through the load, so the alpha lock holds.
    fill_layer(kLayer, px(1000, 2000, 3000, 5));
    engine().layers.slots[kLayer].lockAlpha = 1;
    ZEP_ClearMaskedAlpha(10, 20, 30, 40);
    // The colours load as 10 << 8 and so on, but the lock keeps alpha at 5.
    EXPECT_EQ(ch(get_pixel(kLayer, 0, 0)), (Channels{2560, 5120, 7680, 5}));
    EXPECT_EQ(ch(get_pixel(kLayer, 2, 0)), (Channels{1000, 2000, 3000, 5}));
    engine().selection.active = 0;
    engine().layers.slots[kLayer].lockAlpha = 0;
    ZEP_ClearMaskedAlpha(10, 20, 30, 40);
    // With the selection off and the lock released, pixel 2 takes the full values, including alpha
    // 40 << 8.
    EXPECT_EQ(ch(get_pixel(kLayer, 2, 0)), (Channels{2560, 5120, 7680, 10240}));

    // Host buffers: canvas-sized with a stride, and packed.
    const int32_t stride = kWidth * 8 + 8;
    std::vector<uint8_t> host64(size_t(stride) * kHeight, 0xCC);
    ZEP_ClearRGBA64(host64.data(), stride, 1, 2, 3, 65535);
    Rgba64Pixel last;
    std::memcpy(&last, &host64[size_t(kHeight - 1) * stride + (kWidth - 1) * 8], 8);
    EXPECT_EQ(ch(last), (Channels{1, 2, 3, 65535}));
    // The last byte of the first row's stride is padding and must keep 0xCC.
    EXPECT_EQ(host64[size_t(stride) - 1], 0xCC);
    std::vector<Rgba32Pixel> host32(size_t(kWidth) * kHeight + 1, Rgba32Pixel{{0, 0, 0, 0}});
    ZEP_ClearRGBA32(host32.data(), kWidth * 4, 9, 8, 7, 6);
    EXPECT_EQ(host32[size_t(kWidth) * kHeight - 1].c[0], 9);
    // The guard element past the canvas-sized area stays 0.
    EXPECT_EQ(host32[size_t(kWidth) * kHeight].c[0], 0);
    // A 3 × 1 clear writes indices 0 to 2 only, so index 3 keeps the alpha 6 from the previous
    // clear.
    ZEP_ClearRGBA32Buf(host32.data(), 3, 1, 1, 2, 3, 4);
    EXPECT_EQ(host32[2].c[3], 4);
    EXPECT_EQ(host32[3].c[3], 6);
}

// ---- Alpha adjustments ----

TEST(AlphaAdjustTest, PreAndPostFilters)
{
    struct Case32 {
        Rgba32Pixel in, pre, post;
    };
    // Pre-filter multiplies the colours by alpha / 255; post-filter divides by it and caps at 255.
    // For example 200 × 255 / 128 is capped at 255, and 50 × 255 / 128 gives 99. Alpha 0 and alpha
    // 255 leave the pixel as it was.
    const Case32 cases32[] = {
        {{{100, 100, 100, 254}}, {{100, 100, 100, 254}}, {{100, 100, 100, 255}}}, // 101 × 254 / 255 = 100.6
        {{{200, 50, 0, 128}}, {{100, 25, 0, 128}}, {{255, 99, 0, 128}}},
        {{{9, 9, 9, 0}}, {{9, 9, 9, 0}}, {{9, 9, 9, 0}}},
        {{{9, 9, 9, 255}}, {{9, 9, 9, 255}}, {{9, 9, 9, 255}}},
    };
    for (const Case32& c : cases32) {
        Rgba32Pixel p = c.in;
        ZEP_AdjustRGBA32PreFilter(&p, 1, 1);
        EXPECT_EQ(std::memcmp(&p, &c.pre, 4), 0) << int(c.in.c[0]) << " " << int(p.c[0]);
        p = c.in;
        ZEP_AdjustRGBA32PostFilter(&p, 1, 1);
        EXPECT_EQ(std::memcmp(&p, &c.post, 4), 0) << int(c.in.c[0]) << " " << int(p.c[0]);
    }

    Rgba64Pixel p = px(65535, 30000, 1, 32768);
    ZEP_AdjustRGBA64PreFilter(&p, 1, 1);
    // 30000 × 32768 / 65535 gives 15000, and 1 rounds down to 0.
    EXPECT_EQ(ch(p), (Channels{32768, 15000, 0, 32768}));
    ZEP_AdjustRGBA64PostFilter(&p, 1, 1);
    // The round trip does not recover the input: 15000 × 65535 / 32768 = 29999.5 gives 29999, and
    // the 1 stays lost as 0.
    EXPECT_EQ(ch(p), (Channels{65535, 29999, 0, 32768}));
    Rgba64Pixel clear = px(5, 6, 7, 0);
    ZEP_AdjustRGBA64PostFilter(&clear, 1, 1);
    // Alpha 0 leaves the colours as they were instead of dividing by zero.
    EXPECT_EQ(ch(clear), (Channels{5, 6, 7, 0}));
}

TEST_F(PixelTest, AlphaCompAndMaskScalingOfHostBuffers)
{
    std::vector<Rgba32Pixel> canvas(size_t(kWidth) * kHeight, Rgba32Pixel{{100, 200, 50, 128}});
    // Only the low byte of the flag counts; 0x100 has a low byte of 0 and therefore changes
    // nothing.
    ZEP_AdjustRGBA32ForAlphaComp(0x100, canvas.data()); // low byte 0: off
    EXPECT_EQ(canvas[0].c[0], 100);
    ZEP_AdjustRGBA32ForAlphaComp(1, canvas.data());
    EXPECT_EQ(std::memcmp(&canvas[0], "\xc7\xff\x63\x80", 4), 0);

    // Nothing without mask or texture; with them alpha scales, only over the canvas.
    std::vector<Rgba32Pixel> buf(4 * 3, Rgba32Pixel{{1, 1, 1, 255}});
    // A 4 × 3 rectangle whose corner is at (kWidth − 2, kHeight − 1), so only its first two pixels
    // are on the canvas.
    ZEP_AdjustRGBA32RectByMaskAndTexture(buf.data(), kWidth - 2, kHeight - 1, 4, 3);
    EXPECT_EQ(buf[0].c[3], 255);
    activate_mask();
    set_mask(kWidth - 1, kHeight - 1, 0x8000);
    ZEP_AdjustRGBA32RectByMaskAndTexture(buf.data(), kWidth - 2, kHeight - 1, 4, 3);
    EXPECT_EQ(buf[0].c[3], 255);        // fully selected
    // Index 1 is pixel (kWidth − 1, kHeight − 1), where the mask value 0x8000 was set.
    EXPECT_EQ(buf[1].c[3], 127);        // 255 × 32767 / 65535
    EXPECT_EQ(buf[2].c[3], 255);        // off the canvas
    // Index 4 is on the rectangle's second row, at y = kHeight, below the canvas.
    EXPECT_EQ(buf[4].c[3], 255);        // off the canvas
    std::vector<Rgba32Pixel> whole(size_t(kWidth) * 2, Rgba32Pixel{{1, 1, 1, 200}});
    engine().selection.active = 0;
    // Switches the mask off so that only the texture weights this whole-buffer call.
    make_texture(64); // weight 32767
    ZEP_AdjustRGBA32ByMaskAndTexture(whole.data(), kWidth, 2);
    // 200 × 32767 / 65535 is just under 100 and truncates to 99.
    EXPECT_EQ(whole[size_t(kWidth) * 2 - 1].c[3], 99);
}

// ---- Run-length lines ----

TEST(RleTest, LongRunsSplitAt255)
{
    std::vector<Rgba64Pixel> row(300, px(0x12FF, 0x3400, 0x56AB, 0xFF01));
    std::vector<uint8_t> stream(300 * 5);
    // 300 equal pixels split into a run of 255 and a run of 45. Each record is a count byte
    // followed by four high bytes, which gives 10 bytes.
    ASSERT_EQ(ZEP_RLECompressRGBA64ToRGBA32(row.data(), stream.data(), 300), 10);
    EXPECT_EQ(std::memcmp(stream.data(), "\xff\x12\x34\x56\xff\x2d\x12\x34\x56\xff", 10), 0);
    std::vector<Rgba64Pixel> back(300);
    ZEP_RLEUncompressRGBA32ToRGBA64(stream.data(), back.data(), 300);
    for (const Rgba64Pixel& p : back)
        ASSERT_EQ(ch(p), (Channels{0x1200, 0x3400, 0x5600, 0xFF00}));

    // A count of 1 writes one run; a line of no pixels has no first pixel to read, so a count
    // of 0, like a negative count or null, writes nothing.
    stream.assign(stream.size(), 0xEE);
    EXPECT_EQ(ZEP_RLECompressRGBA64ToRGBA32(row.data(), stream.data(), 0), 0);
    EXPECT_EQ(ZEP_RLECompressG16ToG8(&row[0].c[0], stream.data(), 0), 0);
    EXPECT_EQ(stream[0], 0xEE);
    // A single grey pixel takes two bytes: the count and the value.
    EXPECT_EQ(ZEP_RLECompressG16ToG8(&row[0].c[0], stream.data(), 1), 2);
    EXPECT_EQ(ZEP_RLECompressG16ToG8(&row[0].c[0], stream.data(), -1), 0);
    EXPECT_EQ(ZEP_RLECompressRGBA64ToRGBA32(nullptr, stream.data(), 3), 0);
}

TEST(RleTest, RandomLinesRoundTrip)
{
    std::mt19937 rng(42);
    for (int line = 0; line < 20; ++line) {
        // Runs of random length, up to well past 255, with noise in the low bytes.
        std::vector<Rgba64Pixel> rgba;
        std::vector<uint16_t> grey;
        // Lines of 1 to 2000 pixels; the runs alternate at random between short ones of 1 to 3
        // pixels and long ones of up to 600.
        const int32_t n = 1 + int32_t(rng() % 2000);
        while (int32_t(rgba.size()) < n) {
            const uint32_t length = 1 + rng() % (rng() % 2 ? 600 : 3);
            const uint32_t value = rng();
            for (uint32_t i = 0; i < length && int32_t(rgba.size()) < n; ++i) {
                const uint32_t noise = rng();
                // Each channel's high byte comes from the run's value and its low byte from noise.
                // Only the high bytes must match after the round trip, which checks that the
                // encoder compares high bytes only.
                rgba.push_back(px(uint16_t((value & 0xFF00) | (noise & 0xFF)), uint16_t(((value >> 8) & 0xFF00) | ((noise >> 8) & 0xFF)),
                                  uint16_t(((value >> 16) & 0xFF00) | ((noise >> 16) & 0xFF)), uint16_t((value >> 24) << 8)));
                grey.push_back(uint16_t((value & 0xFF00) | (noise & 0xFF)));
            }
        }
        // At most 5 bytes per pixel even if every run has length 1.
        std::vector<uint8_t> stream(size_t(n) * 5);
        const int32_t bytes = ZEP_RLECompressRGBA64ToRGBA32(rgba.data(), stream.data(), n);
        // Every RGBA record is 5 bytes, so a total that is not a multiple of 5 means a broken
        // stream.
        ASSERT_EQ(bytes % 5, 0);
        std::vector<Rgba64Pixel> back(n);
        // The decoder gets a buffer of exactly the encoded bytes: it must not read further.
        std::vector<uint8_t> exact(stream.begin(), stream.begin() + bytes);
        ZEP_RLEUncompressRGBA32ToRGBA64(exact.data(), back.data(), n);
        for (int32_t i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(back[i].c[k], rgba[i].c[k] & 0xFF00) << "line " << line << " pixel " << i;

        const int32_t greyBytes = ZEP_RLECompressG16ToG8(grey.data(), stream.data(), n);
        // Grey records are 2 bytes: a count and a value.
        ASSERT_EQ(greyBytes % 2, 0);
        std::vector<uint8_t> exactGrey(stream.begin(), stream.begin() + greyBytes);
        std::vector<uint16_t> greyBack(n);
        ZEP_RLEUncompressG8ToG16(exactGrey.data(), greyBack.data(), n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(greyBack[i], grey[i] & 0xFF00);
    }
}

TEST(RleTest, DecoderStaysWithinCountAndRuns)
{
    // A run longer than what is left is cut; nothing past n is written.
    const std::vector<uint8_t> longRun = {200, 7};
    std::vector<uint16_t> grey(6, 0xAAAA);
    ZEP_RLEUncompressG8ToG16(longRun.data(), grey.data(), 5);
    // A run of 200 into a line of 5 fills exactly five entries, and the sixth keeps 0xAAAA.
    EXPECT_EQ(grey, (std::vector<uint16_t>{0x0700, 0x0700, 0x0700, 0x0700, 0x0700, 0xAAAA}));

    // Runs of length 0 write nothing, and no more than n runs are read (2n bytes here).
    const std::vector<uint8_t> zeros = {0, 1, 1, 2, 0, 3};
    std::vector<uint16_t> out(3, 0xAAAA);
    ZEP_RLEUncompressG8ToG16(zeros.data(), out.data(), 3);
    // With n = 3 the decoder reads the records (0, 1), (1, 2) and (0, 3). Only the middle one
    // writes anything, so entries 1 and 2 stay unchanged.
    EXPECT_EQ(out, (std::vector<uint16_t>{0x0200, 0xAAAA, 0xAAAA}));

    const std::vector<uint8_t> rgbaZeros = {0, 1, 1, 1, 1, 0, 2, 2, 2, 2};
    std::vector<Rgba64Pixel> pixels(2, px(9, 9, 9, 9));
    ZEP_RLEUncompressRGBA32ToRGBA64(rgbaZeros.data(), pixels.data(), 2);
    EXPECT_EQ(ch(pixels[0]), (Channels{9, 9, 9, 9}));
    ZEP_RLEUncompressRGBA32ToRGBA64(nullptr, pixels.data(), 2);
    // A null stream and a negative count must both leave the pixels as they were.
    ZEP_RLEUncompressRGBA32ToRGBA64(rgbaZeros.data(), pixels.data(), -4);
    EXPECT_EQ(ch(pixels[1]), (Channels{9, 9, 9, 9}));
}

TEST_F(PixelTest, LayerLinesRoundTrip)
{
    randomise_layer(kLayer, 11);
    // Forty equal pixels make at least one long run within the random row.
    for (int32_t x = 0; x < 40; ++x)
        put_pixel(kLayer, x, 7, px(0x0100, 0x0200, 0x0300, 0x0400));
    std::vector<uint8_t> stream(size_t(kWidth) * 5);
    const int32_t bytes = ZEP_GetRGBA32LayerLineRLE(stream.data(), kLayer, 7);
    ASSERT_GE(bytes, 5);
    ASSERT_EQ(ZEP_CreateLayer(3, kWidth, kHeight), 1);
    // Decoding into another row of another layer shows that the stream carries no position of its
    // own.
    ZEP_PutRGBA32LayerLineRLE(stream.data(), 3, 20);
    for (int32_t x = 0; x < kWidth; ++x)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(get_pixel(3, x, 20).c[k], get_pixel(kLayer, x, 7).c[k] & 0xFF00);
    // The neighbouring row of the new layer must remain at its initial zero.
    EXPECT_EQ(ch(get_pixel(3, 0, 19)), (Channels{0, 0, 0, 0}));

    EXPECT_EQ(ZEP_GetRGBA32LayerLineRLE(stream.data(), kLayer, kHeight), 0);
    EXPECT_EQ(ZEP_GetRGBA32LayerLineRLE(stream.data(), kLayer, -1), 0);
    EXPECT_EQ(ZEP_GetRGBA32LayerLineRLE(stream.data(), 9, 0), 0);
    EXPECT_EQ(ZEP_GetRGBA32LayerLineRLE(nullptr, kLayer, 0), 0);
    // A row equal to the height is out of range and must write nothing.
    ZEP_PutRGBA32LayerLineRLE(stream.data(), 3, kHeight);
}

// ---- Layers of another size than the canvas ----

TEST_F(PixelTest, LayersOfAnotherSizeStayInBounds)
{
    // Layer 2 stays 64 × 48; layer 3 is made 20 × 10 on the smaller canvas.
    ZEP_NewSize(&owner_, 32, 24, kMaxBrush, 0);
    ASSERT_EQ(ZEP_CreateLayer(3, 20, 10), 1);
    randomise_layer(kLayer, 12);
    randomise_layer(3, 13);
    // Named chh because ch is already the channel helper.
    const int32_t cw = canvas_w(), chh = canvas_h();

    // Canvas-sized read-outs of both cover only what the layer and the canvas share.
    std::vector<Rgba32Pixel> out(size_t(cw) * chh, Rgba32Pixel{{1, 1, 1, 1}});
    ZEP_GetRGBA32Layer(out.data(), cw * 4, kLayer);
    EXPECT_EQ(out[size_t(cw) * chh - 1].c[0], get_pixel(kLayer, cw - 1, chh - 1).c[0] >> 8);
    std::fill(out.begin(), out.end(), Rgba32Pixel{{1, 1, 1, 1}});
    ZEP_GetRGBA32Layer(out.data(), cw * 4, 3);
    EXPECT_EQ(out[size_t(9) * cw + 19].c[1], get_pixel(3, 19, 9).c[1] >> 8);
    // Column 20 is just past the 20-wide layer 3, so the canvas buffer keeps its fill there.
    EXPECT_EQ(out[size_t(9) * cw + 20].c[1], 1);
    EXPECT_EQ(out[size_t(10) * cw].c[1], 1);

    // Loads, raw copies, clears and lines against both layers; the sanitiser build checks bounds.
    std::vector<Rgba64Pixel> data(size_t(cw) * chh, px(5, 5, 5, 5));
    ZEP_SetLayerData(data.data(), 3);
    EXPECT_EQ(ch(get_pixel(3, 19, 9)), (Channels{5, 5, 5, 5}));
    ZEP_GetLayerData(data.data(), kLayer);
    ZEP_CopyLayerData(kLayer, 3);
    EXPECT_EQ(ch(get_pixel(3, 19, 9)), ch(get_pixel(kLayer, 19, 9)));
    ZEP_CopyLayerData(3, kLayer);
    std::vector<uint8_t> rgb(size_t(cw) * chh * 3, 50);
    // A buffer 10 pixels larger on each axis, loaded at (−5, −5), overhangs every edge of both
    // layers.
    std::vector<Rgba32Pixel> rgba(size_t(cw + 10) * (chh + 10), Rgba32Pixel{{1, 2, 3, 4}});
    activate_mask();
    make_texture(100);
    for (int32_t layer : {kLayer, 3}) {
        ZEP_SetLayer(layer);
        ZEP_LoadRGB24(rgb.data(), cw * 3, 1);
        ZEP_LoadRGB24ToAlpha(rgb.data(), cw * 3, 1);
        ZEP_ClearMasked(1, 2, 3, 4);
        ZEP_ClearMaskedAlpha(1, 2, 3, 4);
        ZEP_LoadRGBA32Into(rgba.data(), (cw + 10) * 4, layer, -5, -5, cw + 10, chh + 10);
        std::vector<uint8_t> line(size_t(cw) * 5);
        // Each line encode must produce at least one record for row 9, which exists in both
        // layers.
        ASSERT_GT(ZEP_GetRGBA32LayerLineRLE(line.data(), layer, 9), 0);
        ZEP_PutRGBA32LayerLineRLE(line.data(), layer, 9);
    }
    // The big layer's part outside the canvas has no mask there: a masked load leaves it, an
    // unmasked load of the layer's own size reaches all of it.
    std::vector<Rgba32Pixel> big(size_t(kWidth) * kHeight, Rgba32Pixel{{1, 2, 3, 4}});
    // (40, 30) lies outside the 32 × 24 canvas but inside layer 2.
    const Rgba64Pixel outside = get_pixel(kLayer, 40, 30);
    ZEP_LoadRGBA32Into(big.data(), kWidth * 4, kLayer, 0, 0, kWidth, kHeight);
    EXPECT_EQ(ch(get_pixel(kLayer, 40, 30)), ch(outside));
    ZEP_LoadRGBA32Layer(big.data(), kWidth * 4, kLayer, 0, 0, kWidth, kHeight, 0);
    // The unmasked load reaches the layer's last pixel, with 1, 2, 3, 4 shifted to 256, 512, 768,
    // 1024.
    EXPECT_EQ(ch(get_pixel(kLayer, 63, 47)), (Channels{256, 512, 768, 1024}));
}

// ---- Parallel rows ----

TEST_F(PixelTest, ParallelLoadsGiveTheSerialBytes)
{
    // A canvas of 257 × 131 is used so the rows are unlikely to split evenly across threads.
    ZEP_NewSize(&owner_, 257, 131, kMaxBrush, 0);
    const int32_t w = canvas_w(), h = canvas_h();
    ASSERT_EQ(ZEP_CreateLayer(kLayer, w, h), 1);
    ZEP_SetLayer(kLayer);
    activate_mask();
    // Random mask and texture bytes make the weights differ from pixel to pixel, so a wrong row in
    // a thread would change the result.
    const auto maskBytes = random_bytes(size_t(w) * h * 2, 21);
    std::memcpy(engine().selection.plane, maskBytes.data(), maskBytes.size());
    const auto textureBytes = random_bytes(size_t(w) * h, 22);
    std::memcpy(make_texture(0), textureBytes.data(), textureBytes.size());
    const auto source = random_bytes(size_t(w) * h * 4, 23);

    auto run = [&](int threads) {
        omp_set_num_threads(threads);
        // Re-seeding the layer with the same seed inside run makes both runs start from identical
        // pixels.
        randomise_layer(kLayer, 24);
        ZEP_LoadRGBA32(source.data(), w * 4, 1);
        ZEP_LoadRGB24(source.data(), w * 3, 1);
        std::vector<Rgba64Pixel> result = layer_copy(kLayer);
        std::vector<uint8_t> out(size_t(w) * h * 4);
        ZEP_GetRGBA32(out.data(), w * 4);
        return std::make_pair(result, out);
    };
    const int threads = omp_get_max_threads();
    const auto serial = run(1);
    // At least four threads, so the parallel run really splits the rows even on a small machine.
    const auto parallel = run(std::max(threads, 4));
    // Restores the thread count so later tests are not affected.
    omp_set_num_threads(threads);
    ASSERT_EQ(serial.first.size(), parallel.first.size());
    EXPECT_EQ(std::memcmp(serial.first.data(), parallel.first.data(), serial.first.size() * 8), 0);
    EXPECT_EQ(serial.second, parallel.second);
}

// ---- Bad input ----

TEST_F(PixelTest, BadArgumentsTouchNothing)
{
    fill_layer(kLayer, px(1, 2, 3, 4));
    std::vector<uint8_t> buf(size_t(kWidth) * kHeight * 8, 0x5A);
    ZEP_LoadRGBA32Layer(nullptr, 4, kLayer, 0, 0, 4, 4, 0);
    ZEP_LoadRGBA32Layer(buf.data(), -4, kLayer, 0, 0, 4, 4, 0);
    // A layer index that the engine rejects, as the check below requires the layer to stay
    // unchanged.
    ZEP_LoadRGBA32Layer(buf.data(), 4, 272, 0, 0, 4, 4, 0);
    ZEP_LoadRGBA32Layer(buf.data(), 4, kLayer, 0, 0, -4, 4, 0);
    ZEP_LoadRGBA32(buf.data(), -1, 0);
    ZEP_Load(buf.data(), 3, -1, 5);
    ZEP_LoadRGB24(nullptr, kWidth * 3, 0);
    ZEP_SetRGBA64Layer(buf.data(), -8, kLayer);
    ZEP_SetLayerData(nullptr, kLayer);
    ZEP_ClearLayer(-1, 9, 9, 9, 9);
    // None of the calls above may change any pixel of the layer.
    for (const Rgba64Pixel& p : layer_copy(kLayer))
        ASSERT_EQ(ch(p), (Channels{1, 2, 3, 4}));

    ZEP_GetRGBA32(buf.data(), -4);
    ZEP_GetRGBA64LayerRect(buf.data(), -8, kLayer, 0, 0, 2, 2);
    ZEP_GetRGBA32FromRGBA64(buf.data(), 4, -1, 2, buf.data(), 8);
    ZEP_RGBToRGBA(buf.data(), 2, -2, buf.data());
    ZEP_ClearRGBA32(buf.data(), -4, 0, 0, 0, 0);
    ZEP_ClearRGBA32Buf(buf.data(), -3, 2, 0, 0, 0, 0);
    ZEP_AdjustRGBA32PostFilter(buf.data(), 4, -4);
    // None of the read-out, conversion, clear or filter calls above may write to the host buffer.
    for (uint8_t b : buf)
        ASSERT_EQ(b, 0x5A);

    // No current layer: the current-layer exports do nothing.
    engine().layers.current = nullptr;
    ZEP_Clear(0, 0, 0, 0);
    ZEP_GetRGBA32(buf.data(), kWidth * 4);
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(ch(get_pixel(kLayer, 0, 0)), (Channels{1, 2, 3, 4}));
}
