#pragma once
// The recipes behind the effect names, one function each; the effect table names them.
#include "imaging/effects/effect_call.h"

// Buffer effects.
void copy_to_buffer(const EffectCall& c);
void swap_with_buffer(const EffectCall& c);
void load_from_buffer(const EffectCall& c);
void merge_from_buffer(const EffectCall& c);

// Composite recipes.
void charcoal(const EffectCall& c);
void charcoal_2(const EffectCall& c);
void color_pencil_2(const EffectCall& c);
void hyper_contrast(const EffectCall& c);
void color_contrast(const EffectCall& c);
void glow(const EffectCall& c);
void high_pass(const EffectCall& c);
void edge3(const EffectCall& c);
void outliner_1(const EffectCall& c);
void outliner_2(const EffectCall& c);
void color_pencil(const EffectCall& c);
void crayon(const EffectCall& c);
void pointillism(const EffectCall& c);
void watercolor_and_ink(const EffectCall& c);
void photo_pop_effect(const EffectCall& c);
void photo_detailer(const EffectCall& c);
void emboss3(const EffectCall& c);
// Contrast mask by `mode`: 0 the library's mask in place, 1 a blurred inverted grey soft-lit
// onto the layer, 2 the same from an edge-preserving blur, other a flat grey soft-lit.
void contrast_mask_stage(const EffectCall& c, int32_t mode);
void contrast_mask_effect(const EffectCall& c);
void radiant(const EffectCall& c);
void radiant_2(const EffectCall& c);
void drop_shadow(const EffectCall& c);

// Own filters passed through under their own names (Smart Blur runs "Noise Reduction").
void own_premultiplied(const EffectCall& c);
void smart_blur(const EffectCall& c);
void own_plain(const EffectCall& c);
void own_on_cleared_mask(const EffectCall& c);

// Script and plug-in effects.
void lua_filter(const EffectCall& c);
void adobe_plugin(const EffectCall& c);
