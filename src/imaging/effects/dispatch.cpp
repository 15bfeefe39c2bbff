// The effect dispatcher: the derived values, the one recipe the name picks, and the finish
// every call that finds its working buffers gets.
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/rng.h"
#include "imaging/effects/effect_call.h"
#include "imaging/effects/effect_table.h"
#include "imaging/ipl_buffers.h"
#include "undo/undo.h"

namespace {
EffectCall derived_call(const EffectArgs& a)
{
    EffectCall c;
    c.name = a.name;
    c.seed = a.seed != 0 ? a.seed : rng_next() % 32767;
    float* s[6] = {&c.s1, &c.s2, &c.s3, &c.s4, &c.s5, &c.s6};
    int32_t* p[6] = {&c.p1, &c.p2, &c.p3, &c.p4, &c.p5, &c.p6};
    uint8_t* flag[6] = {&c.flag1, &c.flag2, &c.flag3, &c.flag4, &c.flag5, &c.flag6};
    for (int k = 0; k < 6; ++k) {
        *s[k] = static_cast<float>(a.sliders[k] * 0.1f);
        *p[k] = a.sliders[k];
        *flag[k] = static_cast<uint8_t>(a.flags[k]);
    }
    c.optionA = a.optionA;
    c.optionB = a.optionB;
    c.color0 = a.colors[0];
    c.color1 = a.colors[1];
    c.color2 = a.colors[2];
    c.packedColour = (a.colors[0] & 0xFF) | (a.colors[1] & 0xFF) << 8 | (a.colors[2] & 0xFF) << 16;
    c.text = a.text;
    return c;
}

// Temporaries are released by their owners as each recipe returns; the 24-bit pair lives
// only inside one call, and the whole canvas counts as changed for the next undo record.
void finish()
{
    IplBuffers& ipl = engine().ipl;
    free_ipl_buffer(ipl.source24);
    free_ipl_buffer(ipl.destination24);
    undo_set_dirty_whole_canvas();
}
} // namespace

int32_t image_process(const EffectArgs& args) { return run_effect(args, find_effect(args.name)); }

int32_t run_effect(const EffectArgs& args, const NamedEffect* effect)
{
    EffectCall c = derived_call(args);
    EngineState& e = engine();
    c.source = reinterpret_cast<Rgba32Pixel*>(current_ipl_pixels(e.ipl.source32, kIplBytes32));
    c.destination = reinterpret_cast<Rgba32Pixel*>(current_ipl_pixels(e.ipl.destination32, kIplBytes32));
    if (!c.source || !c.destination)
        return 0;
    c.width = e.canvas.width;
    c.height = e.canvas.height;
    if (effect && effect->run)
        guarded_inner("IPLImageProc Excpt", [&] { effect->run(c); });
    finish();
    return 1;
}
