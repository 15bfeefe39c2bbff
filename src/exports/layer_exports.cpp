// The layer table and the paint layer.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "layers/layer_table.h"

namespace {
// Each out pointer is optional and a null one is skipped, so a host can ask for only some edges of
// the box.
void write_extents(const DataExtents& box, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    if (left)
        *left = box.left;
    if (top)
        *top = box.top;
    if (right)
        *right = box.right;
    if (bottom)
        *bottom = box.bottom;
}
} // namespace

extern "C" {

ZEP_EXPORT int32_t ZEP_API ZEP_CreateLayer(int32_t layer, int32_t width, int32_t height)
{
    // The creation result becomes 1 or 0, and a fault also gives 0.
    return guarded("CreateLayer Excpt", 0, [&] { return create_layer(layer, width, height) ? 1 : 0; });
}

ZEP_EXPORT void ZEP_API ZEP_DeleteLayer(int32_t layer)
{
    guarded_void("DeleteLayer Excpt", [&] { delete_layer(layer); });
}

// Swapping, like several setters below, runs without a guard.
ZEP_EXPORT void ZEP_API ZEP_SwapLayers(int32_t a, int32_t b) { swap_layers(a, b); }

ZEP_EXPORT void ZEP_API ZEP_SetLayer(int32_t layer)
{
    guarded_void("SetLayer Excpt", [&] { set_layer(layer); });
}

// This reads the current layer number straight from the engine, cast to the 32-bit result.
ZEP_EXPORT int32_t ZEP_API ZEP_GetLayerNum(void) { return static_cast<int32_t>(engine().layers.currentNumber); }

ZEP_EXPORT int32_t ZEP_API ZEP_GetLayerCount(void) { return layer_count(); }

ZEP_EXPORT void ZEP_API ZEP_SetLayerOptions(int32_t layer, int32_t visible, int32_t lockAlpha, int32_t opacity, const char* name)
{
    guarded_void("SetLayerOptions Excpt", [&] {
        // static_cast keeps only the low byte of visible and lockAlpha, so 1 stays 1 but 256
        // arrives as 0.
        set_layer_options(layer, static_cast<uint8_t>(visible), static_cast<uint8_t>(lockAlpha), opacity, name);
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaLayerOpacity(int32_t percent) { return set_alpha_layer_opacity(percent); }

ZEP_EXPORT int32_t ZEP_API ZEP_CreatePaintLayer(int32_t opacity, int32_t strength, const char* name)
{
    return guarded("CreatePaintLayer Excpt", 0, [&] { return create_paint_layer(opacity, strength, name); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ClearPaintLayer(void)
{
    return guarded("ClearPaintLayer Excpt", 0, [] { return clear_paint_layer(); });
}

ZEP_EXPORT void* ZEP_API ZEP_ClearPaintLayer_old(void)
{
    guarded_void("ClearPaintLayer_old Excpt", [] { clear_paint_layer_old(); });
    // This export's pointer result is always null; only the side effect of clearing matters.
    return nullptr;
}

ZEP_EXPORT void ZEP_API ZEP_DeletePaintLayer(void)
{
    guarded_void("DeletePaintLayer Excpt", [] { delete_paint_layer(); });
}

ZEP_EXPORT void ZEP_API ZEP_SetPaintLayerExtents(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The extents go to set_paint_layer_extents without a guard.
    set_paint_layer_extents(left, top, right, bottom);
}

ZEP_EXPORT void ZEP_API ZEP_SwapPaintLayer(int32_t layer) { swap_paint_layer(layer); }

ZEP_EXPORT void ZEP_API ZEP_FindDataExtentsLayer(int32_t layer, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    guarded_void("FindDataExtentsLayer Excpt", [&] {
        DataExtents box{};
        // The host's variables are written only when find_data_extents reports a box. Otherwise
        // they keep whatever the host put in them.
        if (find_data_extents(layer, false, box))
            write_extents(box, left, top, right, bottom);
    });
}

ZEP_EXPORT void ZEP_API ZEP_FindDataExtentsLayerEX(int32_t layer, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    guarded_void("FindDataExtentsLayerEX Excpt", [&] {
        DataExtents box{};
        // Same as the export above except for the true passed as the second argument of
        // find_data_extents.
        if (find_data_extents(layer, true, box))
            write_extents(box, left, top, right, bottom);
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_IsLayerTransparent(int32_t layer)
{
    // The test result is passed through as is, with 0 on a fault.
    return guarded("IsLayerTransparent Excpt", 0, [&] { return is_layer_transparent(layer); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_IsSingleColor(int32_t layer)
{
    return guarded("IsSingleColor Excpt", 0, [&] { return is_single_color(layer); });
}

} // extern "C"
