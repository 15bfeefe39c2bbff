/*
 * Builds and applies chains of geometric distortions. A TransformSet is fixed to one picture size
 * by its first step. Each step stores an inverse map from a destination position to the position
 * it reads, plus an optional edge mode of its own. process_transforms takes each destination pixel
 * back through the steps from last added to first, then samples the source bilinearly using the
 * call's edge mode and background. If every step is a whole-pixel offset, the same walk runs on
 * integers and copies pixels exactly. Add calls whose parameters have no effect return true and
 * push nothing.
 */
#include "imaging/lib/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numbers>

#include "imaging/lib/hash.h"

TransformEdge decode_transform_edge(int32_t mode)
{
    // This encoding applies to the edgeMode of process_transforms. add_offset_transform uses 1, 2
    // and 3 for wrap, repeat and background instead.
    switch (mode) {
    case 0:
        return kEdgeWrap;
    case 1:
        return kEdgeRepeat;
    default:
        return kEdgeBackground;
    }
}

void clear_transforms(TransformSet& set) { set = {}; }

namespace {
bool fits_set(TransformSet& set, int32_t width, int32_t height)
{
    // An empty set takes any positive size and records it; once it holds a step, only that same
    // size is accepted.
    if (width <= 0 || height <= 0 || (!set.steps.empty() && (width != set.width || height != set.height)))
        return false;
    set.width = width;
    set.height = height;
    return true;
}

bool all_finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The size check and the finiteness check every add call starts with.
bool accepts(TransformSet& set, int32_t width, int32_t height, std::initializer_list<double> values)
{
    // Finiteness is checked first, so a refused NaN leaves the recorded size as it was.
    return all_finite(values) && fits_set(set, width, height);
}

// Where a coordinate outside 0..size-1 lands under an edge mode; false for the background.
bool resolve(double& v, int32_t size, TransformEdge edge)
{
    if (v >= 0 && v <= size - 1)
        return true;
    switch (edge) {
    case kEdgeWrap:
        // In a picture 10 wide, -0.5 wraps to 9.5, which reads between pixels 9 and 0. Repeat
        // clamps the coordinate to 0..9 instead.
        v = std::fmod(v, double(size));
        if (v < 0)
            v += size;
        // fmod may leave a value just past size - 1; it then reads between the last and the
        // first pixel, which is what wrapping means.
        return true;
    case kEdgeRepeat:
        v = std::clamp(v, 0.0, double(size - 1));
        return true;
    default:
        return false;
    }
}

// The same for a whole pixel.
bool resolve_pixel(int64_t& v, int32_t size, TransformEdge edge)
{
    if (v >= 0 && v < size)
        return true;
    switch (edge) {
    case kEdgeWrap:
        // In a width of 10, -1 wraps to 9 and -11 also wraps to 9.
        v = ((v % size) + size) % size;
        return true;
    case kEdgeRepeat:
        v = std::clamp<int64_t>(v, 0, size - 1);
        return true;
    default:
        return false;
    }
}

// The sampler turns any coordinate at or beyond kFar into background before quantising. Steps that
// hash or floor positions skip far ones, which keeps huge values away from the int64 conversions.
constexpr double kOutside = 1e300; // a position that no edge mode brings back
constexpr double kFar = 1e9;       // positions this far away read the background whatever the edge mode

bool near_enough(TransformPoint p) { return std::fabs(p.x) < kFar && std::fabs(p.y) < kFar; }

TransformPoint centre_of(const TransformSet& set, int32_t cx, int32_t cy)
{
    // For a width of 100 the centre x is 49.5 + cx, so offsets count from the middle between
    // pixels.
    return {(set.width - 1) * 0.5 + cx, (set.height - 1) * 0.5 + cy};
}

void push(TransformSet& set, std::function<TransformPoint(TransformPoint)> inverse)
{
    TransformStep step;
    step.inverse = std::move(inverse);
    set.steps.push_back(std::move(step));
}

// A transform that scales the distance from `centre` by scale(d) inside the ellipse of half
// axes (rx, ry), d being the distance measured in those half axes; `limit` is the d from which
// positions stay (infinity for transforms of the whole picture). The centre stays.
template <typename Scale>
void push_radial(TransformSet& set, TransformPoint centre, double rx, double ry, double limit, Scale scale)
{
    push(set, [=](TransformPoint p) {
        const double vx = p.x - centre.x, vy = p.y - centre.y;
        const double d = std::sqrt((vx / rx) * (vx / rx) + (vy / ry) * (vy / ry));
        // At d 0 the position is returned as it is, so scale(d) / d is never evaluated. The
        // negated test also passes NaN and positions at or beyond limit through unchanged.
        if (d == 0 || !(d < limit))
            return p;
        const double f = scale(d);
        return TransformPoint{centre.x + vx * f, centre.y + vy * f};
    });
}

// A transform that turns each position about `centre` by angle(d) radians (clockwise on screen
// for positive), d the distance divided by `radius`, for d below `limit`.
template <typename Angle>
void push_turn(TransformSet& set, TransformPoint centre, double radius, double limit, Angle angle)
{
    push(set, [=](TransformPoint p) {
        const double vx = p.x - centre.x, vy = p.y - centre.y;
        const double d = std::sqrt(vx * vx + vy * vy) / radius;
        if (!(d < limit))
            return p;
        // Reading from the position turned back shows the picture turned forward.
        const double a = -angle(d), c = std::cos(a), s = std::sin(a);
        return TransformPoint{centre.x + vx * c - vy * s, centre.y + vx * s + vy * c};
    });
}

// Gradient noise on a unit lattice, about -1..1: eight gradient directions drawn by hashing the
// lattice point with `salt`, blended with the quintic fade.
double gradient_noise(double x, double y, uint64_t salt)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t ix = int64_t(fx), iy = int64_t(fy);
    // At a lattice point every corner offset is zero, so the noise there is 0.
    const double tx = x - fx, ty = y - fy;
    const auto corner = [&](int64_t cx, int64_t cy, double dx, double dy) {
        constexpr double k = std::numbers::sqrt2 / 2;
        static constexpr double gx[8] = {1, -1, 0, 0, k, -k, k, -k}, gy[8] = {0, 0, 1, -1, k, k, -k, -k};
        const uint64_t h = mix_bits(salt ^ (uint64_t(cx) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(cy) * 0xC2B2AE3D27D4EB4Full));
        return gx[h & 7] * dx + gy[h & 7] * dy;
    };
    const auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(tx), v = fade(ty);
    const double top = std::lerp(corner(ix, iy, tx, ty), corner(ix + 1, iy, tx - 1, ty), u);
    const double bottom = std::lerp(corner(ix, iy + 1, tx, ty - 1), corner(ix + 1, iy + 1, tx - 1, ty - 1), u);
    // The √2 factor stretches the output toward -1..1, and the clamp bounds it.
    return std::clamp(std::lerp(top, bottom, v) * std::numbers::sqrt2, -1.0, 1.0);
}

