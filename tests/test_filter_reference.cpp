// The fast forms of the path blurs, window statistics and oil paint against plain per-pixel
// forms kept here as references: every output byte must match, on random pictures, thin and
// tiny ones, odd widths, both pixel sizes and every radius class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/lib/artistic.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/tone.h"

namespace {

// Owns one tightly packed picture of width × height × bpp bytes. The size_t cast keeps the byte
// count from being formed in 32-bit arithmetic. The vector starts zero-filled, so an output
// Picture begins all zeros until a filter writes it.
struct Picture {
    int32_t width, height, bpp;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h, int32_t b) : width(w), height(h), bpp(b), bytes(size_t(w) * h * b) {}
    // The view borrows bytes.data(), so it is valid only while this Picture lives and its vector
    // is not resized.
    ImageView view() { return packed_image(bytes.data(), width, height, bpp); }
};

// Random bytes; with `coarse` only a few levels (many ties, many zeros).
Picture random_picture(int32_t w, int32_t h, int32_t bpp, uint32_t seed, bool coarse = false)
{
    // The same seed always gives the same bytes, so a failing case named in the trace can be run
    // again exactly.
    Picture p(w, h, bpp);
    for (uint8_t& b : p.bytes) {
        // Linear congruential step. The top byte of the state is taken because the low bits of
        // such a generator repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
        if (coarse)
            b &= 0xC0;
    }
    return p;
}

// Rounds half up, then clamps. For example, 127.5 becomes 128, -0.3 becomes 0 and 300.2 becomes
// 255.
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

struct Shape {
    int32_t width, height, bpp;
};
// Covers a single pixel, a single column and a single row, odd sizes, and both three- and
// four-byte pixels. Windows and paths larger than the picture then keep meeting the edges.
const Shape kShapes[] = {{1, 1, 4}, {2, 2, 3}, {1, 7, 4}, {9, 1, 3}, {13, 11, 4}, {31, 17, 3}, {40, 33, 4}};

// ---- Path blur: bilinear samples one channel at a time, positions worked out per tap ----

double reference_sample(const ImageView& image, double fx, double fy, int32_t c)
{
    // Positions outside the picture are pulled onto its border, so taps past an edge repeat the
    // edge pixels.
    fx = std::clamp(fx, 0.0, double(image.width - 1));
    fy = std::clamp(fy, 0.0, double(image.height - 1));
    // Truncation equals floor here because both coordinates are already clamped to be
    // non-negative.
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    // At the last column or row the neighbour is the pixel itself. For example, on width 9 with fx
    // = 8, x0 and x1 are both 8, and the ax weight has no effect.
    const int32_t x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const double ax = fx - x0, ay = fy - y0;
    const int32_t bpp = image.bytesPerPixel;
    const uint8_t* r0 = image.row(y0);
    const uint8_t* r1 = image.row(y1);
    // Interpolates along x on the two rows, then blends the two results along y by ay.
    const double top = r0[x0 * bpp + c] + ax * (r0[x1 * bpp + c] - r0[x0 * bpp + c]);
    const double bottom = r1[x0 * bpp + c] + ax * (r1[x1 * bpp + c] - r1[x0 * bpp + c]);
    return top + ay * (bottom - top);
}

