/*
 * Colour filters: box, path and window blurs, dust removal, unsharp masking, deinterlacing,
 * mosaic, flips and numbered resizing. The two-image filters other than blend_toward first detach
 * the source when it shares memory with the destination. They then write the channels set in
 * channelMask and carry the source through in the rest. Work is split across threads by
 * parallel_rows, either row by row or in 64-row blocks whose running sums slide down each block.
 * Each task writes only rows it owns.
 */
#include "imaging/lib/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <numbers>
#include <vector>

#include "imaging/lib/blur.h"
#include "imaging/lib/resample.h"

namespace {
// The source as a separate packed picture when it shares memory with the destination, so a
// filter can always read the picture as it was.
struct DetachedSource {
    std::vector<uint8_t> copy;
    ImageView view;
};
DetachedSource detach(const ImageView& source, const ImageView& destination)
{
    // The view stays on the caller's source unless the two overlap. A copy is packed tightly, and
    // `view` then points into `copy`, so the DetachedSource must outlive every use of the view;
    // each caller keeps it in a local for the whole call.
    DetachedSource d{{}, source};
    if (!images_overlap(source, destination))
        return d;
    const int64_t rowBytes = int64_t(source.width) * source.bytesPerPixel;
    d.copy.resize(size_t(rowBytes * source.height));
    for (int32_t y = 0; y < source.height; ++y)
        std::copy_n(source.row(y), rowBytes, d.copy.data() + y * rowBytes);
    d.view = packed_image(d.copy.data(), source.width, source.height, source.bytesPerPixel);
    return d;
}

// Channels left out of the mask keep the source's values.
void copy_unselected(const ImageView& source, const ImageView& destination, int32_t channelMask)
{
    const int32_t bpp = source.bytesPerPixel, width = source.width;
    // When all of the image's channel bits are set there is nothing to copy. With 3 bytes per
    // pixel, masks 0x7 and 0xF both return at once.
    if ((channelMask & ((1 << bpp) - 1)) == (1 << bpp) - 1)
        return;
    for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) {
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bpp; ++c)
                if (!((channelMask >> c) & 1))
                    d[x * bpp + c] = s[x * bpp + c];
    });
}

void copy_image(const ImageView& source, const ImageView& destination)
{
    const int64_t rowBytes = int64_t(source.width) * source.bytesPerPixel;
    for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) { std::copy_n(s, rowBytes, d); });
}

// Rounds half up and saturates: 127.5 gives 128, -3 gives 0, 300 gives 255.
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// Rows in blocks so each block can keep running sums down its own rows on its own thread.
constexpr int32_t kRowsPerBlock = 64;

template <typename Body>
void for_each_row_block(int32_t height, int64_t area, Body&& body)
{
    // Example: 130 rows make 3 blocks, rows 0-63, 64-127 and 128-129, each run as one parallel
    // task.
    const int32_t blocks = (height + kRowsPerBlock - 1) / kRowsPerBlock;
    parallel_rows(blocks, area, kParallelImageArea,
                  [&](int32_t b) { body(b * kRowsPerBlock, std::min(height, (b + 1) * kRowsPerBlock)); });
}

// One tap of a path blur: the offset (linear), the cosine and sine of the turn (rotational), or
// the scale toward the centre (zoom).
struct PathTap {
    double a, b;
};

// Everything path_blur_rows needs, held by reference; it lives only inside the path_blur call that
// builds it.
struct PathFrame {
    const ImageView& src;
    const ImageView& destination;
    int32_t mode;
    double cx, cy;
    const std::vector<PathTap>& steps;
    int32_t channelMask;
};

// The four channels of a sample in two SSE2 pairs of doubles: lane by lane the same IEEE steps
// as one channel at a time, so the bits do not change.
struct ChannelSums {
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd(); // channels 0, 1 and 2, 3
};

template <int32_t Bpp>
[[gnu::always_inline]] inline __m128i channels_of(const uint8_t* p)
{
    // Three-byte pixels are gathered byte by byte, so the read stays within the pixel, and their
    // fourth lane comes out 0. Four-byte pixels are one unaligned 32-bit copy.
    int32_t word;
    if constexpr (Bpp == 4)
        std::memcpy(&word, p, 4);
    else
        word = p[0] | p[1] << 8 | p[2] << 16;
    const __m128i zero = _mm_setzero_si128();
    // Widening with zeros from bytes to 16 and then 32 bits leaves each channel as a 32-bit
    // integer lane.
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}

// The two rows a bilinear sample at height fy reads, and the weight of the lower one; edges
// repeated.
struct SampleRows {
    const uint8_t* r0;
    const uint8_t* r1;
    double ay;
};

