#pragma once
#include <array>
#include <cstdint>

#include "imaging/lib/image.h"

// Tone and colour adjustments of 3- or 4-byte images in place. Most are a lookup table per
// channel; alpha (channel 3) changes only where a call says so. Each returns false, writing
// nothing, for an invalid image, another pixel form or NaN values.

using LookupTable = std::array<uint8_t, 256>;

// Every channel i with a table (tables[i] not null) becomes tables[i][value]; channels past the
// pixel size are ignored.
bool apply_lookup_tables(const ImageView& image, const LookupTable* const tables[4]);

// Brightness (-1..1, a shift of that many full scales) and contrast (-1..1: -1 flat mid-grey,
// 0 unchanged, toward 1 steeper about mid-grey, at most 100 times) of the colour channels:
// c' = (c - 127.5) x f + 127.5 + 255 x brightness, rounded and clamped, with f = 1 + contrast
// below 0 and 1 / (1 - contrast) above. Out-of-range values are held to -1..1.
LookupTable brightness_contrast_table(double brightness, double contrast);

// Gamma of the colour channels: c' = 255 x (c / 255)^(1 / gamma), rounded; gamma 1 keeps the
// picture, above 1 it brightens the middle tones, below darkens. Gamma is held to 0.01..100.
LookupTable gamma_table(double gamma);

// The two tables of the levels adjustment (input black and white points, then the output
// range), exactly as the effect rule fixes their arithmetic.
LookupTable levels_input_table(int32_t low, int32_t high);
LookupTable levels_output_table(int32_t outLow, int32_t outHigh);

// Brightness of a pixel, the grey the library uses everywhere: (77 R + 150 G + 29 B + 128) >> 8.
inline uint8_t brightness_of(const uint8_t* p) { return uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8); }
// 256 counts of the pixels' brightness.
std::array<uint64_t, 256> brightness_histogram(const ImageView& image);

// Histogram equalisation into the output range low..high (held to 0..255, swapped when
// reversed): a level's new value is low + (high - low) x (share of pixels at or below it),
// rounded. The brightness form builds one table from the brightness and applies it to the
// three colour channels; the per-channel form builds a table for every channel of the mask
// (alpha too when bit 3 is set) and leaves a channel that holds a single level alone.
bool equalize_brightness(const ImageView& image, int32_t low, int32_t high);
bool equalize_channels(const ImageView& image, int32_t low, int32_t high, int32_t channelMask);

// Histogram stretch: the darkest `lowPercent` and brightest `highPercent` of the pixels (each
// held to 0..100) are clipped, and the levels between are spread linearly over 0..255, so the
// result reaches 0 and 255 whenever two levels remain. The brightness form stretches the three
// colour channels by one table; the per-channel form each channel of the mask on its own
// (a channel of a single level stays). `stretch_table` is the table of one histogram, for
// callers that stretch another quantity (the HSL lightness).
LookupTable stretch_table(const std::array<uint64_t, 256>& histogram, double lowPercent, double highPercent);
bool stretch_brightness(const ImageView& image, double lowPercent, double highPercent);
bool stretch_channels(const ImageView& image, double lowPercent, double highPercent, int32_t channelMask);

// Colour channel operations: negative (255 - c); posterize to `levels` evenly spaced values a
// channel (held to 2..256); solarize (levels at or above `threshold` inverted); threshold (the
// pixel's brightness within low..high gives white, else black; alpha stays).
bool invert_colours(const ImageView& image);
bool posterize(const ImageView& image, int32_t levels);
bool solarize(const ImageView& image, int32_t threshold);
bool threshold_brightness(const ImageView& image, int32_t low, int32_t high);

// Tint: every colour turned by `degrees` about the grey axis of the RGB cube, so greys and the
// plain mean of the three channels stay; 0 and 360 keep the picture.
bool tint(const ImageView& image, double degrees);

// Colour balance: shifts (in percent of the full scale, -100..100) of red, green, blue for
// shadows, midtones and highlights, each weighted by how much a level belongs to its range
// (shadows fall from 1 at black to 0 at mid-grey, highlights rise from mid-grey to 1 at white,
// midtones peak at mid-grey), plus `lightness` percent on every colour channel.
struct ToneShifts {
    int32_t shadows[3] = {}, midtones[3] = {}, highlights[3] = {};
    int32_t lightness = 0;
};
bool color_balance(const ImageView& image, const ToneShifts& shifts);

// Vibrance: saturation raised (amount > 0) or lowered most where a pixel is least saturated:
// c' = grey + (c - grey)(1 + amount x 0.1 x (1 - saturation)), saturation = (max - min) / 255.
// Amount is held to -10..10; 0 keeps the picture.
bool vibrance(const ImageView& image, double amount);

// Duotone: the brightness g becomes a ramp from black through `colour` (packed channel 0 |
// 1 << 8 | 2 << 16) at mid-grey to white.
bool duotone(const ImageView& image, uint32_t colour);