// Octaves of gradient noise, each twice as fine and half as strong, kept to -1..1.
double fractal_noise(double x, double y, uint64_t salt, int32_t octaves)
{
    double sum = 0, weight = 1, total = 0;
    // Each octave gets its own salt. The weights sum to 1.875 for 4 octaves, and dividing by that
    // total keeps the result within -1..1.
    for (int32_t o = 0; o < octaves; ++o, x *= 2, y *= 2, weight *= 0.5) {
        sum += weight * gradient_noise(x, y, salt + uint64_t(o));
        total += weight;
    }
    return sum / total;
}

// Two independent noise fields (one per direction).
constexpr uint64_t kNoiseX = 0x6A09E667F3BCC908ull, kNoiseY = 0xBB67AE8584CAA73Bull;

// Moves rows sideways (direction 0), columns up and down (1) or both (other) by
// amplitude x profile(position / wavelength), profile of period 1.
template <typename Profile>
void push_wave(TransformSet& set, double amplitude, double wavelength, int32_t direction, Profile profile)
{
    // Direction 0 moves x by a profile of y, 1 moves y by a profile of x, and any other value does
    // both.
    const bool rows = direction != 1, columns = direction != 0;
    push(set, [=](TransformPoint p) {
        return TransformPoint{rows ? p.x + amplitude * profile(p.y / wavelength) : p.x,
                              columns ? p.y + amplitude * profile(p.x / wavelength) : p.y};
    });
}
} // namespace

