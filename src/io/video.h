#pragma once
#include <cstdint>

#include "io/video_state.h"

// Recording the painting as an AVI file (OpenDML past 1 GiB) through libavformat. One video
// is open at a time, tied to the canvas size when it was opened. The file is written under a
// temporary name and gets its own name only when closed complete.

// The codec chooser's answers: anything else cancels, and every frame is then refused.
constexpr int32_t kVideoUncompressed = 0; // "DIB ": bottom-up BGR rows, as without a chooser
constexpr int32_t kVideoFfv1 = 1;         // lossless
constexpr int32_t kVideoMjpeg = 2;

// Opens a video of `period` milliseconds a frame (above 0), closing an open one first. False,
// with the last error saying why, when the period or the path is refused.
bool create_video(const char* path, int32_t period);
// Adds a frame from a BMP file. False when no video is open or the frame is refused.
bool add_video_frame_from_bmp(const char* path);
// Adds a frame of packed RGB rows, top first; it must have the size of the canvas when the
// video was opened.
bool add_video_frame_rgb24(const uint8_t* pixels, int32_t width, int32_t height);
// Ends the file; true when it was finished and renamed into place.
bool close_video();
void set_video_codec_chooser(VideoCodecChooser chooser);
