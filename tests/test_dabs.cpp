// Dabs: coverage, the mix modes, the pick-up write-back, the write rules and the mask dab.
#include "fixtures.h"

#include "brush/dab_span.h"
#include "core/alloc.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// The largest 16-bit channel value: fully opaque, or full coverage.
constexpr uint16_t kFull = 65535;

// Compares the raw bytes, so every channel must match exactly.
bool same(const Rgba64Pixel& a, const Rgba64Pixel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class DabTest : public CurrentLayerTest {
protected:
    void SetUp() override
    {
        // Mode 32 at amount 256, alpha 100 and density 256 form the baseline that each case then
        // changes; density 256 lets every grit byte pass, as GritTest shows.
        CurrentLayerTest::SetUp();
        // Brush settings outlive canvases: every test starts from the load-time state.
        engine().tool = ToolState{};
        engine().brushModes = BrushModeFlags{};
        engine().pixelVariation.colourAmount = engine().pixelVariation.luminanceAmount = 0;
        ZEP_SetMixMode(32, 256);
        ZEP_SetAlpha(100);
        ZEP_SetDensity(256);
    }

    // A size x size shape whose values come from `value(sx, sy)`.
    static void set_shape(int32_t size, const std::function<uint16_t(int32_t, int32_t)>& value)
    {
        // Shape rows are laid out with the canvas's maximum brush as the stride, not the dab size;
        // only the top-left size x size square is written.
        ZEP_SetSize(size);
        const int32_t b = engine().canvas.maxBrush;
        for (int32_t sy = 0; sy < size; ++sy)
            for (int32_t sx = 0; sx < size; ++sx)
                engine().brushShape.shape[sy * b + sx] = value(sx, sy);
    }
    static void set_flat_shape(int32_t size, uint16_t value)
    {
        set_shape(size, [value](int32_t, int32_t) { return value; });
    }

    static void fill_layer(int32_t layer, Rgba64Pixel p)
    {
        LayerSlot& slot = engine().layers.slots[layer];
        std::fill(slot.pixels, slot.pixels + int64_t(slot.width) * slot.height, p);
    }

    // Rows of the pick-up buffer are rowLength / 4 pixels long, so (sx, sy) addresses the same
    // pixel the dab uses for shape position (sx, sy).
    static Rgba64Pixel& pickup(int32_t sx, int32_t sy)
    {
        const LayerSlot& buffer = engine().blendBuffers.buffers[engine().blendBuffers.selected];
        return buffer.pixels[sy * (buffer.rowLength / 4) + sx];
    }
    static void fill_pickup(Rgba64Pixel p)
    {
        const LayerSlot& buffer = engine().blendBuffers.buffers[engine().blendBuffers.selected];
        // Fills a square buffer whose side is the row length in pixels.
        std::fill(buffer.pixels, buffer.pixels + int64_t(buffer.rowLength / 4) * (buffer.rowLength / 4), p);
    }
    // Dabs take their colour from the pick-up buffer, with or without writing back.
    static void smudge_from(Rgba64Pixel p, bool remix)
    {
        // Strength 256 takes the dab colour entirely from the pick-up buffer; remix decides
        // whether the dab writes the canvas back into the buffer.
        ZEP_SetBlendStrength(256);
        ZEP_SetBlendRemix(remix ? 1 : 0);
        fill_pickup(p);
    }

    // How many pixels of the current layer differ from `p`.
    static int32_t changed_from(Rgba64Pixel p)
    {
        int32_t n = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                n += !same(get_pixel(kLayer, x, y), p);
        return n;
    }
};

// ---- Normal mode ----

struct NormalCase {
    uint16_t s;
    uint16_t dA;
    Rgba64Pixel expected;
};

class NormalModeTest : public DabTest, public ::testing::WithParamInterface<NormalCase> {};

// A one-pixel dab of coverage s paints the colour (65280, 0, 32768) in the normal mode over a
// green pixel whose alpha is dA.
TEST_P(NormalModeTest, SourceOverOpaqueAndHalfTransparentGreen)
{
    const NormalCase& c = GetParam();
    set_flat_shape(1, c.s);
    put_pixel(kLayer, 5, 6, {{0, 65280, 0, c.dA}});
    ZEP_DrawDabGrit(5, 6, 65280, 0, 32768);
    EXPECT_TRUE(same(get_pixel(kLayer, 5, 6), c.expected))
        << get_pixel(kLayer, 5, 6).c[0] << " " << get_pixel(kLayer, 5, 6).c[1] << " " << get_pixel(kLayer, 5, 6).c[2]
        << " " << get_pixel(kLayer, 5, 6).c[3];
    // A one-pixel shape changes exactly one pixel of the layer.
    EXPECT_EQ(changed_from({{0, 0, 0, 0}}), 1);
}

// First case: the coverage alpha is 65535 x 65535 >> 16 = 65534, and red is 65534 x 65280 >> 16 =
// 65278. Over an opaque pixel the output alpha stays 65535, so red becomes 65278 x 65536 / 65535 =
// 65278. The green underneath is weighted by 65535 - 65534 = 1 and drops to 0.
INSTANTIATE_TEST_SUITE_P(Dabs, NormalModeTest,
                         ::testing::Values(NormalCase{65535, 65535, {{65278, 0, 32767, 65535}}},
                                           NormalCase{32768, 65535, {{32639, 32639, 16383, 65535}}},
                                           NormalCase{32768, 32768, {{43519, 21760, 21844, 49151}}}));

// ---- Modes above 33 ----

struct ModeCase {
    int32_t mode;
    int32_t amount;
    uint16_t s, dA;
    Rgba64Pixel d, c;
    Rgba64Pixel expected;
};

class TableModeTest : public DabTest, public ::testing::WithParamInterface<ModeCase> {};

// A 3 x 3 dab whose colour comes entirely from the pick-up buffer (without write-back), so each
// mode combines the pick-up colour c with the pixel d. The colour banks feed the threshold and
// ramp modes.
TEST_P(TableModeTest, GivesTheModeColour)
{
    const ModeCase& m = GetParam();
    set_flat_shape(3, m.s);
    ZEP_SetColorBanks(10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120);
    smudge_from(m.c, false);
    Rgba64Pixel d = m.d;
    d.c[3] = m.dA;
    put_pixel(kLayer, 10, 10, d);
    ZEP_SetMixMode(m.mode, m.amount);
    ZEP_DrawDabGrit(10, 10, 100 << 8, 200 << 8, 50 << 8); // the painting colour mode 425 reads
    const Rgba64Pixel got = get_pixel(kLayer, 10, 10);
    EXPECT_TRUE(same(got, m.expected)) << "mode " << m.mode << ": " << got.c[0] << " " << got.c[1] << " " << got.c[2]
                                       << " " << got.c[3];
}

constexpr Rgba64Pixel kD{{40000, 10000, 65535, 0}};
constexpr Rgba64Pixel kC{{20000, 50000, 0, 65535}};
constexpr Rgba64Pixel kDark{{1000, 2000, 3000, 65535}};

// Mode 35 takes the smaller channel: min(40000, 20000) = 20000, min(10000, 50000) = 10000,
// min(65535, 0) = 0. With amount 128 the result is halfway from c: green is (50000 x 128 >> 4 +
// 10000 x 128 >> 4) >> 4 = 30000. For mode 252, the lightness L = (20000 + 50000 + 0) / 3 = 23333
// and t = 2L >> 8 = 182; red ramps from bank 0 (2560) toward bank 1 (10240), giving (2560 x 74 +
// 10240 x 182) >> 8 = 8020.
INSTANTIATE_TEST_SUITE_P(
    Dabs, TableModeTest,
    ::testing::Values(
        ModeCase{34, 256, kFull, kFull, kD, kC, {{47794, 52371, 65535, 65535}}},
        ModeCase{35, 256, kFull, kFull, kD, kC, {{20000, 10000, 0, 65535}}},
        ModeCase{37, 256, kFull, kFull, kD, kC, {{20000, 40000, 65535, 65535}}},
        ModeCase{38, 256, kFull, kFull, kD, kC, {{60000, 60000, 65535, 65535}}},
        ModeCase{39, 256, kFull, kFull, kD, kC, {{35586, 44742, 65535, 65535}}},
        ModeCase{40, 256, kFull, kFull, kD, kC, {{30052, 15258, 65535, 65535}}},
        ModeCase{41, 256, kFull, kFull, kD, kC, {{24414, 39207, 0, 65535}}},
        // The two branches of soft light meet between 32767 and 32768.
        ModeCase{42, 256, kFull, kFull, kD, {{32768, 32768, 32768, 65535}}, {{40000, 10000, 65535, 65535}}},
        ModeCase{42, 256, kFull, kFull, kD, {{32767, 32767, 32767, 65535}}, {{39999, 9999, 65535, 65535}}},
        ModeCase{43, 256, kFull, kFull, kD, kC, {{57569, 42186, 65535, 65535}}},
        ModeCase{44, 256, kFull, kFull, kD, {{60000, 20000, 65535, 65535}}, {{37644, 0, 65535, 65535}}},
        ModeCase{47, 256, kFull, kFull, kD, kC, {{60000, 60000, 65535, 65535}}},
        ModeCase{48, 256, kFull, kFull, kD, kC, {{0, 0, 0, 65535}}},
        ModeCase{249, 256, kFull, kFull, kD, kC, {{2560, 5120, 7680, 65535}}},
        ModeCase{252, 256, kFull, kFull, kD, kC, {{8020, 10580, 13140, 65535}}},
        ModeCase{256, 256, kFull, kFull, kD, kC, {{20000, 50000, 0, 65535}}},
        ModeCase{256, 256, kFull, kFull, kD, kDark, {{40000, 10000, 65535, 65535}}}, // keep
        ModeCase{295, 191, kFull, kFull, kD, kC, {{19968, 49920, 0, 65535}}},       // no amount mix
        ModeCase{340, 256, kFull, kFull, kD, kC, {{32767, 32767, 32767, 23333}}},
        ModeCase{387, 256, kFull, kFull, kD, kC, {{40000, 10000, 65535, 65535}}},
        ModeCase{388, 256, kFull, kFull, kD, kC, {{20000, 50000, 0, 65535}}},
        ModeCase{425, 256, kFull, kFull, kD, kC, {{18200, 36400, 9100, 65535}}},
        // Half the mix amount: halfway between the source and the mode's result.
        ModeCase{35, 128, kFull, kFull, kD, kC, {{20000, 30000, 0, 65535}}},
        // Half coverage over a half-transparent pixel: tint, mode, then the coverage mix.
        ModeCase{35, 256, 32768, 32768, kD, kC, {{22501, 39999, 8193, 49151}}}));

// ---- Every combine against the written rule ----

// The combine, pick-up write-back and destination write of one fully drawn pixel, worked out
// step by step from the rule, for a 1-pixel dab over an unlocked layer.
struct ModelIn {
    // mode is the mix mode, blending means the pick-up buffer supplies c and takes the write-back,
    // and erase is a one-shot eraser dab. s is the coverage; c and d are the source and
    // destination pixels.
    int32_t mode;
    bool blending, erase;
    uint32_t s, c[4], d[4];
    // strength weights the source and 256 - strength weights the canvas in the pick-up write-back;
    // mixAmount runs from 0 (all source) to 256 (all mode result).
    uint32_t strength, mixAmount;
    uint32_t primaryStrength; // the painting colour's share in a picked-up colour
};

struct ModelOut {
    uint32_t dst[4], pickup[4];
};

// Works out the expected destination and pick-up values. It first tints the source toward the
// painting colour. Modes up to 33 then use one of four over-style branches. Higher modes tint a
// part-transparent destination, apply the mode per channel, mix by the amount and then by
// coverage. Finally, when blending, the write-back mixes canvas and source into the pick-up pixel.
ModelOut model_pixel(const ModelIn& in, const ToolState& tool)
{
    const uint32_t F = 65535, s = in.s, dA = in.d[3];
    uint32_t c[4] = {in.c[0], in.c[1], in.c[2], in.c[3]};
    // The painting colour's share is that of the dab colour, white and clear when erasing.
    const uint32_t dabColor[4] = {in.erase ? F : tool.color.c[0], in.erase ? F : tool.color.c[1],
                                  in.erase ? F : tool.color.c[2], in.erase ? 0u : tool.color.c[3]};
    // Shares are out of 256: primary strength 64 keeps 192/256 of the picked-up colour and adds
    // 64/256 of the painting colour.
    if (in.blending && in.primaryStrength > 0)
        for (int k = 0; k < 4; ++k)
            c[k] = (c[k] * (256 - in.primaryStrength) + in.primaryStrength * dabColor[k]) >> 8;
    uint32_t d[3] = {in.d[0], in.d[1], in.d[2]};
    uint32_t out[3] = {d[0], d[1], d[2]}, outA = dA;
    if (in.mode <= 33) {
        // Over a clear pixel the source colour is taken as it is, and the destination colour
        // counts as black for the write-back below.
        if (dA == 0) {
            d[0] = d[1] = d[2] = 0;
            for (int k = 0; k < 3; ++k)
                out[k] = c[k];
            outA = (s * c[3]) >> 16;
        } else if (in.blending && in.mode == 32) {
            const uint32_t i = 65536 - s;
            outA = (((i * dA) >> 8) + ((s * c[3]) >> 8)) >> 8;
            for (int k = 0; k < 3; ++k)
                out[k] = c[3] == 0 ? d[k] : (((i * d[k]) >> 8) + ((s * c[k]) >> 8)) >> 8;
        } else if (in.erase) {
            outA = ((F - s) * dA) >> 16;
        } else if (in.mode == 32) {
            const uint32_t a = (s * c[3]) >> 16;
            outA = (((F - dA) * a) >> 16) + dA;
            for (int k = 0; k < 3; ++k) {
                const uint32_t p = (a * c[k]) >> 16, q = (d[k] * dA) >> 16;
                out[k] = (((((F - a) * q) >> 16) << 16) + (p << 16)) / outA;
            }
        } else {
            const uint32_t a = (s * c[3]) / F;
            outA = ((F - dA) * a) / F + dA;
            for (int k = 0; k < 3; ++k) {
                const uint32_t p = (a * c[k]) >> 16, q = (d[k] * dA) >> 16;
                out[k] = ((((F - a) * q) / F + ((F - dA) * p) / F + (q * p) / F) * F) / outA;
            }
        }
    } else {
        // A clear destination takes the source colour. A part-transparent one is tinted toward the
        // source by three times its uncovered alpha times the coverage, capped at full; an opaque
        // one is left as it is.
        if (dA == 0) {
            for (int k = 0; k < 3; ++k)
                d[k] = c[k];
        } else if (dA < F) {
            // In the last TableModeTest case, dA = 32768 and s = 32768 give g = 3 x 16383 = 49149,
            // which tints red 40000 toward 20000 to ((16386 x 40000 >> 8) + (49149 x 20000 >> 8))
            // >> 8 = 25000 before the mode runs.
            const uint32_t g = std::min(F, 3 * (((F - dA) * s) >> 16));
            for (int k = 0; k < 3; ++k)
                d[k] = (((F - g) * d[k] >> 8) + ((g * c[k]) >> 8)) >> 8;
        }
        // The eraser clears the source alpha, so in these modes the output alpha becomes 0, scaled
        // only by the coverage mix.
        if (in.erase)
            c[3] = 0;
        outA = c[3];
        // The lightness used by the threshold and ramp modes is the plain average of the three
        // source channels.
        const uint32_t L = (c[0] + c[1] + c[2]) / 3;
        const auto bank = [&](int n, int k) { return uint32_t(tool.colorBanks[k][n]); };
        // Luma weighs red, green and blue as 3, 4 and 1 eighths; modes 387 and 388 compare the
        // luma of the whole pixel.
        const auto luma = [](const uint32_t v[3]) { return (3 * v[0] + 4 * v[1] + v[2]) >> 3; };
        uint32_t r[3];
        // mix is cleared for modes whose result skips the amount mix; keep is set by threshold
        // modes to leave the destination, alpha included, untouched.
        bool mix = true, keep = false;
        for (int k = 0; k < 3; ++k) {
            const uint32_t dk = d[k], ck = c[k];
            const int64_t D = dk, C = ck;
            switch (in.mode) {
            case 34: r[k] = F - (((F - dk) * (F - ck)) >> 16); break;
            case 35: r[k] = std::min(dk, ck); break;
            case 36: r[k] = std::max(dk, ck); break;
            case 37: r[k] = uint32_t(std::llabs(D - C)); break;
            case 38: r[k] = uint32_t(F - std::llabs(F - D - C)); break;
            case 39: r[k] = dk + ck - ((dk * ck) >> 15); break;
            case 40: r[k] = dk < 32767 ? (dk * ck) >> 15 : F - (((F - dk) * (F - ck)) >> 15); break;
            case 41: r[k] = ck < 32767 ? (dk * ck) >> 15 : F - (((F - dk) * (F - ck)) >> 15); break;
            case 42: {
                const float cs = float(ck) * (1.0f / 65535), db = float(dk) * (1.0f / 65535);
                const float R = cs < 0.5f ? db * (2 * cs + (1 - 2 * cs) * db) : (2 * cs - 1) * std::sqrt(db) + 2 * db * (1 - cs);
                r[k] = uint32_t(R * 65535);
                break;
            }
            case 43: r[k] = ck < F ? std::min<uint32_t>(F, (dk << 16) / (F - ck)) : F; break;
            case 44: r[k] = ck == 0 ? 0 : uint32_t(std::max<int64_t>(0, F - ((int64_t(F - dk) << 16) / C))); break;
            case 45: r[k] = ck < F ? std::min(F, (dk * dk) / (F - ck)) : F; break;
            case 46: r[k] = dk < F ? std::min(F, (ck * ck) / (F - dk)) : F; break;
            case 47: r[k] = std::min(F, dk + ck); break;
            case 48: r[k] = uint32_t(std::max<int64_t>(0, D + C - F)); break;
            case 249: r[k] = bank(L < 32767 ? 0 : 1, k); break;
            case 250: r[k] = bank(L < 21845 ? 0 : L < 43690 ? 1 : 2, k); break;
            case 251: r[k] = bank(L < 16383 ? 0 : L < 32767 ? 1 : L < 49151 ? 2 : 3, k); break;
            case 252:
                if (L < 32767) {
                    const uint32_t t = (2 * L) >> 8;
                    r[k] = (bank(0, k) * (256 - t) + bank(1, k) * t) >> 8;
                } else {
                    const uint32_t t = (2 * L - 65534) >> 8;
                    r[k] = (bank(1, k) * (256 - t) + bank(2, k) * t) >> 8;
                }
                break;
            case 253: r[k] = L < 32767 ? bank(0, k) : dk; break;
            case 254: r[k] = L > 32767 ? bank(0, k) : dk; break;
            case 255: r[k] = L < 20479 ? bank(0, k) : L <= 49151 ? ck : bank(1, k); break;
            case 256: keep = L < 20479, r[k] = ck; break;
            case 257: keep = !(L < 49152), r[k] = ck; break;
            case 258: keep = !(L >= 20479 && L < 49152), r[k] = ck; break;
            case 259: keep = !(L < 12288), r[k] = bank(0, k); break;
            case 260: keep = !(L >= 57343), r[k] = bank(0, k); break;
            case 261: r[k] = ck < 10922 ? 0 : ck < 32767 ? 21845 : ck < 54613 ? 43690 : F; break;
            case 262: r[k] = ck < 21845 ? 0 : ck < 43690 ? 32767 : F; break;
            case 295: mix = false, r[k] = (ck >> (tool.posterizeShift & 31)) << (tool.posterizeShift & 31); break;
            case 340: mix = false, r[k] = 32767; break;
            case 387: r[k] = luma(d) < luma(c) ? dk : ck; break;
            case 388: r[k] = luma(d) > luma(c) ? dk : ck; break;
            case 425: {
                const uint32_t col = tool.color.c[k];
                if (L < 32767) {
                    const uint32_t t = (2 * L) >> 8;
                    r[k] = (col * t) >> 8;
                } else {
                    // at L = 32767 the ramp's first step is taken as 0
                    const uint32_t t = L == 32767 ? 0 : (2 * L - 65536) >> 8;
                    r[k] = (col * (256 - t) + 65535 * t) >> 8;
                }
                break;
            }
            default: ADD_FAILURE() << "mode " << in.mode;
            }
        }
        if (keep) {
            for (int k = 0; k < 3; ++k)
                out[k] = d[k];
            outA = dA;
        } else if (in.mode == 340) {
            for (int k = 0; k < 3; ++k)
                out[k] = d[k] = 32767;
            outA = L;
        } else {
            for (int k = 0; k < 3; ++k)
                out[k] = mix ? (((c[k] * (256 - in.mixAmount)) >> 4) + ((r[k] * in.mixAmount) >> 4)) >> 4 : r[k];
        }
        // Partial coverage blends the result with the tinted destination and adds 1, capped at
        // full. Continuing the 643 example: red 20000 at half coverage over 25000 gives 22501, and
        // alpha 65535 over 32768 gives 49151.
        if (s < F) {
            for (int k = 0; k < 3; ++k)
                out[k] = std::min(F, ((((out[k] * s) >> 8) + (((65536 - s) * d[k]) >> 8)) >> 8) + 1);
            outA = (((outA * s) >> 8) + (((65536 - s) * dA) >> 8)) >> 8;
        }
    }
    ModelOut m{};
    for (int k = 0; k < 4; ++k)
        m.pickup[k] = in.c[k];
    // The write-back reads the tinted source and the zeroed or tinted destination of the steps
    // above, not the raw inputs.
    if (in.blending) {
        const uint32_t keepB = 256 - in.strength;
        // A clear source picks up the canvas colour at keepB/256 of its alpha, for example dA
        // 40000 with strength 64 gives 40000 x 192 >> 8 = 30000.
        if (c[3] == 0) {
            m.pickup[0] = d[0], m.pickup[1] = d[1], m.pickup[2] = d[2], m.pickup[3] = (dA * keepB) >> 8;
        } else if (dA == 0) {
            m.pickup[0] = c[0], m.pickup[1] = c[1], m.pickup[2] = c[2], m.pickup[3] = (c[3] * in.strength) >> 8;
        } else {
            // With both present, each channel is the weighted mix plus 1, capped at 65535, so a
            // full channel stays full.
            for (int k = 0; k < 3; ++k)
                m.pickup[k] = std::min(F, ((d[k] * keepB + c[k] * in.strength) >> 8) + 1);
            m.pickup[3] = (c[3] * in.strength + dA * keepB) >> 8;
        }
    }
    for (int k = 0; k < 4; ++k)
        m.dst[k] = in.d[k];
    // An eraser dab writes only alpha; the destination colour channels stay as they were.
    if (!in.erase)
        for (int k = 0; k < 3; ++k)
            m.dst[k] = out[k];
    m.dst[3] = outA;
    return m;
}

// Checks each listed mode on 400 dab setups against model_pixel. A local generator with a fixed
// seed makes every run repeatable, and a third of the values come from the edge list so every
// rounding boundary is reached.
TEST_F(DabTest, EveryCombineMatchesTheWrittenRule)
{
    const int32_t modes[] = {0,   5,   31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,
                             47,  48,  249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 295, 340,
                             387, 388, 425};
    const uint32_t edges[] = {0, 1, 255, 256, 32767, 32768, 65279, 65280, 65535};
    uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Otherwise a 16-bit value is taken from bits 4 to 19 of the generator output.
    const auto value = [&] { const uint32_t r = next(); return r % 3 == 0 ? edges[(r >> 2) % 9] : (r >> 4) & 65535; };
    ZEP_SetColorBanks(10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120);
    for (const int32_t mode : modes)
        for (int32_t trial = 0; trial < 400; ++trial) {
            ModelIn in{};
            in.mode = mode;
            // Odd trials blend, every seventh trial from the fourth erases, and every fifth trial
            // uses the full mix amount.
            in.blending = trial % 2 == 1;
            in.erase = trial % 7 == 3;
            // Coverage is kept at 1 or more, since a zero shape value draws nothing for the model
            // to match.
            in.s = std::max<uint32_t>(1, value());
            in.strength = in.blending ? 1 + next() % 256 : 0;
            in.mixAmount = trial % 5 == 0 ? 256 : next() % 257;
            in.primaryStrength = in.blending && trial % 3 == 2 ? 1 + next() % 256 : 0;
            for (int k = 0; k < 4; ++k)
                in.d[k] = value();
            const int32_t paint[3] = {int32_t(value()), int32_t(value()), int32_t(value())};
            for (int k = 0; k < 3; ++k)
                in.c[k] = in.blending ? value() : uint32_t(paint[k]) & 65280;
            in.c[3] = in.blending ? value() : 65535;
            // An eraser without pick-up paints white with zero alpha, the same colour model_pixel
            // assumes when erasing.
            if (in.erase && !in.blending)
                in.c[0] = in.c[1] = in.c[2] = 65535, in.c[3] = 0;

            set_flat_shape(1, uint16_t(in.s));
            ZEP_SetMixMode(mode, int32_t(in.mixAmount));
            ZEP_SetBlendStrength(int32_t(in.strength));
            ZEP_SetBlendRemix(in.blending ? 1 : 0);
            ZEP_SetBlendPrimaryColorStrength(int32_t(in.primaryStrength));
            if (in.blending)
                pickup(0, 0) = {{uint16_t(in.c[0]), uint16_t(in.c[1]), uint16_t(in.c[2]), uint16_t(in.c[3])}};
            if (in.erase)
                ZEP_SetEraseModeOn();
            put_pixel(kLayer, 5, 6, {{uint16_t(in.d[0]), uint16_t(in.d[1]), uint16_t(in.d[2]), uint16_t(in.d[3])}});
            engine().tool.color = {{uint16_t(paint[0] & 65280), uint16_t(paint[1] & 65280), uint16_t(paint[2] & 65280), kFull}};
            // model_pixel runs before the dab, so tool.color was set just above to the masked
            // painting colour that the primary tint and mode 425 read.
            const ModelOut want = model_pixel(in, engine().tool);
            ZEP_DrawDabGrit(5, 6, paint[0], paint[1], paint[2]);
            const Rgba64Pixel got = get_pixel(kLayer, 5, 6);
            const Rgba64Pixel held = pickup(0, 0);
            for (int k = 0; k < 4; ++k) {
                // A model value above 16 bits could match a truncated result by chance, so the
                // range is checked before the values are compared.
                ASSERT_LE(want.dst[k], 65535u) << "mode " << mode << " trial " << trial << " channel " << k;
                ASSERT_EQ(got.c[k], want.dst[k]) << "mode " << mode << " trial " << trial << " channel " << k << " s "
                                                 << in.s << " c " << in.c[0] << "," << in.c[1] << "," << in.c[2] << ","
                                                 << in.c[3] << " d " << in.d[0] << "," << in.d[1] << "," << in.d[2]
                                                 << "," << in.d[3] << " amount " << in.mixAmount;
                if (in.blending) {
                    ASSERT_EQ(held.c[k], want.pickup[k]) << "pick-up, mode " << mode << " trial " << trial << " channel " << k << " s " << in.s << " c " << in.c[0] << "," << in.c[3] << " d " << in.d[0] << "," << in.d[3] << " strength " << in.strength << " primary " << in.primaryStrength << " colour " << engine().tool.color.c[0];
                }
            }
        }
}

// Full channels must stay full through half coverage: (65535 x 32768 >> 8) + (32768 x 65535 >> 8)
// gives 65535 after the shift, and the +1 is capped back to 65535. The write-back at strength 256
// likewise caps 65536 to 65535.
TEST_F(DabTest, WhiteOverWhiteStaysFullInCoverageMixAndWriteBack)
{
    set_flat_shape(4, 32768);
    const Rgba64Pixel white{{kFull, kFull, kFull, kFull}};
    fill_layer(kLayer, white);
    smudge_from(white, true);
    ZEP_SetMixMode(36, 256);
    ZEP_DrawDabGrit(10, 10, 0, 0, 0);
    EXPECT_EQ(changed_from(white), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(same(pickup(i, i), white)) << i;
}

TEST_F(DabTest, SmudgeWritesTheCanvasBackIntoThePickUpBuffer)
{
    // A 2 x 2 dab centred at (10, 10) covers canvas (9, 9) to (10, 10); shape position (sx, sy)
    // lands on (9 + sx, 9 + sy).
    set_flat_shape(2, kFull);
    ZEP_SetBlendStrength(64); // keep 192
    ZEP_SetBlendRemix(1);
    fill_pickup({{60000, 30000, 0, 65535}});
    pickup(1, 1) = {{60000, 30000, 0, 0}};
    put_pixel(kLayer, 10, 9, {{10000, 20000, 30000, 65535}}); // shape (1, 0)
    put_pixel(kLayer, 10, 10, {{10000, 20000, 30000, 40000}}); // shape (1, 1)
    // At shape (1, 0), red writes back as (10000 x 192 + 60000 x 64) >> 8 = 22500, plus 1, and
    // green and blue also give 22500. On the canvas, the blending branch with i = 1 gives red (39
    // + 15359765) >> 8 = 59999 and alpha (255 + 16776704) >> 8 = 65534.
    ZEP_DrawDabGrit(10, 10, 0, 0, 0);
    // Transparent canvas: the picked-up colour at a quarter of its alpha.
    EXPECT_TRUE(same(pickup(0, 0), Rgba64Pixel{{60000, 30000, 0, 16383}}));
    // Both present: the mix of canvas and picked-up colour, rounded up by one.
    EXPECT_TRUE(same(pickup(1, 0), Rgba64Pixel{{22501, 22501, 22501, 65535}}));
    // A transparent pick-up pixel takes the canvas colour at three quarters of its alpha.
    EXPECT_TRUE(same(pickup(1, 1), Rgba64Pixel{{10000, 20000, 30000, 30000}}));
    // Smudge over the opaque pixel: full coverage takes the picked-up colour.
    EXPECT_TRUE(same(get_pixel(kLayer, 10, 9), Rgba64Pixel{{59999, 29999, 0, 65534}}));
}

struct NoiseCase {
    const char* name;
    int32_t colourVary, lumVary;
    uint16_t low, high; // the two values a channel may take
};

// Gives each case its name in the test output.
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

class PixelNoiseTest : public DabTest, public ::testing::WithParamInterface<NoiseCase> {};

// A range of 2 gives each pixel one of two values: the colour offset 0 or +256, the lightness
// factor 1 or 1 - 1/128.
TEST_P(PixelNoiseTest, VariesEachPixelWithinTheRange)
{
    const NoiseCase& c = GetParam();
    set_flat_shape(8, kFull);
    ZEP_SetPixColorVary(c.colourVary);
    ZEP_SetPixLumVary(c.lumVary);
    ZEP_DrawDabGrit(10, 10, 25600, 25600, 25600);
    int32_t seen[2] = {};
    for (int32_t y = 6; y < 14; ++y)
        for (int32_t x = 6; x < 14; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = get_pixel(kLayer, x, y).c[k];
                ASSERT_TRUE(v == c.low || v == c.high) << c.name << ": " << v;
                ++seen[v == c.high];
            }
    EXPECT_GT(seen[0], 0) << c.name;
    EXPECT_GT(seen[1], 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Dabs, PixelNoiseTest,
                         ::testing::Values(NoiseCase{"colour", 2, 0, 25600, 25856},
                                           NoiseCase{"lightness", 0, 2, 25400, 25600}));

// ---- Coverage: grit and rotation ----

struct GritCase {
    int32_t density;
    int32_t drawn;
};

class GritTest : public DabTest, public ::testing::WithParamInterface<GritCase> {};

// Grit cell size 1 with the countdown at 1 keeps pattern buffer 3 at offset 0 for this dab. Each
// of the four shape rows reads its own grit row.
TEST_P(GritTest, DensityDecidesWhichGritBytesPass)
{
    set_flat_shape(4, kFull);
    auto& tool = engine().tool;
    tool.gritCellSize = 1;
    tool.gritCountdown = 1; // keeps the pattern below
    tool.gritBuffer = 3;
    tool.gritOffset = 0;
    // The grit patterns live in the dab buffers, laid out with the maximum brush as the stride,
    // like the shape.
    uint8_t* grit = engine().dabs.buffers[3];
    const int32_t b = engine().canvas.maxBrush;
    // One row each of 0, 100, 254 and 255 (no cell).
    const uint8_t rows[4] = {0, 100, 254, 255};
    for (int32_t sy = 0; sy < 4; ++sy)
        std::memset(grit + sy * b, rows[sy], 4);
    ZEP_SetDensity(GetParam().density);
    ZEP_DrawDabGrit(10, 10, 65280, 0, 0);
    EXPECT_EQ(changed_from({{0, 0, 0, 0}}), GetParam().drawn);
}

// A grit byte passes when it is below the density: density 1 lets only the 0 row through (4
// pixels), 101 also lets 100 through (8), 255 also 254 (12), and 256 lets every row through, 255
// included (16).
INSTANTIATE_TEST_SUITE_P(Dabs, GritTest,
                         ::testing::Values(GritCase{1, 4}, GritCase{101, 8}, GritCase{255, 12}, GritCase{256, 16}));

TEST_F(DabTest, ExpiredCountdownPicksAnotherGritPattern)
{
    set_flat_shape(4, kFull);
    auto& tool = engine().tool;
    tool.gritCellSize = 1;
    tool.gritInterval = 7;
    tool.gritBuffer = 19;
    // On each dab with an expired countdown, a different pattern buffer is chosen, the countdown
    // restarts at the interval, and the offset starts within the first 25 rows and columns of the
    // buffer.
    for (int32_t dab = 0; dab < 20; ++dab) {
        tool.gritCountdown = 0;
        const int32_t before = tool.gritBuffer;
        ZEP_DrawDabGrit(10, 10, 65280, 0, 0);
        EXPECT_NE(tool.gritBuffer, before);
        EXPECT_EQ(tool.gritCountdown, 7);
        EXPECT_LT(tool.gritOffset, 25 * kMaxBrush);
        EXPECT_LT(tool.gritOffset % kMaxBrush, 25);
    }
    // While the countdown lasts the pattern stays.
    const int32_t kept = tool.gritBuffer, offset = tool.gritOffset;
    tool.gritCountdown = 1;
    ZEP_DrawDabGrit(10, 10, 65280, 0, 0);
    EXPECT_EQ(tool.gritBuffer, kept);
    EXPECT_EQ(tool.gritOffset, offset);
}

// A quarter turn moves the left bar of the shape onto the bottom rows of the drawn square. Row 6
// lies on the resampled edge and is left unchecked.
TEST_F(DabTest, QuarterTurnDrawsALeftBarAlongTheBottom)
{
    // The left three columns of a 9 x 9 shape.
    set_shape(9, [](int32_t sx, int32_t) { return sx < 3 ? kFull : uint16_t(0); });
    const auto drawn = [&](int32_t col, int32_t row) { return get_pixel(kLayer, 6 + col, 6 + row).c[3] != 0; };
    ZEP_SetRotateBrushMode(1, 90);
    ZEP_DrawDabGrit(10, 10, 65280, 0, 0); // drawn square (6, 6)-(14, 14)
    for (int32_t i = 0; i < 9; ++i) {
        for (int32_t j = 0; j < 6; ++j)
            EXPECT_FALSE(drawn(i, j)) << i << "," << j;
        for (int32_t j = 7; j < 9; ++j)
            EXPECT_TRUE(drawn(i, j)) << i << "," << j;
    }
    fill_layer(kLayer, {});
    // Mode 0 turns rotation off, so the same shape draws as stored, in its left three columns.
    ZEP_SetRotateBrushMode(0, 90);
    ZEP_DrawDabGrit(10, 10, 65280, 0, 0);
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = 0; j < 9; ++j)
            EXPECT_EQ(drawn(i, j), i < 3) << i << "," << j;
}

// ---- Write rules ----

struct EraseCase {
    int32_t blobLocked;
    uint16_t dA;
    uint16_t expectedA;
};

class EraseTest : public DabTest, public ::testing::WithParamInterface<EraseCase> {};

// The eraser is a one-shot mode that lowers only alpha, whatever the alpha lock says. With blob
// lock, a pixel at alpha 8192 or more ends at 9216, even when it started at 8192, while a pixel
// below 8192 is left alone.
TEST_P(EraseTest, ErasesAlphaOnlyAndBlobLockKeepsAFloor)
{
    const EraseCase& c = GetParam();
    set_flat_shape(1, kFull);
    ZEP_SetBlobLocked(c.blobLocked);
    ZEP_SetAlphaLocked(1); // erasing ignores the alpha locks
    put_pixel(kLayer, 3, 3, {{100, 200, 300, c.dA}});
    ZEP_SetEraseModeOn();
    ZEP_DrawDabGrit(3, 3, 65280, 65280, 65280);
    EXPECT_TRUE(same(get_pixel(kLayer, 3, 3), Rgba64Pixel{{100, 200, 300, c.expectedA}}));
    EXPECT_EQ(engine().tool.eraseModeOn, 0);
}

INSTANTIATE_TEST_SUITE_P(Dabs, EraseTest,
                         ::testing::Values(EraseCase{0, 65535, 0}, EraseCase{0, 5000, 0}, EraseCase{1, 65535, 9216},
                                           EraseCase{1, 8192, 9216}, EraseCase{1, 8191, 8191},
                                           EraseCase{1, 100, 100}));

struct LockCase {
    const char* name;
    int32_t layer;
    int32_t colorLocked, alphaLocked, layerLockAlpha, blobLocked;
    bool paintLayer;
    bool colourChanges, alphaChanges;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockTest : public DabTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, DecidesWhatADabWrites)
{
    const LockCase& c = GetParam();
    set_flat_shape(1, kFull);
    ASSERT_EQ(ZEP_CreateLayer(c.layer, kWidth, kHeight), 1);
    // The third argument is the layer's own alpha lock, taken from the case.
    ZEP_SetLayerOptions(c.layer, 1, uint8_t(c.layerLockAlpha), 100, nullptr);
    ZEP_SetLayer(c.layer);
    if (c.paintLayer)
        ZEP_CreatePaintLayer(100, 100, nullptr);
    ZEP_SetColorLocked(c.colorLocked);
    ZEP_SetAlphaLocked(c.alphaLocked);
    ZEP_SetBlobLocked(c.blobLocked);
    LayerSlot& target = c.paintLayer ? engine().layers.paint : engine().layers.slots[c.layer];
    const Rgba64Pixel before{{1000, 2000, 3000, 20000}};
    // The layer width is the row stride, since every layer here is canvas-sized.
    target.pixels[5 * kWidth + 5] = before;
    ZEP_DrawDabGrit(5, 5, 65280, 65280, 65280);
    const Rgba64Pixel after = target.pixels[5 * kWidth + 5];
    EXPECT_EQ(after.c[0] != before.c[0], c.colourChanges) << c.name;
    EXPECT_EQ(after.c[3] != before.c[3], c.alphaChanges) << c.name;
}

// Colour lock keeps the colour and either alpha lock keeps the alpha. Layers 0 and 1 never have
// their alpha changed, and drawing into the paint layer ignores the locks.
INSTANTIATE_TEST_SUITE_P(Dabs, LockTest,
                         ::testing::Values(LockCase{"plain", 2, 0, 0, 0, 0, false, true, true},
                                           LockCase{"colour lock", 2, 1, 0, 0, 0, false, false, true},
                                           LockCase{"alpha lock", 2, 0, 1, 0, 0, false, true, false},
                                           LockCase{"layer's alpha lock", 2, 0, 0, 1, 0, false, true, false},
                                           LockCase{"layer 0", 0, 0, 0, 0, 0, false, true, false},
                                           LockCase{"layer 1", 1, 0, 0, 0, 0, false, true, false},
                                           LockCase{"paint layer over locks", 1, 0, 1, 1, 0, true, true, true},
                                           LockCase{"blob lock, both above", 2, 0, 0, 0, 1, false, true, true}));

// Alpha level 30000 caps the alpha of a fully covered dab at 30000; level 0 lifts the cap again.
TEST_F(DabTest, AlphaLevelAndMaskLimitTheAlpha)
{
    set_flat_shape(1, kFull);
    ZEP_SetAlphaLevel(30000);
    ZEP_DrawDabGrit(5, 5, 65280, 0, 0);
    EXPECT_EQ(get_pixel(kLayer, 5, 5).c[3], 30000);
    // Into a paint layer (no direct write) the selection caps the alpha instead of the coverage.
    ZEP_SetAlphaLevel(0);
    ZEP_CreatePaintLayer(100, 100, nullptr);
    // Only this pixel's selection value is lowered; the rest of the plane stays fully selected.
    engine().selection.plane[6 * kWidth + 6] = 1234;
    ZEP_DrawDabGrit(6, 6, 65280, 0, 0);
    EXPECT_TRUE(same(engine().layers.paint.pixels[6 * kWidth + 6], Rgba64Pixel{{65280, 0, 0, 1234}}));
}

// TempDisableBlend affects only the next dab: the first dab paints the dab colour, and the second
// picks up blue again. The eraser is one-shot in the same way, while mask-maker mode stays until
// the tool is set again. Mask-maker dabs write the selection plane instead of the layer, and a
// light colour clears it.
TEST_F(DabTest, OneDabFlagsLastOneDab)
{
    set_flat_shape(1, kFull);
    smudge_from({{0, 0, 65280, 65535}}, false);
    ZEP_TempDisableBlend();
    ZEP_DrawDabGrit(5, 5, 65280, 0, 0);
    ZEP_DrawDabGrit(6, 5, 65280, 0, 0);
    EXPECT_EQ(get_pixel(kLayer, 5, 5).c[0], 65280); // the dab colour
    EXPECT_EQ(get_pixel(kLayer, 6, 5).c[2], 65280); // picked up again

    // (Erasing while smudging in the normal mode smudges; the eraser here paints.)
    ZEP_SetBlendStrength(0);
    ZEP_SetEraseModeOn();
    ZEP_DrawDabGrit(5, 5, 0, 0, 0);
    ZEP_DrawDabGrit(6, 5, 0, 0, 0);
    EXPECT_EQ(get_pixel(kLayer, 5, 5).c[3], 0);
    EXPECT_EQ(get_pixel(kLayer, 6, 5).c[3], 65534); // painted again, not erased

    // Mask-maker mode lasts until the tool is set again.
    ZEP_SetMaskMakerOn();
    fill_layer(kLayer, {});
    ZEP_DrawDabGrit(20, 20, 65280, 65280, 65280);
    ZEP_DrawDabGrit(21, 20, 65280, 65280, 65280);
    EXPECT_EQ(engine().tool.maskMakerOn, 1);
    EXPECT_EQ(changed_from({}), 0);
    EXPECT_EQ(engine().selection.plane[20 * kWidth + 20], 0);
    EXPECT_EQ(engine().selection.plane[20 * kWidth + 21], 0);
}

// ---- The mask dab ----

struct MaskCase {
    uint16_t c0, c1, c2;
    uint16_t before, after;
};

class MaskDabTest : public DabTest, public ::testing::WithParamInterface<MaskCase> {};

// A single fully covering mask dab pushes the selection toward 65535 for dark colours and toward 0
// for light ones; layer pixels are never touched.
TEST_P(MaskDabTest, DarkSelectsLightDeselects)
{
    const MaskCase& c = GetParam();
    set_flat_shape(1, kFull);
    ZEP_SetColor16(c.c0, c.c1, c.c2);
    engine().selection.plane[7 * kWidth + 8] = c.before;
    ZEP_DrawDabGritMask(8, 7);
    EXPECT_EQ(engine().selection.plane[7 * kWidth + 8], c.after);
    EXPECT_EQ(changed_from({}), 0);
}

// With full coverage the result is (m + 65535 x q) >> 8 >> 8. Black targets 65535 and lands on
// 65534; for grey 256 the target is 65280 - 256 = 65024, giving 65024 from 65024 and 65023 from 0.
INSTANTIATE_TEST_SUITE_P(Dabs, MaskDabTest,
                         ::testing::Values(MaskCase{0, 0, 0, 0, 65534}, MaskCase{255, 255, 255, 65535, 65534},
                                           MaskCase{65280, 65280, 65280, 65535, 0},
                                           // (256, 256, 256) lays down 65024, a fixed point of the mix
                                           MaskCase{256, 256, 256, 65024, 65024},
                                           MaskCase{256, 256, 256, 0, 65023},
                                           // Lighter than 65280 deselects fully rather than wrapping.
                                           MaskCase{65535, 65535, 65535, 65535, 0}));

// The mask dab's coverage mix and its single-value pick-up write-back, worked out from the rule.
TEST_F(DabTest, MaskDabMixMatchesTheWrittenRule)
{
    const uint32_t edges[] = {0, 1, 255, 256, 32767, 32768, 65279, 65280, 65535};
    uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto value = [&] { const uint32_t r = next(); return r % 3 == 0 ? edges[(r >> 2) % 9] : (r >> 4) & 65535; };
    // The mask dab keeps its pick-up as a single 16-bit value: the first channel of the selected
    // buffer's first pixel.
    uint16_t& held = reinterpret_cast<uint16_t*>(engine().blendBuffers.buffers[engine().blendBuffers.selected].pixels)[0];
    uint16_t& mask = engine().selection.plane[7 * kWidth + 8];
    for (int32_t trial = 0; trial < 3000; ++trial) {
        const bool blending = trial % 2 == 1;
        const uint32_t s = std::max<uint32_t>(1, value()), m = value(), strength = 1 + next() % 256;
        const uint32_t c0 = value() & 65280, c1 = value() & 65280, c2 = value() & 65280;
        const uint32_t grey = (c0 + c1 + c2) / 3;
        const uint32_t picked = value();
        // Blending targets the picked-up value; otherwise a grey of 255 or less targets 65535 and
        // anything lighter targets 65280 minus the grey.
        const uint32_t q = blending ? picked : grey <= 255 ? 65535 : 65280 - grey;
        set_flat_shape(1, uint16_t(s));
        ZEP_SetColor16(int32_t(c0), int32_t(c1), int32_t(c2));
        ZEP_SetBlendStrength(blending ? int32_t(strength) : 0);
        ZEP_SetBlendRemix(1);
        held = uint16_t(picked);
        mask = uint16_t(m);
        ZEP_DrawDabGritMask(8, 7);
        // A coverage mix like the table modes' but without the +1.
        const uint32_t want = ((((65536 - s) * m) >> 8) + ((s * q) >> 8)) >> 8;
        ASSERT_EQ(mask, want) << "trial " << trial << " s " << s << " m " << m << " q " << q;
        // The write-back mixes the old mask and the target by strength, adds 1 and caps at 65535;
        // without blending the held value is left alone.
        const uint32_t wantHeld = blending ? std::min(65535u, (((256 - strength) * m + strength * q) >> 8) + 1) : picked;
        ASSERT_EQ(held, wantHeld) << "trial " << trial << " s " << s << " m " << m << " q " << q;
    }
}

// ---- The plain dab's vector loops ----

// Each vector loop against the pixel-by-pixel rule: a texture plane of 255 everywhere changes no
// coverage but sends the same dab down the per-pixel path.
TEST_F(DabTest, PlainRunLoopsMatchThePixelRule)
{
    struct Setting {
        const char* name;
        std::function<void()> apply;
    };
    // Each setting changes one part of the write rule; between settings the brush modes, alpha and
    // smudge values are reset, and the paint layer is deleted.
    const Setting settings[] = {
        {"into the paint layer: the selection caps", [] { ZEP_CreatePaintLayer(100, 100, nullptr); }},
        {"into the layer: the selection thins", [] {}},
        {"alpha 37", [] { ZEP_SetAlpha(37); }},
        {"solid", [] { ZEP_SetSolidBrushMode(1); }},
        {"blob lock and alpha level", [] { ZEP_SetBlobLocked(1); ZEP_SetAlphaLevel(40000); }},
        {"colour lock", [] { ZEP_SetColorLocked(1); }},
        {"smudge", [] { ZEP_SetBlendStrength(100); }},
        {"smudge and remix", [] { ZEP_SetBlendStrength(100); ZEP_SetBlendRemix(1); }},
        {"smudge, remix, painting colour and paint layer",
         [] {
             ZEP_SetBlendStrength(100);
             ZEP_SetBlendRemix(1);
             ZEP_SetBlendPrimaryColorStrength(60);
             ZEP_CreatePaintLayer(100, 100, nullptr);
         }},
    };
    uint32_t seed = 12345;
    // A quarter 0, a quarter full, the rest anywhere: the edges of every rule come up often.
    const auto value = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t r = seed >> 8;
        // Otherwise the value is taken from bits 12 to 27 of the generator output.
        return uint16_t(r % 4 == 0 ? 0 : r % 4 == 1 ? kFull : r >> 4);
    };
    // Stores the current lane count so it can be restored after the loop.
    const int32_t widest = plain_span_lanes();
    for (const int32_t lanes : {1, 8, 16}) {
        // Lane counts the build can't run are skipped.
        if (!set_plain_span_lanes(lanes))
            continue;
        for (const Setting& setting : settings) {
            engine().brushModes = BrushModeFlags{};
            ZEP_SetAlpha(100);
            ZEP_SetBlendStrength(0);
            ZEP_SetBlendRemix(0);
            ZEP_SetBlendPrimaryColorStrength(0);
            ZEP_DeletePaintLayer();
            setting.apply();
            // Draws into the paint layer when a setting made one, and into the test layer
            // otherwise.
            LayerSlot& target = engine().layers.paint.pixels ? engine().layers.paint : engine().layers.slots[kLayer];
            set_shape(31, [&](int32_t, int32_t) { return value(); });
            for (int32_t i = 0; i < kWidth * kHeight; ++i) {
                target.pixels[i] = {{value(), value(), value(), value()}};
                engine().selection.plane[i] = value();
            }
            Rgba64Pixel* held = engine().blendBuffers.buffers[0].pixels;
            for (int32_t i = 0; i < kMaxBrush * kMaxBrush; ++i)
                held[i] = {{value(), value(), value(), value()}};
            const std::vector<Rgba64Pixel> before(target.pixels, target.pixels + kWidth * kHeight);
            const std::vector<Rgba64Pixel> heldBefore(held, held + kMaxBrush * kMaxBrush);
            const int32_t c0 = value() & 65280, c1 = value() & 65280, c2 = value() & 65280;
            ZEP_DrawDabGrit(20, 20, c0, c1, c2);
            // The first pass takes the vector path; the layer and pick-up buffer are then put back
            // exactly as they were for the per-pixel pass.
            const std::vector<Rgba64Pixel> vector(target.pixels, target.pixels + kWidth * kHeight);
            const std::vector<Rgba64Pixel> heldVector(held, held + kMaxBrush * kMaxBrush);
            std::copy(before.begin(), before.end(), target.pixels);
            std::copy(heldBefore.begin(), heldBefore.end(), held);
            // A texture plane of 255 keeps the coverage unchanged but routes the dab through the
            // per-pixel path; delete_texture frees it before the comparison.
            uint8_t* texture = x_NewCharUndoReduce(kWidth * kHeight);
            std::memset(texture, 255, kWidth * kHeight);
            engine().brushShape.texture = texture;
            ZEP_DrawDabGrit(20, 20, c0, c1, c2);
            delete_texture();
            for (int32_t i = 0; i < kWidth * kHeight; ++i)
                ASSERT_TRUE(same(vector[i], target.pixels[i]))
                    << lanes << " lanes, " << setting.name << ", pixel " << i % kWidth << "," << i / kWidth;
            for (int32_t i = 0; i < kMaxBrush * kMaxBrush; ++i)
                ASSERT_TRUE(same(heldVector[i], held[i])) << lanes << " lanes, " << setting.name << ", pick-up " << i;
        }
    }
    set_plain_span_lanes(widest);
}

// ---- Placement, threads and bad input ----

TEST_F(DabTest, PartlyOutsideDabDrawsTheInsideAndStillWritesBack)
{
    // With size 8, the dab at (1, 2) covers x from -3 to 4 and y from -2 to 5, so the canvas part
    // is 5 columns by 6 rows, 30 pixels.
    set_flat_shape(8, kFull);
    smudge_from({{0, 65280, 0, 65535}}, true);
    ZEP_SetBlendStrength(128);
    ZEP_CreatePaintLayer(100, 100, nullptr);
    ZEP_ClearPaintLayer();
    ZEP_DrawDabGrit(1, 2, 0, 0, 0); // drawn square (-3, -2)-(5, 6)
    const LayerSlot& paint = engine().layers.paint;
    int32_t drawn = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            drawn += paint.pixels[y * kWidth + x].c[3] != 0;
    EXPECT_EQ(drawn, 5 * 6);
    // Outside pixels read a transparent canvas: the pick-up keeps its colour at half its alpha.
    EXPECT_TRUE(same(pickup(0, 0), Rgba64Pixel{{0, 65280, 0, 32767}}));
    EXPECT_TRUE(same(pickup(8, 8), Rgba64Pixel{{0, 65280, 0, 65535}})); // beyond the shape
    // The paint layer's bounds are clipped to the canvas, while the undo dirty rectangle keeps the
    // unclipped corner.
    EXPECT_EQ(paint.left, 0);
    EXPECT_EQ(paint.top, 0);
    EXPECT_EQ(paint.right, 5);
    EXPECT_EQ(paint.bottom, 6);
    EXPECT_EQ(engine().undo.dirtyLeft, -3);
    EXPECT_EQ(engine().undo.dirtyTop, -2);
}

struct ThreadCase {
    int32_t mode;
    bool rotate, smudge;
};

class ParallelDabTest : public DabTest, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(ParallelDabTest, RowsSplitAmongThreadsGiveTheSerialResult)
{
    const ThreadCase& c = GetParam();
    // The canvas is 96 x 80 with a maximum brush of 64, so the pick-up buffer is 64 x 64.
    ZEP_DeleteImage(); // so the pick-up buffer is made at the new brush size
    ZEP_CreateImage(&owner_, 96, 80, 64, 0);
    ASSERT_EQ(ZEP_CreateLayer(kLayer, 96, 80), 1);
    ZEP_SetLayer(kLayer);
    const LayerSlot& layer = engine().layers.slots[kLayer];
    const size_t bytes = size_t(96) * 80 * sizeof(Rgba64Pixel);
    const LayerSlot& buffer = engine().blendBuffers.buffers[0];
    const size_t pickupBytes = size_t(64) * 64 * sizeof(Rgba64Pixel);
    std::vector<uint8_t> results[2];
    const int defaultThreads = omp_get_max_threads();
    for (int threads : {1, 2}) {
        // The shape, layer and pick-up contents are refilled each pass, so both thread counts
        // start from the same bytes.
        set_shape(60, [](int32_t sx, int32_t sy) { return uint16_t((sx * 997 + sy * 641) % 65536); });
        for (int32_t i = 0; i < 96 * 80; ++i)
            layer.pixels[i] = {{uint16_t(i * 37), uint16_t(i * 91), uint16_t(i * 13), uint16_t(i * 53)}};
        for (int32_t i = 0; i < 64 * 64; ++i)
            buffer.pixels[i] = {{uint16_t(i * 7), uint16_t(i * 5), uint16_t(i * 3), uint16_t(i * 11)}};
        ZEP_SetBlendStrength(c.smudge ? 100 : 0);
        ZEP_SetBlendRemix(1);
        ZEP_SetMixMode(c.mode, 200);
        ZEP_SetRotateBrushMode(c.rotate ? 1 : 0, 30);
        omp_set_num_threads(threads);
        ZEP_DrawDabGrit(40, 30, 65280, 32768, 0);
        // The second dab lies partly off the canvas, so the clipped row ranges are split among the
        // threads as well.
        ZEP_DrawDabGrit(-10, 70, 65280, 32768, 0);
        results[threads - 1].assign(reinterpret_cast<uint8_t*>(layer.pixels), reinterpret_cast<uint8_t*>(layer.pixels) + bytes);
        results[threads - 1].insert(results[threads - 1].end(), reinterpret_cast<uint8_t*>(buffer.pixels),
                                    reinterpret_cast<uint8_t*>(buffer.pixels) + pickupBytes);
    }
    omp_set_num_threads(defaultThreads);
    // The layer and pick-up bytes must be equal, so splitting the rows among threads changes
    // neither the image nor the write-back.
    EXPECT_TRUE(results[0] == results[1]);
}

INSTANTIATE_TEST_SUITE_P(Dabs, ParallelDabTest,
                         ::testing::Values(ThreadCase{32, false, false}, ThreadCase{32, false, true},
                                           ThreadCase{33, false, false}, ThreadCase{38, false, true},
                                           ThreadCase{32, true, true}));

struct BadCase {
    const char* name;
    std::function<void()> prepare;
    int32_t x, y;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadDabTest : public DabTest, public ::testing::WithParamInterface<BadCase> {};

// Nothing is drawn, nothing crashes, and nothing outside the buffers is touched (the
// sanitizer build checks that part).
TEST_P(BadDabTest, DrawsNothingOutsideTheCanvas)
{
    const BadCase& c = GetParam();
    set_flat_shape(8, kFull);
    smudge_from({{0, 65280, 0, 65535}}, true);
    c.prepare();
    ZEP_DrawDabGrit(c.x, c.y, 65280, 0, 0);
    ZEP_SetMaskMakerOn();
    ZEP_DrawDabGrit(c.x, c.y, 65280, 0, 0);
    ZEP_DrawDabGritMask(c.x, c.y);
    // After the image is deleted there is no layer to inspect, so only the absence of a crash is
    // checked.
    if (engine().layers.slots[kLayer].pixels) {
        EXPECT_EQ(changed_from({}), 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dabs, BadDabTest,
    ::testing::Values(BadCase{"far left and up", [] {}, INT_MIN, INT_MIN},
                      BadCase{"far right and down", [] {}, INT_MAX, INT_MAX},
                      BadCase{"just past the corner", [] {}, 64 + 4, 48 + 4},
                      BadCase{"no canvas", [] { ZEP_DeleteImage(); }, 10, 10},
                      BadCase{"no pick-up buffer", [] { set_blend_buffer_count(0); }, 10, 10},
                      BadCase{"size above the maximum brush size",
                              [] {
                                  // Size and draw count of 900 exceed the maximum brush; the grit
                                  // offset is set as a 900-pixel buffer would leave it, and
                                  // density 1 lets only zero grit bytes pass.
                                  engine().tool.size = engine().tool.drawCount = 900;
                                  engine().tool.gritCellSize = 1;
                                  engine().tool.gritCountdown = 1;
                                  engine().tool.gritOffset = 24 * 900 + 24;
                                  ZEP_SetDensity(1); // blank grit everywhere: nothing passes
                              },
                              10, 10}));

TEST_F(DabTest, NewCanvasDropsTheTexturePlaneOfTheLastOne)
{
    ASSERT_TRUE(create_texture(kLayer));
    ZEP_CreateImage(&owner_, 2 * kWidth, 2 * kHeight, kMaxBrush, 0);
    // Creating a new canvas drops the previous texture plane.
    EXPECT_EQ(engine().brushShape.texture, nullptr);
}

TEST_F(DabTest, DabAfterCanvasChangeBeforeToolReadsABlankGritPattern)
{
    set_flat_shape(20, kFull);
    auto& tool = engine().tool;
    tool.gritCellSize = 1;
    tool.gritCountdown = 1;
    tool.gritBuffer = 5;
    // 24 rows and 24 columns into a buffer with a 1000-pixel stride, which lies past the end of
    // the 8-pixel buffers made below.
    tool.gritOffset = 24 * 1000 + 24; // as a 1000-pixel brush buffer left it
    // The new canvas brings new, blank dab buffers while the tool's size stays at 20.
    ZEP_NewSize(&owner_, kWidth, kHeight, 8, 0); // smaller brush buffers; the size stays 20
    ASSERT_EQ(ZEP_CreateLayer(kLayer, kWidth, kHeight), 1);
    ZEP_SetLayer(kLayer);
    // Setting every byte to 0xFF makes every shape value 65535.
    std::memset(engine().brushShape.shape, 0xFF, 8 * 8 * sizeof(uint16_t));
    ZEP_SetDensity(255);
    ZEP_DrawDabGrit(10, 10, 65280, 0, 0); // blank grit: nothing passes
    EXPECT_EQ(changed_from({}), 0);
    ZEP_SetDensity(256);
    ZEP_DrawDabGrit(10, 10, 65280, 0, 0); // every byte passes: the size held to 8
    // Every byte passes, and the size is held to 8, so exactly 8 x 8 pixels change.
    EXPECT_EQ(changed_from({}), 64);
}

} // namespace
