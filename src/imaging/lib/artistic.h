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

// Stipple: the picture redrawn as round dots on paper, one possible dot in each square cell of
// 1 + coarseness / 10 pixels (from the top-left corner; coarseness held to 0..1000, the cell to
// the longer side), present with a chance equal to the cell's darkness so the dots gather where
// the picture is dark. Whether a cell has its dot is a hash of the cell's
// place: the same picture always gives the same dots. Ink (`ink`): kStippleBlackInk, or any
// other value the cell's mean colour. Paper (`paper`): kStippleWhitePaper, or any other value
// the picture itself under the dots. Source and destination may be the same memory.
constexpr int32_t kStippleBlackInk = 0;
constexpr int32_t kStippleWhitePaper = 0;
bool stipple(const ImageView& source, const ImageView& destination, int32_t coarseness, int32_t ink, int32_t paper);

// Watercolour tint: the colours pooled (a small mean) and thinned toward the paper as a wash
// of transparent paint, mixed over the picture by `strength` (0..1; 0 keeps the picture).
// kWatercolourEdges darkens the wash where its brightness changes (pigment gathers at the rims
// of a wash); kWatercolourGrain lays a paper grain (a fixed pattern) into it. Source and
// destination may be the same memory.
constexpr int32_t kWatercolourEdges = 1;
constexpr int32_t kWatercolourGrain = 2;
bool watercolor_tint(const ImageView& source, const ImageView& destination, double strength, int32_t flags);
