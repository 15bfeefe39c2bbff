#pragma once
#include "imaging/lib/image.h"

// Filled shapes on a one-byte plane. Parts outside the plane are clipped away; a shape wholly
// outside draws nothing and still succeeds. Each returns false, writing nothing, for an invalid
// plane or one that is not 1 byte per pixel.

// The rectangle from (left, top) to (right, bottom), both corners included.
bool fill_rect_grey8(const ImageView& plane, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value);

// The pixels (x, y) with ((x - cx) / rx)² + ((y - cy) / ry)² <= 1. Radii must be positive and
// every argument finite, else false.
bool fill_ellipse_grey8(const ImageView& plane, double centerX, double centerY, double radiusX, double radiusY, uint8_t value);
