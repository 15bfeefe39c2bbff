/*
 * Moves pictures between the engine and the system clipboard, which holds a PNG and a 32-bit BMP
 * form of the same picture. Reading asks for only those two forms, checks that the bytes match the
 * form's type, decodes them into the staging picture and applies the read rule to alpha. Copies,
 * flips, pastes and the brush, shape and tile builders then work on the staging picture or on a
 * private RgbaImage copy of it, and most of them empty the staging picture with delete_staging
 * when done. The transformed paste keeps its resized and turned picture in
 * engine().exports.clipCache, keyed by size, angle and smooth, so a repeated paste with the same
 * arguments skips reading and resampling.
 */
#include "io/clipboard.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "compose/merge.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/codecs.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/image_writer.h"
#include "imaging/lib/overlay.h"
#include "imaging/lib/png_codec.h"
#include "imaging/lib/resample.h"
#include "imaging/lib/rotate.h"
#include "io/file_writing.h"
#include "io/image_files.h"
#include "io/paste.h"
#include "io/staging.h"
#include "layers/convert.h"
#include "layers/pixel_exchange.h"
#include "mask/mask_apply.h"
#include "platform/clipboard.h"

namespace {
// Resolution written into the brush and shape PNGs by write_file.
constexpr int32_t kBrushFileDpi = 300;
// Merge mode numbers handed to MergeRGBA64: 0 for the current layer, 32 for the paint layer.
constexpr int32_t kNormalMode = 0, kAlphaNormalMode = 32;
// Resize filter numbers: Lanczos3, the area average for shrinking, Catmull-Rom for tiny sides.
constexpr int32_t kLanczos = 8, kAreaAverage = 15, kTinyFilter = 17;
// The two forms offered together on writing and asked for on reading.
const char* const kPngType = "image/png";
const char* const kBmpType = "image/bmp";

// True when every pixel's alpha equals `alpha`; an empty range (count 0) also gives true.
bool all_alpha(const Rgba32Pixel* pixels, int64_t count, uint8_t alpha)
{
    return std::all_of(pixels, pixels + count, [alpha](const Rgba32Pixel& p) { return p.c[3] == alpha; });
}

// A zeroed picture; false (nothing allocated) for a size that may not be had, so the step that
// wanted it is skipped.
bool make_picture(RgbaImage& picture, int64_t width, int64_t height)
{
    // No allocation is tried for a size picture_size_ok refuses, and an allocation failure is
    // caught and reported as false.
    if (!picture_size_ok(width, height))
        return false;
    try {
        picture.pixels.assign(size_t(width * height), Rgba32Pixel{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The size fields change only after the pixels were had, so a failed call leaves them as they
    // were.
    picture.width = int32_t(width);
    picture.height = int32_t(height);
    return true;
}

// A packed view with four bytes per pixel and rows of exactly width pixels.
ImageView view_of(RgbaImage& picture) { return packed_image(picture.pixels.data(), picture.width, picture.height, 4); }

bool copy_picture(const Rgba32Pixel* pixels, int32_t width, int32_t height, RgbaImage& picture)
{
    // Null pixels give false; otherwise the source must hold width x height pixels, all copied.
    if (!pixels || !make_picture(picture, width, height))
        return false;
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size() * sizeof(Rgba32Pixel));
    return true;
}

bool staged_copy(RgbaImage& picture)
{
    // Fails when nothing is staged, because copy_picture refuses null pixels; the staging picture
    // itself is not changed.
    const StagingPicture& s = engine_read().staging;
    return copy_picture(s.pixels, s.width, s.height, picture);
}

// Resizes to width x height: premultiplied around the numbered filter when smooth, else the
// nearest pixels. Without room for the result the picture stays as it was.
void resize_picture(RgbaImage& picture, int64_t width, int64_t height, bool smooth, int32_t filter)
{
    RgbaImage resized;
    // The target is allocated first, so a failure returns before the source is premultiplied and
    // leaves it untouched.
    if (!make_picture(resized, width, height))
        return;
    if (smooth) {
        // The source is premultiplied in place, which does no harm because it is replaced by the
        // resized picture below.
        adjust_rgba32_pre_filter(picture.pixels.data(), picture.width, picture.height);
        resize_numbered(view_of(picture), view_of(resized), filter);
        adjust_rgba32_post_filter(resized.pixels.data(), resized.width, resized.height);
    } else {
        resample_nearest(view_of(picture), view_of(resized));
    }
    picture = std::move(resized);
}

// The size that brings the larger side (the height when they are equal) to `size`, each side
// at least 1; false when the factor is 1.
bool fitted_size(const RgbaImage& picture, int32_t size, int64_t& width, int64_t& height)
{
    // For 200 x 100 and size 50, m is 0.25, giving 50 x 25; for 100 x 100 and size 100, m is 1 and
    // nothing changes.
    const double m = double(size) / (picture.width > picture.height ? picture.width : picture.height);
    if (m == 1)
        return false;
    // Held below the readers' limits first, so the conversion cannot overflow.
    width = std::max<int64_t>(1, int64_t(std::min(m * picture.width, double(kMaxReadSide) + 1)));
    height = std::max<int64_t>(1, int64_t(std::min(m * picture.height, double(kMaxReadSide) + 1)));
    return true;
}

// Turns by `angle` hundredths of a degree (0 and 36000 leave it); premultiplied around a smooth
// turn.
void rotate_picture(RgbaImage& picture, int32_t angle, bool smooth)
{
    if (angle == 0 || angle == 36000)
        return;
    // Hundredths of a degree to degrees, then by about pi/180 to radians: 9000 gives about 1.5708.
    const float radians = float(angle * 0.01 * 0.017453292500000002);
    int32_t width = 0, height = 0;
    RgbaImage turned;
    // The turned picture takes the bounding size rotated_pixel_size reports; when that fails or
    // cannot be allocated, the picture stays unturned.
    if (!rotated_pixel_size(picture.width, picture.height, radians, width, height) || !make_picture(turned, width, height))
        return;
    // Premultiplying before the turn keeps the colours of transparent pixels from bleeding into
    // their neighbours; the post-filter divides them out again.
    if (smooth)
        adjust_rgba32_pre_filter(picture.pixels.data(), picture.width, picture.height);
    rotate_image(view_of(picture), view_of(turned), radians, smooth);
    if (smooth)
        adjust_rgba32_post_filter(turned.pixels.data(), turned.width, turned.height);
    picture = std::move(turned);
}

// The larger side scaled to `size`, premultiplied: the area average when shrinking.
void fit_premultiplied(RgbaImage& picture, int32_t size)
{
    int64_t width = 0, height = 0;
    if (fitted_size(picture, size, width, height))
        resize_picture(picture, width, height, true, width < picture.width ? kAreaAverage : kLanczos);
}

// Centred on a zeroed size x size picture.
bool centre_on_square(RgbaImage& picture, int32_t size)
{
    RgbaImage square;
    if (!make_picture(square, size, size))
        return false;
    // After fit_premultiplied, the larger side equals size, so the offsets are not negative: 64 x
    // 40 into 64 is placed at (0, 12).
    overlay_image(view_of(picture), view_of(square), (size - picture.width) / 2, (size - picture.height) / 2);
    picture = std::move(square);
    return true;
}

// The clipboard's picture read into the staging picture (or what was staged before) as a brush
// picture of size x size.
bool brush_picture(int32_t size, RgbaImage& picture)
{
    // The result of the read is not checked: when the clipboard cannot be read, whatever was
    // staged before is used.
    read_clipboard_to_staging();
    if (size <= 0 || !staged_copy(picture))
        return false;
    fit_premultiplied(picture, size);
    return centre_on_square(picture, size);
}

// Merges the picture into `slot` at (left, top), cut to the layer.
void merge_into(LayerSlot& slot, const Rgba64Pixel* wide, const RgbaImage& picture, int32_t left, int32_t top,
                int32_t opacity, int32_t mode, bool keepDstAlpha)
{
    const Extent e = walkable_extent(slot);
    // The merged area is cut on the right and bottom to the layer's extent; nothing is merged when
    // the picture starts past it.
    const int32_t width = std::min(picture.width, e.width - left), height = std::min(picture.height, e.height - top);
    if (width > 0 && height > 0)
        MergeRGBA64(wide, 0, 0, width, height, picture.width * 4, nullptr, slot.pixels, left, top, slot.rowLength, mode,
                    0, opacity, 255, keepDstAlpha, false);
}

// The placing half of the transformed paste: clipped to the canvas, weighted by the mask and
// texture, widened and merged. The staging picture is emptied, except when nothing of the
// picture reaches the canvas: then it stays staged.
void place_picture(RgbaImage& picture, const TransformedPaste& paste, int32_t x, int32_t y)
{
    EngineState& e = engine();
    const int64_t canvasWidth = e.canvas.width, canvasHeight = e.canvas.height;
    // Only the part on the canvas counts: x = -10, a width of 100 and a canvas of 50 give min(90,
    // 50) - 0 = 50.
    const int64_t visibleWidth = std::min(int64_t(x) + picture.width, canvasWidth) - std::max(x, 0);
    const int64_t visibleHeight = std::min(int64_t(y) + picture.height, canvasHeight) - std::max(y, 0);
    if (visibleWidth <= 0 || visibleHeight <= 0) {
        // Nothing would show, so the picture goes back to staging instead of being merged.
        stage_picture(picture);
        return;
    }
    // A picture hanging over any edge is cropped by overlaying it at the negative offset min(x,
    // 0), min(y, 0) onto a picture of the visible size.
    if (x < 0 || y < 0 || x + int64_t(picture.width) > canvasWidth || y + int64_t(picture.height) > canvasHeight) {
        // Without room for the visible part the picture cannot be lined up with the canvas.
        RgbaImage visible;
        if (!make_picture(visible, visibleWidth, visibleHeight))
            return delete_staging();
        overlay_image(view_of(picture), view_of(visible), std::min(x, 0), std::min(y, 0));
        picture = std::move(visible);
    }
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    // The mask and texture weights are read at the picture's position on the canvas.
    if (paste.throughMask)
        adjust_rgba32_by_mask_and_texture(picture.pixels.data(), left, top, picture.width, picture.height);
    const int64_t count = int64_t(picture.width) * picture.height;
    // When the 16-bit block cannot be had, nothing is merged, but the staging picture is still
    // emptied below.
    const HeapBlock<uint16_t> block(x_NewShortUndoReduce(count * 4));
    if (block) {
        auto* wide = reinterpret_cast<Rgba64Pixel*>(block.get());
        for (int64_t i = 0; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                wide[i].c[k] = uint16_t(picture.pixels[size_t(i)].c[k] << 8);
        LayerSlot& paint = e.layers.paint;
        if (paste.toPaintLayer && paint.pixels) {
            merge_into(paint, wide, picture, left, top, paste.opacity, kAlphaNormalMode, false);
            // After a merge, the paint layer's bounds cover the whole canvas.
            paint.left = 0;
            paint.top = 0;
            paint.right = e.canvas.width;
            paint.bottom = e.canvas.height;
        } else if (LayerSlot* slot = current_layer()) {
            // The current layer keeps its own alpha when its alpha is locked.
            merge_into(*slot, wide, picture, left, top, paste.opacity, kNormalMode, slot->lockAlpha != 0);
        }
    }
    delete_staging();
}

bool write_file(const char* path, const RgbaImage& picture)
{
    // Brush and shape files are always PNG at 300 dots per inch.
    return write_buffer_to_file(reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.width, picture.height, 4,
                                path, ".png", kBrushFileDpi);
}
} // namespace

void clipboard_write_rule(Rgba32Pixel* pixels, int64_t count)
{
    // An all-opaque picture is sent with alpha 0 everywhere, and an all-transparent one gets alpha
    // 1 on its first pixel, so the read rule turns only the former back to opaque on the way in.
    if (count > 0 && all_alpha(pixels, count, 255)) {
        for (int64_t i = 0; i < count; ++i)
            pixels[i].c[3] = 0;
    } else if (count > 0 && all_alpha(pixels, count, 0)) {
        pixels[0].c[3] = 1;
    }
}

void clipboard_read_rule(Rgba32Pixel* pixels, int64_t count)
{
    // Undoes the write rule: all-zero alpha becomes 255, while a picture with one pixel of alpha 1
    // stays as it is.
    if (all_alpha(pixels, count, 0))
        for (int64_t i = 0; i < count; ++i)
            pixels[i].c[3] = 255;
}

bool write_clipboard_picture(const Rgba32Pixel* pixels, int32_t width, int32_t height)
{
    if (!pixels || !picture_size_ok(width, height))
        return false;
    const ImageView view = packed_image(const_cast<Rgba32Pixel*>(pixels), width, height, 4);
    std::vector<ClipboardForm> forms(2);
    forms[0].type = kPngType;
    forms[1].type = kBmpType;
    // Both encodings must succeed before anything is offered, so the clipboard never holds only
    // one of the forms.
    return encode_png(view, forms[0].bytes) && encode_bmp32(view, forms[1].bytes) && offer_clipboard(std::move(forms));
}

bool read_clipboard_to_staging()
{
    ClipboardForm form;
    if (!read_clipboard({kPngType, kBmpType}, form))
        return false;
    // Only the two forms we asked for: an owner that sends something else is not decoded.
    const FileType expected = form.type == kPngType ? FileType::Png : FileType::Bmp;
    std::string error;
    if (guess_file_type(form.bytes) != expected || !stage_decoded_file(form.bytes, error))
        return false;
    const StagingPicture& s = engine().staging;
    clipboard_read_rule(s.pixels, int64_t(s.width) * s.height);
    return true;
}

bool copy_layer_to_clipboard(bool throughMask)
{
    EngineState& e = engine();
    IplBuffer& copy = e.ipl.toolSource;
    // Without a current layer, nothing is allocated and the result is false.
    uint8_t* pixels = current_layer() ? allocate_source_buffer(copy, kIplBytes32) : nullptr;
    if (!pixels)
        return false;
    auto* picture = reinterpret_cast<Rgba32Pixel*>(pixels);
    // The mask goes into alpha only while a selection is active.
    if (throughMask && e.selection.active)
        apply_mask_to_alpha(picture);
    const bool written = write_clipboard_picture(picture, e.canvas.width, e.canvas.height);
    free_ipl_buffer(copy);
    return written;
}

bool copy_layer_rect_to_clipboard(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    EngineState& e = engine();
    IplBuffer& copy = e.ipl.toolSource;
    uint8_t* pixels = current_layer() ? allocate_source_buffer(copy, kIplBytes32) : nullptr;
    if (!pixels)
        return false;
    if (e.selection.active)
        apply_mask_to_alpha(reinterpret_cast<Rgba32Pixel*>(pixels));
    // The rectangle from its top-left corner, cut to the canvas.
    const ImageView layer = packed_image(pixels, e.canvas.width, e.canvas.height, 4);
    // The width is |x1 - x2|, so the larger x is left out: x1 = 10 and x2 = 4 give columns 4 to 9.
    // Both sides are held to INT32_MAX.
    const ImageView cut = sub_image(layer, std::min(x1, x2), std::min(y1, y2), int32_t(std::min<int64_t>(std::abs(int64_t(x1) - x2), INT32_MAX)),
                                    int32_t(std::min<int64_t>(std::abs(int64_t(y1) - y2), INT32_MAX)));
    RgbaImage picture;
    const bool cropped = cut.valid() && make_picture(picture, cut.width, cut.height) && overlay_image(cut, view_of(picture), 0, 0);
    // The layer copy is freed before the result is checked, so it is released on failure too.
    free_ipl_buffer(copy);
    if (!cropped)
        return false;
    clipboard_write_rule(picture.pixels.data(), int64_t(picture.pixels.size()));
    return write_clipboard_picture(picture.pixels.data(), picture.width, picture.height);
}

bool copy_rgba32_to_clipboard(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height, bool throughMask)
{
    RgbaImage picture;
    if (!copy_picture(reinterpret_cast<const Rgba32Pixel*>(pixels), width, height, picture))
        return false;
    if (throughMask && engine_read().selection.active)
        apply_mask_to_alpha_rect(picture.pixels.data(), int64_t(width) * 4, x, y, int32_t(std::min<int64_t>(int64_t(x) + width - 1, INT32_MAX)),
                                 int32_t(std::min<int64_t>(int64_t(y) + height - 1, INT32_MAX)));
    clipboard_write_rule(picture.pixels.data(), int64_t(picture.pixels.size()));
    return write_clipboard_picture(picture.pixels.data(), width, height);
}

bool copy_file_to_clipboard(const char* path)
{
    if (!read_file_to_staging(path))
        return false;
    const StagingPicture& s = engine_read().staging;
    // The file is sent as read, without the mask.
    const bool written = copy_rgba32_to_clipboard(reinterpret_cast<const uint8_t*>(s.pixels), 0, 0, s.width, s.height, false);
    delete_staging();
    return written;
}

bool flip_clipboard(int32_t direction)
{
    if (!read_clipboard_to_staging())
        return false;
    const StagingPicture& s = engine_read().staging;
    const ImageView view = packed_image(s.pixels, s.width, s.height, 4);
    // Direction 1 flips left to right and any other value flips top to bottom, in place in the
    // staging picture, before the result is written back.
    const bool written = (direction == 1 ? flip_horizontal(view) : flip_vertical(view)) &&
                         write_clipboard_picture(s.pixels, s.width, s.height);
    delete_staging();
    return written;
}

bool paste_clipboard(int32_t x, int32_t y, bool centre)
{
    // As with the brush picture, a failed read falls back on whatever is staged.
    read_clipboard_to_staging();
    const bool pasted = paste_staged_picture(x, y, centre);
    delete_staging();
    return pasted;
}

void paste_clipboard_transformed(const TransformedPaste& paste, int32_t size, int32_t angle, int32_t smooth, bool centre)
{
    ClipboardPasteCache& cache = engine().exports.clipCache;
    RgbaImage picture;
    // The cache is used only when size, angle and the smooth argument all match a stored,
    // non-empty picture.
    if (!cache.pixels.empty() && cache.size == size && cache.angle == angle && cache.smooth == smooth) {
        if (!copy_picture(cache.pixels.data(), cache.width, cache.height, picture))
            return;
    } else {
        read_clipboard_to_staging();
        if (!staged_copy(picture))
            return;
        int64_t width = 0, height = 0;
        if (fitted_size(picture, size, width, height))
            resize_picture(picture, width, height, paste.smooth,
                           std::min({picture.width, picture.height, int32_t(width), int32_t(height)}) < 5 ? kTinyFilter : kLanczos);
        rotate_picture(picture, angle, paste.smooth);
        // Stored after the turn but before centring, so the position does not take part in the
        // cache.
        cache = {size, angle, smooth, picture.pixels, picture.width, picture.height};
    }
    int32_t x = paste.x, y = paste.y;
    if (centre) {
        // Integer halves: a width of 101 moves the picture 50 pixels left.
        x -= picture.width / 2;
        y -= picture.height / 2;
    }
    place_picture(picture, paste, x, y);
}

void paste_clipboard_warped(const TransformedPaste& paste, int32_t width, int32_t height)
{
    read_clipboard_to_staging();
    RgbaImage picture;
    if (!staged_copy(picture))
        return;
    // The target sides are at least 1; the picture is resampled only when its size really changes.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width != picture.width || height != picture.height)
        resize_picture(picture, width, height, paste.smooth,
                       std::min({picture.width, picture.height, width, height}) < 5 ? kTinyFilter : kLanczos);
    place_picture(picture, paste, paste.x, paste.y);
}

// Empties the stored picture, so the next transformed paste reads the clipboard again.
void clear_clipboard_cache() { engine().exports.clipCache = {}; }

bool clipboard_to_file(const char* path, const char* extension, int32_t dpi)
{
    if (!read_clipboard_to_staging())
        return false;
    const StagingPicture& s = engine_read().staging;
    // The staging picture is written as it is, in the format the extension names.
    const bool written = write_buffer_to_file(reinterpret_cast<const uint8_t*>(s.pixels), s.width, s.height, 4, path, extension, dpi);
    delete_staging();
    return written;
}

bool clipboard_to_image_brush(int32_t size)
{
    RgbaImage picture;
    if (!brush_picture(size, picture))
        return false;
    // The brush picture is a size x size square with the clipboard picture centred in it.
    load_image_brush_rgba32(picture.pixels.data(), picture.width, picture.height);
    return true;
}

bool clipboard_to_image_brush_file(const char* path, int32_t size)
{
    RgbaImage picture;
    return brush_picture(size, picture) && write_file(path, picture);
}

bool clipboard_to_shape_file(const char* path, int32_t size, int32_t angle)
{
    read_clipboard_to_staging();
    RgbaImage picture;
    if (size <= 0 || !staged_copy(picture))
        return false;
    fit_premultiplied(picture, size);
    // The turn comes after the fit, so the centring below may get a picture larger than the
    // square.
    rotate_picture(picture, angle, true);
    // An opaque picture gives its shape by darkness.
    if (all_alpha(picture.pixels.data(), int64_t(picture.pixels.size()), 255))
        for (Rgba32Pixel& p : picture.pixels)
            p.c[3] = uint8_t(255 - (p.c[0] + p.c[1] + p.c[2]) / 3);
    if (!centre_on_square(picture, size))
        return false;
    for (Rgba32Pixel& p : picture.pixels)
        p = {{p.c[3], p.c[3], p.c[3], 255}};
    return write_file(path, picture);
}

bool clipboard_tile(float percent, RgbaImage& tile)
{
    // The staging picture is emptied whether or not the copy succeeded.
    const bool read = read_clipboard_to_staging() && staged_copy(tile);
    delete_staging();
    if (!read)
        return false;
    const double factor = double(percent) * 0.01;
    // Each side is scaled by percent, held between 4 and kMaxReadSide: 50% of 200 x 6 gives 100 x
    // 4, and since 4 is under 5 the tiny-side filter is chosen.
    const auto side = [&](int32_t length) { return std::max<int64_t>(4, int64_t(std::clamp(length * factor, 0.0, double(kMaxReadSide)))); };
    const int64_t width = side(tile.width), height = side(tile.height);
    if (width != tile.width || height != tile.height)
        resize_picture(tile, width, height, true,
                       std::min<int64_t>({tile.width, tile.height, width, height}) < 5 ? kTinyFilter : kLanczos);
    return true;
}
