/*
 * Computes whole-picture channel statistics and applies three neighbourhood-based tone filters to
 * pictures of 3 or 4 bytes a pixel. The first is a local histogram enhancement driven by those
 * statistics. The second is a log-domain tone mapping that splits brightness into a blurred base
 * and detail. The third is a detail boost measured against a bilateral smoothing. The local
 * enhancement and the detail boost read through readable_source, which copies the source when it
 * overlaps the destination. All three write rows through parallel_rows, so each row's work reads
 * only the source or buffers filled before the row loop.
 */
#include "imaging/lib/local_tone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/lib/blur.h"
#include "imaging/lib/tone.h"

namespace {
// Rounds half up and then clamps, so 254.6 gives 255, 300 gives 255 and -3 gives 0.
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// `source` as its own packed block when it shares memory with `destination`, so a filter can
// read the picture as it was; otherwise the source itself.
ImageView readable_source(const ImageView& source, const ImageView& destination, std::vector<uint8_t>& copy)
{
    // Without overlap, nothing is copied and `copy` stays empty.
    if (!images_overlap(source, destination))
        return source;
    const int64_t rowBytes = int64_t(source.width) * source.bytesPerPixel;
    // The copy is packed, so its stride is exactly rowBytes.
    copy.resize(size_t(rowBytes) * size_t(source.height));
    for (int32_t y = 0; y < source.height; ++y)
        std::copy_n(source.row(y), rowBytes, copy.data() + y * rowBytes);
    return packed_image(copy.data(), source.width, source.height, source.bytesPerPixel);
}

// Tests bit c of the mask; a mask of 7 selects channels 0, 1 and 2.
bool in_mask(int32_t channelMask, int32_t c) { return ((channelMask >> c) & 1) != 0; }
} // namespace

bool image_mean(const ImageView& image, int32_t channelMask, double means[4])
{
    if (!colour_image(image) || !means)
        return false;
    const int32_t bpp = image.bytesPerPixel;
    for (int32_t c = 0; c < bpp; ++c) {
        if (!in_mask(channelMask, c))
            continue;
        // The sum is kept in 64 bits because 255 times about 17 million pixels already passes the
        // 32-bit limit.
        uint64_t sum = 0;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                sum += image.row(y)[x * bpp + c];
        means[c] = double(sum) / (double(image.width) * image.height);
    }
    return true;
}

bool image_standard_deviation(const ImageView& image, int32_t channelMask, const double means[4], double deviations[4])
{
    if (!colour_image(image) || !means || !deviations)
        return false;
    const int32_t bpp = image.bytesPerPixel;
    for (int32_t c = 0; c < bpp; ++c) {
        if (!in_mask(channelMask, c))
            continue;
        double sum = 0;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                // This is the population deviation, which divides by the pixel count and not by
                // count - 1.
                const double d = image.row(y)[x * bpp + c] - means[c];
                sum += d * d;
            }
        deviations[c] = std::sqrt(sum / (double(image.width) * image.height));
    }
    return true;
}

bool local_histogram_enhancement(const ImageView& source, const ImageView& destination, const double means[4],
                                 const double deviations[4], const LocalEnhancement& rule, int32_t channelMask)
{
    if (!colour_pair(source, destination) || !means || !deviations || std::isnan(rule.k0) || std::isnan(rule.k1) ||
        std::isnan(rule.k2) || std::isnan(rule.gain))
        return false;
    std::vector<uint8_t> copy;
    const ImageView from = readable_source(source, destination, copy);
    const int32_t w = source.width, h = source.height, bpp = source.bytesPerPixel;
    // Odd windows halve to their radius: 7 gives r = 3. An even window 4 gives r = 2, so the
    // neighbourhood is really 5 x 5. A window of 20 is held to 15, giving r = 7.
    const int32_t r = std::clamp(rule.window, 3, 15) / 2;
    const double gain = std::clamp(rule.gain, 0.0, 100.0);
    bool active[4] = {};
    for (int32_t c = 0; c < bpp; ++c)
        active[c] = in_mask(channelMask, c) && deviations[c] > 0;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = from.row(y) + x * bpp;
            for (int32_t c = 0; c < bpp; ++c) {
                // The unchanged value is written first, so inactive or unmatched channels pass
                // through. Neighbours are read from `from`, so pixels already written never feed
                // back into the window.
                out[x * bpp + c] = p[c];
                if (!active[c])
                    continue;
                // The window clipped to the picture.
                double sum = 0, squares = 0;
                int32_t count = 0;
                // Clipping keeps count at least 1; a corner pixel with r = 1 averages only 4
                // pixels.
                for (int32_t yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                    for (int32_t xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                        const double v = from.row(yy)[xx * bpp + c];
                        sum += v;
                        squares += v * v;
                        ++count;
                    }
                // Taking the maximum with 0 keeps rounding in E[v²] - mean² from producing the
                // square root of a tiny negative.
                const double mean = sum / count, deviation = std::sqrt(std::max(0.0, squares / count - mean * mean));
                // Example: with a picture mean of 100 and k0 = 0.4, the local mean must be at most
                // 40. With a picture deviation of 50, k1 = 0.02 and k2 = 0.4, the local deviation
                // must lie in 1..20. A matching value of 30 with gain 4 becomes 120.
                if (mean <= rule.k0 * means[c] && rule.k1 * deviations[c] <= deviation && deviation <= rule.k2 * deviations[c])
                    out[x * bpp + c] = round_byte(p[c] * gain);
            }
        }
    });
    return true;
}

