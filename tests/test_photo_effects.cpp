// Effects with exports of their own: HSL / HSV adjustment, displacement bump, Photo Pop and the
// plug-in host.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/photo_effects.h"
#include "imaging/plugins.h"

namespace {

// Colour adjustment: each case is one pixel before and after.
struct AdjustCase {
    // hsl picks the HSL export and model; otherwise HSV. third is the lightness shift for HSL and
    // the value shift for HSV, and every shift is in percent except hue, which is in degrees.
    bool hsl;
    uint8_t in[4];
    int32_t hue, sat, third;
    uint8_t out[4];
};
class BufferAdjust : public ::testing::TestWithParam<AdjustCase> {};

// Runs the chosen export on a 1x1 buffer. All four bytes are compared, so each case also checks
// that the alpha byte comes through unchanged.
TEST_P(BufferAdjust, OnePixel)
{
    const AdjustCase& k = GetParam();
    uint8_t pixel[4];
    std::memcpy(pixel, k.in, 4);
    (k.hsl ? ZEP_ProcessBuffer_HSLAdjust : ZEP_ProcessBuffer_HSVAdjust)(pixel, 1, 1, k.hue, k.sat, k.third);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>(k.out, k.out + 4));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferAdjust,
    ::testing::Values(
        // Greys stay grey under hue and saturation shifts, in both models, whatever the hue.
        AdjustCase{true, {128, 128, 128, 7}, 90, 100, 0, {128, 128, 128, 7}},
        AdjustCase{false, {128, 128, 128, 7}, 90, 100, 0, {128, 128, 128, 7}},
        AdjustCase{false, {0, 0, 0, 9}, -45, 60, 0, {0, 0, 0, 9}},
        AdjustCase{false, {255, 255, 255, 9}, 200, 50, 0, {255, 255, 255, 9}},
        // A grey takes the lightness / value shift only.
        AdjustCase{true, {0, 0, 0, 1}, 30, 80, 50, {127, 127, 127, 1}},
        AdjustCase{false, {0, 0, 0, 1}, 30, 80, 100, {255, 255, 255, 1}},
        // Hue turns, either way and by any number of turns.
        AdjustCase{true, {255, 0, 0, 255}, 120, 0, 0, {0, 255, 0, 255}},
        AdjustCase{true, {255, 0, 0, 255}, -120, 0, 0, {0, 0, 255, 255}},
        AdjustCase{false, {255, 0, 0, 255}, 360 * 1000 + 120, 0, 0, {0, 255, 0, 255}},
        AdjustCase{false, {255, 0, 0, 255}, -360 * 5000, 0, 0, {255, 0, 0, 255}},
        // Saturation and lightness clamp at their ends.
        AdjustCase{true, {200, 100, 100, 3}, 0, -1000, 0, {150, 150, 150, 3}},
        AdjustCase{false, {200, 100, 100, 3}, 0, 0, INT32_MAX, {255, 127, 127, 3}}));

