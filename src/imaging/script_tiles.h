#pragma once
// Pictures made by effect-script files, and laying a tile repeatedly over a canvas-sized
// picture: what the file-driven effects, the pattern tiles and the displacement bump share.
#include <cstdint>
#include <vector>

#include "imaging/lib/image.h"

// An RGBA32 picture owned with its size.
struct ScriptTile {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    ImageView view() { return packed_image(pixels.data(), width, height, 4); }
};

// Renders the script file at `path` into `tile` in RGBA order. A missing, garbled or too large
// file (a tile of more pixels than the canvas or a 1024 x 1024 picture, whichever is more)
// renders nothing: false, with "<who>: effect script not readable" or "... too large" in the
// last error.
bool render_script_tile(const char* path, int32_t canvasWidth, int32_t canvasHeight, const char* who, ScriptTile& tile);

// The tile scaled to `scale` of each side (bicubic), each side at least `minimumSide` and at
// most the larger of its own side and the canvas's longer side; an enlargement is held to the
// pixel count of the canvas or a 1024 x 1024 picture, whichever is more (shrinking both sides
// alike). The tile stays as it is when the size does.
void scale_tile(ScriptTile& tile, double scale, int32_t minimumSide, int32_t canvasWidth, int32_t canvasHeight);

// A start for laying the tile: (0, 0), or with `random` a position within one tile up and left
// of the corner drawn from the engine's generator seeded from the clock.
void tile_start(const ScriptTile& tile, bool random, int32_t& x0, int32_t& y0);

// Lays the tile over `picture` again and again from (x0, y0) (at or above and left of the
// corner) until it is covered; copies, no blending.
void lay_tile(const ImageView& tile, const ImageView& picture, int32_t x0, int32_t y0);

// Alpha 255 over a packed RGBA32 picture.
void make_opaque(const ImageView& picture);