bool add_offset_transform(TransformSet& set, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t edge)
{
    if (!fits_set(set, width, height))
        return false;
    TransformStep step;
    const double ox = dx, oy = dy;
    // Destination x 7 with dx 5 reads source x 2. The whole-pixel fields set below let the copy
    // path repeat this on integers.
    step.inverse = [ox, oy](TransformPoint p) { return TransformPoint{p.x - ox, p.y - oy}; };
    // Only 1..3 give the step its own edge mode; any other value leaves it to the call's edge
    // mode.
    if (edge >= 1 && edge <= 3) {
        step.ownEdge = true;
        step.edge = edge == 1 ? kEdgeWrap : edge == 2 ? kEdgeRepeat : kEdgeBackground;
    }
    step.wholeOffset = true;
    step.dx = dx;
    step.dy = dy;
    set.steps.push_back(std::move(step));
    return true;
}

bool add_bump_displacement_transform(TransformSet& set, int32_t width, int32_t height, double amount,
                                     const ImageView& bumpPlane)
{
    if (!bumpPlane.valid() || bumpPlane.bytesPerPixel != 1 || !accepts(set, width, height, {amount}))
        return false;
    const int32_t bw = bumpPlane.width, bh = bumpPlane.height;
    // The plane is copied into shared storage, so the step no longer depends on the caller's
    // buffer.
    auto plane = std::make_shared<std::vector<uint8_t>>(size_t(bw) * size_t(bh));
    for (int32_t y = 0; y < bh; ++y)
        std::memcpy(plane->data() + int64_t(y) * bw, bumpPlane.row(y), size_t(bw));
    push(set, [plane, bw, bh, amount](TransformPoint p) {
        // The plane is read at the pixel the position falls in, laid repeatedly over the picture.
        const auto wrap = [](int64_t v, int32_t size) { return int32_t(((v % size) + size) % size); };
        if (!near_enough(p))
            return p;
        const int64_t x = int64_t(std::floor(p.x)), y = int64_t(std::floor(p.y));
        const auto at = [&](int64_t px, int64_t py) { return int32_t((*plane)[size_t(wrap(py, bh)) * bw + wrap(px, bw)]); };
        // Central differences: with neighbours 200 and 100 and amount 10, the read position moves
        // 100 / 255 × 10 ≈ 3.9 pixels. Planes of another size repeat through the wrap above.
        const double gx = (at(x + 1, y) - at(x - 1, y)) / 255.0, gy = (at(x, y + 1) - at(x, y - 1)) / 255.0;
        return TransformPoint{p.x + amount * gx, p.y + amount * gy};
    });
    return true;
}

bool add_elliptical_transform(TransformSet& set, int32_t width, int32_t height, int32_t rx, int32_t ry, int32_t cx,
                              int32_t cy, int32_t mode)
{
    if (!fits_set(set, width, height))
        return false;
    if (rx <= 0 || ry <= 0)
        return true;
    constexpr double pi = std::numbers::pi;
    // Both maps reach 1 at the ellipse edge, so the inside joins the untouched outside. In mode 1,
    // d 0.5 reads from d ≈ 0.71; the other mode reads from asin(0.5) × 2 / π ≈ 0.33.
    if (mode == 1)
        push_radial(set, centre_of(set, cx, cy), rx, ry, 1.0, [](double d) { return std::sin(d * pi / 2) / d; });
    else
        push_radial(set, centre_of(set, cx, cy), rx, ry, 1.0, [](double d) { return std::asin(d) * 2 / pi / d; });
    return true;
}

