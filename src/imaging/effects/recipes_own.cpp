// Own filters run under their own effect names: refresh, the filter, load the destination.
#include "imaging/effects/recipes.h"
#include "imaging/effects/vocabulary.h"
#include "mask/mask_ops.h"

namespace {
void pass_through(const EffectCall& c, const char* filter, bool premultiplied)
{
    refresh(c);
    if (premultiplied)
        premultiply(c, c.source);
    own(c, filter);
    if (premultiplied)
        unpremultiply(c, c.destination);
    load(c, c.destination);
}
} // namespace

// The blurs mix neighbours, so they see colour weighted by alpha.
void own_premultiplied(const EffectCall& c) { pass_through(c, c.name, true); }

void smart_blur(const EffectCall& c) { pass_through(c, "Noise Reduction", true); }

void own_plain(const EffectCall& c) { pass_through(c, c.name, false); }

// The mask filters write the selection; flag1 starts them from an empty one.
void own_on_cleared_mask(const EffectCall& c)
{
    if (c.flag1 == 1)
        clear_mask(0, 0, 0);
    pass_through(c, c.name, false);
}
