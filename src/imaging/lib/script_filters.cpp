// The filters of the effect-script engine: edges, emboss, bump, maximum, minimum and colorize.
// They change colour in place and keep alpha (the window filters treat it as a channel too).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/lib/filters.h"
#include "imaging/lib/parallel_rows.h"
#include "imaging/lib/script_effects.h"

namespace {
constexpr double kRadian = std::numbers::pi / 180.0;

std::vector<uint8_t> copy_of(const ImageView& image)
{
    std::vector<uint8_t> copy(size_t(image.width) * size_t(image.height) * 4);
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(copy.data() + size_t(y) * size_t(image.width) * 4, image.row(y), size_t(image.width) * 4);
    return copy;
}

// The shade of every pixel of a relief: the picture's grey, the plain mean of channels 0..2 (so
// the channel order does not matter), is a height field of `depth` / 8 pixels at full white,
// lit by a distant light from `azimuth` degrees (counter-clockwise from the right, on screen) at
// `elevation` degrees above the picture (0..90). The shade is the cosine between the surface
// normal (Sobel slopes) and the light, at least 0.
std::vector<float> relief_shades(const ImageView& image, double depth, double azimuth, double elevation)
{
    const double d = std::clamp(depth, 0.0, 1000.0) / 8.0;
    const double az = std::fmod(azimuth, 360.0) * kRadian, el = std::clamp(elevation, 0.0, 90.0) * kRadian;
    const double lx = std::cos(el) * std::cos(az), ly = std::cos(el) * std::sin(az), lz = std::sin(el);
    const int32_t w = image.width, h = image.height;
    std::vector<float> height(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = image.row(y);
        for (int32_t x = 0; x < w; ++x, p += 4)
            height[size_t(y) * w + x] = float(p[0] + p[1] + p[2]) / (3.0f * 255.0f);
    }
    auto at = [&](int32_t x, int32_t y) {
        return double(height[size_t(std::clamp(y, 0, h - 1)) * w + size_t(std::clamp(x, 0, w - 1))]);
    };
    std::vector<float> shades(size_t(w) * h);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const double gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                               2 * at(x - 1, y) - at(x - 1, y + 1)) / 8.0;
            const double gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                               2 * at(x, y - 1) - at(x + 1, y - 1)) / 8.0;
            // Rows run down the screen, so the slope up the screen is -gy.
            const double nx = -d * gx, ny = d * gy;
            shades[size_t(y) * w + x] = float(std::max(0.0, (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1)));
        }
    });
    return shades;
}

// Every pixel's colour channels through `change(x, y, pixel)`, rows in parallel.
template <typename Change>
void each_pixel(const ImageView& image, Change&& change)
{
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4)
            change(x, y, p);
    });
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

void window(const ScriptEffect& fx, const ImageView& image, WindowStatistic statistic)
{
    std::vector<uint8_t> copy = copy_of(image);
    const int32_t radius = whole_in(fx.values[3], 0, 2 * kMaxWindowRadius) / 2;
    window_filter(packed_image(copy.data(), image.width, image.height, 4), image, statistic, radius, 15);
}
} // namespace

// Edges: each colour channel's Sobel gradient, times slot 4 / 25, where it reaches the slot 3
// level (0..255; below it black), with slot 5 percent of the picture mixed back in.
void edge(const ScriptEffect& fx, const ImageView& image)
{
    const double threshold = std::clamp(real(fx.values[3]), 0.0, 255.0);
    const double gain = std::clamp(real(fx.values[4]), 0.0, 1000.0) / 25.0;
    const double keep = std::clamp(real(fx.values[5]), 0.0, 100.0) * 0.01;
    const std::vector<uint8_t> copy = copy_of(image);
    const int32_t w = image.width, h = image.height;
    auto at = [&](int32_t x, int32_t y, int c) {
        return double(copy[(size_t(std::clamp(y, 0, h - 1)) * w + size_t(std::clamp(x, 0, w - 1))) * 4 + size_t(c)]);
    };
    each_pixel(image, [&](int32_t x, int32_t y, uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            const double gx = at(x + 1, y - 1, c) + 2 * at(x + 1, y, c) + at(x + 1, y + 1, c) - at(x - 1, y - 1, c) -
                              2 * at(x - 1, y, c) - at(x - 1, y + 1, c);
            const double gy = at(x - 1, y + 1, c) + 2 * at(x, y + 1, c) + at(x + 1, y + 1, c) - at(x - 1, y - 1, c) -
                              2 * at(x, y - 1, c) - at(x + 1, y - 1, c);
            const double magnitude = std::hypot(gx, gy) / 4.0 * gain;
            const double edgeLevel = magnitude >= threshold ? std::min(255.0, magnitude) : 0.0;
            p[c] = to_byte(edgeLevel * (1 - keep) + p[c] * keep);
        }
    });
}

