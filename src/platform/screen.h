#pragma once
#include <cstdint>
#include <vector>

// The primary screen through X11: the root window of the display DISPLAY names (XWayland on
// Wayland desktops).
struct ScreenPicture {
    std::vector<uint8_t> rgba; // rows from the top, alpha 255
    int32_t width = 0, height = 0;
};

// False, with the picture empty, without a display or when the server refuses the read.
bool capture_screen(ScreenPicture& picture);
