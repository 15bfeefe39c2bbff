// The first frame of a GIF through giflib, placed on the logical screen and clipped to it.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "imaging/lib/codecs.h"
#include "imaging/lib/image_writer.h"
#include "imaging/lib/magick_wand.h"

namespace {
// The input bytes and the read position within them, handed to giflib as the handle's user data so
// that gif_read can find them; pos never passes bytes.size().
struct GifMemory {
    ByteSpan bytes;
    size_t pos = 0;
};

// Copies as many of the `count` requested bytes as remain. For example, with 10 bytes, pos 8 and
// count 4 it copies 2, moves pos to 10 and returns 2; every later call returns 0. A short return
// is how the end of the data shows, and gif_error reports the resulting read errors as truncation.
int gif_read(GifFileType* gif, GifByteType* out, int count)
{
    auto* m = static_cast<GifMemory*>(gif->UserData);
    if (count <= 0)
        return 0;
    const size_t n = std::min<size_t>(size_t(count), m->bytes.size() - m->pos);
    std::memcpy(out, m->bytes.data() + m->pos, n);
    m->pos += n;
    return int(n);
}

// Closes the decoder's handle on every return path of decode_gif; the close's error code is not
// collected, since nothing could be reported by then.
struct GifClose {
    void operator()(GifFileType* gif) const noexcept { DGifCloseFile(gif, nullptr); }
};

std::string gif_error(int code)
{
    if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON)
        return "truncated GIF data";
    const char* text = GifErrorString(code);
    return std::string("bad GIF data (") + (text ? text : "unknown") + ")";
}

// Skips extensions up to the first image, keeping the transparent index of the graphic
// control block that belongs to it (-1 without one).
bool find_first_image(GifFileType* gif, int& transparent)
{
    // If more than one graphic control block comes before the image, the last one decides the
    // index.
    transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE) {
            gif->Error = D_GIF_ERR_NO_IMAG_DSCR;
            return false;
        }
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        // block[0] is the sub-block's length byte, so only a block of exactly 4 data bytes is
        // decoded, with its data starting at block + 1.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(4, block + 1, &control) != GIF_ERROR)
                transparent = control.TransparentColor;
        }
        // Reads the extension's remaining sub-blocks until giflib returns none, so the next record
        // type is read from the right place.
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
    }
}
} // namespace

// Reads the screen size first, then the records up to the first image, then that image's rows. The
// picture is sized by the logical screen, not the frame, so a frame larger or offset past the
// screen is cut off at the right and bottom.
bool decode_gif(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    GifMemory memory{bytes};
    int code = 0;
    std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&memory, gif_read, &code));
    if (!gif) {
        error = gif_error(code);
        return false;
    }
    GifFileType* g = gif.get();
    if (!start_picture(image, g->SWidth, g->SHeight, "GIF", error))
        return false;
    int transparent = NO_TRANSPARENT_COLOR;
    if (!find_first_image(g, transparent)) {
        error = gif_error(g->Error);
        return false;
    }
    const GifImageDesc& frame = g->Image;
    // A frame's local colour map takes precedence over the global one; a GIF with neither is
    // refused.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : g->SColorMap;
    if (!map || frame.Width <= 0 || frame.Height <= 0 || frame.Width > kMaxReadSide || frame.Height > kMaxReadSide) {
        error = "bad GIF frame";
        return false;
    }
    // Where the first frame does not cover the screen, the picture is transparent.
    for (Rgba32Pixel& p : image.pixels)
        p = {{0, 0, 0, 0}};
    std::vector<GifPixelType> line(size_t(frame.Width));
    // GIF interlace order. For a 5-row frame, pass 0 gives row 0, pass 1 row 4, pass 2 row 2 and
    // pass 3 rows 1 and 3.
    static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kPassStart[pass] : 0, step = frame.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            // Every row is read, even one that falls below the screen, because giflib hands rows
            // out strictly in sequence and a later pass starts near the top again.
            if (DGifGetLine(g, line.data(), frame.Width) == GIF_ERROR) {
                error = gif_error(g->Error);
                return false;
            }
            const int64_t y = int64_t(frame.Top) + row;
            if (y >= image.height)
                continue;
            Rgba32Pixel* out = image.pixels.data() + size_t(y) * size_t(image.width);
            for (int col = 0; col < frame.Width; ++col) {
                const int64_t x = int64_t(frame.Left) + col;
                const int index = line[size_t(col)];
                // The index is checked before the clip, so a bad index fails the decode even in a
                // pixel that lies off the screen.
                if (index >= map->ColorCount) {
                    error = "GIF palette index out of range";
                    return false;
                }
                // Transparent and off-screen pixels keep the clear value written before the loop.
                if (x >= image.width || index == transparent)
                    continue;
                const GifColorType& c = map->Colors[index];
                out[x] = {{c.Red, c.Green, c.Blue, 255}};
            }
        }
    }
    return true;
}

