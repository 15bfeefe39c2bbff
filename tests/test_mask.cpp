// Selection mask: state, whole-mask operations, makers, combining, applying and mask lines.
#include "fixtures.h"

#include <omp.h>

#include <array>
#include <functional>
#include <random>
#include <string>

namespace {
// Sentinel written into the mask before an operation; any pixel still holding it afterwards was
// not written by that operation.
constexpr uint16_t kUntouched = 12345;

// Builds a 16-bit RGBA pixel from four channel values in order.
Rgba64Pixel px(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return {{a, b, c, d}}; }
} // namespace

// Adds a working layer the size of the canvas, makes it current, and offers helpers to read, fill
// and check the canvas's selection plane, a row-major array of kWidth × kHeight 16-bit values.
class MaskTest : public CanvasTest {
protected:
    // Slot number of the working layer; SetUp creates it, and the layer helpers read and write
    // engine().layers.slots at this index.
    static constexpr int32_t kLayer = 2;
    static constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

    // The base SetUp must run first so the canvas and its selection plane exist before the layer
    // is created and selected; the ASSERT stops the test if creation does not return 1.
    void SetUp() override
    {
        CanvasTest::SetUp();
        ASSERT_EQ(ZEP_CreateLayer(kLayer, kWidth, kHeight), 1);
        ZEP_SetLayer(kLayer);
    }

    // Fetched from the engine on each call, so after ZEP_DeleteImage it gives the null plane.
    static uint16_t* plane() { return engine().selection.plane; }
    // Row-major lookup; the index is computed in 64 bits.
    static uint16_t mask_at(int32_t x, int32_t y) { return plane()[int64_t(y) * kWidth + x]; }
    static void fill_mask(uint16_t v) { std::fill_n(plane(), kPixels, v); }
    // Overwrites every pixel of the working layer, relying on its buffer holding exactly kPixels
    // entries as made in SetUp.
    static void fill_layer(const Rgba64Pixel& p) { std::fill_n(engine().layers.slots[kLayer].pixels, kPixels, p); }

    // Every mask value equals `v`.
    static ::testing::AssertionResult mask_is(uint16_t v)
    {
        // Stops at the first mismatch and reports its value and flat index, so a failure names one
        // pixel.
        for (int64_t i = 0; i < kPixels; ++i)
            if (plane()[i] != v)
                return ::testing::AssertionFailure() << "value " << plane()[i] << " at " << i << ", expected " << v;
        return ::testing::AssertionSuccess();
    }

    // Tightly packed RGBA32 picture of the canvas size with every pixel set to p, used as the
    // input buffer, without row padding, by the makers and the apply tests.
    static std::vector<uint8_t> rgba_image(std::array<uint8_t, 4> p)
    {
        std::vector<uint8_t> image(size_t(kPixels) * 4);
        for (int64_t i = 0; i < kPixels; ++i)
            std::copy(p.begin(), p.end(), image.begin() + i * 4);
        return image;
    }
};

// A fresh canvas starts with every mask value at 65535 and the mask active; EnableMask(0x100)
// gives 0 and DisplayMask(0x301) gives 1, so only the low byte of each argument counts.
TEST_F(MaskTest, StateSettersKeepTheLowByte)
{
    EXPECT_TRUE(mask_is(65535));
    EXPECT_EQ(engine().selection.active, 1);
    EXPECT_EQ(ZEP_EnableMask(0x100), 0);
    EXPECT_EQ(engine().selection.active, 0);
    EXPECT_EQ(ZEP_DisplayMask(0x301), 1);
    EXPECT_EQ(engine().selection.display, 1);

    // Expected stored values: the first six arguments are shifted left by 8 within 32 bits, e.g.
    // 255 → 65280, 0x1FF → 0x1FF00, 1 → 256, and 0x7FFFFFFF or -1 wrap to 0xFFFFFF00, while the
    // seventh, 7, is stored as given.
    ZEP_SetMaskOptions(255, 0x1FF, 0x7FFFFFFF, 1, 0, -1, 7);
    const auto& v = engine().maskDisplay.values;
    EXPECT_EQ(v[0], 65280);
    EXPECT_EQ(v[1], 0x1FF00);
    EXPECT_EQ(uint32_t(v[2]), 0xFFFFFF00u);
    EXPECT_EQ(v[3], 256);
    EXPECT_EQ(v[4], 0);
    EXPECT_EQ(uint32_t(v[5]), 0xFFFFFF00u);
    EXPECT_EQ(v[6], 7);
}

