// Composite recipes: own filters, merges and library calls in a fixed order. Each function is
// its recipe's steps, in order; a refresh before an own filter lets it see the layer as the
// previous load left it.
#include <algorithm>

#include "compose/blend_modes.h"
#include "core/engine_state.h"
#include "core/saturate.h"
#include "imaging/effects/recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/color_adjust.h"
#include "imaging/lib/noise.h"
#include "imaging/lib/scribble.h"
#include "imaging/lib/sharpen.h"
#include "imaging/photo_effects.h"
#include "layers/convert.h"

namespace {

// The slider word 1000 − p, which a hostile p would take past the 32-bit range.
int32_t from_top(int32_t p) { return saturating_int(1000.0 - p); }

// Effect-script effect 23 relief over the source, then the inverted grey in the destination
// dodged onto it.
void relief_and_dodge(const EffectCall& c, double depth, double angle, double elevation)
{
    // Slot 7 is always 0, while depth, angle and elevation come from the wrappers; color_pencil_2
    // with s1 = 50 gives a depth of 50 × 2.55 + 1 = 128.5.
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    own(c, "Invert", {.keep = true, .opt = c.optionA});
    isl(c, 23, {{3, depth}, {4, angle}, {5, elevation}, {7, 0}});
    merge(c, c.destination, kBlendDodge);
}

// The blur's second word runs opposite to the detail slider: detail 300 gives b = 700, and detail
// 0 gives 1000.
void outliner(const EffectCall& c, int32_t detail)
{
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    own(c, "Invert", {.keep = true, .opt = c.optionA});
    own(c, "Value Blur", {.keep = true, .a = 1000, .b = from_top(detail)});
    merge(c, c.destination, kBlendTexturize);
}
} // namespace

void charcoal(const EffectCall& c)
{
    // The grey is loaded into the layer first, so the refresh before the invert brings that grey
    // back as the source; without the load and refresh, the invert would work on the colour
    // picture.
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    load(c, c.destination);
    refresh(c);
    own(c, "Invert", {.opt = c.optionA});
    own(c, "Value Blur", {.keep = true, .a = c.p1, .b = c.p2});
    merge(c, c.destination, kBlendDodge);
}

// For example, s1 = 25 asks for a radius of 1.0 before the canvas bound is applied.
void charcoal_2(const EffectCall& c)
{
    // The library's kernel grows with radius and sigma; beyond the canvas they change nothing more.
    const double radius = canvas_bounded_real(c, c.s1 * 0.04), sigma = canvas_bounded_real(c, c.s2 * 0.04);
    magick(c, [&](MagickWand* wand) { return MagickCharcoalImage(wand, radius, sigma) == MagickTrue; });
}

// The angle and elevation are fixed, and only the depth follows the slider: s1 = 100 gives 256.
void color_pencil_2(const EffectCall& c) { relief_and_dodge(c, c.s1 * 2.55 + 1, 180, 90); }

void hyper_contrast(const EffectCall& c)
{
    refresh(c);
    own(c, "Hyper Contrast");
    load(c, c.destination);
}

// A flag1 other than 0 or 1 skips the merge, so only Hyper Contrast changes the layer.
void color_contrast(const EffectCall& c)
{
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    own(c, "Invert", {.keep = true});
    if (c.flag1 == 0)
        merge(c, c.destination, kBlendSoftLight);
    else if (c.flag1 == 1)
        merge(c, c.destination, kBlendOverlay);
    // This refresh makes Hyper Contrast see the merged layer rather than the picture from before
    // the merge.
    refresh(c);
    own(c, "Hyper Contrast", {.a = c.p1});
    load(c, c.destination);
}

void glow(const EffectCall& c)
{
    refresh(c);
    own(c, "Invert");
    own(c, "Value Blur", {.keep = true, .a = from_top(c.p1), .b = 1000});
    // flag1 picks between burn and subtract; p1 = 200 gives a blur first word of 800.
    merge(c, c.destination, c.flag1 != 0 ? kBlendBurn : kBlendSubtract);
}

void high_pass(const EffectCall& c)
{
    refresh(c);
    own(c, "Invert");
    // The inverted destination is copied over the source so the box blur runs on the inverted
    // picture; the pixel count is taken as 64-bit so width × height cannot wrap.
    std::copy_n(c.destination, int64_t(c.width) * c.height, c.source);
    own(c, "Box Blur", {.a = c.p1});
    // The fixed 128 sits in the 0–255 range that other recipes fill from slider bytes.
    merge(c, c.destination, kBlendNormal, 128);
}

