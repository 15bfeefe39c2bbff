#include "brush/shape.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/parallel.h"

void allocate_shape_buffer(int32_t maxBrush)
{
    free_shape_buffer();
    const size_t side = maxBrush < 0 ? 0 : size_t(maxBrush);
    engine().brushShape.shape = static_cast<uint16_t*>(heap_alloc(side * side * sizeof(uint16_t)));
}

void build_brush_shape(const char*, int32_t)
{
    // The shape builder itself arrives with the brush-shape work; until then the shape buffer
    // keeps whatever it holds.
}

void free_shape_buffer()
{
    heap_free(engine().brushShape.shape);
    engine().brushShape.shape = nullptr;
}

void free_loaded_shape()
{
    auto& loaded = engine().brushShape.loaded;
    heap_free(loaded.pixels);
    loaded.pixels = nullptr;
    loaded.width = loaded.height = 0;
}

bool create_texture(int32_t layer)
{
    return guarded("CreateTexture Excpt", false, [&] {
        auto& e = engine();
        const LayerSlot* slot = existing_layer(layer);
        if (!slot)
            return false;
        const int32_t w = e.canvas.width, h = e.canvas.height;
        if (!e.brushShape.texture)
            e.brushShape.texture = x_NewCharUndoReduce(int64_t(w) * h);
        uint8_t* plane = e.brushShape.texture;
        if (!plane)
            return false;
        const Extent ext = walkable_extent(*slot);
        // Canvas pixels the layer does not cover take the weakest texture value.
        parallel_rows(h, int64_t(w) * h, kCanvasParallelArea, [&](int32_t y) {
            uint8_t* out = plane + int64_t(y) * w;
            const int32_t covered = y < ext.height ? ext.width : 0;
            const Rgba64Pixel* row = slot->pixels + int64_t(y) * slot->width;
            for (int32_t x = 0; x < covered; ++x) {
                const int32_t t = (row[x].c[0] + row[x].c[1] + row[x].c[2]) / 768;
                out[x] = static_cast<uint8_t>(std::clamp(t, 4, 250));
            }
            std::fill(out + covered, out + w, uint8_t(4));
        });
        return true;
    });
}

void delete_texture()
{
    heap_free(engine().brushShape.texture);
    engine().brushShape.texture = nullptr;
}
