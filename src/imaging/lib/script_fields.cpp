// The field generators of the effect-script engine: noise in cells, plasma, fractal plasma,
// sine plasma, Perlin noise, blobs and plain patterns. Each makes a level field (or a colour
// per pixel), turns it into a drawing and lays it over the picture under the blend slot.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/lib/parallel_rows.h"
#include "imaging/lib/script_effects.h"

namespace {
constexpr double kTurn = 2.0 * std::numbers::pi;

// A drawing as wide as the picture, filled by `shade(x, y, pixel)` (which writes blue, green,
// red, and may clear a pixel it leaves empty; alpha is 255 otherwise), laid over the picture.
template <typename Shade>
void lay_field(const ImageView& image, int32_t blend, Shade&& shade)
{
    const int32_t w = image.width, h = image.height;
    std::vector<uint8_t> drawing(size_t(w) * size_t(h) * 4);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = drawing.data() + size_t(y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            p[3] = 255;
            shade(x, y, p);
        }
    });
    blend_drawing(image, drawing, blend);
}

// A level 0..1 tinting the colour (black at 0, the colour at 1).
void tint(uint8_t* p, const ScriptColour& colour, double level)
{
    const double l = std::clamp(level, 0.0, 1.0);
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::lround(colour.c[c] * l));
}

// A hue 0..1 on the colour wheel at full saturation, written blue, green, red.
void hue_colour(uint8_t* p, double hue)
{
    const double h = (hue - std::floor(hue)) * 6.0;
    const auto ramp = [&](double offset) {
        const double k = std::fmod(offset + h, 6.0);
        return std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
    };
    p[2] = static_cast<uint8_t>(std::lround(255 * ramp(5)));
    p[1] = static_cast<uint8_t>(std::lround(255 * ramp(3)));
    p[0] = static_cast<uint8_t>(std::lround(255 * ramp(1)));
}

bool switched(const ScriptEffect& fx, int32_t slot) { return whole(fx.values[size_t(slot)]) != 0; }
int32_t blend_of(const ScriptEffect& fx, int32_t slot) { return whole(fx.values[size_t(slot)]); }

// Midpoint displacement (diamond-square) over a (n + 1)² grid, n a power of two covering the
// picture: every point's displacement is a draw from its own position, so each level's points
// can be worked in parallel and the field is the same at any thread count. `keep` (0..1) is
// how much of the displacement survives each halving: small is smooth, near 1 rough.
std::vector<float> midpoint_field(int32_t width, int32_t height, int32_t seed, uint32_t key, double keep)
{
    int32_t n = 2;
    while (n < width || n < height)
        n *= 2;
    const size_t side = size_t(n) + 1;
    std::vector<float> g(side * side);
    auto at = [&](int32_t x, int32_t y) -> float& { return g[size_t(y) * side + size_t(x)]; };
    auto draw = [&](int32_t x, int32_t y) { return float(seeded_unit(seed, key, uint32_t(x), uint32_t(y)) - 0.5); };
    for (int32_t y : {0, n})
        for (int32_t x : {0, n})
            at(x, y) = draw(x, y);
    double scale = 1.0;
    for (int32_t step = n; step > 1; step /= 2, scale *= keep) {
        const int32_t half = step / 2;
        const int32_t squares = n / step;
        // Square centres: the mean of four corners.
        parallel_rows(squares, int64_t(squares) * squares, kParallelImageArea, [&](int32_t j) {
            const int32_t y = j * step + half;
            for (int32_t x = half; x < n; x += step)
                at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) + at(x + half, y + half)) *
                               0.25f + float(scale) * draw(x, y);
        });
        // Edge midpoints: the mean of the (up to four) neighbours across and along.
        parallel_rows(2 * squares + 1, int64_t(squares) * squares, kParallelImageArea, [&](int32_t j) {
            const int32_t y = j * half;
            for (int32_t x = (j % 2 == 0) ? half : 0; x <= n; x += step) {
                float sum = 0;
                int count = 0;
                if (x >= half) sum += at(x - half, y), ++count;
                if (x + half <= n) sum += at(x + half, y), ++count;
                if (y >= half) sum += at(x, y - half), ++count;
                if (y + half <= n) sum += at(x, y + half), ++count;
                at(x, y) = sum / float(count) + float(scale) * draw(x, y);
            }
        });
    }
    // The picture's part, stretched to 0..1.
    std::vector<float> field(size_t(width) * size_t(height));
    float low = at(0, 0), high = low;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const float v = at(x, y);
            field[size_t(y) * size_t(width) + size_t(x)] = v;
            low = std::min(low, v), high = std::max(high, v);
        }
    const float range = high > low ? high - low : 1.0f;
    for (float& v : field)
        v = (v - low) / range;
    return field;
}

