/*
 * Tests drive the engine's picture brush through its public calls: filling or colouring it,
 * loading it from pixels, PNG files or a strip of frames, resizing, rotating, saving, and copying
 * between it and the selected blend buffer. The brush holds 16-bit channels, so the helpers read
 * its source picture and the pickup buffer directly and compare whole pixels. Each test starts
 * from an empty brush of size 4. Teardown frees the five pixel blocks the brush holds and resets
 * its state, so no test sees another's pictures.
 */
#include "fixtures.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "brush/blend_buffer.h"
#include "brush/image_brush.h"
#include "core/alloc.h"
#include "imaging/lib/png_codec.h"
#include "imaging/lib/read_image.h"

namespace {
using Px = Rgba64Pixel;

// Equal only if all four 16-bit channels match.
bool same(const Px& a, const Px& b) { return std::equal(a.c, a.c + 4, b.c); }
std::string show(const Px& p)
{
    // Formats a pixel for failure messages.
    return "(" + std::to_string(p.c[0]) + ", " + std::to_string(p.c[1]) + ", " + std::to_string(p.c[2]) + ", " +
           std::to_string(p.c[3]) + ")";
}

const ImageBrushState& brush() { return engine().imageBrush; }
// Row-major index, widened to 64 bits before the multiply so y * width is not computed in 32 bits.
Px source_px(int32_t x, int32_t y) { return brush().source.pixels[int64_t(y) * brush().source.width + x]; }
// The pickup buffer is whichever blend buffer is selected, so these tests write to and read from
// that one.
Px& pickup_px(int32_t x, int32_t y) { return selected_blend_buffer().row(y)[x]; }

// An 8-bit picture whose pixel (x, y) is (x, y, x + y, 255 - x): every pixel its own.
std::vector<Rgba32Pixel> ramp(int32_t w, int32_t h)
{
    // Rows are built top first, and every channel wraps through uint8_t: a width of 256 or more
    // repeats red values.
    std::vector<Rgba32Pixel> pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels.push_back({{uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(255 - x)}});
    return pixels;
}

// The picture brush starts empty for every test, with a brush of size 4.
class ImageBrushTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // Size 4 is the square a fill or colour makes when no picture is loaded, and the area a
        // plain copy writes.
        ZEP_SetSize(4);
    }
    void TearDown() override
    {
        ImageBrushState& ib = engine().imageBrush;
        // Each pointer is freed and nulled before the state is reset, since resetting first would
        // lose the pointers with their memory still held.
        for (auto* p : {&ib.source, &ib.sized, &ib.strip})
            heap_free(std::exchange(p->pixels, nullptr));
        for (auto* p : {&ib.rotationBase, &ib.rotated})
            heap_free(std::exchange(p->pixels, nullptr));
        // Returns the remaining fields, such as frameCount and rotationReady, to their defaults.
        ib = {};
        CanvasTest::TearDown();
    }
    static void load(const std::vector<Rgba32Pixel>& pixels, int32_t w, int32_t h)
    {
        ZEP_LoadImageBrushFromRGBA32(pixels.data(), w, h);
    }
    static void fill_pickup(Px p)
    {
        // Covers the whole kMaxBrush square, so any pixel a copy leaves alone still shows the
        // marker afterwards.
        for (int32_t y = 0; y < kMaxBrush; ++y)
            for (int32_t x = 0; x < kMaxBrush; ++x)
                pickup_px(x, y) = p;
    }
};

TEST_F(ImageBrushTest, FillAndColourValues)
{
    // Filled 8-bit values are widened by multiplying by 257: 255 gives 65535, 128 gives 32896, and
    // 0x100 gives blue 0.
    ZEP_FillImageBrush(255, 128, 0x100); // colours use their low byte
    // With no picture loaded, filling makes a square the brush's size.
    ASSERT_EQ(brush().source.width, 4);
    EXPECT_TRUE(same(source_px(3, 3), Px{{65535, 32896, 0, 65535}})) << show(source_px(3, 3));

    load(ramp(3, 2), 3, 2);
    // Loaded 8-bit channels land in the high byte only: the ramp's (2, 1, 3, 253) becomes (512,
    // 256, 768, 64768).
    EXPECT_TRUE(same(source_px(2, 1), Px{{2 << 8, 1 << 8, 3 << 8, 253 << 8}})) << show(source_px(2, 1));
    // Colouring replaces red, green and blue with the new colour at 257 times its value (10 gives
    // 2570) and keeps each pixel's alpha.
    ZEP_ColorImageBrush(10, 20, 30);
    EXPECT_TRUE(same(source_px(2, 1), Px{{2570, 5140, 7710, 253 << 8}})) << show(source_px(2, 1));
}

