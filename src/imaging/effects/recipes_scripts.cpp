// Recipes run by the effect-script engine: distortions that carry alpha with them, one-pass
// script effects, pattern generators, pattern tiles and the effects driven by script files.
#include <algorithm>
#include <vector>

#include "compose/blend_modes.h"
#include "compose/layer_merge.h"
#include "core/engine_state.h"
#include "core/rng.h"
#include "core/saturate.h"
#include "imaging/effects/script_recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/relief.h"
#include "imaging/photo_effects.h"
#include "imaging/script_tiles.h"
#include "layers/pixel_exchange.h"
#include "mask/mask_apply.h"

namespace {
// This caller name is what every render_script_tile call below passes.
constexpr const char* kWho = "IPLImageProc";

// ---- Alpha-safe distortions -----------------------------------------------------------------

// The script engine sees colour only, so the effect runs twice: first over the picture with its
// alpha in channel 0, which gives the distorted alpha, then over the picture itself
// (premultiplied for the effects that blend neighbours), and the distorted alpha goes in last.
void isl_alpha_safe(const EffectCall& c, int32_t effect, const ScriptSlots& slots, bool premultiplied)
{
    refresh(c);
    const EffectScript script = one_effect_script(effect, slots);
    // The plane holds one byte per pixel; the size_t product keeps large canvases from wrapping.
    std::vector<uint8_t> alpha(size_t(c.width) * size_t(c.height));
    const ImageView plane = packed_image(alpha.data(), c.width, c.height, 1);
    const ImageView source = image32(c, c.source);
    extract_channel(source, 3, plane);
    // Channel 3 is written over channel 0 so the first script run distorts the alpha as if it were
    // a colour.
    insert_channel(plane, source, 0);
    // If the script has no effects or the first run fails, the function returns and nothing is
    // loaded.
    if (script.effects.empty() || !run_effect_script(script, source))
        return;
    // The distorted alpha must leave channel 0 before the refresh at the next step restores the
    // original picture, which would otherwise overwrite it.
    extract_channel(source, 0, plane);
    refresh(c);
    if (premultiplied)
        premultiply(c, c.source);
    if (!run_script_on(c, script, c.source))
        return;
    // The distorted alpha goes in before unpremultiplying, so the distorted colour is divided by
    // the alpha that now goes with it.
    insert_channel(plane, source, 3);
    if (premultiplied)
        unpremultiply(c, c.source);
    load(c, c.source);
}

// ---- Generators -----------------------------------------------------------------------------

int32_t area_per(const EffectCall& c, int32_t pixels) { return std::max(1, int32_t(int64_t(c.width) * c.height / pixels)); }

// Read; the generator's own slots plus the blend, the seed in slot 3 (unless the row gives slot
// 3 another value) and the colour (white while optionA is 0); load.
void generate(const EffectCall& c, int32_t effect, int32_t blendSlot, int32_t colourSlot, ScriptSlots slots,
              bool seeded = true)
{
    // The blend word always goes in, translated by script_blend.
    slots.push_back({blendSlot, script_blend(c.optionB)});
    // Rows that use slot 3 themselves, such as sine_plasma and pattern_effect, pass seeded =
    // false.
    if (seeded)
        slots.push_back({3, c.seed});
    // A colourSlot of −1 adds no colour slots; otherwise three consecutive slots are filled, so
    // colourSlot 8 fills 8, 9 and 10.
    if (colourSlot >= 0) {
        const bool own = c.optionA != 0;
        slots.push_back({colourSlot, own ? c.color0 : 255});
        slots.push_back({colourSlot + 1, own ? c.color1 : 255});
        slots.push_back({colourSlot + 2, own ? c.color2 : 255});
    }
    // The source is read just before the script runs, after every slot is set.
    read(c);
    isl(c, effect, slots);
}

// ---- Pattern tiles --------------------------------------------------------------------------

// The passes that work a pattern tile, each only when its slider is away from neutral.
EffectScript tile_passes(const EffectCall& c, const ScriptTile& tile)
{
    EffectScript script;
    auto pass = [&](int32_t effect, const ScriptSlots& slots) {
        const int32_t index = add_script_effect(script, effect);
        // Each value is saturated to 32 bits before it is stored in its slot.
        for (const auto& [slot, value] : slots)
            set_script_effect_value(script, index, slot, saturating_int(value));
    };
    // 50 is the neutral rotation; s4 = 75 gives 75 × 7.2 − 360 = 180.
    if (c.s4 != 50)
        pass(kEffectRotate, {{3, c.s4 * 7.2 - 360}, {4, 100}});
    if (c.s2 > 0)
        pass(kEffectWaves, {{3, c.s1 * 10}, {4, c.s2}, {6, 0}, {5, 1}});
    if (c.s3 > 0) {
        // The amplitude is truncated to a whole number first: s3 = 37 gives 7.
        const double amplitude = int32_t(c.s3 * 0.2);
        pass(kEffectSineDistortion, {{3, amplitude}, {4, amplitude}, {5, 2}, {6, 2}, {9, 1}});
    }
    if (c.flag2 == 1)
        pass(kEffectTwirl, {{3, 360}, {4, 3}, {5, 3}, {7, 1}});
    // For example, s5 = 60 gives a tilt of 200.
    if (c.s5 != 50)
        pass(kEffectTilt, {{3, (c.s5 - 50) * 20}, {4, 0}});
    // The kaleidoscope pass is always added, so the script is never empty; its centre is picked at
    // random inside the tile.
    const int32_t px = rng_next() % tile.width, py = rng_next() % tile.height;
    pass(kEffectKaleidoscope, {{3, px}, {4, py}, {5, 4}, {6, 0}, {7, c.color0}, {8, c.color1}, {9, c.color2},
                               {10, c.flag1 != 0 ? 1 : 0}});
    return script;
}

// The tile worked by its passes, laid over the whole source, made opaque and loaded.
void lay_pattern(const EffectCall& c, ScriptTile& tile)
{
    const ImageView view = tile.view();
    // The swaps bracket the run, so the script works with channels 0 and 2 exchanged, and the tile
    // is back in its own order before it is laid.
    swap_red_blue(view, view);
    run_effect_script(tile_passes(c, tile), view);
    swap_red_blue(view, view);
    const ImageView source = image32(c, c.source);
    // The tile is laid from the origin, and the result is made opaque before loading.
    lay_tile(view, source, 0, 0);
    make_opaque(source);
    load(c, c.source);
}

// ---- File-driven families -------------------------------------------------------------------

// The script file's tile laid over a canvas-sized block; false (the last error set) when the
// file renders nothing.
bool tiled_block(const EffectCall& c, double scale, bool scaled, bool inverted, std::vector<uint8_t>& block)
{
    ScriptTile tile;
    // If the file renders no tile, the function returns false with the block untouched.
    if (!render_script_tile(c.text, c.width, c.height, kWho, tile))
        return false;
    if (scaled)
        scale_tile(tile, scale, 4, c.width, c.height);
    // Every byte except each fourth (alpha) is inverted, so 200 becomes 55.
    if (inverted)
        for (size_t i = 0; i < tile.pixels.size(); ++i)
            if (i % 4 != 3)
                tile.pixels[i] = uint8_t(255 - tile.pixels[i]);
    // The block starts zeroed at canvas size before the tile is laid over it from the origin.
    block.assign(size_t(c.width) * size_t(c.height) * 4, 0);
    const ImageView view = packed_image(block.data(), c.width, c.height, 4);
    lay_tile(tile.view(), view, 0, 0);
    make_opaque(view);
    return true;
}
} // namespace