// Value noise: smoothly interpolated draws on a lattice of `period` pixels, 0..1.
double value_noise(int32_t seed, uint32_t octave, double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto xi = uint32_t(int64_t(fx)), yi = uint32_t(int64_t(fy));
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = seeded_unit(seed, octave, xi, yi), b = seeded_unit(seed, octave, xi + 1, yi);
    const double c = seeded_unit(seed, octave, xi, yi + 1), d = seeded_unit(seed, octave, xi + 1, yi + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Gradient (Perlin) noise, about -0.7..0.7: a seeded unit gradient at each lattice point.
double gradient_noise(int32_t seed, uint32_t octave, double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto xi = uint32_t(int64_t(fx)), yi = uint32_t(int64_t(fy));
    const double tx = x - fx, ty = y - fy;
    auto dot = [&](uint32_t i, uint32_t j, double dx, double dy) {
        const double angle = kTurn * seeded_unit(seed, octave, i, j);
        return std::cos(angle) * dx + std::sin(angle) * dy;
    };
    const auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(tx), v = fade(ty);
    const double top = dot(xi, yi, tx, ty) + u * (dot(xi + 1, yi, tx - 1, ty) - dot(xi, yi, tx, ty));
    const double bottom = dot(xi, yi + 1, tx, ty - 1) + u * (dot(xi + 1, yi + 1, tx - 1, ty - 1) - dot(xi, yi + 1, tx, ty - 1));
    return top + v * (bottom - top);
}

// Octaves of a noise from `period` pixels down to 2, each `persistence` as strong as the one
// before, scaled back into about 0..1 (turbulence folds each octave about 0 first).
template <typename Noise>
double octaves(Noise&& noise, int32_t seed, double x, double y, double period, double persistence, bool turbulence)
{
    double sum = 0, weight = 0, amplitude = 1;
    for (uint32_t o = 0; o < 12 && period >= 2.0; ++o, period *= 0.5, amplitude *= persistence) {
        const double v = noise(seed, o, x / period, y / period);
        sum += amplitude * (turbulence ? std::fabs(v) : v);
        weight += amplitude;
    }
    return weight > 0 ? sum / weight : 0.0;
}
} // namespace

// Grey noise in cells of (slot 4) x (slot 5) pixels, one random level 0..255 per cell drawn
// row by row from the engine's generator seeded with slot 3, tinted by the colour in slots
// 7, 8, 9 (with slot 14 each channel its own level); slot 6 percent of the cells are left
// empty, chosen by a seeded draw per cell so the levels stay as they are. The generator here
// is a private one, so rendering a script never moves the engine's own random sequence.
void render_noise(const ScriptEffect& fx, const ImageView& image)
{
    uint32_t state = static_cast<uint32_t>(whole(fx.values[3]));
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    };
    const int32_t cellW = whole_in(fx.values[4], 1, image.width);
    const int32_t cellH = whole_in(fx.values[5], 1, image.height);
    const ScriptColour colour = colour_slots(fx, 7);
    const bool perChannel = switched(fx, 14);
    const int32_t cellsAcross = (image.width + cellW - 1) / cellW;
    std::vector<uint8_t> levels(size_t(cellsAcross) * 3);
    std::vector<uint8_t> rowLevels(size_t(image.height) * levels.size());
    for (int32_t y = 0; y < image.height; ++y) {
        if (y % cellH == 0)
            for (size_t i = 0; i < levels.size(); i += 3)
                for (size_t c = 0; c < 3; ++c)
                    levels[i + c] = (c == 0 || perChannel) ? static_cast<uint8_t>(next() % 256) : levels[i];
        std::copy(levels.begin(), levels.end(), rowLevels.begin() + std::ptrdiff_t(size_t(y) * levels.size()));
    }
    const int32_t seed = whole(fx.values[3]);
    const double empty = std::clamp(real(fx.values[6]), 0.0, 100.0) * 0.01;
    lay_field(image, blend_of(fx, 13), [&](int32_t x, int32_t y, uint8_t* p) {
        if (empty > 0 && seeded_unit(seed, 0xE, uint32_t(x / cellW), uint32_t(y / cellH)) < empty) {
            p[0] = p[1] = p[2] = p[3] = 0;
            return;
        }
        const uint8_t* level = &rowLevels[size_t(y) * levels.size() + size_t(x / cellW) * 3];
        // Levels are drawn red first, so one grey level reads the same in every order.
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(colour.c[c] * level[2 - c] / 255);
    });
}