void edge3(const EffectCall& c)
{
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    load(c, c.destination);
    refresh(c);
    own(c, "Invert", {.opt = c.optionA});
    // The same chain as charcoal, but both blur words come from from_top: p1 = 200 and p2 = 900
    // give a = 800 and b = 100.
    own(c, "Value Blur", {.keep = true, .a = from_top(c.p1), .b = from_top(c.p2)});
    merge(c, c.destination, kBlendDodge);
}

void outliner_1(const EffectCall& c) { outliner(c, c.p1); }

// Photo Pop first, with the arguments "Watercolor and Ink" gives it.
void outliner_2(const EffectCall& c)
{
    refresh(c);
    photo_pop(c, c.p1, c.s2, c.flag1 == 1);
    // The layer left by Photo Pop is outlined with p3 as the detail.
    outliner(c, c.p3);
}

void color_pencil(const EffectCall& c)
{
    // Three refresh/load rounds chain bas relief, Hyper Contrast and saturation, and each refresh
    // picks up the previous load.
    refresh(c);
    own(c, "Bas Relief", {.a = 300, .opt = c.optionA});
    load(c, c.destination);
    refresh(c);
    own(c, "Hyper Contrast", {.a = c.p1});
    load(c, c.destination);
    refresh(c);
    // The saturated source is loaded only when sat succeeds; otherwise the layer keeps the Hyper
    // Contrast result.
    if (sat(c, c.s2, c.source))
        load(c, c.source);
}

void crayon(const EffectCall& c)
{
    color_pencil(c);
    own(c, "Value Blur", {.a = c.p3, .b = c.p3});
    load(c, c.destination);
}

void pointillism(const EffectCall& c)
{
    crayon(c);
    refresh(c);
    // The noise amount is s4 × 200, so s4 = 5 gives 1000; the seed is cut to 32 bits, and the
    // source is loaded only on success.
    if (add_gaussian_noise(image32(c, c.source), saturating_int(c.s4 * 200.0), 0.0, c.flag1 != 0, kColourChannels,
                           uint32_t(c.seed)))
        load(c, c.source);
}

void watercolor_and_ink(const EffectCall& c)
{
    refresh(c);
    photo_pop(c, c.p1, c.s2, c.flag1 == 1);
    own(c, "Grayscale");
    own(c, "Invert", {.keep = true});
    // The 24-bit buffers come from engine-wide storage; if either allocation fails, the scribble
    // is skipped and the recipe goes on with the inverted grey.
    IplBuffers& ipl = engine().ipl;
    uint8_t* source24 = allocate_ipl_buffer(ipl.source24, kIplBytes24);
    uint8_t* destination24 = allocate_ipl_buffer(ipl.destination24, kIplBytes24);
    if (source24 && destination24) {
        rgba_to_rgb(source24, c.width, c.height, c.destination);
        // The scribbled picture replaces the destination only when the scribble succeeds.
        if (scribble(packed_image(source24, c.width, c.height, kIplBytes24),
                     packed_image(destination24, c.width, c.height, kIplBytes24), 0, c.flag2 != 0, 100))
            rgb_to_rgba(c.destination, c.width, c.height, destination24);
    }
    own(c, "Value Blur", {.keep = true, .a = 1000, .b = from_top(c.p3)});
    merge(c, c.destination, kBlendTexturize2);
}

void photo_pop_effect(const EffectCall& c)
{
    refresh(c);
    photo_pop(c, c.p1, c.s2, c.flag1 == 1);
}

void photo_detailer(const EffectCall& c)
{
    // A flag1 of 0 adds no stage; the stage's modes are chosen from the nonzero values.
    if (c.flag1 != 0)
        contrast_mask_stage(c, c.flag1);
    read(c);
    // The third argument is s1 × 0.0555555 + 2, so s1 = 18 gives about 3.0.
    if (contrast_mask(image32(c, c.source), kContrastMaskSoftLight, c.s1 * 0.0555555 + 2, 0))
        load(c, c.source);
    // This refresh lets Photo Pop see whatever the contrast mask loaded.
    refresh(c);
    photo_pop(c, c.p2, c.s3, false);
    own(c, "Invert", {.keep = true});
    own(c, "Value Blur", {.keep = true, .a = 1000, .b = from_top(c.p4)});
    merge(c, c.destination, kBlendTexturize);
}

// The angle follows s2 (s2 = 100 gives 360), and the elevation is fixed at 45.
void emboss3(const EffectCall& c) { relief_and_dodge(c, c.s1 * 2.559 + 1, c.s2 * 3.6, 45); }
