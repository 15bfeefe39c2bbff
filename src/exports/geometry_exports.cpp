// Geometry: whole-document resize, page, crop, turns and flips, and the pan, blur and push of
// single buffers.
#include "zepcore.h"

#include "core/guard.h"
#include "exports/arguments.h"
#include "imaging/geometry.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_IPLResize(int32_t newWidth, int32_t newHeight, const char* filter)
{
    guarded_void("IPLResize Excpt", [&] { resize_document(newWidth, newHeight, filter); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLSeamCarvingRGBA(int32_t newWidth, int32_t newHeight, int32_t)
{
    guarded_void("IPLResize Excpt", [&] { seam_carve_document(newWidth, newHeight); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLResizePage(int32_t newWidth, int32_t newHeight, const char* anchor, int32_t c0, int32_t c1,
                                          int32_t c2)
{
    guarded_void("IPLResizePage Excpt", [&] { resize_page(newWidth, newHeight, anchor, colour_of(c0, c1, c2, 255)); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLCrop(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    guarded_void("IPLCrop Excpt", [&] { crop_document(left, top, right, bottom); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLRotateLeft(void)
{
    guarded_void("IPLRotateLeft Excpt", [] { turn_document(false); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLRotateRight(void)
{
    guarded_void("IPLRotateRight Excpt", [] { turn_document(true); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFlipHorizontal(void)
{
    guarded_void("IPLFlipHorizontal Excpt", [] { flip_document(true); });
}

// The handler text is the engine's own, spelling included: hosts match it.
ZEP_EXPORT void ZEP_API ZEP_IPLFlipVertical(void)
{
    guarded_void("IPLVlipVertical Excpt", [] { flip_document(false); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLPan(int32_t dx, int32_t dy, int32_t mode, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                                   uint8_t useMask)
{
    guarded_void("IPLPan Excpt", [&] {
        const Rgba32Pixel c = colour_of(c0, c1, c2, c3);
        const uint32_t fill = c.c[0] | uint32_t(c.c[1]) << 8 | uint32_t(c.c[2]) << 16 | uint32_t(c.c[3]) << 24;
        pan_current_layer(dx, dy, mode, fill, useMask != 0);
    });
}

ZEP_EXPORT void ZEP_API ZEP_BlurMoreBufferRGB24(void* rgb, int32_t width, int32_t height, int32_t radiusTimes5,
                                                int32_t strengthPercent)
{
    guarded_void("BlurMoreBuffer Excpt", [&] { blur_rgb24_buffer(bytes(rgb), width, height, radiusTimes5, strengthPercent); });
}

// The engine gives this one no guard of its own; ours keeps a fault from reaching the host.
ZEP_EXPORT void ZEP_API ZEP_WarpPointToPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t useMask)
{
    guarded_void("WarpPointToPoint Excpt", [&] { warp_point_to_point(x1, y1, x2, y2, flag(useMask)); });
}

} // extern "C"