[[gnu::always_inline]] inline SampleRows rows_at(const ImageView& image, double fy)
{
    // Held to the plane, so paths that leave it repeat the edge. Example: fy 2.25 reads rows 2 and
    // 3 with weight 0.25 on row 3. fy on the last row reads that row twice with weight 0.
    fy = std::clamp(fy, 0.0, double(image.height - 1));
    const int32_t y0 = int32_t(fy), y1 = std::min(y0 + 1, image.height - 1);
    return {image.row(y0), image.row(y1), fy - y0};
}

// Bilinear sample at fx between the two rows of every channel, edges repeated, added to `sums`.
template <int32_t Bpp>
[[gnu::always_inline]] inline void add_sample(int32_t width, double fx, const SampleRows& rows, ChannelSums& sums)
{
    fx = std::clamp(fx, 0.0, double(width - 1));
    const int32_t x0 = int32_t(fx), x1 = std::min(x0 + 1, width - 1);
    const __m128d ax = _mm_set1_pd(fx - x0), ay = _mm_set1_pd(rows.ay);
    const __m128i p00 = channels_of<Bpp>(rows.r0 + x0 * Bpp), p01 = channels_of<Bpp>(rows.r0 + x1 * Bpp);
    const __m128i p10 = channels_of<Bpp>(rows.r1 + x0 * Bpp), p11 = channels_of<Bpp>(rows.r1 + x1 * Bpp);
    // Differences of the widened lanes are signed, from -255 to 255.
    const __m128i d0 = _mm_sub_epi32(p01, p00), d1 = _mm_sub_epi32(p11, p10);
    // top = p00 + ax (p01 - p00), bottom likewise, sum += top + ay (bottom - top)
    const auto pair = [&](__m128i a0, __m128i e0, __m128i a1, __m128i e1) {
        const __m128d top = _mm_add_pd(_mm_cvtepi32_pd(a0), _mm_mul_pd(ax, _mm_cvtepi32_pd(e0)));
        const __m128d bottom = _mm_add_pd(_mm_cvtepi32_pd(a1), _mm_mul_pd(ax, _mm_cvtepi32_pd(e1)));
        return _mm_add_pd(top, _mm_mul_pd(ay, _mm_sub_pd(bottom, top)));
    };
    // Shuffle 0xEE copies lanes 2 and 3 into lanes 0 and 1, so the conversions, which read the low
    // two lanes, handle channels 2 and 3.
    const auto upper = [](__m128i v) { return _mm_shuffle_epi32(v, 0xEE); };
    sums.low = _mm_add_pd(sums.low, pair(p00, d0, p10, d1));
    sums.high = _mm_add_pd(sums.high, pair(upper(p00), upper(d0), upper(p10), upper(d1)));
}

// The straight and zoom paths read every tap of a row at one height, so each tap's rows are
// found once per row.
template <int32_t Bpp>
void path_blur_rows(const PathFrame& f)
{
    const int32_t width = f.src.width, height = f.src.height;
    const int32_t taps = int32_t(f.steps.size());
    const PathTap* steps = f.steps.data();
    const double cx = f.cx, cy = f.cy;
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        // Filled only for the linear and zoom modes, whose sample heights depend on y and the tap
        // but not on x. Rotational samples find their rows per pixel.
        std::vector<SampleRows> rows(static_cast<size_t>(taps));
        if (f.mode == kPathLinear)
            for (int32_t k = 0; k < taps; ++k)
                rows[k] = rows_at(f.src, double(y) + steps[k].b);
        else if (f.mode == kPathZoom)
            for (int32_t k = 0; k < taps; ++k)
                rows[k] = rows_at(f.src, cy + (y - cy) * steps[k].a);
        uint8_t* out = f.destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            ChannelSums sums;
            if (f.mode == kPathLinear) {
                for (int32_t k = 0; k < taps; ++k)
                    add_sample<Bpp>(width, double(x) + steps[k].a, rows[k], sums);
            } else if (f.mode == kPathRotational) {
                const double dx = x - cx, dy = y - cy;
                for (int32_t k = 0; k < taps; ++k)
                    add_sample<Bpp>(width, cx + dx * steps[k].a - dy * steps[k].b,
                                    rows_at(f.src, cy + dx * steps[k].b + dy * steps[k].a), sums);
            } else {
                for (int32_t k = 0; k < taps; ++k)
                    add_sample<Bpp>(width, cx + (x - cx) * steps[k].a, rows[k], sums);
            }
            // Each lane is divided by the tap count, e.g. 5 taps summing 600 give 120. With 3
            // bytes per pixel, lane 3 is ignored.
            double total[4];
            _mm_storeu_pd(total, sums.low);
            _mm_storeu_pd(total + 2, sums.high);
            for (int32_t c = 0; c < Bpp; ++c)
                if ((f.channelMask >> c) & 1)
                    out[x * Bpp + c] = round_byte(total[c] / taps);
        }
    });
}
} // namespace

