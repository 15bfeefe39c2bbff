#pragma once
#include <cstdint>

// Recording the painting as an animated GIF, one frame at a time, tied to the canvas size when
// it was opened. The file takes its name only when closed complete.

// Opens the GIF with `delay` milliseconds a frame, closing an open one first; returns the
// delay in hundredths of a second, or 0 (the last error saying why) when the delay is below
// 10 milliseconds or the path cannot be written. `palette`: 1024 bytes or null.
int32_t create_gif(const char* path, int32_t delay, const uint8_t* palette);
// Adds packed RGB rows of the canvas size at opening, reduced to 256 colours. True when added.
bool add_gif_frame_rgb24(const uint8_t* pixels, int32_t width, int32_t height);
// Ends the file; true when it was finished and renamed into place.
bool close_gif();
