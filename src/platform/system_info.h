#pragma once
#include <cstdint>
#include <string>

// The machine's memory figures in bytes, read from /proc/meminfo and the process limits.
struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availPhysical = 0;
    uint64_t totalPageFile = 0; // commit limit
    uint64_t availPageFile = 0; // commit limit less what is committed
    uint64_t totalVirtual = 0;  // the process's address space
    uint64_t availVirtual = 0;
};
MemoryStatus memory_status();

// Fixed values of a default desktop theme.
uint32_t system_color_button_face();
uint32_t system_color_button_text();
int32_t system_caption_height();
int32_t system_small_caption_height();
int32_t system_fixed_frame_height();
int32_t system_sizing_frame_width();

// The primary screen's size in pixels: the first framebuffer's when the system has one, else
// 1920 x 1080. Without a display server to ask, this is the best the engine can know; a host
// that knows better gives the size through a host hook.
struct ScreenSize {
    int32_t width, height;
};
ScreenSize primary_screen_size();

// The system directory whose fonts/ the host may look in.
std::string system_directory();
