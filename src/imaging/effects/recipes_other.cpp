// Other library effects: flips, noise adders, mosaic, reduce, scribble, shading and the mask
// made from an HSL range.
#include <algorithm>
#include <vector>

#include "compose/color_models.h"
#include "core/saturate.h"
#include "imaging/effects/library_recipes.h"
#include "imaging/effects/vocabulary.h"
#include "core/engine_state.h"
#include "imaging/lib/artistic.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/decode.h"
#include "imaging/lib/edges.h"
#include "imaging/lib/glow.h"
#include "imaging/lib/noise_patterns.h"
#include "imaging/lib/relief.h"
#include "layers/convert.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/noise.h"
#include "imaging/lib/noise_kinds.h"
#include "imaging/lib/overlay.h"
#include "imaging/lib/scribble.h"
#include "io/clipboard.h"
#include "mask/mask_makers.h"
#include "mask/mask_ops.h"

namespace {

void flip_effect(const EffectCall& c, bool (*flip)(const ImageView&))
{
    read(c);
    if (flip(image32(c, c.source)))
        load(c, c.source);
}

// read; noise on the colour of the source (grain without colour when flag1 is set); merge
// source under mode optionA at the opacity of slider 2.
template <typename AddNoise>
void noise_effect(const EffectCall& c, AddNoise&& add)
{
    read(c);
    if (add(image32(c, c.source), saturating_int(c.s1 * 200.0), c.flag1 != 0, uint32_t(c.seed)))
        merge(c, c.source, c.optionA, slider_byte(c.s2));
}

void noise_kind_effect(const EffectCall& c, NoiseKind kind)
{
    noise_effect(c, [&](const ImageView& image, int32_t amount, bool monochrome, uint32_t seed) {
        return add_noise(image, kind, amount, monochrome, kColourChannels, seed);
    });
}

// A grey plane of the canvas's size; `fill` draws into it, and on success the plane becomes the
// colour of the 24-bit destination, which is loaded.
template <typename Fill>
void grey_into_destination24(const EffectCall& c, Fill&& fill)
{
    std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
    const ImageView plane = packed_image(grey.data(), c.width, c.height, 1);
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        if (!fill(source24, plane))
            return false;
        for (int32_t channel = 0; channel < 3; ++channel)
            insert_channel(plane, destination24, channel);
        return true;
    });
}

// The glow colour: the brush colour's high bytes with flag1, else the first three sliders.
uint32_t glow_colour(const EffectCall& c)
{
    if (c.flag1) {
        const Rgba64Pixel& brush = engine().tool.color;
        return uint32_t(brush.c[0] >> 8) | uint32_t(brush.c[1] >> 8) << 8 | uint32_t(brush.c[2] >> 8) << 16;
    }
    return uint32_t(slider_byte(c.s1)) | uint32_t(slider_byte(c.s2)) << 8 | uint32_t(slider_byte(c.s3)) << 16;
}

// refresh; the glow drawn into the source in place; load source.
void glow_effect(const EffectCall& c, bool (*draw)(const ImageView&, int32_t, double, uint32_t))
{
    if (draw(image32(c, c.source), canvas_bounded(c, c.s4), c.s5 * 0.01, glow_colour(c)))
        load(c, c.source);
}

// Where the small picture goes along one side: 0 the start, 1 the middle, any other the end.
int32_t placed(int32_t option, int32_t side, int32_t small)
{
    return option == 0 ? 0 : option == 1 ? side / 2 - small / 2 : side - small;
}
} // namespace

void horizontal_flip(const EffectCall& c) { flip_effect(c, flip_horizontal); }
void vertical_flip(const EffectCall& c) { flip_effect(c, flip_vertical); }

void add_gaussian_noise_effect(const EffectCall& c)
{
    noise_effect(c, [](const ImageView& image, int32_t amount, bool monochrome, uint32_t seed) {
        return add_gaussian_noise(image, amount, 0.0, monochrome, kColourChannels, seed);
    });
}

void add_negative_exponential_noise(const EffectCall& c) { noise_kind_effect(c, NoiseKind::NegativeExponential); }
void add_rayleigh_noise(const EffectCall& c) { noise_kind_effect(c, NoiseKind::Rayleigh); }
void add_uniform_noise(const EffectCall& c) { noise_kind_effect(c, NoiseKind::Uniform); }

void mosaic_effect(const EffectCall& c)
{
    refresh(c);
    const ImageView source = image32(c, c.source);
    const int32_t cell = std::max(1, canvas_bounded(c, c.s1 * 0.5));
    if (premultiplied(c, c.source, c.source, [&] { return mosaic(source, cell); }))
        load(c, c.source);
}

// The source as it stands, shrunk to (100 - s1) % of each side (at least a pixel), laid on a
// cleared destination at the corner or middle the options pick.
void reduce(const EffectCall& c)
{
    const double scale = std::clamp(100.0 - c.s1, 0.0, 100.0) * 0.01;
    const int32_t width = std::max(1, int32_t(c.width * scale)), height = std::max(1, int32_t(c.height * scale));
    std::vector<Rgba32Pixel> small(size_t(width) * height);
    const ImageView smallView = packed_image(small.data(), width, height, 4);
    if (!resize_numbered(image32(c, c.source), smallView, width < 5 || height < 5 ? 17 : 8))
        return;
    std::fill_n(c.destination, int64_t(c.width) * c.height, Rgba32Pixel{});
    overlay_image(smallView, image32(c, c.destination), placed(c.optionA, c.width, width),
                  placed(c.optionB, c.height, height), 1.0);
    load(c, c.destination);
}

