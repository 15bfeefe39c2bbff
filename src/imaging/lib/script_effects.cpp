/*
 * Maps effect numbers to their functions and holds the helpers the effects share: slot
 * conversions, seeded draws, bilinear remapping and the blend of a drawing over the picture.
 * `remap` copies the picture first, so every parallel row reads the unchanged source while writing
 * its own output row. `blend_drawing` turns each covered drawing pixel back into straight colour,
 * blends it with the picture channel and combines the alphas as one layer over another.
 */
#include "imaging/lib/script_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/lib/hash.h"
#include "imaging/lib/parallel_rows.h"

namespace {
// One row of the lookup table: a script effect number and the function that runs it.
struct NumberedEffect {
    int32_t id;
    ScriptEffectRun run;
};

// Searched in order, so if a number appeared twice the first entry would win.
constexpr NumberedEffect kScriptEffects[] = {
    {kEffectLines, draw_lines},
    {kEffectCircles, draw_circles},
    {kEffectRectangles, draw_rectangles},
    {kEffectSplines, draw_splines},
    {kEffectPlasma, render_plasma},
    {kEffectTwirl, twirl},
    {kEffectPerlin, render_perlin},
    {kEffectSineDistortion, sine_distortion},
    {kEffectWaves, waves},
    {kEffectDivider, divider},
    {kEffectCarpet, carpet},
    {kEffectEdge, edge},
    {kEffectBlobs, render_blobs},
    {kEffectNoise, render_noise},
    {kEffectVoxel, voxel},
    {kEffectEmboss, emboss},
    {kEffectSinePlasma, render_sine_plasma},
    {kEffectMaximum, maximum},
    {kEffectMinimum, minimum},
    {kEffectBump, bump},
    {kEffectColorize, colorize},
    {kEffectWorms, draw_worms},
    {kEffectGlass, glass},
    {kEffectPattern, render_pattern},
    {kEffectPoints, draw_points},
    {kEffectKaleidoscope, kaleidoscope},
    {kEffectZoom, zoom},
    {kEffectRotate, rotate},
    {kEffectSeamless, seamless},
    {kEffectTilt, tilt},
    {kEffectFractalPlasma, render_fractal_plasma},
    {kEffectScratch, scratch},
    {kEffectTrees, draw_trees},
    {kEffectFibers, draw_fibers},
};

// One blended channel (0..255 each) under the script blend numbers; normal takes the drawing.
int32_t blend_channel(int32_t blend, int32_t d, int32_t s)
{
    // Example for multiply (0): d = 200, s = 128 gives 25600 / 255 = 100. Overlay (10) chooses its
    // formula by the picture value d, hard light (11) by the drawing value s.
    switch (blend) {
    case 0: return d * s / 255;
    case 1: return 255 - (255 - d) * (255 - s) / 255;
    case 2: return std::min(d, s);
    case 3: return std::max(d, s);
    case 4: return std::abs(d - s);
    case 5: return 255 - std::abs(255 - d - s);
    case 6: return d + s - 2 * d * s / 255;
    case 7: return d & s;
    case 8: return d | s;
    case 9: return d ^ s;
    case 10: return d < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255;
    case 11: return s < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255;
    default: return s;
    }
}
} // namespace

ScriptEffectRun script_effect_runner(int32_t id)
{
    for (const NumberedEffect& effect : kScriptEffects)
        if (effect.id == id)
            return effect.run;
    return nullptr;
}