bool add_lens_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t cx, int32_t cy)
{
    if (!fits_set(set, width, height))
        return false;
    if (radius > 0)
        push_radial(set, centre_of(set, cx, cy), radius, radius, 1.0,
                    [](double d) { return 1 - std::sqrt(1 - d * d) / 2; });
    return true;
}

bool add_marble_transform(TransformSet& set, int32_t width, int32_t height, double turbulence, double xScale,
                          double yScale)
{
    if (!accepts(set, width, height, {turbulence, xScale, yScale}))
        return false;
    if (turbulence == 0)
        return true;
    const double sx = std::max(xScale, 1.0), sy = std::max(yScale, 1.0);
    // The noise lies within -1..1, so each axis moves by at most a quarter of its scale.
    const double t = turbulence * std::numbers::pi;
    push(set, [=](TransformPoint p) {
        if (!near_enough(p))
            return p;
        const double fx = p.x / sx, fy = p.y / sy;
        return TransformPoint{p.x + sx / 4 * std::sin(t * fractal_noise(fx, fy, kNoiseX, 2)),
                              p.y + sy / 4 * std::sin(t * fractal_noise(fx, fy, kNoiseY, 2))};
    });
    return true;
}

bool add_perlin_displacement_transform(TransformSet& set, int32_t width, int32_t height, double scale, double xAmount,
                                       double yAmount)
{
    if (!accepts(set, width, height, {scale, xAmount, yAmount}))
        return false;
    if (scale <= 0 || (xAmount == 0 && yAmount == 0))
        return true;
    // Finer than a pixel the noise is only grain, and the lattice must stay in range.
    const double size = std::max(scale, 1.0);
    push(set, [=](TransformPoint p) {
        if (!near_enough(p))
            return p;
        const double fx = p.x / size, fy = p.y / size;
        return TransformPoint{p.x + xAmount * fractal_noise(fx, fy, kNoiseX, 4),
                              p.y + yAmount * fractal_noise(fx, fy, kNoiseY, 4)};
    });
    return true;
}

bool add_pinch_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t amount, int32_t cx,
                         int32_t cy)
{
    if (!fits_set(set, width, height))
        return false;
    // Below 1 the exponent keeps every position finite, the centre included.
    const double k = std::clamp(amount, -100, 100) * 0.009;
    if (radius > 0 && k != 0)
        push_radial(set, centre_of(set, cx, cy), radius, radius, 1.0,
                    [k](double d) { return std::pow(std::sin(d * std::numbers::pi / 2), -k); });
    return true;
}

bool add_ripple_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t wavelength,
                          int32_t amplitude, int32_t cx, int32_t cy, int32_t mode)
{
    if (!fits_set(set, width, height))
        return false;
    if (radius <= 0 || wavelength <= 0 || amplitude == 0)
        return true;
    const double r0 = radius, a = amplitude, w = 2 * std::numbers::pi / wavelength;
    const bool fade = mode != 1;
    push_radial(set, centre_of(set, cx, cy), r0, r0, 1.0, [=](double d) {
        const double r = d * r0;
        // r is the distance in pixels, so the read position moves radially by amplitude × sine ×
        // fade pixels. With amplitude 5, wavelength 20 and radius 100, r 5 moves by 5 × 1 × 0.95 =
        // 4.75 pixels.
        return 1 + a * std::sin(w * r) * (fade ? 1 - d : 1.0) / r;
    });
    return true;
}

bool add_spin_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t degrees, int32_t cx,
                        int32_t cy)
{
    return add_spin_wave_transform(set, width, height, radius, degrees, 0, cx, cy);
}

