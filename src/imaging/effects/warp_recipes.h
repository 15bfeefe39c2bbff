#pragma once
// The recipes of the library transforms, the quadrilateral warps and the displacement by the
// scratch layer, one function each; the effect table names them.
#include "imaging/effects/effect_call.h"

// Library transforms.
void elliptical(const EffectCall& c);
void lens(const EffectCall& c);
void marble_old(const EffectCall& c);
void marble(const EffectCall& c);
void offset_effect(const EffectCall& c);
void pinch(const EffectCall& c);
void ripple(const EffectCall& c);
void spin(const EffectCall& c);
void spin_wave(const EffectCall& c);
void wave(const EffectCall& c);
void wow(const EffectCall& c);
void zig_zag(const EffectCall& c);
void frosted_glass(const EffectCall& c);
void distort_by_scratch_layer(const EffectCall& c);

// Quadrilateral warps.
void perspective(const EffectCall& c);
void warp(const EffectCall& c);
void warp_edge(const EffectCall& c);
void warp_3_point(const EffectCall& c);
void stretch(const EffectCall& c);
void stretch_edge(const EffectCall& c);
void vertical_pivot(const EffectCall& c);
void horizontal_pivot(const EffectCall& c);
void skew(const EffectCall& c);
