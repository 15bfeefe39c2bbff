/*
 * Keeps the engine's hidden window as one global record and host windows as map entries keyed by
 * their handle. hidden_window_proc updates the record on destroy and close. It passes display,
 * setting, activation and resume messages to the handler set by set_display_change_handler. The
 * redraw and placement calls read and write map entries; those using operator[] create an entry
 * the first time a window is named.
 */
#include "platform/window.h"

#include <map>

namespace {
constexpr const char* kHiddenClassName = "Vantaflo DLL window";
constexpr const char* kHiddenTitle = "VF Internal WND";
constexpr uintptr_t kActivated = 1;
constexpr uintptr_t kActivatedAlt = 7;

HiddenWindow g_hidden;
DisplayChangeHandler g_displayChanged = nullptr;

// What the stand-in keeps of each host window.
struct HostWindow {
    WindowRect normal{};
    bool redrawEnabled = true;
    int32_t redraws = 0;
};
// A function-local static, so the map exists on first use whatever the initialisation order.
std::map<void*, HostWindow>& host_windows()
{
    static std::map<void*, HostWindow> windows;
    return windows;
}

void note_display_changed()
{
    if (g_displayChanged)
        g_displayChanged();
}
} // namespace

void set_display_change_handler(DisplayChangeHandler handler) { g_displayChanged = handler; }

// Repeated calls do nothing while the window exists; after a close, a new call sets the record up
// again.
void create_hidden_window()
{
    if (g_hidden.exists)
        return;
    g_hidden.className = kHiddenClassName;
    g_hidden.title = kHiddenTitle;
    g_hidden.exists = true;
}

intptr_t hidden_window_proc(uint32_t message, uintptr_t wparam, intptr_t /*lparam*/)
{
    switch (message) {
    case kMsgDestroy:
        // Destruction marks a quit posted with code 0.
        g_hidden.quitPosted = true;
        g_hidden.quitCode = 0;
        return 0;
    case kMsgClose:
        g_hidden.exists = false;
        // Close marks the window gone, then runs the destroy handling through the same procedure.
        return hidden_window_proc(kMsgDestroy, 0, 0);
    case kMsgSettingChange:
    case kMsgUserChanged:
    case kMsgDisplayChange:
        note_display_changed();
        break;
    case kMsgActivateApp:
        // Only these two activation values call the handler.
        if (wparam == kActivated || wparam == kActivatedAlt)
            note_display_changed();
        break;
    case kMsgPowerBroadcast:
        if (wparam == kPowerResumeSuspend)
            note_display_changed();
        break;
    default:
        break;
    }
    return 0; // the default procedure's answer
}

const HiddenWindow& hidden_window() { return g_hidden; }

// An unknown handle first gains an entry with redraw on and zero redraws, then its flag is set.
intptr_t send_set_redraw(void* window, uint8_t enable)
{
    if (!window)
        return 0;
    host_windows()[window].redrawEnabled = enable != 0;
    return 0; // the redraw-enable message answers 0
}

int32_t redraw_window(void* window)
{
    // Counts the redraws per window and always answers 1, a null window included.
    if (window)
        ++host_windows()[window].redraws;
    return 1;
}

bool get_window_normal_rect(void* window, WindowRect& out)
{
    if (!window)
        return false;
    // A handle whose rectangle was never set gets the zero rectangle, and the call still returns
    // true.
    HostWindow& w = host_windows()[window];
    out = w.normal;
    return true;
}

bool set_window_normal_rect(void* window, const WindowRect& rect)
{
    if (!window)
        return false;
    HostWindow& w = host_windows()[window];
    w.normal = rect;
    return true;
}

bool window_redraw_state(void* window, bool& enabled, int32_t& redraws)
{
    // Uses find rather than operator[], so asking about a window never seen returns false without
    // adding an entry.
    auto it = host_windows().find(window);
    if (it == host_windows().end())
        return false;
    enabled = it->second.redrawEnabled;
    redraws = it->second.redraws;
    return true;
}
