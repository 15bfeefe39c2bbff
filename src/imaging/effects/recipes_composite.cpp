// Composite recipes: own filters, merges and library calls in a fixed order. Each function is
// its recipe's steps, in order; a refresh before an own filter lets it see the layer as the
// previous load left it.
#include <algorithm>

#include "compose/blend_modes.h"
#include "core/saturate.h"
#include "imaging/effects/recipes.h"
#include "imaging/effects/vocabulary.h"

namespace {
// The slider word 1000 − p, which a hostile p would take past the 32-bit range.
int32_t from_top(int32_t p) { return saturating_int(1000.0 - p); }

// Effect-script effect 23 relief over the source, then the inverted grey in the destination
// dodged onto it.
void relief_and_dodge(const EffectCall& c, double depth, double angle, double elevation)
{
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    own(c, "Invert", {.keep = true, .opt = c.optionA});
    isl(c, 23, {{3, depth}, {4, angle}, {5, elevation}, {7, 0}});
    merge(c, c.destination, kBlendDodge);
}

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
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    load(c, c.destination);
    refresh(c);
    own(c, "Invert", {.opt = c.optionA});
    own(c, "Value Blur", {.keep = true, .a = c.p1, .b = c.p2});
    merge(c, c.destination, kBlendDodge);
}

void charcoal_2(const EffectCall& c)
{
    magick(c, [&](MagickWand* wand) { return MagickCharcoalImage(wand, c.s1 * 0.04, c.s2 * 0.04) == MagickTrue; });
}

void color_pencil_2(const EffectCall& c) { relief_and_dodge(c, c.s1 * 2.55 + 1, 180, 90); }

void hyper_contrast(const EffectCall& c)
{
    refresh(c);
    own(c, "Hyper Contrast");
    load(c, c.destination);
}

void color_contrast(const EffectCall& c)
{
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    own(c, "Invert", {.keep = true});
    if (c.flag1 == 0)
        merge(c, c.destination, kBlendSoftLight);
    else if (c.flag1 == 1)
        merge(c, c.destination, kBlendOverlay);
    refresh(c);
    own(c, "Hyper Contrast", {.a = c.p1});
    load(c, c.destination);
}

void glow(const EffectCall& c)
{
    refresh(c);
    own(c, "Invert");
    own(c, "Value Blur", {.keep = true, .a = from_top(c.p1), .b = 1000});
    merge(c, c.destination, c.flag1 != 0 ? kBlendBurn : kBlendSubtract);
}

void high_pass(const EffectCall& c)
{
    refresh(c);
    own(c, "Invert");
    std::copy_n(c.destination, int64_t(c.width) * c.height, c.source);
    own(c, "Box Blur", {.a = c.p1});
    merge(c, c.destination, kBlendNormal, 128);
}

void edge3(const EffectCall& c)
{
    refresh(c);
    own(c, "Grayscale", {.opt = c.optionA});
    load(c, c.destination);
    refresh(c);
    own(c, "Invert", {.opt = c.optionA});
    own(c, "Value Blur", {.keep = true, .a = from_top(c.p1), .b = from_top(c.p2)});
    merge(c, c.destination, kBlendDodge);
}

void outliner_1(const EffectCall& c) { outliner(c, c.p1); }

void emboss3(const EffectCall& c) { relief_and_dodge(c, c.s1 * 2.559 + 1, c.s2 * 3.6, 45); }
