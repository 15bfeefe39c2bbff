// Dabs: one brush dab into the paint layer, the current layer or the selection mask.
#include "zepcore.h"

#include "brush/dab_render.h"
#include "core/guard.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_DrawDabGrit(int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2)
{
    guarded_void("DrawDabGrit Excpt", [&] { draw_dab_grit(x, y, c0, c1, c2); });
}

ZEP_EXPORT void ZEP_API ZEP_DrawDabGritMask(int32_t x, int32_t y)
{
    guarded_void("DrawDabGritMask Excpt", [&] { draw_dab_grit_mask(x, y); });
}

} // extern "C"
