#include "brush/blend_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"

void set_blend_buffer_count(int32_t count)
{
    guarded_void("SetBlendBufferCount Excpt", [&] {
        auto& e = engine();
        auto& bb = e.blendBuffers;
        count = std::clamp(count, 0, kBlendBuffers);
        if (count != bb.count) {
            for (auto& buffer : bb.buffers) {
                heap_free(buffer.pixels);
                buffer.pixels = nullptr;
            }
            const int64_t side = std::max(e.canvas.maxBrush, 0);
            for (int32_t i = 0; i < count; ++i) {
                uint16_t* pixels = x_NewShortUndoReduce(4 * side * side);
                if (!pixels)
                    throw std::bad_alloc();
                std::memset(pixels, 0, size_t(8 * side * side));
                bb.buffers[i].pixels = reinterpret_cast<Rgba64Pixel*>(pixels);
                bb.buffers[i].rowLength = static_cast<int32_t>(4 * side);
            }
            bb.count = count;
        }
        bb.selected = 0;
    });
}