// 0 maps to 12, 1..12 map to 0..11, and anything else passes through unchanged; for example, 5
// gives 4 and 13 gives 13.
int32_t script_blend(int32_t optionB) { return optionB == 0 ? 12 : (optionB >= 1 && optionB <= 12) ? optionB - 1 : optionB; }

// ---- Alpha-safe distortions -----------------------------------------------------------------

void twirl_effect(const EffectCall& c)
{
    // s1 = 50 gives no turn, and slots 4 and 5 are never below 1.
    isl_alpha_safe(c, kEffectTwirl, {{3, c.s1 * 7.2 - 360}, {4, int32_t(std::max(c.s2, 1.0f))},
                                     {5, int32_t(std::max(c.s3, 1.0f))}, {7, c.flag1}}, true);
}

void sine_distortion_effect(const EffectCall& c)
{
    // Slots 3 and 4 are percentages of the canvas sides: s1 = 10 on a width of 800 gives 80.
    isl_alpha_safe(c, kEffectSineDistortion,
                   {{3, c.width * 0.01 * c.s1}, {4, c.height * 0.01 * c.s2}, {5, c.s3 / 3}, {6, c.s4 / 3},
                    {7, c.width * 0.01 * c.s5 - 1}, {8, c.height * 0.01 * c.s6 - 1}, {9, c.flag1}},
                   true);
}