TEST_F(MaskTest, InvertAndClear)
{
    // Inverting the all-65535 start gives all zeros.
    ZEP_InvertMask();
    EXPECT_TRUE(mask_is(0));
    struct Case {
        int32_t c0, c1, c2;
        uint16_t expected;
    };
    // Per the table, ClearMask takes the mean of its three values: means up to 255, or negative as
    // with -5000, give 65535, and larger means give 65280 − mean floored at 0, e.g. 300 → 64980,
    // (768, 0, 0) averages 256 → 65024, and 65281 or INT32_MAX → 0.
    const Case cases[] = {
        {65535, 65535, 65535, 0}, {255, 255, 255, 65535}, {300, 300, 300, 64980},
        {65281, 65281, 65281, 0}, {65280, 65280, 65280, 0}, {768, 0, 0, 65024},
        {-5000, 0, 0, 65535},     {INT32_MAX, INT32_MAX, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        ZEP_ClearMask(c.c0, c.c1, c.c2);
        EXPECT_TRUE(mask_is(c.expected)) << c.c0 << "," << c.c1 << "," << c.c2;
    }
}

// Each case refills the mask with 7 and the layer with one pixel, so the expected value shows
// every mask entry was rewritten from the layer.
TEST_F(MaskTest, MaskFromLayerGreys)
{
    struct Case {
        void (*make)();
        Rgba64Pixel pixel;
        uint16_t expected;
    };
    // The grey maker follows the same curve as ClearMask: (1000, 2000, 3001) averages 2000 →
    // 63280. Both luma cases fit (3r + 4g + b) / 8: (3·1000 + 4·2000 + 3000) / 8 = 1750, and
    // 3·65535 / 8 → 24575. The alpha maker copies alpha unchanged.
    const Case cases[] = {
        {ZEP_CreateMaskFromImage, px(300, 300, 300, 0), 64980},
        {ZEP_CreateMaskFromImage, px(255, 255, 200, 0), 65535},
        {ZEP_CreateMaskFromImage, px(65535, 65535, 65535, 0), 0},
        {ZEP_CreateMaskFromImage, px(1000, 2000, 3001, 0), 65280 - 2000},
        {ZEP_CreateMaskFromImageLuma, px(1000, 2000, 3000, 0), 65280 - 1750},
        {ZEP_CreateMaskFromImageLuma, px(65535, 0, 0, 0), 65280 - 24575},
        {ZEP_CreateMaskFromAlpha, px(1, 2, 3, 12345), 12345},
    };
    for (const Case& c : cases) {
        fill_mask(7);
        fill_layer(c.pixel);
        c.make();
        EXPECT_TRUE(mask_is(c.expected)) << c.pixel.c[0] << "," << c.pixel.c[1] << "," << c.pixel.c[2];
    }
}

TEST_F(MaskTest, LayerFromMask)
{
    fill_layer(px(1, 2, 3, 40000));
    // Only the first four mask values are set; pixel 4 keeps the starting 65535.
    plane()[0] = 0;
    plane()[1] = 254;
    plane()[2] = 255;
    plane()[3] = 40000;
    ZEP_CreateImageFromMask();
    // Expected greys are 65535 − mask capped at 65280: 0, 254 and 255 all give 65280, 40000 gives
    // 25535 and 65535 gives 0; alpha becomes 65535 wherever the image is made.
    const std::pair<int, uint16_t> greys[] = {{0, 65280}, {1, 65280}, {2, 65280}, {3, 25535}, {4, 0}};
    for (auto [x, grey] : greys) {
        const Rgba64Pixel p = get_pixel(kLayer, x, 0);
        EXPECT_EQ(p.c[0], grey) << x;
        EXPECT_EQ(p.c[2], grey) << x;
        EXPECT_EQ(p.c[3], 65535) << x;
    }

    struct Case {
        int32_t kind;
        uint16_t alpha, mask, expected;
    };
    // Kind 0 copies the mask into alpha, 1 adds it saturating at 65535 (100 + 30000 = 30100), 2
    // subtracts it floored at 0 (40000 − 30000 = 10000), and 3 or -1 leave alpha as it was; colour
    // channels stay put.
    const Case cases[] = {
        {0, 100, 30000, 30000}, {1, 40000, 30000, 65535}, {1, 100, 30000, 30100},
        {2, 40000, 30000, 10000}, {2, 100, 30000, 0},    {3, 100, 30000, 100}, {-1, 100, 30000, 100},
    };
    for (const Case& c : cases) {
        fill_layer(px(1, 2, 3, c.alpha));
        fill_mask(c.mask);
        ZEP_CreateAlphaFromMask(c.kind);
        EXPECT_EQ(get_pixel(kLayer, 5, 5).c[3], c.expected) << "kind " << c.kind;
        EXPECT_EQ(get_pixel(kLayer, 5, 5).c[0], 1);
    }
}

// A layer made before a smaller canvas: only the part both cover is read or written.
TEST_F(MaskTest, LayerOfAnotherSizeStaysInBounds)
{
    // Layer 3 is 10 × 5, smaller than the canvas, so its pixel buffer holds 50 entries, which is
    // why exactly 50 are filled.
    ASSERT_EQ(ZEP_CreateLayer(3, 10, 5), 1);
    ZEP_SetLayer(3);
    fill_mask(kUntouched);
    std::fill_n(engine().layers.slots[3].pixels, 50, px(0, 0, 0, 777));
    ZEP_CreateMaskFromAlpha();
    // (9, 4) is the layer's last pixel; the next column and the next row lie outside it and must
    // keep the sentinel.
    EXPECT_EQ(mask_at(9, 4), 777);
    EXPECT_EQ(mask_at(10, 4), kUntouched);
    EXPECT_EQ(mask_at(9, 5), kUntouched);
    // The pixel at (9, 4) gets alpha 65535 from CreateImageFromMask, and adding mask 777 then
    // saturates, so 65535 is expected.
    ZEP_CreateImageFromMask();
    ZEP_CreateAlphaFromMask(1);
    EXPECT_EQ(get_pixel(3, 9, 4).c[3], 65535);
}

TEST_F(MaskTest, SaveAndLoadRgb24)
{
    // Two padding bytes per row show that SaveMask steps by the stride and writes only 3 × kWidth
    // bytes of each row.
    const int32_t stride = kWidth * 3 + 2;
    std::vector<uint8_t> image(size_t(stride) * kHeight, 0xEE);
    plane()[1] = 0;
    plane()[2] = 0x80FF;
    // Saved bytes are 255 − (mask >> 8) in all three channels: the default 65535 gives 0, 0 gives
    // 255, and 0x80FF gives 127.
    ZEP_SaveMask(image.data(), stride);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[3], 255);
    EXPECT_EQ(image[6], 127);
    EXPECT_EQ(image[8], 127);
    EXPECT_EQ(image[stride - 1], 0xEE); // padding untouched

    // A picture larger than the canvas loads its top-left part.
    const int32_t w = kWidth + 3, h = kHeight + 2;
    std::vector<uint8_t> source(size_t(w) * 3 * h, 0);
    const uint8_t triplets[][3] = {{0, 0, 0}, {1, 1, 1}, {3, 0, 0}, {255, 255, 255}, {100, 101, 102}};
    // LoadMask averages each triplet to a grey g and stores (255 − g) · 256, except that g = 0
    // gives 65535: (3, 0, 0) averages 1 like (1, 1, 1), and (100, 101, 102) averages 101.
    const uint16_t expected[] = {65535, 65280 - 256, 65280 - 256, 0, 65280 - 101 * 256};
    for (int i = 0; i < 5; ++i)
        std::copy_n(triplets[i], 3, source.begin() + 3 * i);
    fill_mask(kUntouched);
    // Width w and stride w·3 exceed the canvas; only the kWidth × kHeight top-left block is read,
    // and its bottom-right source pixel is black, so it loads as 65535.
    ZEP_LoadMask(source.data(), w * 3, w, h);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mask_at(i, 0), expected[i]) << i;
    EXPECT_EQ(mask_at(kWidth - 1, kHeight - 1), 65535);

    fill_mask(kUntouched);
    // A 2 × 1 picture writes only the first two entries of row 0; everything else keeps the
    // sentinel.
    ZEP_LoadMask(source.data(), w * 3, 2, 1);
    EXPECT_EQ(mask_at(1, 0), 65280 - 256);
    EXPECT_EQ(mask_at(2, 0), kUntouched);
    EXPECT_EQ(mask_at(0, 1), kUntouched);
}

