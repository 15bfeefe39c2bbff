/*
 * Relief and surface effects, each computed pixel by pixel, with rows handed to parallel_rows once
 * the image area reaches kParallelImageArea. emboss_rgb lights a separate one-byte height plane,
 * and fingerprint maps one plane into another; plane_of checks that such a plane matches the
 * picture. crackle first builds a grid of seeded points and then shades each pixel by its distance
 * to the plate borders. shade_bevel_edge works in place. Every function checks its views and
 * clamps its numeric parameters before writing anything.
 */
#include "imaging/lib/relief.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/lib/hash.h"

namespace {
// Rounds half up and clamps to a byte: 254.5 gives 255, -3.2 gives 0 and 300 gives 255.
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

bool plane_of(const ImageView& plane, const ImageView& image)
{
    return plane.valid() && plane.bytesPerPixel == 1 && plane.width == image.width && plane.height == image.height;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
} // namespace

bool emboss_rgb(const ImageView& heights, double azimuth, double elevation, int32_t depth, const ImageView& source,
                const ImageView& destination)
{
    if (!colour_pair(source, destination) || !plane_of(heights, source) || !std::isfinite(azimuth) ||
        !std::isfinite(elevation))
        return false;
    // Heights run from 0 to 255, so dividing by 255 makes a full black-to-white step rise depth
    // pixels. At depth 255 the slopes equal the raw gradients.
    const double scale = std::clamp(depth, 0, kMaxEmbossDepth) / 255.0;
    // The unit light direction: elevation 0 lies in the picture plane, and pi/2 is straight
    // overhead (lx = ly = 0, lz = 1).
    const double lx = std::cos(elevation) * std::cos(azimuth), ly = std::cos(elevation) * std::sin(azimuth);
    // flat is the shade of level ground, whose normal is (0, 0, 1); subtracting it later gives
    // level areas a shift of 0. A light below the horizon clamps flat to 0.
    const double lz = std::sin(elevation), flat = std::max(0.0, lz);
    const int32_t w = source.width, h = source.height, bpp = source.bytesPerPixel;
    // Neighbours past an edge read the edge pixel, so border pixels use repeated edge heights and
    // never read outside the plane.
    const auto at = [&](int32_t x, int32_t y) { return double(heights.row(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1)]); };
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < w; ++x, in += bpp, out += bpp) {
            // The Sobel sums are divided by 8, so a ramp that rises one level per pixel gives gx =
            // 1: each row contributes a difference of 2, weighted 1 + 2 + 1, which is 8 / 8.
            const double gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) -
                               at(x - 1, y + 1)) / 8.0;
            const double gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) -
                               at(x + 1, y - 1)) / 8.0;
            // Rows run down the screen, so the slope up the screen is -gy.
            const double nx = -scale * gx, ny = scale * gy;
            // The cosine between the normal (nx, ny, 1) and the unit light, with negative values
            // clamped to full shadow. On flat ground under an overhead light the shade is 1, equal
            // to flat, so the shift is 0.
            const double shade = std::max(0.0, (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1));
            const double shift = 255.0 * (shade - flat);
            // All three channels move by the same amount, so their differences are kept until a
            // channel clips at 0 or 255.
            for (int32_t c = 0; c < 3; ++c)
                out[c] = round_byte(in[c] + shift);
            if (bpp == 4)
                out[3] = in[3];
        }
    });
    return true;
}

bool shade_bevel_edge(const ImageView& image, int32_t width, int32_t profile, int32_t sunken, const BevelLight& light)
{
    if (!colour_image(image) || !std::isfinite(light.lightDegrees))
        return false;
    // Held to half the shorter side, so opposite bands never overlap. A width of 0 or less leaves
    // the image unchanged and still returns true.
    const int32_t band = std::clamp(width, 0, std::min(image.width, image.height) / 2);
    if (band == 0)
        return true;
    // fmod keeps the sign, so -45 stays -45 degrees, which has the same cosine and sine as 315.
    const double angle = radians(std::fmod(light.lightDegrees, 360.0));
    // Negating ly makes 90 degrees (light from the top) give ly = -1, the same sign as the top
    // edge's outward normal ny = -1.
    const double lx = std::cos(angle), ly = -std::sin(angle); // on screen, rows down
    const double up = std::clamp(light.highlightOpacity, 0, 255) / 255.0, down = std::clamp(light.shadowOpacity, 0, 255) / 255.0;
    const double high = std::clamp(light.highlightLevel, 0, 255), low = std::clamp(light.shadowLevel, 0, 255);
    const int32_t w = image.width, h = image.height, bpp = image.bytesPerPixel;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < w; ++x, p += bpp) {
            // The nearest edge gives the slope's outward direction; the corners meet on mitres.
            const int32_t distances[4] = {x, w - 1 - x, y, h - 1 - y};
            // min_element returns the first of equal distances, so the left edge wins over the
            // others, and the left or right edge wins over the top or bottom. That tie-break on
            // the diagonals draws the mitres.
            const int32_t edge = int32_t(std::min_element(distances, distances + 4) - distances);
            const int32_t d = distances[edge];
            if (d >= band)
                continue;
            // The outward normal of the nearest edge: left (-1, 0), right (1, 0), top (0, -1),
            // bottom (0, 1).
            const double nx = edge == 0 ? -1 : edge == 1 ? 1 : 0, ny = edge == 2 ? -1 : edge == 3 ? 1 : 0;
            // Any profile other than kBevelChamfer tapers linearly from 1 at the edge to 0 at the
            // band's inner side. With a band of 10, a pixel at d = 4 gets 0.6.
            const double steepness = profile == kBevelChamfer ? 1.0 : 1.0 - double(d) / band;
            // lit is the light's share along the outward normal; sunken flips its sign, so the
            // sides that were lit become shaded.
            const double lit = (nx * lx + ny * ly) * steepness * (sunken ? -1 : 1);
            // With lit 0.5, an opacity of 255, a highlight level of 255 and a pixel value of 100,
            // the result is 100 + 0.5 x 155 = 177.5, which is stored as 178. A lit of exactly 0
            // gives weight 0 and leaves the pixel unchanged.
            const double target = lit > 0 ? high : low, weight = lit > 0 ? lit * up : -lit * down;
            for (int32_t c = 0; c < 3; ++c)
                p[c] = round_byte(p[c] + weight * (target - p[c]));
        }
    });
    return true;
}