// Mean of the (2r+1) x (2r+1) window, edges repeated, rounded to nearest. Column sums over the
// window's rows slide down each 64-row block, and a row sum of those columns slides along each
// row, so a pixel costs the same at any radius.
bool box_blur(const ImageView& source, const ImageView& destination, int32_t radius, int32_t channelMask)
{
    if (!colour_pair(source, destination) || radius < 0)
        return false;
    const DetachedSource from = detach(source, destination);
    const ImageView& src = from.view;
    const int32_t r = std::min(radius, kMaxColourBoxRadius);
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    // Example: r 2 gives area 25, and a window sum of 2510 writes (2510 + 12) / 25 = 100.
    const uint32_t area = uint32_t(2 * r + 1) * uint32_t(2 * r + 1);
    const auto clampY = [&](int32_t y) { return std::clamp(y, 0, height - 1); };
    const auto clampX = [&](int32_t x) { return std::clamp(x, 0, width - 1); };
    for_each_row_block(height, int64_t(width) * height, [&](int32_t y0, int32_t y1) {
        // Column sums over the rows y - r .. y + r, slid down the block.
        std::vector<uint32_t> columns(size_t(width) * bpp, 0);
        // uint32_t(-1) times a byte wraps, so adding it subtracts that byte exactly.
        const auto addRow = [&](int32_t y, int32_t sign) {
            const uint8_t* row = src.row(clampY(y));
            for (int32_t i = 0; i < width * bpp; ++i)
                columns[i] += uint32_t(sign) * row[i];
        };
        // The block's first window. Rows above the top clamp to row 0 and are counted more than
        // once.
        for (int32_t dy = -r; dy <= r; ++dy)
            addRow(y0 + dy, 1);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* out = destination.row(y);
            for (int32_t c = 0; c < bpp; ++c) {
                if (!((channelMask >> c) & 1))
                    continue;
                uint32_t sum = 0;
                // Starting sum for x = 0: columns left of 0 repeat column 0.
                for (int32_t dx = -r; dx <= r; ++dx)
                    sum += columns[clampX(dx) * bpp + c];
                for (int32_t x = 0; x < width; ++x) {
                    out[x * bpp + c] = uint8_t((sum + area / 2) / area);
                    // Sliding right gains the column at x + r + 1 and drops the one at x - r.
                    // Clamping repeats the edge columns.
                    sum += columns[clampX(x + r + 1) * bpp + c];
                    sum -= columns[clampX(x - r) * bpp + c];
                }
            }
            // After the block's last row the column sums are not used again, so they are not
            // advanced.
            if (y + 1 < y1) {
                addRow(y + r + 1, 1);
                addRow(y - r, -1);
            }
        }
    });
    copy_unselected(src, destination, channelMask);
    return true;
}

bool blend_toward(const ImageView& source, const ImageView& destination, double weight)
{
    // Overlapping images are refused. Weight 0 gives the source and 1 keeps the destination;
    // source 100, destination 200 and weight 0.25 give 125.
    if (!colour_pair(source, destination) || images_overlap(source, destination) || std::isnan(weight))
        return false;
    const double w = std::clamp(weight, 0.0, 1.0);
    const int64_t rowBytes = int64_t(source.width) * source.bytesPerPixel;
    for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) {
        for (int64_t i = 0; i < rowBytes; ++i)
            d[i] = round_byte(s[i] + w * (d[i] - s[i]));
    });
    return true;
}