// Each maker over a picture filled with one pixel: the whole mask takes the level's value or
// keeps what it held.
TEST_F(MaskTest, MakersMatchByTheirRule)
{
    using Pixel = std::array<uint8_t, 4>;
    using Maker = std::function<void(const void*)>;
    struct Case {
        std::string name;
        Pixel pixel;
        Maker make;
        bool matches;
    };
    // Captured by reference in each maker; a match writes (255 − level) · 256, here 65280.
    const uint8_t level = 0;
    // Colour needs exact bytes, yet 0x10A matches red 10 because only its low byte counts.
    // Tolerances of 10 % allow 25 steps: 100 is 25 from 125 and 75, and 200 is 25 from 175, while
    // 26 misses. Green and blue hues differ by 120 degrees: 67 % of 180 reaches, 66 % does not.
    // For HSL the hue gap is 9.9 degrees (0.1 reaches, 0.05 does not), lightness differs by 0.118
    // against 0.12 or 0.1, and saturation by 0.4 against 0.41 or 0.2.
    const Case cases[] = {
        {"colour", {10, 20, 30, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageColor(im, 10, 20, 30, level); }, true},
        {"colour off by one", {10, 20, 30, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageColor(im, 10, 20, 31, level); }, false},
        {"colour low byte", {10, 20, 30, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageColor(im, 0x10A, 20, 30, level); }, true},
        // 10 % is 25 steps.
        {"range edge", {100, 100, 100, 9}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageColorRange(im, 125, 75, 100, 10, level); }, true},
        {"range past", {100, 100, 100, 9}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageColorRange(im, 100, 126, 100, 10, level); }, false},
        {"alpha edge", {1, 2, 3, 200}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageAlphaRange(im, 175, 10, level); }, true},
        {"alpha past", {1, 2, 3, 200}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageAlphaRange(im, 174, 10, level); }, false},
        // Means 90 and 110: 8 % (20) reaches, 7 % (17) does not.
        {"luminance edge", {90, 90, 90, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageLuminanceRange(im, 100, 110, 120, 8, level); }, true},
        {"luminance past", {90, 90, 90, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageLuminanceRange(im, 100, 110, 120, 7, level); }, false},
        // Hues 4.94 and 350.12 are 14.8 degrees apart round 0: 10 % (18) reaches, 8 % (14) does not.
        {"hue wraps below", {255, 21, 0, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 255, 0, 42, 10, level); }, true},
        {"hue wraps above", {255, 0, 42, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 255, 21, 0, 10, level); }, true},
        {"hue wrap past", {255, 21, 0, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 255, 0, 42, 8, level); }, false},
        {"hue 120 from 240", {0, 255, 0, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 0, 0, 255, 67, level); }, true},
        {"hue 120 short", {0, 255, 0, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 0, 0, 255, 66, level); }, false},
        // A grey has hue −1, one degree from red.
        {"hue grey near red", {80, 80, 80, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 255, 0, 0, 1, level); }, true},
        {"hue grey far", {80, 80, 80, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHueRange(im, 255, 0, 0, 0, level); }, false},
        // Against red (0, 1, 0.5): (255, 0, 42) is HSL (350.1, 1, 0.5), (255, 60, 102) is
        // (347.1, 1, 0.618) and (200, 50, 80) is (348, 0.6, 0.49).
        {"hsl wraps", {255, 0, 42, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHSLRange(im, 255, 0, 0, 0.1, 0.0, 0.0, level); }, true},
        {"hsl hue short", {255, 0, 42, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHSLRange(im, 255, 0, 0, 0.05, 0.0, 0.0, level); }, false},
        {"hsl lightness edge", {255, 60, 102, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHSLRange(im, 255, 0, 0, 0.1, 0.01, 0.12, level); }, true},
        {"hsl lightness past", {255, 60, 102, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHSLRange(im, 255, 0, 0, 0.1, 0.01, 0.1, level); }, false},
        {"hsl saturation edge", {200, 50, 80, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHSLRange(im, 255, 0, 0, 0.1, 0.41, 0.2, level); }, true},
        {"hsl saturation past", {200, 50, 80, 0}, [&](const void* im) { ZEP_CreateMaskFromRGBAImageHSLRange(im, 255, 0, 0, 0.1, 0.2, 0.2, level); }, false},
    };
    for (const Case& c : cases) {
        const auto image = rgba_image(c.pixel);
        fill_mask(kUntouched);
        c.make(image.data());
        // A match overwrites every pixel with 65280; a miss must leave the whole mask at the
        // sentinel.
        EXPECT_TRUE(mask_is(c.matches ? 65280 : kUntouched)) << c.name;
    }
}

