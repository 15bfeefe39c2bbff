#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// ImageMagick through MagickWand: started once, on first use or by the library set-up.
void magick_start();
void magick_stop();

// Blurs the current layer in place (Gaussian, radius 5, sigma 5) at 16 bits per channel.
// Leaves the layer unchanged when it has no pixels or the library cannot take them.
void blur_current_layer();