TEST_F(ImageBrushTest, ColourWithoutSourceMakesOpaqueSquare)
{
    // No source yet, so colouring makes an opaque 4 x 4 square: 1, 2, 3 become 257, 514, 771.
    ZEP_ColorImageBrush(1, 2, 3);
    ASSERT_EQ(brush().source.width, 4);
    ASSERT_EQ(brush().source.height, 4);
    EXPECT_TRUE(same(source_px(0, 3), Px{{257, 514, 771, 65535}}));
}

TEST_F(ImageBrushTest, PicturesLargerThanMaximumBrushAreIgnored)
{
    TempDir dir;
    const auto wide = ramp(kMaxBrush + 1, 2);
    const std::string path = dir.file("wide.png");
    ASSERT_TRUE(write_png(path.c_str(), packed_image(const_cast<Rgba32Pixel*>(wide.data()), kMaxBrush + 1, 2, 4), 0));

    // A known picture that each refused load below must leave untouched.
    ZEP_FillImageBrush(1, 2, 3);
    const Px before = source_px(0, 0);
    // Refused in turn: too wide from a file, too wide from memory, zero height, negative sizes,
    // null pixels and a missing file.
    ZEP_LoadImageBrush(path.c_str());
    load(wide, kMaxBrush + 1, 2);
    load(wide, 2, 0);
    load(wide, -2, -2);
    ZEP_LoadImageBrushFromRGBA32(nullptr, 2, 2);
    ZEP_LoadImageBrush(dir.file("missing.png").c_str());
    EXPECT_EQ(brush().source.width, 4);
    EXPECT_TRUE(same(source_px(0, 0), before));

    // A picture of exactly the maximum size is taken.
    const auto fits = ramp(kMaxBrush, 2);
    ASSERT_TRUE(write_png(path.c_str(), packed_image(const_cast<Rgba32Pixel*>(fits.data()), kMaxBrush, 2, 4), 0));
    ZEP_LoadImageBrush(path.c_str());
    EXPECT_EQ(brush().source.width, kMaxBrush);
    // The last column's second-row pixel is the ramp's (31, 1, 32, 224), each value moved into the
    // high byte.
    EXPECT_TRUE(same(source_px(kMaxBrush - 1, 1), Px{{31 << 8, 1 << 8, 32 << 8, 224 << 8}}));
}

TEST_F(ImageBrushTest, CopyIntoPickupBlendsByPercent)
{
    load(ramp(4, 4), 4, 4);
    const Px held = {{1000, 2000, 3000, 4000}};
    fill_pickup(held);
    // Only the 4 x 4 brush area is written; pixel (4, 0) still holds the marker.
    ZEP_CopyFromImageBrush(0); // the brush size: copied exactly
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            ASSERT_TRUE(same(pickup_px(x, y), source_px(x, y))) << x << "," << y;
    EXPECT_TRUE(same(pickup_px(4, 0), held));

    struct Case {
        int32_t percent;
        uint32_t r; // the buffer's share of 256
    };
    // Percent 50 maps to 127, 100 and above are capped at 255, and a negative percent gives 0,
    // which the expected value below treats as a plain copy.
    for (const Case c : {Case{50, 127}, Case{100, 255}, Case{250, 255}, Case{-5, 0}}) {
        fill_pickup(held);
        ZEP_CopyFromImageBrush(c.percent);
        const Px p = source_px(3, 2), b = pickup_px(3, 2);
        for (int ch = 0; ch < 4; ++ch) {
            // For 50 on red, held 1000 and source 3 << 8 = 768 give (1000 * 127 + 768 * 128) >> 8
            // = 880; even at 255 the held value does not come back whole, since 1000 gives 996.
            const uint32_t want = c.r == 0 ? p.c[ch] : (held.c[ch] * c.r + p.c[ch] * (255 - c.r)) >> 8;
            EXPECT_EQ(b.c[ch], want) << "percent " << c.percent << " channel " << ch;
        }
    }
}

