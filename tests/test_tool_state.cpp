/*
 * Checks how the brush tool state is set up. It covers size clamping to the dab buffers, the
 * nearest-neighbour sample indices used when scaling, the values the setters derive, and the
 * pixel-variation tables. It also checks the grit patterns written into the dab buffers, either
 * from random cells or cut from a texture. The helpers copy or mark every dab buffer, so a test
 * can tell whether a tool load rewrote them. Grit is rebuilt by ZEP_SetTool, so each test sets
 * size, seed and thresholds first and then loads the tool.
 */
#include "fixtures.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "brush/tool_state.h"

namespace {
namespace fs = std::filesystem;

// A grey picture whose pixel (x, y) is x + 2y.
std::string pgm_ramp(int w, int h)
{
    // Binary PGM: a "P5" header with width, height and maximum 255, then one byte per pixel, row
    // by row. Callers keep x + 2y below 256 so the char cast never wraps; for 64 x 50 the last
    // pixel is 63 + 98 = 161.
    std::string bytes = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes.push_back(static_cast<char>(x + 2 * y));
    return bytes;
}

// Read-only view of the engine's tool state, so tests can inspect fields without changing them.
const ToolState& tool() { return engine().tool; }

// Grit from cells alone: every cell and every pixel of a cell is filled.
void set_grit_tool(int32_t cellSize, int32_t cellThreshold, int32_t pixelThreshold, const char* texture = "")
{
    // Every argument except the grit cell size, the two thresholds and the texture path is fixed,
    // so repeated calls differ only in the grit inputs.
    ZEP_SetTool(1.0f, cellSize, cellThreshold, pixelThreshold, 0, 0, 7, 0, 0, 0, 0, 0, 0, texture, "", 0);
}

// A dab buffer holds (maxBrush + 25) squared bytes; with maxBrush 1000 that is 1025 x 1025 =
// 1,050,625. The first factor is a size_t, so the product is computed in size_t rather than int.
size_t dab_bytes() { return size_t(engine().canvas.maxBrush + 25) * (engine().canvas.maxBrush + 25); }

// Deep copies of every dab buffer, so a later comparison checks contents rather than pointers the
// engine may rewrite.
std::vector<std::vector<uint8_t>> dab_buffers()
{
    const size_t bytes = dab_bytes();
    std::vector<std::vector<uint8_t>> copies;
    for (const uint8_t* b : engine().dabs.buffers)
        copies.emplace_back(b, b + bytes);
    return copies;
}

// Fills every dab buffer with a marker byte; a value that survives a tool load shows the buffer
// was not written.
void mark_dab_buffers(uint8_t value)
{
    const size_t bytes = dab_bytes();
    for (uint8_t* b : engine().dabs.buffers)
        std::memset(b, value, bytes);
}
} // namespace

using ToolStateTest = CanvasTest;

TEST_F(ToolStateTest, SizeIsHeldToWhatTheBuffersHold)
{
    // Negative sizes clamp to 0, and anything above kMaxBrush (up to 1 << 30) clamps to kMaxBrush.
    const struct {
        int32_t asked, kept;
    } cases[] = {{-5, 0}, {0, 0}, {20, 20}, {kMaxBrush, kMaxBrush}, {kMaxBrush + 1, kMaxBrush}, {1 << 30, kMaxBrush}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // The setter returns the size it kept, and without scaling it draws every sample in order
        // 0..size-1.
        EXPECT_EQ(ZEP_SetSize(c.asked), c.kept);
        EXPECT_EQ(tool().size, c.kept);
        EXPECT_EQ(tool().drawCount, c.kept);
        for (int32_t i = 0; i < c.kept; ++i)
            ASSERT_EQ(tool().sampleIndex[i], i);
    }
    // A canvas with smaller brushes brings the size within its buffers at the next tool load.
    ZEP_NewSize(&owner_, kWidth, kHeight, 8, 0);
    // The size left by the last case is kMaxBrush; the canvas now holds only 8, and loading a tool
    // brings size and drawCount down to 8.
    ZEP_SetTool(1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0);
    EXPECT_EQ(tool().size, 8);
    EXPECT_EQ(tool().drawCount, 8);
}