// Plasma: a midpoint-displacement field (slot 4, 0..500: roughness) tinting the colour of
// slots 5, 6, 7; with slot 12 three fields make a colour plasma on their own.
void render_plasma(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t seed = whole(fx.values[3]);
    const double keep = 0.3 + 0.6 * std::clamp(real(fx.values[4]), 0.0, 500.0) / 500.0;
    const ScriptColour colour = colour_slots(fx, 5);
    if (!switched(fx, 12)) {
        const std::vector<float> field = midpoint_field(image.width, image.height, seed, 0, keep);
        lay_field(image, blend_of(fx, 11), [&](int32_t x, int32_t y, uint8_t* p) {
            tint(p, colour, field[size_t(y) * size_t(image.width) + size_t(x)]);
        });
        return;
    }
    std::vector<uint8_t> channels(size_t(image.width) * size_t(image.height) * 3);
    for (uint32_t c = 0; c < 3; ++c) {
        const std::vector<float> field = midpoint_field(image.width, image.height, seed, c + 1, keep);
        for (size_t i = 0; i < field.size(); ++i)
            channels[i * 3 + c] = static_cast<uint8_t>(std::lround(field[i] * 255));
    }
    lay_field(image, blend_of(fx, 11), [&](int32_t x, int32_t y, uint8_t* p) {
        const uint8_t* v = &channels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        p[0] = v[0], p[1] = v[1], p[2] = v[2];
    });
}

// Fractal plasma: ridged octaves of value noise from a quarter of the picture down to single
// pixels, tinting the colour of slots 4, 5, 6; with slot 11 the level picks a hue instead.
void render_fractal_plasma(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t seed = whole(fx.values[3]);
    const ScriptColour colour = colour_slots(fx, 4);
    const bool hues = switched(fx, 11);
    const double period = std::max(2.0, std::max(image.width, image.height) / 4.0);
    lay_field(image, blend_of(fx, 10), [&](int32_t x, int32_t y, uint8_t* p) {
        const double v = octaves([](int32_t s, uint32_t o, double u, double w) { return 2 * value_noise(s, o, u, w) - 1; },
                                 seed, x, y, period, 0.55, true);
        const double level = 1.0 - std::min(1.0, v * 2.2);
        if (hues)
            hue_colour(p, level);
        else
            tint(p, colour, level);
    });
}

