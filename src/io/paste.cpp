/*
 * Pastes the staged picture through a full-canvas 32-bit scratch buffer taken from the engine's
 * tool source. The picture is overlaid at the offset, and the layer is reloaded from the buffer
 * only when the overlay succeeds. The buffer is freed either way, and the staging picture is left
 * as it was.
 */
#include "io/paste.h"

#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/overlay.h"
#include "layers/pixel_exchange.h"

bool paste_staged_picture(int32_t x, int32_t y, bool centre)
{
    EngineState& state = engine();
    const StagingPicture& staged = state.staging;
    LayerSlot* slot = current_layer();
    if (!slot || !staged.pixels)
        return false;
    IplBuffer& copy = state.ipl.toolSource;
    uint8_t* pixels = allocate_source_buffer(copy, kIplBytes32);
    if (!pixels)
        return false;
    // Halves round down, so a 5 x 3 picture centred at (10, 10) goes to (8, 9).
    if (centre) {
        x -= staged.width / 2;
        y -= staged.height / 2;
    }
    const int32_t width = state.canvas.width, height = state.canvas.height;
    const bool laid = overlay_image(packed_image(staged.pixels, staged.width, staged.height, 4),
                                    packed_image(pixels, width, height, 4), x, y, 1.0, true);
    if (laid) {
        const Extent e = walkable_extent(*slot);
        load_rgba32_rect(*slot, pixels, int64_t(width) * 4, 0, 0, e.width, e.height, true);
    }
    free_ipl_buffer(copy);
    return laid;
}
