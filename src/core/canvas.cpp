#include "core/canvas.h"

#include <algorithm>

#include "brush/blend_buffer.h"
#include "brush/dab.h"
#include "brush/shape.h"
#include "compose/render.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "layers/layer_table.h"
#include "mask/mask.h"
#include "undo/undo.h"

namespace {
constexpr int32_t kFallbackCanvasSide = 100;

void store_geometry(void* owner, int32_t width, int32_t height)
{
    auto& canvas = engine().canvas;
    canvas.owner = owner;
    canvas.width = checked_canvas_size(width);
    canvas.height = checked_canvas_size(height);
}

void store_brush_geometry(int32_t maxBrush, int32_t reserved)
{
    auto& canvas = engine().canvas;
    canvas.rowLength = canvas.width * 4;
    canvas.maxBrush = checked_max_brush(maxBrush);
    canvas.reserved = reserved;
    canvas.maxBrush4 = canvas.maxBrush * 4;
}

void reset_view()
{
    auto& view = engine().view;
    view.zoomIn = 1;
    view.zoomOut = 1.0f;
    view.offsetX = 0;
    view.offsetY = 0;
}

// The back buffer holds a canvas-sized copy of the current layer and of the mask.
void allocate_undo_back_buffer(int32_t width, int32_t height)
{
    auto& back = engine().undo.backBuffer;
    undo_free_back_buffer();
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels * sizeof(Rgba64Pixel) > UINT32_MAX)
        return;
    back.pixels = static_cast<Rgba64Pixel*>(heap_alloc(pixels * sizeof(Rgba64Pixel)));
    back.mask = static_cast<uint16_t*>(heap_alloc(pixels * sizeof(uint16_t)));
}

// Steps shared by creation and resizing: buffers sized by the canvas and the brush.
void build_canvas_buffers()
{
    auto& e = engine();
    const int32_t w = e.canvas.width, h = e.canvas.height;
    allocate_dab_buffers(e.canvas.maxBrush);
    allocate_shape_buffer(e.canvas.maxBrush);
    set_blend_buffer_count(1);
    allocate_mask_plane(w, h);
    e.selection.strideBytes = w * 2;
    e.selection.active = 1;
}

void build_history_and_tables()
{
    auto& e = engine();
    const int32_t w = e.canvas.width, h = e.canvas.height;
    allocate_undo_back_buffer(w, h);
    undo_clear();
    e.undo.memoryInUse = static_cast<int32_t>(int64_t(w) * h * 10 / 1024);
    make_noise_table(e.gritA, 255, kGritTableLength);
    make_noise_table(e.gritB, 254, kGritTableLength);
}

// What resizing and deletion free: every canvas-sized buffer that is not a layer.
void free_canvas_buffers()
{
    auto& e = engine();
    free_mask_plane();
    delete_texture();
    undo_free_back_buffer();
    e.undo.backBuffer.maskFlag = e.selection.active;
    e.undo.backBuffer.left = e.undo.backBuffer.top = e.undo.backBuffer.right = e.undo.backBuffer.bottom = 0;
    for (int i = 0; i < kUndoRecords; ++i) {
        undo_free_record(e.undo.records[i], e.selection.active);
        e.undo.layerOf[i] = 0;
    }
    undo_clear();
    e.undo.memoryInUse = 0;
    set_blend_buffer_count(0);
    delete_paint_layer();
    free_shape_buffer();
    free_loaded_shape();
    free_dab_buffers();
    free_effect_buffers();
}
} // namespace

int32_t checked_canvas_size(int32_t size)
{
    return (size < 0 || size > kMaxCanvasSide) ? kFallbackCanvasSide : size;
}

int32_t checked_max_brush(int32_t maxBrush) { return std::clamp(maxBrush, 0, kMaxCanvasSide); }

void create_image(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved)
{
    auto& e = engine();
    store_geometry(owner, width, height);
    store_brush_geometry(maxBrush, reserved);
    reset_view();
    for (auto& slot : e.layers.slots) {
        heap_free(slot.pixels);
        slot.pixels = nullptr;
    }
    e.layers.current = nullptr;
    // A texture plane of an earlier canvas has that canvas's size.
    delete_texture();
    build_canvas_buffers();
    e.tracing.mode = 0;
    e.tracing.layer = &e.layers.slots[0];
    build_history_and_tables();
    // A new canvas starts without effect buffers; those of an earlier one are released, not lost.
    free_effect_buffers();
}

void new_size(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved)
{
    store_geometry(owner, width, height);
    free_canvas_buffers();
    store_brush_geometry(maxBrush, reserved);
    reset_view();
    build_canvas_buffers();
    engine().tracing.mode = 0; // the trace layer itself stays as the host chose it
    build_history_and_tables();
}

void delete_image()
{
    drop_display_composite();
    free_canvas_buffers();
    for (int32_t layer = 0; layer < kLayerCount; ++layer)
        delete_layer(layer);
}