// A model of the adjustment written from the conversion rules, independent of the engine's:
// both compared over many pixels (a buffer large enough for the row-parallel walk) and shifts.
namespace model {
// Three doubles in model order (hue in degrees, saturation, lightness or value), or r, g, b in the
// HSV sector table.
struct Three {
    double a, b, c;
};
// Truncates rather than rounds, so 0.5 becomes 127, not 128. f is expected in [0, 1].
uint8_t byte_of(double f) { return uint8_t(int(f * 255)); }

// Returns hue in degrees with saturation and lightness in [0, 1]. A grey returns hue 0 and
// saturation 0.
Three rgb_to_hsl(int R, int G, int B)
{
    const double r = R * (1.0 / 255), g = G * (1.0 / 255), b = B * (1.0 / 255);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    if (mx == mn)
        return {0, 0, l};
    const double d = mx - mn;
    const double s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    // The per-channel term of the hue formula, measured in turns. For pure red (mx 1, mn 0, d 1),
    // delta(g) and delta(b) are both 2/3, so h = 0.
    const auto delta = [&](double c) { return (d / 2 + (mx - c) * (1.0 / 6)) / d; };
    double h = r == mx ? delta(b) - delta(g) : g == mx ? 1.0 / 3 + delta(r) - delta(b) : 2.0 / 3 + delta(g) - delta(r);
    // h can leave [0, 1] by at most one turn, so one correction each way is enough.
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    return {h * 360, s, l};
}

void hsl_to_rgb(double h, double s, double l, uint8_t* out)
{
    if (s == 0) {
        out[0] = out[1] = out[2] = byte_of(l);
        return;
    }
    // Uses the HSL helpers q and p. At l = 0.5 and s = 1 they give q = 1 and p = 0, so each
    // channel lands on 0 or 255.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    // Red and blue read the hue 120 degrees either side of green. Starting at h = 120, the angles
    // are 240, 120 and 0, giving p, q, p, which is pure green.
    const double angles[3] = {h + 120, h, h - 120};
    for (int k = 0; k < 3; ++k) {
        double a = angles[k];
        // A single wrap, which assumes h is already within [0, 360].
        if (a > 360)
            a -= 360;
        else if (a < 0)
            a += 360;
        // 0.0166… is 1/60. The ramp up covers the first 60 degrees, then comes a plateau at q up
        // to 180, then a ramp down to 240, and p after that.
        const double f = a < 60 ? p + (q - p) * a * 0.016666666666666666
                         : a < 180 ? q
                         : a < 240 ? p + (q - p) * (240 - a) * 0.016666666666666666
                                   : p;
        out[k] = byte_of(f);
    }
}

Three rgb_to_hsv(int R, int G, int B)
{
    const double r = R * (1.0 / 255), g = G * (1.0 / 255), b = B * (1.0 / 255);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // A grey gets hue -1. adjust never uses it, because it zeroes hue for greys itself.
    if (d == 0)
        return {-1, 0, mx};
    // When red is not the maximum, g != mx means blue is the maximum.
    const double h = r == mx ? (g - b) / d : g != mx ? (r - g) / d + 4 : (b - r) / d + 2;
    const double hue = h * 60;
    return {hue < 0 ? hue + 360 : hue, d / mx, mx};
}

void hsv_to_rgb(double h, double s, double v, uint8_t* out)
{
    if (s == 0) {
        out[0] = out[1] = out[2] = byte_of(v);
        return;
    }
    // Folding 360 to 0 keeps the sector index within 0..5 for the table below.
    if (h == 360)
        h = 0;
    // For h = 120: x = 2, i = 2 and f = 0. With s = v = 1, sector {p, v, t} is {0, 1, 0}, which is
    // green.
    const double x = h * 0.016666666666666666, i = std::floor(x), f = x - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const Three sectors[6] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const Three& rgb = sectors[int(i)];
    out[0] = byte_of(rgb.a);
    out[1] = byte_of(rgb.b);
    out[2] = byte_of(rgb.c);
}

// Applies the shifts the way the test expects the engine to. Greyness is judged on the bytes, so a
// grey ignores hue and saturation and takes only the lightness or value shift.
void adjust(bool hsl, uint8_t* px, int hueShift, int satShift, int thirdShift)
{
    const Three m = hsl ? rgb_to_hsl(px[0], px[1], px[2]) : rgb_to_hsv(px[0], px[1], px[2]);
    const bool grey = px[0] == px[1] && px[1] == px[2];
    double h = 0, s = 0;
    if (!grey) {
        // Only one wrap in each direction, so this model follows the engine only for hue shifts
        // within ±360. Larger turns are checked by the single-pixel cases.
        h = m.a + hueShift;
        if (h > 360)
            h -= 360;
        if (h < 0)
            h += 360;
        // Shifts are percentages: 37 adds 0.37 before clamping to [0, 1].
        s = std::clamp(m.b + satShift * 0.01, 0.0, 1.0);
    }
    const double third = std::clamp(m.c + thirdShift * 0.01, 0.0, 1.0);
    (hsl ? hsl_to_rgb : hsv_to_rgb)(h, s, third, px);
}
} // namespace model

