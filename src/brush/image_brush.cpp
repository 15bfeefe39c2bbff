/*
 * Keeps the picture brush in the engine's image-brush state: a 16-bit source picture, a copy
 * resized to the brush size, and an 8-bit copy turned through the effect script. The source comes
 * from an image file, host pixels, a frame of a strip, one colour or the pick-up buffer.
 * size_image_brush builds the sized copy from the source and clears rotationReady.
 * rotate_image_brush then rebuilds its 8-bit base before turning, and
 * copy_rotated_image_brush_to_pickup reads the turned picture only while that flag holds.
 * save_image_brush writes the source as a PNG.
 */
#include "brush/image_brush.h"

#include <algorithm>
#include <cstring>

#include "brush/blend_buffer.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/png_codec.h"
#include "imaging/lib/read_image.h"
#include "imaging/lib/resample.h"
#include "layers/packed_convert.h"

namespace {
constexpr uint16_t kOpaque = 65535;
// Saved pictures say 72 dots per inch, as pixels per metre.
constexpr uint32_t kSavedPixelsPerMetre = 2834;
// The resize filters by the engine's numbers: one for shrinking, one for enlarging.
constexpr int32_t kShrinkFilter = 15;
constexpr int32_t kEnlargeFilter = 8;

// Every function reaches the pictures through this one engine record, so the loaders, the sizing
// and the rotation all work on the same state.
ImageBrushState& state() { return engine().imageBrush; }

template <typename Pixel>
void release(BrushPicture<Pixel>& picture)
{
    // Resetting after the free leaves a null pointer and a zero size, so the picture tests false
    // and area() is 0.
    heap_free(picture.pixels);
    picture = {};
}

// Replaces the picture with a new one of width x height, zeroed; on failure there is none.
template <typename Pixel>
bool allocate(BrushPicture<Pixel>& picture, int32_t width, int32_t height)
{
    // Releasing first means a failed allocation leaves the picture empty rather than holding the
    // old one.
    release(picture);
    // One value per channel: a 64 x 64 picture asks for 16384, and the memset below clears 16384 x
    // sizeof(Pixel) / 4 bytes.
    const int64_t values = int64_t(width) * height * 4;
    void* block = nullptr;
    // The pixel size picks the allocator: the short one for 16-bit pictures and the char one for
    // 8-bit pictures, each given the channel count.
    if constexpr (sizeof(Pixel) == sizeof(Rgba64Pixel))
        block = x_NewShortUndoReduce(values);
    else
        block = x_NewCharUndoReduce(values);
    if (!block)
        return false;
    std::memset(block, 0, size_t(values) * sizeof(Pixel) / 4);
    picture = {static_cast<Pixel*>(block), width, height};
    return true;
}

template <typename Pixel>
ImageView view_of(const BrushPicture<Pixel>& picture)
{
    return packed_image(picture.pixels, picture.width, picture.height, int32_t(sizeof(Pixel)));
}

bool fits_maximum_brush(int32_t width, int32_t height)
{
    // Both sides must lie in 1..maxBrush, so an empty or negative size never fits.
    const int32_t B = engine_read().canvas.maxBrush;
    return width >= 1 && height >= 1 && width <= B && height <= B;
}

// The brush size a new square picture takes; 0 when there is none to make.
int32_t brush_square() { return std::max(engine_read().tool.size, 0); }

void replace_source(const Rgba32Pixel* pixels, int32_t width, int32_t height)
{
    // The old source is released even when the new allocation fails, which leaves no source.
    BrushPicture<Rgba64Pixel>& source = state().source;
    if (allocate(source, width, height))
        rgba32_to_rgba64(pixels, source.pixels, width, height);
}

// Maps 0..255 onto 0..65535 exactly: 255 gives 65535 and 128 gives 32896.
uint16_t widen_257(uint8_t v) { return static_cast<uint16_t>(v * 257); }

// Blends a picture into the selected pick-up buffer from its top-left corner: r = percent x
// 2.559 (0..255) of the buffer against 255 - r of the picture, alpha included; r = 0 copies.
template <typename Fetch>
void blend_into_pickup(int32_t width, int32_t height, int32_t percent, Fetch&& picture)
{
    const PickupBuffer buffer = selected_blend_buffer();
    if (!buffer)
        return;
    // The cast truncates: percent 100 gives r = 255, k = 0, and percent 50 gives r = 127, k = 128.
    // The weights add to 255, not 256, so a full buffer channel of 65535 at 100 percent comes out
    // as 65279.
    const auto r = static_cast<uint32_t>(std::clamp(percent, 0, 100) * 2.559), k = 255 - r;
    // A picture larger than the buffer is clipped at the right and bottom edges.
    const int32_t w = std::min(width, buffer.side), h = std::min(height, buffer.side);
    for (int32_t y = 0; y < h; ++y) {
        Rgba64Pixel* b = buffer.row(y);
        for (int32_t x = 0; x < w; ++x, ++b) {
            const Rgba64Pixel p = picture(x, y);
            // The exact copy avoids (p x 255) >> 8, which would darken every channel a little.
            if (r == 0) {
                *b = p;
                continue;
            }
            for (int ch = 0; ch < 4; ++ch)
                b->c[ch] = static_cast<uint16_t>((b->c[ch] * r + p.c[ch] * k) >> 8);
        }
    }
}

// Turns an RGBA32 picture in place about its centre, as the effect script's rotation does.
bool turn(const ImageView& picture, int32_t degrees)
{
    EffectScript script;
    const int32_t rotation = add_script_effect(script, kEffectRotate);
    // The rotation is given as 360 - degrees in effect value 3. The script's success is returned,
    // and callers skip its result when it fails.
    set_script_effect_value(script, rotation, 3, 360.0 - double(degrees));
    set_script_effect_value(script, rotation, 4, 100.0);
    return run_effect_script(script, picture);
}
} // namespace