int32_t whole(double v)
{
    if (std::isnan(v))
        return 0;
    // Clamping before the cast keeps it defined: 3e9 becomes INT32_MAX, and -2.7 truncates to -2.
    return static_cast<int32_t>(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

double real(double v) { return std::isfinite(v) ? v : 0.0; }

int32_t whole_in(double v, int32_t low, int32_t high) { return std::clamp(whole(v), low, high); }

double seeded_unit(int32_t seed, uint32_t a, uint32_t b, uint32_t c)
{
    // Seed and a are packed into one word, b and c into another and hashed, so the result depends
    // on all four keys.
    const uint64_t key = mix_bits((uint64_t(uint32_t(seed)) << 32 | a) ^ mix_bits(uint64_t(b) << 32 | c));
    // The top 53 bits divided by 2^53 give a double in [0, 1), with every value exact.
    return double(key >> 11) * (1.0 / 9007199254740992.0);
}

void remap(const ImageView& image, const InverseMap& map, Outside outside)
{
    const int32_t w = image.width, h = image.height;
    // The picture is copied so that rows being written never feed the samples of other rows.
    std::vector<uint8_t> source(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(source.data() + size_t(y) * size_t(w) * 4, image.row(y), size_t(w) * 4);
    // A texel by whole position; positions are held far inside 64 bits before they get here.
    auto texel = [&](int64_t x, int64_t y) -> const uint8_t* {
        static const uint8_t clear[4] = {0, 0, 0, 0};
        if (x < 0 || y < 0 || x >= w || y >= h) {
            if (outside == Outside::Transparent)
                return clear;
            if (outside == Outside::Wrap) {
                // This modulo works for negative positions: x = -1 with w = 10 gives 9.
                x = ((x % w) + w) % w;
                y = ((y % h) + h) % h;
            } else {
                x = std::clamp<int64_t>(x, 0, w - 1);
                y = std::clamp<int64_t>(y, 0, h - 1);
            }
        }
        return &source[(size_t(y) * size_t(w) + size_t(x)) * 4];
    };
    // Any position past this bound is outside the picture for every mode, so clamping to it leaves
    // the result unchanged and keeps the int64 conversion in range. For example, 100x50 gives 608.
    const double limit = 4.0 * (double(w) + double(h)) + 8.0;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = image.row(y);
        for (int32_t x = 0; x < w; ++x, out += 4) {
            double u = 0, v = 0;
            map(x + 0.5, y + 0.5, u, v);
            // A wild or undefined position reads from outside, never from far memory.
            u = std::isfinite(u) ? std::clamp(u - 0.5, -limit, limit) : -limit;
            v = std::isfinite(v) ? std::clamp(v - 0.5, -limit, limit) : -limit;
            const double fu = std::floor(u), fv = std::floor(v);
            // The fractions are in 256ths. For example, u = 3.25 gives x0 = 3 and au = 64, which
            // is 3/4 of texel 3 and 1/4 of texel 4.
            const int32_t au = int32_t((u - fu) * 256), av = int32_t((v - fv) * 256);
            const int64_t x0 = int64_t(fu), y0 = int64_t(fv);
            const uint8_t *p00 = texel(x0, y0), *p10 = texel(x0 + 1, y0);
            const uint8_t *p01 = texel(x0, y0 + 1), *p11 = texel(x0 + 1, y0 + 1);
            for (int ch = 0; ch < 4; ++ch) {
                const int32_t top = p00[ch] * (256 - au) + p10[ch] * au;
                const int32_t bottom = p01[ch] * (256 - au) + p11[ch] * au;
                // The weights sum to 65536, so adding 32768 and shifting right by 16 rounds to the
                // nearest value.
                out[ch] = static_cast<uint8_t>((top * (256 - av) + bottom * av + 32768) >> 16);
            }
        }
    });
}

ScriptColour colour_slots(const ScriptEffect& fx, int32_t first)
{
    ScriptColour colour;
    for (int k = 0; k < 3; ++k)
        colour.c[2 - k] = static_cast<uint8_t>(whole_in(fx.values[size_t(first + k)], 0, 255));
    return colour;
}

void blend_drawing(const ImageView& picture, const std::vector<uint8_t>& drawing, int32_t blend)
{
    const int32_t w = picture.width;
    parallel_rows(picture.height, int64_t(w) * picture.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* d = picture.row(y);
        const uint8_t* s = drawing.data() + size_t(y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x, d += 4, s += 4) {
            const int32_t sa = s[3];
            // Where the drawing has no coverage, the picture pixel is left as it is.
            if (sa == 0)
                continue;
            const int32_t da = d[3];
            // Straight colour of the drawing, then the blend where both are there; over an
            // empty pixel the drawing's own colour shows.
            const int32_t outA = sa + da * (255 - sa) / 255;
            for (int c = 0; c < 3; ++c) {
                // Un-premultiplies the drawing colour, with the min catching rounding. For
                // example, s = 64 at sa = 128 gives 127.
                const int32_t sc = std::min(255, s[c] * 255 / sa);
                const int32_t mixed = blend_channel(blend, d[c], sc);
                // The sum has three parts: the drawing over empty picture, the blend where both
                // are present, and the picture where the drawing is absent. outA is at least sa,
                // which is greater than 0, so the division below is defined.
                const int32_t num = sa * (255 - da) * sc + sa * da * mixed + (255 - sa) * da * d[c];
                d[c] = static_cast<uint8_t>(std::clamp((num + outA * 127) / (outA * 255), 0, 255));
            }
            d[3] = static_cast<uint8_t>(outA);
        }
    });
}
