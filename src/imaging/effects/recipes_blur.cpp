// Blur, noise-reduction and sharpening effects on our imaging library and MagickWand.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/saturate.h"
#include "imaging/effects/library_recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/artistic.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/local_tone.h"
#include "imaging/lib/sharpen.h"
#include "core/engine_state.h"
#include "layers/pixel_exchange.h"

namespace {
// The channel selectors passed to gaussian_blur, bilateral_filter and the feather's second blur,
// in that order.
constexpr int32_t kBlurAllChannels = 271;
constexpr int32_t kBilateralColour = 263;
constexpr int32_t kFeatherAlpha = 264;
// MagickWand's adaptive filters grow with the square of their radius: held to what a slider
// at 100 asks, a little more.
constexpr double kMaxMagickRadius = 128.0;

// refresh; the step from source to destination, premultiplied; load destination on success.
void premultiplied_into_destination(const EffectCall& c, const std::function<bool(const ImageView&, const ImageView&)>& step)
{
    refresh(c);
    const ImageView from = image32(c, c.source), to = image32(c, c.destination);
    // The step's bool comes back through premultiplied, so a false from the library skips the load
    // and leaves the layer untouched.
    if (premultiplied(c, c.source, c.destination, [&] { return step(from, to); }))
        load(c, c.destination);
}

void path_blur_effect(const EffectCall& c, const PathBlur& path)
{
    premultiplied_into_destination(c, [&](const ImageView& from, const ImageView& to) {
        // The path blur always covers kAllChannels; only the path differs between callers.
        return path_blur(from, to, path, kAllChannels);
    });
}

PathBlur path_about_middle(const EffectCall& c, int32_t mode, double angle, double distance, int32_t taps)
{
    // The two centre fields get the middle pixel position, (width − 1) / 2 and (height − 1) / 2. A
    // width of 100 gives 49.5.
    return {mode, angle, distance, taps, (c.width - 1) * 0.5, (c.height - 1) * 0.5};
}

// The motion blur of the first library: angle, distance and count as its rows give them.
void motion_blur_mode(const EffectCall& c, int32_t mode, double angle, double distance, float count)
{
    // The tap count comes in as a float slider and is clamped to 0..kMaxPathTaps before the path
    // is built.
    path_blur_effect(c, path_about_middle(c, mode, angle, distance, bounded_int(count, 0, kMaxPathTaps)));
}

// Sharpening steps of MagickWand: radius and sigma from the sliders, held to sane sizes. Their
// cost grows with the cube of the radius, and a radius beyond the picture's longer side reaches
// nothing more, so the picture bounds them too.
void adaptive_magick(const EffectCall& c, MagickBooleanType (*op)(MagickWand*, double, double))
{
    // The largest allowed size is the longer side held to 1..128: a 4000×3000 picture gives 128
    // and a 50×20 picture gives 50.
    const double largest = std::clamp(double(std::max(c.width, c.height)), 1.0, kMaxMagickRadius);
    const double radius = std::clamp(double(c.s1), 0.0, largest);
    // Sigma moves with s2 around s1. With s1 at 10, an s2 of 50 gives 10 and an s2 of 0 gives 5,
    // and the result never drops below 0.1.
    const double sigma = std::clamp((c.s2 - 50) * 0.1 + c.s1, 0.1, largest);
    // The step counts as done only when the wand call returns MagickTrue.
    magick(c, [&](MagickWand* wand) { return op(wand, radius, sigma) == MagickTrue; });
}

// The statistic filters: radius (int)(s1 × 0.2), every channel.
int32_t statistic_radius(const EffectCall& c) { return bounded_int(c.s1 * 0.2, 0, kMaxWindowRadius); }

void premultiplied_statistic(const EffectCall& c, WindowStatistic statistic)
{
    premultiplied_into_destination(c, [&](const ImageView& from, const ImageView& to) {
        return window_filter(from, to, statistic, statistic_radius(c), kAllChannels);
    });
}

void plain_statistic(const EffectCall& c, WindowStatistic statistic)
{
    // Unlike the premultiplied path, this runs no refresh before the filter reads c.source.
    if (window_filter(image32(c, c.source), image32(c, c.destination), statistic, statistic_radius(c), kAllChannels))
        load(c, c.destination);
}
} // namespace

void blur_effect(const EffectCall& c)
{
    premultiplied_into_destination(c, [&](const ImageView& from, const ImageView& to) {
        return box_blur(from, to, canvas_bounded(c, c.s1), kAllChannels);
    });
}

void blur_more(const EffectCall& c)
{
    premultiplied_into_destination(c, [&](const ImageView& from, const ImageView& to) {
        // The blur uses a fifth of s1 as its radius, then blends toward the original by s2 / 100.
        // The && means no blend happens after a failed blur.
        return box_blur(from, to, canvas_bounded(c, c.s1 * 0.2), kAllChannels) && blend_toward(from, to, c.s2 * 0.01);
    });
}

