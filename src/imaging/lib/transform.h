#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/lib/image.h"

// Geometric transforms as a pipeline: clear the set, add transforms, then process a source
// image into a destination. Each transform is an inverse mapping: it takes a position in the
// picture after the transform and gives the position to read before it. Processing maps every
// destination pixel back through the transforms, the last added first, and samples the source
// bilinearly there (positions within 1/512 of a pixel centre read that pixel exactly).
//
// Positions the source does not cover are resolved by an edge mode, read here only:
//   0 wrap around, 1 repeat the edge pixel, 2 background colour; any other value counts as 2.
// A transform may bring its own edge mode, which then resolves positions right after it.
enum TransformEdge : int32_t { kEdgeWrap = 0, kEdgeRepeat = 1, kEdgeBackground = 2 };
TransformEdge decode_transform_edge(int32_t mode);

struct TransformPoint {
    double x;
    double y;
};

struct TransformStep {
    std::function<TransformPoint(TransformPoint)> inverse;
    bool ownEdge = false;
    TransformEdge edge = kEdgeBackground;
    // A move by whole pixels: a set made only of these is processed by exact pixel copies.
    bool wholeOffset = false;
    int32_t dx = 0, dy = 0;
};

// The set: the size of the picture the transforms were made for and the transforms in order.
struct TransformSet {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<TransformStep> steps;
};

void clear_transforms(TransformSet& set);

// Every add call below first checks the size: false for a size that is not positive or one
// that differs from the set's, and false for a parameter that is not finite. A transform of no
// strength (amount, angle or amplitude 0, a radius or wavelength of 0 or less) adds nothing,
// so the picture stays exactly as it is. Centres are offsets (cx, cy) in pixels from the middle
// of the picture, ((width - 1) / 2, (height - 1) / 2); d below is the distance from the centre
// divided by the radius, and the transforms that have a radius leave d >= 1 as it is.

// Moves the picture by (dx, dy) pixels. `edge` is the offset's own edge mode: 0 leaves edges to
// the processing, 1 wraps, 2 repeats the edge pixel, 3 uses the background colour; other
// values count as 0.
bool add_offset_transform(TransformSet& set, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t edge);

// Displaces the picture as seen through bumpy glass: the bump plane (1 byte per pixel, laid
// repeatedly from the top-left corner) is a height field, and each pixel reads from
// (x + amount x gx, y + amount x gy), where gx, gy are the plane's central differences at that
// pixel divided by 255. A flat plane or amount 0 leaves the picture as it is. The plane is
// copied. Also false for an invalid plane.
bool add_bump_displacement_transform(TransformSet& set, int32_t width, int32_t height, double amount,
                                     const ImageView& bumpPlane);

// A sphere inside the ellipse of half axes (rx, ry): mode 0 (and any other) bulges the middle
// out, reading from d' = asin(d) x 2 / pi; mode 1 draws it in, d' = sin(d x pi / 2).
bool add_elliptical_transform(TransformSet& set, int32_t width, int32_t height, int32_t rx, int32_t ry, int32_t cx,
                              int32_t cy, int32_t mode);

// A glass lens of the radius: reads from d' = d (1 - sqrt(1 - d^2) / 2), twice as large in the
// middle, unchanged at the rim.
bool add_lens_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t cx, int32_t cy);

// Marble veins: two smooth noise fields n1, n2 (-1..1) of feature size xScale by yScale pixels
// turn into a move of (xScale sin(pi t n1), yScale sin(pi t n2)) / 4, t the turbulence. A scale
// of 0 or less counts as 1.
bool add_marble_transform(TransformSet& set, int32_t width, int32_t height, double turbulence, double xScale,
                          double yScale);

// Perlin displacement: fractal noise (four octaves, -1..1) of feature size `scale` pixels moves
// each pixel by (xAmount n1, yAmount n2). A scale between 0 and 1 counts as 1.
bool add_perlin_displacement_transform(TransformSet& set, int32_t width, int32_t height, double scale, double xAmount,
                                       double yAmount);

// Pinch by `amount` percent (held to -100..100; negative bulges): reads from
// d' = d sin(d pi / 2)^(-0.9 amount / 100), unchanged at the rim.
bool add_pinch_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t amount, int32_t cx,
                         int32_t cy);

// Rings on water: the distance read moves by amplitude x sin(2 pi r / wavelength), fading to
// nothing at the rim in mode 0 (and any other), at full amplitude to the rim in mode 1.
bool add_ripple_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t wavelength,
                          int32_t amplitude, int32_t cx, int32_t cy, int32_t mode);

// Spin: the middle turns by `degrees` (clockwise on screen for positive), the turn falling off
// as (1 - d)^2 to nothing at the rim.
bool add_spin_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t degrees, int32_t cx,
                        int32_t cy);

// The spin whose turn changes direction as cos(2 pi waves d) on the way out; 0 waves is the spin.
bool add_spin_wave_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t degrees,
                             int32_t waves, int32_t cx, int32_t cy);

// Waves of the amplitude and wavelength in pixels: direction 0 moves rows sideways
// (x + a sin(2 pi y / wavelength)), 1 moves columns up and down, any other both.
bool add_wave_transform(TransformSet& set, int32_t width, int32_t height, double amplitude, int32_t wavelength,
                        int32_t direction);

// The same with a triangle wave (straight zig zags) in place of the sine.
bool add_zig_zag_transform(TransformSet& set, int32_t width, int32_t height, double amplitude, int32_t wavelength,
                           int32_t direction);

// Rings of the radius's width over the whole picture: mode 0 (and any other) turns each ring by
// up to 1/4 radian as sin(2 pi r / radius), mode 1 pushes it in and out by radius / 8 the same way.
bool add_wow_transform(TransformSet& set, int32_t width, int32_t height, int32_t radius, int32_t mode);

// Frosted glass: each pixel reads a whole pixel up to `amount` away in each direction, drawn by
// a hash of its position (the same picture gives the same grain every time).
bool add_random_transform(TransformSet& set, int32_t width, int32_t height, int32_t amount);

// Runs the set from `source` into `destination`: equally sized images of 4 bytes per pixel
// (or 3) of the set's size, not sharing memory. `background` is packed channel 0 | 1 << 8 |
// 2 << 16 | alpha << 24 (a 3-byte image ignores the alpha). An empty set copies. Returns
// false, writing nothing, otherwise.
bool process_transforms(const TransformSet& set, const ImageView& source, const ImageView& destination,
                        int32_t edgeMode, uint32_t background);

// One source sample for a position: bilinear in 8-bit weights from the position rounded to
// 1/256 of a pixel (so positions within 1/512 of a pixel centre read it exactly), taps outside
// the image resolved by `edge`, `fill` (bytesPerPixel bytes) for the background and for
// positions that are not finite or lie a billion pixels away.
void sample_bilinear(const ImageView& source, double x, double y, TransformEdge edge, const uint8_t* fill,
                     uint8_t* out);
