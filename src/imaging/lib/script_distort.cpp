// The distortions of the effect-script engine: each is an inverse mapping (a pixel of the result
// to the position it reads), or for the block and scratch effects a rule that reads whole
// pixels. They move every channel alike, so the engine's alpha-safe run can send alpha through
// the same mapping.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/lib/parallel_rows.h"
#include "imaging/lib/script_effects.h"

namespace {
constexpr double kRadian = std::numbers::pi / 180.0;

// Sine and cosine, exact at quarter turns so that they move pixels without blurring them.
void turn_of(double degrees, double& s, double& c)
{
    const double d = std::fmod(degrees, 360.0) + (degrees < 0 ? 360.0 : 0.0);
    if (d == 0 || d == 360) {
        s = 0, c = 1;
    } else if (d == 90) {
        s = 1, c = 0;
    } else if (d == 180) {
        s = 0, c = -1;
    } else if (d == 270) {
        s = -1, c = 0;
    } else {
        s = std::sin(d * kRadian), c = std::cos(d * kRadian);
    }
}

// A slot held to a range wide enough for any picture the engine makes, so no product overflows.
double bounded(double v, double limit) { return std::clamp(real(v), -limit, limit); }
} // namespace

// Twirl: slot 3 degrees of turn at the centre, fading to none at the radius of slot 4 percent of
// the half-diagonal; slot 5 (1..100) shapes the fade (50 linear, lower sharper near the
// centre, higher broader); with slot 7 the fade is smooth at both ends.
void twirl(const ScriptEffect& fx, const ImageView& image)
{
    const double turn = bounded(fx.values[3], 36000.0) * kRadian;
    const double cx = image.width * 0.5, cy = image.height * 0.5;
    const double radius = std::max(1.0, std::clamp(real(fx.values[4]), 1.0, 100.0) * 0.01 * std::hypot(cx, cy));
    const double power = std::clamp(real(fx.values[5]), 1.0, 100.0) / 50.0;
    const bool smooth = whole(fx.values[7]) != 0;
    remap(image, [&](double x, double y, double& u, double& v) {
        const double dx = x - cx, dy = y - cy;
        const double r = std::hypot(dx, dy) / radius;
        u = x, v = y;
        if (r >= 1)
            return;
        double f = std::pow(1 - r, power);
        if (smooth)
            f = f * f * (3 - 2 * f);
        const double a = turn * f, s = std::sin(a), c = std::cos(a);
        u = cx + dx * c - dy * s;
        v = cy + dx * s + dy * c;
    }, Outside::Transparent);
}

// Sine distortion: columns move down by slot 4 pixels times a sine of slot 6 waves over the
// width, rows move across by slot 3 pixels times a sine of slot 5 waves over the height; slots 7
// and 8 shift the waves by pixels. Slot 9: 1 wraps at the edges, 0 repeats the edge pixels.
void sine_distortion(const ScriptEffect& fx, const ImageView& image)
{
    const double ax = bounded(fx.values[3], 1e6), ay = bounded(fx.values[4], 1e6);
    const double wavesX = bounded(fx.values[5], 1e4), wavesY = bounded(fx.values[6], 1e4);
    const double shiftX = bounded(fx.values[7], 1e6), shiftY = bounded(fx.values[8], 1e6);
    const double w = image.width, h = image.height;
    remap(image, [&](double x, double y, double& u, double& v) {
        u = x + ax * std::sin(2 * std::numbers::pi * wavesX * (y + shiftY) / h);
        v = y + ay * std::sin(2 * std::numbers::pi * wavesY * (x + shiftX) / w);
    }, whole(fx.values[9]) != 0 ? Outside::Wrap : Outside::Repeat);
}

