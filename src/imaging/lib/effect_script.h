#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "imaging/lib/image.h"

// Effect scripts: a list of numbered effects, each with numbered value slots, run in order over
// a 32-bit RGBA image. A script comes from a text file (whose header also gives the size of the
// image it renders) or is built in place. The file format is described in README.md.
//
// A script is a plain value: making one starts a use of the script engine and dropping it ends
// that use, so there is nothing to initialise or finish and no state shared between scripts.

constexpr int32_t kEffectSlots = 20;
constexpr int32_t kMaxScriptEffects = 64;
constexpr int32_t kMaxScriptSide = 10000;

// The effects the engine knows; README.md ("Effect scripts") gives each one's slots.
enum ScriptEffectId : int32_t {
    kEffectLines = 1,
    kEffectCircles = 2,
    kEffectRectangles = 3,
    kEffectSplines = 4,
    kEffectPlasma = 5,
    kEffectTwirl = 6,
    kEffectPerlin = 11,
    kEffectSineDistortion = 13,
    kEffectWaves = 16,
    kEffectDivider = 17,
    kEffectCarpet = 18,
    kEffectEdge = 19,
    kEffectBlobs = 20,
    kEffectNoise = 21, // generator: grey noise in cells, tinted by a colour
    kEffectVoxel = 22,
    kEffectEmboss = 23, // relief lit from an angle and elevation, the picture's grey as height
    kEffectSinePlasma = 24,
    kEffectMaximum = 25,
    kEffectMinimum = 26,
    kEffectBump = 27,
    kEffectColorize = 28,
    kEffectWorms = 37,
    kEffectGlass = 39,
    kEffectPattern = 42,
    kEffectPoints = 43,
    kEffectKaleidoscope = 49,
    kEffectZoom = 50,
    kEffectRotate = 51, // rotation about the centre, keeping the image size
    kEffectSeamless = 52,
    kEffectTilt = 54,
    kEffectFractalPlasma = 55,
    kEffectScratch = 56,
    kEffectTrees = 58,
    kEffectFibers = 59,
};

struct ScriptEffect {
    int32_t id = 0;
    std::array<double, kEffectSlots> values{};
};

struct ScriptHeader {
    int32_t width = 0;
    int32_t height = 0;
};

struct EffectScript {
    ScriptHeader header; // the size of the image the script renders; 0 x 0 when built in place
    std::vector<ScriptEffect> effects;
};

// Loads a script file; false (and `script` untouched) when the file is missing, not a script,
// or malformed.
bool load_effect_script(const char* path, EffectScript& script);

// Writes a script with a header (one `effect` line each, the slots that are not 0) so that
// loading the file gives the same script; false when the header's size or an effect is not one
// a file may hold, or the file cannot be written.
bool write_effect_script(const char* path, const EffectScript& script);

// Reads only the size a script file renders; false when the file is not a valid script.
bool read_effect_script_header(const char* path, ScriptHeader& header);

// Adds an effect with all values 0; returns its index, or -1 for an unknown effect or a full
// script.
int32_t add_script_effect(EffectScript& script, int32_t effectId);

// Sets value `slot` of effect `index`; false when either is out of range.
bool set_script_effect_value(EffectScript& script, int32_t index, int32_t slot, double value);

// Renders the script into a cleared image of the header's size (transparent black before the
// first effect). False when the image is not a valid 4-byte image of that size.
bool render_effect_script(const EffectScript& script, const ImageView& image);

// Runs the script's effects over an existing 4-byte image in place, same size. False when the
// image is not a valid 4-byte image.
bool run_effect_script(const EffectScript& script, const ImageView& image);
