/*
 * Guesses a file's format from its first bytes and dispatches to that format's reader.
 * decode_image decodes into a local picture and moves it out only on success, turning bad_alloc
 * into "out of memory". decode_image_into writes JPEG and PNG straight into the caller's room and
 * copies any other format in once. read_image_info fills only header facts. start_picture,
 * picture_room and room_in are the shared helpers readers use to check sizes before allocating.
 */
#include "imaging/lib/decode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/lib/codecs.h"

namespace {
bool starts_with(ByteSpan bytes, const char* magic, size_t length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

bool bmp_magic(ByteSpan bytes)
{
    // Eighteen bytes are needed so that the 32-bit value at offset 14 can be read.
    if (!starts_with(bytes, "BM", 2) || bytes.size() < 18)
        return false;
    ByteCursor c(bytes, 14);
    const uint32_t headerSize = c.u32le();
    // Only the seven sizes listed here are accepted.
    return headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
           headerSize == 108 || headerSize == 124;
}

bool pcx_magic(ByteSpan bytes)
{
    // The 128-byte header must be present, byte 0 must match and byte 2 may only be 0 or 1.
    if (bytes.size() < 128 || bytes[0] != 0x0A || bytes[2] > 1)
        return false;
    const uint8_t version = bytes[1], bits = bytes[3];
    return (version == 0 || (version >= 2 && version <= 5)) && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool emf_magic(ByteSpan bytes)
{
    // A short file reads as zeros and clears ok, so the final ok check refuses it without a size
    // test first.
    ByteCursor c(bytes);
    const uint32_t recordType = c.u32le();
    c.seek(40);
    return c.u32le() == 0x464D4520 && recordType == 1 && c.ok;
}

bool wmf_magic(ByteSpan bytes)
{
    // Either a fixed four-byte signature, or a header of at least 18 bytes whose first four bytes
    // fit the pattern below.
    if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 && bytes[3] == 0x9A)
        return true;
    return bytes.size() >= 18 && (bytes[0] == 1 || bytes[0] == 2) && bytes[1] == 0 && bytes[2] == 9 && bytes[3] == 0;
}

// TGA: no magic, so every field must make sense and the pixels must fit in the file.
bool tga_header_valid(ByteSpan bytes)
{
    ByteCursor c(bytes);
    const uint8_t idLength = c.u8(), mapType = c.u8(), imageType = c.u8();
    const uint16_t mapFirst = c.u16le(), mapLength = c.u16le();
    const uint8_t mapBits = c.u8();
    c.skip(4);
    const uint16_t width = c.u16le(), height = c.u16le();
    const uint8_t bits = c.u8(), descriptor = c.u8();
    // c.ok covers all 18 header bytes, so a file shorter than the header fails here.
    if (!c.ok || mapType > 1 || width == 0 || height == 0 || (descriptor & 0xC0) != 0)
        return false;
    const uint8_t base = imageType & 7;
    // Bit 3 of the image type marks run-length data; with that bit cleared, the type must be 1 to
    // 3.
    if ((imageType & ~8) < 1 || (imageType & ~8) > 3)
        return false;
    if (base == 1 && (mapType != 1 || bits != 8 || mapLength == 0 || mapFirst >= 256))
        return false;
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return false;
    if (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (base == 3 && bits != 8 && bits != 16)
        return false;
    // Each map entry is rounded up to whole bytes: 256 entries of 24 bits take 768 bytes.
    const uint64_t mapBytes = mapType ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0;
    const uint64_t header = 18 + uint64_t(idLength) + mapBytes;
    // Run-length data is at least one packet byte and one pixel per 128 pixels.
    const uint64_t pixelBytes = uint64_t(width) * height * ((bits + 7) / 8);
    // Example: 100 x 100 pixels at 24 bits, run-length, need at least (10000 + 127) / 128 = 79
    // packets of 4 bytes, 316 bytes; raw data needs 30000.
    const uint64_t least = imageType & 8 ? (uint64_t(width) * height + 127) / 128 * (1 + (bits + 7) / 8) : pixelBytes;
    return header + least <= bytes.size();
}
} // namespace

// Fixed signatures are tested first and the structural checks after them; TGA comes last because
// its checks can pass on unrelated bytes.
FileType guess_file_type(ByteSpan bytes)
{
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8))
        return FileType::Png;
    if (starts_with(bytes, "\xFF\xD8\xFF", 3))
        return FileType::Jpeg;
    if (starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4))
        return FileType::Tiff;
    if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6))
        return FileType::Gif;
    if (starts_with(bytes, "8BPS", 4))
        return FileType::Psd;
    if (bytes.size() >= 12 && starts_with(bytes, "RIFF", 4) && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return FileType::WebP;
    if (bmp_magic(bytes))
        return FileType::Bmp;
    if (emf_magic(bytes))
        return FileType::Emf;
    if (wmf_magic(bytes))
        return FileType::Wmf;
    if (pcx_magic(bytes))
        return FileType::Pcx;
    if (tga_header_valid(bytes))
        return FileType::Tga;
    return FileType::Unknown;
}

