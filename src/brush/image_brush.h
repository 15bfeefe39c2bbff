#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// An owned picture of 16-bit or 8-bit RGBA pixels, rows packed.
template <typename Pixel>
struct BrushPicture {
    Pixel* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    explicit operator bool() const { return pixels != nullptr; }
    int64_t area() const { return int64_t(width) * height; }
};

// The picture brush: a source picture, its copy sized to the brush, an 8-bit copy of that for
// turning and the turned result, and an optional strip of animation frames. All absent at load;
// a new canvas keeps them.
struct ImageBrushState {
    BrushPicture<Rgba64Pixel> source;
    BrushPicture<Rgba64Pixel> sized;
    BrushPicture<Rgba32Pixel> rotationBase;
    BrushPicture<Rgba32Pixel> rotated;
    bool rotationReady = false; // the rotation base matches the sized picture
    BrushPicture<Rgba64Pixel> strip;
    int32_t frameCount = 0;
};

// Pictures read from files or the host become the source when they fit the maximum brush
// size (8-bit channels widened by << 8); larger ones are ignored.
void load_image_brush(const char* path);
void load_image_brush_rgba32(const Rgba32Pixel* pixels, int32_t width, int32_t height);
// A strip of square frames side by side: it becomes the strip, and the source an empty frame.
void load_image_brush_strip(const char* path);
// Frame trunc(frameCount x t) of the strip into the source; t outside 0..1 selects nothing.
void select_image_brush_frame(float t);
// A brush-sized source of one colour (channels x 257), opaque.
void fill_image_brush(Rgba32Pixel colour);
// The source's colour channels set to one colour (x 257), alpha kept; an opaque white brush
// square first when there is no source.
void colour_image_brush(Rgba32Pixel colour);
// The top-left brush square of the selected pick-up buffer becomes the source.
void copy_pickup_to_image_brush();
void size_image_brush();
// Sizes the picture, then blends it into the selected pick-up buffer: percent 0 replaces the
// buffer, 100 keeps 255/256 of it.
void copy_image_brush_to_pickup(int32_t percent);
void rotate_image_brush(int32_t degrees);
void copy_rotated_image_brush_to_pickup(int32_t percent);
void save_image_brush(const char* path);