bool path_blur(const ImageView& source, const ImageView& destination, const PathBlur& path, int32_t channelMask)
{
    if (!colour_pair(source, destination) || !std::isfinite(path.angleDegrees) || !std::isfinite(path.distance) ||
        !std::isfinite(path.centreX) || !std::isfinite(path.centreY))
        return false;
    const DetachedSource from = detach(source, destination);
    const ImageView& src = from.view;
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    const double longest = std::hypot(double(width), double(height));
    // Any mode number other than rotational or zoom runs as linear.
    const int32_t mode = path.mode == kPathRotational || path.mode == kPathZoom ? path.mode : kPathLinear;
    // Paths longer than the picture (or a full turn, or the whole way in) show nothing more.
    const double distance = std::clamp(path.distance, 0.0, mode == kPathRotational ? 360.0 : mode == kPathZoom ? 100.0 : longest);
    // A zero distance copies every channel unchanged, unselected ones included.
    if (distance == 0) {
        copy_image(src, destination);
        return true;
    }
    // The centre is held to -longest..2 x longest in each axis, so it may lie well outside the
    // picture.
    const double cx = std::clamp(path.centreX, -longest, 2 * longest), cy = std::clamp(path.centreY, -longest, 2 * longest);
    double pathPixels = distance;
    // Path length in pixels measured at distance `longest` from the centre: an arc of the angle
    // for rotation, that percentage of it for zoom. Example: a linear distance of 10 gives 10
    // pixels and a default of 11 taps. It allows at most 21 taps, when kMaxPathTaps permits.
    if (mode == kPathRotational)
        pathPixels = distance * std::numbers::pi / 180 * longest;
    else if (mode == kPathZoom)
        pathPixels = distance * 0.01 * longest;
    // Samples closer than half a pixel along the longest path add nothing a person could see.
    const int32_t densest = std::min(kMaxPathTaps, 2 * int32_t(std::ceil(pathPixels)) + 1);
    // A request below 2 takes one tap per path pixel; any request is held between 2 and the
    // half-pixel density.
    const int32_t taps = std::clamp(path.taps >= 2 ? path.taps : int32_t(std::ceil(pathPixels)) + 1, 2, std::max(2, densest));
    // Every tap's step along the path, worked out once: the same products the per-pixel
    // positions used to recompute, so each position keeps its bits.
    const double angle = path.angleDegrees * std::numbers::pi / 180;
    const double ux = std::cos(angle), uy = std::sin(angle);
    std::vector<PathTap> steps(static_cast<size_t>(taps));
    for (int32_t k = 0; k < taps; ++k) {
        const double t = double(k) / (taps - 1); // 0..1 along the path
        if (mode == kPathLinear) {
            // Offsets run from -distance/2 to +distance/2 along the angle, so the streak is
            // centred on the pixel.
            steps[k] = {(t - 0.5) * distance * ux, (t - 0.5) * distance * uy};
        } else if (mode == kPathRotational) {
            const double turn = (t - 0.5) * distance * std::numbers::pi / 180;
            // The turn runs from -distance/2 to +distance/2 degrees about the centre.
            steps[k] = {std::cos(turn), std::sin(turn)};
        } else {
            // The scale runs from 1 down to 1 - distance/100, so samples lie between the pixel and
            // the centre; at 100 the last tap is the centre itself.
            steps[k] = {1 - t * distance * 0.01, 0};
        }
    }
    const PathFrame frame{src, destination, mode, cx, cy, steps, channelMask};
    // Four-byte images take 4-byte loads; any other byte count runs as 3.
    if (bpp == 4)
        path_blur_rows<4>(frame);
    else
        path_blur_rows<3>(frame);
    copy_unselected(src, destination, channelMask);
    return true;
}

namespace {
// Minimum or maximum of the window, one direction at a time (both are separable).
void extreme_filter(const ImageView& src, const ImageView& destination, int32_t r, bool maximum, int32_t channelMask)
{
    // The row pass covers every channel into `across`, and the column pass writes only selected
    // ones. The window is clipped at the border, which for a minimum or maximum gives the same
    // result as repeating the edge. Each pass costs 2r+1 reads per pixel.
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    std::vector<uint8_t> across(size_t(width) * height * bpp);
    const auto pick = [maximum](uint8_t a, uint8_t b) { return maximum ? std::max(a, b) : std::min(a, b); };
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = src.row(y);
        uint8_t* out = across.data() + size_t(y) * width * bpp;
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bpp; ++c) {
                uint8_t v = in[x * bpp + c];
                for (int32_t xx = std::max(0, x - r); xx <= std::min(width - 1, x + r); ++xx)
                    v = pick(v, in[xx * bpp + c]);
                out[x * bpp + c] = v;
            }
    });
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = destination.row(y);
        for (int32_t i = 0; i < width * bpp; ++i) {
            if (!((channelMask >> (i % bpp)) & 1))
                continue;
            uint8_t v = across[size_t(y) * width * bpp + i];
            for (int32_t yy = std::max(0, y - r); yy <= std::min(height - 1, y + r); ++yy)
                v = pick(v, across[size_t(yy) * width * bpp + i]);
            out[i] = v;
        }
    });
}

// The median of one channel in constant time per pixel at any radius: a histogram per column
// over the window's rows (256 fine bins and 16 coarse ones of 16 levels) slides down with the
// rows; along a row the window's coarse histogram gains one column and loses one, and of its
// fine histogram only the 16 bins of the coarse bin holding the median are brought up to the
// window, from where they were last used. The median is the level of rank n / 2 (counting
// from 0) among the n values of the clipped window.
constexpr int32_t kCoarseBins = 16, kFineBins = 256, kFinePerCoarse = kFineBins / kCoarseBins;

struct ColumnHistograms {
    std::vector<uint16_t> fine, coarse;
    // Counts per column over the window's rows: fine bins at x * 256 + level, coarse bins at x *
    // 16 + level / 16.
    explicit ColumnHistograms(int32_t width) : fine(size_t(width) * kFineBins), coarse(size_t(width) * kCoarseBins) {}
};

