#pragma once
#include <cstdint>

// The open video file with its stream and encoder (io/video.cpp).
struct VideoFile;

// The host's choice of codec for a new video, asked at its first frame (width, height): the
// stand-in for the system's compression dialog. See video.h for the answers.
using VideoCodecChooser = int32_t (*)(int32_t width, int32_t height);

// The one video being written: null when none is open.
struct VideoWriterState {
    VideoFile* file = nullptr;
    VideoCodecChooser chooseCodec = nullptr;
};
