// The display and the view settings it reads.
#include "zepcore.h"

#include "compose/render.h"
#include "core/engine_state.h"
#include "core/guard.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_Render(void* dst, int32_t dstStride, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The destination is handed to render as bytes, along with its stride and the rectangle.
    guarded_void("Render Excpt", [&] { render(static_cast<uint8_t*>(dst), dstStride, x, y, w, h); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetScale(int32_t zoomIn, float zoomOut)
{
    // Writes straight into the shared view state with no guard or range check, and echoes zoomIn
    // back.
    engine().view.zoomIn = zoomIn;
    engine().view.zoomOut = zoomOut;
    return zoomIn;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetViewSize(int32_t viewWidth, int32_t viewHeight)
{
    // Stores the size without validation; the return value is viewWidth.
    engine().view.width = viewWidth;
    engine().view.height = viewHeight;
    return viewWidth;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetOffset(int32_t offsetX, int32_t offsetY)
{
    // The return echoes offsetX only.
    engine().view.offsetX = offsetX;
    engine().view.offsetY = offsetY;
    return offsetX;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetAOI(int32_t a, int32_t b, int32_t c, int32_t d)
{
    int32_t* area = engine().view.areaOfInterest;
    area[0] = a;
    area[1] = b;
    area[2] = c;
    area[3] = d;
    // Fills the four areaOfInterest slots in argument order, and returns the last one.
    return d;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetTransCheckerColor(uint16_t checkerOdd, uint16_t checkerEven)
{
    // The odd value becomes checkerDark and the even value checkerLight; checkerOdd is returned.
    engine().merge.checkerDark = checkerOdd;
    engine().merge.checkerLight = checkerEven;
    return checkerOdd;
}

} // extern "C"
