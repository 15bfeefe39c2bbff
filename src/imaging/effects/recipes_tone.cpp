// Tone and colour effects: lookup tables and pixel rules of our imaging library, and the tone
// steps of MagickWand.
#include <algorithm>
#include <vector>

#include "compose/color_models.h"
#include "core/saturate.h"
#include "imaging/effects/library_recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/lib/color_adjust.h"
#include "imaging/lib/artistic.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/local_tone.h"
#include "imaging/lib/tone.h"
#include "imaging/photo_effects.h"

namespace {

// read; `step` on the source in place; load source when it succeeds.
template <typename Step>
void on_source(const EffectCall& c, Step&& step)
{
    // The step works on the source in place; load runs only on success, so a failed step never
    // writes to the layer.
    read(c);
    if (step(image32(c, c.source)))
        load(c, c.source);
}

bool colour_table(const ImageView& image, const LookupTable& table)
{
    // Channels 0 to 2 share one table, and the fourth channel is given no table.
    const LookupTable* tables[4] = {&table, &table, &table, nullptr};
    return apply_lookup_tables(image, tables);
}

// The colour a hue gives at half saturation and half lightness, packed channel 0 | 1 << 8 | 2 << 16.
uint32_t packed(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// The first level from each end of the brightness histogram past 1 % of the pixels, scanning
// up from 0 and down from 254.
void clipped_levels(const EffectCall& c, int32_t& lo, int32_t& hi)
{
    const auto counts = brightness_histogram(image32(c, c.source));
    // The product is taken in 64 bits so large canvases cannot overflow. Division truncates:
    // 640×480 = 307200 gives 3072, and fewer than 100 pixels give 0, so the first non-empty level
    // passes.
    const uint64_t onePercent = uint64_t(c.width) * uint64_t(c.height) / 100;
    // These defaults stand whenever no level gets past the threshold.
    lo = 0;
    hi = 255;
    uint64_t running = 0;
    // The running count must exceed the threshold, not just equal it. With a threshold of 3072 and
    // counts[0] = 2000, counts[1] = 1500, the total is 2000 and then 3500, so lo becomes 1.
    for (int32_t j = 0; j < 256; ++j)
        if ((running += counts[j]) > onePercent) {
            lo = j;
            break;
        }
    running = 0;
    // The downward scan starts at 254, so counts[255] never enters the sum and hi is at most 254
    // once any level passes.
    for (int32_t j = 254; j >= 0; --j)
        if ((running += counts[j]) > onePercent) {
            hi = j;
            break;
        }
}
} // namespace

void brightness_and_contrast(const EffectCall& c)
{
    on_source(c, [&](const ImageView& image) {
        // s × 0.02 − 1 maps the slider's 0..100 onto −1..1, and 50 gives 0 for both brightness and
        // contrast.
        return colour_table(image, brightness_contrast_table(c.s1 * 0.02 - 1, c.s2 * 0.02 - 1));
    });
}

void levels(const EffectCall& c)
{
    read(c);
    int32_t lo = 0, hi = 255;
    // flag5 chooses automatic clipping from the histogram; otherwise s1 and s2 are turned into
    // bytes.
    if (c.flag5)
        clipped_levels(c, lo, hi);
    else {
        lo = slider_byte(c.s1);
        hi = slider_byte(c.s2);
    }
    const LookupTable input = levels_input_table(lo, hi);
    const LookupTable output = levels_output_table(slider_byte(c.s3), slider_byte(c.s4));
    // Each channel takes the two tables only if its flag is set; an unset channel gets null in
    // both arrays.
    const uint8_t flags[4] = {c.flag1, c.flag2, c.flag3, c.flag4};
    const LookupTable* first[4] = {};
    const LookupTable* second[4] = {};
    for (int32_t k = 0; k < 4; ++k)
        if (flags[k]) {
            first[k] = &input;
            second[k] = &output;
        }
    const ImageView source = image32(c, c.source);
    // The input table is applied first and the output table second, each as a full pass over the
    // same buffer.
    apply_lookup_tables(source, first);
    apply_lookup_tables(source, second);
    load(c, c.source);
}

void normalize(const EffectCall& c)
{
    magick(c, [](MagickWand* wand) { return MagickNormalizeImage(wand) == MagickTrue; });
}

void sigmoidal_contrast(const EffectCall& c)
{
    // The slider's 0..100 becomes a contrast of 0..20; flag1 of exactly 1 asks ImageMagick to
    // sharpen rather than soften.
    const double contrast = c.s1 * 0.2;
    magick(c, [&](MagickWand* wand) {
        return MagickSigmoidalContrastImage(wand, c.flag1 == 1 ? MagickTrue : MagickFalse, contrast, 10.0) == MagickTrue;
    });
}

void darkness(const EffectCall& c)
{
    // A negative factor has no meaning for the shift; the far end of the slider is the limit.
    const double factor = std::max(0.0, 1 - c.s1 * 0.01);
    // A slider of 30 gives a factor of 0.7; 100 or more gives 0.
    magick(c, [&](MagickWand* wand) { return MagickBlueShiftImage(wand, factor) == MagickTrue; });
}

void gamma_effect(const EffectCall& c)
{
    // The slider is scaled by 0.02, so 50 gives a gamma of 1.0 and 100 gives 2.0.
    on_source(c, [&](const ImageView& image) { return colour_table(image, gamma_table(c.s1 * 0.02)); });
}

void histogram_equalize(const EffectCall& c)
{
    // slider_byte maps both sliders from 0..100 onto 0..255.
    on_source(c, [&](const ImageView& image) { return equalize_brightness(image, slider_byte(c.s1), slider_byte(c.s2)); });
}

void histogram_stretch(const EffectCall& c)
{
    on_source(c, [&](const ImageView& image) { return stretch_brightness(image, c.s1, c.s2); });
}

void histogram_equalize_channels(const EffectCall& c)
{
    on_source(c, [&](const ImageView& image) {
        return equalize_channels(image, slider_byte(c.s1), slider_byte(c.s2), kAllChannels);
    });
}

void histogram_stretch_channels(const EffectCall& c)
{
    on_source(c, [&](const ImageView& image) { return stretch_channels(image, c.s1, c.s2, kAllChannels); });
}

// The lightness of the HSL model stretched by its own histogram; hue and saturation stay.
void brightness_histogram_stretch_hsl(const EffectCall& c)
{
    read(c);
    // The count is taken in 64 bits so the product cannot overflow int.
    const int64_t count = int64_t(c.width) * c.height;
    std::vector<uint8_t> lightness(size_t(count), 0);
    std::array<uint64_t, 256> counts{};
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = c.source[i].c;
        // This is HSL lightness, (max + min + 1) / 2 rounded; for 200, 100, 50 it gives (200 + 50
        // + 1) / 2 = 125.
        lightness[i] = uint8_t((std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]}) + 1) / 2);
        ++counts[lightness[i]];
    }
    // The stretch table is built from this lightness histogram, not from the brightness that
    // clipped_levels uses.
    const LookupTable table = stretch_table(counts, c.s1, c.s2);
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = c.source[i].c;
        double hue, saturation, l;
        // The lightness computed here is discarded; hue and saturation are kept and the stretched
        // byte from the first pass takes its place, scaled to 0..1.
        RgbToHsl(p[0], p[1], p[2], hue, saturation, l);
        HslToRgb(hue, saturation, table[lightness[i]] / 255.0, p[0], p[1], p[2]);
    }
    load(c, c.source);
}

