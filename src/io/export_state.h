#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/pixel_types.h"

// The animated GIF being written (imaging/lib/image_writer.h), owned here.
struct GifAnimation;

struct GifWriterState {
    GifAnimation* animation = nullptr; // null when none is open
    int32_t width = 0, height = 0;     // the canvas size when it was opened
    int32_t delay = 0;                 // hundredths of a second a frame
    uint8_t palette[1024] = {};        // 256 entries of blue, green, red, unused; zeros when none was given
};

// The last scaled and turned clipboard paste, kept so that pasting it again at a new place
// (dragging it) neither reads the clipboard nor transforms it again. It answers when it holds
// pixels and its three keys equal the paste's arguments.
struct ClipboardPasteCache {
    int32_t size = 0, angle = 0, smooth = 0;
    std::vector<Rgba32Pixel> pixels; // rows packed
    int32_t width = 0, height = 0;
};

// The GIF writer, the pictures collected for a PDF and the clipboard cache.
struct ExportState {
    GifWriterState gif;
    std::vector<std::string> pdfPictures;
    ClipboardPasteCache clipCache;
};