// Sine plasma: four waves, across (slot 3 waves over the width), down (slot 4 over the
// height), along the diagonal and round the centre; slots 5 and 6 shift the first two by
// 1.44 degrees a unit. The level tints the colour of slots 7, 8, 9.
void render_sine_plasma(const ScriptEffect& fx, const ImageView& image)
{
    const double fx1 = std::clamp(real(fx.values[3]), 0.0, 1000.0), fy1 = std::clamp(real(fx.values[4]), 0.0, 1000.0);
    const double px = std::fmod(real(fx.values[5]), 250.0) * 1.44 * std::numbers::pi / 180.0;
    const double py = std::fmod(real(fx.values[6]), 250.0) * 1.44 * std::numbers::pi / 180.0;
    const ScriptColour colour = colour_slots(fx, 7);
    const double w = image.width, h = image.height;
    lay_field(image, blend_of(fx, 13), [&](int32_t x, int32_t y, uint8_t* p) {
        const double u = (x + 0.5) / w, v = (y + 0.5) / h;
        const double r = std::hypot(u - 0.5, v - 0.5);
        const double sum = std::sin(kTurn * fx1 * u + px) + std::sin(kTurn * fy1 * v + py) +
                           std::sin(kTurn * (fx1 * u + fy1 * v) * 0.5) + std::sin(kTurn * (fx1 + fy1) * 0.5 * r + px + py);
        tint(p, colour, (sum + 4.0) / 8.0);
    });
}

// Perlin noise: slot 4 (1..101) the largest feature in percent of the longer side, slot 5
// (1..101) the persistence in percent, octaves down to 2 pixels; slot 13 turbulence. The
// level tints the colour of slots 6, 7, 8.
void render_perlin(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t seed = whole(fx.values[3]);
    const double period = std::max(2.0, std::clamp(real(fx.values[4]), 1.0, 101.0) * 0.01 * std::max(image.width, image.height));
    const double persistence = std::clamp(real(fx.values[5]), 1.0, 100.0) * 0.01;
    const bool turbulence = switched(fx, 13);
    const ScriptColour colour = colour_slots(fx, 6);
    lay_field(image, blend_of(fx, 12), [&](int32_t x, int32_t y, uint8_t* p) {
        const double v = octaves(gradient_noise, seed, x, y, period, persistence, turbulence);
        tint(p, colour, turbulence ? v * 1.6 : v * 0.8 + 0.5);
    });
}

// Blobs: slot 4 metaballs of radius up to slot 5 tenths of a percent of the shorter side, their
// field cut off softly; in the colour of slots 7, 8, 9, or each its own with slot 14.
void render_blobs(const ScriptEffect& fx, const ImageView& image)
{
    struct Blob {
        double x, y, r2;
        double colour[3];
    };
    const int32_t seed = whole(fx.values[3]);
    const int32_t w = image.width, h = image.height;
    const double maxRadius = std::max(1.0, std::clamp(real(fx.values[5]), 0.0, 1000.0) * 0.001 * std::min(w, h));
    // Each blob is tested at every pixel: the count is held to one for every four pixels and
    // so that the work stays near 2^26 tests.
    const int64_t area = int64_t(w) * h;
    const int64_t most = std::clamp<int64_t>((int64_t(1) << 26) / area, 1, std::max<int64_t>(64, area / 4));
    const int32_t count = int32_t(std::clamp<int64_t>(whole(fx.values[4]), 0, most));
    const ScriptColour colour = colour_slots(fx, 7);
    const bool ownColours = switched(fx, 14);
    std::vector<Blob> blobs(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        ShapeDraws d{seed, uint32_t(k)};
        Blob& b = blobs[size_t(k)];
        b.x = d.between(0, w), b.y = d.between(0, h);
        const double r = maxRadius * d.between(0.35, 1.0);
        b.r2 = r * r;
        uint8_t own[3];
        hue_colour(own, d.next());
        for (int c = 0; c < 3; ++c)
            b.colour[c] = ownColours ? own[c] : colour.c[c];
    }
    std::vector<uint8_t> drawing(size_t(w) * size_t(h) * 4);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = drawing.data() + size_t(y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            double field = 0, mix[3] = {0, 0, 0};
            for (const Blob& b : blobs) {
                const double d2 = (x + 0.5 - b.x) * (x + 0.5 - b.x) + (y + 0.5 - b.y) * (y + 0.5 - b.y);
                if (d2 >= b.r2)
                    continue;
                const double f = (1 - d2 / b.r2) * (1 - d2 / b.r2);
                field += f;
                for (int c = 0; c < 3; ++c)
                    mix[c] += f * b.colour[c];
            }
            const double cover = std::clamp((field - 0.25) * 4.0, 0.0, 1.0);
            if (cover <= 0)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(cover * std::clamp(mix[c] / field, 0.0, 255.0)));
            p[3] = static_cast<uint8_t>(std::lround(cover * 255));
        }
    });
    blend_drawing(image, drawing, blend_of(fx, 13));
}