TEST_F(ImageBrushTest, StripFramesFillTheSource)
{
    ZEP_CreateImage(&owner_, kWidth, kHeight, 100, 0);
    TempDir dir;
    std::vector<Rgba32Pixel> strip;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 500; ++x)
            strip.push_back({{uint8_t(x / 100), uint8_t(x % 100), uint8_t(y), 255}});
    const std::string path = dir.file("strip.png");
    ASSERT_TRUE(write_png(path.c_str(), packed_image(strip.data(), 500, 100, 4), 0));

    // Loading the strip only records its frames; the source stays blank until a frame is copied
    // in.
    ZEP_LoadImageBrushArray(path.c_str());
    EXPECT_EQ(brush().frameCount, 5);
    ASSERT_EQ(brush().source.width, 100);
    EXPECT_TRUE(same(source_px(50, 50), Px{})); // empty until a frame is chosen
    // 0.5 picks frame 2, columns 200 to 299; 8-bit values arrive in the high byte, so alpha 255
    // reads 65280.
    ZEP_CopyFromImageBrushArray(0.5f);
    EXPECT_TRUE(same(source_px(0, 0), Px{{2 << 8, 0, 0, 65280}}));   // column 200
    EXPECT_TRUE(same(source_px(99, 7), Px{{2 << 8, 99 << 8, 7 << 8, 65280}})); // column 299
    // 1.0, a negative value and NaN are each expected to leave frame 2's pixels in place.
    for (float t : {1.0f, -0.1f, std::nanf("")}) {
        ZEP_CopyFromImageBrushArray(t);
        EXPECT_EQ(source_px(0, 0).c[0], 2 << 8) << t;
    }
}

TEST_F(ImageBrushTest, ResizingTheBrushResamplesAndInvalidatesRotation)
{
    ZEP_CreateImage(&owner_, kWidth, kHeight, 40, 0);
    // A rotation is built at size 40 first so the resize below has one to invalidate.
    ZEP_SetSize(40);
    ZEP_FillImageBrush(9, 99, 199);
    ZEP_CopyFromImageBrush(0);
    ZEP_RotateImageBrush(30);
    EXPECT_TRUE(brush().rotationReady);

    ZEP_SetSize(20);
    fill_pickup({{1, 1, 1, 1}});
    // After the size change this copy resamples the picture to 20 x 20 and marks the rotation
    // stale.
    ZEP_CopyFromImageBrush(0);
    EXPECT_EQ(brush().sized.width, 20);
    EXPECT_EQ(brush().sized.height, 20);
    EXPECT_FALSE(brush().rotationReady);
    // A one-colour fill resamples to itself, still at 257 times each 8-bit value.
    EXPECT_TRUE(same(pickup_px(19, 19), Px{{9 * 257, 99 * 257, 199 * 257, 65535}})) << show(pickup_px(19, 19));
    EXPECT_TRUE(same(pickup_px(20, 0), Px{{1, 1, 1, 1}}));

    fill_pickup({{1, 1, 1, 1}});
    ZEP_CopyFromImageBrushRotate(0); // nothing until the picture is turned again
    EXPECT_TRUE(same(pickup_px(0, 0), Px{{1, 1, 1, 1}}));
    ZEP_RotateImageBrush(30);
    ZEP_CopyFromImageBrushRotate(0);
    // The turned copy has 9 << 8 rather than 9 * 257 at the centre: only the high byte comes
    // through the rotation.
    EXPECT_TRUE(same(pickup_px(10, 10), Px{{9 << 8, 99 << 8, 199 << 8, 255 << 8}})) << show(pickup_px(10, 10));
}

// A quarter turn moves every pixel, alpha with it; a turn of 0 gives the picture back.
TEST_F(ImageBrushTest, RotationTurnsColourAndAlphaTogether)
{
    load(ramp(4, 4), 4, 4);
    // Makes the sized picture before any turn is taken.
    ZEP_SizeImageBrush();
    struct Case {
        int32_t degrees;
        int32_t (*fromX)(int32_t x, int32_t y);
        int32_t (*fromY)(int32_t x, int32_t y);
    };
    // For each pickup pixel, the source pixel expected there: at 90, pickup (0, 0) takes source
    // (3, 0); at -90 it takes source (0, 3).
    const Case cases[] = {
        {0, [](int32_t x, int32_t) { return x; }, [](int32_t, int32_t y) { return y; }},
        {90, [](int32_t, int32_t y) { return 3 - y; }, [](int32_t x, int32_t) { return x; }},
        {-90, [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return 3 - x; }},
    };
    for (const Case& c : cases) {
        ZEP_RotateImageBrush(c.degrees);
        ZEP_CopyFromImageBrushRotate(0);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // The ramp's alpha of 255 - x differs per column, so a turn that moved colour
                // without alpha would fail here.
                const Px want = source_px(c.fromX(x, y), c.fromY(x, y));
                ASSERT_TRUE(same(pickup_px(x, y), want))
                    << c.degrees << " at " << x << "," << y << ": " << show(pickup_px(x, y)) << " != " << show(want);
            }
    }
}