bool tone_map(const ImageView& source, const ImageView& destination, double radius, int32_t detail, double compression)
{
    if (!colour_pair(source, destination) || std::isnan(radius) || std::isnan(compression))
        return false;
    const int32_t w = source.width, h = source.height, bpp = source.bytesPerPixel;
    // Log brightness in 8 bits: log2((b + 1) / 256) from -8 to 0, 32 steps a stop.
    std::vector<uint8_t> logs(size_t(w) * h), base(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            logs[size_t(y) * w + x] = round_byte(255.0 + 32.0 * std::log2((brightness_of(source.row(y) + x * bpp) + 1) / 256.0));
    const ImageView logView = packed_image(logs.data(), w, h, 1), baseView = packed_image(base.data(), w, h, 1);
    // A blur failure returns before the destination is touched. The log and base buffers are
    // filled before any output row, and each pixel is read before it is overwritten, so shared
    // memory is fine.
    if (!gaussian_blur_grey8(logView, baseView, std::clamp(radius, 1.0, kMaxToneRadius)))
        return false;
    const double keep = std::clamp(compression, 0.05, 1.0), lift = 1 + std::clamp(detail, 0, 200) * 0.01;
    // The brightest base value is the fixed point of the compression.
    const double top = *std::max_element(base.begin(), base.end());
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < w; ++x, in += bpp, out += bpp) {
            const double l = logs[size_t(y) * w + x], b = base[size_t(y) * w + x];
            // Example: with top = 240, keep = 0.5, b = 160, l = 170 and lift = 1.5, mapped is 240
            // - 40 + 15 = 215. The gain is then 2^(45/32), about 2.65.
            const double mapped = top + keep * (b - top) + lift * (l - b);
            const double gain = std::exp2((mapped - l) / 32.0);
            for (int32_t c = 0; c < 3; ++c)
                out[c] = round_byte(in[c] * gain);
            if (bpp == 4)
                out[3] = in[3];
        }
    });
    return true;
}

bool enhance_details(const ImageView& source, const ImageView& destination, int32_t strength, double scale)
{
    if (!colour_pair(source, destination) || std::isnan(scale))
        return false;
    const int32_t w = source.width, h = source.height, bpp = source.bytesPerPixel;
    // A scale of 100 gives sigma 10 and a radius of ceil(20) = 20. A scale of 1 gives 0.1, which
    // is held to 0.5, with a radius of 1.
    const double sigma = std::clamp(scale * 0.1, 0.5, kMaxDetailSigma);
    std::vector<uint8_t> smooth(size_t(w) * h * size_t(bpp));
    const ImageView smoothView = packed_image(smooth.data(), w, h, bpp);
    std::vector<uint8_t> copy;
    const ImageView from = readable_source(source, destination, copy);
    if (!bilateral_filter(from, smoothView, int32_t(std::ceil(2 * sigma)), sigma, 20.0, 7 | kFilterApproximate))
        return false;
    // A strength of 100 gives a gain of 2, so a smoothed value of 100 with an input of 110 becomes
    // 100 + 2 x 10 = 120.
    const double gain = 1 + std::clamp(strength, 0, 500) * 0.01;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = from.row(y);
        const uint8_t* s = smoothView.row(y);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < w; ++x, in += bpp, s += bpp, out += bpp) {
            for (int32_t c = 0; c < 3; ++c)
                out[c] = round_byte(s[c] + gain * (in[c] - s[c]));
            if (bpp == 4)
                out[3] = in[3];
        }
    });
    return true;
}