void reduce_colors(const EffectCall& c)
{
    static constexpr size_t kColours[] = {2, 3, 4, 8, 16, 32, 64, 128, 256};
    // An optionA outside 0..8 falls back to 4 colours; optionA 3, for example, gives 8.
    const size_t colours = c.optionA >= 0 && c.optionA < 9 ? kColours[c.optionA] : 4;
    magick(c, [&](MagickWand* wand) {
        // The tree depth is 0, flag1 of exactly 1 turns dithering on, and no error is measured.
        return MagickQuantizeImage(wand, colours, ColorspaceType(1), 0, c.flag1 == 1 ? MagickTrue : MagickFalse,
                                   MagickFalse) == MagickTrue;
    });
}

void adjust_color_balance(const EffectCall& c)
{
    // Subtracting 50 makes 50 neutral, so s1 = 70 gives a shift of +20.
    const int32_t shift[3] = {saturating_int(c.s1 - 50), saturating_int(c.s2 - 50), saturating_int(c.s3 - 50)};
    ToneShifts shifts;
    for (int32_t k = 0; k < 3; ++k) {
        // Each tonal range receives the same three shifts, but only when its own flag is exactly
        // 1; otherwise it stays at 0.
        shifts.shadows[k] = c.flag1 == 1 ? shift[k] : 0;
        shifts.midtones[k] = c.flag2 == 1 ? shift[k] : 0;
        shifts.highlights[k] = c.flag3 == 1 ? shift[k] : 0;
    }
    shifts.lightness = saturating_int(c.s4 - 50);
    on_source(c, [&](const ImageView& image) { return color_balance(image, shifts); });
}

void adjust_hsl(const EffectCall& c)
{
    read(c);
    // Hue runs −180..180 over the slider's 0..100, while saturation and lightness run −100..100.
    hsl_adjust_buffer(c.source, c.width, c.height, saturating_int(c.s1 * 3.6 - 180), saturating_int(c.s2 * 2 - 100),
                      saturating_int(c.s3 * 2 - 100));
    load(c, c.source);
}

