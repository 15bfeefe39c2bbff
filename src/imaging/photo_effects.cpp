/*
 * Runs effect steps over the engine's packed 32-bit working buffers. The hue, saturation and
 * lightness or value steps convert each pixel to a colour model and back, row by row, shifting the
 * three values. The bump step turns a bump picture into a grey plane, displaces source into
 * destination through it, then un-premultiplies the destination and loads it into the layer. Photo
 * Pop chains a 24-bit sharpen, the own Hyper Contrast filter and a saturation step, loading into
 * the layer after each one and reading it back with refresh before the next.
 */
#include "imaging/photo_effects.h"

#include <cmath>
#include <vector>

#include "compose/color_models.h"
#include "core/engine_state.h"
#include "core/saturate.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/ipl_buffers.h"
#include "imaging/script_tiles.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/sharpen.h"
#include "imaging/lib/transform.h"
#include "layers/pixel_exchange.h"

// Source and destination come from the engine's IPL slots and the size from the canvas; only two
// non-null pointers count as success.
bool working_buffers_call(EffectCall& c)
{
    EngineState& e = engine();
    c.source = reinterpret_cast<Rgba32Pixel*>(current_ipl_pixels(e.ipl.source32, kIplBytes32));
    c.destination = reinterpret_cast<Rgba32Pixel*>(current_ipl_pixels(e.ipl.destination32, kIplBytes32));
    c.width = e.canvas.width;
    c.height = e.canvas.height;
    return c.source && c.destination;
}

// ---- HSL and HSV adjustment ---------------------------------------------------------------

namespace {
// A hue moved by a shift of any size, back in 0..360.
double shifted_hue(double hue, int32_t shift)
{
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by 360: hue 30
    // shifted by -100 gives -70, then 290.
    const double h = std::fmod(hue + shift, 360.0);
    return h < 0 ? h + 360.0 : h;
}

// 0.8 shifted by 30 percent reaches 1.1 and is clamped to 1.
double shifted_fraction(double v, int32_t percent) { return std::clamp(v + percent * 0.01, 0.0, 1.0); }

template <typename ToModel, typename FromModel>
void adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                   int32_t thirdShift, ToModel to, FromModel from)
{
    if (!buffer || width <= 0 || height <= 0)
        return;
    // Each row call writes only row y, so rows share no pixels.
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        Rgba32Pixel* p = buffer + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x, ++p) {
            double h = 0, s = 0, third = 0;
            to(p->c[0], p->c[1], p->c[2], h, s, third);
            // Equal channels are grey whatever hue the conversion reports: greys stay grey.
            const bool grey = p->c[0] == p->c[1] && p->c[1] == p->c[2];
            // Hue and saturation 0 make the model give back equal channels.
            h = grey ? 0.0 : shifted_hue(h, hueShift);
            s = grey ? 0.0 : shifted_fraction(s, satShift);
            from(h, s, shifted_fraction(third, thirdShift), p->c[0], p->c[1], p->c[2]);
        }
    });
}
} // namespace

void hsl_adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                       int32_t lightShift)
{
    adjust_buffer(buffer, width, height, hueShift, satShift, lightShift, RgbToHsl, HslToRgb);
}

void hsv_adjust_buffer(Rgba32Pixel* buffer, int32_t width, int32_t height, int32_t hueShift, int32_t satShift,
                       int32_t valueShift)
{
    adjust_buffer(buffer, width, height, hueShift, satShift, valueShift, RgbToHsv, HsvToRgb);
}

// ---- Displacement bump --------------------------------------------------------------------

bool displacement_bump(const EffectCall& c, const uint8_t* bumpRgba32, double amount, uint32_t fillColour)
{
    if (!c.source || !c.destination || !bumpRgba32 || c.width <= 0 || c.height <= 0)
        return false;
    // A zeroed grey plane of the bump picture, one byte per pixel, drives the displacement.
    std::vector<uint8_t> plane(size_t(c.width) * size_t(c.height));
    const ImageView planeView = packed_image(plane.data(), c.width, c.height, 1);
    rgb_to_grey8(packed_image(const_cast<uint8_t*>(bumpRgba32), c.width, c.height, kIplBytes32), planeView);
    TransformSet set;
    // If building or running the transform fails, false returns before the destination is loaded.
    if (!add_bump_displacement_transform(set, c.width, c.height, amount, planeView) ||
        !process_transforms(set, image32(c, c.source), image32(c, c.destination), kEdgeBackground, fillColour))
        return false;
    unpremultiply(c, c.destination);
    load(c, c.destination);
    return true;
}

bool displacement_bump_from_script(const EffectCall& c, const char* scriptPath, double amount, bool randomOffset,
                                   uint32_t fillColour)
{
    if (!c.source || !c.destination)
        return false;
    ScriptTile tile;
    // `who` names the caller in the last-error text, as in "IPLDisplacementBumpISLFile: effect
    // script too large".
    if (!render_script_tile(scriptPath, c.width, c.height, "IPLDisplacementBumpISLFile", tile))
        return false;
    std::vector<uint8_t> block(size_t(c.width) * size_t(c.height) * 4);
    const ImageView blockView = packed_image(block.data(), c.width, c.height, kIplBytes32);
    int32_t x0 = 0, y0 = 0;
    tile_start(tile, randomOffset, x0, y0);
    lay_tile(tile.view(), blockView, x0, y0);
    // Tile copies start at (x0, y0) and repeat across the canvas, and then every alpha is set to
    // 255.
    make_opaque(blockView);
    return displacement_bump(c, block.data(), amount, fillColour);
}

// ---- Photo Pop ----------------------------------------------------------------------------

bool photo_pop(const EffectCall& c, int32_t contrast, double saturation, bool extraContrast)
{
    if (!c.source || !c.destination || !current_layer())
        return false;
    with_24bit(c, [](const ImageView& source24, const ImageView& destination24) {
        return sharpen_3x3(source24, destination24, 5, 7);
    });
    if (extraContrast) {
        own(c, "Hyper Contrast", {.a = 1});
        load(c, c.destination);
    }
    // The contrast works on the sharpened layer: without this read it would start again from
    // the picture before the sharpen and throw the sharpen away.
    refresh(c);
    own(c, "Hyper Contrast", {.a = contrast});
    load(c, c.destination);
    // Reading the layer back is the recipe's "refresh" and "read" at once.
    refresh(c);
    // Saturation works in the source buffer just refreshed from the layer, and that same buffer is
    // then loaded.
    if (!sat(c, saturating_float(saturation), c.source))
        return false;
    load(c, c.source);
    return true;
}