// Waves: wavelength slot 3 and amplitude slot 4, both in tenths of a pixel, travelling at slot 6
// degrees (slot 5 = 0, the picture shifts across the travel) or as rings from the centre
// (slot 5 = 1, the picture shifts along the radius). Edges wrap.
void waves(const ScriptEffect& fx, const ImageView& image)
{
    const double length = std::max(1.0, std::clamp(real(fx.values[3]), 0.0, 1e6) * 0.1);
    const double amplitude = bounded(fx.values[4], 1e6) * 0.1;
    double s = 0, c = 1;
    turn_of(bounded(fx.values[6], 36000.0), s, c);
    const bool rings = whole(fx.values[5]) == 1;
    const double cx = image.width * 0.5, cy = image.height * 0.5;
    remap(image, [&](double x, double y, double& u, double& v) {
        const double dx = x - cx, dy = y - cy;
        if (rings) {
            const double r = std::hypot(dx, dy);
            const double shift = amplitude * std::sin(2 * std::numbers::pi * r / length);
            u = x + (r > 0 ? dx / r * shift : 0), v = y + (r > 0 ? dy / r * shift : 0);
        } else {
            const double along = dx * c + dy * s;
            const double shift = amplitude * std::sin(2 * std::numbers::pi * along / length);
            u = x - s * shift, v = y + c * shift;
        }
    }, Outside::Wrap);
}

// Divider: the picture cut into 1 + slot 3 / 5 upright strips, every other one slid down by
// slot 4 percent of the height, wrapping.
void divider(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t strips = 1 + whole_in(fx.values[3], 0, 500) / 5;
    const double slide = std::clamp(real(fx.values[4]), -100.0, 100.0) * 0.01 * image.height;
    const double stripWidth = double(image.width) / strips;
    remap(image, [&](double x, double y, double& u, double& v) {
        const auto strip = int32_t(x / stripWidth);
        u = x, v = strip % 2 == 1 ? y - slide : y;
    }, Outside::Wrap);
}

// Carpet: a tile of slot 3 x slot 4 fifths of a percent of the width and height (at least 2
// pixels) from the middle of the picture, laid over it mirrored in every other row and column
// so the joins meet.
void carpet(const ScriptEffect& fx, const ImageView& image)
{
    const double tw = std::clamp(real(fx.values[3]) * 0.002 * image.width, 2.0, double(image.width));
    const double th = std::clamp(real(fx.values[4]) * 0.002 * image.height, 2.0, double(image.height));
    const double x0 = (image.width - tw) * 0.5, y0 = (image.height - th) * 0.5;
    const auto fold = [](double t, double size) {
        const double period = 2 * size, m = t - period * std::floor(t / period);
        return m < size ? m : period - m;
    };
    remap(image, [&](double x, double y, double& u, double& v) {
        u = x0 + fold(x - x0, tw);
        v = y0 + fold(y - y0, th);
    }, Outside::Repeat);
}