TEST_F(ToolStateTest, ScaleSizeShrinksByNearestNeighbour)
{
    // The expected indices match the centre of each of scale equal bins, (2i + 1) * size / (2 *
    // scale). For 10 scaled to 3 that gives 10/6, 30/6 and 50/6, that is 1, 5 and 8. A scale of
    // zero or below acts as 1 (index 5), and a scale above the size keeps every index.
    const struct {
        int32_t size, scale, drawCount;
        std::vector<int32_t> indices;
    } cases[] = {
        {10, 3, 3, {1, 5, 8}},
        {10, 0, 1, {5}},
        {10, -7, 1, {5}},
        {5, 20, 5, {0, 1, 2, 3, 4}},
        {4, 2, 2, {1, 3}},
        {0, 5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " scaled to " << c.scale);
        ZEP_SetSize(c.size);
        // The return value is the last index drawn, or 0 when no dab is drawn (size 0).
        const int32_t last = ZEP_SetScaleSize(c.scale);
        EXPECT_EQ(tool().drawCount, c.drawCount);
        EXPECT_EQ(std::vector<int32_t>(tool().sampleIndex, tool().sampleIndex + c.drawCount), c.indices);
        EXPECT_EQ(last, c.indices.empty() ? 0 : c.indices.back());
    }
}

TEST_F(ToolStateTest, LargestBrushCapsDrawnDabAt999AndSizeAt1000)
{
    // The canvas allows 1200, yet the size is still capped at 1000.
    ZEP_NewSize(&owner_, 16, 16, 1200, 0);
    EXPECT_EQ(ZEP_SetSize(1100), 1000);
    // Scaling 1000 to 1000 draws 999 dabs, and every index stays inside the 1000 samples.
    ZEP_SetScaleSize(1000);
    EXPECT_EQ(tool().drawCount, 999);
    for (int32_t i = 0; i < 999; ++i)
        ASSERT_LT(tool().sampleIndex[i], 1000);
    // Cells this large read further than a grit table holds from a late start.
    set_grit_tool(1000, 256, 256);
    EXPECT_EQ(tool().gritBuffer, kDabBuffers - 1);
}