void kaleidoscope_effect(const EffectCall& c)
{
    isl_alpha_safe(c, kEffectKaleidoscope,
                   {{3, c.width * 0.01 * c.s1}, {4, c.height * 0.01 * c.s2}, {5, c.s3 / 3}, {6, c.optionA}}, true);
}

void scratch_effect(const EffectCall& c)
{
    // Scratch runs without premultiplying, like the divider, carpet, glass, voxel and seamless
    // rows.
    isl_alpha_safe(c, kEffectScratch,
                   {{3, c.seed}, {4, c.s1}, {5, c.s2 * 4}, {6, c.s3 * 3.6}, {7, c.flag1}, {9, c.flag2}}, false);
}

void waves_effect(const EffectCall& c)
{
    isl_alpha_safe(c, kEffectWaves, {{3, c.s1 * 10}, {4, c.s2 * 5}, {6, c.s3 * 3.6}, {5, c.flag1}}, true);
}

void divider_effect(const EffectCall& c) { isl_alpha_safe(c, kEffectDivider, {{3, c.s1}, {4, c.s2}}, false); }

void carpet_effect(const EffectCall& c) { isl_alpha_safe(c, kEffectCarpet, {{3, c.s1 * 5}, {4, c.s2 * 5}}, false); }

void glass_effect(const EffectCall& c)
{
    isl_alpha_safe(c, kEffectGlass, {{3, c.seed}, {4, c.s1 * 10}, {5, c.s2 * 0.25}}, false);
}

void voxel_effect(const EffectCall& c) { isl_alpha_safe(c, kEffectVoxel, {{3, c.s1 + 4}}, false); }

void zoom_effect(const EffectCall& c)
{
    // The centre offsets are 0 when s2 and s3 are 50, and s2 = 0 gives −1000.
    isl_alpha_safe(c, kEffectZoom, {{3, c.s1 * 10 + 1}, {4, c.s2 * 20 - 1000}, {5, c.s3 * 20 - 1000}, {7, c.flag1}},
                   true);
}

void rotate_effect(const EffectCall& c)
{
    // s1 = 50 gives an angle of 0.
    isl_alpha_safe(c, kEffectRotate, {{3, c.s1 * 7.2 - 360}, {4, c.s2 * 10}}, true);
}

// Both slots are 0 when the sliders sit at 50.
void tilt_effect(const EffectCall& c) { isl_alpha_safe(c, kEffectTilt, {{3, c.s1 * 20 - 1000}, {4, c.s2 * 20 - 1000}}, true); }

void seamless_effect(const EffectCall& c) { isl_alpha_safe(c, kEffectSeamless, {{3, c.s1 * 3}}, false); }

// ---- Single-pass script effects -------------------------------------------------------------

void edge_effect(const EffectCall& c)
{
    read(c);
    // This single pass reads the source first, with no alpha handling.
    isl(c, kEffectEdge, {{3, c.s1 * 2.559}, {4, c.s2}, {5, c.s3}});
}

void bump_effect(const EffectCall& c)
{
    read(c);
    // The slot formulas are the same ones texturize_bump uses on its tile.
    isl(c, kEffectBump, {{3, c.s1 * 2.559 + 1}, {4, c.s2 * 0.5 + 1}, {5, c.s3 * 0.5 - 25}});
}

void emboss_2(const EffectCall& c)
{
    read(c);
    isl(c, kEffectEmboss, {{3, c.s1 * 2.559 + 1}, {4, c.s2 * 3.6}, {5, c.s3 * 1.8}, {7, c.s4}});
}

void maximum_effect(const EffectCall& c)
{
    read(c);
    isl(c, kEffectMaximum, {{3, c.s1 * 0.25 + 1}});
}

void minimum_effect(const EffectCall& c)
{
    // Unlike maximum, the minimum runs premultiplied and loads only if the script succeeds.
    refresh(c);
    premultiply(c, c.source);
    if (!run_script_on(c, one_effect_script(kEffectMinimum, {{3, c.s1 * 0.25 + 1}}), c.source))
        return;
    unpremultiply(c, c.source);
    load(c, c.source);
}

void colorize_effect(const EffectCall& c)
{
    read(c);
    isl(c, kEffectColorize, {{3, c.s1 * 2.559}, {4, c.s2 * 2.559}, {5, c.s3 * 2.559}});
}

// ---- Pattern generators ---------------------------------------------------------------------

void lines_effect(const EffectCall& c)
{
    // The count grows with the canvas area: 1000 × 800 pixels give area_per 80, so s1 = 5 asks for
    // 400.
    generate(c, kEffectLines, 14, 8,
             {{4, area_per(c, 10000) * c.s1}, {5, c.s2 * 10}, {18, c.s3}, {6, c.s4 * 3.6}, {7, c.s5 * 0.25}, {17, c.s6},
              {15, c.flag1}, {16, c.flag2}});
}