// Voxel: blocks of slot 3 pixels (at least 1), each the mean of its pixels.
void voxel(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t block = whole_in(fx.values[3], 1, std::max(image.width, image.height));
    const int32_t across = (image.width + block - 1) / block, down = (image.height + block - 1) / block;
    parallel_rows(down, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t by) {
        const int32_t y0 = by * block, y1 = std::min(image.height, y0 + block);
        for (int32_t bx = 0; bx < across; ++bx) {
            const int32_t x0 = bx * block, x1 = std::min(image.width, x0 + block);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += image.row(y)[x * 4 + c];
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        image.row(y)[x * 4 + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    });
}

// Glass: the picture seen through rippled glass, a smooth random displacement (seed slot 3)
// whose bumps are slot 4 tenths of a pixel across (at least 2 pixels) and up to slot 5 pixels
// deep. Edges repeat.
void glass(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t seed = whole(fx.values[3]);
    const double cell = std::max(2.0, std::clamp(real(fx.values[4]), 0.0, 1e6) * 0.1);
    const double depth = bounded(fx.values[5], 1e4);
    const auto smooth = [&](uint32_t key, double x, double y) {
        const double gx = x / cell, gy = y / cell;
        const double fx0 = std::floor(gx), fy0 = std::floor(gy);
        const auto xi = uint32_t(int64_t(fx0)), yi = uint32_t(int64_t(fy0));
        const double tx = gx - fx0, ty = gy - fy0;
        const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
        const double a = seeded_unit(seed, key, xi, yi), b = seeded_unit(seed, key, xi + 1, yi);
        const double c = seeded_unit(seed, key, xi, yi + 1), d = seeded_unit(seed, key, xi + 1, yi + 1);
        return ((a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy) * 2 - 1;
    };
    remap(image, [&](double x, double y, double& u, double& v) {
        u = x + depth * smooth(1, x, y);
        v = y + depth * smooth(2, x, y);
    }, Outside::Repeat);
}

// Kaleidoscope: about the point (slot 3, slot 4) in pixels, the circle is cut into slot 5
// wedges (1..64), each a mirror image of the first, which starts at slot 6 degrees. Positions
// beyond the picture wrap, or with slot 10 take the colour of slots 7, 8, 9.
void kaleidoscope(const ScriptEffect& fx, const ImageView& image)
{
    const double cx = bounded(fx.values[3], 1e6), cy = bounded(fx.values[4], 1e6);
    const int32_t wedges = whole_in(fx.values[5], 1, 64);
    const double wedge = 2 * std::numbers::pi / wedges;
    const double start = bounded(fx.values[6], 36000.0) * kRadian;
    const bool fill = whole(fx.values[10]) != 0;
    const auto mirrored = [&](double x, double y, double& u, double& v) {
        const double dx = x - cx, dy = y - cy;
        const double r = std::hypot(dx, dy);
        double a = std::atan2(dy, dx) - start;
        a -= wedge * std::floor(a / wedge);
        if (a > wedge * 0.5)
            a = wedge - a;
        u = cx + r * std::cos(a + start);
        v = cy + r * std::sin(a + start);
    };
    remap(image, mirrored, Outside::Wrap);
    if (!fill)
        return;
    // Where the mirrored position fell outside the picture, the fill colour shows instead.
    const ScriptColour colour = colour_slots(fx, 7);
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4) {
            double u = 0, v = 0;
            mirrored(x + 0.5, y + 0.5, u, v);
            if (u < 0 || v < 0 || u > image.width || v > image.height)
                p[0] = colour.c[0], p[1] = colour.c[1], p[2] = colour.c[2], p[3] = 255;
        }
    });
}

// Zoom: magnified by slot 3 percent (100 keeps; at least 1) about a point moved from the middle
// by slots 4 and 5 in tenths of a percent of the width and height. Outside is transparent, or
// with slot 7 the picture repeats.
void zoom(const ScriptEffect& fx, const ImageView& image)
{
    const double scale = std::clamp(real(fx.values[3]), 1.0, 1e5) * 0.01;
    const double cx = image.width * (0.5 + bounded(fx.values[4], 1e4) * 0.001);
    const double cy = image.height * (0.5 + bounded(fx.values[5], 1e4) * 0.001);
    remap(image, [&](double x, double y, double& u, double& v) {
        u = cx + (x - cx) / scale;
        v = cy + (y - cy) / scale;
    }, whole(fx.values[7]) != 0 ? Outside::Wrap : Outside::Transparent);
}

// Turns the image about its centre by slot 3 degrees (clockwise on screen, rows running down)
// and scales it by slot 4 percent (0 or less counts as 100), keeping its size. Pixels are
// sampled bilinearly; what comes from outside the image is transparent black.
void rotate(const ScriptEffect& fx, const ImageView& image)
{
    double s = 0, c = 1;
    turn_of(bounded(fx.values[3], 1e9), s, c);
    const double zoomBy = fx.values[4] > 0 ? std::min(real(fx.values[4]), 1e6) / 100.0 : 1.0;
    const double cx = image.width * 0.5, cy = image.height * 0.5;
    remap(image, [&](double x, double y, double& u, double& v) {
        const double dx = x - cx, dy = y - cy;
        u = (dx * c + dy * s) / zoomBy + cx;
        v = (dy * c - dx * s) / zoomBy + cy;
    }, Outside::Transparent);
}