TEST_F(ToolStateTest, SettersStoreAndDeriveTheirValues)
{
    // The derived alpha is alpha * 128 / 100: 50 gives 64 and 100 gives 128.
    EXPECT_EQ(ZEP_SetAlpha(50), 64);
    EXPECT_EQ(tool().alpha, 50);
    EXPECT_EQ(ZEP_SetAlpha(100), 128);
    EXPECT_EQ(ZEP_SetAlpha(INT32_MAX), INT32_MAX); // saturates instead of overflowing

    const struct {
        int32_t amount, shift;
    } mixes[] = {{127, 0}, {255, 16}, {0, -16}, {191, 8}};
    for (const auto& m : mixes) {
        EXPECT_EQ(ZEP_SetMixMode(40, m.amount), m.shift) << m.amount;
        EXPECT_EQ(tool().mixKeep, 256 - m.amount);
    }
    EXPECT_EQ(tool().mixMode, 40);

    // The returned density is one less than the density asked: 256 gives 255 and 1 gives 0.
    EXPECT_EQ(ZEP_SetDensity(256), 255);
    EXPECT_EQ(ZEP_SetDensity(1), 0);

    // blendKeep is 256 - strength, so 56 gives 200. Zero leaves the previous keep in place, and
    // 256 gives 0.
    EXPECT_EQ(ZEP_SetBlendStrength(56), 56);
    EXPECT_EQ(tool().blendKeep, 200);
    ZEP_SetBlendStrength(0);
    EXPECT_EQ(tool().blendKeep, 200);
    ZEP_SetBlendStrength(256);
    EXPECT_EQ(tool().blendKeep, 0);
    // 100 sets primaryKeep to 156. A negative strength is stored as given but leaves the keep at
    // 156.
    ZEP_SetBlendPrimaryColorStrength(100);
    ZEP_SetBlendPrimaryColorStrength(-3);
    EXPECT_EQ(tool().primaryKeep, 156);
    EXPECT_EQ(tool().blendPrimaryColorStrength, -3);

    // 8-bit channels are shifted into the high byte: 10 becomes 2560 and 255 becomes 65280. Alpha
    // is 65535.
    EXPECT_EQ(ZEP_SetColor(10, 20, 255), 65535);
    EXPECT_EQ(tool().color.c[0], 2560);
    EXPECT_EQ(tool().color.c[2], 65280);
    EXPECT_EQ(tool().color.c[3], 65535);
    // The 16-bit setter stores its values unshifted.
    ZEP_SetColor16(1, 2, 65535);
    EXPECT_EQ(tool().color.c[1], 2);
    // Arguments come in groups of three, one value per bank, for four indices. The group 10, 20,
    // 30 lands at index 1 of banks 0-2 and the last group's 3 at index 3 of bank 2, each shifted
    // up 8 bits. Bank 3 holds 65535 at index 2.
    ZEP_SetColorBanks(0, 0, 0, 10, 20, 30, 0, 0, 0, 1, 2, 3);
    EXPECT_EQ(tool().colorBanks[0][1], 2560);
    EXPECT_EQ(tool().colorBanks[1][1], 5120);
    EXPECT_EQ(tool().colorBanks[2][1], 7680);
    EXPECT_EQ(tool().colorBanks[2][3], 768);
    EXPECT_EQ(tool().colorBanks[3][2], 65535);

    // 90 degrees becomes 90 * 3.14159 / 180 = 1.570795 radians. Because that is just short of a
    // true right angle, the cosine comes out near 1.3e-6 instead of 0.
    EXPECT_EQ(ZEP_SetRotateBrushMode(1, 90), 1);
    EXPECT_EQ(engine().brushModes.rotateBrushMode, 1);
    EXPECT_FLOAT_EQ(tool().rotateRadians, 1.570795f);
    EXPECT_NEAR(tool().rotateSin, 1.0f, 1e-6);
    EXPECT_NEAR(tool().rotateCos, 1.3e-6f, 1e-6);

    // The alpha level is stored unchanged in the brush modes, not in the tool state.
    EXPECT_EQ(ZEP_SetAlphaLevel(40000), 40000);
    EXPECT_EQ(engine().brushModes.alphaLevel, 40000);
}

TEST_F(ToolStateTest, PixelVariationTablesAreMadeOnlyForPositiveAmounts)
{
    // Zero and negative amounts build no table, so both pointers stay null.
    PixelVariation& v = engine().pixelVariation;
    ZEP_SetPixColorVary(0);
    ZEP_SetPixLumVary(-1);
    EXPECT_EQ(v.colour.data, nullptr);
    EXPECT_EQ(v.luminance.data, nullptr);

    EXPECT_EQ(ZEP_SetPixColorVary(12), 12);
    ZEP_SetPixLumVary(3);
    // Both tables hold 3 * kMaxBrush entries; colour values are reduced mod 1000 and luminance
    // values mod 256.
    EXPECT_EQ(v.colour.length, 3 * kMaxBrush);
    EXPECT_EQ(v.colour.modulus, 1000);
    EXPECT_EQ(v.luminance.length, 3 * kMaxBrush);
    EXPECT_EQ(v.luminance.modulus, 256);
    EXPECT_EQ(v.colourAmount, 12);

    const uint8_t* made = v.colour.data;
    ZEP_SetPixColorVary(20); // same seed, modulus and length: the table stays
    EXPECT_EQ(v.colour.data, made);
}

