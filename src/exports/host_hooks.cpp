// Extra exports for hosts and tests: the stand-ins of the window services.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/window.h"

extern "C" {

ZEP_EXPORT intptr_t ZEP_API ZEP_HostSendHiddenWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Passes the message straight to hidden_window_proc and returns its result unchanged.
    return hidden_window_proc(message, wparam, lparam);
}

ZEP_EXPORT int32_t ZEP_API ZEP_HostGetHiddenWindow(const char** className, const char** title)
{
    // Both out pointers are optional and null ones are skipped. The names are written even when
    // the window does not exist; only the return value tells the two cases apart.
    const HiddenWindow& w = hidden_window();
    if (className)
        *className = w.className;
    if (title)
        *title = w.title;
    return w.exists ? 1 : 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_HostGetWindowNormalRect(void* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    // The rectangle starts zeroed, and if the query fails none of the host's variables are
    // touched.
    WindowRect r{};
    if (!get_window_normal_rect(window, r))
        return 0;
    if (left)
        *left = r.left;
    if (top)
        *top = r.top;
    if (right)
        *right = r.right;
    if (bottom)
        *bottom = r.bottom;
    return 1;
}

ZEP_EXPORT int32_t ZEP_API ZEP_HostGetWindowRedrawState(void* window, int32_t* enabled, int32_t* redraws)
{
    bool on = false;
    int32_t count = 0;
    // When the query fails, the function returns 0 and neither output is written.
    if (!window_redraw_state(window, on, count))
        return 0;
    if (enabled)
        *enabled = on ? 1 : 0;
    if (redraws)
        *redraws = count;
    return 1;
}

// The version text is returned directly, without a guard.
ZEP_EXPORT const char* ZEP_API ZEP_HostVersion(void) { return ZEP_VERSION_TEXT; }

ZEP_EXPORT int32_t ZEP_API ZEP_HostGetCanvasSize(int32_t* width, int32_t* height)
{
    return guarded("HostGetCanvasSize Excpt", 0, [&] {
        const CanvasGeometry& canvas = engine().canvas;
        if (width)
            *width = canvas.width;
        if (height)
            *height = canvas.height;
        // The sizes are written first either way, but the result is 1 only when both are positive;
        // for example, a 0 by 600 canvas writes 0 and 600 and returns 0.
        return canvas.width > 0 && canvas.height > 0 ? 1 : 0;
    });
}

ZEP_EXPORT void ZEP_API ZEP_HostSetMessageBoxHandler(ZEP_MessageBoxHandler handler) { set_message_box_handler(handler); }

// This posts the escape press without a guard.
ZEP_EXPORT void ZEP_API ZEP_HostPostEscape(void) { post_escape_press(); }

} // extern "C"