TEST(BufferAdjustModel, EveryPixelAsTheConversionsGiveIt)
{
    // 96x64 is large enough for the engine's row-parallel walk.
    const int32_t w = 96, h = 64;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed, so every run sees the same pixels.
    // Dropping the low 8 bits skips its weakest bits.
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    const uint8_t edges[] = {0, 1, 127, 128, 254, 255};
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i / 4) % 3 == 0 ? edges[next() % 6] : uint8_t(next());
    const int32_t shifts[][3] = {{0, 0, 0},     {1, 0, 0},       {180, 0, 0},   {-180, 0, 0},  {359, 0, 0},
                                 {-359, 0, 0},  {0, 37, 0},      {0, -37, 0},   {0, 0, 23},    {0, 0, -23},
                                 {90, 100, -100}, {-270, -100, 100}, {45, 12, -7}, {300, -5, 60}};
    for (const bool hsl : {true, false})
        for (const auto& k : shifts) {
            // Both sides start from copies of the same pixels, so the input stays intact for the
            // failure message.
            std::vector<uint8_t> engine = pixels, expected = pixels;
            (hsl ? ZEP_ProcessBuffer_HSLAdjust : ZEP_ProcessBuffer_HSVAdjust)(engine.data(), w, h, k[0], k[1], k[2]);
            for (size_t i = 0; i < expected.size(); i += 4)
                model::adjust(hsl, &expected[i], k[0], k[1], k[2]);
            // first starts past the end. Only the first mismatching byte index is recorded,
            // through the post-increment test on wrong.
            size_t wrong = 0, first = expected.size();
            for (size_t i = 0; i < expected.size(); ++i)
                if (engine[i] != expected[i] && wrong++ == 0)
                    first = i;
            // gtest builds the streamed message only on failure, and only then is first set to a
            // valid index.
            EXPECT_EQ(wrong, 0u) << (hsl ? "HSL" : "HSV") << " shifts " << k[0] << "," << k[1] << "," << k[2]
                                 << " first at pixel " << first / 4 << " in " << int(pixels[first / 4 * 4]) << ","
                                 << int(pixels[first / 4 * 4 + 1]) << "," << int(pixels[first / 4 * 4 + 2]);
        }
}

// A null buffer, zero width or negative height must each return without touching memory or the
// pixel.
TEST(BufferAdjustArguments, NullOrEmptyBuffersDoNothing)
{
    ZEP_ProcessBuffer_HSLAdjust(nullptr, 100, 100, 10, 10, 10);
    uint8_t pixel[4] = {1, 2, 3, 4};
    ZEP_ProcessBuffer_HSVAdjust(pixel, 0, 1, 10, 10, 10);
    ZEP_ProcessBuffer_HSVAdjust(pixel, 1, -5, 10, 10, 10);
    EXPECT_EQ(pixel[0], 1);
}

// The current layer painted with a pattern, and both 32-bit working buffers.
class EffectLayer : public CurrentLayerTest {
protected:
    // Every layer pixel gets the pattern at full alpha before both 32-bit working buffers are
    // allocated.
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(kLayer, x, y, pattern(x, y, 255));
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
    }
    // 16-bit channels carry the 8-bit value in the high byte, giving red x*4, green y*5 and blue
    // stepping through seven levels 30 apart along the diagonals.
    static Rgba64Pixel pattern(int32_t x, int32_t y, int32_t alpha)
    {
        return {{uint16_t((x * 4) << 8), uint16_t((y * 5) << 8), uint16_t(((x + y) % 7 * 30) << 8), uint16_t(alpha << 8)}};
    }
    // Flattens the whole layer row by row, channel by channel, so two pictures compare with one
    // equality.
    static std::vector<uint16_t> layer()
    {
        std::vector<uint16_t> all;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (uint16_t c : get_pixel(kLayer, x, y).c)
                    all.push_back(c);
        return all;
    }
};

// The return value reports whether the steps ran. A NaN refused by the saturation step returns 0,
// and with the destination buffer freed the call returns 0 and leaves the layer as it was.
TEST_F(EffectLayer, PhotoPopReportsWhetherItsStepsRan)
{
    const auto before = layer();
    EXPECT_EQ(ZEP_IPLPhotoPop(300, 80.0, 1), 1);
    EXPECT_NE(layer(), before);
    EXPECT_EQ(ZEP_IPLPhotoPop(300, NAN, 0), 0); // the saturation step refuses
    ZEP_IPLFreeDstBuffer32();
    const auto after = layer();
    EXPECT_EQ(ZEP_IPLPhotoPop(300, 80.0, 0), 0); // no destination buffer: nothing runs
    EXPECT_EQ(layer(), after);
}

