#pragma once
// The recipes run by the effect-script engine and by effect-script files: the alpha-safe
// distortions, the single-pass script effects, the pattern generators, the pattern tiles and
// the file-driven families; one function each, named by the effect table.
#include "imaging/effects/effect_call.h"

// Alpha-safe effect-script distortions.
void twirl_effect(const EffectCall& c);
void sine_distortion_effect(const EffectCall& c);
void kaleidoscope_effect(const EffectCall& c);
void scratch_effect(const EffectCall& c);
void waves_effect(const EffectCall& c);
void divider_effect(const EffectCall& c);
void carpet_effect(const EffectCall& c);
void glass_effect(const EffectCall& c);
void voxel_effect(const EffectCall& c);
void zoom_effect(const EffectCall& c);
void rotate_effect(const EffectCall& c);
void tilt_effect(const EffectCall& c);
void seamless_effect(const EffectCall& c);

// Single-pass effect-script effects, and "Colorize" of the tone family.
void edge_effect(const EffectCall& c);
void bump_effect(const EffectCall& c);
void emboss_2(const EffectCall& c);
void maximum_effect(const EffectCall& c);
void minimum_effect(const EffectCall& c);
void colorize_effect(const EffectCall& c);

// Pattern generators.
void lines_effect(const EffectCall& c);
void points_effect(const EffectCall& c);
void circles_effect(const EffectCall& c);
void rectangles_effect(const EffectCall& c);
void splines_effect(const EffectCall& c);
void worms_effect(const EffectCall& c);
void fibers_effect(const EffectCall& c);
void trees_effect(const EffectCall& c);
void generate_noise(const EffectCall& c);
void blobs_effect(const EffectCall& c);
void plasma_effect(const EffectCall& c);
void sine_plasma(const EffectCall& c);
void fractal_plasma(const EffectCall& c);
void generate_perlin_noise(const EffectCall& c);
void pattern_effect(const EffectCall& c);

// Pattern tiles.
void patternizer(const EffectCall& c);
void pattern_explorer(const EffectCall& c);

// File-driven families (five names each, one body).
void backgrounds(const EffectCall& c);
void texturize_emboss(const EffectCall& c);
void texturize_bump(const EffectCall& c);
void displacement_bump_file(const EffectCall& c);

// The engine's blend mode (optionB) in the script engine's numbering: 0 (normal) is 12, 1..12
// one less, any other value as it is.
int32_t script_blend(int32_t optionB);
