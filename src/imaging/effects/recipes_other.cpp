// Other library effects: flips, noise adders, mosaic, reduce, scribble, shading and the mask
// made from an HSL range.
#include <algorithm>
#include <vector>

#include "compose/color_models.h"
#include "core/saturate.h"
#include "imaging/effects/library_recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/lib/artistic.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/noise.h"
#include "imaging/lib/noise_kinds.h"
#include "imaging/lib/overlay.h"
#include "imaging/lib/scribble.h"
#include "mask/mask_makers.h"
#include "mask/mask_ops.h"

namespace {
constexpr int32_t kColourChannels = 7;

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
