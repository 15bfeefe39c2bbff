#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Painterly redrawings of 3- or 4-byte images (colour channels only; alpha is copied). Each
// returns false, writing nothing, for invalid images, another pixel form, or differing forms or
// sizes.

// Oil paint: every pixel takes the colour most common around it. The window's pixels are
// sorted into `levels` brightness bins (held to 2..255); the fullest bin (the darker one on a
// tie) wins and the pixel becomes the mean colour of that bin, or with kOilPaintKeepColours the
// colour of the bin's pixel nearest the centre (strokes of the picture's own colours). With
// kOilPaintRound the window is a disc instead of a square. Radius held to 1..kMaxOilPaintRadius.
// Source and destination must not share memory.
constexpr int32_t kOilPaintRound = 1;
constexpr int32_t kOilPaintKeepColours = 2;
constexpr int32_t kMaxOilPaintRadius = 32;
bool oil_paint(const ImageView& source, const ImageView& destination, int32_t radius, int32_t levels, int32_t flags);

// Halftone in place: the picture cut into `cell`-pixel squares from the top-left corner, each
// redrawn as a dot on white whose area is the cell's darkness (its mean brightness below 255),
// centred in the cell; the dot is black, or the cell's mean colour when `coloured`. Cells below 1
// count as 1.
bool halftone(const ImageView& image, int32_t cell, bool coloured);
