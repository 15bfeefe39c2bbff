/*
 * Writes either a packed host picture or the composed visible canvas to an image file, with the
 * format chosen by extension from one small table per kind of writer. Both entry points look up
 * the format before anything else, and every failure goes through fail. The page writer composes
 * and converts one row at a time into two one-row buffers. It feeds each row to a line writer in
 * the order the format wants, and commits the pending file only after the writer has finished. GIF
 * uses its own writer call, which takes no dpi.
 */
#include "io/file_writing.h"

#include <strings.h>

#include <optional>
#include <string>

#include "compose/layer_merge.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/last_error.h"
#include "imaging/lib/image_writer.h"
#include "layers/convert.h"

namespace {
// Returning false lets callers write "return ok || fail(...)", so the error text is set only when
// the left side fails.
bool fail(const char* operation, const std::string& reason)
{
    set_last_error((std::string(operation) + ": " + reason).c_str());
    return false;
}

struct Extension {
    const char* text;
    FileFormat format;
};

// The formats each kind of writer takes, by extension.
constexpr Extension kRgbFiles[] = {{".bmp", FileFormat::Bmp}, {".png", FileFormat::Png}, {".jpg", FileFormat::Jpeg},
                                   {".pcx", FileFormat::Pcx}, {".psd", FileFormat::Psd},
                                   {".gif", FileFormat::Gif}, {".emf", FileFormat::Emf},
                                   {".wmf", FileFormat::Wmf}};
// Only formats that can hold an alpha channel; the page writer also uses this table for its 4-byte
// pages.
constexpr Extension kRgbaFiles[] = {{".png", FileFormat::Png}, {".tga", FileFormat::Tga}, {".tif", FileFormat::Tiff}};
// Pages without alpha go through the line writer and take only these three, not the eight the
// host-buffer writer accepts.
constexpr Extension kRgbPages[] = {{".bmp", FileFormat::Bmp}, {".png", FileFormat::Png}, {".jpg", FileFormat::Jpeg}};

template <size_t N>
std::optional<FileFormat> format_of(const char* extension, const Extension (&table)[N])
{
    // A null extension, or one not in the table, gives nullopt. The match ignores case, so ".PNG"
    // picks Png, but the leading dot is required.
    if (extension)
        for (const Extension& e : table)
            if (strcasecmp(extension, e.text) == 0)
                return e.format;
    return std::nullopt;
}
} // namespace

bool write_buffer_to_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel, const char* path,
                          const char* extension, int32_t dpi)
{
    // Any bytesPerPixel other than 3 counts as RGBA, both for the operation name and for the table
    // choice.
    const char* operation = bytesPerPixel == 3 ? "WriteToFileRGB24" : "WriteToFileRGBA32";
    const auto format = bytesPerPixel == 3 ? format_of(extension, kRgbFiles) : format_of(extension, kRgbaFiles);
    if (!format)
        return fail(operation, std::string("no writer for \"") + (extension ? extension : "") + "\"");
    // The picture is checked after the format, so an unknown extension is reported even when the
    // picture is also missing.
    if (!pixels || width <= 0 || height <= 0)
        return fail(operation, "no picture");
    std::string error;
    const ImageView image = packed_image(const_cast<uint8_t*>(pixels), width, height, bytesPerPixel);
    // GIF receives neither the dpi nor the extra setting passed to the other formats.
    if (*format == FileFormat::Gif)
        return write_gif_file(path, image, error) || fail(operation, error);
    return write_image_file(path, *format, image, dpi, 97, error) || fail(operation, error);
}

bool save_page_to_file(const char* path, const char* extension, int32_t dpi, int32_t bytesPerPixel)
{
    const char* operation = bytesPerPixel == 3 ? "ZEP_SavePageToFileRGB24" : "ZEP_SavePageToFileRGB32";
    const auto format = bytesPerPixel == 3 ? format_of(extension, kRgbPages) : format_of(extension, kRgbaFiles);
    if (!format)
        return fail(operation, std::string("no writer for \"") + (extension ? extension : "") + "\"");
    // The size is read from the engine at call time.
    const int32_t width = engine_read().canvas.width, height = engine_read().canvas.height;
    if (width <= 0 || height <= 0)
        return fail(operation, "no canvas");
    // One row of 64-bit pixels at 8 bytes each; a width of 1000 needs 8000 bytes. row stays null
    // when composed could not be had, so a single test of row covers both allocations.
    HeapBlock<Rgba64Pixel> composed(reinterpret_cast<Rgba64Pixel*>(x_NewCharUndoReduce(int64_t(width) * 8)));
    HeapBlock<uint8_t> row(composed ? x_NewCharUndoReduce(int64_t(width) * bytesPerPixel) : nullptr);
    if (!row)
        return fail(operation, "out of memory");
    std::string error;
    PendingFile pending;
    // The file is opened only once the format is known and memory is in hand.
    if (!open_pending_file(path, pending, error))
        return fail(operation, error);
    LineWriterPtr writer = start_line_writer(pending.file, *format, {width, height, bytesPerPixel, dpi, 97}, error);
    if (!writer)
        return fail(operation, error);
    // Formats that store rows bottom-up get them in that order: with height 3, i = 0, 1, 2
    // composes y = 2, 1, 0.
    const bool fromBottom = rows_from_bottom(*format);
    for (int32_t i = 0; i < height; ++i) {
        const int32_t y = fromBottom ? height - 1 - i : i;
        // Each row is composed afresh, so memory stays at one row whatever the height.
        merge_rect(composed.get(), 0, y, width, 1);
        // The strides are in bytes: 8 per pixel on the 64-bit side, and 3 or 4 on the output side.
        if (bytesPerPixel == 3)
            rgba64_rows_to_rgb24(row.get(), width * 3, composed.get(), width * 8, width, 1);
        else
            rgba64_rows_to_rgba32(row.get(), width * 4, composed.get(), width * 8, width, 1);
        // A failed line returns before the commit, so the pending file is never committed.
        if (!write_line(*writer, row.get(), error))
            return fail(operation, error);
    }
    if (!finish_line_writer(*writer, error))
        return fail(operation, error);
    // The writer is destroyed before commit_pending_file, so nothing it owns is still using
    // pending.file when the file is committed.
    writer.reset();
    return commit_pending_file(pending, error) || fail(operation, error);
}
