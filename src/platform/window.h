#pragma once
#include <cstdint>

// An in-process stand-in for the system's windows. The engine's hidden window notes display
// and power changes; a host (or a test) delivers system messages to it through a host hook.
// Host windows are opaque handles whose placement and redraw state the stand-in keeps.

// System message numbers the hidden window reacts to.
enum SystemMessage : uint32_t {
    kMsgDestroy = 0x0002,
    kMsgClose = 0x0010,
    kMsgSetRedraw = 0x000B,
    kMsgSettingChange = 0x001A,
    kMsgActivateApp = 0x001C,
    kMsgUserChanged = 0x0054,
    kMsgDisplayChange = 0x007E,
    kMsgPowerBroadcast = 0x0218,
};
constexpr uintptr_t kPowerResumeSuspend = 7;

struct HiddenWindow {
    const char* className = nullptr;
    const char* title = nullptr;
    bool exists = false;
    bool quitPosted = false;
    int32_t quitCode = 0;
};

struct PlatformHandles {
    void* module = nullptr;
    const HiddenWindow* hiddenWindow = nullptr;
};

// What the hidden window calls for each display, setting, activation or resume change it
// notes; the engine installs it before creating the window.
using DisplayChangeHandler = void (*)();
void set_display_change_handler(DisplayChangeHandler handler);

// Registers the class and creates the hidden window; run once when the library loads.
void create_hidden_window();
// The window procedure: applies the display-changed rules, then the default handling.
intptr_t hidden_window_proc(uint32_t message, uintptr_t wparam, intptr_t lparam);
const HiddenWindow& hidden_window();

struct WindowRect {
    int32_t left, top, right, bottom;
};
// Host window stand-ins.
intptr_t send_set_redraw(void* window, uint8_t enable);
int32_t redraw_window(void* window);
bool get_window_normal_rect(void* window, WindowRect& out);
bool set_window_normal_rect(void* window, const WindowRect& rect);
bool window_redraw_state(void* window, bool& enabled, int32_t& redraws);