TEST_F(MaskTest, LevelsAndRgb24Colour)
{
    // Each level L writes (255 − L) · 256: 1 → 65024, 128 → 32512, 254 → 256, 255 → 0.
    const std::pair<uint8_t, uint16_t> levels[] = {{0, 65280}, {1, 65024}, {128, 32512}, {254, 256}, {255, 0}};
    std::vector<uint8_t> rgb(size_t(kPixels) * 3, 7);
    rgb[3 * 5 + 2] = 8; // pixel 5 differs in its last byte
    for (auto [level, value] : levels) {
        fill_mask(kUntouched);
        ZEP_CreateMaskFromRGB24ImageColor(rgb.data(), 7, 7, 7, level);
        EXPECT_EQ(mask_at(0, 0), value) << int(level);
        EXPECT_EQ(mask_at(kWidth - 1, kHeight - 1), value) << int(level);
        // Pixel 5 differs only in blue, so an exact colour match skips it at every level.
        EXPECT_EQ(mask_at(5, 0), kUntouched) << int(level);
    }
}

TEST_F(MaskTest, FloodMaskAndDifference)
{
    // A small flood region: only bytes equal to 1 select.
    std::vector<uint8_t> flood(size_t(kPixels), 0);
    // Four pixels are marked with 1; bytes 2 and 255 at indices 3 and 4 check that only the value
    // 1 selects.
    const int32_t marked[][2] = {{1, 1}, {2, 1}, {1, 2}, {63, 47}};
    for (auto [x, y] : marked)
        flood[size_t(y) * kWidth + x] = 1;
    flood[3] = 2;
    flood[4] = 255;
    fill_mask(kUntouched);
    // Level 55 writes (255 − 55) · 256 = 51200; counting exactly four entries of that value shows
    // that no other byte value selected.
    ZEP_CreateMaskFromFloodMask(flood.data(), 55);
    int selected = 0;
    for (int64_t i = 0; i < kPixels; ++i)
        selected += plane()[i] == 200 * 256;
    EXPECT_EQ(selected, 4);
    for (auto [x, y] : marked)
        EXPECT_EQ(mask_at(x, y), 200 * 256);

    auto a = rgba_image({1, 2, 3, 4});
    auto b = a;
    b[4 * 10 + 3] = 5; // alpha only
    b[4 * (kPixels - 1)] = 9;
    fill_mask(kUntouched);
    // Pixel 10 differs only in alpha and the last pixel only in red; both take the value, kept as
    // its low 16 bits (0x12345 → 0x2345), while equal pixels keep the sentinel.
    ZEP_CreateMaskFromDiff_RGBA32(a.data(), b.data(), 0x12345);
    EXPECT_EQ(mask_at(10, 0), 0x2345);
    EXPECT_EQ(mask_at(kWidth - 1, kHeight - 1), 0x2345);
    EXPECT_EQ(mask_at(11, 0), kUntouched);
}