TEST_F(ImageBrushTest, CopyToImageBrushTakesPickupSquare)
{
    fill_pickup({{7, 8, 9, 10}});
    pickup_px(3, 3) = {{1, 2, 3, 4}};
    // Takes the brush-size square from the pickup buffer, values kept exactly as stored.
    ZEP_CopyToImageBrush();
    ASSERT_EQ(brush().source.width, 4);
    EXPECT_TRUE(same(source_px(3, 3), Px{{1, 2, 3, 4}}));
    EXPECT_TRUE(same(source_px(0, 0), Px{{7, 8, 9, 10}}));
}

TEST_F(ImageBrushTest, SavedPictureReadsBackWithPhysicalSize)
{
    TempDir dir;
    const std::string path = dir.file("brush.png");
    ZEP_SaveImageBrush(path.c_str()); // no picture: no file
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto pixels = ramp(5, 3);
    load(pixels, 5, 3);
    ZEP_SaveImageBrush(path.c_str());
    RgbaImage back;
    ASSERT_TRUE(read_image_rgba(path.c_str(), back));
    ASSERT_EQ(back.width, 5);
    ASSERT_EQ(back.height, 3);
    // Loaded values sit in the high byte, so the saved 8-bit file matches the original bytes
    // exactly.
    EXPECT_EQ(std::memcmp(back.pixels.data(), pixels.data(), pixels.size() * 4), 0);

    // The pHYs chunk: pixels per metre across and down (big-endian), then unit 1 (metre).
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Offset of the chunk type; its data starts 4 bytes later.
    const size_t at = bytes.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    // Each char passes through uint8_t first so bytes above 127 are not sign-extended.
    const auto be32 = [&](size_t i) {
        return uint32_t(uint8_t(bytes[i])) << 24 | uint32_t(uint8_t(bytes[i + 1])) << 16 |
               uint32_t(uint8_t(bytes[i + 2])) << 8 | uint32_t(uint8_t(bytes[i + 3]));
    };
    EXPECT_EQ(be32(at + 4), 2834u);
    EXPECT_EQ(be32(at + 8), 2834u);
    EXPECT_EQ(bytes[at + 12], 1);
}

TEST_F(ImageBrushTest, NothingHappensWithoutPictureOrPickup)
{
    fill_pickup({{1, 1, 1, 1}});
    // With no picture, sizing, copying, turning and frame picking all do nothing and the pickup
    // keeps its marker.
    ZEP_SizeImageBrush();
    ZEP_CopyFromImageBrush(0);
    ZEP_RotateImageBrush(45);
    ZEP_CopyFromImageBrushRotate(0);
    ZEP_CopyFromImageBrushArray(0.5f);
    EXPECT_FALSE(brush().sized);
    EXPECT_FALSE(brush().rotated);
    EXPECT_TRUE(same(pickup_px(0, 0), Px{{1, 1, 1, 1}}));

    ZEP_FillImageBrush(1, 2, 3);
    // The hook returns true for every request, making each allocation fail.
    set_heap_failure_hook([](size_t) { return true; });
    ZEP_FillImageBrush(4, 5, 6); // a failed allocation leaves no picture
    set_heap_failure_hook(nullptr);
    // The failed fill also drops the picture filled before it.
    EXPECT_FALSE(brush().source);

    // With no blend buffers there is no pickup to read from or write to.
    ZEP_SetBlendBufferCount(0);
    ZEP_CopyToImageBrush();
    EXPECT_FALSE(brush().source);
    ZEP_FillImageBrush(1, 2, 3);
    ZEP_CopyFromImageBrush(0);
    ZEP_RotateImageBrush(45);
    ZEP_CopyFromImageBrushRotate(0);
    // Sizing still takes place without a pickup buffer.
    EXPECT_TRUE(brush().sized);
}
} // namespace
