#pragma once
// The effects of the effect-script engine, one function each, and what they share: slot
// readers, a bilinear sampler for the distortions, seeded draws and the blend that lays a
// generator's drawing over the picture. Pictures are 4-byte, in the engine's script order
// (channel 0 blue, 1 green, 2 red, 3 alpha); colour slots are given red, green, blue.
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/lib/effect_script.h"
#include "imaging/lib/image.h"

using ScriptEffectRun = void (*)(const ScriptEffect&, const ImageView&);

// The effect of this number, or null for a number the engine does not know.
ScriptEffectRun script_effect_runner(int32_t id);

// ---- Slots --------------------------------------------------------------------------------

// A slot as a whole number (truncated, saturating; NaN 0) and as a finite real (NaN and
// infinities 0).
int32_t whole(double v);
double real(double v);
// A whole slot held to [low, high].
int32_t whole_in(double v, int32_t low, int32_t high);

// ---- Seeded draws -------------------------------------------------------------------------

// A uniform draw in [0, 1) that depends only on the seed and the three keys: patterns repeat
// for a seed whatever the thread count or order of work.
double seeded_unit(int32_t seed, uint32_t a, uint32_t b = 0, uint32_t c = 0);

// A sequence of draws for the shapes of a generator, the n-th draw of shape k from its own key.
struct ShapeDraws {
    int32_t seed;
    uint32_t shape;
    uint32_t n = 0;
    double next() { return seeded_unit(seed, shape, n++, 0x5EEDu); }
    double between(double low, double high) { return low + (high - low) * next(); }
};

// ---- Distortions --------------------------------------------------------------------------

// Where a mapped position outside the picture reads from.
enum class Outside { Transparent, Wrap, Repeat };

// Rebuilds the picture by an inverse mapping: each pixel's centre (x + 0.5, y + 0.5) maps to
// the position to read, sampled bilinearly. Rows run in parallel; the mapping must be a pure
// function of the position.
using InverseMap = std::function<void(double x, double y, double& u, double& v)>;
void remap(const ImageView& image, const InverseMap& map, Outside outside);

// ---- Generators ---------------------------------------------------------------------------

// Which slots a generator reads its colour, its blend and its switch from.
struct GeneratorSlots {
    int32_t colour; // the first of three: red, green, blue
    int32_t blend;
    int32_t flag; // -1 when it has none
};

// The colour slots as (blue, green, red) in picture order.
struct ScriptColour {
    uint8_t c[3];
};
ScriptColour colour_slots(const ScriptEffect& fx, int32_t first);

// Lays a drawing (a premultiplied 4-byte picture of the same size, picture order) over the
// picture under the blend numbered in `blend`: 0 multiply, 1 screen, 2 darken, 3 lighten,
// 4 difference, 5 negation, 6 exclusion, 7 and, 8 or, 9 xor, 10 overlay, 11 hard light,
// 12 (and any other number) normal. The drawing's alpha is its coverage: the blended colour
// lands where it covers, the picture shows through elsewhere, and alphas combine as one layer
// over another.
void blend_drawing(const ImageView& picture, const std::vector<uint8_t>& drawing, int32_t blend);

// The vector generators (lines, circles, rectangles, splines, worms, trees, fibers, points).
void draw_lines(const ScriptEffect& fx, const ImageView& image);
void draw_circles(const ScriptEffect& fx, const ImageView& image);
void draw_rectangles(const ScriptEffect& fx, const ImageView& image);
void draw_splines(const ScriptEffect& fx, const ImageView& image);
void draw_worms(const ScriptEffect& fx, const ImageView& image);
void draw_trees(const ScriptEffect& fx, const ImageView& image);
void draw_fibers(const ScriptEffect& fx, const ImageView& image);
void draw_points(const ScriptEffect& fx, const ImageView& image);

// The field generators.
void render_noise(const ScriptEffect& fx, const ImageView& image);
void render_plasma(const ScriptEffect& fx, const ImageView& image);
void render_fractal_plasma(const ScriptEffect& fx, const ImageView& image);
void render_sine_plasma(const ScriptEffect& fx, const ImageView& image);
void render_perlin(const ScriptEffect& fx, const ImageView& image);
void render_blobs(const ScriptEffect& fx, const ImageView& image);
void render_pattern(const ScriptEffect& fx, const ImageView& image);

// The distortions.
void twirl(const ScriptEffect& fx, const ImageView& image);
void sine_distortion(const ScriptEffect& fx, const ImageView& image);
void waves(const ScriptEffect& fx, const ImageView& image);
void divider(const ScriptEffect& fx, const ImageView& image);
void carpet(const ScriptEffect& fx, const ImageView& image);
void voxel(const ScriptEffect& fx, const ImageView& image);
void glass(const ScriptEffect& fx, const ImageView& image);
void kaleidoscope(const ScriptEffect& fx, const ImageView& image);
void zoom(const ScriptEffect& fx, const ImageView& image);
void rotate(const ScriptEffect& fx, const ImageView& image);
void seamless(const ScriptEffect& fx, const ImageView& image);
void tilt(const ScriptEffect& fx, const ImageView& image);
void scratch(const ScriptEffect& fx, const ImageView& image);

// The filters.
void edge(const ScriptEffect& fx, const ImageView& image);
void emboss(const ScriptEffect& fx, const ImageView& image);
void maximum(const ScriptEffect& fx, const ImageView& image);
void minimum(const ScriptEffect& fx, const ImageView& image);
void bump(const ScriptEffect& fx, const ImageView& image);
void colorize(const ScriptEffect& fx, const ImageView& image);