TEST_F(ToolStateTest, SetToolStoresSettingsAndEndsOneDabModes)
{
    // These three modes last one dab; a tool load must clear them.
    ZEP_SetMixMode(7, 100);
    ZEP_TempDisableBlend();
    ZEP_SetEraseModeOn();
    ZEP_SetMaskMakerOn();
    EXPECT_TRUE(tool().tempDisableBlend && tool().eraseModeOn && tool().maskMakerOn);

    // Null texture paths are accepted here. blendKeep and primaryKeep follow 256 - 56 = 200 and
    // 256 - 6 = 250.
    ZEP_SetTool(0.5f, 0, 1, 2, 200, 9, 4, 56, 6, 1, 0, 1, 0, nullptr, nullptr, 30);
    EXPECT_EQ(tool().mixMode, 32);
    // SetTool leaves the mix amount set earlier by SetMixMode.
    EXPECT_EQ(tool().mixAmount, 100);
    EXPECT_EQ(tool().shapeScale, 0.5f);
    EXPECT_EQ(tool().shapeSoftness, 200);
    EXPECT_EQ(tool().colorVary, 9);
    EXPECT_EQ(tool().blendKeep, 200);
    EXPECT_EQ(tool().primaryKeep, 250);
    EXPECT_EQ(tool().shapeInvert, 1);
    EXPECT_FALSE(tool().tempDisableBlend || tool().eraseModeOn || tool().maskMakerOn);

    const int32_t countdown = tool().gritCountdown; // no grit was built, so nothing reloaded it
    // Each call to shorten the drawing length lowers the grit countdown by one.
    ZEP_DecDrawingLength();
    ZEP_DecDrawingLength();
    EXPECT_EQ(tool().gritCountdown, countdown - 2);
}

TEST_F(ToolStateTest, NoGritAndNoTextureLeaveDabBuffersUntouched)
{
    // With cell size 0 and no texture, the marker 7 must survive in every byte.
    mark_dab_buffers(7);
    set_grit_tool(0, 128, 128);
    for (const auto& b : dab_buffers())
        ASSERT_EQ(std::count(b.begin(), b.end(), 7), std::ptrdiff_t(b.size()));
}

TEST_F(ToolStateTest, RandomGritRepeatsForASeedAndFollowsThresholds)
{
    // Size 10 gives a pattern edge of 10 + 25 = 35.
    ZEP_SetSize(10);
    set_grit_tool(3, 128, 200);
    const auto first = dab_buffers();
    // Building grit resets the countdown to 7 and points the current grit at the last dab buffer.
    EXPECT_EQ(tool().gritCountdown, 7);
    EXPECT_EQ(current_grit(), engine().dabs.buffers[kDabBuffers - 1]);
    size_t cellPixels = 0;
    for (const auto& b : first) {
        // Bytes left at 255 are untouched; any written cell value must be at most 253.
        cellPixels += size_t(std::count_if(b.begin(), b.end(), [](uint8_t v) { return v != 255; }));
        ASSERT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 255 || v <= 253; }));
    }
    EXPECT_GT(cellPixels, 0u);
    // Each buffer gets its own pattern.
    EXPECT_NE(first[0], first[1]);

    // Marking with 0 first shows that a rebuild from the same seed rewrites every byte back to the
    // same result.
    mark_dab_buffers(0);
    set_grit_tool(3, 128, 200);
    EXPECT_EQ(dab_buffers(), first);

    // A different seed must give different patterns.
    ZEP_SetRandomSeed(99);
    set_grit_tool(3, 128, 200);
    EXPECT_NE(dab_buffers(), first);

    // Threshold 0 fills no cell; 256 fills every pixel of the pattern.
    set_grit_tool(2, 0, 256);
    for (const auto& b : dab_buffers())
        ASSERT_EQ(std::count(b.begin(), b.end(), 255), std::ptrdiff_t(b.size()));
    set_grit_tool(2, 256, 256);
    for (const auto& b : dab_buffers())
        ASSERT_EQ(std::count(b.begin(), b.begin() + kMaxBrush * (10 + 25), 255), 0);
}

