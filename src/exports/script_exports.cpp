// Lua filters and the limits a host puts on them.
#include "zepcore.h"

#include "core/guard.h"
#include "script/lua_host.h"

extern "C" {

// Packs the sixteen host words into one argument block for run_lua_filter: the variant, then six
// sliders, two styles and six flags in the order given.
ZEP_EXPORT void ZEP_API ZEP_LuaFilterRun(const char* path, int32_t variant, int32_t slider1, int32_t slider2,
                                         int32_t slider3, int32_t slider4, int32_t slider5, int32_t slider6,
                                         int32_t style1, int32_t style2, uint8_t flag1, uint8_t flag2, uint8_t flag3,
                                         uint8_t flag4, uint8_t flag5, uint8_t flag6)
{
    // The filter runs inside guarded_void under this label, as the other exported calls that reach
    // deeper code do.
    guarded_void("LuaFilterRun Excpt", [&] {
        run_lua_filter({path, variant, {slider1, slider2, slider3, slider4, slider5, slider6}, {style1, style2},
                        {flag1, flag2, flag3, flag4, flag5, flag6}});
    });
}

ZEP_EXPORT void ZEP_API ZEP_SetLuaLimits(int32_t megaInstructions, int32_t megabytes)
{
    // Passed straight through, unguarded, in the host's units of millions of instructions and
    // megabytes.
    set_lua_limits(megaInstructions, megabytes);
}

ZEP_EXPORT void ZEP_API ZEP_CancelLuaFilter(void) { cancel_lua_filter(); }

} // extern "C"
