#include "imaging/ipl_buffers.h"

#include <cstring>
#include <iterator>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "layers/pixel_exchange.h"
#include "mask/mask_apply.h"

namespace {
int64_t canvas_bytes(int32_t bytesPerPixel)
{
    const auto& canvas = engine().canvas;
    return int64_t(canvas.width) * canvas.height * bytesPerPixel;
}
} // namespace

uint8_t* current_ipl_pixels(const IplBuffer& buffer, int32_t bytesPerPixel)
{
    // A buffer from before a resize would be overrun by loops over the new canvas.
    return buffer.data && buffer.size == canvas_bytes(bytesPerPixel) ? buffer.data : nullptr;
}

uint8_t* allocate_ipl_buffer(IplBuffer& buffer, int32_t bytesPerPixel)
{
    if (uint8_t* pixels = current_ipl_pixels(buffer, bytesPerPixel))
        return pixels;
    free_ipl_buffer(buffer);
    const int64_t bytes = canvas_bytes(bytesPerPixel);
    uint8_t* pixels = x_NewCharUndoReduce(bytes);
    if (!pixels)
        return nullptr;
    // Zeroed, so a buffer read before anything was written to it gives no stale heap memory.
    std::memset(pixels, 0, size_t(bytes));
    buffer.data = pixels;
    buffer.size = bytes;
    return pixels;
}

uint8_t* allocate_source_buffer(IplBuffer& buffer, int32_t bytesPerPixel)
{
    uint8_t* pixels = allocate_ipl_buffer(buffer, bytesPerPixel);
    refill_source_buffer(buffer, bytesPerPixel);
    return pixels;
}

void refill_source_buffer(const IplBuffer& buffer, int32_t bytesPerPixel)
{
    uint8_t* pixels = current_ipl_pixels(buffer, bytesPerPixel);
    const LayerSlot* slot = current_layer();
    if (!pixels || !slot)
        return;
    // A layer smaller than the canvas fills its corner only: the rest of the copy is transparent,
    // not what an earlier, larger layer left in a kept block.
    if (!covers_canvas(*slot))
        std::memset(pixels, 0, size_t(buffer.size));
    const int32_t stride = engine().canvas.width * bytesPerPixel;
    if (bytesPerPixel == kIplBytes32)
        get_rgba32(*slot, pixels, stride);
    else
        get_rgb24(*slot, pixels, stride);
}

void set_ipl_buffer32(const IplBuffer& buffer, const uint8_t* picture)
{
    if (uint8_t* pixels = current_ipl_pixels(buffer, kIplBytes32); pixels && picture)
        std::memcpy(pixels, picture, size_t(buffer.size));
}

void apply_mask_to_source32()
{
    auto& e = engine();
    if (uint8_t* pixels = current_ipl_pixels(e.ipl.source32, kIplBytes32); pixels && e.selection.active)
        apply_mask_to_alpha(reinterpret_cast<Rgba32Pixel*>(pixels));
}

IplBuffer* work_buffer(int32_t index)
{
    auto& work = engine().ipl.work;
    return index >= 0 && index < int32_t(std::size(work)) ? &work[index] : nullptr;
}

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
