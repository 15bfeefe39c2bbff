/*
 * Keeps the selection plane in the engine state; mask_view pairs it with the canvas size, not the
 * size it was allocated with.
 */
#include "mask/mask.h"

#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"

void allocate_mask_plane(int32_t width, int32_t height)
{
    free_mask_plane();
    const size_t bytes = size_t(width) * size_t(height) * sizeof(uint16_t);
    auto* plane = static_cast<uint16_t*>(heap_alloc(bytes));
    // Bytes of 0xFF make every value 65535, fully selected; a failed allocation stores a null
    // plane.
    if (plane)
        std::memset(plane, 0xFF, bytes);
    engine().selection.plane = plane;
}

void free_mask_plane()
{
    heap_free(engine().selection.plane);
    engine().selection.plane = nullptr;
}

MaskView mask_view()
{
    const auto& e = engine();
    if (!e.selection.plane)
        return {};
    return {e.selection.plane, e.canvas.width, e.canvas.height};
}
