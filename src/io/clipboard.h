#pragma once
#include <cstdint>

#include "core/pixel_types.h"

struct RgbaImage;

// Pictures through the system clipboard (platform/clipboard.h), as "image/png" and
// "image/bmp" (32-bit, alpha in the fourth byte). Reading prefers the PNG.
//
// The alpha convention keeps opaque and fully transparent pictures apart in a form whose
// fourth bytes ordinary bitmaps leave 0: on writing, a picture opaque everywhere travels with
// alpha 0 everywhere, and one transparent everywhere (or empty) with a first alpha of 1; on
// reading, a picture with alpha 0 everywhere becomes opaque.
void clipboard_write_rule(Rgba32Pixel* pixels, int64_t count);
void clipboard_read_rule(Rgba32Pixel* pixels, int64_t count);

// Offers a packed picture as it stands (no rule applied); false when nothing was offered.
bool write_clipboard_picture(const Rgba32Pixel* pixels, int32_t width, int32_t height);
// Decodes the clipboard's picture into the staging picture and applies the reading rule. False,
// the staging picture as it was, when the clipboard holds no picture we can read.
bool read_clipboard_to_staging();

// Copies of the current layer (through the mask as each says); false when nothing was offered.
bool copy_layer_to_clipboard(bool throughMask);
bool copy_layer_rect_to_clipboard(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A host picture standing for the canvas rectangle at (x, y); the host's pixels stay as they are.
bool copy_rgba32_to_clipboard(const uint8_t* picture, int32_t x, int32_t y, int32_t width, int32_t height,
                              bool throughMask);
bool copy_file_to_clipboard(const char* path);
// Flips the clipboard's picture left-right (direction 1) or top-bottom (any other).
bool flip_clipboard(int32_t direction);

// Reads the clipboard and pastes the staged picture into the current layer at (x, y) (or
// centred there); empties the staging picture. True when pasted.
bool paste_clipboard(int32_t x, int32_t y, bool centre);

// The scaled, turned paste merged into the current layer or the paint layer.
struct TransformedPaste {
    int32_t x = 0, y = 0;
    int32_t opacity = 0;
    bool smooth = false, toPaintLayer = false, throughMask = false;
};
// The larger side scaled to `size`, turned by `angle` hundredths of a degree, kept in the
// cache under (size, angle, smooth).
void paste_clipboard_transformed(const TransformedPaste& paste, int32_t size, int32_t angle, int32_t smooth, bool centre);
// Resized to exactly width x height (each at least 1), top-left at (x, y); no cache.
void paste_clipboard_warped(const TransformedPaste& paste, int32_t width, int32_t height);
void clear_clipboard_cache();

bool clipboard_to_file(const char* path, const char* extension, int32_t dpi);
// The clipboard's picture scaled to fit size x size and centred there, as the image brush or
// as a PNG file at 300 dots per inch.
bool clipboard_to_image_brush(int32_t size);
bool clipboard_to_image_brush_file(const char* path, int32_t size);
// A grey brush shape from the clipboard's picture (its alpha, or its darkness where it is
// opaque), turned by `angle` hundredths of a degree, as a PNG file at 300 dots per inch.
bool clipboard_to_shape_file(const char* path, int32_t size, int32_t angle);

// The clipboard's picture scaled by `percent` (each side at least 4 pixels), premultiplied
// around the resize; false without a picture. The staging picture is emptied.
bool clipboard_tile(float percent, RgbaImage& tile);
