#pragma once
#include <cstdint>

// Small pictures made from files, and the staged picture at another size. Failures leave
// "<operation>: <reason>" in the last error.

// A 24-bit BMP whose longer side is `size`, transparent pixels made white; false on failure.
bool make_thumbnail(const char* source, const char* destination, int32_t size);
// A JPEG (quality 75) scaled down to fit maxWidth x maxHeight, never enlarged.
bool make_web_picture(const char* source, const char* destination, int32_t maxWidth, int32_t maxHeight);
// The staged picture resized to width x height, written as packed RGB24.
void resized_staging_rgb24(uint8_t* destination, int32_t width, int32_t height);
