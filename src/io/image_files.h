#pragma once
#include <cstdint>

// Reading image files into the staging picture or a host buffer. Every failure returns false,
// changes nothing and leaves a text "<operation>: <reason>" in the last error.

// Decodes a raster file into the staging picture; a metafile is drawn at the canvas size over
// the brush colour.
bool read_file_to_staging(const char* path);
// Decodes a file and, when it has exactly the expected size, writes it packed as RGB24
// (bytesPerPixel 3) or RGBA32 (4).
bool read_file_to_buffer(const char* path, uint8_t* destination, int32_t width, int32_t height, int32_t bytesPerPixel);
// Reads a file through ImageMagick into the staging picture (`operation` names the export).
bool import_file_to_staging(const char* path, const char* operation);
// Develops a camera raw file with the engine's fixed raw settings into the staging picture
// (opaque).
bool read_raw_to_staging(const char* path);

// The file's resolution in dots per inch, snapped to a standard value; 72 without one.
int32_t file_dpi(const char* path);
// A PNG file's width or height; 0 for other files.
int32_t png_width(const char* path);
int32_t png_height(const char* path);
