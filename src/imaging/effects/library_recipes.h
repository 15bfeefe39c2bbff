/*
 * Declares the recipes for the blur, noise-reduction, sharpening, tone, colour, noise and surface
 * effects, each taking the one EffectCall that the dispatcher derives once per call from the
 * host's words. A recipe reads and writes the canvas-sized 32-bit source and destination buffers
 * and the slider values s1..s6 or p1..p6. The effect table maps names to these functions.
 * run_effect calls the chosen function and then frees the 24-bit pair and marks the whole canvas
 * dirty, whether or not the recipe changed anything.
 */
#pragma once
// The recipes of the blur, sharpen, tone, colour, noise and surface effects carried out by our
// imaging library and MagickWand, one function each; the effect table names them.
#include "imaging/effects/effect_call.h"

// Blur, noise-reduction and sharpening effects.
void oil_paint_effect(const EffectCall& c);
void stipple_effect(const EffectCall& c);
// A box blur whose radius is s1, held to the canvas by canvas_bounded.
void blur_effect(const EffectCall& c);
void blur_more(const EffectCall& c);
// Sigma is s1 × 0.4 + 0.6 while flag1 is 0; otherwise it is a share of the picture's longer side.
void gaussian_blur_effect(const EffectCall& c);
void motion_blur(const EffectCall& c);
// The "_2" variants translate the second library's slider meanings onto the same path blur that
// motion_blur, radial_blur and zoom_blur use.
void motion_blur_2(const EffectCall& c);
void radial_blur(const EffectCall& c);
void radial_blur_2(const EffectCall& c);
void zoom_blur(const EffectCall& c);
void zoom_blur_2(const EffectCall& c);
void surface_blur(const EffectCall& c); // also "Noise Reduction 2"
void haze_blur(const EffectCall& c);
// Runs MagickEnhanceImage alone; no slider is read.
void denoise(const EffectCall& c);
void despeckle(const EffectCall& c);
void dust_and_scratches_effect(const EffectCall& c);
void sharpen_effect(const EffectCall& c);
void sharpen_more(const EffectCall& c);
void unsharp_mask_effect(const EffectCall& c);
void adaptive_unsharp_mask(const EffectCall& c);
void adaptive_sharpen(const EffectCall& c);
void enhance_detail(const EffectCall& c);
// Does nothing while s1 is not above 0.
void feather(const EffectCall& c);
void arithmetic_mean(const EffectCall& c);
void midpoint(const EffectCall& c);
void geometric_mean(const EffectCall& c);
void harmonic_mean(const EffectCall& c);
// The statistic filters use the radius s1 × 0.2 on every channel; only arithmetic_mean and
// midpoint run premultiplied.
void maximum_2(const EffectCall& c);
void minimum_2(const EffectCall& c);
void median(const EffectCall& c);
// flag1 chooses the deinterlace mode: 0 passes 5, any other value passes kDeinterlaceDuplicate.
void deinterlace_effect(const EffectCall& c);

// Tone and colour effects.
void brightness_and_contrast(const EffectCall& c);
void levels(const EffectCall& c);
void normalize(const EffectCall& c);
void sigmoidal_contrast(const EffectCall& c);
void darkness(const EffectCall& c);
void gamma_effect(const EffectCall& c);
void histogram_equalize(const EffectCall& c);
void histogram_stretch(const EffectCall& c);
void histogram_equalize_channels(const EffectCall& c);
void histogram_stretch_channels(const EffectCall& c);
void brightness_histogram_stretch_hsl(const EffectCall& c);
void reduce_colors(const EffectCall& c);
void adjust_color_balance(const EffectCall& c);
void adjust_hsl(const EffectCall& c);
void adjust_hsv(const EffectCall& c);
void duotone_effect(const EffectCall& c);
void grayscale(const EffectCall& c);
void vibrance_effect(const EffectCall& c);
void hyper_saturation(const EffectCall& c);
void negative(const EffectCall& c);
void posterize_effect(const EffectCall& c);
void solarize_effect(const EffectCall& c);
void threshold_effect(const EffectCall& c);
void tint_effect(const EffectCall& c);
void tone_mapping(const EffectCall& c);
void watercolor_tint_effect(const EffectCall& c);
void hdri(const EffectCall& c);

// Other library effects.
void horizontal_flip(const EffectCall& c);
void vertical_flip(const EffectCall& c);
void add_gaussian_noise_effect(const EffectCall& c);
void add_negative_exponential_noise(const EffectCall& c);
void add_rayleigh_noise(const EffectCall& c);
void add_uniform_noise(const EffectCall& c);
void mosaic_effect(const EffectCall& c);
void halftone_effect(const EffectCall& c);
void reduce(const EffectCall& c);
// The clipboard's picture, scaled by s1 %, tiled over the layer from its top-left corner.
void clip_fill(const EffectCall& c);
void scribble_effect(const EffectCall& c);
void emboss_4(const EffectCall& c);
void mask_generate_hsl(const EffectCall& c);
void color_noise(const EffectCall& c);
void hugo_noise_effect(const EffectCall& c);
void perlin_noise_effect(const EffectCall& c);
void bevel(const EffectCall& c);
void crackle_effect(const EffectCall& c);
void emboss(const EffectCall& c);
void fingerprint_effect(const EffectCall& c);
void gausy(const EffectCall& c);
void glow_inner(const EffectCall& c);
void glow_outer(const EffectCall& c);
void edge_2(const EffectCall& c);
