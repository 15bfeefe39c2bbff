#pragma once
#include "imaging/lib/image.h"

// Lays `source` onto `destination` with its top-left corner at (x, y), clipped on every side:
// offsets may be negative or lie beyond the destination, and nothing outside either image is
// read or written. Both images must have the same pixel form: 1 (grey), 2 (16-bit grey),
// 3 (RGB), 4 (RGBA) or 8 (RGBA64) bytes per pixel; 2 and 8 hold 16-bit channels.
//
// Mixing, with M the channel full scale (255 or 65535) and w = opacity * 256 truncated:
// - opacity 1 without alpha coverage copies the rectangle byte for byte (undo and paste
//   restore pixels through it, so it never rounds);
// - otherwise, without alpha coverage, every channel (alpha included) mixes linearly:
//   out = (s * w + d * (256 - w) + 128) >> 8;
// - with `alphaCoverage` on 4- and 8-byte pixels the source alpha decides how much of each
//   pixel lands: a = (sa * w + 128) >> 8 (sa itself at opacity 1). Source over destination
//   in straight alpha: with below = da * (M - a) and cover = a * M + below,
//   colour out = (s * a * M + d * below + cover / 2) / cover and alpha out = (cover + M / 2) / M;
//   a pixel where both alphas are 0 is left as it is. Forms without alpha ignore the flag.
//
// Opacity above 1 counts as 1; opacity 0 or below leaves the destination as it is. Returns
// false (writing nothing) for an invalid image, differing pixel forms, an unknown pixel form or
// a NaN opacity; true otherwise, also when the source lands wholly outside the destination.
// The two images may share memory.
bool overlay_image(const ImageView& source, const ImageView& destination, int32_t x, int32_t y, double opacity = 1.0,
                   bool alphaCoverage = false);