// Plain patterns in black and white, kind by slot 6: 0 checkers, 1 stripes, 2 dots, 3 grid,
// 4 diamonds, 5 waves (other kinds checkers). Cells of slot 3 x slot 4 pixels (at least 2),
// turned by slot 12 x 3.6 degrees; slot 5 the line width of stripes, grid and waves; slot 11
// (0..100) softens the edges; slot 13 swaps black and white.
void render_pattern(const ScriptEffect& fx, const ImageView& image)
{
    const double cw = std::clamp(real(fx.values[3]), 2.0, 10000.0), ch = std::clamp(real(fx.values[4]), 2.0, 10000.0);
    const double angle = std::fmod(real(fx.values[12]), 100.0) * 3.6 * std::numbers::pi / 180.0;
    const double line = std::clamp(real(fx.values[5]), 1.0, 10000.0);
    const double soft = 0.5 + std::clamp(real(fx.values[11]), 0.0, 100.0) * 0.1;
    const int32_t kind = whole(fx.values[6]);
    const bool invert = switched(fx, 13);
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double cx = image.width * 0.5, cy = image.height * 0.5;
    // Distance inside (positive) or outside a shape, turned into a soft cover.
    const auto cover = [&](double inside) { return std::clamp(inside / soft + 0.5, 0.0, 1.0); };
    lay_field(image, blend_of(fx, 10), [&](int32_t x, int32_t y, uint8_t* p) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double u = dx * ca + dy * sa, v = dy * ca - dx * sa;
        const double mu = u - cw * std::floor(u / cw), mv = v - ch * std::floor(v / ch); // 0..cell
        const double eu = std::min(mu, cw - mu), ev = std::min(mv, ch - mv);             // to the cell edge
        double level = 0;
        switch (kind) {
        case 1: level = cover(line * 0.5 - ev); break;
        case 2: level = cover(std::min(cw, ch) * 0.35 - std::hypot(mu - cw / 2, mv - ch / 2)); break;
        case 3: level = cover(line * 0.5 - std::min(eu, ev)); break;
        case 4: level = cover(0.5 - (std::fabs(mu - cw / 2) / cw + std::fabs(mv - ch / 2) / ch)); break;
        case 5: {
            const double wave = ch * 0.25 * std::sin(kTurn * u / cw);
            const double mw = (v - wave) - ch * std::floor((v - wave) / ch);
            level = cover(line * 0.5 - std::min(mw, ch - mw));
            break;
        }
        default: {
            const bool odd = (int64_t(std::floor(u / cw)) + int64_t(std::floor(v / ch))) % 2 != 0;
            level = cover(odd ? std::min(eu, ev) : -std::min(eu, ev));
        }
        }
        const auto byte = static_cast<uint8_t>(std::lround(255 * (invert ? 1 - level : level)));
        p[0] = p[1] = p[2] = byte;
    });
}