// Cells are read from grit table A and their values from table B, at row offsets drawn from the
// generator seeded afresh; a texture's blocks are then cut at offsets drawn next.
TEST_F(ToolStateTest, GritFollowsTheTablesAndTheGenerator)
{
    // A 64 x 50 ramp, so any cut block's first byte tells where it was cut.
    TempDir dir;
    const std::string ramp = dir.write("ramp.pgm", pgm_ramp(64, 50));
    ZEP_SetRandomSeed(77);
    ZEP_SetSize(4);
    // extent is the pattern edge, size 4 + 25 = 29, and the cells are laid on a 3-pixel grid over
    // it.
    const int32_t g = 3, cellThreshold = 100, pixelThreshold = 150, extent = 4 + 25;
    uint32_t state = 77;
    // Mirrors the engine's generator: one linear congruential step, keeping 15 bits, so each draw
    // lies in 0..32767.
    auto draw = [&state] {
        state = state * 214013u + 2531011u;
        return int64_t((state >> 16) & 0x7FFF);
    };
    const NoiseTable& cells = engine().gritA;
    const NoiseTable& values = engine().gritB;
    ASSERT_EQ(cells.modulus, 255);
    std::vector<std::vector<uint8_t>> expected;
    for (int b = 0; b < kDabBuffers; ++b) {
        std::vector<uint8_t> pattern(dab_bytes(), 255);
        for (int y0 = 0; y0 < extent; y0 += g) {
            // Row start in table A, scaled so a draw of 32767 still leaves room for the cell byte
            // and the pixel bytes read after it.
            const uint8_t* p = cells.data + draw() * ((cells.length - 2 * g) / 32767);
            const uint8_t* q = values.data + draw() * ((cells.length - g) / 32767);
            for (int x0 = 0; x0 < extent; x0 += g) {
                // A cell at or above the cell threshold stays 255 and consumes only its one byte
                // of table A; a filled cell takes one value from table B.
                if (*p++ >= cellThreshold)
                    continue;
                const uint8_t v = *q++;
                for (int dy = 0; dy < g; ++dy)
                    for (int dx = 0; dx < g; ++dx)
                        if (y0 + dy < extent && x0 + dx < extent && *p++ < pixelThreshold)
                            pattern[size_t(y0 + dy) * kMaxBrush + x0 + dx] = v;
            }
        }
        expected.push_back(pattern);
    }
    set_grit_tool(g, cellThreshold, pixelThreshold);
    EXPECT_EQ(dab_buffers(), expected);

    // The same seed rebuilds the same grit, and the texture offsets then come from the next draws
    // of the generator.
    set_grit_tool(g, cellThreshold, pixelThreshold, ramp.c_str());
    const auto cut = dab_buffers();
    for (int b = 0; b < kDabBuffers; ++b) {
        // Offsets lie in 0..34 across and 0..20 down, so the 29-pixel block fits; the ramp's pixel
        // there is ox + 2 * oy.
        const int64_t ox = draw() % (64 - extent);
        const int64_t oy = draw() % (50 - extent);
        EXPECT_EQ(cut[size_t(b)][0], ox + 2 * oy) << b;
    }
}

TEST_F(ToolStateTest, GritIsCutFromAScriptTexture)
{
    TempDir dir;
    // One noise cell over the whole tile: a single grey level everywhere.
    const std::string flat = dir.write("flat.zfx", "ZEPFX 1\nsize 16 16\neffect 21 3=5 4=16 5=16 7=255 8=255 9=255\n");
    // One generator step from 5, reduced mod 256, gives the grey level expected over the whole
    // tile.
    uint32_t state = 5 * 214013u + 2531011u;
    const uint8_t level = uint8_t(((state >> 16) & 0x7FFF) % 256);

    ZEP_SetSize(10);
    // A texture takes the place of the random grit even with cell size 2 and both thresholds at
    // 256.
    set_grit_tool(2, 256, 256, flat.c_str());
    // The first kMaxBrush rows of kMaxBrush bytes take the texture; bytes past them stay 255.
    const size_t covered = size_t(kMaxBrush) * kMaxBrush;
    for (const auto& b : dab_buffers()) {
        ASSERT_EQ(std::count(b.begin(), b.begin() + covered, level), std::ptrdiff_t(covered));
        ASSERT_EQ(std::count(b.begin() + covered, b.end(), 255), std::ptrdiff_t(b.size() - covered));
    }
    // Loading a texture resets the countdown to 7, as random grit does.
    EXPECT_EQ(tool().gritCountdown, 7);

    const std::string grain = dir.write("grain.zfx", "ZEPFX 1\nsize 7 5\neffect 21 3=9 4=1 5=1 7=255 8=255 9=255\n");
    // Cell size and thresholds of 0 still give grit when a texture is named; the 7 x 5 tile is cut
    // at a different place for each buffer.
    set_grit_tool(0, 0, 0, grain.c_str());
    const auto first = dab_buffers();
    EXPECT_NE(first[0], first[1]); // each buffer is cut at its own offset
    set_grit_tool(0, 0, 0, grain.c_str());
    EXPECT_EQ(dab_buffers(), first);
}