// Each output pixel is the mean of `taps` bilinear samples spread along the path through it.
// Channels not set in channelMask keep their source bytes.
void reference_path_blur(const ImageView& src, const ImageView& destination, const PathBlur& path, int32_t channelMask)
{
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    // The picture's diagonal bounds the linear distance and the centre, and sets the scale for
    // rotational and zoom paths.
    const double longest = std::hypot(double(width), double(height));
    const int32_t mode = path.mode;
    // Distance is in degrees for rotational paths (at most 360), percent for zoom (at most 100)
    // and pixels for linear paths (at most the diagonal).
    const double distance = std::clamp(path.distance, 0.0, mode == kPathRotational ? 360.0 : mode == kPathZoom ? 100.0 : longest);
    const double cx = std::clamp(path.centreX, -longest, 2 * longest), cy = std::clamp(path.centreY, -longest, 2 * longest);
    // Converts the distance into the path's length in pixels. Rotational paths use the arc at the
    // diagonal's radius; zoom uses that percent of the diagonal. On 40 × 33, a zoom of 60 gives
    // about 31 pixels.
    double pathPixels = distance;
    if (mode == kPathRotational)
        pathPixels = distance * std::numbers::pi / 180 * longest;
    else if (mode == kPathZoom)
        pathPixels = distance * 0.01 * longest;
    // At most two taps per pixel of path length, and never more than kMaxPathTaps.
    const int32_t densest = std::min(kMaxPathTaps, 2 * int32_t(std::ceil(pathPixels)) + 1);
    // A request of two or more taps is honoured; otherwise one tap per pixel plus one is used. The
    // result is held between 2 and the densest count. A zero-length path gives densest 1, so
    // exactly 2 taps.
    const int32_t taps = std::clamp(path.taps >= 2 ? path.taps : int32_t(std::ceil(pathPixels)) + 1, 2, std::max(2, densest));
    const double angle = path.angleDegrees * std::numbers::pi / 180;
    const double ux = std::cos(angle), uy = std::sin(angle);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double sums[4] = {};
            for (int32_t k = 0; k < taps; ++k) {
                // t runs from 0 to 1 inclusive. taps is at least 2, so the divisor is never zero.
                const double t = double(k) / (taps - 1);
                double fx = x, fy = y;
                if (mode == kPathLinear) {
                    // The linear path is centred on the pixel, from half the distance behind it to
                    // half ahead along the angle.
                    fx += (t - 0.5) * distance * ux;
                    fy += (t - 0.5) * distance * uy;
                } else if (mode == kPathRotational) {
                    // Turns the pixel about the centre from minus half to plus half the angle.
                    const double turn = (t - 0.5) * distance * std::numbers::pi / 180;
                    const double dx = x - cx, dy = y - cy;
                    fx = cx + dx * std::cos(turn) - dy * std::sin(turn);
                    fy = cy + dx * std::sin(turn) + dy * std::cos(turn);
                } else {
                    // Scales from 1 toward the centre. At distance 100 the last tap lands on the
                    // centre itself.
                    const double scale = 1 - t * distance * 0.01;
                    fx = cx + (x - cx) * scale;
                    fy = cy + (y - cy) * scale;
                }
                for (int32_t c = 0; c < bpp; ++c)
                    sums[c] += reference_sample(src, fx, fy, c);
            }
            // Channels whose mask bit is clear keep the source byte. Mask 5, for example, blurs
            // channels 0 and 2 only.
            for (int32_t c = 0; c < bpp; ++c)
                destination.row(y)[x * bpp + c] =
                    (channelMask >> c) & 1 ? round_byte(sums[c] / taps) : src.row(y)[x * bpp + c];
        }
}

// Every shape meets every path. The seed is bumped each time, so no two runs share a picture.
TEST(FilterReference, PathBlursMatchThePerChannelSamplesByteForByte)
{
    const PathBlur paths[] = {
        {kPathLinear, 0, 6, 7, 0, 0},         {kPathLinear, 33.3, 9.7, 0, 0, 0},   {kPathLinear, -127, 40, 256, 0, 0},
        {kPathRotational, 0, 20, 0, 6, 5},    {kPathRotational, 0, 100, 256, -3.5, 40}, {kPathRotational, 0, 360, 31, 0, 0},
        {kPathZoom, 0, 100, 256, 6.5, 4},     {kPathZoom, 0, 17.3, 0, 50, -2},     {kPathZoom, 0, 60, 2, 0, 0},
    };
    uint32_t seed = 1;
    for (const Shape& s : kShapes)
        for (const PathBlur& path : paths) {
            SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height << " x " << s.bpp << " mode " << path.mode
                                              << " distance " << path.distance);
            Picture source = random_picture(s.width, s.height, s.bpp, ++seed);
            Picture expected(s.width, s.height, s.bpp), out(s.width, s.height, s.bpp);
            // Every third seed uses a partial mask, so the copying of unmasked channels is checked
            // too.
            const int32_t mask = seed % 3 == 0 ? 5 : 15;
            reference_path_blur(source.view(), expected.view(), path, mask);
            // The fast form must report success before its bytes are compared.
            ASSERT_TRUE(path_blur(source.view(), out.view(), path, mask));
            ASSERT_EQ(out.bytes, expected.bytes);
        }
}

// ---- Geometric and harmonic means: every value of the window gathered, one pixel at a time ----

