#pragma once

// The engine's recipes on ImageMagick; the wand itself is reached through the imaging
// library's adaptors (imaging/lib/magick_wand.h).

// Blurs the current layer in place (Gaussian, radius 5, sigma 5) at 16 bits per channel, over
// the part of it on the canvas. Leaves the layer unchanged when it has no pixels or the library
// cannot take them.
void blur_current_layer();

struct ImageView;
// Resizes an RGBA picture into the destination's size through ImageMagick: its adaptive resize,
// or the Mitchell filter at blur 1. False when the library does not take the picture.
bool magick_resize(const ImageView& source, const ImageView& destination, bool adaptive);