void clip_fill(const EffectCall& c)
{
    RgbaImage tile;
    if (!clipboard_tile(c.s1, tile))
        return;
    const ImageView tileView = packed_image(tile.pixels.data(), tile.width, tile.height, 4), source = image32(c, c.source);
    for (int32_t y = 0; y < c.height; y += tile.height)
        for (int32_t x = 0; x < c.width; x += tile.width)
            overlay_image(tileView, source, x, y, 1.0, true);
    merge(c, c.source, c.optionA, int32_t(c.s2 * 2.559));
}

void scribble_effect(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return scribble(source24, destination24, c.optionA, c.flag1 != 0, saturating_int(c.s1));
    });
}

void emboss_4(const EffectCall& c)
{
    const double azimuth = c.s1 * 3.6, elevation = c.s2;
    magick(c, [&](MagickWand* wand) { return MagickShadeImage(wand, MagickTrue, azimuth, elevation) == MagickTrue; });
}

void mask_generate_hsl(const EffectCall& c)
{
    Rgb8 target{};
    HslToRgb(std::clamp(c.s1 * 3.6, 0.0, 360.0), c.s3 * 0.01, c.s5 * 0.01, target.c[0], target.c[1], target.c[2]);
    if (c.flag1 == 1)
        clear_mask(0, 0, 0);
    mask_from_rgba_hsl_range(reinterpret_cast<const uint8_t*>(c.source), target,
                             {c.s2 * 0.01, c.s4 * 0.01, c.s6 * 0.01}, c.optionA == 0 ? 255 : 0);
}

void halftone_effect(const EffectCall& c)
{
    const int32_t cell = std::max(1, canvas_bounded(c, c.s1 * 0.5));
    with_24bit_source(c, [&](const ImageView& image) { return halftone(image, cell, c.flag1 != 0); });
}

void color_noise(const EffectCall& c)
{
    with_24bit_source(c, [&](const ImageView& image) {
        return colored_noise(image, uint32_t(c.packedColour), saturating_int(c.s1), uint32_t(c.seed));
    });
}

void hugo_noise_effect(const EffectCall& c)
{
    grey_into_destination24(c, [&](const ImageView&, const ImageView& plane) {
        return hugo_noise(plane, saturating_int(c.s1 * 0.04 + 2), 10 - c.s2 * 0.1, 1 - c.s3 * 0.01, uint32_t(c.seed));
    });
}

void perlin_noise_effect(const EffectCall& c)
{
    grey_into_destination24(c, [&](const ImageView&, const ImageView& plane) {
        return perlin_noise(plane, 1 - c.s1 * 0.01, uint32_t(c.seed));
    });
}

// The bevel's width in pixels, or with flag1 in percent of half the shorter side; the levels and
// opacities from sliders 2-5, the light's angle from slider 6.
void bevel(const EffectCall& c)
{
    const int32_t width = canvas_bounded(c, c.flag1 ? c.s1 * 0.01 * std::min(c.width, c.height) / 2 : c.s1);
    const BevelLight light{slider_byte(c.s2), slider_byte(c.s3), slider_byte(c.s4), slider_byte(c.s5), c.s6 * 5.0};
    with_24bit_source(c, [&](const ImageView& image) { return shade_bevel_edge(image, width, 3, 0, light); });
}

void crackle_effect(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return crackle(source24, destination24, c.optionA, canvas_bounded(c, c.s1), c.flag1 != 0, uint32_t(c.seed));
    });
}

// The layer's own grey is the height field that lights its colour.
void emboss(const EffectCall& c)
{
    std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
    const ImageView plane = packed_image(grey.data(), c.width, c.height, 1);
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return rgb_to_grey8(source24, plane) && emboss_rgb(plane, c.s1 * 0.01 * 6.28, c.s2 * 0.01 * 3.14,
                                                           saturating_int(c.s3 * 0.5), source24, destination24);
    });
}

// The ridges follow the grey of the source buffer as it stands (no refresh).
void fingerprint_effect(const EffectCall& c)
{
    std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
    const ImageView picture = packed_image(grey.data(), c.width, c.height, 1);
    if (!rgb_to_grey8(image32(c, c.source), picture))
        return;
    grey_into_destination24(c, [&](const ImageView&, const ImageView& plane) {
        return fingerprint(picture, plane, saturating_int(c.s1), saturating_int(c.s2 * 0.1), c.flag1 != 0);
    });
}

void gausy(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return gauzy(source24, destination24, std::max(c.s1 * 0.01, 0.01), c.s2 * 0.01, c.s3 * 0.01, c.optionA);
    });
}

void glow_inner(const EffectCall& c)
{
    refresh(c);
    adjust_rgba32_by_mask_and_texture(c.source, 0, 0, c.width, c.height);
    glow_effect(c, inner_glow);
}

void glow_outer(const EffectCall& c)
{
    refresh(c);
    glow_effect(c, outer_glow);
}

void edge_2(const EffectCall& c)
{
    grey_into_destination24(c, [&](const ImageView& source24, const ImageView& plane) {
        return rgb_to_grey8(source24, plane) &&
               canny_edges(plane, plane, c.s1 * 0.018 + 0.6, c.s2 * 0.003 + 0.2, c.s3 * 0.0018);
    });
}
