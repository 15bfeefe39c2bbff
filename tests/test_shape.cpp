#include "fixtures.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "brush/shape.h"
#include "core/alloc.h"
#include "core/last_error.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/png_codec.h"

namespace {

struct Look {
    float scale = 1;
    uint8_t softness = 0, invert = 0;
    int32_t gritInterval = 0;
};

class ShapeTest : public CanvasTest {
protected:
    TempDir dir;

    // Loads a tool with these shape settings; SetTool builds the shape from `file`.
    static void set_tool(const Look& look, const char* file = "", int32_t angle = 0)
    {
        ZEP_SetTool(look.scale, 0, 0, 0, look.softness, 0, look.gritInterval, 0, 0, 0, 0, look.invert, 0, "", file, angle);
    }
    static uint16_t at(int32_t x, int32_t y) { return engine().brushShape.shape[y * kMaxBrush + x]; }
    static std::vector<uint16_t> shape()
    {
        const uint16_t* s = engine().brushShape.shape;
        return {s, s + kMaxBrush * kMaxBrush};
    }

    // An opaque 8 x 8 picture: white on the left half, black on the right.
    std::string two_tone_png()
    {
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 4; x < 8; ++x)
                std::memset(&pixels[size_t(y * 8 + x) * 4], 0, 3);
        const std::string path = dir.file("two_tone.png");
        EXPECT_TRUE(write_png(path.c_str(), packed_image(pixels.data(), 8, 8, 4), 0));
        return path;
    }
};

TEST_F(ShapeTest, RoundShapeValues)
{
    const struct {
        bool original;
        int32_t size;
        Look look;
        int32_t x, y;
        uint16_t want;
    } cases[] = {
        {false, 1, {}, 0, 0, 65535},
        {false, 1, {0.5f}, 0, 0, 32767},
        {false, 10, {}, 0, 0, 0},
        {false, 10, {}, 4, 4, 65535},
        {false, 10, {0.5f}, 4, 4, 32767},
        {false, 10, {1, 255}, 5, 5, 56266},
        {false, 10, {1, 255}, 2, 5, 32118},
        {false, 10, {1, 255, 1}, 5, 5, 9268}, // inverted soft rim
        {false, 10, {1, 0, 1}, 4, 4, 0},      // inverted hard centre
        {false, 10, {1, 0, 1}, 0, 0, 0},      // outside the disk stays 0 inverted too
        {false, 10, {2.0f}, 4, 4, 65534},     // a scale above 1 wraps through 16 bits
        // The original builder: whole-pixel offsets from centre 5.
        {true, 10, {1, 255}, 5, 5, 65535},
        {true, 10, {1, 255}, 2, 5, 26214},
        {true, 10, {}, 0, 5, 65535},
        {true, 10, {}, 0, 4, 0},
        {true, 1, {}, 0, 0, 65535},
    };
    for (const auto& c : cases) {
        ZEP_SetSize(20);
        set_tool({}); // a larger shape first: building a smaller one clears it
        ZEP_SetSize(c.size);
        set_tool(c.look);
        if (c.original)
            ZEP_SetBrushShape_ORIGINAL("", 0);
        EXPECT_EQ(at(c.x, c.y), c.want) << (c.original ? "original " : "") << c.size << " at " << c.x << "," << c.y
                                        << " softness " << int(c.look.softness) << " invert " << int(c.look.invert);
        EXPECT_EQ(at(c.size, 0), 0);
        EXPECT_EQ(at(0, c.size), 0);
    }
}

