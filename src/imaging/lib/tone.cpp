/*
 * Adjusts the tone and colour of 3- or 4-byte images in place. Most effects build a 256-entry
 * table from a per-level formula with table_of and hand it to apply_lookup_tables, which runs
 * for_each_pixel over rows in parallel and leaves a channel alone when its table pointer is null.
 * Equalise and stretch first count levels serially, then build a table from the counts. Threshold,
 * tint, vibrance and duotone need more than one channel at a time, so they compute each pixel
 * directly. The public calls check the image before writing anything.
 */
#include "imaging/lib/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Halves round up and the result saturates: 127.5 gives 128, -0.4 gives 0, 300 gives 255.
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

template <typename Level>
LookupTable table_of(Level level)
{
    // Evaluates the level function once per input level 0..255, so any per-pixel cost is only a
    // table read.
    LookupTable t{};
    for (int32_t j = 0; j < 256; ++j)
        t[j] = round_byte(level(double(j)));
    return t;
}

// One table for the three colour channels.
bool apply_to_colour(const ImageView& image, const LookupTable& table)
{
    // The null fourth entry leaves alpha untouched.
    const LookupTable* tables[4] = {&table, &table, &table, nullptr};
    return apply_lookup_tables(image, tables);
}

// Calls body(pixel) for every pixel, rows in parallel.
template <typename Body>
void for_each_pixel(const ImageView& image, Body&& body)
{
    const int32_t bpp = image.bytesPerPixel, width = image.width;
    // The body runs for different rows at once, so it may change only the pixel it is given.
    parallel_rows(image.height, int64_t(width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < width; ++x, p += bpp)
            body(p);
    });
}

std::array<uint64_t, 256> channel_histogram(const ImageView& image, int32_t channel)
{
    // Counts one channel serially: the channel offset picks the byte, and bytesPerPixel steps from
    // pixel to pixel.
    std::array<uint64_t, 256> counts{};
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.row(y) + channel;
        for (int32_t x = 0; x < image.width; ++x, p += image.bytesPerPixel)
            ++counts[*p];
    }
    return counts;
}

bool single_level(const std::array<uint64_t, 256>& counts)
{
    // True for a histogram with no used level or one used level, e.g. an alpha channel that is 255
    // everywhere.
    return std::count_if(counts.begin(), counts.end(), [](uint64_t n) { return n != 0; }) <= 1;
}

LookupTable equalize_table(const std::array<uint64_t, 256>& counts, int32_t low, int32_t high)
{
    int32_t lo = std::clamp(low, 0, 255), hi = std::clamp(high, 0, 255);
    if (lo > hi)
        std::swap(lo, hi);
    uint64_t total = 0;
    for (uint64_t n : counts)
        total += n;
    LookupTable t{};
    uint64_t running = 0;
    for (int32_t j = 0; j < 256; ++j) {
        running += counts[j];
        // Uses the cumulative share up to and including level j. With 2 pixels at 0, 2 at 255 and
        // the range 0..255, level 0 maps to 127.5, which rounds to 128, levels 1..254 also map to
        // 128, and level 255 maps to 255. An empty histogram maps every level to lo.
        t[j] = round_byte(lo + (hi - lo) * (total ? double(running) / double(total) : 0.0));
    }
    return t;
}

} // namespace

bool apply_lookup_tables(const ImageView& image, const LookupTable* const tables[4])
{
    if (!image.valid())
        return false;
    // Channels past the fourth are never touched, whatever the pixel size.
    const int32_t channels = std::min(image.bytesPerPixel, 4);
    for_each_pixel(image, [&](uint8_t* p) {
        for (int32_t c = 0; c < channels; ++c)
            if (tables[c])
                p[c] = (*tables[c])[p[c]];
    });
    return true;
}

LookupTable brightness_contrast_table(double brightness, double contrast)
{
    const double b = std::isnan(brightness) ? 0 : std::clamp(brightness, -1.0, 1.0);
    const double k = std::isnan(contrast) ? 0 : std::clamp(contrast, -1.0, 1.0);
    // Contrast -0.5 gives f 0.5 and 0.5 gives f 2. The 0.01 floor caps f at 100 when contrast is
    // 1. For example c 0 with contrast 0.5 gives -127.5, which clamps to 0.
    const double f = k < 0 ? 1 + k : 1 / std::max(1 - k, 0.01);
    return table_of([&](double c) { return (c - 127.5) * f + 127.5 + 255 * b; });
}

LookupTable gamma_table(double gamma)
{
    const double g = std::isnan(gamma) ? 1 : std::clamp(gamma, 0.01, 100.0);
    // Gamma 2 maps 64 to 255 × sqrt(64 / 255) ≈ 127.7, which rounds to 128.
    return table_of([&](double c) { return 255 * std::pow(c / 255, 1 / g); });
}