void median_row(const ColumnHistograms& columns, int32_t width, int32_t rows, int32_t r, uint8_t* out, int32_t bpp)
{
    uint32_t coarse[kCoarseBins] = {}, fine[kFineBins];
    int32_t from[kCoarseBins], to[kCoarseBins]; // the columns each fine segment sums; none yet
    std::fill_n(from, kCoarseBins, 0);
    std::fill_n(to, kCoarseBins, -1);
    // Negative signs wrap in the unsigned sums, which removes counts exactly.
    const auto moveCoarse = [&](int32_t x, int32_t sign) {
        const uint16_t* h = columns.coarse.data() + size_t(x) * kCoarseBins;
        for (int32_t j = 0; j < kCoarseBins; ++j)
            coarse[j] += uint32_t(sign * h[j]);
    };
    const auto moveSegment = [&](int32_t j, int32_t x, int32_t sign) {
        const uint16_t* h = columns.fine.data() + size_t(x) * kFineBins + j * kFinePerCoarse;
        uint32_t* f = fine + j * kFinePerCoarse;
        for (int32_t i = 0; i < kFinePerCoarse; ++i)
            f[i] += uint32_t(sign * h[i]);
    };
    // The coarse histogram of the window at x = 0, clipped to the image.
    for (int32_t x = 0; x <= std::min(width - 1, r); ++x)
        moveCoarse(x, 1);
    for (int32_t x = 0; x < width; ++x) {
        if (x > 0) {
            if (x + r < width)
                moveCoarse(x + r, 1);
            if (x - r - 1 >= 0)
                moveCoarse(x - r - 1, -1);
        }
        const int32_t xa = std::max(0, x - r), xb = std::min(width - 1, x + r);
        // Example: a full 3 x 3 window has n 9 and rank 4, the middle value. A 2 x 2 corner window
        // has n 4 and rank 2, the upper of its two middle values.
        const uint32_t rank = uint32_t((xb - xa + 1) * rows) / 2;
        uint32_t seen = 0;
        int32_t j = 0;
        // Walks to the coarse bin holding the value at rank; `seen` ends as the count of values in
        // lower coarse bins.
        while (seen + coarse[j] <= rank)
            seen += coarse[j++];
        // The window only moves right: keep what the segment still shares with it.
        if (to[j] < xa) {
            std::fill_n(fine + j * kFinePerCoarse, kFinePerCoarse, 0u);
            for (int32_t k = xa; k <= xb; ++k)
                moveSegment(j, k, 1);
        } else {
            // Otherwise only the columns that left on the left and those that arrived on the right
            // are moved. from[j] never passes xa, because windows only move right.
            for (int32_t k = from[j]; k < xa; ++k)
                moveSegment(j, k, -1);
            for (int32_t k = to[j] + 1; k <= xb; ++k)
                moveSegment(j, k, 1);
        }
        from[j] = xa;
        to[j] = xb;
        int32_t level = j * kFinePerCoarse;
        // The value at rank lies in this coarse bin, so the count stops within its 16 levels.
        while (seen + fine[level] <= rank)
            seen += fine[level++];
        // `out` already points at the channel, so pixel x is at x * bpp.
        out[x * bpp] = uint8_t(level);
    }
}

void median_filter(const ImageView& src, const ImageView& destination, int32_t r, int32_t channelMask)
{
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    for_each_row_block(height, int64_t(width) * height, [&](int32_t y0, int32_t y1) {
        // Each block builds its own histograms, cleared again for every selected channel.
        ColumnHistograms columns(width);
        for (int32_t c = 0; c < bpp; ++c) {
            if (!((channelMask >> c) & 1))
                continue;
            std::fill(columns.fine.begin(), columns.fine.end(), uint16_t(0));
            std::fill(columns.coarse.begin(), columns.coarse.end(), uint16_t(0));
            const auto addRow = [&](int32_t y, int32_t sign) {
                const uint8_t* row = src.row(y) + c;
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t v = row[x * bpp];
                    // uint16_t(-1) is 65535, so adding it removes one count modulo 2^16.
                    columns.fine[size_t(x) * kFineBins + v] += uint16_t(sign);
                    columns.coarse[size_t(x) * kCoarseBins + v / kFinePerCoarse] += uint16_t(sign);
                }
            };
            // Rows are clipped, not repeated, so near the top and bottom the window holds fewer
            // rows. `rows` counts them for the rank.
            for (int32_t y = std::max(0, y0 - r); y <= std::min(height - 1, y0 + r); ++y)
                addRow(y, 1);
            for (int32_t y = y0; y < y1; ++y) {
                const int32_t rows = std::min(height - 1, y + r) - std::max(0, y - r) + 1;
                median_row(columns, width, rows, r, destination.row(y) + c, bpp);
                if (y + 1 < y1) {
                    if (y + r + 1 < height)
                        addRow(y + r + 1, 1);
                    if (y - r >= 0)
                        addRow(y - r, -1);
                }
            }
        }
    });
}

