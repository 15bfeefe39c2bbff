#pragma once
#include <cstdint>
#include <vector>

#include "imaging/lib/image.h"

// Resampling: an image of any size to another size, separable (rows, then columns), with
// fixed-point weights. Pixels past an edge repeat the edge pixel. Channels are filtered each on
// its own (alpha is not used as a weight), so a picture of one colour keeps that colour exactly
// and a same-size resize copies exactly, whatever the filter.
//
// Pixel forms: 8-bit channels at 1, 3 or 4 bytes a pixel, or RGBA64 (four 16-bit channels,
// 8 bytes a pixel); source and destination have the same form. Every function returns false,
// writing nothing, for an invalid image, another or differing pixel form, or images that share
// memory.

// The kernels of the filtered resize. On shrinking each kernel is widened by the size ratio, so
// every source pixel counts (no aliasing); on enlarging it is used as it stands.
enum class ResampleFilter : int32_t {
    Box,         // 1 on [-0.5, 0.5): nearest pixel when enlarging
    Triangle,    // 1 - |x| on (-1, 1): bilinear when enlarging
    CatmullRom,  // the bicubic of B = 0, C = 0.5 on (-2, 2): sharp, passes through the samples
    Mitchell,    // the bicubic of B = C = 1/3 on (-2, 2): softer, little ringing
    Lanczos3,    // sinc(x) sinc(x / 3) on (-3, 3): sharpest, some ringing
    AreaAverage, // each destination pixel the mean of the source area it covers, by exact overlap
    Hamming,     // sinc(x) windowed by 0.54 + 0.46 cos(pi x / 3) on (-3, 3)
    Hanning,     // sinc(x) windowed by 0.5 + 0.5 cos(pi x / 3) on (-3, 3)
    Gaussian,    // exp(-2 x^2) on (-1.5, 1.5): soft
    Bell,        // the quadratic B-spline on (-1.5, 1.5)
    BSpline,     // the bicubic of B = 1, C = 0 on (-2, 2): softest cubic, no ringing
    Cubic1,      // the bicubic of B = 0, C = 1 on (-2, 2): sharper than Catmull-Rom
    Cubic2,      // the bicubic of B = 0, C = 0.75 on (-2, 2)
    Sinc,        // sinc(x) cut off at (-4, 4), no window
    Hermite,     // 2|x|^3 - 3|x|^2 + 1 on (-1, 1): smooth steps, no overshoot
};

// Weights are fixed point: a destination pixel's weights sum to exactly kResampleOne.
constexpr int32_t kResampleWeightBits = 14;
constexpr int32_t kResampleOne = 1 << kResampleWeightBits;

// The continuous kernel at x (in destination pixels when shrinking, source pixels otherwise),
// and the half width outside which it is 0. AreaAverage has the box's kernel.
double resample_kernel(ResampleFilter filter, double x);
double resample_support(ResampleFilter filter);

// The weights of one destination pixel along one axis: `weights[k]` for source pixel
// `first + k`, all inside the source.
struct ResampleTaps {
    int32_t first = 0;
    std::vector<int32_t> weights;
};

// The taps of every destination position when `sourceLength` pixels become
// `destinationLength`; `widen` = false keeps the kernel at its own width when shrinking (the
// plain resize). Equal lengths give one tap of kResampleOne each.
std::vector<ResampleTaps> resample_taps(int32_t sourceLength, int32_t destinationLength, ResampleFilter filter,
                                        bool widen = true);

// Filtered resize of `source` to the destination's size with the named kernel.
bool resize_filtered(const ImageView& source, const ImageView& destination, ResampleFilter filter);

// Decimation: the area average, meant for shrinking (on enlarging it spreads each source pixel
// over the destination pixels it covers, blending at the seams).
bool decimate_image(const ImageView& source, const ImageView& destination);

// Plain resize: bilinear between the four nearest source pixels at any ratio (on shrinking by
// more than half it skips pixels; decimate_image averages them instead).
bool resize_plain(const ImageView& source, const ImageView& destination);

// Simple resample: every destination pixel copies the source pixel under its centre.
bool resample_nearest(const ImageView& source, const ImageView& destination);
// The engine's resize filter numbers that our kernels stand for (see README.md); false for a
// number without one.
bool resample_filter_for_number(int32_t number, ResampleFilter& filter);
// The number that stands for the plain (bilinear, unwidened) resize.
constexpr int32_t kPlainResizeNumber = 18;