void points_effect(const EffectCall& c)
{
    // Points scale per 1000 pixels, so an 800 000-pixel canvas gives 800 per unit of s1.
    generate(c, kEffectPoints, 12, 6, {{4, area_per(c, 1000) * c.s1}, {5, c.s2 * 0.25}, {14, c.s3}, {13, c.flag1}});
}

void circles_effect(const EffectCall& c)
{
    generate(c, kEffectCircles, 14, 8,
             {{4, area_per(c, 10000) * c.s1}, {5, c.s2 * 10}, {18, c.s3}, {7, c.s4 * 0.25}, {17, c.s5}, {15, c.flag1},
              {16, c.flag2}});
}

void rectangles_effect(const EffectCall& c)
{
    generate(c, kEffectRectangles, 14, 8,
             {{4, area_per(c, 10000) * c.s1}, {5, c.s2 * 10}, {6, c.s3 * 10}, {18, c.s4}, {7, c.s5 * 0.25}, {17, c.s6},
              {15, c.flag1}, {16, c.flag2}});
}

void splines_effect(const EffectCall& c)
{
    generate(c, kEffectSplines, 15, 9,
             {{4, area_per(c, 10000) * c.s1}, {5, c.s2 * 0.64}, {7, c.s3 * 10}, {18, c.s4}, {8, c.s5 * 0.25}, {17, c.s6},
              {16, c.flag1}});
}

void worms_effect(const EffectCall& c)
{
    generate(c, kEffectWorms, 14, 8,
             {{4, area_per(c, 10000) * c.s1}, {5, c.s2 * 10}, {6, c.s3 * 10}, {7, c.s4 * 0.25}, {16, c.s5}, {15, c.flag1}});
}

void fibers_effect(const EffectCall& c)
{
    generate(c, kEffectFibers, 16, 8,
             {{4, c.s1 + 4}, {5, c.s2 * 10}, {6, c.s3 * 0.25}, {12, c.s4}, {7, c.s5 * 0.25}, {11, c.s6}});
}

void trees_effect(const EffectCall& c)
{
    generate(c, kEffectTrees, 15, 9,
             {{4, area_per(c, 10000) * c.s1}, {19, c.s2}, {5, c.s3 * 10}, {6, c.s4 * 0.1}, {8, c.s5 * 0.25}, {17, c.s6},
              {16, c.flag1}});
}

void generate_noise(const EffectCall& c)
{
    const bool relative = c.flag2 != 0;
    // With flag2, the grain is a percentage of the side (s1 = 10 on a width of 500 gives 51);
    // otherwise it is s1 + 1 pixels.
    const double grainW = relative ? c.s1 * 0.01 * c.width + 1 : c.s1 + 1;
    const double grainH = relative ? c.s2 * 0.01 * c.height + 1 : c.s2 + 1;
    generate(c, kEffectNoise, 13, 7, {{4, grainW}, {5, grainH}, {6, c.s3}, {14, c.flag1}});
}

void blobs_effect(const EffectCall& c)
{
    generate(c, kEffectBlobs, 13, 7, {{4, area_per(c, 10000) * c.s1}, {5, c.s2 * 10}, {14, c.flag1}});
}

void plasma_effect(const EffectCall& c) { generate(c, kEffectPlasma, 11, 5, {{4, c.s1 * 5}, {12, c.flag1}}); }

void sine_plasma(const EffectCall& c)
{
    // Unseeded, because slot 3 carries s1 / 3.
    generate(c, kEffectSinePlasma, 13, 7, {{3, c.s1 / 3}, {4, c.s2 / 3}, {5, c.s3 * 2.5}, {6, c.s4 * 2.5}}, false);
}

void fractal_plasma(const EffectCall& c) { generate(c, kEffectFractalPlasma, 10, 4, {{11, c.flag1}}); }

void generate_perlin_noise(const EffectCall& c)
{
    generate(c, kEffectPerlin, 12, 6, {{4, c.s1 + 1}, {5, c.s2 + 1}, {13, c.flag1}});
}

void pattern_effect(const EffectCall& c)
{
    // This row has no colour slots and no seed, since slot 3 is s1.
    generate(c, kEffectPattern, 10, -1, {{3, c.s1}, {4, c.s2}, {12, c.s3}, {5, c.s4 * 0.25}, {11, c.s5}, {6, c.optionA}, {13, c.flag1}},
             false);
}