namespace {
bool size_allowed(int64_t width, int64_t height, const char* format, std::string& error)
{
    if (picture_size_ok(width, height))
        return true;
    // "empty" when a side is zero or negative, otherwise "oversized".
    error = std::string(width <= 0 || height <= 0 ? "empty " : "oversized ") + format + " picture";
    return false;
}
} // namespace

bool start_picture(RgbaImage& picture, int64_t width, int64_t height, const char* format, std::string& error)
{
    if (!size_allowed(width, height, format, error))
        return false;
    // The size check keeps width x height within kMaxReadPixels, so the product cannot overflow;
    // new pixels start opaque black.
    picture.pixels.assign(size_t(width * height), Rgba32Pixel{{0, 0, 0, 255}});
    picture.width = int32_t(width);
    picture.height = int32_t(height);
    return true;
}

Rgba32Pixel* picture_room(const PictureRoom& room, int64_t width, int64_t height, const char* format, std::string& error)
{
    if (!size_allowed(width, height, format, error))
        return nullptr;
    // Both sides are at most kMaxReadSide here, so they fit in int32.
    Rgba32Pixel* pixels = room(int32_t(width), int32_t(height));
    if (!pixels)
        error = "out of memory";
    return pixels;
}

PictureRoom room_in(RgbaImage& picture)
{
    // The lambda holds a reference to picture, so the room works only while that picture lives.
    return [&picture](int32_t width, int32_t height) {
        picture.pixels.resize(size_t(width) * size_t(height));
        picture.width = width;
        picture.height = height;
        return picture.pixels.data();
    };
}

void unpremultiply(RgbaImage& image)
{
    for (Rgba32Pixel& p : image.pixels) {
        const uint32_t a = p.c[3];
        // Alpha 255 needs no change and alpha 0 would divide by zero. Example: c 64 at a 128
        // becomes (16320 + 64) / 128 = 128.
        if (a == 0 || a == 255)
            continue;
        for (int i = 0; i < 3; ++i)
            p.c[i] = uint8_t(std::min<uint32_t>(255, (p.c[i] * 255u + a / 2) / a));
    }
}

bool decode_image(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    using Decoder = bool (*)(ByteSpan, RgbaImage&, std::string&);
    Decoder decoder = nullptr;
    switch (guess_file_type(bytes)) {
    case FileType::Png: decoder = decode_png; break;
    case FileType::Jpeg: decoder = decode_jpeg; break;
    case FileType::Tiff: decoder = decode_tiff; break;
    case FileType::Gif: decoder = decode_gif; break;
    case FileType::Bmp: decoder = decode_bmp; break;
    case FileType::Tga: decoder = decode_tga; break;
    case FileType::Pcx: decoder = decode_pcx; break;
    case FileType::Psd: decoder = decode_psd; break;
    case FileType::WebP: decoder = decode_webp; break;
    case FileType::Wmf:
    case FileType::Emf: error = "metafile is not a raster picture"; return false;
    default: error = "unknown file type"; return false;
    }
    // Decoding into a local keeps image untouched when the reader fails or throws partway through.
    RgbaImage decoded;
    try {
        if (!decoder(bytes, decoded, error))
            return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    image = std::move(decoded);
    return true;
}

bool decode_image_into(ByteSpan bytes, const PictureRoom& room, int32_t& width, int32_t& height, std::string& error)
{
    const FileType type = guess_file_type(bytes);
    // Only bad_alloc is caught; it becomes an "out of memory" error like in decode_image.
    try {
        if (type == FileType::Jpeg)
            return decode_jpeg_into(bytes, room, width, height, error);
        if (type == FileType::Png)
            return decode_png_into(bytes, room, width, height, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    RgbaImage picture;
    if (!decode_image(bytes, picture, error))
        return false;
    // The decoded size is checked again by picture_room before the room is asked for.
    Rgba32Pixel* pixels = picture_room(room, picture.width, picture.height, "decoded", error);
    if (!pixels)
        return false;
    std::memcpy(pixels, picture.pixels.data(), picture.pixels.size() * sizeof(Rgba32Pixel));
    width = picture.width;
    height = picture.height;
    return true;
}

bool read_image_info(ByteSpan bytes, PictureInfo& info)
{
    // The reset leaves every field a reader does not set at zero or Unknown.
    info = {};
    info.type = guess_file_type(bytes);
    switch (info.type) {
    case FileType::Png: return png_file_info(bytes, info);
    case FileType::Jpeg: return jpeg_file_info(bytes, info);
    case FileType::Tiff: return tiff_file_info(bytes, info);
    case FileType::Bmp: return bmp_file_info(bytes, info);
    case FileType::Psd: return psd_file_info(bytes, info);
    // Other known types, GIF and metafiles among them, succeed with only their type set; Unknown
    // returns false.
    default: return info.type != FileType::Unknown;
    }
}
