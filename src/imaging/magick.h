#pragma once

// The engine's recipes on ImageMagick; the wand itself is reached through the imaging
// library's adaptors (imaging/lib/magick_wand.h).

// Blurs the current layer in place (Gaussian, radius 5, sigma 5) at 16 bits per channel, over
// the part of it on the canvas. Leaves the layer unchanged when it has no pixels or the library
// cannot take them.
void blur_current_layer();
