// Image brushes: the picture a brush paints, its sources, sizing, turning and saving.
#include "zepcore.h"

#include "brush/image_brush.h"
#include "core/guard.h"
#include "exports/arguments.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_LoadImageBrush(const char* path)
{
    guarded_void("LoadImageBrush Excpt", [&] { load_image_brush(path); });
}

ZEP_EXPORT void ZEP_API ZEP_LoadImageBrushFromRGBA32(const void* pixels, int32_t width, int32_t height)
{
    // The pixel pointer is read as RGBA32 pixels, so the host must supply width times height of
    // them.
    guarded_void("LoadImageBrushFromRGBA32 Excpt",
                 [&] { load_image_brush_rgba32(static_cast<const Rgba32Pixel*>(pixels), width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_LoadImageBrushArray(const char* path)
{
    guarded_void("LoadImageBrushArray Excpt", [&] { load_image_brush_strip(path); });
}

// This runs unguarded and passes the float t through to pick a frame from the loaded strip.
ZEP_EXPORT void ZEP_API ZEP_CopyFromImageBrushArray(float t) { select_image_brush_frame(t); }

ZEP_EXPORT void ZEP_API ZEP_FillImageBrush(int32_t c0, int32_t c1, int32_t c2)
{
    // The fill colour and the tint colour in ZEP_ColorImageBrush are each built from three
    // components.
    guarded_void("FillImageBrush Excpt", [&] { fill_image_brush(colour_of(c0, c1, c2)); });
}

ZEP_EXPORT void ZEP_API ZEP_ColorImageBrush(int32_t c0, int32_t c1, int32_t c2)
{
    guarded_void("ColorImageBrush Excpt", [&] { colour_image_brush(colour_of(c0, c1, c2)); });
}

ZEP_EXPORT void ZEP_API ZEP_CopyToImageBrush(void)
{
    // Copying to the image brush and sizing it are separate calls here. Each is wrapped in its own
    // guard.
    guarded_void("CopyToImageBrush Excpt", [] { copy_pickup_to_image_brush(); });
}

ZEP_EXPORT void ZEP_API ZEP_SizeImageBrush(void)
{
    guarded_void("SizeImageBrush Excpt", [] { size_image_brush(); });
}

// Sizing is the part that can fail; it reports as the sizing does.
ZEP_EXPORT void ZEP_API ZEP_CopyFromImageBrush(int32_t percent)
{
    guarded_void("SizeImageBrush Excpt", [&] { copy_image_brush_to_pickup(percent); });
}

ZEP_EXPORT void ZEP_API ZEP_RotateImageBrush(int32_t degrees)
{
    // The angle in degrees goes through raw, with no wrapping done here.
    guarded_void("RotateImageBrush Excpt", [&] { rotate_image_brush(degrees); });
}

// Unlike ZEP_CopyFromImageBrush, this copy runs without a guard.
ZEP_EXPORT void ZEP_API ZEP_CopyFromImageBrushRotate(int32_t percent) { copy_rotated_image_brush_to_pickup(percent); }

ZEP_EXPORT void ZEP_API ZEP_SaveImageBrush(const char* path)
{
    guarded_void("SaveImageBrush Excpt", [&] { save_image_brush(path); });
}

} // extern "C"
