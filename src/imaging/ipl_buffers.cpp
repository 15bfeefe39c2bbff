#include "imaging/ipl_buffers.h"

#include "core/alloc.h"
#include "core/engine_state.h"

void free_ipl_buffer(IplBuffer& buffer)
{
    heap_free(buffer.data);
    buffer.data = nullptr;
    buffer.size = 0;
}

void free_effect_buffers()
{
    auto& ipl = engine().ipl;
    free_ipl_buffer(ipl.source32);
    free_ipl_buffer(ipl.destination32);
    free_ipl_buffer(ipl.source24);
    free_ipl_buffer(ipl.destination24);
}

uint8_t* current_ipl_pixels(const IplBuffer& buffer, int32_t bytesPerPixel)
{
    const auto& canvas = engine().canvas;
    if (canvas.width <= 0 || canvas.height <= 0)
        return nullptr;
    return buffer.size == int64_t(canvas.width) * canvas.height * bytesPerPixel ? buffer.data : nullptr;
}