TEST_F(MaskTest, CombineByMode)
{
    struct Case {
        const char* mode;
        int32_t flag, value;
        uint8_t grey;
        uint16_t before, expected;
    };
    // Per the table, Add lowers the mask by grey · 256 floored at 0 (30000 − 25600 = 4400),
    // Subtract raises it by the same amount saturating at 65535, and Replace sets (255 − grey) ·
    // 256 (100 → 39680); grey 0 leaves any mode unchanged. Mode names ignore case and null acts as
    // Add. A flag whose low byte is 1 makes black pixels use the value instead and white ones
    // change nothing; flag 2 behaves like 0. With value 1000, Replace gives the 16-bit truncation
    // of 65280 − 256000.
    const Case cases[] = {
        {"Add", 0, 0, 255, 65535, 255},         // white deselects down to the value's low byte
        {"Add", 0, 0, 100, 30000, 4400},        {"Add", 0, 0, 100, 20000, 0},
        {"Add", 0, 0, 0, 30000, 30000},         // black never changes the mask
        {"Subtract", 0, 0, 255, 0, 65280},      {"Subtract", 0, 0, 255, 65535, 65535},
        {"Subtract", 0, 0, 100, 50000, 65535},  {"Replace", 0, 0, 100, 1, 39680},
        {"Replace", 0, 0, 0, 1, 1},             {"add", 0, 0, 100, 30000, 4400},
        {nullptr, 0, 0, 100, 30000, 4400},      {"Replace", 1, 100, 0, 1, 39680},
        {"Replace", 1, 100, 255, 1, 1},         {"Replace", 0x101, 100, 0, 1, 39680},
        {"Replace", 2, 100, 0, 1, 1},           {"Subtract", 1, 1000, 0, 5, 65535},
        {"Replace", 1, 1000, 0, 5, uint16_t(65280 - 256000)},
    };
    // Five padding bytes per row; only the first 3 × kWidth bytes of each row get the grey, so the
    // padding stays 0.
    const int32_t stride = kWidth * 3 + 5;
    for (const Case& c : cases) {
        std::vector<uint8_t> image(size_t(stride) * kHeight, 0);
        for (int32_t y = 0; y < kHeight; ++y)
            std::fill_n(image.begin() + int64_t(y) * stride, kWidth * 3, c.grey);
        fill_mask(c.before);
        ZEP_CombineMask(image.data(), stride, c.flag, c.value, c.mode);
        EXPECT_TRUE(mask_is(c.expected)) << (c.mode ? c.mode : "null") << " flag " << c.flag << " grey " << int(c.grey);
    }
}