LookupTable levels_input_table(int32_t low, int32_t high)
{
    // The ends are held to 0..256, so a high of 256 keeps level 255 on the ramp.
    const int32_t lo = std::clamp(low, 0, 256), hi = std::clamp(high, 0, 256);
    const int32_t mid = lo + (hi - lo) / 2;
    LookupTable t{};
    // A running value, growing by the step of its half per level, as the tool has always built it.
    double value = 0;
    for (int32_t j = 0; j < 256; ++j) {
        if (j >= hi) {
            t[j] = 255;
        } else if (j < lo) {
            t[j] = 0;
        } else {
            // The value is truncated, not rounded. With lo 0 and hi 256 each step is 127 / 128, so
            // level 255 gets 255 × 127 / 128 ≈ 253.0, which truncates to 253. When hi is lo + 1,
            // mid equals lo and the single step uses the second branch.
            t[j] = uint8_t(std::min(value, 255.0));
            value += j < mid ? 127.0 / (mid - lo) : 127.0 / (hi - mid);
        }
    }
    return t;
}

LookupTable levels_output_table(int32_t outLow, int32_t outHigh)
{
    const int32_t lo = std::clamp(outLow, 0, 255);
    // The difference is taken modulo 256. Lo 50 and hi 200 give d 150, so 255 maps to 200 and 128
    // maps to 50 + 75 = 125. A reversed pair such as lo 200 and hi 100 gives d 156, and outputs
    // are capped at 255.
    const int32_t d = (std::clamp(outHigh, 0, 255) - lo) & 255;
    LookupTable t{};
    for (int32_t j = 0; j < 256; ++j)
        t[j] = uint8_t(std::min(lo + j * d / 255, 255));
    return t;
}

std::array<uint64_t, 256> brightness_histogram(const ImageView& image)
{
    std::array<uint64_t, 256> counts{};
    // A refused image yields all-zero counts.
    if (!colour_image(image))
        return counts;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += image.bytesPerPixel)
            ++counts[brightness_of(p)];
    }
    return counts;
}

bool equalize_brightness(const ImageView& image, int32_t low, int32_t high)
{
    return colour_image(image) && apply_to_colour(image, equalize_table(brightness_histogram(image), low, high));
}

bool equalize_channels(const ImageView& image, int32_t low, int32_t high, int32_t channelMask)
{
    if (!colour_image(image))
        return false;
    LookupTable tables[4];
    const LookupTable* use[4] = {};
    // Walks every byte of the pixel, so bit 3 of the mask only matters for 4-byte images.
    for (int32_t c = 0; c < image.bytesPerPixel; ++c) {
        if (!((channelMask >> c) & 1))
            continue;
        const auto counts = channel_histogram(image, c);
        // A channel with a single level gets no table and keeps its values, instead of being moved
        // to one level of the range.
        if (single_level(counts))
            continue;
        tables[c] = equalize_table(counts, low, high);
        use[c] = &tables[c];
    }
    return apply_lookup_tables(image, use);
}

LookupTable stretch_table(const std::array<uint64_t, 256>& histogram, double lowPercent, double highPercent)
{
    uint64_t total = 0;
    for (uint64_t n : histogram)
        total += n;
    const auto clipped = [&](double percent) {
        // Percentages are held to 0..100, and NaN counts as 0. For 1000 pixels and 1 percent the
        // clipped share is 10 pixels.
        return double(total) * (std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0)) / 100;
    };
    // The first level from each end at which more than the clipped share has been passed.
    int32_t lo = 0, hi = 255;
    double running = 0;
    // Both loops stop at the far end, so lo stays within 0..254 and hi within 1..255.
    for (lo = 0; lo < 255; ++lo)
        if ((running += double(histogram[lo])) > clipped(lowPercent))
            break;
    running = 0;
    for (hi = 255; hi > 0; --hi)
        if ((running += double(histogram[hi])) > clipped(highPercent))
            break;
    // Happens when at most one level remains, e.g. a one-level histogram, and then the table is
    // the identity. This is why the per-channel stretch needs no single-level check.
    if (hi <= lo)
        return table_of([](double c) { return c; });
    // With lo 20 and hi 220, level 120 maps to 100 × 255 / 200 = 127.5, which rounds to 128.
    // Levels outside lo..hi are clamped to 0 or 255 by round_byte.
    return table_of([&](double c) { return (c - lo) * 255 / (hi - lo); });
}

bool stretch_brightness(const ImageView& image, double lowPercent, double highPercent)
{
    return colour_image(image) && apply_to_colour(image, stretch_table(brightness_histogram(image), lowPercent, highPercent));
}