// The export and the effect of the same name make the same picture, the sharpen included.
TEST_F(EffectLayer, PhotoPopExportMatchesTheEffect)
{
    const auto before = layer();
    // Each extra-contrast setting is run both ways from an identical picture, and the export's
    // 80.0 is paired with the effect's 800.
    for (int32_t extra : {0, 1}) {
        ZEP_IPLUpdateSrcBuffer32();
        ASSERT_EQ(ZEP_IPLPhotoPop(300, 80.0, extra), 1);
        const auto exported = layer();
        // Repaints the pattern and checks it matches the starting picture, so the effect starts
        // from the same pixels the export did.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(kLayer, x, y, pattern(x, y, 255));
        ASSERT_EQ(layer(), before);
        ASSERT_EQ(ZEP_IPLImageProcess(0, "Photo Pop", 1, 300, 800, 0, 0, 0, 0, 0, 0, extra, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 1);
        EXPECT_EQ(exported, layer()) << "extra contrast " << extra;
        // Restores the pattern again so the next setting begins clean.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(kLayer, x, y, pattern(x, y, 255));
    }
}

TEST_F(EffectLayer, DisplacementBumpFlatIsIdentitySlopeShiftsBadInputChangesNothing)
{
    // A flat bump, every byte 100, has zero slope, so the layer must come back unchanged.
    std::vector<uint8_t> bump(size_t(kWidth) * kHeight * 4, 100);
    const auto before = layer();
    EXPECT_EQ(ZEP_IPLDisplacementBumpRGBA(bump.data(), 40.0, 0), 1);
    EXPECT_EQ(layer(), before);

    // A slope of 4 levels a pixel (central difference 8 / 255) at amount 12.75 x 5: every pixel
    // reads 2 to its right.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t c = 0; c < 3; ++c)
                bump[(size_t(y) * kWidth + x) * 4 + c] = uint8_t(x * 4);
    EXPECT_EQ(ZEP_IPLDisplacementBumpRGBA(bump.data(), 12.75, 0), 1);
    // At (20,10) the red channel is the pattern's red from two pixels to the right.
    EXPECT_EQ(get_pixel(kLayer, 20, 10).c[0], pattern(22, 10, 255).c[0]);

    const auto now = layer();
    // Each of the three bad inputs returns 0. The missing file also leaves a non-empty last error,
    // and none of them may alter the layer.
    EXPECT_EQ(ZEP_IPLDisplacementBumpRGBA(nullptr, 5.0, 0), 0);
    EXPECT_EQ(ZEP_IPLDisplacementBumpISLFile("/nonexistent/bump.zfx", 5.0, 1, 0), 0);
    EXPECT_STRNE(ZEP_GetLastError(), "");
    EXPECT_EQ(ZEP_IPLDisplacementBumpISLFile(nullptr, 5.0, 0, 0), 0);
    EXPECT_EQ(layer(), now);
}

TEST_F(EffectLayer, DisplacementBumpFromAScriptTile)
{
    // A small script tile written to the test temp directory. The bump built from it has to change
    // the layer, and the file is removed afterwards.
    const std::string path = ::testing::TempDir() + "bump_tile.zfx";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("ZEPFX 1\nsize 5 3\neffect 21 3=77 4=1 5=1 7=255 8=255 9=255\n", f);
    std::fclose(f);
    const auto before = layer();
    EXPECT_EQ(ZEP_IPLDisplacementBumpISLFile(path.c_str(), 20.0, 1, 0), 1);
    EXPECT_NE(layer(), before);
    std::remove(path.c_str());
}

// The plug-in host: the fake host reports three plug-ins and inverts colours.
class Plugins : public EffectLayer {
protected:
    // Clears the scanned list and the host path before the base teardown, so no later test
    // inherits a host or leftover names.
    void TearDown() override
    {
        clear_plugin_list();
        ZEP_SetPluginHostPath(nullptr);
        EffectLayer::TearDown();
    }
};

TEST_F(Plugins, WithoutAHostTheScanFindsNothing)
{
    ZEP_SetPluginHostPath("/nonexistent/libzepplughost.so");
    EXPECT_EQ(ZEP_PhotoshopPluginScan(5), 0);
    EXPECT_STREQ(ZEP_PhotoshopPluginNextName(), "");
    EffectCall c;
    // The plug-in run is attempted with a properly filled call, so its failure comes from the
    // missing host alone.
    ASSERT_TRUE(working_buffers_call(c));
    const auto before = layer();
    EXPECT_FALSE(run_plugin(c, "any.8bf", false));
    EXPECT_EQ(layer(), before);
}

TEST_F(Plugins, NamesComeOutNewestFirstThenEmpty)
{
    ZEP_SetPluginHostPath(FAKE_PLUGIN_HOST);
    // 105 is what the scan reports for the fake host's three plug-ins. Their names then come out
    // in reverse order, and every read after the last returns empty.
    EXPECT_EQ(ZEP_PhotoshopPluginScan(5), 105);
    EXPECT_STREQ(ZEP_PhotoshopPluginNextName(), "Colour :: Gamma :: c.8bf");
    EXPECT_STREQ(ZEP_PhotoshopPluginNextName(), "Sharpen :: Beta :: b.8bf");
    EXPECT_STREQ(ZEP_PhotoshopPluginNextName(), "Blur :: Alpha :: a.8bf");
    EXPECT_STREQ(ZEP_PhotoshopPluginNextName(), "");
    EXPECT_STREQ(ZEP_PhotoshopPluginNextName(), "");
}

TEST_F(Plugins, InvokeHandsOverBlueGreenRedAndLoadsTheResultInOrder)
{
    ZEP_SetPluginHostPath(FAKE_PLUGIN_HOST);
    // The fake host is opened directly to read, via FakeHostLastRun, the first pixel and mode it
    // was handed.
    void* host = dlopen(FAKE_PLUGIN_HOST, RTLD_NOW);
    ASSERT_TRUE(host);
    const auto lastRun = reinterpret_cast<void (*)(uint8_t*, int32_t*)>(dlsym(host, "FakeHostLastRun"));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            put_pixel(kLayer, x, y, pattern(x, y, 200));
    // The first pixel gets distinct red and blue, so the check on seen can tell a blue-first order
    // from red-first.
    put_pixel(kLayer, 0, 0, {{10 << 8, 20 << 8, 30 << 8, 200 << 8}});

    struct Case {
        bool keepAlpha;
        int32_t mode, alpha;
    };
    // The first run inverts alpha 200 to 55 in mode 2. The second keeps alpha in mode 0, so it
    // stays 55. was is reread each pass, so the colour check holds after the first inversion.
    for (const Case k : {Case{false, 2, 55}, Case{true, 0, 55}}) {
        EffectCall c;
        ASSERT_TRUE(working_buffers_call(c));
        refresh(c);
        const Rgba64Pixel was = get_pixel(kLayer, 3, 0), first = get_pixel(kLayer, 0, 0);
        ASSERT_TRUE(run_plugin(c, "c.8bf", k.keepAlpha));
        uint8_t seen[4];
        int32_t mode = 0;
        lastRun(seen, &mode);
        EXPECT_EQ(mode, k.mode);
        // The first pixel as the host saw it: blue first.
        EXPECT_EQ(seen[0], first.c[2] >> 8);
        EXPECT_EQ(seen[2], first.c[0] >> 8);
        const Rgba64Pixel now = get_pixel(kLayer, 3, 0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(now.c[ch] >> 8, 255 - (was.c[ch] >> 8)) << ch;
        // Mode 2 inverted alpha (200 -> 55); with keepAlpha the layer's alpha stayed at 55.
        EXPECT_EQ(now.c[3] >> 8, k.alpha);
        // lockAlpha must be 0 after each run, whether or not alpha was kept.
        EXPECT_EQ(engine().layers.current->lockAlpha, 0);
    }

    EffectCall c;
    ASSERT_TRUE(working_buffers_call(c));
    refresh(c);
    const auto before = layer();
    // A failing run returns false and must leave the layer untouched.
    EXPECT_FALSE(run_plugin(c, "fail", false));
    EXPECT_EQ(layer(), before);
    dlclose(host);
}

} // namespace
