// The clipboard and screen capture.
#include "zepcore.h"

#include "core/guard.h"
#include "io/screen_capture.h"

extern "C" {

ZEP_EXPORT int32_t ZEP_API ZEP_ScreenCapture(void)
{
    return guarded("ScreenCapture Excpt", 0, [] { return int32_t(capture_screen_to_staging()); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ScreenCaptureInto(void)
{
    return guarded("ScreenCaptureInto Excpt", 0, [] { return int32_t(capture_screen_into_layer()); });
}

} // extern "C"
