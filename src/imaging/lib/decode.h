#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/lib/byte_cursor.h"
#include "imaging/lib/pixel_types.h"

// A decoded picture in 8-bit RGBA, rows packed from the top.
struct RgbaImage {
    std::vector<Rgba32Pixel> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// Pictures beyond these sizes are refused before anything is allocated.
constexpr int32_t kMaxReadSide = 65535;
constexpr int64_t kMaxReadPixels = int64_t(1) << 28;

// What the type guess tells apart. The numbers up to 10 are the ones the engine's callers
// know; the rest are ours.
enum class FileType : int32_t {
    Unknown = 0,
    Bmp = 1,
    Jpeg = 3,
    Png = 4,
    Tiff = 6,
    Wmf = 7,
    Emf = 8,
    Psd = 10,
    Gif = 11,
    Pcx = 12,
    Tga = 13,
    WebP = 14,
};

// Guesses from the first bytes; TGA, which has no magic, only from a header that holds
// together, and only when nothing else matched.
FileType guess_file_type(ByteSpan bytes);

// Decodes the first picture of a raster file into `image`. On failure `image` is untouched and
// `error` says why in a few words ("truncated PNG data"). Metafiles are not pictures here.
bool decode_image(ByteSpan bytes, RgbaImage& image, std::string& error);

// Room for width x height pixels, asked for once a reader knows the size (already checked
// against the limits above); null when there is none. The memory stays the caller's.
using PictureRoom = std::function<Rgba32Pixel*(int32_t width, int32_t height)>;

// Decodes like decode_image into memory the caller provides, so a large picture is written
// once: JPEG and PNG straight into it, the other formats through a picture of their own and
// one copy. On success `width` and `height` say what the room holds; on failure the room, if
// given, holds nothing of use.
bool decode_image_into(ByteSpan bytes, const PictureRoom& room, int32_t& width, int32_t& height, std::string& error);

// A file's size and resolution, read from its header alone. `unit` says how `resolution` counts:
// 1 per inch, 2 per centimetre, 3 per metre, 0 unknown (no resolution stored).
struct PictureInfo {
    FileType type = FileType::Unknown;
    int32_t width = 0, height = 0;
    double resolution = 0;
    int32_t unit = 0;
};
constexpr int32_t kPerInch = 1, kPerCentimetre = 2, kPerMetre = 3;
bool read_image_info(ByteSpan bytes, PictureInfo& info);