TEST_F(ShapeTest, PictureShapeIsTurnedScaledAndKeptUntilTheAngleChanges)
{
    const std::string path = two_tone_png();
    ZEP_SetSize(8);
    set_tool({1, 0, 0, 7}, path.c_str(), 0);
    EXPECT_EQ(at(0, 0), 65280);
    EXPECT_EQ(at(3, 7), 65280);
    EXPECT_EQ(at(4, 0), 0);
    EXPECT_EQ(engine().tool.gritCountdown, 7);

    // A quarter turn clockwise puts the white half on top.
    set_tool({0.5f}, path.c_str(), 90);
    EXPECT_EQ(at(7, 0), 32640);
    EXPECT_EQ(at(0, 3), 32640);
    EXPECT_EQ(at(0, 4), 0);
    const auto turned = shape();

    // The file is gone, yet the same file and angle rebuild from the kept pixels, at any size.
    ASSERT_TRUE(std::filesystem::remove(path));
    ZEP_SetBrushShape(path.c_str(), 90);
    EXPECT_EQ(shape(), turned);
    ZEP_SetSize(4);
    ZEP_SetBrushShape(path.c_str(), 90);
    EXPECT_EQ(at(3, 0), 32640);
    EXPECT_EQ(at(3, 3), 0);
    ZEP_SetBrushShape_ORIGINAL(path.c_str(), 90);
    EXPECT_EQ(at(3, 0), 32640);

    // A new angle reads the file again: it is missing, so the round shape is built.
    ZEP_SetBrushShape(path.c_str(), 180);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(1, 1), 32767);
    EXPECT_STREQ(ZEP_GetLastError(), "SetBrushShape: shape file missing");

    // Unloading drops the kept pixels but keeps the record of what they were.
    const std::string again = two_tone_png();
    ZEP_SetBrushShape(again.c_str(), 0);
    ZEP_UnloadBrushShape();
    EXPECT_EQ(engine().brushShape.loaded.pixels, nullptr);
    EXPECT_EQ(engine().brushShape.loaded.width, 0);
    EXPECT_EQ(std::string(engine().brushShape.loaded.path), again);
}

TEST_F(ShapeTest, ScriptShapeIsRenderedWithItsChannelsSwapped)
{
    // One noise cell over the whole picture, coloured red (255, 0, 0): a single level L in the
    // script's red channel, channel 2.
    const std::string script =
        dir.write("shape.zfx", "ZEPFX 1\nsize 6 6\neffect 21 3=99 4=6 5=6 7=255 8=0 9=0\n");
    EffectScript loaded;
    ASSERT_TRUE(load_effect_script(script.c_str(), loaded));
    std::vector<uint8_t> rendered(6 * 6 * 4);
    ASSERT_TRUE(render_effect_script(loaded, packed_image(rendered.data(), 6, 6, 4)));
    const int32_t level = rendered[2];
    ASSERT_GT(level, 0);
    // Swapped, the level sits in channel 0, red, which counts 77/256 towards grey.
    const uint16_t want = uint16_t(((77 * level + 128) >> 8) << 8);

    ZEP_SetSize(6);
    set_tool({}, script.c_str(), 0);
    EXPECT_EQ(at(0, 0), want);
    EXPECT_EQ(at(5, 5), want);
    ZEP_SetSize(3); // shrinking a flat picture keeps it flat
    ZEP_SetBrushShape(script.c_str(), 0);
    EXPECT_EQ(at(2, 2), want);

    // The original builder takes pictures only: the script gives the round shape.
    ZEP_SetSize(6);
    ZEP_SetBrushShape_ORIGINAL(script.c_str(), 45);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(1, 1), 65535);
    EXPECT_STREQ(ZEP_GetLastError(), "SetBrushShape_ORIGINAL: shape file unreadable");
}

TEST_F(ShapeTest, BlurWorksOnPictureShapes)
{
    const std::string path = two_tone_png();
    ZEP_SetSize(8);
    set_tool({}, path.c_str(), 0);
    const auto sharp = shape();
    ZEP_SetShapeBlur(60);
    ZEP_SetBrushShape(path.c_str(), 0);
    EXPECT_NE(shape(), sharp);
    EXPECT_EQ(at(0, 0), 65280); // far from the edge the white stays
    ZEP_SetShapeBlur(0);
    ZEP_SetBrushShape(path.c_str(), 0);
    EXPECT_EQ(shape(), sharp);
}