bool stretch_channels(const ImageView& image, double lowPercent, double highPercent, int32_t channelMask)
{
    if (!colour_image(image))
        return false;
    LookupTable tables[4];
    const LookupTable* use[4] = {};
    for (int32_t c = 0; c < image.bytesPerPixel; ++c) {
        if ((channelMask >> c) & 1) {
            tables[c] = stretch_table(channel_histogram(image, c), lowPercent, highPercent);
            use[c] = &tables[c];
        }
    }
    return apply_lookup_tables(image, use);
}

bool invert_colours(const ImageView& image)
{
    return colour_image(image) && apply_to_colour(image, table_of([](double c) { return 255 - c; }));
}

bool posterize(const ImageView& image, int32_t levels)
{
    const int32_t n = std::clamp(levels, 2, 256);
    return colour_image(image) &&
           apply_to_colour(image, table_of([&](double c) { return std::floor(c * n / 256) * 255 / (n - 1); }));
}

bool solarize(const ImageView& image, int32_t threshold)
{
    // The threshold is not clamped: 0 or below inverts every level, and above 255 inverts none.
    return colour_image(image) && apply_to_colour(image, table_of([&](double c) { return c >= threshold ? 255 - c : c; }));
}

bool threshold_brightness(const ImageView& image, int32_t low, int32_t high)
{
    if (!colour_image(image))
        return false;
    for_each_pixel(image, [&](uint8_t* p) {
        const int32_t g = brightness_of(p);
        // Bounds are inclusive and not swapped, so low above high makes every pixel black.
        const uint8_t v = g >= low && g <= high ? 255 : 0;
        p[0] = p[1] = p[2] = v;
    });
    return true;
}

bool tint(const ImageView& image, double degrees)
{
    if (!colour_image(image) || !std::isfinite(degrees))
        return false;
    // A turn about the grey axis (1, 1, 1) / sqrt(3): greys stay where they are, and no turn is
    // exactly the identity.
    const double a = std::fmod(degrees, 360.0) * std::numbers::pi / 180;
    const double cosA = std::cos(a), sinA = std::sin(a), k = 1 / std::sqrt(3.0);
    const double along = (1 - cosA) / 3, across = sinA * k;
    const double m[3][3] = {{cosA + along, along - across, along + across},
                            {along + across, cosA + along, along - across},
                            {along - across, along + across, cosA + along}};
    for_each_pixel(image, [&](uint8_t* p) {
        const double v[3] = {double(p[0]), double(p[1]), double(p[2])};
        for (int32_t c = 0; c < 3; ++c)
            p[c] = round_byte(m[c][0] * v[0] + m[c][1] * v[1] + m[c][2] * v[2]);
    });
    return true;
}

bool color_balance(const ImageView& image, const ToneShifts& shifts)
{
    if (!colour_image(image))
        return false;
    LookupTable tables[3];
    for (int32_t c = 0; c < 3; ++c) {
        const auto shift = [](int32_t percent) { return std::clamp(percent, -100, 100) * 2.55; };
        tables[c] = table_of([&](double v) {
            // At level 0, t is -1, so the shadow weight is 1. A red shadow shift of 20 percent
            // adds 51 there, so 0 becomes 51.
            const double t = v / 127.5 - 1; // -1 at black, 0 at mid-grey, 1 at white
            return v + shift(shifts.shadows[c]) * std::max(0.0, -t) + shift(shifts.midtones[c]) * (1 - std::abs(t)) +
                   shift(shifts.highlights[c]) * std::max(0.0, t) + shift(shifts.lightness);
        });
    }
    const LookupTable* use[4] = {&tables[0], &tables[1], &tables[2], nullptr};
    return apply_lookup_tables(image, use);
}

bool vibrance(const ImageView& image, double amount)
{
    if (!colour_image(image) || std::isnan(amount))
        return false;
    const double k = std::clamp(amount, -10.0, 10.0) * 0.1;
    // Pixel (200, 100, 100) has brightness 130 and saturation 100 / 255 ≈ 0.39. Amount 5 gives a
    // factor of about 1.30, so red becomes 130 + 70 × 1.30 ≈ 221. A grey pixel has every channel
    // at the brightness, so it never changes.
    for_each_pixel(image, [&](uint8_t* p) {
        const double grey = brightness_of(p);
        const double saturation = (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]})) / 255.0;
        const double factor = 1 + k * (1 - saturation);
        for (int32_t c = 0; c < 3; ++c)
            p[c] = round_byte(grey + (p[c] - grey) * factor);
    });
    return true;
}

bool duotone(const ImageView& image, uint32_t colour)
{
    if (!colour_image(image))
        return false;
    // Byte 0 of the colour is channel 0.
    const double ink[3] = {double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF)};
    for_each_pixel(image, [&](uint8_t* p) {
        const double g = brightness_of(p);
        for (int32_t c = 0; c < 3; ++c)
            p[c] = round_byte(g < 128 ? ink[c] * g / 128 : ink[c] + (255 - ink[c]) * (g - 128) / 127);
    });
    return true;
}