// ---- Writer ----

namespace {
// Writes to the pending file's FILE*; the return is the number of bytes written, so a short write
// is what giflib sees as a failed write.
int gif_put(GifFileType* gif, const GifByteType* data, int count)
{
    return int(std::fwrite(data, 1, size_t(count), static_cast<FILE*>(gif->UserData)));
}

std::string gif_write_error(int code)
{
    const char* text = GifErrorString(code);
    return std::string("GIF write failed (") + (text ? text : "unknown") + ")";
}

using ColourMap = std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)>;

// A giflib colour map of the palette, padded with black to a power of two.
ColourMap colour_map(const std::vector<PaletteColour>& palette)
{
    // At least 1 bit, so the map has at least two entries. For example, 5 colours need 3 bits,
    // giving 8 entries with the last 3 black.
    const int bits = std::max(1, GifBitSize(int(palette.size())));
    std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    return ColourMap(GifMakeMapObject(int(colours.size()), colours.data()), GifFreeMapObject);
}

bool put_rows(GifFileType* gif, const uint8_t* indices, int32_t width, int32_t height)
{
    // Each row of the const index buffer is copied into a writable line, because EGifPutLine takes
    // a non-const pointer.
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(line.data(), indices + size_t(y) * size_t(width), size_t(width));
        if (EGifPutLine(gif, line.data(), width) == GIF_ERROR)
            return false;
    }
    return true;
}
} // namespace

// Reduces the picture to at most 256 colours through MagickWand, then turns the colours it returns
// into palette indices. `indices` must hold width × height bytes, one per pixel in row order;
// `palette` is cleared and refilled.
bool quantise_to_8bit(const ImageView& rgb, uint8_t* indices, std::vector<PaletteColour>& palette)
{
    if (!rgb.valid() || rgb.bytesPerPixel != 3 || !indices)
        return false;
    // Packs the rows, which may have padding between them, into a tight RGBA buffer with opaque
    // alpha, the form constitute_rgba is given here.
    std::vector<uint8_t> rgba(size_t(rgb.width) * size_t(rgb.height) * 4);
    for (int32_t y = 0; y < rgb.height; ++y)
        for (int32_t x = 0; x < rgb.width; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * size_t(rgb.width) + size_t(x)) * 4;
            std::memcpy(p, rgb.row(y) + x * 3, 3);
            p[3] = 255;
        }
    WandPtr wand = new_wand();
    std::vector<uint8_t> reduced(size_t(rgb.width) * size_t(rgb.height) * 3);
    if (!wand || !constitute_rgba(wand.get(), packed_image(rgba.data(), rgb.width, rgb.height, 4)) ||
        MagickQuantizeImage(wand.get(), 256, sRGBColorspace, 0, MagickTrue, MagickFalse) != MagickTrue ||
        MagickExportImagePixels(wand.get(), 0, 0, size_t(rgb.width), size_t(rgb.height), "RGB", CharPixel, reduced.data()) !=
            MagickTrue)
        return false;
    // The quantiser hands back colours, not indices: number them in order of appearance.
    std::unordered_map<uint32_t, uint8_t> indexOf;
    palette.clear();
    for (size_t i = 0; i < reduced.size() / 3; ++i) {
        const uint8_t* p = reduced.data() + i * 3;
        // Packs red, green and blue into one 24-bit key; for example, (1, 2, 3) becomes 0x010203.
        const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        auto found = indexOf.find(key);
        if (found == indexOf.end()) {
            // A 257th distinct colour cannot be indexed in a byte, so the call fails instead of
            // wrapping the index.
            if (palette.size() == 256)
                return false;
            found = indexOf.emplace(key, uint8_t(palette.size())).first;
            palette.push_back({p[0], p[1], p[2]});
        }
        indices[i] = found->second;
    }
    return true;
}

