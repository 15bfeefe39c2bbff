#pragma once
#include <cstdint>

#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/image.h"
#include "undo/undo.h"

// What the fill, shape and text tools share.

inline bool on_canvas(int32_t x, int32_t y)
{
    const CanvasGeometry& canvas = engine().canvas;
    return x >= 0 && y >= 0 && x < canvas.width && y < canvas.height;
}

// A canvas-sized packed picture.
inline ImageView canvas_image(uint8_t* pixels, int32_t bytesPerPixel)
{
    const CanvasGeometry& canvas = engine().canvas;
    return packed_image(pixels, canvas.width, canvas.height, bytesPerPixel);
}

// The fill colour word c0 | c1 << 8 | c2 << 16 from the channels' low bytes.
inline uint32_t colour_word(int32_t c0, int32_t c1, int32_t c2)
{
    return uint8_t(c0) | uint32_t(uint8_t(c1)) << 8 | uint32_t(uint8_t(c2)) << 16;
}

// When a tool ends, by fault too: its buffer (if any) is freed and the whole canvas counts as
// changed for the next undo record.
struct ToolEnd {
    IplBuffer* buffer;
    ~ToolEnd()
    {
        if (buffer)
            free_ipl_buffer(*buffer);
        undo_set_dirty_whole_canvas();
    }
};

// A canvas-sized RGBA32 picture into the current layer through the mask.
void load_into_current_layer(const uint8_t* pixels);
// A canvas-sized RGBA32 picture merged into the current layer under "Normal" at opacity 0..255,
// keeping the layer's alpha when the layer's alpha is locked.
void merge_into_current_layer(const uint8_t* pixels, int32_t opacity);
