/*
 * Keeps one animated GIF open in the engine's export state between calls. create_gif opens it at
 * the current canvas size with a 256-colour global palette, each add_gif_frame_rgb24 quantises a
 * same-size RGB frame and appends it, and close_gif finishes it. The raw GifAnimation pointer in
 * GifWriterState is owned here, and each path that drops it first wraps it back into a
 * GifAnimationPtr. Calls must come as create, then frames, then close. A frame with no open GIF or
 * the wrong size is refused with false and no error text.
 */
#include "io/gif_export.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/last_error.h"
#include "imaging/lib/image_writer.h"

namespace {
GifWriterState& writer() { return engine().exports.gif; }

void report(const char* operation, const std::string& reason) { set_last_error((std::string(operation) + ": " + reason).c_str()); }

// The palette given at opening as the file's global colours.
std::vector<PaletteColour> global_palette(const uint8_t* entries)
{
    // Each entry is four bytes in blue, green, red, unused order, and the colour is built from
    // them reversed, so entry bytes {10, 20, 30, 0} become {30, 20, 10}.
    std::vector<PaletteColour> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {entries[i * 4 + 2], entries[i * 4 + 1], entries[i * 4]};
    return palette;
}
} // namespace

int32_t create_gif(const char* path, int32_t delay, const uint8_t* palette)
{
    // Opening again finishes the earlier animation rather than leaving it dangling.
    close_gif();
    GifWriterState& w = writer();
    // Integer division turns 9 ms into 0, which is refused, and 15 ms into 1; negative delays are
    // refused as well.
    if (delay / 10 <= 0) {
        report("CreateGIF", "the frame delay must be at least 10 milliseconds");
        return 0;
    }
    // The palette is stored even when opening fails below.
    if (palette)
        std::memcpy(w.palette, palette, sizeof w.palette);
    else
        std::memset(w.palette, 0, sizeof w.palette);
    const int32_t width = engine_read().canvas.width, height = engine_read().canvas.height;
    std::string error;
    GifAnimationPtr animation = start_gif_animation(path, width, height, global_palette(w.palette), error);
    if (!animation) {
        report("CreateGIF", error);
        return 0;
    }
    // Ownership moves from the smart pointer to the state's raw pointer; close_gif or a failed
    // frame takes it back.
    w.animation = animation.release();
    w.width = width;
    w.height = height;
    // GIF counts delays in hundredths of a second, held to its 16 bits.
    w.delay = std::min(delay / 10, 65535);
    return delay / 10;
}

bool add_gif_frame_rgb24(const uint8_t* pixels, int32_t width, int32_t height)
{
    GifWriterState& w = writer();
    // Frames are compared with the size at opening, not with the current canvas.
    if (!w.animation || !pixels || width != w.width || height != w.height)
        return false;
    HeapBlock<uint8_t> indices(x_NewCharUndoReduce(int64_t(width) * height));
    std::vector<PaletteColour> palette;
    // quantise_to_8bit fills a fresh palette for each frame; a failure here leaves the animation
    // open and sets no error text.
    if (!indices || !quantise_to_8bit(packed_image(const_cast<uint8_t*>(pixels), width, height, 3), indices.get(), palette))
        return false;
    std::string error;
    if (!add_gif_frame(*w.animation, indices.get(), palette, w.delay, error)) {
        // A frame cut off midway spoils the file: it is dropped, and later frames find no GIF.
        GifAnimationPtr spoilt(w.animation);
        w.animation = nullptr;
        report("WriteGIF_RGB24", error);
        return false;
    }
    return true;
}

bool close_gif()
{
    GifWriterState& w = writer();
    // The pointer is taken out of the state before finishing, so the state shows no GIF whether
    // finishing succeeds or not.
    GifAnimationPtr animation(w.animation);
    w.animation = nullptr;
    if (!animation)
        return false;
    std::string error;
    if (finish_gif_animation(std::move(animation), error))
        return true;
    report("CloseGIF", error);
    return false;
}