// ---- Pattern tiles --------------------------------------------------------------------------

void patternizer(const EffectCall& c)
{
    refresh(c);
    ScriptTile tile;
    tile.width = c.width;
    tile.height = c.height;
    const auto* from = reinterpret_cast<const uint8_t*>(c.source);
    // The refreshed source bytes become the tile, four bytes per pixel.
    tile.pixels.assign(from, from + size_t(c.width) * size_t(c.height) * 4);
    // Only values below 100 shrink the tile; 100 or more leaves it at canvas size.
    if (c.s6 < 100)
        scale_tile(tile, c.s6 * 0.01, 5, c.width, c.height);
    lay_pattern(c, tile);
}

void pattern_explorer(const EffectCall& c)
{
    ScriptTile tile;
    // If the file renders no tile, the layer is left as it was.
    if (render_script_tile(c.text, c.width, c.height, kWho, tile))
        lay_pattern(c, tile);
}

// ---- File-driven families -------------------------------------------------------------------

void backgrounds(const EffectCall& c)
{
    ScriptTile tile;
    LayerSlot* slot = current_layer();
    if (!slot || !render_script_tile(c.text, c.width, c.height, kWho, tile))
        return;
    scale_tile(tile, c.s1 * 0.01, 4, c.width, c.height);
    int32_t x0 = 0, y0 = 0;
    // flag2 chooses where tiling starts, and x0/y0 receive that start.
    tile_start(tile, c.flag2 == 1, x0, y0);
    const ImageView source = image32(c, c.source);
    lay_tile(tile.view(), source, x0, y0);
    // lockAlpha is saved so that flag1's opaque, locked merge lasts for this merge only; it is
    // restored afterwards.
    const uint8_t lockAlpha = slot->lockAlpha;
    if (c.flag1 == 1) {
        make_opaque(source);
        slot->lockAlpha = 1;
    }
    merge(c, c.source, c.optionA, slider_byte(c.s2));
    slot->lockAlpha = lockAlpha;
}

// The tiled script picture's grey is the height field that lights the layer's colour.
void texturize_emboss(const EffectCall& c)
{
    read(c);
    std::vector<uint8_t> block;
    // flag6 enables the s4 × 0.05 scale (s4 = 20 gives 1.0), and flag1 inverts the tile.
    if (!tiled_block(c, c.s4 * 0.05, c.flag6 == 1, c.flag1 == 1, block))
        return;
    std::vector<uint8_t> heights(size_t(c.width) * size_t(c.height));
    const ImageView plane = packed_image(heights.data(), c.width, c.height, 1);
    if (!rgb_to_grey8(packed_image(block.data(), c.width, c.height, 4), plane))
        return;
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        // s1 = 50 gives an angle of 3.14, and s3 = 40 gives 20.
        return emboss_rgb(plane, c.s1 * 0.01 * 6.28, c.s2 * 0.01 * 3.14, saturating_int(c.s3 * 0.5), source24,
                          destination24);
    });
}

void texturize_bump(const EffectCall& c)
{
    read(c);
    LayerSlot* slot = current_layer();
    std::vector<uint8_t> block;
    if (!slot || !tiled_block(c, c.s5 * 0.05, c.flag6 == 1, c.flag2 == 1, block))
        return;
    const ImageView blockView = packed_image(block.data(), c.width, c.height, 4);
    // The bump runs on the tiled block, not on the layer; if it fails, nothing is merged.
    if (!run_effect_script(one_effect_script(kEffectBump, {{3, c.s1 * 2.559 + 1}, {4, c.s2 * 0.5 + 1}, {5, c.s3 * 0.5 - 25}}),
                           blockView))
        return;
    // The block is made opaque before any selection mask, so the mask alone shapes its alpha.
    make_opaque(blockView);
    auto* pixels = reinterpret_cast<Rgba32Pixel*>(block.data());
    if (engine().selection.active)
        apply_mask_to_alpha(pixels);
    // The block merges straight into the layer slot, with flag1 choosing between the two texturize
    // modes and s4 giving the byte weight, while the slot's alpha lock is honoured.
    MergeRGBA32IntoBuffer(pixels, *slot, c.flag1 ? kBlendTexturize2 : kBlendTexturize, 0, slider_byte(c.s4),
                          slot->lockAlpha != 0);
}

void displacement_bump_file(const EffectCall& c)
{
    refresh(c);
    // The source is premultiplied before the displacement runs.
    premultiply(c, c.source);
    displacement_bump_from_script(c, c.text, c.s1, c.flag1 == 1, uint32_t(c.packedColour));
}
