// Named effects: one call runs any effect the engine knows on the current layer.
#include "zepcore.h"

#include "core/guard.h"
#include "imaging/effects/effect_call.h"

extern "C" {

// The first parameter has no name and is never read. Every other argument goes into one braced
// request for image_process.
ZEP_EXPORT int32_t ZEP_API ZEP_IPLImageProcess(int32_t, const char* effectName, int32_t seed, int32_t slider1,
                                               int32_t slider2, int32_t slider3, int32_t slider4, int32_t slider5,
                                               int32_t slider6, int32_t optionA, int32_t optionB, int32_t flag1,
                                               int32_t flag2, int32_t flag3, int32_t flag4, int32_t flag5, int32_t flag6,
                                               int32_t color0, int32_t color1, int32_t color2, const char* text)
{
    return guarded("IPLImageProc Excpt", 0, [&] {
        // The braces group the six sliders, six flags and three colours in argument order, so
        // slider3 becomes the third slider and color2 the last colour; seed, the two options and
        // text sit between them in the order of the request's members.
        return image_process({effectName,
                              seed,
                              {slider1, slider2, slider3, slider4, slider5, slider6},
                              optionA,
                              optionB,
                              {flag1, flag2, flag3, flag4, flag5, flag6},
                              {color0, color1, color2},
                              text});
    });
}

} // extern "C"
