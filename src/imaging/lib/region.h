#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Colour regions of RGB (3 bytes a pixel) and RGBA (4) images. A colour word holds channel k
// in byte k (bits 8k to 8k + 7), alpha in the top byte. Two colours are "within the limit"
// when the squared distance of their channels 0 to 2 is at most `limit` (the largest distance,
// 3 x 255², is 195075); a negative limit matches nothing.

// How a replacement writes: the colour bytes only, or alpha from the word's top byte too.
constexpr int32_t kReplaceWritesAlpha = 2;

// Every pixel within the limit of `target` takes `replacement`'s colour (and with
// kReplaceWritesAlpha in `flags` its alpha). False, changing nothing, for an image that is not
// RGB or RGBA.
bool replace_colour(const ImageView& image, uint32_t target, uint32_t replacement, double limit, int32_t flags);

// Marks with 1 in `region` (a one-byte plane of the image's size, zeroed by the caller) the
// pixels joined to (x, y) through side neighbours that lie within the limit of the colour at
// (x, y). False for a point off the image or planes that do not fit.
bool mark_connected_region(const ImageView& image, int32_t x, int32_t y, double limit, const ImageView& region);

// The region joined to (x, y) takes `colour`'s colour bytes; alpha stays.
bool flood_fill(const ImageView& image, int32_t x, int32_t y, uint32_t colour, double limit);

// The first colour c0 | c1 << 8 | c2 << 16 in that numeric order that no pixel of the image
// has; false when the image holds all 2^24 colours (or is not RGB or RGBA).
bool find_key_colour(const ImageView& image, uint32_t& key);