// Relief (slots in relief_shades: 3 depth, 4 light angle, 5 elevation). Slot 7: 0 scales the
// pixel's colour by the shade (flat ground under a light from straight above keeps its
// colour), 1 paints the shade as grey. Alpha stays.
void emboss(const ScriptEffect& fx, const ImageView& image)
{
    const std::vector<float> shades = relief_shades(image, real(fx.values[3]), real(fx.values[4]), real(fx.values[5]));
    const bool greyRelief = whole(fx.values[7]) == 1;
    each_pixel(image, [&](int32_t x, int32_t y, uint8_t* p) {
        const double shade = shades[size_t(y) * image.width + x];
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::lround((greyRelief ? 255.0 : double(p[c])) * shade));
    });
}

// Bump: the picture's own relief (depth slot 3) lit from the upper left at slot 4 degrees
// (1..90) shades its colour, flat ground keeping it; slot 5 (-25..25) adds that many percent
// of brightness.
void bump(const ScriptEffect& fx, const ImageView& image)
{
    const double elevation = std::clamp(real(fx.values[4]), 1.0, 90.0);
    const std::vector<float> shades = relief_shades(image, real(fx.values[3]), 135.0, elevation);
    const double flat = std::sin(elevation * kRadian);
    const double lift = std::clamp(real(fx.values[5]), -100.0, 100.0) * 2.55;
    each_pixel(image, [&](int32_t x, int32_t y, uint8_t* p) {
        const double gain = shades[size_t(y) * image.width + x] / flat;
        for (int c = 0; c < 3; ++c)
            p[c] = to_byte(p[c] * gain + lift);
    });
}

void maximum(const ScriptEffect& fx, const ImageView& image) { window(fx, image, WindowStatistic::Maximum); }

void minimum(const ScriptEffect& fx, const ImageView& image) { window(fx, image, WindowStatistic::Minimum); }

// Colorize: every pixel takes the hue of slot 3 (0..255 for the full circle) at the
// saturation of slot 4 (0..255), keeping its own lightness moved by slot 5 (128 keeps it;
// 0 black, 255 white).
void colorize(const ScriptEffect& fx, const ImageView& image)
{
    const double hue = std::clamp(real(fx.values[3]), 0.0, 255.0) / 256.0 * 6.0;
    const double sat = std::clamp(real(fx.values[4]), 0.0, 255.0) / 255.0;
    const double shift = (std::clamp(real(fx.values[5]), 0.0, 255.0) - 128.0) / 128.0;
    const auto ramp = [&](double offset) {
        const double k = std::fmod(offset + hue, 6.0);
        return std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
    };
    // The pure hue, blue, green, red.
    const double pure[3] = {ramp(1), ramp(3), ramp(5)};
    each_pixel(image, [&](int32_t, int32_t, uint8_t* p) {
        double l = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 510.0;
        l = shift >= 0 ? l + shift * (1 - l) : l + shift * l;
        const double chroma = (1 - std::fabs(2 * l - 1)) * sat;
        for (int c = 0; c < 3; ++c)
            p[c] = to_byte(255 * (l + chroma * (pure[c] - 0.5)));
    });
}
