#pragma once
#include "imaging/lib/image.h"

// Sharpening of 3- or 4-byte images. Both calls take a channel mask (bit i = channel i);
// channels left out are copied. Source and destination have the same form and size and must
// not share memory. Pixels past an edge repeat the edge pixel. Each returns false, writing
// nothing, for invalid images, differing forms or sizes, or shared memory.

// 3 x 3 sharpen: with k = amount / 100, every selected channel becomes
// c (1 + 8k) - k x (sum of its eight neighbours), rounded to nearest and clamped to 0..255.
// Amount 0 copies; amounts are held to 0..kMaxSharpenAmount (100: the full Laplacian).
constexpr int32_t kMaxSharpenAmount = 100;
bool sharpen_3x3(const ImageView& source, const ImageView& destination, int32_t amount, int32_t channelMask);

// Sharpening over a wider neighbourhood: c + strength x (c - box mean of radius r), rounded
// and clamped, where r is `radius` held to 1..kMaxSharpenRadius. Strength is held to 0..10;
// 0 (or NaN) copies.
constexpr int32_t kMaxSharpenRadius = 64;
bool sharpen_by_radius(const ImageView& source, const ImageView& destination, int32_t radius, double strength,
                       int32_t channelMask);
