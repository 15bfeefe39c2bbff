// Pick-up buffers: count and selection, copy and mix from the canvas's planes, tint, clear,
// fill and filter.
#include "zepcore.h"

#include "brush/blend_buffer.h"
#include "core/engine_state.h"
#include "exports/arguments.h"
#include "layers/pixel_exchange.h"
#include "layers/sampling.h"

namespace {
// Reads go through engine_read here, whereas the alpha exports use engine() for the same back
// buffer.
PickPlane current_plane() { return layer_plane(current_layer()); }
PickPlane numbered_plane(int32_t layer) { return layer_plane(existing_layer(layer)); }
PickPlane back_buffer_plane() { return canvas_plane(engine_read().undo.backBuffer.pixels); }
// The trace layer is layer 0; without pixels the plane is empty and nothing is picked up.
PickPlane trace_plane() { return numbered_plane(0); }
// The stroke so far when a paint layer exists, else the layer beneath it.
PickPlane surface_plane()
{
    const LayerSlot& paint = engine_read().layers.paint;
    // Only MixBlendBufferSurface uses this; CopyBlendBufferSurface always picks from the current
    // layer, even during a stroke.
    return paint.pixels ? layer_plane(&paint) : current_plane();
}
} // namespace

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_SetBlendBufferCount(int32_t count) { set_blend_buffer_count(count); }

// Returns whatever select_blend_buffer gives for index, passed straight back to the host.
ZEP_EXPORT void* ZEP_API ZEP_SelectBlendBuffer(int32_t index) { return select_blend_buffer(index); }

// ---- Copy ----

ZEP_EXPORT void ZEP_API ZEP_DoCopyBlendBuffer(int32_t x, int32_t y, const void* plane, int32_t strength, uint8_t flag)
{
    // Any nonzero flag byte means true; the layer, under-layer and trace copies always pass false.
    copy_blend_buffer(x, y, canvas_plane(plane), strength, flag != 0);
}

ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferSurface(int32_t x, int32_t y, int32_t strength, uint8_t flag)
{
    copy_blend_buffer(x, y, current_plane(), strength, flag != 0);
}

ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferLayer(int32_t layer, int32_t x, int32_t y, int32_t strength)
{
    copy_blend_buffer(x, y, numbered_plane(layer), strength, false);
}

ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferUnderLayer(int32_t x, int32_t y, int32_t strength)
{
    copy_blend_buffer(x, y, back_buffer_plane(), strength, false);
}

ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferHistory(int32_t x, int32_t y, int32_t strength)
{
    // History is the same as UnderLayer: both read the undo back buffer, with no undo_can_undo
    // check as ZEP_GetColorAtHistory has.
    ZEP_CopyBlendBufferUnderLayer(x, y, strength);
}

ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferTrace(int32_t x, int32_t y, int32_t strength)
{
    copy_blend_buffer(x, y, trace_plane(), strength, false);
}

ZEP_EXPORT void ZEP_API ZEP_DoCopyBlendBufferMask(int32_t x, int32_t y, int32_t strength)
{
    copy_blend_buffer_mask(x, y, strength);
}

// ---- Mix ----

ZEP_EXPORT void ZEP_API ZEP_DoMixBlendBuffer(int32_t x, int32_t y, const void* plane, int32_t strength)
{
    mix_blend_buffer(x, y, canvas_plane(plane), strength);
}

ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferSurface(int32_t x, int32_t y, int32_t strength)
{
    mix_blend_buffer(x, y, surface_plane(), strength);
}

ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferLayer(int32_t layer, int32_t x, int32_t y, int32_t strength)
{
    mix_blend_buffer(x, y, numbered_plane(layer), strength);
}

ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferUnderLayer(int32_t x, int32_t y, int32_t strength)
{
    mix_blend_buffer(x, y, back_buffer_plane(), strength);
}

ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferHistory(int32_t x, int32_t y, int32_t strength)
{
    ZEP_MixBlendBufferUnderLayer(x, y, strength);
}

ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferTrace(int32_t x, int32_t y, int32_t strength)
{
    mix_blend_buffer(x, y, trace_plane(), strength);
}

// ---- Colour and whole-buffer operations ----

ZEP_EXPORT void ZEP_API ZEP_DoColorBlendBuffer(int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2, int32_t,
                                               int32_t strength)
{
    // The sixth argument is ignored; each colour argument keeps its low byte, so 256 gives 0.
    tint_blend_buffer(x, y, colour_of(c0, c1, c2), strength);
}

ZEP_EXPORT void ZEP_API ZEP_ClearBlendBuffer(void) { clear_blend_buffer(); }

// hi x 256 + lo keeps only lo in its low byte.
ZEP_EXPORT void ZEP_API ZEP_FillBlendBuffer(int32_t, int32_t, int32_t, int32_t lo)
{
    // The first three arguments are ignored: lo = 0x1FF fills with 0xFF.
    fill_blend_buffer(static_cast<uint8_t>(lo));
}

// kind and percent go to filter_blend_buffer unchanged.
ZEP_EXPORT void ZEP_API ZEP_FilterBlendBuffer(int32_t kind, int32_t percent) { filter_blend_buffer(kind, percent); }

} // extern "C"