// The geometric or harmonic mean of one channel over the clipped window, in the window's order:
// the rule of these means, and what the running form falls back on near a rounding edge.
uint8_t exact_mean(const ImageView& src, WindowStatistic statistic, int32_t x, int32_t y, int32_t c, int32_t r)
{
    const int32_t bpp = src.bytesPerPixel;
    const int32_t xa = std::max(0, x - r), xb = std::min(src.width - 1, x + r);
    const int32_t ya = std::max(0, y - r), yb = std::min(src.height - 1, y + r);
    double v = 0;
    for (int32_t yy = ya; yy <= yb; ++yy) {
        const uint8_t* row = src.row(yy);
        for (int32_t xx = xa; xx <= xb; ++xx) {
            const uint8_t value = row[xx * bpp + c];
            // Any zero makes both means 0, and the running form gives 0 too through its zero
            // count.
            if (value == 0)
                return 0;
            v += statistic == WindowStatistic::GeometricMean ? std::log(double(value)) : 1.0 / value;
        }
    }
    const double n = double(xb - xa + 1) * double(yb - ya + 1);
    // Examples: the geometric mean of 2 and 8 is exp((ln 2 + ln 8) / 2) = 4. The harmonic mean of
    // 1 and 3 is 2 / (1 + 1/3) = 1.5, rounded to 2.
    return round_byte(statistic == WindowStatistic::GeometricMean ? std::exp(v / n) : n / v);
}

// The running form of the two means: each value adds a fixed-point term (its logarithm, or its
// reciprocal) to whole-number sums that slide with the window, so every window costs the same
// at any radius and the sums do not depend on their order. The mean then lies between two
// rounding edges (k - 0.5 and k + 0.5, in the log domain for the geometric mean); a mean
// within kTieMargin of an edge is worked out again by exact_mean.
constexpr double kTieMargin = 1e-7;
struct MeanTerms {
    int64_t term[256] = {};
    double scale = 0;     // of the sums
    double edges[256] = {}; // edges[k]: between results k and k + 1
    bool geometric = false;

    // term[0] stays 0, since zeros are counted apart. Each term is its log or reciprocal rounded
    // to the nearest 1/scale, and an edge holds the log of k + 0.5 or k + 0.5 itself.
    explicit MeanTerms(bool geometricMean) : geometric(geometricMean)
    {
        scale = geometric ? 0x1p40 : 0x1p44;
        for (int32_t v = 1; v < 256; ++v)
            term[v] = std::llround(geometric ? std::log(double(v)) * scale : scale / v);
        for (int32_t k = 0; k < 256; ++k)
            edges[k] = geometric ? std::log(k + 0.5) : k + 0.5;
    }
    // The mean of a window of n values, in the edges' domain.
    double mean(int64_t sum, double n) const { return geometric ? double(sum) / (n * scale) : n * scale / double(sum); }
    bool near_edge(double value, int32_t k) const
    {
        return std::abs(value - edges[k]) <= kTieMargin * std::abs(edges[k]);
    }
};

void running_mean_filter(const ImageView& src, const ImageView& destination, WindowStatistic statistic, int32_t r,
                         int32_t channelMask)
{
    const int32_t width = src.width, height = src.height, bpp = src.bytesPerPixel;
    const MeanTerms terms(statistic == WindowStatistic::GeometricMean);
    for_each_row_block(height, int64_t(width) * height, [&](int32_t y0, int32_t y1) {
        // Per column and channel: the sum of the terms and the count of zeros over the rows of
        // the window.
        std::vector<int64_t> columns(size_t(width) * bpp, 0);
        std::vector<int32_t> zeros(size_t(width) * bpp, 0);
        const auto addRow = [&](int32_t y, int32_t sign) {
            const uint8_t* row = src.row(y);
            for (int32_t i = 0; i < width * bpp; ++i) {
                // Signed int64 sums of the terms and counts of zero bytes over each column's
                // window rows, slid like box_blur's column sums.
                columns[i] += sign * terms.term[row[i]];
                zeros[i] += sign * (row[i] == 0);
            }
        };
        for (int32_t y = std::max(0, y0 - r); y <= std::min(height - 1, y0 + r); ++y)
            addRow(y, 1);
        for (int32_t y = y0; y < y1; ++y) {
            const int32_t rows = std::min(height - 1, y + r) - std::max(0, y - r) + 1;
            uint8_t* out = destination.row(y);
            for (int32_t c = 0; c < bpp; ++c) {
                if (!((channelMask >> c) & 1))
                    continue;
                int64_t sum = 0;
                int32_t zeroCount = 0;
                for (int32_t x = 0; x <= std::min(width - 1, r); ++x) {
                    sum += columns[x * bpp + c];
                    zeroCount += zeros[x * bpp + c];
                }
                // k carries from pixel to pixel along the row, so the walks below usually take few
                // steps. It stays in 1..255: with no zero in the window every value is at least 1,
                // and so is either mean.
                int32_t k = 1;
                for (int32_t x = 0; x < width; ++x) {
                    if (x > 0) {
                        if (x + r < width) {
                            sum += columns[(x + r) * bpp + c];
                            zeroCount += zeros[(x + r) * bpp + c];
                        }
                        if (x - r - 1 >= 0) {
                            sum -= columns[(x - r - 1) * bpp + c];
                            zeroCount -= zeros[(x - r - 1) * bpp + c];
                        }
                    }
                    if (zeroCount > 0) {
                        out[x * bpp + c] = 0;
                        continue;
                    }
                    const int32_t n = (std::min(width - 1, x + r) - std::max(0, x - r) + 1) * rows;
                    const double value = terms.mean(sum, double(n));
                    // Example (harmonic): value 7.2 starting at k 1 climbs past edges 1.5 to 6.5
                    // and stops at edges[7] = 7.5, giving 7.
                    while (k > 1 && value < terms.edges[k - 1])
                        --k;
                    while (k < 255 && value >= terms.edges[k])
                        ++k;
                    // A mean within the margin of either neighbouring edge may have rounded the
                    // other way in fixed point, so it is recomputed from the pixels.
                    const bool tie = (k > 1 && terms.near_edge(value, k - 1)) || (k < 255 && terms.near_edge(value, k));
                    out[x * bpp + c] = tie ? exact_mean(src, statistic, x, y, c, r) : uint8_t(k);
                }
            }
            if (y + 1 < y1) {
                if (y + r + 1 < height)
                    addRow(y + r + 1, 1);
                if (y - r >= 0)
                    addRow(y - r, -1);
            }
        }
    });
}
} // namespace

