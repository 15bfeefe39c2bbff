// The clipboard and screen capture.
#include "zepcore.h"

#include "core/guard.h"
#include "exports/arguments.h"
#include "io/clipboard.h"
#include "io/screen_capture.h"

namespace {
// Bundles the placement arguments shared by the transformed and warped pastes into one
// TransformedPaste, turning the three int switches into flags with flag() and passing x, y and
// opacity through unchanged.
TransformedPaste paste_of(int32_t x, int32_t y, int32_t smooth, int32_t opacity, int32_t toPaintLayer, int32_t throughMask)
{
    // Aggregate initialisation fills members in declaration order, so this list follows
    // TransformedPaste's member order rather than the parameter order: opacity comes before smooth
    // here, and a new member must be placed to match the struct.
    return {x, y, opacity, flag(smooth), flag(toPaintLayer), flag(throughMask)};
}
} // namespace

extern "C" {

ZEP_EXPORT int32_t ZEP_API ZEP_ToClipboard(int32_t throughMask)
{
    // The copy's result is cast to the 32-bit value the host reads; 0 is also the guard's
    // fallback, so a fault and a plain 0 look alike to the caller.
    return guarded("ToClipBoard Excpt", 0, [&] { return int32_t(copy_layer_to_clipboard(flag(throughMask))); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ToClipboardRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return guarded("ToClipBoardRect Excpt", 0, [&] { return int32_t(copy_layer_rect_to_clipboard(x1, y1, x2, y2)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_RGBA32ToClipboardRect(const void* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                                     int32_t throughMask)
{
    // This shares the handler text of ZEP_ToClipboardRect, as ZEP_ToClipboardFromFile below does,
    // so a fault in either is reported under that name.
    return guarded("ToClipBoardRect Excpt", 0,
                   [&] { return int32_t(copy_rgba32_to_clipboard(bytes(pixels), x, y, width, height, flag(throughMask))); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ToClipboardFromFile(const char* path)
{
    return guarded("ToClipBoardRect Excpt", 0, [&] { return int32_t(copy_file_to_clipboard(path)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ClipboardFlip(int32_t direction)
{
    return guarded("ClipBoardHFlip Excpt", 0, [&] { return int32_t(flip_clipboard(direction)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboard(void)
{
    // Takes no position or placement, unlike ZEP_FromClipboardInto; the clipboard goes through
    // read_clipboard_to_staging instead of being pasted into a layer.
    return guarded("FromClipBoard Excpt", 0, [] { return int32_t(read_clipboard_to_staging()); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardInto(int32_t x, int32_t y, int32_t centre)
{
    // The centre argument becomes a flag, so any non-zero value selects it.
    return guarded("FromClipBoardInto Excpt", 0, [&] { return int32_t(paste_clipboard(x, y, flag(centre))); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardIntoEX2(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t centre,
                                                    int32_t smooth, int32_t opacity, int32_t toPaintLayer,
                                                    int32_t throughMask)
{
    // The transformed paste returns nothing to pass on, so the export gives 0 whether it runs or
    // the guard catches a fault.
    return guarded("FromClipBoardIntoEX Excpt", 0, [&] {
        // smooth travels twice: once as a flag inside the TransformedPaste and once as the raw int
        // after angle.
        paste_clipboard_transformed(paste_of(x, y, smooth, opacity, toPaintLayer, throughMask), size, angle, smooth, flag(centre));
        return 0;
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardWarpSize(int32_t x, int32_t y, int32_t width, int32_t height, int32_t smooth,
                                                     int32_t opacity, int32_t toPaintLayer, int32_t throughMask)
{
    return guarded("FromClipBoardWarpSize Excpt", 0, [&] {
        // Takes a target width and height in place of the size, angle and centre of
        // ZEP_FromClipboardIntoEX2; its result is also fixed at 0.
        paste_clipboard_warped(paste_of(x, y, smooth, opacity, toPaintLayer, throughMask), width, height);
        return 0;
    });
}

ZEP_EXPORT void ZEP_API ZEP_ClearClipEX2Cache(void)
{
    guarded_void("ClearClipEX2Cache Excpt", [] { clear_clipboard_cache(); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToFile(const char* path, const char* extension, int32_t dpi)
{
    // Shares the handler text of ZEP_FromClipboard, so faults from both report alike.
    return guarded("FromClipBoard Excpt", 0, [&] { return int32_t(clipboard_to_file(path, extension, dpi)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToImageBrush(int32_t size)
{
    return guarded("FromClipBoardToImageBrush Excpt", 0, [&] { return int32_t(clipboard_to_image_brush(size)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToImageBrushFile(const char* path, int32_t size)
{
    return guarded("ZEP_FromClipboardToImageBrushFile Excpt", 0,
                   [&] { return int32_t(clipboard_to_image_brush_file(path, size)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToShapeFile(const char* path, int32_t size, int32_t angle)
{
    return guarded("ZEP_FromClipboardToShapeFile Excpt", 0,
                   [&] { return int32_t(clipboard_to_shape_file(path, size, angle)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ScreenCapture(void)
{
    // Fills the staging picture through capture_screen_to_staging, while ZEP_ScreenCaptureInto
    // below goes through capture_screen_into_layer.
    return guarded("ScreenCapture Excpt", 0, [] { return int32_t(capture_screen_to_staging()); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ScreenCaptureInto(void)
{
    return guarded("ScreenCaptureInto Excpt", 0, [] { return int32_t(capture_screen_into_layer()); });
}

} // extern "C"