void reference_means(const ImageView& src, const ImageView& destination, WindowStatistic statistic, int32_t r,
                     int32_t channelMask)
{
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    std::vector<uint8_t> values;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bpp; ++c) {
                uint8_t& out = destination.row(y)[x * bpp + c];
                out = src.row(y)[x * bpp + c];
                // Masked-out channels and radius 0 leave the source byte unchanged.
                if (!((channelMask >> c) & 1) || r == 0)
                    continue;
                values.clear();
                // The window is cut off at the picture's borders rather than padded, so edge
                // pixels average fewer values.
                for (int32_t yy = std::max(0, y - r); yy <= std::min(height - 1, y + r); ++yy)
                    for (int32_t xx = std::max(0, x - r); xx <= std::min(width - 1, x + r); ++xx)
                        values.push_back(src.row(yy)[xx * bpp + c]);
                double v = 0;
                // A single zero anywhere in the window makes the result 0. This avoids log(0) and
                // 1/0.
                if (std::find(values.begin(), values.end(), uint8_t(0)) == values.end()) {
                    for (uint8_t value : values)
                        v += statistic == WindowStatistic::GeometricMean ? std::log(double(value)) : 1.0 / value;
                    // Geometric mean is exp of the mean log; harmonic mean is count over the sum
                    // of reciprocals. For 1 and 3 that is 2 / (1 + 1/3) = 1.5, which round_byte
                    // makes 2.
                    v = statistic == WindowStatistic::GeometricMean ? std::exp(v / double(values.size()))
                                                                     : double(values.size()) / v;
                }
                out = round_byte(v);
            }
}

TEST(FilterReference, RunningMeansMatchTheGatheredWindowByteForByte)
{
    // Full-range bytes (a zero now and then), and levels 1..4, whose means often sit on a
    // rounding edge (the harmonic mean of 1 and 3 is 1.5).
    uint32_t seed = 5;
    for (const Shape& s : kShapes)
        for (int32_t r : {0, 1, 2, 7, 30})
            for (bool small : {false, true}) {
                Picture source = random_picture(s.width, s.height, s.bpp, ++seed);
                if (small)
                    for (uint8_t& b : source.bytes)
                        b = uint8_t(1 + b % 4);
                for (WindowStatistic statistic : {WindowStatistic::GeometricMean, WindowStatistic::HarmonicMean}) {
                    SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height << " x " << s.bpp << " r " << r
                                                      << (small ? " levels 1..4 " : " ") << int(statistic));
                    Picture expected(s.width, s.height, s.bpp), out(s.width, s.height, s.bpp);
                    // Mask 6 leaves channels 0 and 3 as copies.
                    const int32_t mask = seed % 3 == 0 ? 6 : 15;
                    reference_means(source.view(), expected.view(), statistic, r, mask);
                    ASSERT_TRUE(window_filter(source.view(), out.view(), statistic, r, mask));
                    ASSERT_EQ(out.bytes, expected.bytes);
                }
            }
}

// ---- Median: the middle of the sorted window ----

TEST(FilterReference, MedianIsTheMiddleOfTheSortedWindowAtEveryRadiusClass)
{
    // The shared shapes plus one wide strip.
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({97, 3, 3}); // wide enough to tell a radius of 40 from a smaller one
    uint32_t seed = 11;
    std::vector<uint8_t> window;
    for (const Shape& s : shapes)
        for (int32_t r : {1, 3, 40})
            for (bool coarse : {false, true}) {
                SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height << " x " << s.bpp << " r " << r
                                                  << (coarse ? " coarse" : ""));
                Picture source = random_picture(s.width, s.height, s.bpp, ++seed, coarse);
                Picture out(s.width, s.height, s.bpp);
                ASSERT_TRUE(window_filter(source.view(), out.view(), WindowStatistic::Median, r, 15));
                for (int32_t y = 0; y < s.height; ++y)
                    for (int32_t x = 0; x < s.width; ++x)
                        for (int32_t c = 0; c < s.bpp; ++c) {
                            window.clear();
                            for (int32_t yy = std::max(0, y - r); yy <= std::min(s.height - 1, y + r); ++yy)
                                for (int32_t xx = std::max(0, x - r); xx <= std::min(s.width - 1, x + r); ++xx)
                                    window.push_back(source.bytes[(size_t(yy) * s.width + xx) * s.bpp + c]);
                            // For an even count this takes the upper of the two middle values. A
                            // window of 4 clipped at a corner yields its third smallest.
                            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                            // Reads the output's bytes directly, as the Picture buffer is tightly
                            // packed.
                            ASSERT_EQ(out.bytes[(size_t(y) * s.width + x) * s.bpp + c], window[window.size() / 2])
                                << x << ", " << y << ", " << c;
                        }
            }
}