TEST_F(MaskTest, ApplyToAlpha)
{
    // With alpha 255 the new alpha is the mask's high byte: 0x7FFF → 127, 0x0100 → 1, 0x00FF → 0,
    // 0xFF00 → 255; the first and last pixels are checked, and red stays 9.
    const std::pair<uint16_t, uint8_t> cases[] = {{0x7FFF, 127}, {0, 0}, {0x00FF, 0}, {0xFFFF, 255}, {0xFF00, 255}, {0x0100, 1}, {0x8000, 128}};
    for (auto [m, expected] : cases) {
        auto image = rgba_image({9, 8, 7, 255});
        fill_mask(m);
        ZEP_ApplyMaskToAlpha_RGBA32(image.data());
        EXPECT_EQ(image[3], expected) << m;
        EXPECT_EQ(image[image.size() - 1], expected) << m;
        EXPECT_EQ(image[0], 9);
    }

    // A rectangle hanging over the top-left and the bottom-right corners: the buffer's first pixel
    // is the rectangle's corner, and only pixels over the canvas change.
    for (auto [left, top] : {std::pair{-2, -1}, std::pair{kWidth - 3, kHeight - 2}}) {
        // Right and bottom are inclusive, so the rectangle spans 6 × 4 pixels; four padding bytes
        // per row and a fill of 200 show which bytes are written.
        const int32_t right = left + 5, bottom = top + 3, w = 6, h = 4, stride = w * 4 + 4;
        std::vector<uint8_t> buffer(size_t(stride) * h, 200);
        // Checkerboard mask: 0 where x + y is odd, 0x7FFF where it is even.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                plane()[y * kWidth + x] = uint16_t((x + y) % 2 ? 0 : 0x7FFF);
        ZEP_ApplyMaskToAlphaRect_RGBA32(buffer.data(), stride, left, top, right, bottom);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t cx = left + x, cy = top + y;
                const bool onCanvas = cx >= 0 && cy >= 0 && cx < kWidth && cy < kHeight;
                // Off-canvas pixels keep 200; on the canvas, alpha 200 becomes 0 under mask 0 and
                // 100 under 0x7FFF.
                const uint8_t expected = !onCanvas ? 200 : (cx + cy) % 2 ? 0 : 100;
                EXPECT_EQ(buffer[size_t(y) * stride + 4 * x + 3], expected) << cx << "," << cy;
                EXPECT_EQ(buffer[size_t(y) * stride + 4 * x], 200);
            }
        EXPECT_EQ(buffer[size_t(stride) - 1], 200); // row padding
    }
}