// Dispatches on statistic after detaching the source and holding the radius to kMaxWindowRadius.
// Mean returns through box_blur, which handles the unselected channels itself; every other path
// ends in copy_unselected.
bool window_filter(const ImageView& source, const ImageView& destination, WindowStatistic statistic, int32_t radius,
                   int32_t channelMask)
{
    if (!colour_pair(source, destination) || radius < 0)
        return false;
    const DetachedSource from = detach(source, destination);
    const ImageView& src = from.view;
    const int32_t r = std::min(radius, kMaxWindowRadius);
    if (statistic == WindowStatistic::Mean)
        return box_blur(src, destination, r, channelMask);
    if (statistic == WindowStatistic::Minimum || statistic == WindowStatistic::Maximum) {
        extreme_filter(src, destination, r, statistic == WindowStatistic::Maximum, channelMask);
    } else if (statistic == WindowStatistic::Midpoint) {
        // The minimum goes to a scratch plane and the maximum into the destination. Each selected
        // byte then becomes their average, halves rounded up: 10 and 13 give 12.
        std::vector<uint8_t> low(size_t(src.width) * src.height * src.bytesPerPixel);
        const ImageView lowView = packed_image(low.data(), src.width, src.height, src.bytesPerPixel);
        extreme_filter(src, lowView, r, false, channelMask);
        extreme_filter(src, destination, r, true, channelMask);
        const int32_t bpp = src.bytesPerPixel, width = src.width;
        for_each_row_pair(lowView, destination, [&](const uint8_t* lo, uint8_t* d) {
            for (int32_t i = 0; i < width * bpp; ++i)
                if ((channelMask >> (i % bpp)) & 1)
                    d[i] = uint8_t((lo[i] + d[i] + 1) / 2);
        });
    } else if (statistic == WindowStatistic::Median) {
        median_filter(src, destination, r, channelMask);
    } else {
        // Any statistic not matched above runs here; MeanTerms takes the harmonic form for all but
        // GeometricMean.
        running_mean_filter(src, destination, statistic, r, channelMask);
    }
    copy_unselected(src, destination, channelMask);
    return true;
}

bool dust_and_scratches(const ImageView& source, const ImageView& destination, int32_t radius, int32_t threshold,
                        double strength, int32_t channelMask)
{
    if (!colour_pair(source, destination) || radius < 0 || std::isnan(strength))
        return false;
    const DetachedSource from = detach(source, destination);
    const ImageView& src = from.view;
    // Its result is not needed, since the checks it makes were passed above. The destination now
    // holds each selected channel's median and the source in the rest.
    window_filter(src, destination, WindowStatistic::Median, radius, channelMask);
    const double k = std::clamp(strength, 0.0, 1.0);
    const int32_t bpp = src.bytesPerPixel, width = src.width;
    // A byte moves toward its median by strength when it differs by more than threshold; otherwise
    // it keeps the source. Example: source 200, median 40, threshold 30 and strength 0.5 give 120.
    // Unselected channels differ by 0 and keep the source.
    for_each_row_pair(src, destination, [&](const uint8_t* s, uint8_t* d) {
        for (int32_t i = 0; i < width * bpp; ++i)
            if (std::abs(d[i] - s[i]) > threshold)
                d[i] = round_byte(s[i] + k * (d[i] - s[i]));
            else
                d[i] = s[i];
    });
    return true;
}

