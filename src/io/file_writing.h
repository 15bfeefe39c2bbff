#pragma once
#include <cstdint>

// Writing image files. Each returns true on success; on failure it returns false, leaves any
// file at the path as it was, and leaves "<operation>: <reason>" in the last error. The
// extension (with its dot, any case) names the format and is checked before anything is opened.

// A packed host picture of 3 (RGB24) or 4 (RGBA32) bytes a pixel.
bool write_buffer_to_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel, const char* path,
                          const char* extension, int32_t dpi);
// The visible layers composed one row at a time at canvas size, with or without alpha.
bool save_page_to_file(const char* path, const char* extension, int32_t dpi, int32_t bytesPerPixel);
