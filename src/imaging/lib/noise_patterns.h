#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Noise patterns drawn from a seed: the same seed gives the same pattern at any thread count.
// Each returns false, writing nothing, for an invalid image, another pixel form or NaN values.

// Value noise as layered octaves (the classic "smoothed noise" of random lattice values, each
// smoothed with its eight neighbours and cosine-interpolated) into a 1-byte plane: `octaves`
// (held to 1..8) layers, the first with `frequency` lattice cells across the longer side (held
// to 1..the longer side), each next one twice as fine and `persistence` (held to 0..1) times as
// strong. Mid-grey is the mean; the spread reaches toward 0 and 255.
bool hugo_noise(const ImageView& plane, int32_t octaves, double frequency, double persistence, uint32_t seed);

// Gradient (Perlin) noise into a 1-byte plane: octaves from four cells across the longer side
// down to features of two pixels (at most 8), each next one `persistence` (held to 0..1) times
// as strong: 0 gives one smooth layer, 1 a rough, grainy one.
bool perlin_noise(const ImageView& plane, double persistence, uint32_t seed);

// Coloured noise in place on a 3- or 4-byte image: each pixel moves toward `colour` (packed
// channel 0 | 1 << 8 | 2 << 16) times a random level by `amount` percent (held to 0..100: 0 keeps
// the picture, 100 leaves only the noise). Alpha stays.
bool colored_noise(const ImageView& image, uint32_t colour, int32_t amount, uint32_t seed);