bool unsharp_mask(const ImageView& source, const ImageView& destination, int32_t threshold, double sigma, double amount,
                  int32_t channelMask)
{
    if (!colour_pair(source, destination) || std::isnan(sigma) || std::isnan(amount))
        return false;
    const DetachedSource from = detach(source, destination);
    const ImageView& src = from.view;
    const double k = std::clamp(amount, 0.0, kMaxUnsharpAmount);
    // A sigma of 0 or less, or an amount of 0, copies the source as is.
    if (sigma <= 0 || k == 0) {
        copy_image(src, destination);
        return true;
    }
    std::vector<uint8_t> blurred(size_t(src.width) * src.height * src.bytesPerPixel);
    const ImageView blurView = packed_image(blurred.data(), src.width, src.height, src.bytesPerPixel);
    // Only selected channels among the low four are blurred; unselected bytes of the scratch plane
    // are never written into the result.
    if (!gaussian_blur(src, blurView, std::min(sigma, kMaxUnsharpSigma), channelMask & 0x0F))
        return false;
    const int32_t bpp = src.bytesPerPixel, width = src.width;
    parallel_rows(src.height, int64_t(width) * src.height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = src.row(y);
        const uint8_t* b = blurred.data() + size_t(y) * width * bpp;
        uint8_t* d = destination.row(y);
        for (int32_t i = 0; i < width * bpp; ++i) {
            const int32_t difference = s[i] - b[i];
            // A selected byte is sharpened only when it differs from its blur by at least
            // threshold. Example: source 120, blur 100, amount 0.5 give 130. Other bytes copy the
            // source.
            const bool sharpen = ((channelMask >> (i % bpp)) & 1) && std::abs(difference) >= threshold;
            d[i] = sharpen ? round_byte(s[i] + k * difference) : s[i];
        }
    });
    return true;
}

bool deinterlace(const ImageView& image, int32_t mode)
{
    if (!colour_image(image))
        return false;
    const int64_t rowBytes = int64_t(image.width) * image.bytesPerPixel;
    // One task per odd row: it writes only that row and reads the even rows around it, which no
    // task writes.
    parallel_rows(image.height / 2, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t half) {
        const int32_t y = 2 * half + 1;
        const uint8_t* above = image.row(y - 1);
        uint8_t* row = image.row(y);
        // The last odd row of an even height has no row below and is copied from above. Averages
        // round halves up: 10 and 13 give 12.
        if (mode == kDeinterlaceDuplicate || y + 1 >= image.height) {
            std::copy_n(above, rowBytes, row);
            return;
        }
        const uint8_t* below = image.row(y + 1);
        for (int64_t i = 0; i < rowBytes; ++i)
            row[i] = uint8_t((above[i] + below[i] + 1) / 2);
    });
    return true;
}

bool mosaic(const ImageView& image, int32_t cell)
{
    if (!colour_image(image))
        return false;
    // Cells are n pixels square from the top left, and the last row and column of cells are cut
    // short. Example: width 10 with n 4 gives cells 4, 4 and 2 wide.
    const int32_t n = std::clamp(cell, 1, std::max(image.width, image.height));
    const int32_t bpp = image.bytesPerPixel;
    const int32_t rows = (image.height + n - 1) / n;
    parallel_rows(rows, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t band) {
        const int32_t y0 = band * n, y1 = std::min(image.height, y0 + n);
        for (int32_t x0 = 0; x0 < image.width; x0 += n) {
            const int32_t x1 = std::min(image.width, x0 + n);
            const uint64_t count = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint64_t sums[4] = {};
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int32_t c = 0; c < bpp; ++c)
                        sums[c] += image.row(y)[x * bpp + c];
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int32_t c = 0; c < bpp; ++c)
                        image.row(y)[x * bpp + c] = uint8_t((sums[c] + count / 2) / count);
        }
    });
    return true;
}

bool flip_horizontal(const ImageView& image)
{
    if (!image.valid())
        return false;
    const int32_t bpp = image.bytesPerPixel, width = image.width;
    parallel_rows(image.height, int64_t(width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* row = image.row(y);
        // Pixel x swaps with width - 1 - x across the left half; the middle pixel of an odd width
        // stays.
        for (int32_t x = 0; x < width / 2; ++x)
            std::swap_ranges(row + x * bpp, row + (x + 1) * bpp, row + (width - 1 - x) * bpp);
    });
    return true;
}

bool flip_vertical(const ImageView& image)
{
    if (!image.valid())
        return false;
    const int64_t rowBytes = int64_t(image.width) * image.bytesPerPixel;
    // Each task swaps row y of the top half with its mirror, so no two tasks touch one row. An odd
    // height leaves the middle row in place.
    parallel_rows(image.height / 2, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        std::swap_ranges(image.row(y), image.row(y) + rowBytes, image.row(image.height - 1 - y));
    });
    return true;
}

bool resize_numbered(const ImageView& source, const ImageView& destination, int32_t filterNumber)
{
    // The plain number bypasses the filter table; an unknown number returns false before anything
    // is written.
    if (filterNumber == kPlainResizeNumber)
        return resize_plain(source, destination);
    ResampleFilter filter;
    return resample_filter_for_number(filterNumber, filter) && resize_filtered(source, destination, filter);
}
