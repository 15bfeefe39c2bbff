#pragma once
#include <cstdint>
#include <string>

#include "core/pixel_types.h"
#include "imaging/lib/byte_cursor.h"

struct RgbaImage;

// The one picture that readers fill and the host reads.
struct StagingPicture {
    int32_t width = 0, height = 0;
    Rgba32Pixel* pixels = nullptr;
};

// Replaces the staged picture with a new, uninitialised one of this size (the clipboard and the
// scanner fill it). A size that cannot be had leaves nothing staged (0 x 0) and false.
bool create_staging(int32_t width, int32_t height);
// Stages a decoded picture. The new pixels are obtained before the old ones go, so on failure
// the staged picture stays as it was.
bool stage_picture(const RgbaImage& picture);
// Decodes a raster file straight into a new staged block, which replaces the staged picture
// only on success; false with the reason otherwise, the staged picture as it was.
bool stage_decoded_file(ByteSpan bytes, std::string& error);
void delete_staging();

// Read-outs into host buffers; nothing when nothing is staged.
bool staging_transparent();
void copy_staging_rgba32(uint8_t* destination);
void copy_staging_rgb24(uint8_t* destination);
void copy_staging_bgr24(uint8_t* destination, int64_t stride);
// Loads the staged picture into the current layer at (0, 0) through the mask.
void load_staging_into_current_layer();