TEST_F(ShapeTest, UnusableFilesGiveTheRoundShapeAndSayWhy)
{
    ZEP_SetSize(10);
    set_tool({1, 128});
    const auto round = shape();
    const std::string big = dir.write("big.zfx", "ZEPFX 1\nsize 5000 5000\neffect 51 3=10 4=100\n");
    const std::string garbled = dir.write("garbled.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
    const std::string empty = dir.write("empty.png", "");
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {dir.file("none.png"), "SetBrushShape: shape file missing"},
        {dir.path.string(), "SetBrushShape: shape file missing"}, // a directory
        {std::string(2000, 'a'), "SetBrushShape: shape file path too long"},
        {garbled, "SetBrushShape: shape file unreadable"},
        {empty, "SetBrushShape: shape file unreadable"},
        {big, "SetBrushShape: shape file too large"},
    };
    for (const auto& c : cases) {
        set_last_error("");
        ZEP_SetBrushShape(c.path.c_str(), 0);
        EXPECT_EQ(shape(), round) << c.path.substr(0, 80);
        EXPECT_STREQ(ZEP_GetLastError(), c.error) << c.path.substr(0, 80);
    }
    // No memory for the picture: the round shape.
    const std::string picture = two_tone_png();
    set_heap_failure_hook([](size_t bytes) { return bytes == 8 * 8 * 4; });
    ZEP_SetBrushShape(picture.c_str(), 0);
    EXPECT_EQ(shape(), round);
    set_heap_failure_hook(nullptr);
    ZEP_SetBrushShape(picture.c_str(), 0);
    EXPECT_NE(shape(), round);

    // Paths of fewer than two characters mean the round shape; no error.
    set_last_error("");
    for (const char* path : {static_cast<const char*>(nullptr), "", "x"}) {
        ZEP_SetBrushShape(path, 0);
        EXPECT_EQ(shape(), round);
    }
    EXPECT_STREQ(ZEP_GetLastError(), "");
}

// Settings the host should never send still build a shape inside the buffer, with no undefined
// arithmetic: extreme angles, blurs and scales, sizes past the maximum brush.
TEST_F(ShapeTest, HostileSettingsStayInsideTheShape)
{
    const std::string path = two_tone_png();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float scale;
        int32_t angle, blur, size;
    } cases[] = {
        {nan, INT32_MIN, INT32_MIN, kMaxBrush + 1}, {inf, INT32_MAX, INT32_MAX, INT32_MAX}, {-inf, -90, 101, 0},
        {1e30f, INT32_MIN, 100, kMaxBrush},         {-1, INT32_MAX, INT32_MIN, 3},
    };
    for (const auto& c : cases) {
        ZEP_SetSize(c.size);
        ZEP_SetShapeBlur(c.blur);
        set_tool({c.scale, 255, 1}, path.c_str(), c.angle);
        ZEP_SetBrushShape_ORIGINAL(path.c_str(), c.angle);
        ZEP_SetBrushShape("", c.angle);
    }
    EXPECT_STREQ(ZEP_GetLastError(), "");
}

TEST_F(ShapeTest, TextureFromALayer)
{
    ASSERT_EQ(ZEP_CreateLayer(3, kWidth, kHeight), 1);
    put_pixel(3, 0, 0, {{65535, 65535, 65535, 65535}});
    put_pixel(3, 1, 0, {{0, 0, 0, 65535}});
    put_pixel(3, 2, 0, {{30000, 60000, 900, 0}});
    ASSERT_EQ(ZEP_CreateTexture(3), 1);
    const uint8_t* t = engine().brushShape.texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 250);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], (30000 + 60000 + 900) / 768);
    ZEP_DeleteTexture();
    EXPECT_EQ(engine().brushShape.texture, nullptr);
    EXPECT_EQ(ZEP_CreateTexture(300), 0);
}

TEST_F(ShapeTest, ANewCanvasDropsTheTextureOfTheOldOne)
{
    ASSERT_EQ(ZEP_CreateLayer(3, kWidth, kHeight), 1);
    ASSERT_EQ(ZEP_CreateTexture(3), 1);
    // A larger canvas: its texture must be its own size, for filling and for every dab's read.
    constexpr int32_t w = 3 * kWidth, h = 3 * kHeight;
    ZEP_CreateImage(&owner_, w, h, kMaxBrush, 0);
    EXPECT_EQ(engine().brushShape.texture, nullptr);
    ASSERT_EQ(ZEP_CreateLayer(3, w, h), 1);
    put_pixel(3, w - 1, h - 1, {{65535, 65535, 65535, 65535}});
    ASSERT_EQ(ZEP_CreateTexture(3), 1);
    EXPECT_EQ(engine().brushShape.texture[w * h - 1], 250);
}

} // namespace
