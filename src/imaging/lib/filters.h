#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Neighbourhood filters of 3- or 4-byte images: blurs along paths, window statistics,
// unsharp masking, deinterlacing, mosaic and flips. Unless a call says otherwise, source and
// destination have the same form and size and may be the same memory (the source is then read
// from a copy); `channelMask` selects the channels to filter (bit i = channel i) and channels
// left out are copied; pixels past an edge repeat the edge pixel. Each returns false, writing
// nothing, for invalid images, another pixel form, differing forms or sizes, or NaN values.

// Box blur: every selected channel becomes the rounded mean of the (2r + 1)² pixels around it.
// Radius 0 copies; radii above kMaxColourBoxRadius count as that maximum; a negative radius is
// refused. The cost does not grow with the radius.
constexpr int32_t kMaxColourBoxRadius = 1024;
bool box_blur(const ImageView& source, const ImageView& destination, int32_t radius, int32_t channelMask);

// Moves the destination back toward the source: d' = s + weight (d - s), rounded, every channel;
// weight held to 0..1 (1 keeps the destination, 0 restores the source). Both images as above,
// but they must not share memory.
bool blend_toward(const ImageView& source, const ImageView& destination, double weight);

// Blur along a path through every pixel, the mean of `taps` bilinear samples spread evenly:
// - kPathLinear: a straight line of `distance` pixels centred on the pixel, at `angleDegrees`
//   (0 to the right, growing clockwise on screen);
// - kPathRotational: an arc about (centreX, centreY) of `distance` degrees centred on the pixel;
// - kPathZoom: the line from the pixel toward the centre over `distance` percent of the way.
// Taps below 2 pick one sample for every pixel of the longest path (at least 2); taps are held
// to kMaxPathTaps and to two for every pixel of the longest path, the path's length to the
// picture's size. A distance of 0 copies.
enum PathBlurMode : int32_t { kPathLinear = 0, kPathRotational = 1, kPathZoom = 2 };
constexpr int32_t kMaxPathTaps = 256;
struct PathBlur {
    int32_t mode = kPathLinear; // any other value counts as linear
    double angleDegrees = 0;
    double distance = 0;
    int32_t taps = 0;
    double centreX = 0, centreY = 0;
};
bool path_blur(const ImageView& source, const ImageView& destination, const PathBlur& path, int32_t channelMask);

// Window statistics over the (2r + 1)² pixels around each pixel (the window clipped to the
// picture; the mean repeats the edge pixels instead, as the box blur): mean, geometric mean,
// harmonic mean (0 when a value in the window is 0), minimum, maximum, midpoint ((min + max) / 2
// rounded) and median. Radius 0 copies; radii above kMaxWindowRadius count as that maximum. The
// cost of the means and the median hardly grows with the radius.
enum class WindowStatistic : int32_t { Mean, GeometricMean, HarmonicMean, Minimum, Maximum, Midpoint, Median };
constexpr int32_t kMaxWindowRadius = 128;
bool window_filter(const ImageView& source, const ImageView& destination, WindowStatistic statistic, int32_t radius,
                   int32_t channelMask);

// Dust and scratches: where a channel differs from the median of its window of `radius` by
// more than `threshold` levels, it moves toward that median by `strength` (0..1: 1 takes the
// median). Radius as window_filter; strength held to 0..1.
bool dust_and_scratches(const ImageView& source, const ImageView& destination, int32_t radius, int32_t threshold,
                        double strength, int32_t channelMask);

// Unsharp mask: with b the Gaussian blur of standard deviation `sigma`, every selected channel
// whose difference c - b is at least `threshold` levels (in size) becomes c + amount (c - b),
// rounded and clamped. A sigma of 0 or less, or an amount of 0, copies. Sigma is held to
// kMaxUnsharpSigma, amount to 0..kMaxUnsharpAmount.
constexpr double kMaxUnsharpSigma = 64.0;
constexpr double kMaxUnsharpAmount = 20.0;
bool unsharp_mask(const ImageView& source, const ImageView& destination, int32_t threshold, double sigma, double amount,
                  int32_t channelMask);

// Deinterlace in place: the odd rows (1, 3, ...) are rebuilt from the even ones, by copying the
// row above (kDeinterlaceDuplicate) or, for any other mode, as the rounded mean of the rows
// above and below (the last row, without one below, copies the row above).
constexpr int32_t kDeinterlaceDuplicate = 1;
bool deinterlace(const ImageView& image, int32_t mode);

// Mosaic in place: the picture cut into `cell` x `cell` squares from its top-left corner (the
// last ones cut short by the edges), each filled with the rounded mean of its pixels, every
// channel. Cells below 1 count as 1 (nothing changes).
bool mosaic(const ImageView& image, int32_t cell);

// Mirror images in place: left to right, top to bottom. Any pixel size.
bool flip_horizontal(const ImageView& image);
bool flip_vertical(const ImageView& image);

// Resize by the resize filter number the engine names (resample_filter_for_number, or
// kPlainResizeNumber for the plain bilinear resize); false for a number without a kernel or bad
// images. Here so that callers which also see MagickWand (whose
// names clash with the resampler's) can resize.
bool resize_numbered(const ImageView& source, const ImageView& destination, int32_t filterNumber);
