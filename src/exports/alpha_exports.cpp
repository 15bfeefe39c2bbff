// Alpha operations, the tracing switch, colour pickers, 16-bit reads and the three-point spline.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "exports/arguments.h"
#include "layers/alpha_ops.h"
#include "layers/pixel_exchange.h"
#include "layers/sampling.h"
#include "layers/spline.h"
#include "undo/undo.h"

namespace {
// Canvas-sized host buffers are walked over the canvas.
template <typename Op, typename... Args>
void on_canvas_buffer(Op op, void* buffer, Args... args)
{
    // The op receives the buffer, then the canvas width and height, then any extra arguments (a
    // colour for key_out_rgba32_colour), so a host buffer passed here must hold at least width x
    // height pixels of the current canvas.
    const CanvasGeometry& canvas = engine().canvas;
    op(rgba32(buffer), canvas.width, canvas.height, args...);
}

// Each helper turns one source into a PickPlane so the RGBA and colour pickers below share rgba_at
// and colour_at; the trace plane here reads engine().tracing.layer directly.
PickPlane current_plane() { return layer_plane(current_layer()); }
// The undo back buffer is raw canvas pixels, so it goes through canvas_plane like a host pointer
// rather than through layer_plane.
PickPlane back_buffer_plane() { return canvas_plane(engine().undo.backBuffer.pixels); }
PickPlane trace_plane() { return layer_plane(engine().tracing.layer); }
PickPlane paint_plane() { return layer_plane(&engine().layers.paint); }
PickPlane numbered_plane(int32_t layer) { return layer_plane(existing_layer(layer)); }
} // namespace