// ---- Oil paint: every pixel of the window visited ----

void reference_oil_paint(const ImageView& source, const ImageView& destination, int32_t radius, int32_t levels, int32_t flags)
{
    // Radius is held to 1..kMaxOilPaintRadius and the level count to 2..255.
    const int32_t r = std::clamp(radius, 1, kMaxOilPaintRadius), bins = std::clamp(levels, 2, 255);
    const int32_t width = source.width, height = source.height, bpp = source.bytesPerPixel;
    // Round limits the window to the disc dx² + dy² ≤ r². Keep paints a real pixel of the winning
    // bin instead of that bin's mean colour.
    const bool round = (flags & kOilPaintRound) != 0, keep = (flags & kOilPaintKeepColours) != 0;
    for (int32_t y = 0; y < height; ++y) {
        // Buffers are made once per row and cleared for each pixel.
        std::vector<int32_t> count(static_cast<size_t>(bins)), nearest(static_cast<size_t>(bins));
        std::vector<int64_t> sums(static_cast<size_t>(bins) * 3);
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            std::fill(count.begin(), count.end(), 0);
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(nearest.begin(), nearest.end(), INT32_MAX);
            // For each bin, the pixel nearest the centre. The strict comparison keeps the first
            // one met in top-to-bottom, left-to-right order on a tie.
            const uint8_t* chosen[256] = {};
            for (int32_t dy = -r; dy <= r; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= height)
                    continue;
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const int32_t xx = x + dx, distance = dx * dx + dy * dy;
                    if (xx < 0 || xx >= width || (round && distance > r * r))
                        continue;
                    const uint8_t* p = source.row(yy) + xx * bpp;
                    // The bin stays below `bins` only while brightness_of returns under 256. For
                    // example, with 8 bins a brightness of 200 gives bin 6.
                    const int32_t bin = brightness_of(p) * bins / 256;
                    ++count[bin];
                    for (int32_t c = 0; c < 3; ++c)
                        sums[size_t(bin) * 3 + c] += p[c];
                    if (distance < nearest[bin]) {
                        nearest[bin] = distance;
                        chosen[bin] = p;
                    }
                }
            }
            // max_element returns the first largest count, so a tie goes to the lower bin. The
            // centre pixel is always counted at distance 0, so count[best] is positive and
            // chosen[best] is set.
            const int32_t best = int32_t(std::max_element(count.begin(), count.end()) - count.begin());
            uint8_t* d = out + x * bpp;
            for (int32_t c = 0; c < 3; ++c)
                d[c] = keep ? chosen[best][c] : uint8_t((sums[size_t(best) * 3 + c] + count[best] / 2) / count[best]);
            // Only the first three channels are painted; alpha is copied from the source.
            if (bpp == 4)
                d[3] = source.row(y)[x * bpp + 3];
        }
    }
}

// Settings cover both flags alone, together and neither. They also include radius 32 (past every
// shape) and the level extremes 2 and 255.
TEST(FilterReference, OilPaintMatchesTheWholeWindowScanByteForByte)
{
    const struct {
        int32_t radius, levels, flags;
    } settings[] = {{1, 2, 0}, {2, 8, kOilPaintRound}, {3, 127, kOilPaintKeepColours},
                    {5, 30, kOilPaintRound | kOilPaintKeepColours}, {32, 255, 0}, {9, 4, kOilPaintRound}};
    uint32_t seed = 21;
    for (const Shape& s : kShapes)
        for (const auto& k : settings) {
            SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height << " x " << s.bpp << " r " << k.radius
                                              << " levels " << k.levels << " flags " << k.flags);
            ++seed;
            // On even seeds the picture has only four levels, so bins and distances tie often.
            Picture source = random_picture(s.width, s.height, s.bpp, seed, seed % 2 == 0); // even seeds: many ties
            Picture expected(s.width, s.height, s.bpp), out(s.width, s.height, s.bpp);
            reference_oil_paint(source.view(), expected.view(), k.radius, k.levels, k.flags);
            ASSERT_TRUE(oil_paint(source.view(), out.view(), k.radius, k.levels, k.flags));
            ASSERT_EQ(out.bytes, expected.bytes);
        }
}

} // namespace