void load_image_brush(const char* path)
{
    RgbaImage image;
    // When the file cannot be read or the picture is too large, the current source is kept.
    if (read_image_rgba(path, image) && fits_maximum_brush(image.width, image.height))
        replace_source(image.pixels.data(), image.width, image.height);
}

void load_image_brush_rgba32(const Rgba32Pixel* pixels, int32_t width, int32_t height)
{
    if (pixels && fits_maximum_brush(width, height))
        replace_source(pixels, width, height);
}

void load_image_brush_strip(const char* path)
{
    RgbaImage image;
    // Only the height is checked against the maximum brush; the strip may be any width.
    if (!read_image_rgba(path, image) || !fits_maximum_brush(1, image.height))
        return;
    ImageBrushState& ib = state();
    const int32_t w = image.width, h = image.height;
    // frameCount drops to 0 before the allocation, so a failed allocation leaves no frames to
    // select.
    ib.frameCount = 0;
    if (!allocate(ib.strip, w, h))
        return;
    rgba32_to_rgba64(image.pixels.data(), ib.strip.pixels, w, h);
    // Columns that make no whole frame are ignored: a 320 x 64 strip gives 5 frames.
    ib.frameCount = w / h;
    // The source becomes a zeroed frame-sized square. If that allocation fails there is no source,
    // and frame selection does nothing.
    allocate(ib.source, h, h);
}

void select_image_brush_frame(float t)
{
    ImageBrushState& ib = state();
    // A NaN t fails this test as well.
    if (!ib.source || !ib.strip || !(t >= 0.0f && t < 1.0f))
        return;
    // With 5 frames, t = 0.5 picks frame 2 and t = 0.99 picks frame 4. A strip narrower than it is
    // tall has 0 frames, and the check below stops there.
    const auto frame = static_cast<int32_t>(float(ib.frameCount) * t);
    if (frame >= ib.frameCount)
        return;
    // A source loaded since the strip may be smaller than a frame: only what fits is copied.
    const int32_t side = ib.strip.height;
    const int32_t columns = std::min(side, ib.source.width), rows = std::min(side, ib.source.height);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(ib.source.pixels + int64_t(y) * ib.source.width, ib.strip.pixels + int64_t(y) * ib.strip.width + int64_t(frame) * side,
                    size_t(columns) * sizeof(Rgba64Pixel));
}

void fill_image_brush(Rgba32Pixel colour)
{
    const int32_t S = brush_square();
    BrushPicture<Rgba64Pixel>& source = state().source;
    // Because S is tested before allocate, a brush size below 1 leaves the current source
    // untouched.
    if (S < 1 || !allocate(source, S, S))
        return;
    const Rgba64Pixel p = {{widen_257(colour.c[0]), widen_257(colour.c[1]), widen_257(colour.c[2]), kOpaque}};
    std::fill_n(source.pixels, source.area(), p);
}

void colour_image_brush(Rgba32Pixel colour)
{
    BrushPicture<Rgba64Pixel>& source = state().source;
    if (!source) {
        const int32_t S = brush_square();
        if (S < 1 || !allocate(source, S, S))
            return;
        std::fill_n(source.pixels, source.area(), Rgba64Pixel{{kOpaque, kOpaque, kOpaque, kOpaque}});
    }
    // Only the colour channels are overwritten, so the alpha of a loaded source survives.
    for (int64_t i = 0; i < source.area(); ++i)
        for (int ch = 0; ch < 3; ++ch)
            source.pixels[i].c[ch] = widen_257(colour.c[ch]);
}

void copy_pickup_to_image_brush()
{
    const PickupBuffer buffer = selected_blend_buffer();
    BrushPicture<Rgba64Pixel>& source = state().source;
    // With no buffer selected, S is 0 and the source is kept.
    const int32_t S = buffer ? pickup_size(buffer) : 0;
    if (S < 1 || !allocate(source, S, S))
        return;
    for (int32_t y = 0; y < S; ++y)
        copy_rgba64_row(buffer.row(y), source.pixels + int64_t(y) * S, S);
}

