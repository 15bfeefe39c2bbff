/*
 * Shared steps that the effect recipes are built from: refreshing, premultiplying and loading the
 * IPL buffers into the current layer, merging, own-filter requests, scratch 24-bit buffers,
 * ImageMagick round trips, one-effect scripts and slider conversions. A recipe usually refreshes
 * the 32-bit source, works on image32 views sized by the call's width and height, and then loads
 * the source or destination buffer into the current layer. magick and isl run that whole sequence
 * for one call. The 24-bit path allocates both buffers on each call and frees them on the way out,
 * and premultiplied undoes premultiplication only when its step succeeds.
 */
#include "imaging/effects/vocabulary.h"

#include <algorithm>

#include "compose/layer_merge.h"
#include "core/engine_state.h"
#include "core/saturate.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/color_adjust.h"
#include "imaging/lib/convert.h"
#include "imaging/own_filters.h"
#include "layers/convert.h"
#include "layers/pixel_exchange.h"

// The call is not used; the engine's own source32 buffer is refilled at 32-bit pixel size.
void refresh(const EffectCall&) { refill_source_buffer(engine().ipl.source32, kIplBytes32); }

void premultiply(const EffectCall& c, Rgba32Pixel* buffer) { adjust_rgba32_pre_filter(buffer, c.width, c.height); }

void unpremultiply(const EffectCall& c, Rgba32Pixel* buffer) { adjust_rgba32_post_filter(buffer, c.width, c.height); }

void load(const EffectCall& c, const Rgba32Pixel* buffer)
{
    // With no current layer, nothing is loaded and the buffer is dropped.
    if (LayerSlot* slot = current_layer()) {
        // The layer's own size, but no further than the canvas the buffer covers.
        const Extent walk = walkable_extent(*slot);
        // Rows of the buffer are c.width × kIplBytes32 bytes apart, while the rectangle written is
        // the walkable extent from the origin.
        load_rgba32_rect(*slot, reinterpret_cast<const uint8_t*>(buffer), int64_t(c.width) * kIplBytes32, 0, 0, walk.width,
                         walk.height, true);
    }
}

void load24(const EffectCall& c, const uint8_t* buffer)
{
    if (LayerSlot* slot = current_layer())
        load_rgb24(*slot, buffer, c.width * kIplBytes24, true);
}

void merge(const EffectCall& c, Rgba32Pixel* buffer, int32_t mode, int32_t opacity)
{
    LayerSlot* slot = current_layer();
    if (!slot)
        return;
    // Mask and texture are applied to the buffer first, so the merge sees the already adjusted
    // pixels; the slot's lockAlpha decides whether alpha is kept.
    adjust_rgba32_by_mask_and_texture(buffer, 0, 0, c.width, c.height);
    MergeRGBA32IntoBuffer(buffer, *slot, mode, 0, opacity, slot->lockAlpha != 0);
}

void own(const EffectCall& c, const char* filter)
{
    OwnFilterRequest request;
    request.name = filter;
    // This form passes the p1..p6 values rather than the s sliders, together with all six flags,
    // both options and three colours.
    const int32_t sliders[6] = {c.p1, c.p2, c.p3, c.p4, c.p5, c.p6};
    const int32_t flags[6] = {c.flag1, c.flag2, c.flag3, c.flag4, c.flag5, c.flag6};
    for (int k = 0; k < 6; ++k) {
        request.sliders[k] = sliders[k];
        request.flags[k] = flags[k];
    }
    request.optionA = c.optionA;
    request.optionB = c.optionB;
    request.colors[0] = c.color0;
    request.colors[1] = c.color1;
    request.colors[2] = c.color2;
    own_filter_effect(request);
}

// Only two sliders, optionA and the keep flag are set; every other field of the request keeps its
// default.
void own(const EffectCall&, const char* filter, OwnCall call)
{
    OwnFilterRequest request;
    request.name = filter;
    request.keepDestination = call.keep ? 1 : 0;
    request.sliders[0] = call.a;
    request.sliders[1] = call.b;
    request.optionA = call.opt;
    own_filter_effect(request);
}

void with_24bit(const EffectCall& c, const Step24& step)
{
    with_24bit(c, step, [&](const uint8_t* result24) { load24(c, result24); });
}