TEST_F(MaskTest, ReplaceByAlphaAndSetPixel)
{
    // Every alpha is 125 except the first pixel's, which is 126.
    auto image = rgba_image({1, 2, 3, 125});
    image[3] = 126;
    fill_mask(0);
    // Target alpha 100 with 10 % tolerance (25 steps) takes 125 but not 126; selected pixels get
    // the four given bytes, with 0x1FF landing as 255, and the all-zero mask does not stop the
    // replacement.
    ZEP_ReplaceFromRGBAImageAlphaRange(image.data(), 100, 10, 0x1FF, 5, 6, 7);
    const std::vector<uint8_t> kept(image.begin(), image.begin() + 4), replaced(image.end() - 4, image.end());
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3, 126}));
    EXPECT_EQ(replaced, (std::vector<uint8_t>{255, 5, 6, 7}));

    const int32_t stride = kWidth * 3 + 1;
    std::vector<uint8_t> rgb(size_t(stride) * kHeight, 0);
    // Components are 16-bit and only their high bytes are stored: 0x12FF → 0x12, 0x3400 → 0x34;
    // pixel (2, 1) starts at byte stride + 6.
    ZEP_SetPixelRGB24(rgb.data(), stride, 2, 1, 0x12FF, 0x3400, 0xFFFF);
    EXPECT_EQ(rgb[size_t(stride) + 6], 0x12);
    EXPECT_EQ(rgb[size_t(stride) + 7], 0x34);
    EXPECT_EQ(rgb[size_t(stride) + 8], 0xFF);
    const auto before = rgb;
    // Coordinates one past each edge must leave the buffer byte-for-byte unchanged.
    for (auto [x, y] : {std::pair{kWidth, 0}, std::pair{-1, 0}, std::pair{0, kHeight}, std::pair{0, -1}})
        ZEP_SetPixelRGB24(rgb.data(), stride, x, y, 1, 2, 3);
    EXPECT_EQ(rgb, before);
}

TEST_F(MaskTest, GreyRunLengthLinesRoundTrip)
{
    // Row 3 holds a run of ten 0x12FF values followed by kWidth − 10 values of 0xAB00.
    uint16_t* row = plane() + 3 * kWidth;
    std::fill_n(row, 10, 0x12FF);
    std::fill_n(row + 10, kWidth - 10, 0xAB00);
    std::vector<uint8_t> line(2 * kWidth, 0);
    // The line is stored as (count, high byte) pairs, so two runs take 4 bytes and the second
    // count, 54, is kWidth − 10; the first run's low byte 0xFF is dropped.
    ASSERT_EQ(ZEP_GetMaskLineRLE(line.data(), 3), 4);
    EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 4), (std::vector<uint8_t>{10, 0x12, 54, 0xAB}));

    fill_mask(kUntouched);
    // Decoding into row 5 restores each run as high byte · 256, so 0x12FF comes back as 0x1200;
    // rows 4 and 6 stay untouched.
    ZEP_PutMaskLineRLE(line.data(), 5);
    EXPECT_EQ(mask_at(9, 5), 0x1200);
    EXPECT_EQ(mask_at(10, 5), 0xAB00);
    EXPECT_EQ(mask_at(kWidth - 1, 5), 0xAB00);
    EXPECT_EQ(mask_at(0, 4), kUntouched);
    EXPECT_EQ(mask_at(0, 6), kUntouched);

    const std::vector<uint16_t> before(plane(), plane() + kPixels);
    // Rows -1 and kHeight, like a null buffer, return 0 and must leave the plane identical to the
    // snapshot.
    for (int32_t bad : {-1, kHeight}) {
        EXPECT_EQ(ZEP_GetMaskLineRLE(line.data(), bad), 0);
        ZEP_PutMaskLineRLE(line.data(), bad);
    }
    EXPECT_EQ(ZEP_GetMaskLineRLE(nullptr, 0), 0);
    EXPECT_EQ(std::vector<uint16_t>(plane(), plane() + kPixels), before);
}

// Rows in parallel give what one thread gives.
TEST_F(MaskTest, ParallelMakersMatchSerial)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> image(size_t(kPixels) * 4);
    // Keeping only the top four bits leaves 16 levels per channel, so many pixels share colours.
    for (auto& b : image)
        b = uint8_t(rng() & 0xF0);
    // Three makers run in sequence on one mask, each overwriting its own matches, so the final
    // plane depends on all three.
    auto run = [&] {
        fill_mask(kUntouched);
        ZEP_CreateMaskFromRGBAImageHueRange(image.data(), 200, 40, 0, 20, 10);
        ZEP_CreateMaskFromRGBAImageHSLRange(image.data(), 0, 80, 200, 0.1, 0.3, 0.3, 60);
        ZEP_CreateMaskFromRGBAImageColorRange(image.data(), 128, 128, 128, 15, 120);
        return std::vector<uint16_t>(plane(), plane() + kPixels);
    };
    // The thread count is saved and restored so later tests run with the default; the second run
    // uses at least four threads.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const auto serial = run();
    omp_set_num_threads(std::max(threads, 4));
    const auto parallel = run();
    omp_set_num_threads(threads);
    EXPECT_EQ(serial, parallel);
    // At least one pixel must have changed, otherwise equal results would show nothing.
    EXPECT_NE(std::count(serial.begin(), serial.end(), kUntouched), kPixels);
}