bool add_spin_wave_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t degrees,
                             int32_t waves, int32_t cx, int32_t cy)
{
    if (!fits_set(set, width, height))
        return false;
    if (radius <= 0 || degrees == 0)
        return true;
    const double turn = degrees * std::numbers::pi / 180;
    const TransformPoint centre = centre_of(set, cx, cy);
    if (waves == 0) {
        // The turn is full at the centre and falls to 0 at the radius, so 90° at d 0.5 turns by
        // 22.5°.
        push_turn(set, centre, radius, 1.0, [turn](double d) { return turn * (1 - d) * (1 - d); });
    } else {
        const double w = 2 * std::numbers::pi * waves;
        // Multiplying by cos(2π waves d) reverses the turn's direction along the radius.
        push_turn(set, centre, radius, 1.0, [turn, w](double d) { return turn * (1 - d) * (1 - d) * std::cos(w * d); });
    }
    return true;
}

bool add_wave_transform(TransformSet& set, int32_t width, int32_t height, double amplitude, int32_t wavelength,
                        int32_t direction)
{
    if (!accepts(set, width, height, {amplitude}))
        return false;
    if (amplitude != 0 && wavelength > 0)
        push_wave(set, amplitude, wavelength, direction, [](double t) { return std::sin(2 * std::numbers::pi * t); });
    return true;
}

bool add_zig_zag_transform(TransformSet& set, int32_t width, int32_t height, double amplitude, int32_t wavelength,
                           int32_t direction)
{
    if (!accepts(set, width, height, {amplitude}))
        return false;
    // The triangle that rises from 0 like the sine: 1 at a quarter period, -1 at three quarters.
    if (amplitude != 0 && wavelength > 0)
        push_wave(set, amplitude, wavelength, direction, [](double t) {
            const double u = t + 0.25;
            // t 0 gives 0, t 0.25 gives 1 and t 0.75 gives -1, all in units of the amplitude.
            return 1 - 4 * std::fabs(u - std::floor(u) - 0.5);
        });
    return true;
}

bool add_wow_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t mode)
{
    if (!fits_set(set, width, height))
        return false;
    if (radius <= 0)
        return true;
    // Centred on the picture, with an infinite limit so every position is moved. Mode 1 shifts
    // radially by up to radius / 8 pixels; the turn reaches 0.25 radian at most.
    const TransformPoint centre = centre_of(set, 0, 0);
    const double w = 2 * std::numbers::pi, r0 = radius, infinite = std::numeric_limits<double>::infinity();
    if (mode == 1)
        push_radial(set, centre, r0, r0, infinite, [=](double d) { return 1 + std::sin(w * d) / (8 * d); });
    else
        push_turn(set, centre, r0, infinite, [w](double d) { return 0.25 * std::sin(w * d); });
    return true;
}

bool add_random_transform(TransformSet& set, int32_t width, int32_t height, int32_t amount)
{
    if (!fits_set(set, width, height))
        return false;
    if (amount <= 0)
        return true;
    // Amount 3 gives 7 offsets, -3..3, on each axis.
    const uint64_t span = uint64_t(amount) * 2 + 1;
    push(set, [amount, span](TransformPoint p) {
        if (!near_enough(p))
            return p;
        // The hash takes the pixel cell, so every position in one cell moves by the same pair of
        // offsets. The low 32 bits give x and the high 32 give y.
        const uint64_t h = mix_bits((uint64_t(int64_t(std::floor(p.x))) << 32) ^ uint64_t(int64_t(std::floor(p.y))));
        return TransformPoint{p.x + double(int64_t((h & 0xFFFFFFFFu) % span) - amount),
                              p.y + double(int64_t((h >> 32) % span) - amount)};
    });
    return true;
}