void with_24bit(const EffectCall& c, const Step24& step, const Use24& use)
{
    // Both buffers go when the step is over, also when an allocation or the step throws.
    struct Buffers24 {
        IplBuffers& ipl;
        ~Buffers24()
        {
            free_ipl_buffer(ipl.source24);
            free_ipl_buffer(ipl.destination24);
        }
    } buffers{engine().ipl};
    // Buffers24 is built before either allocation, so both frees run even if an allocation or the
    // step throws.
    uint8_t* source = allocate_source_buffer(buffers.ipl.source24, kIplBytes24);
    uint8_t* destination = allocate_ipl_buffer(buffers.ipl.destination24, kIplBytes24);
    // If either allocation returns null, the step and use are skipped, and the destructor still
    // frees whatever was allocated.
    if (source && destination && step(packed_image(source, c.width, c.height, kIplBytes24),
                                      packed_image(destination, c.width, c.height, kIplBytes24)))
        use(destination);
}

void with_24bit_source(const EffectCall& c, const Step24InPlace& step)
{
    const uint8_t* changed = nullptr;
    with_24bit(
        c,
        [&](const ImageView& source24, const ImageView&) {
            // The step works in place on the source, so the result is taken from these recorded
            // source pixels and the destination buffer is ignored.
            changed = source24.pixels;
            return step(source24);
        },
        [&](const uint8_t*) { load24(c, changed); });
}

void magick(const EffectCall& c, const MagickOp& op)
{
    refresh(c);
    const WandPtr wand = new_wand();
    // Each link runs only if the one before it succeeded; any failure leaves the layer untouched.
    if (wand && constitute_rgba(wand.get(), image32(c, c.source)) && op(wand.get()) &&
        export_rgba(wand.get(), image32(c, c.destination)))
        load(c, c.destination);
}

EffectScript one_effect_script(int32_t effect, const ScriptSlots& slots)
{
    EffectScript script;
    // Values are given to the index of the effect just added; each value is saturated to int
    // first.
    const int32_t index = add_script_effect(script, effect);
    for (const auto& [slot, value] : slots)
        set_script_effect_value(script, index, slot, saturating_int(value));
    return script;
}

bool run_script_on(const EffectCall& c, const EffectScript& script, Rgba32Pixel* buffer)
{
    const ImageView view = image32(c, buffer);
    // Red and blue are swapped before the script runs and swapped back afterwards even when it
    // fails; an empty script returns false without running.
    swap_red_blue(view, view);
    const bool done = !script.effects.empty() && run_effect_script(script, view);
    swap_red_blue(view, view);
    return done;
}

void isl(const EffectCall& c, int32_t effect, const ScriptSlots& slots)
{
    if (run_script_on(c, one_effect_script(effect, slots), c.source))
        load(c, c.source);
}

int32_t canvas_bounded(const EffectCall& c, double pixels)
{
    // The result is held to 0..the longer canvas side, for example 0..800 on an 800×600 canvas.
    return bounded_int(pixels, 0, std::max(c.width, c.height));
}

double canvas_bounded_real(const EffectCall& c, double pixels)
{
    return std::clamp(pixels, 0.0, double(std::max(c.width, c.height)));
}

ImageView image32(const EffectCall& c, Rgba32Pixel* buffer) { return packed_image(buffer, c.width, c.height, kIplBytes32); }

// Slider values of 0, 50 and 100 give factors of −2, 1 and 2; the two slopes meet at 1 when x is
// 50.
float saturation_factor(float x) { return x > 50 ? (x - 50) * 0.02f * 2 + 1 : x * 0.02f * 3 - 2; }

bool sat(const EffectCall& c, float x, Rgba32Pixel* buffer)
{
    return modify_saturation(image32(c, buffer), saturation_factor(x));
}

bool premultiplied(const EffectCall& c, Rgba32Pixel* from, Rgba32Pixel* to, const std::function<bool()>& step)
{
    premultiply(c, from);
    const bool done = step();
    // On failure neither buffer is unpremultiplied, so `from` keeps its premultiplied values.
    if (done)
        unpremultiply(c, to);
    return done;
}

// With the factor 2.559, 100 gives 255.9 and so reaches the top byte; 50 gives 127.95. Results are
// held to 0..255.
int32_t slider_byte(float s) { return bounded_int(s * 2.559, 0, 255); }
