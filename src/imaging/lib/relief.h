#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Relief and surface effects: lit height fields, bevelled borders, cracked paint and ridges.
// Colour images are 3 or 4 bytes a pixel; their alpha is kept. Each returns false, writing
// nothing, for invalid images, another pixel form, differing sizes or NaN values.

// Emboss: `heights` (a 1-byte plane of the picture's size, white highest, white standing `depth`
// pixels above black over one pixel's run) is lit by a distant light from `azimuth` radians
// (counter-clockwise from the right on screen) at `elevation` radians above the picture (past
// a quarter turn the light comes from the other side). Each colour channel moves by 255 x
// (shade - flat shade), the shade being the cosine between the surface normal (Sobel slopes) and
// the light: flat ground keeps its colour, slopes facing the light brighten, the others darken.
// Depth held to 0..kMaxEmbossDepth (0 keeps the picture). Source and destination may be the same.
constexpr int32_t kMaxEmbossDepth = 1000;
bool emboss_rgb(const ImageView& heights, double azimuth, double elevation, int32_t depth, const ImageView& source,
                const ImageView& destination);

// Bevelled border in place: a band of `width` pixels (held to half the shorter side) along the
// picture's edges is shaded as a frame sloping down toward each edge (kBevelChamfer: an even
// slope; any other profile rounded, steepest at the edge), raised, or sunk when `sunken` is not
// 0. Parts facing the light, which comes from `lightDegrees` (counter-clockwise from the right),
// move toward the grey `highlightLevel` at up to `highlightOpacity` / 255, parts facing away
// toward `shadowLevel` at up to `shadowOpacity` / 255 (levels and opacities held to 0..255).
constexpr int32_t kBevelChamfer = 0;
struct BevelLight {
    int32_t highlightOpacity = 255, shadowOpacity = 255;
    int32_t highlightLevel = 255, shadowLevel = 0;
    double lightDegrees = 135;
};
bool shade_bevel_edge(const ImageView& image, int32_t width, int32_t profile, int32_t sunken, const BevelLight& light);

// Crackle: the picture cut into plates of about `size` pixels (held to 4..the longer side; the
// plates are the cells around points scattered from `seed`, one a square of that size) by thin
// cracks: dark cracks (kCrackleDark) or light ones (any other style). With `relief` the plates
// also darken toward their rims, as paint curling up. Source and destination may be the same.
constexpr int32_t kCrackleDark = 0;
bool crackle(const ImageView& source, const ImageView& destination, int32_t style, int32_t size, bool relief,
             uint32_t seed);

// Fingerprint: a 1-byte plane `grey` redrawn into the 1-byte plane `ridges` as rings about the
// middle, `spacing` pixels apart (held to 2..the longer side), bent by the picture's brightness
// (`warp` half-turns of phase from black to white, held to 0..100) and as thick as the picture
// is dark: black ridges on white, white on black when `inverted`. The planes may be the same.
bool fingerprint(const ImageView& grey, const ImageView& ridges, int32_t spacing, int32_t warp, bool inverted);
