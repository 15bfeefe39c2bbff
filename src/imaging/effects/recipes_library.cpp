// Composite recipes that call our imaging library between the own filters and the merges.
#include <algorithm>

#include "compose/blend_modes.h"
#include "core/saturate.h"
#include "imaging/effects/recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/color_adjust.h"
#include "imaging/lib/transform.h"
#include "layers/alpha_ops.h"
#include "layers/convert.h"

namespace {
// The flag words the recipes hand the colour blurs: every channel, speed before exactness.
constexpr int32_t kBlurAllChannels = 271;
constexpr int32_t kBilateralColour = 263;

// The Gaussian blur of a premultiplied picture from one buffer into another, as the recipes'
// sliders set it; false when the library refuses the sigma.
bool premultiplied_blur(const EffectCall& c, Rgba32Pixel* from, Rgba32Pixel* to, double sigma)
{
    premultiply(c, from);
    const bool done = gaussian_blur(image32(c, from), image32(c, to), sigma, kBlurAllChannels);
    if (done)
        unpremultiply(c, to);
    return done;
}

double slider_sigma(float s) { return s * 0.4 + 0.6; }
} // namespace

void contrast_mask_stage(const EffectCall& c, int32_t mode)
{
    if (mode == 0) {
        read(c);
        if (contrast_mask(image32(c, c.source), c.flag1, c.s1 * 0.0555555 + 2, 0))
            load(c, c.source);
    } else if (mode == 1) {
        refresh(c);
        own(c, "Grayscale", {.opt = 1});
        own(c, "Invert");
        if (premultiplied_blur(c, c.destination, c.source, slider_sigma(c.s1)))
            merge(c, c.source, kBlendSoftLight);
    } else if (mode == 2) {
        const int32_t radius = std::max(1, canvas_bounded(c, c.s1));
        with_24bit(
            c,
            [&](const ImageView& source24, const ImageView& destination24) {
                return bilateral_filter(source24, destination24, radius, 0, 25.0, kBilateralColour);
            },
            [&](const uint8_t* result24) { rgb_to_rgba(c.source, c.width, c.height, result24); });
        own(c, "Grayscale");
        own(c, "Invert");
        merge(c, c.destination, kBlendSoftLight);
    } else {
        refresh(c);
        const uint8_t grey = uint8_t(slider_byte(c.s1));
        set_rgba32_colour(c.source, c.width, c.height, {{grey, grey, grey, 0}});
        merge(c, c.source, kBlendSoftLight);
    }
}

void contrast_mask_effect(const EffectCall& c) { contrast_mask_stage(c, c.flag1); }

void radiant(const EffectCall& c)
{
    refresh(c);
    if (premultiplied_blur(c, c.source, c.destination, slider_sigma(c.s1)))
        merge(c, c.destination, kBlendOverlay, bounded_int(c.s2 * 2.5, 0, 255));
}

void radiant_2(const EffectCall& c)
{
    refresh(c);
    contrast_mask(image32(c, c.source), kContrastMaskSoftLight, 4.7777778, 0);
    own(c, "Invert");
    merge(c, c.destination, kBlendTexturize, slider_byte(c.s1));
}

// The layer moved by the offset sliders, turned black and blurred, goes under the layer as it
// was.
void drop_shadow(const EffectCall& c)
{
    refresh(c);
    // Moves of a whole canvas or more leave nothing on it, so larger ones need not be told apart.
    const auto offset = [](int32_t side, float s) { return bounded_int(side * s * 0.01 * 2 - side, -side, side); };
    TransformSet set;
    clear_transforms(set);
    if (!add_offset_transform(set, c.width, c.height, offset(c.width, c.s1), offset(c.height, c.s2), 0) ||
        !process_transforms(set, image32(c, c.source), image32(c, c.destination), kEdgeBackground, uint32_t(c.packedColour)))
        return;
    unpremultiply(c, c.destination);
    set_rgba32_colour(c.destination, c.width, c.height, {{0, 0, 0, 0}});
    if (!premultiplied_blur(c, c.destination, c.source, slider_sigma(c.s3)))
        return;
    std::copy_n(c.source, int64_t(c.width) * c.height, c.destination);
    refresh(c);
    merge(c, c.destination, kBlendNormal, slider_byte(c.s4));
    merge(c, c.source, kBlendNormal);
}
