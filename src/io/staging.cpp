/*
 * Owns the engine's one staged picture: a heap block of packed RGBA32 pixels plus its size, which
 * readers fill and the host copies out. Every replacement goes through replace_staging, which
 * frees the old block and zeroes the size when handed null, so width and height are non-zero only
 * while pixels exist. New blocks come from new_picture_block, capped at kMaxReadPixels. The
 * read-outs all walk width × height pixels of that block.
 */
#include "io/staging.h"

#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/lib/decode.h"
#include "layers/pixel_exchange.h"

namespace {
StagingPicture& staging() { return engine().staging; }
const StagingPicture& staged() { return engine_read().staging; }

// Counts from the staged size only when pixels exist, so the read-outs see 0 for an empty stage.
int64_t staged_pixels() { return staged().pixels ? int64_t(staged().width) * staged().height : 0; }

// A block for a picture of this size, or null (the last error then says why).
Rgba32Pixel* new_picture_block(int32_t width, int32_t height)
{
    // The product is widened to 64 bits before the cap check: 50000 × 50000 is 2.5e9, past int32,
    // yet it is still compared correctly.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxReadPixels) {
        set_last_error("CreateNewRGBA Excpt");
        return nullptr;
    }
    Rgba32Pixel* block = reinterpret_cast<Rgba32Pixel*>(x_NewCharUndoReduce(int64_t(width) * height * 4));
    if (!block)
        set_last_error("CreateNewRGBA Excpt");
    return block;
}

void replace_staging(Rgba32Pixel* pixels, int32_t width, int32_t height)
{
    StagingPicture& s = staging();
    heap_free(s.pixels);
    s.pixels = pixels;
    s.width = pixels ? width : 0;
    s.height = pixels ? height : 0;
}
} // namespace

bool create_staging(int32_t width, int32_t height)
{
    // The old picture is freed before the new block is requested, so the two never sit in memory
    // together; a failed request leaves a 0 x 0 stage.
    replace_staging(nullptr, 0, 0);
    Rgba32Pixel* block = new_picture_block(width, height);
    replace_staging(block, width, height);
    return block != nullptr;
}

bool stage_picture(const RgbaImage& picture)
{
    Rgba32Pixel* block = new_picture_block(picture.width, picture.height);
    if (!block)
        return false;
    std::memcpy(block, picture.pixels.data(), picture.pixels.size() * sizeof(Rgba32Pixel));
    replace_staging(block, picture.width, picture.height);
    return true;
}

bool stage_decoded_file(ByteSpan bytes, std::string& error)
{
    Rgba32Pixel* block = nullptr;
    // The decoder learns the size only from the file, so it calls back for the block. The lambda
    // keeps the pointer so a decode that fails after allocating can still free it.
    const PictureRoom room = [&block](int32_t width, int32_t height) { return block = new_picture_block(width, height); };
    int32_t width = 0, height = 0;
    if (!decode_image_into(bytes, room, width, height, error)) {
        heap_free(block);
        return false;
    }
    replace_staging(block, width, height);
    return true;
}

void delete_staging() { replace_staging(nullptr, 0, 0); }

bool staging_transparent()
{
    const int64_t n = staged_pixels();
    for (int64_t i = 0; i < n; ++i)
        if (staged().pixels[i].c[3] != 255)
            return true;
    return false;
}

void copy_staging_rgba32(uint8_t* destination)
{
    if (destination && staged_pixels() > 0)
        std::memcpy(destination, staged().pixels, size_t(staged_pixels()) * 4);
}

void copy_staging_rgb24(uint8_t* destination)
{
    const int64_t n = staged_pixels();
    if (!destination)
        return;
    for (int64_t i = 0; i < n; ++i)
        std::memcpy(destination + i * 3, staged().pixels[i].c, 3);
}

void copy_staging_bgr24(uint8_t* destination, int64_t stride)
{
    const StagingPicture& s = staged();
    // A stride under three bytes a pixel would make rows overlap, so such a call writes nothing. A
    // wider stride leaves its padding bytes untouched.
    if (!destination || staged_pixels() == 0 || stride < int64_t(s.width) * 3)
        return;
    for (int32_t y = 0; y < s.height; ++y) {
        const Rgba32Pixel* in = s.pixels + int64_t(y) * s.width;
        uint8_t* out = destination + y * stride;
        for (int32_t x = 0; x < s.width; ++x) {
            // Channels 2, 1, 0 are written in that order, turning RGB into BGR; alpha is dropped.
            out[x * 3] = in[x].c[2];
            out[x * 3 + 1] = in[x].c[1];
            out[x * 3 + 2] = in[x].c[0];
        }
    }
}

void load_staging_into_current_layer()
{
    const StagingPicture& s = staged();
    LayerSlot* slot = current_layer();
    if (slot && staged_pixels() > 0)
        load_rgba32_rect(*slot, reinterpret_cast<const uint8_t*>(s.pixels), int64_t(s.width) * 4, 0, 0, s.width, s.height, true);
}