void gaussian_blur_effect(const EffectCall& c)
{
    // With flag1 at 0 and s1 at 10, sigma is 4.6. With flag1 set, s1 at 10 and a longer side of
    // 2000, sigma is 10 × 0.01 × 2000 × 0.05 = 10.
    const double sigma = c.flag1 == 0 ? c.s1 * 0.4 + 0.6 : c.s1 * 0.01 * std::max(c.width, c.height) * 0.05;
    premultiplied_into_destination(c, [&](const ImageView& from, const ImageView& to) {
        return gaussian_blur(from, to, sigma, kBlurAllChannels);
    });
}

// The angle spans −180..180 degrees: s1 at 0 gives −180, 50 gives 0 and 100 gives 180. The
// distance is s2 / 5 and the tap count is s3.
void motion_blur(const EffectCall& c) { motion_blur_mode(c, kPathLinear, c.s1 * 0.01 * 360 - 180, c.s2 * 0.2, c.s3); }

void radial_blur(const EffectCall& c) { motion_blur_mode(c, kPathRotational, 0, c.s1 * 0.2, c.s2); }

void zoom_blur(const EffectCall& c) { motion_blur_mode(c, kPathZoom, 0, c.s1 * 0.2, c.s2); }

// The second library's blurs take radians, a fraction of a turn and a zoom fraction; the path
// blur takes degrees and percent.
void motion_blur_2(const EffectCall& c)
{
    const double radians = (c.s1 * 0.01 * 360 - 180) * 0.0174532925;
    // Converting to radians and back to degrees leaves the same angle as motion_blur. The distance
    // gets 2 added, and the tap count is 0.
    path_blur_effect(c, path_about_middle(c, kPathLinear, radians * 57.29577951308232, c.s2 * 0.2 + 2, 0));
}

void radial_blur_2(const EffectCall& c)
{
    // The turn fraction times 360 gives s1 back as degrees, so an s1 of 90 is a 90° sweep.
    const double turn = c.s1 * 0.0027777778;
    const double quality = std::clamp(c.s2 * 0.01, 0.0, 1.0);
    // The taps run from 2 at quality 0 up to kMaxPathTaps at quality 1. The centre is s3 and s4
    // percent of the width and height.
    PathBlur path{kPathRotational, 0, turn * 360, 2 + int32_t(quality * (kMaxPathTaps - 2)),
                  double(saturating_int(c.s3 * 0.01 * c.width)), double(saturating_int(c.s4 * 0.01 * c.height))};
    path_blur_effect(c, path);
}

void zoom_blur_2(const EffectCall& c)
{
    // s1 × 0.01 × 100 is s1 itself, taken as the zoom percent. The taps are left at 0 and the
    // centre is s2 and s3 percent of the picture.
    PathBlur path{kPathZoom, 0, c.s1 * 0.01 * 100, 0, double(saturating_int(c.s2 * 0.01 * c.width)),
                  double(saturating_int(c.s3 * 0.01 * c.height))};
    path_blur_effect(c, path);
}

void surface_blur(const EffectCall& c)
{
    // The colour range is s2 / 4 but at least 0.1, so an s2 of 40 gives 10.
    const double range = std::max(c.s2 * 0.25, 0.1);
    // flag1 at 1 uses s1 itself as the radius; otherwise the radius is a fifth of s1. Either way
    // it is at least 1.
    const int32_t radius = std::max(1, canvas_bounded(c, c.flag1 == 1 ? c.s1 : c.s1 * 0.2));
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return bilateral_filter(source24, destination24, radius, 0, range, kBilateralColour);
    });
}

void haze_blur(const EffectCall& c) { adaptive_magick(c, MagickAdaptiveBlurImage); }

void adaptive_sharpen(const EffectCall& c) { adaptive_magick(c, MagickAdaptiveSharpenImage); }

void denoise(const EffectCall& c)
{
    // No slider is read.
    magick(c, [](MagickWand* wand) { return MagickEnhanceImage(wand) == MagickTrue; });
}

void despeckle(const EffectCall& c)
{
    read(c);
    const ImageView source = image32(c, c.source);
    // Works in place, with source as both input and output, using a median of radius 1 on the
    // colour channels only.
    if (window_filter(source, source, WindowStatistic::Median, 1, kColourChannels))
        load(c, c.source);
}

void dust_and_scratches_effect(const EffectCall& c)
{
    // The radius is at least 2. The threshold falls as s2 rises: s2 at 0 gives 255 and s2 at 50
    // gives about 127.
    const int32_t radius = std::max(2, bounded_int(c.s1, 0, kMaxWindowRadius));
    const int32_t threshold = saturating_int(255 - c.s2 * 2.559);
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return dust_and_scratches(source24, destination24, radius, threshold, c.s3 * 0.01, kColourChannels);
    });
}

void sharpen_effect(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        return sharpen_3x3(source24, destination24, saturating_int(c.s1), kColourChannels);
    });
}

void sharpen_more(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        // The radius is s1 / 10 and the amount is s2 / 100.
        return sharpen_by_radius(source24, destination24, saturating_int(c.s1 * 0.1), c.s2 * 0.01, kColourChannels);
    });
}

