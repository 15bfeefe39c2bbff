/*
 * Checks the effect-script module: loading text files into an EffectScript (a size header plus up
 * to 64 effects with numbered value slots), rejecting malformed files, building scripts in code
 * with add_script_effect and set_script_effect_value, and running or rendering them on packed
 * four-channel pixel buffers. The fixture gives each test a temporary directory, and write() fills
 * it with numbered script files. The free helpers build inputs and expected values: numbered makes
 * distinguishable pixels, turned runs a one-effect rotation script, and first_level computes the
 * level the noise test expects for its first cell.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/lib/effect_script.h"

namespace {
namespace fs = std::filesystem;

// The directory is named after the process id so that test binaries running at the same time do
// not share files; it is created before each test and removed, with everything in it, afterwards.
class EffectScriptTest : public ::testing::Test {
protected:
    fs::path dir_ = fs::temp_directory_path() / ("zep_fx_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    // Each call writes a new file name (s0, s1, …), so a path returned earlier in a test still
    // names the same text. Binary mode keeps "\r\n" exactly as given, so the loader really sees
    // carriage returns.
    std::string write(const std::string& text)
    {
        const fs::path file = dir_ / ("s" + std::to_string(files_++) + ".zfx");
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    int files_ = 0;
};

// A square picture whose pixel i has channels (i, 10 + i, 20 + i, 255).
std::vector<uint8_t> numbered(int w, int h)
{
    // Values wrap at 256, but the largest picture used here has 64 pixels, so every pixel keeps
    // distinct red (0–63), green (10–73) and blue (20–83) bytes and a moved pixel can be traced.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        px[size_t(i) * 4] = uint8_t(i);
        px[size_t(i) * 4 + 1] = uint8_t(10 + i);
        px[size_t(i) * 4 + 2] = uint8_t(20 + i);
        px[size_t(i) * 4 + 3] = 255;
    }
    return px;
}

// Takes the pixels by value, rotates that copy in place with slot 3 as the angle in degrees and
// slot 4 set to 100, and returns it. EXPECT is used instead of ASSERT because googletest's ASSERT
// macros return from the function, which is only allowed in void functions.
std::vector<uint8_t> turned(std::vector<uint8_t> px, int w, int h, double degrees)
{
    EffectScript script;
    EXPECT_EQ(add_script_effect(script, kEffectRotate), 0);
    set_script_effect_value(script, 0, 3, degrees);
    set_script_effect_value(script, 0, 4, 100);
    EXPECT_TRUE(run_effect_script(script, packed_image(px.data(), w, h, 4)));
    return px;
}

// One linear congruential step of the seed, then bits 16 to 30 reduced to 0–255; the noise test
// requires the cell at the origin to carry exactly this level for seed 77.
uint8_t first_level(uint32_t seed)
{
    seed = seed * 214013u + 2531011u;
    return uint8_t(((seed >> 16) & 0x7FFF) % 256);
}
} // namespace

TEST_F(EffectScriptTest, MalformedFilesAreNotScripts)
{
    // Each text breaks one rule: empty file, no version line, wrong version, no size, zero,
    // negative, fractional, oversized or repeated size, an effect before the size, unknown effect
    // 99, a slot index above range or negative, a slot with no value, values that are not finite
    // numbers or overflow a double, an unknown keyword, and binary bytes.
    const char* bad[] = {
        "",
        "size 4 4\n",
        "ZEPFX 2\nsize 4 4\n",
        "ZEPFX 1\n",
        "ZEPFX 1\nsize 0 4\n",
        "ZEPFX 1\nsize 4 10001\n",
        "ZEPFX 1\nsize 4 4\nsize 4 4\n",
        "ZEPFX 1\neffect 51 3=90\nsize 4 4\n",
        "ZEPFX 1\nsize 4 4\neffect 99\n",
        "ZEPFX 1\nsize 4 4\neffect 51 20=1\n",
        "ZEPFX 1\nsize 4 4\neffect 51 -1=1\n",
        "ZEPFX 1\nsize 4 4\neffect 51 3=ninety\n",
        "ZEPFX 1\nsize 4 4\neffect 51 3=nan\n",
        "ZEPFX 1\nsize 4 4\neffect 51 3=inf\n",
        "ZEPFX 1\nsize 4 4\neffect 51 3=1e999\n",
        "ZEPFX 1\nsize 4 -4\n",
        "ZEPFX 1\nsize 4 99999999999\n",
        "ZEPFX 1\nsize 4 4\neffect 51 3\n",
        "ZEPFX 1\nsize 4.5 4\n",
        "ZEPFX 1\nsize 4 4\nblur 3\n",
        "\x89PNG\r\n\x1a\n",
    };
    // A fresh script per case; the streamed text names the failing case in the message.
    for (const char* text : bad) {
        EffectScript script;
        EXPECT_FALSE(load_effect_script(write(text).c_str(), script)) << text;
    }
    EffectScript script;
    EXPECT_FALSE(load_effect_script(nullptr, script));
    EXPECT_FALSE(load_effect_script((dir_ / "missing.zfx").c_str(), script));
    // After a valid header the padding would be one comment line, so only the file's length is
    // left to reject it.
    EXPECT_FALSE(load_effect_script(write("ZEPFX 1\nsize 4 4\n" + std::string(70000, '#')).c_str(), script));
    // At most 64 effects.
    std::string many = "ZEPFX 1\nsize 4 4\n";
    // Exactly 64 effects load; a 65th makes the whole file fail, so the limit is inclusive.
    for (int k = 0; k < 64; ++k)
        many += "effect 21 4=2\n";
    EXPECT_TRUE(load_effect_script(write(many).c_str(), script));
    EXPECT_FALSE(load_effect_script(write(many + "effect 21\n").c_str(), script));
}

TEST_F(EffectScriptTest, ValidScriptGivesHeaderAndEffects)
{
    // A comment before the version line, CRLF line ends, a blank line, leading spaces and a
    // comment between effects all have to be tolerated.
    const std::string path = write("# a tile\r\n\r\nZEPFX 1\r\n  size 7 5\n# rotate\neffect 51 3=-22.5 4=100\neffect 21\n");
    EffectScript script;
    ASSERT_TRUE(load_effect_script(path.c_str(), script));
    EXPECT_EQ(script.header.width, 7);
    EXPECT_EQ(script.header.height, 5);
    ASSERT_EQ(script.effects.size(), 2u);
    EXPECT_EQ(script.effects[0].id, kEffectRotate);
    EXPECT_EQ(script.effects[0].values[3], -22.5);
    // Effect 21 is given no values, so its slots read back as 0.
    EXPECT_EQ(script.effects[1].values[3], 0);

    ScriptHeader header;
    // The header can be read on its own, without parsing the effects.
    ASSERT_TRUE(read_effect_script_header(path.c_str(), header));
    EXPECT_EQ(header.width, 7);

    // Unknown id 99 gives -1; effect index 2 is one past the two loaded effects, and slot
    // kEffectSlots is one past the last slot.
    EXPECT_EQ(add_script_effect(script, 99), -1);
    EXPECT_FALSE(set_script_effect_value(script, 2, 3, 1));
    EXPECT_FALSE(set_script_effect_value(script, 0, kEffectSlots, 1));
}

TEST_F(EffectScriptTest, NoiseGeneratorRendersRepeatablePixels)
{
    EffectScript script;
    ASSERT_TRUE(load_effect_script(write("ZEPFX 1\nsize 6 4\neffect 21 3=77 4=2 5=2 7=255 8=0 9=128\n").c_str(), script));
    // The two buffers start filled with different bytes (9 and 1), so equal results show that
    // rendering overwrites every byte and depends only on the script.
    std::vector<uint8_t> a(6 * 4 * 4, 9), b(6 * 4 * 4, 1);
    ASSERT_TRUE(render_effect_script(script, packed_image(a.data(), 6, 4, 4)));
    ASSERT_TRUE(render_effect_script(script, packed_image(b.data(), 6, 4, 4)));
    EXPECT_EQ(a, b);

    // Colour slots are red, green, blue; the script's pictures are blue, green, red, alpha.
    const uint8_t level = first_level(77);
    // On width 6, indices 0, 1, 6 and 7 are (0,0), (1,0), (0,1) and (1,1). Blue is 128 scaled by
    // the level with integer division, e.g. level 200 gives 128 × 200 / 255 = 100.
    for (int i : {0, 1, 6, 7}) { // the 2 x 2 cell at the origin shares one level
        EXPECT_EQ(a[size_t(i) * 4 + 2], level);
        EXPECT_EQ(a[size_t(i) * 4 + 1], 0);
        EXPECT_EQ(a[size_t(i) * 4], 128 * level / 255);
        EXPECT_EQ(a[size_t(i) * 4 + 3], 255);
    }
    // A 4 × 6 buffer has the same byte count but swapped dimensions; render compares them with the
    // header and refuses.
    EXPECT_FALSE(render_effect_script(script, packed_image(a.data(), 4, 6, 4))); // not the header's size
}

TEST_F(EffectScriptTest, RotationTurnsPixelsInPlace)
{
    const int n = 3;
    const auto src = numbered(n, n);
    // 90, 180 and -270 degrees on a 3 × 3 picture; -270 must land where 90 does.
    const auto quarter = turned(src, n, n, 90);
    const auto half = turned(src, n, n, 180);
    const auto back = turned(src, n, n, -270);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t at = size_t(y * n + x) * 4 + c;
                // Trace for x = 2, y = 0: the source index is (3 − 1 − 2) × 3 + 0 = 0, so the
                // top-left pixel ends at the top right, as checked below.
                EXPECT_EQ(quarter[at], src[size_t((n - 1 - x) * n + y) * 4 + c]) << "90 at " << x << "," << y;
                EXPECT_EQ(half[at], src[size_t((n - 1 - y) * n + (n - 1 - x)) * 4 + c]) << "180 at " << x << "," << y;
                EXPECT_EQ(back[at], quarter[at]);
            }
    // Clockwise on screen: the top-left pixel goes to the top right.
    EXPECT_EQ(quarter[size_t(n - 1) * 4], 0);

    // A wide picture turned half round keeps its size.
    const auto wide = numbered(4, 2);
    // At 180 degrees pixel i receives pixel 7 − i, so a 4 × 2 picture is not swapped to 2 × 4.
    const auto wideHalf = turned(wide, 4, 2, 180);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wideHalf[size_t(i) * 4], wide[size_t(7 - i) * 4]);

    // Turned by 45 degrees the corners come from outside the picture.
    const auto diag = turned(numbered(8, 8), 8, 8, 45);
    // Byte 3 is the alpha of pixel (0,0): 0 means it was sampled from outside the picture, while
    // pixel (4,4) near the centre stays opaque.
    EXPECT_EQ(diag[3], 0);
    EXPECT_EQ(diag[size_t(4 * 8 + 4) * 4 + 3], 255);
}