// Seamless: near each edge the picture fades into itself shifted by half a side, so that it
// tiles without seams; slot 3 is the width of the fade in pixels (held to half a side).
void seamless(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t w = image.width, h = image.height;
    const double band = std::clamp(real(fx.values[3]), 0.0, 1e6);
    std::vector<uint8_t> source(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(source.data() + size_t(y) * size_t(w) * 4, image.row(y), size_t(w) * 4);
    // Weight of the picture itself: 1 inside, falling to 1/2 at the edge over the band.
    const auto weight = [&](int32_t t, int32_t side) {
        const double b = std::min(band, side * 0.5);
        const double d = std::min(t + 0.5, side - t - 0.5);
        return b <= 0 ? 1.0 : std::clamp(0.5 + 0.5 * d / b, 0.5, 1.0);
    };
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = image.row(y);
        const double wy = weight(y, h);
        const int32_t sy = (y + h / 2) % h;
        for (int32_t x = 0; x < w; ++x, out += 4) {
            const double wx = weight(x, w);
            const int32_t sx = (x + w / 2) % w;
            const uint8_t* p = &source[(size_t(y) * w + x) * 4];
            const uint8_t* px = &source[(size_t(y) * w + sx) * 4];
            const uint8_t* py = &source[(size_t(sy) * w + x) * 4];
            const uint8_t* pxy = &source[(size_t(sy) * w + sx) * 4];
            for (int c = 0; c < 4; ++c) {
                const double across = p[c] * wx + px[c] * (1 - wx);
                const double acrossShifted = py[c] * wx + pxy[c] * (1 - wx);
                out[c] = static_cast<uint8_t>(std::lround(across * wy + acrossShifted * (1 - wy)));
            }
        }
    });
}

// Tilt: a shear that wraps round, so a tile stays a tile: rows slide across by slot 3
// thousandths of their distance from the middle, columns down by slot 4 thousandths.
void tilt(const ScriptEffect& fx, const ImageView& image)
{
    const double across = bounded(fx.values[3], 1e6) * 0.001, down = bounded(fx.values[4], 1e6) * 0.001;
    const double cx = image.width * 0.5, cy = image.height * 0.5;
    remap(image, [&](double x, double y, double& u, double& v) {
        u = x - across * (y - cy);
        v = y - down * (x - cx);
    }, Outside::Wrap);
}

// Scratch: slot 4 scratches for every 64 x 64 pixels' worth of picture (seed slot 3), each a
// streak up to slot 5 pixels long at slot 6 degrees (each its own direction with slot 7) along
// which the pixel at its start is dragged; slot 9 makes them 3 pixels wide instead of 1.
void scratch(const ScriptEffect& fx, const ImageView& image)
{
    const int32_t seed = whole(fx.values[3]);
    const int32_t w = image.width, h = image.height;
    const int64_t perArea = std::max<int64_t>(1, int64_t(w) * h / 4096);
    const double length = std::clamp(real(fx.values[5]), 0.0, double(w + h));
    // The count is held to one for every pixel and so that the streaks stay within about
    // sixteen million pixel moves.
    const int64_t most = std::min<int64_t>(int64_t(w) * h, std::max<int64_t>(1, (int64_t(1) << 24) / int64_t(length + 1)));
    const int64_t count = std::min<int64_t>(int64_t(whole_in(fx.values[4], 0, 100000)) * perArea, most);
    const double baseAngle = bounded(fx.values[6], 36000.0) * kRadian;
    const bool ownDirections = whole(fx.values[7]) != 0;
    const int32_t halfWidth = whole(fx.values[9]) != 0 ? 1 : 0;
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{seed, uint32_t(k)};
        const int32_t x0 = int32_t(d.between(0, w)), y0 = int32_t(d.between(0, h));
        const double a = ownDirections ? d.between(0, 2 * std::numbers::pi) : baseAngle;
        const double len = length * d.between(0.3, 1.0);
        uint8_t dragged[4];
        std::memcpy(dragged, image.row(std::min(y0, h - 1)) + std::min(x0, w - 1) * 4, 4);
        const int32_t steps = int32_t(len);
        for (int32_t t = 1; t <= steps; ++t) {
            const int32_t x = x0 + int32_t(std::lround(t * std::cos(a))), y = y0 + int32_t(std::lround(t * std::sin(a)));
            for (int32_t oy = -halfWidth; oy <= halfWidth; ++oy)
                for (int32_t ox = -halfWidth; ox <= halfWidth; ++ox)
                    if (x + ox >= 0 && y + oy >= 0 && x + ox < w && y + oy < h)
                        std::memcpy(image.row(y + oy) + (x + ox) * 4, dragged, 4);
        }
    }
}