// Passes beyond ten add nothing a person could still tell apart.
constexpr int32_t kMaxUnsharpPasses = 10;

void unsharp_mask_effect(const EffectCall& c)
{
    // The pass count is s4 / 10 held to 1..10: an s4 of 0 gives 1 pass and 35 gives 3.
    const int32_t passes = std::clamp(saturating_int(c.s4 * 0.1), 1, kMaxUnsharpPasses);
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        for (int32_t pass = 0; pass < passes; ++pass) {
            if (pass > 0)
                std::memcpy(source24.pixels, destination24.pixels, size_t(destination24.stride) * destination24.height);
            // A failing pass ends the loop at once and returns false.
            if (!unsharp_mask(source24, destination24, saturating_int(c.s1 * 2.559), c.s2 * 0.01, c.s3 * 0.04 + 0.2,
                              kColourChannels))
                return false;
        }
        return true;
    });
}

void adaptive_unsharp_mask(const EffectCall& c)
{
    // The source is copied into the destination first, so the sharpening below runs in place on
    // that copy.
    std::copy_n(c.source, int64_t(c.width) * c.height, c.destination);
    const ImageView destination = image32(c, c.destination);
    if (premultiplied(c, c.destination, c.destination, [&] {
            // The threshold is inverted from s1: an s1 of 0 gives 255 and an s1 of 100 gives about
            // 0.
            return unsharp_mask(destination, destination, saturating_int(255 - c.s1 * 2.559), 2, c.s2 * 0.01,
                                kColourChannels);
        }))
        load(c, c.destination);
}

// The alpha edge pulled in by the radius and softened; the colour stays as it was.
void feather(const EffectCall& c)
{
    // Written as !(s1 > 0), this also returns for a NaN slider.
    if (!(c.s1 > 0))
        return;
    LayerSlot* slot = current_layer();
    IplBuffers& ipl = engine().ipl;
    // The 24-bit source buffer, written back at the end as the layer's RGB.
    uint8_t* colour = allocate_source_buffer(ipl.source24, kIplBytes24);
    if (!slot || !colour)
        return;
    refresh(c);
    const ImageView source = image32(c, c.source), destination = image32(c, c.destination);
    // Shrinks only the alpha channel with a Minimum window whose radius is s1.
    if (!window_filter(source, destination, WindowStatistic::Minimum, bounded_int(c.s1, 0, kMaxWindowRadius), kAlphaChannel))
        return;
    // The shrunk result goes back into the source so the Gaussian below reads it.
    std::copy_n(c.destination, int64_t(c.width) * c.height, c.source);
    if (!gaussian_blur(source, destination, c.s1 * 0.2, kFeatherAlpha))
        return;
    load(c, c.destination);
    // Restores the colour with a row stride of width × kIplBytes24, after the 32-bit load.
    load_rgb24(*slot, colour, c.width * kIplBytes24, false);
}

void arithmetic_mean(const EffectCall& c) { premultiplied_statistic(c, WindowStatistic::Mean); }
void midpoint(const EffectCall& c) { premultiplied_statistic(c, WindowStatistic::Midpoint); }
void geometric_mean(const EffectCall& c) { plain_statistic(c, WindowStatistic::GeometricMean); }
void harmonic_mean(const EffectCall& c) { plain_statistic(c, WindowStatistic::HarmonicMean); }
void maximum_2(const EffectCall& c) { plain_statistic(c, WindowStatistic::Maximum); }
void minimum_2(const EffectCall& c) { plain_statistic(c, WindowStatistic::Minimum); }
void median(const EffectCall& c) { plain_statistic(c, WindowStatistic::Median); }

void deinterlace_effect(const EffectCall& c)
{
    read(c);
    if (deinterlace(image32(c, c.source), c.flag1 == 0 ? 5 : kDeinterlaceDuplicate))
        load(c, c.source);
}

void oil_paint_effect(const EffectCall& c)
{
    // The flags are added together, so both flags set gives kOilPaintRound + kOilPaintKeepColours.
    const int32_t flags = (c.flag1 == 1 ? kOilPaintRound : 0) + (c.flag2 == 1 ? kOilPaintKeepColours : 0);
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        // The radius is s1 / 10 + 2, and s2 × 2.55 maps 0..100 onto 0..255.
        return oil_paint(source24, destination24, saturating_int(c.s1 * 0.1 + 2), saturating_int(c.s2 * 2.55), flags);
    });
}

void stipple_effect(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        // optionA and optionB are passed through unchanged.
        return stipple(source24, destination24, saturating_int(c.s1), c.optionA, c.optionB);
    });
}

void enhance_detail(const EffectCall& c)
{
    with_24bit(c, [&](const ImageView& source24, const ImageView& destination24) {
        // The first argument is s1 × 2 + 20, and the second is s2 + 10.
        return enhance_details(source24, destination24, saturating_int(c.s1 * 2 + 20), c.s2 + 10);
    });
}