void size_image_brush()
{
    ImageBrushState& ib = state();
    const int32_t S = brush_square();
    if (!ib.source || S < 1)
        return;
    // The sized picture is always square, so comparing the width tells whether it can be reused.
    if (ib.sized && ib.sized.width != S)
        release(ib.sized);
    if (!ib.sized && !allocate(ib.sized, S, S))
        return;
    if (ib.source.width == S && ib.source.height == S) {
        // The sizes match, so the packed rows are copied as a single row of area() pixels.
        copy_rgba64_row(ib.source.pixels, ib.sized.pixels, ib.sized.area());
    } else {
        ResampleFilter filter{};
        // Only the width decides the filter: a 100 x 20 source sized to 50 takes the shrink
        // filter.
        resample_filter_for_number(S < ib.source.width ? kShrinkFilter : kEnlargeFilter, filter);
        resize_filtered(view_of(ib.source), view_of(ib.sized), filter);
    }
    // The sized picture has changed, so the next rotation must rebuild its 8-bit base.
    ib.rotationReady = false;
}

void copy_image_brush_to_pickup(int32_t percent)
{
    // Sizing again on each call makes the blended picture follow the current brush size.
    size_image_brush();
    const BrushPicture<Rgba64Pixel>& sized = state().sized;
    if (!sized)
        return;
    blend_into_pickup(sized.width, sized.height, percent,
                      [&](int32_t x, int32_t y) { return sized.pixels[int64_t(y) * sized.width + x]; });
}

void rotate_image_brush(int32_t degrees)
{
    ImageBrushState& ib = state();
    if (!ib.sized)
        return;
    const int32_t w = ib.sized.width, h = ib.sized.height;
    // The base is rebuilt when it is stale or when either picture is missing. Pictures of another
    // size are released and allocated again.
    if (!(ib.rotationReady && ib.rotationBase && ib.rotated)) {
        for (BrushPicture<Rgba32Pixel>* picture : {&ib.rotationBase, &ib.rotated})
            if (*picture && (picture->width != w || picture->height != h))
                release(*picture);
        if ((!ib.rotationBase && !allocate(ib.rotationBase, w, h)) || (!ib.rotated && !allocate(ib.rotated, w, h))) {
            ib.rotationReady = false;
            return;
        }
        rgba64_to_rgba32(ib.sized.pixels, ib.rotationBase.pixels, w, h);
        ib.rotationReady = true;
    }
    const HeapBlock<uint8_t> alpha(x_NewCharUndoReduce(int64_t(w) * h));
    if (!alpha)
        return;
    // Alpha turns on its own, as a grey picture, so the colour's turn does not blend it.
    const ImageView base = view_of(ib.rotationBase), rotated = view_of(ib.rotated);
    const ImageView plane = packed_image(alpha.get(), w, h, 1);
    // The alpha goes through channel 0 of rotated, so it must be read back into the plane before
    // the colour copy overwrites rotated. If the first turn fails, the plane keeps the unturned
    // alpha.
    extract_channel(base, 3, plane);
    insert_channel(plane, rotated, 0);
    if (turn(rotated, degrees))
        extract_channel(rotated, 0, plane);
    // This copy includes the base's alpha. If the second turn fails, rotated holds the unturned
    // base unchanged.
    std::memcpy(ib.rotated.pixels, ib.rotationBase.pixels, size_t(ib.rotated.area()) * sizeof(Rgba32Pixel));
    if (turn(rotated, degrees))
        insert_channel(plane, rotated, 3);
}

void copy_rotated_image_brush_to_pickup(int32_t percent)
{
    const ImageBrushState& ib = state();
    // Resizing clears rotationReady, so a turned picture from an earlier size is not used until
    // rotate_image_brush runs again.
    if (!ib.sized || !ib.rotated || !ib.rotationReady)
        return;
    const BrushPicture<Rgba32Pixel>& rotated = ib.rotated;
    blend_into_pickup(rotated.width, rotated.height, percent, [&](int32_t x, int32_t y) {
        const Rgba32Pixel p = rotated.pixels[int64_t(y) * rotated.width + x];
        return Rgba64Pixel{{to16(p.c[0]), to16(p.c[1]), to16(p.c[2]), to16(p.c[3])}};
    });
}

void save_image_brush(const char* path)
{
    const BrushPicture<Rgba64Pixel>& source = state().source;
    if (!source || !path)
        return;
    // Four bytes per pixel hold the 8-bit copy that the PNG is written from.
    const HeapBlock<uint8_t> bytes(x_NewCharUndoReduce(source.area() * 4));
    if (!bytes)
        return;
    auto* pixels = reinterpret_cast<Rgba32Pixel*>(bytes.get());
    rgba64_to_rgba32(source.pixels, pixels, source.width, source.height);
    write_png(path, packed_image(pixels, source.width, source.height, 4), kSavedPixelsPerMetre);
}