void sample_bilinear(const ImageView& source, double x, double y, TransformEdge edge, const uint8_t* fill, uint8_t* out)
{
    const int32_t bpp = source.bytesPerPixel;
    if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) {
        std::copy_n(fill, bpp, out);
        return;
    }
    // Quantised to 1/256 pixel: x 2.3 gives 589, so x0 is 2 and wx is 77. x -0.25 gives -64, so x0
    // is -1 and wx is 192, since the shift floors.
    const int64_t qx = std::llround(x * 256), qy = std::llround(y * 256);
    const int64_t x0 = qx >> 8, y0 = qy >> 8;
    const int32_t wx = int32_t(qx & 255), wy = int32_t(qy & 255);
    const int32_t width = source.width, height = source.height;
    const uint8_t *a, *b, *c, *e;
    // A zero weight needs no neighbour, so the last row and column still take this direct path.
    if (x0 >= 0 && y0 >= 0 && x0 + (wx != 0) < width && y0 + (wy != 0) < height) {
        a = source.row(int32_t(y0)) + x0 * bpp;
        b = a + (wx ? bpp : 0);
        c = wy ? a + source.stride : a;
        e = c + (wx ? bpp : 0);
    } else {
        const auto tap = [&](int64_t tx, int64_t ty) -> const uint8_t* {
            if (!resolve_pixel(tx, width, edge) || !resolve_pixel(ty, height, edge))
                return fill;
            return source.row(int32_t(ty)) + tx * bpp;
        };
        a = tap(x0, y0);
        b = wx ? tap(x0 + 1, y0) : a;
        c = wy ? tap(x0, y0 + 1) : a;
        e = wx && wy ? tap(x0 + 1, y0 + 1) : c;
    }
    if (wx == 0 && wy == 0) {
        std::copy_n(a, bpp, out);
        return;
    }
    for (int32_t ch = 0; ch < bpp; ++ch) {
        const int32_t top = a[ch] * (256 - wx) + b[ch] * wx, bottom = c[ch] * (256 - wx) + e[ch] * wx;
        // The four weights sum to 65536, so adding 32768 and shifting by 16 rounds to the nearest
        // byte.
        out[ch] = uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
}

bool process_transforms(const TransformSet& set, const ImageView& source, const ImageView& destination,
                        int32_t edgeMode, uint32_t background)
{
    const int32_t bpp = source.bytesPerPixel;
    // Rows are written in parallel while the source is read, so overlapping images are refused.
    // The 4-byte fill also relies on the check that limits pixels to 3 or 4 bytes.
    if (!source.valid() || !destination.valid() || (bpp != 3 && bpp != 4) || destination.bytesPerPixel != bpp ||
        source.width != destination.width || source.height != destination.height || images_overlap(source, destination) ||
        (!set.steps.empty() && (set.width != source.width || set.height != source.height)))
        return false;
    const TransformEdge edge = decode_transform_edge(edgeMode);
    const int32_t width = source.width, height = source.height;
    // Byte 0 of the background is channel 0.
    const uint8_t fill[4] = {uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16),
                             uint8_t(background >> 24)};

    // Moves by whole pixels only (pans, shadows, the offset effect): exact copies, no sampling.
    if (std::all_of(set.steps.begin(), set.steps.end(), [](const TransformStep& s) { return s.wholeOffset; })) {
        parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
            uint8_t* d = destination.row(y);
            for (int32_t x = 0; x < width; ++x, d += bpp) {
                int64_t px = x, py = y;
                bool inside = true;
                // Later steps are undone first, and a step's own edge mode resolves the position
                // at once. A step that sends it to background stops the walk.
                for (auto step = set.steps.rbegin(); inside && step != set.steps.rend(); ++step) {
                    px -= step->dx;
                    py -= step->dy;
                    if (step->ownEdge)
                        inside = resolve_pixel(px, width, step->edge) && resolve_pixel(py, height, step->edge);
                }
                inside = inside && resolve_pixel(px, width, edge) && resolve_pixel(py, height, edge);
                std::copy_n(inside ? source.row(int32_t(py)) + px * bpp : fill, bpp, d);
            }
        });
        return true;
    }

    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        uint8_t* d = destination.row(y);
        for (int32_t x = 0; x < width; ++x, d += bpp) {
            TransformPoint p{double(x), double(y)};
            for (auto step = set.steps.rbegin(); step != set.steps.rend(); ++step) {
                p = step->inverse(p);
                if (step->ownEdge && (!resolve(p.x, width, step->edge) || !resolve(p.y, height, step->edge)))
                    p = {kOutside, kOutside};
            }
            sample_bilinear(source, p.x, p.y, edge, fill, d);
        }
    });
    return true;
}
