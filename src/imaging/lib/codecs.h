#pragma once
// The readers behind decode_image and read_image_info, one per format. Each takes the whole
// file and a fresh picture, checks sizes before allocating, and says why when it fails;
// decode_image keeps the picture only on success.
#include <algorithm>
#include <string>

#include "imaging/lib/decode.h"

bool decode_png(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_jpeg(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_tiff(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_gif(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_bmp(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_tga(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_pcx(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_psd(ByteSpan bytes, RgbaImage& image, std::string& error);
bool decode_webp(ByteSpan bytes, RgbaImage& image, std::string& error);

// The readers that write every pixel, straight into the caller's room.
bool decode_jpeg_into(ByteSpan bytes, const PictureRoom& room, int32_t& width, int32_t& height, std::string& error);
bool decode_png_into(ByteSpan bytes, const PictureRoom& room, int32_t& width, int32_t& height, std::string& error);

bool png_file_info(ByteSpan bytes, PictureInfo& info);
bool jpeg_file_info(ByteSpan bytes, PictureInfo& info);
bool tiff_file_info(ByteSpan bytes, PictureInfo& info);
bool bmp_file_info(ByteSpan bytes, PictureInfo& info);
bool psd_file_info(ByteSpan bytes, PictureInfo& info);

// Whether a picture of this size may be decoded at all.
inline bool picture_size_ok(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxReadSide && height <= kMaxReadSide && width * height <= kMaxReadPixels;
}

// Sizes a new picture after checking its size; false (with the reason) when it may not be made.
bool start_picture(RgbaImage& picture, int64_t width, int64_t height, const char* format, std::string& error);

// Asks the room for a picture of this size after checking the size; null (with the reason)
// when it may not be made or there is no room.
Rgba32Pixel* picture_room(const PictureRoom& room, int64_t width, int64_t height, const char* format, std::string& error);
// A room that is a fresh picture of our own.
PictureRoom room_in(RgbaImage& picture);

// Picks the high byte of 16-bit samples stored in either byte order.
inline uint8_t high_byte(const uint8_t* sample, bool bigEndian) { return bigEndian ? sample[0] : sample[1]; }

// Undoes premultiplied alpha in place: c * 255 / a, rounded, held to 255.
void unpremultiply(RgbaImage& image);