// Null buffers do nothing; without a canvas there is no mask and nothing happens.
TEST_F(MaskTest, NullBuffersAndNoCanvas)
{
    // The same null calls run twice: first with a canvas, where the mask must stay 65535, then
    // after ZEP_DeleteImage has removed the canvas and its plane.
    for (int pass = 0; pass < 2; ++pass) {
        ZEP_SaveMask(nullptr, 3 * kWidth);
        ZEP_LoadMask(nullptr, 3 * kWidth, kWidth, kHeight);
        ZEP_CreateMaskFromRGBAImageColor(nullptr, 0, 0, 0, 0);
        ZEP_CreateMaskFromRGB24ImageColor(nullptr, 0, 0, 0, 0);
        ZEP_CreateMaskFromRGBAImageColorRange(nullptr, 0, 0, 0, 100, 0);
        ZEP_CreateMaskFromRGBAImageAlphaRange(nullptr, 0, 100, 0);
        ZEP_CreateMaskFromRGBAImageLuminanceRange(nullptr, 0, 0, 0, 100, 0);
        ZEP_CreateMaskFromRGBAImageHueRange(nullptr, 0, 0, 0, 100, 0);
        ZEP_CreateMaskFromRGBAImageHSLRange(nullptr, 0, 0, 0, 1, 1, 1, 0);
        ZEP_CreateMaskFromFloodMask(nullptr, 0);
        ZEP_CreateMaskFromDiff_RGBA32(nullptr, nullptr, 0);
        ZEP_CombineMask(nullptr, 3 * kWidth, 0, 0, "Replace");
        ZEP_ApplyMaskToAlphaRect_RGBA32(nullptr, 4, 0, 0, 3, 3);
        ZEP_ApplyMaskToAlpha_RGBA32(nullptr);
        ZEP_ReplaceFromRGBAImageAlphaRange(nullptr, 0, 100, 0, 0, 0, 0);
        ZEP_SetPixelRGB24(nullptr, 3 * kWidth, 0, 0, 0, 0, 0);
        ZEP_PutMaskLineRLE(nullptr, 0);
        EXPECT_EQ(ZEP_GetMaskLineRLE(nullptr, 0), 0);
        if (pass == 0) {
            EXPECT_TRUE(mask_is(65535));
            // Deleting the image leaves the plane null for the second pass and for the rest of the
            // test.
            ZEP_DeleteImage();
            ASSERT_EQ(engine().selection.plane, nullptr);
        }
    }

    // No canvas: real buffers, still nothing.
    std::vector<uint8_t> buffer(size_t(kPixels) * 4, 0);
    // These calls get valid zeroed buffers but no canvas; several would write into the buffer if
    // they ran, for example SetPixelRGB24 with 0xFFFF or GetMaskLineRLE.
    ZEP_InvertMask();
    ZEP_ClearMask(0, 0, 0);
    ZEP_CreateMaskFromImage();
    ZEP_CreateImageFromMask();
    ZEP_CreateAlphaFromMask(0);
    ZEP_SaveMask(buffer.data(), 3 * kWidth);
    ZEP_LoadMask(buffer.data(), 3 * kWidth, kWidth, kHeight);
    ZEP_CreateMaskFromRGBAImageHueRange(buffer.data(), 0, 0, 0, 100, 0);
    ZEP_CombineMask(buffer.data(), 3 * kWidth, 0, 0, "Replace");
    ZEP_ApplyMaskToAlpha_RGBA32(buffer.data());
    ZEP_ApplyMaskToAlphaRect_RGBA32(buffer.data(), 4 * kWidth, 0, 0, 3, 3);
    ZEP_ReplaceFromRGBAImageAlphaRange(buffer.data(), 0, 100, 1, 1, 1, 1);
    ZEP_SetPixelRGB24(buffer.data(), 3 * kWidth, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(ZEP_GetMaskLineRLE(buffer.data(), 0), 0);
    ZEP_PutMaskLineRLE(buffer.data(), 0);
    // Every byte of the buffer must still be 0.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), int64_t(buffer.size()));
}