void adjust_hsv(const EffectCall& c)
{
    read(c);
    hsv_adjust_buffer(c.source, c.width, c.height, saturating_int(c.s1 * 3.6 - 180), saturating_int(c.s2 * 2 - 100),
                      saturating_int(c.s3 * 2 - 100));
    load(c, c.source);
}

void duotone_effect(const EffectCall& c)
{
    uint8_t r, g, b;
    // s1 becomes degrees held to 0..360 and is taken at half saturation and half lightness before
    // it is packed.
    HslToRgb(std::clamp(c.s1 * 3.6, 0.0, 360.0), 0.5, 0.5, r, g, b);
    on_source(c, [&](const ImageView& image) { return duotone(image, packed(r, g, b)); });
}

// The grey of the source as it stands (no refresh) becomes the layer's colour.
void grayscale(const EffectCall& c)
{
    // The grey is computed straight from the source without a refresh, and a failed conversion
    // returns before anything is loaded.
    const int64_t count = int64_t(c.width) * c.height;
    std::vector<uint8_t> grey(static_cast<size_t>(count));
    std::vector<uint8_t> rgb(static_cast<size_t>(count) * 3);
    if (!rgb_to_grey8(image32(c, c.source), packed_image(grey.data(), c.width, c.height, 1)))
        return;
    for (int64_t i = 0; i < count; ++i)
        std::fill_n(rgb.data() + i * 3, 3, grey[i]);
    load24(c, rgb.data());
}

void vibrance_effect(const EffectCall& c)
{
    // The refresh comes first, then the source is premultiplied and changed in place. The amount
    // runs −10..10 over the slider.
    refresh(c);
    const ImageView source = image32(c, c.source);
    if (premultiplied(c, c.source, c.source, [&] { return vibrance(source, c.s1 * 0.2 - 10); }))
        load(c, c.source);
}

void hyper_saturation(const EffectCall& c)
{
    // Above 50, 100 gives (50) × 0.18 + 1 = 10; at or below 50, 50 gives 1 and 0 gives −10, so the
    // two branches meet at 50.
    const float factor = c.s1 > 50 ? (c.s1 - 50) * 0.02f * 9 + 1 : c.s1 * 0.02f * 11 - 10;
    on_source(c, [&](const ImageView& image) { return modify_saturation(image, factor); });
}

void negative(const EffectCall& c) { with_24bit_source(c, invert_colours); }

// The library's posterize word 0 stands for its default of four levels a channel.
constexpr int32_t kPosterizeLevels = 4;
void posterize_effect(const EffectCall& c)
{
    with_24bit_source(c, [](const ImageView& image) { return posterize(image, kPosterizeLevels); });
}

// Solarize turns the upper half of the levels over.
constexpr int32_t kSolarizeThreshold = 128;
void solarize_effect(const EffectCall& c)
{
    with_24bit_source(c, [](const ImageView& image) { return solarize(image, kSolarizeThreshold); });
}

void threshold_effect(const EffectCall& c)
{
    on_source(c, [&](const ImageView& image) {
        // Both sliders are scaled by 2.55, turning 0..100 into 0..255.
        return threshold_brightness(image, saturating_int(c.s1 * 2.55), saturating_int(c.s2 * 2.55));
    });
}

void tint_effect(const EffectCall& c)
{
    // The hue shift runs −180..180 over the slider's 0..100.
    on_source(c, [&](const ImageView& image) { return tint(image, saturating_int(c.s1 * 3.6 - 180)); });
}

void tone_mapping(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        // Over the sliders' 0..100, the first value runs 8..208 and the last runs 0.1..1.0.
        return tone_map(source24, destination24, c.s1 * 2 + 8, saturating_int(c.s2), c.s3 * 0.009 + 0.1);
    });
}

void watercolor_tint_effect(const EffectCall& c)
{
    // Each flag adds its option only when it is exactly 1.
    const int32_t flags = (c.flag1 == 1 ? kWatercolourEdges : 0) + (c.flag2 == 1 ? kWatercolourGrain : 0);
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return watercolor_tint(source24, destination24, c.s1 * 0.01, flags);
    });
}

// The picture's statistics come from the source buffer as it stands (no refresh).
void hdri(const EffectCall& c)
{
    const ImageView source = image32(c, c.source);
    double means[4] = {}, deviations[4] = {};
    const LocalEnhancement rule{3, c.s1 * 0.01, c.s2 * 0.001, c.s3 * 0.01, c.s4 * 0.05};
    // Short-circuit order matters: the means come first, the deviations are taken about those
    // means, and the enhancement writes into the destination. Any failure skips the load.
    if (image_mean(source, kAllChannels, means) && image_standard_deviation(source, kAllChannels, means, deviations) &&
        local_histogram_enhancement(source, image32(c, c.destination), means, deviations, rule, kAllChannels))
        load(c, c.destination);
}