// Quantises first, then builds the colour map, opens the pending file and writes the whole image
// as one frame. The file is committed only after giflib has closed it without error.
bool write_gif_file(const char* path, const ImageView& rgb, std::string& error)
{
    if (!rgb.valid() || rgb.bytesPerPixel != 3 || !picture_size_ok(rgb.width, rgb.height)) {
        error = "picture cannot be written in this format";
        return false;
    }
    std::vector<uint8_t> indices(size_t(rgb.width) * size_t(rgb.height));
    std::vector<PaletteColour> palette;
    if (!quantise_to_8bit(rgb, indices.data(), palette)) {
        error = "colour reduction failed";
        return false;
    }
    ColourMap map = colour_map(palette);
    PendingFile pending;
    if (!map || !open_pending_file(path, pending, error))
        return false;
    int code = 0;
    GifFileType* gif = EGifOpen(pending.file, gif_put, &code);
    // The image descriptor has no map of its own, so its indices refer to the global map given
    // with the screen descriptor.
    bool ok = gif && EGifPutScreenDesc(gif, rgb.width, rgb.height, map->BitsPerPixel, 0, map.get()) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, rgb.width, rgb.height, false, nullptr) != GIF_ERROR &&
              put_rows(gif, indices.data(), rgb.width, rgb.height);
    // The handle is closed even after a failed step, so giflib's resources are released on every
    // path.
    if (gif && EGifCloseFile(gif, &code) == GIF_ERROR)
        ok = false;
    if (!ok) {
        error = gif_write_error(code);
        return false;
    }
    return commit_pending_file(pending, error);
}

// ---- Animation ----

struct GifAnimation {
    // Declared first so it goes last: the temporary is removed after giflib let go of it.
    PendingFile pending;
    // Open writer handle; null once finish_gif_animation has closed it.
    GifFileType* gif = nullptr;
    // The screen size; every frame is written at this size from the top-left corner.
    int32_t width = 0, height = 0;
    int32_t frames = 0;
};

// Closes a handle that is still open, which happens when an animation is dropped without
// finish_gif_animation, then frees the record.
void GifAnimationDelete::operator()(GifAnimation* animation) const noexcept
{
    if (animation->gif)
        EGifCloseFile(animation->gif, nullptr);
    delete animation;
}

GifAnimationPtr start_gif_animation(const char* path, int32_t width, int32_t height, const std::vector<PaletteColour>& palette,
                                    std::string& error)
{
    if (!picture_size_ok(width, height) || palette.empty() || palette.size() > 256) {
        error = "picture cannot be written in this format";
        return nullptr;
    }
    // Owned from here on, so each early return below goes through the deleter, which closes any
    // handle already opened.
    GifAnimationPtr animation(new GifAnimation);
    ColourMap map = colour_map(palette);
    if (!map || !open_pending_file(path, animation->pending, error))
        return nullptr;
    int code = 0;
    GifFileType* gif = animation->gif = EGifOpen(animation->pending.file, gif_put, &code);
    // Loops for ever: the application block browsers read for the repeat count (0).
    static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // A sub-block of id 1 followed by the 16-bit repeat count, low byte first.
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (gif)
        EGifSetGifVersion(gif, true);
    if (!gif || EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) == GIF_ERROR ||
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kLoopName, kLoopName) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        error = gif_write_error(gif ? gif->Error : code);
        return nullptr;
    }
    animation->width = width;
    animation->height = height;
    return animation;
}

bool add_gif_frame(GifAnimation& animation, const uint8_t* indices, const std::vector<PaletteColour>& palette,
                   int32_t delay, std::string& error)
{
    // The delay is stored in the 16-bit field of the graphic control block, hence 0..65535.
    if (!indices || palette.empty() || palette.size() > 256 || delay < 0 || delay > 65535) {
        error = "bad frame";
        return false;
    }
    GraphicsControlBlock control{};
    // Each frame is left in place when the next is drawn, and no index is marked transparent.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ColourMap map = colour_map(palette);
    GifFileType* gif = animation.gif;
    // Every frame carries its own local colour map, so each one may use a different palette of up
    // to 256 colours.
    if (!map || EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR ||
        EGifPutImageDesc(gif, 0, 0, animation.width, animation.height, false, map.get()) == GIF_ERROR ||
        !put_rows(gif, indices, animation.width, animation.height)) {
        error = gif_write_error(gif->Error);
        return false;
    }
    // The count lets finish_gif_animation refuse an animation that has no frames.
    ++animation.frames;
    return true;
}

bool finish_gif_animation(GifAnimationPtr animation, std::string& error)
{
    int code = 0;
    // Closes before anything else and clears the pointer, so the deleter does not close the handle
    // a second time when `animation` goes out of scope at return.
    const int closed = EGifCloseFile(animation->gif, &code);
    animation->gif = nullptr;
    if (closed == GIF_ERROR) {
        error = gif_write_error(code);
        return false;
    }
    // Checked after closing, so an animation with no frames is closed but never committed.
    if (animation->frames == 0) {
        error = "no frame was written, no file is kept";
        return false;
    }
    return commit_pending_file(animation->pending, error);
}
