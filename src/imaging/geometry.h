#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// Whole-document geometry: every layer (1 and up; 0 is never touched) rebuilt at a new size or
// mirrored, plus pan and warp of the current layer through the 32-bit working buffers and a
// blur of a host buffer.
//
// The document operations work on 8-bit copies of each layer over the part on the canvas and
// do not change the canvas size: the host follows a size change with ZEP_NewSize. A new size
// outside 1..kMaxCanvasSide, or a crop rectangle that is empty or leaves the canvas, is refused
// with a last-error text and changes nothing. A layer whose new pixels cannot be had keeps its
// old ones (and size).

// Every layer resampled to the new size with a named filter (the resize filter names; "Adaptive"
// and "Mitchell" through ImageMagick; any other name, or none, is Lanczos3).
void resize_document(int32_t newWidth, int32_t newHeight, const char* filter);
// Every layer narrowed or widened by seam carving, the selection (while active) protecting what
// it covers. The height must stay the canvas height.
void seam_carve_document(int32_t newWidth, int32_t newHeight);
// Every layer placed unscaled on a page of the new size at the anchor ("TL" .. "BR"; any other
// text, or none, centres it as "MC"). The uncovered page is layer 1's background colour,
// transparent on layers 2-253 and opaque white on 254 and above.
void resize_page(int32_t newWidth, int32_t newHeight, const char* anchor, Rgba32Pixel background);
// The page offset of the old picture on the new one for an anchor.
struct PageOffset {
    int32_t x, y;
};
PageOffset page_offset(const char* anchor, int32_t width, int32_t height, int32_t newWidth, int32_t newHeight);
// Every layer cut to [left, right) x [top, bottom).
void crop_document(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Every layer turned a quarter turn; width and height swap.
void turn_document(bool clockwise);
// Every layer mirrored in place; under locked alpha only the colours move.
void flip_document(bool horizontal);

// The current layer's 32-bit source buffer shifted by (dx, dy) into the destination buffer and
// merged back (Normal, full opacity). Mode 0 leaves the uncovered strip transparent; other modes
// are the offset's edge modes (1 wrap, 2 repeat, 3 the fill colour). Nothing without both
// buffers.
void pan_current_layer(int32_t dx, int32_t dy, int32_t mode, uint32_t fill, bool useMask);
// A packed RGB24 host buffer blurred in place: a box of radius radiusTimes5 / 5 mixed over the
// original by strengthPercent (100 the blur alone).
void blur_rgb24_buffer(uint8_t* rgb, int32_t width, int32_t height, int32_t radiusTimes5, int32_t strengthPercent);
// The current layer pushed from (x1, y1) towards (x2, y2) through the 32-bit buffers and loaded
// back (through the mask when asked); the undo canvas is invalidated once both buffers exist.
void warp_point_to_point(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool useMask);
