#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imaging/lib/image.h"

// Writing image files, whole or a row at a time. Pixels come as packed 8-bit rows of RGB
// (3 bytes a pixel) or RGBA (4); every file is written upright.
// GIF is written whole only (write_gif_file), never by rows.
enum class FileFormat { Bmp, Png, Jpeg, Tga, Tiff, Pcx, Psd, Emf, Wmf, Gif };

struct WriteSettings {
    int32_t width = 0, height = 0;
    int32_t bytesPerPixel = 3;
    // Dots per inch to record; 0 or less records none.
    int32_t dpi = 0;
    int32_t jpegQuality = 97;
};

// The row writer of one format on an open file.
struct LineWriter;
struct LineWriterDelete {
    void operator()(LineWriter* writer) const noexcept;
};
using LineWriterPtr = std::unique_ptr<LineWriter, LineWriterDelete>;

// Starts a writer; null (with the reason) for a size the readers would refuse or a pixel form
// the format does not take (BMP, JPEG, PCX, EMF, WMF: 3 bytes; PNG, TGA, TIFF, PSD: 3 or 4).
// EMF is one stretched-DIB record; WMF a placeable metafile with one StretchDIB record, sides
// up to 32767.
LineWriterPtr start_line_writer(FILE* file, FileFormat format, const WriteSettings& settings, std::string& error);
// BMP and the metafiles store their bottom row first and take their rows in that order; every
// other format takes them from the top.
bool rows_from_bottom(FileFormat format);
bool write_line(LineWriter& writer, const uint8_t* row, std::string& error);
// Ends the file once every row is in; false when rows are missing or the file failed.
bool finish_line_writer(LineWriter& writer, std::string& error);

// A file written beside its destination and renamed over it only when complete, so a failed
// write leaves whatever was there before.
struct PendingFile {
    std::string path, temporary;
    FILE* file = nullptr;
    ~PendingFile();
};
bool open_pending_file(const char* path, PendingFile& pending, std::string& error);
// Flushes, closes and renames; false (the temporary removed) on any I/O error.
bool commit_pending_file(PendingFile& pending, std::string& error);

// Writes a whole packed picture to `path` through the line writer.
bool write_image_file(const char* path, FileFormat format, const ImageView& image, int32_t dpi, int32_t jpegQuality,
                      std::string& error);

// A GIF of packed RGB rows, reduced to 256 colours by ImageMagick's quantiser and written by
// giflib, no transparency.
bool write_gif_file(const char* path, const ImageView& rgb, std::string& error);

// Reduces packed RGB rows to at most 256 colours with ImageMagick's quantiser (dithered):
// width x height palette indices, packed, and the palette they index.
struct PaletteColour {
    uint8_t r, g, b;
};
bool quantise_to_8bit(const ImageView& rgb, uint8_t* indices, std::vector<PaletteColour>& palette);

// An animated GIF written a frame at a time (frames are never held), looping for ever, under a
// temporary name until it is finished. Every frame covers the whole screen with its own
// palette; `palette` (up to 256 colours) is the global one.
struct GifAnimation;
struct GifAnimationDelete {
    void operator()(GifAnimation* animation) const noexcept;
};
using GifAnimationPtr = std::unique_ptr<GifAnimation, GifAnimationDelete>;
GifAnimationPtr start_gif_animation(const char* path, int32_t width, int32_t height, const std::vector<PaletteColour>& palette,
                                    std::string& error);
// A frame of the screen's size as palette indices, shown for `delay` hundredths of a second.
bool add_gif_frame(GifAnimation& animation, const uint8_t* indices, const std::vector<PaletteColour>& palette,
                   int32_t delay, std::string& error);
// Ends the file and gives it its name; false (nothing kept) when it failed or has no frame.
bool finish_gif_animation(GifAnimationPtr animation, std::string& error);

// A 32-bit BMP of packed RGBA pixels in memory: bottom row first, blue, green, red, then the
// alpha in the fourth byte (no bit fields); false for an invalid or oversized picture.
bool encode_bmp32(const ImageView& image, std::vector<uint8_t>& out);

// Pixels per metre for a resolution in dots per inch, truncated; 0 for no resolution.
uint32_t dpi_to_pixels_per_metre(int32_t dpi);
