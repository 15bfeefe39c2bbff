// Effects with exports of their own: colour adjustment of a buffer, displacement bump mapping,
// "Photo Pop" and the plug-in list.
#include "zepcore.h"

#include "core/guard.h"
#include "core/saturate.h"
#include "exports/arguments.h"
#include "imaging/photo_effects.h"
#include "imaging/plugins.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_ProcessBuffer_HSLAdjust(void* buffer, int32_t width, int32_t height, int32_t hueShift,
                                                    int32_t satShift, int32_t lightShift)
{
    // The buffer is viewed as RGBA32 through rgba32(), and the three shifts are passed on
    // unchanged.
    guarded_void("ZEP_ProcessBuffer_HSLAdjust Excpt",
                 [&] { hsl_adjust_buffer(rgba32(buffer), width, height, hueShift, satShift, lightShift); });
}

ZEP_EXPORT void ZEP_API ZEP_ProcessBuffer_HSVAdjust(void* buffer, int32_t width, int32_t height, int32_t hueShift,
                                                    int32_t satShift, int32_t valueShift)
{
    // The same flow as the HSL variant, with the third shift applied to value instead of
    // lightness.
    guarded_void("ZEP_ProcessBuffer_HSVAdjust Excpt",
                 [&] { hsv_adjust_buffer(rgba32(buffer), width, height, hueShift, satShift, valueShift); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_IPLDisplacementBumpISLFile(const char* scriptPath, double amount, int32_t randomOffset,
                                                          int32_t fillColor)
{
    return guarded("IPLDisplacementBumpISLFile Excpt", 0, [&] {
        // The EffectCall is filled by working_buffers_call; if that returns false, && skips the
        // effect and the export returns 0.
        EffectCall c;
        // Only the low byte of randomOffset is tested, so 1 and 257 both mean true and 2 means
        // false; fillColor's bits are reinterpreted, so -1 becomes 0xFFFFFFFF.
        return working_buffers_call(c) &&
                       displacement_bump_from_script(c, scriptPath, amount, static_cast<uint8_t>(randomOffset) == 1,
                                                     static_cast<uint32_t>(fillColor))
                   ? 1
                   : 0;
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_IPLDisplacementBumpRGBA(const void* bumpImage, double amount, int32_t fillColor)
{
    return guarded("IPLDisplacementBumpRGBA Excpt", 0, [&] {
        EffectCall c;
        // The amount is narrowed through saturating_float and then multiplied by 5, so 1.5 reaches
        // displacement_bump as 7.5.
        return working_buffers_call(c) && displacement_bump(c, bytes(bumpImage), saturating_float(amount) * 5.0f,
                                                            static_cast<uint32_t>(fillColor))
                   ? 1
                   : 0;
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_IPLPhotoPop(int32_t contrast, double saturation, int32_t extraContrast)
{
    return guarded("IPLPhotoPop Excpt", 0, [&] {
        EffectCall c;
        // As with randomOffset, only extraContrast's low byte is compared with 1, and saturation
        // stays a double.
        return working_buffers_call(c) && photo_pop(c, contrast, saturation, static_cast<uint8_t>(extraContrast) == 1)
                   ? 1
                   : 0;
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_PhotoshopPluginScan(int32_t folder)
{
    // The folder value is passed as is, and scan_plugins' result is returned.
    return guarded("PhotoshopPluginScan Excpt", 0, [&] { return scan_plugins(folder); });
}

ZEP_EXPORT const char* ZEP_API ZEP_PhotoshopPluginNextName(void)
{
    // The fallback is a string literal with static storage, so the pointer returned on that path
    // stays valid after the call.
    return guarded("ZEP_PhotoshopPluginNextName Excpt", static_cast<const char*>(""), [] { return next_plugin_name(); });
}

ZEP_EXPORT void ZEP_API ZEP_SetPluginHostPath(const char* path)
{
    // Returns nothing, so the host gets no status back.
    guarded_void("SetPluginHostPath Excpt", [&] { set_plugin_host_path(path); });
}

} // extern "C"