TEST_F(ToolStateTest, GritIsCutFromAnImageTexture)
{
    TempDir dir;
    const std::string ramp = dir.write("ramp.pgm", pgm_ramp(64, 50));
    ZEP_SetSize(4); // pattern edge 29: the block lies inside the picture
    mark_dab_buffers(0);
    // The buffers are marked 0 beforehand, so the 255 expected outside the 29 x 29 block shows the
    // engine refilled it.
    set_grit_tool(0, 0, 0, ramp.c_str());
    for (const auto& b : dab_buffers()) {
        // The cut's top-left byte gives the origin; the ramp then adds x + 2y inside the block.
        const int origin = b[0];
        for (int y = 0; y < kMaxBrush; ++y)
            for (int x = 0; x < kMaxBrush; ++x)
                ASSERT_EQ(b[size_t(y) * kMaxBrush + x], x < 29 && y < 29 ? origin + x + 2 * y : 255) << x << "," << y;
    }

    // A picture smaller than the pattern is cut from its corner.
    const std::string tiny = dir.write("tiny.pgm", pgm_ramp(5, 3));
    // From the 5 x 3 corner, (4, 2) is 4 + 2 * 2 = 8; column 5 and row 3 stay 255.
    set_grit_tool(0, 0, 0, tiny.c_str());
    const auto b = dab_buffers()[0];
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[kMaxBrush * 2 + 4], 8);
    EXPECT_EQ(b[5], 255);
    EXPECT_EQ(b[kMaxBrush * 3], 255);
}

TEST_F(ToolStateTest, UnusableTextureKeepsTheRandomGrit)
{
    TempDir dir;
    const std::string junk = dir.write("junk.txt", "not a picture\n");
    const std::string broken = dir.write("broken.zfx", "ZEPFX 1\nsize 0 4\n");
    ZEP_SetSize(10);
    set_grit_tool(3, 128, 200);
    const auto random = dab_buffers();
    // The error is cleared first, so any message set by the failing loads would show.
    ZEP_SetLastError("");
    for (const std::string& path : {junk, broken, (dir.path / "missing.png").string()}) {
        // A text file, a script of zero width and a missing file each leave the earlier random
        // grit byte for byte.
        set_grit_tool(3, 128, 200, path.c_str());
        EXPECT_EQ(dab_buffers(), random) << path;
    }
    EXPECT_STREQ(ZEP_GetLastError(), "");
}

TEST(ToolStateWithoutCanvas, SettersAndSetToolTouchNoBuffers)
{
    // With the image deleted, no canvas is left. The size still clamps to the current maxBrush,
    // and no grit is built even with a texture path.
    ZEP_DeleteImage();
    EXPECT_EQ(ZEP_SetSize(50), std::min(engine().canvas.maxBrush, 50));
    ZEP_SetScaleSize(10);
    ZEP_SetPixColorVary(5);
    set_grit_tool(4, 128, 128, "/nonexistent/texture.png");
    EXPECT_EQ(current_grit(), nullptr);
}
