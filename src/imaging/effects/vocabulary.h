#pragma once
// The words every recipe is written in: each recipe is a short sequence of these calls on the
// canvas-sized working buffers of one effect call.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "imaging/effects/effect_call.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/image.h"
#include "imaging/lib/magick_wand.h"

// Channel masks the library calls take: bit 0 the first colour channel ... bit 3 alpha.
constexpr int32_t kAllChannels = 15;
constexpr int32_t kColourChannels = 7;
constexpr int32_t kAlphaChannel = 8;

// refresh / read: the source buffer is re-read from the current layer.
void refresh(const EffectCall& c);
inline void read(const EffectCall& c) { refresh(c); }

// premultiplied: colour scaled by alpha before a library call, divided back after it.
void premultiply(const EffectCall& c, Rgba32Pixel* buffer);
void unpremultiply(const EffectCall& c, Rgba32Pixel* buffer);

// load B: into the current layer through the selection mask and texture. load24 B: the colour
// of a 24-bit buffer the same way.
void load(const EffectCall& c, const Rgba32Pixel* buffer);
void load24(const EffectCall& c, const uint8_t* buffer);

// merge B, mode M, opacity O: B weighted by the mask and texture, then merged into the current
// layer under M with the layer's preserve-alpha option. B is changed by the weighting.
void merge(const EffectCall& c, Rgba32Pixel* buffer, int32_t mode, int32_t opacity = 255);

// own F(…): the own-filter entry. The pass-through hands on every slider, option, flag and the
// colour; the other form gives only what its row lists (the rest 0): keep leaves the
// destination as it is, a and b are the first two sliders, opt stands for optionA.
struct OwnCall {
    bool keep = false;
    int32_t a = 0, b = 0;
    int32_t opt = 0;
};
void own(const EffectCall& c, const char* filter);
void own(const EffectCall& c, const char* filter, OwnCall call);

// 24-bit: both 24-bit buffers allocated (the source filled from the current layer), `step` run
// on them, its result loaded with load24 (or handed to `use`) when it reports success, and both
// freed again.
using Step24 = std::function<bool(const ImageView& source24, const ImageView& destination24)>;
using Use24 = std::function<void(const uint8_t* result24)>;
void with_24bit(const EffectCall& c, const Step24& step);
void with_24bit(const EffectCall& c, const Step24& step, const Use24& use);

// 24-bit source only: `step` changes the 24-bit copy of the layer in place, which is then
// loaded with load24 when the step succeeds.
using Step24InPlace = std::function<bool(const ImageView& source24)>;
void with_24bit_source(const EffectCall& c, const Step24InPlace& step);

// Magick op: a wand made from the refreshed source buffer, `op` on it, the result exported into
// the destination buffer and loaded; the wand is released whatever happens.
using MagickOp = std::function<bool(MagickWand* wand)>;
void magick(const EffectCall& c, const MagickOp& op);

// ISL E{slot = value, …}: the effect script of one effect E run over the source buffer, values
// truncated toward zero; on success the source is loaded.
using ScriptSlots = std::vector<std::pair<int32_t, double>>;
void isl(const EffectCall& c, int32_t effect, const ScriptSlots& slots);
// The script of that one effect, and a script run over a canvas-sized buffer in the script
// engine's channel order (swapped there and back); false when it did not run.
EffectScript one_effect_script(int32_t effect, const ScriptSlots& slots);
bool run_script_on(const EffectCall& c, const EffectScript& script, Rgba32Pixel* buffer);

// sat(x): the saturation of a canvas-sized buffer scaled by slider x's factor (1 at x = 50,
// below 1 under it, up to 3 at 100); false when the library call fails.
float saturation_factor(float x);
bool sat(const EffectCall& c, float x, Rgba32Pixel* buffer);

// Radii and distances in pixels, held to what the canvas can show (0 .. its longer side), as a
// whole number or as they are.
int32_t canvas_bounded(const EffectCall& c, double pixels);
double canvas_bounded_real(const EffectCall& c, double pixels);

// The canvas-sized buffers as library images.
ImageView image32(const EffectCall& c, Rgba32Pixel* buffer);

// premultiplied around one library step from `from` into `to` (the same buffer for steps in
// place): `from` premultiplied first, `to` divided back when the step succeeds. The step's
// result.
bool premultiplied(const EffectCall& c, Rgba32Pixel* from, Rgba32Pixel* to, const std::function<bool()>& step);

// The grey level or opacity a slider gives, (int)(s × 2.559), held to 0..255.
int32_t slider_byte(float s);