bool crackle(const ImageView& source, const ImageView& destination, int32_t style, int32_t size, bool relief,
             uint32_t seed)
{
    if (!colour_pair(source, destination))
        return false;
    const int32_t w = source.width, h = source.height, bpp = source.bytesPerPixel;
    // Cells are at least 4 pixels and at most the longer side, or 4 when the picture is smaller
    // than that.
    const int32_t cell = std::clamp(size, 4, std::max({w, h, 4}));
    // One extra column and row covers the partial cells at the right and bottom; w = 100 with a
    // cell of 30 gives 4 columns, which reach x = 99.
    const int32_t columns = w / cell + 1, rows = h / cell + 1;
    // One scattered point in every cell.
    std::vector<double> points(size_t(columns) * rows * 2);
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < columns; ++i) {
            // The value passed to mix_bits depends only on seed, j and i, so each point is placed
            // the same way no matter which rows run first.
            const uint64_t bits = mix_bits(uint64_t(seed) << 32 ^ uint64_t(j) * 0x9E3779B97F4A7C15ull ^ uint64_t(i) * 0xD6E8FEB86659FD93ull);
            double* p = &points[(size_t(j) * columns + i) * 2];
            // The low 16 bits and the next 16 bits each give a fraction in [0, 1) of the cell's
            // side, added to the cell's corner.
            p[0] = (i + double(bits & 0xFFFF) / 65536.0) * cell;
            p[1] = (j + double((bits >> 16) & 0xFFFF) / 65536.0) * cell;
        }
    const double crackWidth = 0.75 + cell / 48.0, rim = cell * 0.25;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = destination.row(y);
        const int32_t cj = y / cell;
        for (int32_t x = 0; x < w; ++x, in += bpp, out += bpp) {
            const int32_t ci = x / cell;
            double first = 1e300, second = 1e300;
            // The nearest and second-nearest points are sought only among the 3 x 3 cells around
            // the pixel's own, clamped at the grid's edges.
            for (int32_t j = std::max(0, cj - 1); j <= std::min(rows - 1, cj + 1); ++j)
                for (int32_t i = std::max(0, ci - 1); i <= std::min(columns - 1, ci + 1); ++i) {
                    const double* p = &points[(size_t(j) * columns + i) * 2];
                    const double d = std::hypot(p[0] - x, p[1] - y);
                    if (d < first) {
                        second = first;
                        first = d;
                    } else if (d < second)
                        second = d;
                }
            // Half the gap between the two nearest points: the distance to the plate's border.
            const double border = (second - first) * 0.5;
            // keep 1 copies the pixel; smaller values mix it toward `toward`, which is 0 for dark
            // cracks and 255 for light ones.
            double keep = 1.0, toward = style == kCrackleDark ? 0.0 : 255.0;
            // Inside a crack, keep falls linearly to 0.35 at the border itself. A cell of 48 gives
            // crackWidth 1.75, and a pixel 0.875 from the border keeps 0.675 of its distance from
            // the crack colour.
            if (border < crackWidth)
                keep = 0.35 + 0.65 * border / crackWidth;
            else if (relief && border < rim) {
                keep = 0.8 + 0.2 * border / rim;
                toward = 0.0;
            }
            for (int32_t c = 0; c < 3; ++c)
                out[c] = round_byte(toward + keep * (in[c] - toward));
            if (bpp == 4)
                out[3] = in[3];
        }
    });
    return true;
}

bool fingerprint(const ImageView& grey, const ImageView& ridges, int32_t spacing, int32_t warp, bool inverted)
{
    // grey is checked on its own, and ridges is checked against it with plane_of; only one-byte
    // planes are accepted.
    if (!grey.valid() || grey.bytesPerPixel != 1 || !plane_of(ridges, grey))
        return false;
    const int32_t w = grey.width, h = grey.height;
    // bend is warp x pi, and the wave's phase moves by bend x level. With warp 1 the rings
    // therefore shift half a turn from black to white.
    const double period = std::clamp(spacing, 2, std::max({w, h, 2})), bend = std::clamp(warp, 0, 100) * std::numbers::pi;
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    // A soft ridge edge about one pixel wide, whatever the spacing.
    const double soft = 2.0 / period;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = grey.row(y);
        uint8_t* out = ridges.row(y);
        for (int32_t x = 0; x < w; ++x) {
            const double level = in[x] / 255.0;
            // wave is 1 on a ring's crest and 0 midway between rings; crests fall every period
            // pixels out from the centre (cx, cy).
            const double wave = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * std::hypot(x - cx, y - cy) / period + bend * level);
            // Each ridge is inked from its crest down to where the wave falls to the brightness,
            // so white stays paper and black is all ink.
            const double ink = std::clamp((wave - level) / soft, 0.0, 1.0);
            // With level 0.2, wave 0.5 and period 10 (soft 0.2), ink is (0.5 - 0.2) / 0.2 clamped
            // to 1, full ink, which is drawn as 0 unless inverted.
            out[x] = round_byte(255.0 * (inverted ? ink : 1 - ink));
        }
    });
    return true;
}