extern "C" {

// ---- Tracing and alpha operations ----

ZEP_EXPORT int32_t ZEP_API ZEP_SetTracingMode(int32_t flag) { return set_tracing_mode(static_cast<uint8_t>(flag)); }

// A layer number that names no existing layer does nothing; the work runs inside guarded_void
// under the tag given.
ZEP_EXPORT void ZEP_API ZEP_InvertAlpha(int32_t layer)
{
    guarded_void("InvertAlpha Excpt", [&] {
        if (LayerSlot* slot = existing_layer(layer))
            invert_layer_alpha(*slot);
    });
}

ZEP_EXPORT void ZEP_API ZEP_InvertAlpha_RGBA32(void* buffer)
{
    // Unlike SetColorAlphaRGBABuf, no size is passed, so the buffer is walked with the canvas's
    // width and height.
    guarded_void("InvertAlpha_RGBA32 Excpt", [&] { on_canvas_buffer(invert_rgba32_alpha, buffer); });
}

ZEP_EXPORT void ZEP_API ZEP_SetLayerAlpha(int32_t layer, int32_t value)
{
    guarded_void("SetLayerAlpha Excpt", [&] {
        if (LayerSlot* slot = existing_layer(layer))
            set_layer_alpha(*slot, static_cast<uint16_t>(value));
    });
}

ZEP_EXPORT void ZEP_API ZEP_NormalizeLayerAlpha(int32_t layer)
{
    guarded_void("NormalizeLayerAlpha Excpt", [&] {
        if (LayerSlot* slot = existing_layer(layer))
            normalize_layer_alpha(*slot);
    });
}

ZEP_EXPORT void ZEP_API ZEP_SetColorAlpha(int32_t c0, int32_t c1, int32_t c2)
{
    guarded_void("SetColorAlpha Excpt", [&] {
        // Acts on the current layer only; with no current layer nothing changes.
        if (LayerSlot* slot = current_layer())
            set_colour_of_transparent(*slot, colour_of(c0, c1, c2));
    });
}

ZEP_EXPORT void ZEP_API ZEP_SetColorAlphaRGBABuf(void* buffer, int32_t width, int32_t height, int32_t c0, int32_t c1,
                                                 int32_t c2)
{
    // This and SetColorRGBABuf take their own width and height, so the buffer need not match the
    // canvas.
    guarded_void("SetColorAlphaRGBABuf Excpt",
                 [&] { set_rgba32_colour_where_transparent(rgba32(buffer), width, height, colour_of(c0, c1, c2)); });
}

ZEP_EXPORT void ZEP_API ZEP_SetColorRGBABuf(void* buffer, int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2)
{
    guarded_void("SetColorRGBABuf Excpt", [&] { set_rgba32_colour(rgba32(buffer), width, height, colour_of(c0, c1, c2)); });
}

ZEP_EXPORT void ZEP_API ZEP_SetAlphaFromRGBAImageColor(void* buffer, int32_t c0, int32_t c1, int32_t c2)
{
    // The colour is built from the low byte of each argument: 300 becomes 44.
    guarded_void("SetAlphaFromRGBAImageColor Excpt",
                 [&] { on_canvas_buffer(key_out_rgba32_colour, buffer, colour_of(c0, c1, c2)); });
}

ZEP_EXPORT void ZEP_API ZEP_BlurPaintLayerAlpha(void)
{
    guarded_void("BlurPaintLayerAlpha Excpt", [] { blur_paint_layer_alpha(); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateBlobFromImage(int32_t layer, int32_t mode)
{
    // mode is passed to create_blob_from_image unchanged.
    guarded_void("CreateBlobFromImage Excpt", [&] {
        if (LayerSlot* slot = existing_layer(layer))
            create_blob_from_image(*slot, mode);
    });
}

// ---- 16-bit reads of the current layer and the mask ----

ZEP_EXPORT uint16_t ZEP_API ZEP_GetRed64(int32_t x, int32_t y) { return current_channel_at(0, x, y); }
// Channel indices run from red at 0 to alpha at 3 on the current layer, while GetMask64 reads the
// mask's unselected value instead.
ZEP_EXPORT uint16_t ZEP_API ZEP_GetGreen64(int32_t x, int32_t y) { return current_channel_at(1, x, y); }
ZEP_EXPORT uint16_t ZEP_API ZEP_GetBlue64(int32_t x, int32_t y) { return current_channel_at(2, x, y); }
ZEP_EXPORT uint16_t ZEP_API ZEP_GetAlpha64(int32_t x, int32_t y) { return current_channel_at(3, x, y); }
ZEP_EXPORT uint16_t ZEP_API ZEP_GetMask64(int32_t x, int32_t y) { return mask_unselected_at(x, y); }

ZEP_EXPORT void ZEP_API ZEP_GetMaskData16(void* destination)
{
    // The host owns destination and source; their layout is whatever copy_mask_out and
    // copy_mask_in use.
    guarded_void("GetMaskData16 Excpt", [&] { copy_mask_out(destination); });
}

ZEP_EXPORT void ZEP_API ZEP_SetMaskData16(const void* source)
{
    guarded_void("SetMaskData16 Excpt", [&] { copy_mask_in(source); });
}

// ---- Pickers ----

ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAt(int32_t x, int32_t y, const void* plane)
{
    // The host's pointer is read as a canvas-sized plane, the same way the undo back buffer is.
    return rgba_at(canvas_plane(plane), x, y);
}
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtSurface(int32_t x, int32_t y) { return rgba_at(current_plane(), x, y); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtLayer(int32_t x, int32_t y, int32_t layer)
{
    return rgba_at(numbered_plane(layer), x, y);
}
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtUnderLayer(int32_t x, int32_t y) { return rgba_at(back_buffer_plane(), x, y); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtTrace(int32_t x, int32_t y) { return rgba_at(trace_plane(), x, y); }

ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAt(int32_t x, int32_t y, const void* plane)
{
    return colour_at(canvas_plane(plane), x, y);
}
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtSurface(int32_t x, int32_t y) { return colour_at(current_plane(), x, y); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtLayer(int32_t x, int32_t y, int32_t layer)
{
    return colour_at(numbered_plane(layer), x, y);
}
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtUnderLayer(int32_t x, int32_t y) { return colour_at(back_buffer_plane(), x, y); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtPaintLayer(int32_t x, int32_t y) { return colour_at(paint_plane(), x, y); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtTrace(int32_t x, int32_t y) { return colour_at(trace_plane(), x, y); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtHistory(int32_t x, int32_t y)
{
    // With nothing to undo, the back buffer is not read and 0 comes back.
    return undo_can_undo() ? colour_at(back_buffer_plane(), x, y) : 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtMerged(int32_t x, int32_t y)
{
    // Only the merged read is wrapped in guarded, returning 0 on failure; the other pickers call
    // straight through.
    return guarded("ZEP_GetColorAtMerged Excpt", 0, [&] { return merged_colour_at(x, y); });
}

// ---- Spline ----

ZEP_EXPORT int32_t ZEP_API ZEP_CalcSpline3(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t)
{
    // The seventh argument is ignored, and each coordinate is reinterpreted as unsigned, so -1
    // reaches calc_spline3 as 4294967295.
    return calc_spline3(uint32_t(x0), uint32_t(y0), uint32_t(x1), uint32_t(y1), uint32_t(x2), uint32_t(y2));
}
// These read back the points from the last calc_spline3 call.
ZEP_EXPORT int32_t ZEP_API ZEP_GetSplinePointCount(void) { return spline_point_count(); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetSplinePointX(uint32_t index) { return spline_point_x(index); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetSplinePointY(uint32_t index) { return spline_point_y(index); }

} // extern "C"
