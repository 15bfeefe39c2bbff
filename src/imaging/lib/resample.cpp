/*
 * Separable resampling of 1-, 3-, 4- and 8-byte pixels. resample_taps gives each destination
 * position a first source index and fixed-point weights summing to kResampleOne; area_taps or
 * kernel_taps build the weights and fixed_taps rounds them. resample_pixels runs a rows pass that
 * resizes each source row into a 32-bit intermediate with kMidFractionBits extra fraction bits. A
 * columns pass then combines those rows, rounds the sums and clamps them into the destination.
 * Eight-byte pixels are handled as four 16-bit channels. 8-bit RGBA rows take an SSE2 path when
 * the weights fit, and the columns pass picks 32- or 64-bit sums from a bound on their size.
 */
#include "imaging/lib/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The cubic family of B and C on (-2, 2).
double cubic(double b, double c, double x)
{
    // The kernel is even, so only |x| is used. At x = 0 it is (6 - 2b) / 6, and at x = 1 it is 0
    // when b = 0, so kernels with b = 0 reproduce the samples exactly.
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0;
}

double sinc(double x)
{
    // Returns the limit 1 directly instead of computing 0 / 0.
    if (x == 0)
        return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Turns real weights into fixed-point ones summing to exactly kResampleOne. The running sum is
// rounded, not each weight: every partial sum stays within half a unit of its real value, so
// the rounding errors cannot pile up over the many taps of a large shrink. Zero weights at
// either end are dropped.
ResampleTaps fixed_taps(int32_t first, const std::vector<double>& real)
{
    // Dividing by the total normalises the weights, so real may hold any overall scale, such as
    // area_taps' overlap units.
    double total = 0;
    for (double w : real)
        total += w;
    ResampleTaps taps{first, {}};
    taps.weights.reserve(real.size());
    double running = 0;
    int32_t reached = 0;
    for (double w : real) {
        running += w;
        // With three equal weights and a unit U, next is round(U/3), then round(2U/3), then U. The
        // weights differ by at most 1 and sum to U.
        const int32_t next = int32_t(std::lround(running / total * kResampleOne));
        taps.weights.push_back(next - reached);
        reached = next;
    }
    // This normally adds 0; it makes the sum exact even if the last running / total rounds away
    // from exactly 1.
    taps.weights.back() += kResampleOne - reached;
    while (taps.weights.size() > 1 && taps.weights.back() == 0)
        taps.weights.pop_back();
    // At least one weight is kept. With the leading zeros dropped, first moves right by as many:
    // {0, U/2, U/2, 0} from first 10 becomes {U/2, U/2} from 11.
    const auto lead = std::find_if(taps.weights.begin(), taps.weights.end() - 1, [](int32_t w) { return w != 0; });
    taps.first += int32_t(lead - taps.weights.begin());
    taps.weights.erase(taps.weights.begin(), lead);
    return taps;
}

// Area average by exact overlap, in units of 1 / (source x destination length): destination
// pixel i covers [i s, (i + 1) s) and source pixel j covers [j d, (j + 1) d).
ResampleTaps area_taps(int32_t i, int64_t s, int64_t d)
{
    const int64_t lo = i * s, hi = (i + 1) * s;
    // To shrink 5 pixels to 2, s = 5 and d = 2. Destination 0 covers [0, 5), and source pixels
    // cover [0, 2), [2, 4) and [4, 6), so first is 0, last is 2 and the overlaps are 2, 2 and 1.
    const int32_t first = int32_t(lo / d), last = int32_t((hi - 1) / d);
    std::vector<double> real;
    for (int64_t j = first; j <= last; ++j)
        real.push_back(double(std::min(hi, (j + 1) * d) - std::max(lo, j * d)));
    return fixed_taps(first, real);
}

// Kernel taps around the destination pixel's centre, mapped into the source; taps past an edge
// fold onto the edge pixel.
ResampleTaps kernel_taps(int32_t i, int32_t s, int32_t d, ResampleFilter filter, double stretch)
{
    // Pixel centres sit at half-integers. Shrinking 4 to 2 maps destination 0 to source position
    // 1.0, the edge between pixels 0 and 1.
    const double centre = (i + 0.5) * double(s) / d;
    // stretch is above 1 only when shrinking with widen; it widens the kernel so that every source
    // pixel in range contributes.
    const double support = resample_support(filter) * stretch;
    const int64_t lo = int64_t(std::floor(centre - support)), hi = int64_t(std::ceil(centre + support));
    const int32_t first = int32_t(std::clamp<int64_t>(lo, 0, s - 1)), last = int32_t(std::clamp<int64_t>(hi, 0, s - 1));
    std::vector<double> real(size_t(last - first + 1), 0.0);
    double total = 0;
    for (int64_t j = lo; j <= hi; ++j) {
        // The kernel's argument is the distance from sample centre j + 0.5 to the mapped centre,
        // divided by stretch. The loop runs over the unclamped lo..hi, so total includes the
        // folded taps.
        const double w = resample_kernel(filter, (double(j) + 0.5 - centre) / stretch);
        real[size_t(std::clamp<int64_t>(j, first, last) - first)] += w;
        total += w;
    }
    // A kernel that misses every sample (it cannot with these supports, but a zero sum must
    // not divide) falls back to the nearest pixel.
    if (!(std::fabs(total) > 1e-12)) {
        std::fill(real.begin(), real.end(), 0.0);
        real[size_t(std::clamp<int64_t>(int64_t(centre), first, last) - first)] = 1;
    }
    return fixed_taps(first, real);
}

// Rows of 16-bit channels may start at any byte (the stride is the caller's), so channels are
// moved bytewise rather than through a possibly misaligned pointer.
template <typename Channel>
int32_t load(const uint8_t* p)
{
    Channel v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename Channel>
void store(uint8_t* p, int64_t value)
{
    const auto v = static_cast<Channel>(value);
    std::memcpy(p, &v, sizeof v);
}

// 255 for 8-bit channels and 65535 for 16-bit ones.
template <typename Channel>
constexpr int32_t kChannelMax = (1 << (8 * sizeof(Channel))) - 1;

// Rows pass keeps 8 fraction bits in 32-bit integers (room for 16-bit channels times the
// largest overshoot of a negative-lobed kernel); the columns pass rounds them away.
constexpr int32_t kMidFractionBits = 8;
// A weight times a channel carries kResampleWeightBits of fraction. The rows pass keeps
// kMidFractionBits of them, and the columns pass multiplies by a weight again before dropping both
// sets, hence kColumnShift.
constexpr int32_t kRowShift = kResampleWeightBits - kMidFractionBits;
constexpr int32_t kColumnShift = kResampleWeightBits + kMidFractionBits;

// The largest sum of |weights| of any position: how far a kernel with negative lobes can
// overshoot, which decides whether 32-bit sums suffice.
int64_t largest_weight_mass(const std::vector<ResampleTaps>& taps)
{
    // For weights that are all positive the result is kResampleOne; negative lobes make it larger.
    int64_t largest = 0;
    for (const ResampleTaps& t : taps) {
        int64_t mass = 0;
        for (int32_t w : t.weights)
            mass += w < 0 ? -int64_t(w) : w;
        largest = std::max(largest, mass);
    }
    return largest;
}

// _mm_madd_epi16 takes signed 16-bit weights, so any weight outside that range sends the rows to
// the plain pass.
bool weights_fit_16_bits(const std::vector<ResampleTaps>& taps)
{
    for (const ResampleTaps& t : taps)
        for (int32_t w : t.weights)
            if (w < INT16_MIN || w > INT16_MAX)
                return false;
    return true;
}

template <typename Channel>
void rows_pass_plain(const uint8_t* s, int32_t* out, int32_t channels, const std::vector<ResampleTaps>& across)
{
    // For each destination column, each channel sums weight x value over its taps, stepping one
    // source pixel (channels x sizeof(Channel) bytes) per tap, then rounds half up while dropping
    // kRowShift bits.
    for (size_t x = 0; x < across.size(); ++x) {
        const ResampleTaps& t = across[x];
        for (int32_t c = 0; c < channels; ++c) {
            int64_t acc = 0;
            const uint8_t* p = s + (int64_t(t.first) * channels + c) * int64_t(sizeof(Channel));
            for (size_t k = 0; k < t.weights.size(); ++k, p += channels * sizeof(Channel))
                acc += int64_t(t.weights[k]) * load<Channel>(p);
            out[int64_t(x) * channels + c] = int32_t((acc + (1 << (kRowShift - 1))) >> kRowShift);
        }
    }
}

#if defined(__SSE2__)
// The same sums for 8-bit RGBA, two taps a step: the four channels of two neighbouring pixels
// are interleaved so one multiply-add gives each channel's two products at once. Integer sums
// in another order: the very same results.
void rows_pass_rgba8(const uint8_t* s, int32_t* out, const std::vector<ResampleTaps>& across)
{
    const __m128i zero = _mm_setzero_si128();
    for (size_t x = 0; x < across.size(); ++x) {
        const ResampleTaps& t = across[x];
        const uint8_t* p = s + int64_t(t.first) * 4;
        const int32_t* w = t.weights.data();
        const size_t n = t.weights.size();
        // Starting at the rounding half lets the final arithmetic shift round exactly as
        // rows_pass_plain does.
        __m128i acc = _mm_set1_epi32(1 << (kRowShift - 1));
        size_t k = 0;
        for (; k + 1 < n; k += 2, p += 8) {
            int64_t two;
            std::memcpy(&two, p, 8);
            // Two pixels' eight bytes widen to 16-bit lanes r0 g0 b0 a0 r1 g1 b1 a1. The second
            // unpack interleaves them into r0 r1 g0 g1 b0 b1 a0 a1, pairing each channel's two
            // taps.
            __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(two), zero);
            px = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8));
            // The weights w[k] (low half) and w[k + 1] (high half) are broadcast to all four
            // lanes, so madd gives r0 w[k] + r1 w[k + 1] in lane 0, and likewise for the other
            // channels.
            const __m128i pair = _mm_set1_epi32(int32_t(uint16_t(w[k]) | uint32_t(uint16_t(w[k + 1])) << 16));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, pair));
        }
        // With an odd tap count, the last pixel is widened with zero upper halves, and so is its
        // weight, so madd adds nothing for the missing partner.
        if (k < n) {
            int32_t one;
            std::memcpy(&one, p, 4);
            const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(one), zero), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(uint16_t(w[k]))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_srai_epi32(acc, kRowShift));
    }
}
#endif

template <typename Channel>
void columns_pass_wide(const int32_t* mid, int64_t midRow, const ResampleTaps& t, uint8_t* d)
{
    // The 64-bit fallback: each intermediate column is summed down its taps and rounded half up
    // before the shift.
    for (int64_t i = 0; i < midRow; ++i) {
        int64_t acc = 0;
        const int32_t* p = mid + int64_t(t.first) * midRow + i;
        for (size_t k = 0; k < t.weights.size(); ++k, p += midRow)
            acc += int64_t(t.weights[k]) * *p;
        const int64_t v = (acc + (int64_t(1) << (kColumnShift - 1))) >> kColumnShift;
        // The clamp is needed because negative lobes can overshoot below 0 or above the channel's
        // maximum.
        store<Channel>(d + i * int64_t(sizeof(Channel)), std::clamp<int64_t>(v, 0, kChannelMax<Channel>));
    }
}

// The same in 32-bit sums, a whole row a tap at a time (vectorised); only where the sums cannot
// leave 32 bits.
template <typename Channel>
void columns_pass_narrow(const int32_t* mid, int64_t midRow, const ResampleTaps& t, uint8_t* d, std::vector<int32_t>& acc)
{
    // Each accumulator starts at the rounding half; going tap by tap over whole rows keeps the
    // inner loop contiguous.
    acc.assign(size_t(midRow), 1 << (kColumnShift - 1));
    int32_t* a = acc.data();
    for (size_t k = 0; k < t.weights.size(); ++k) {
        const int32_t w = t.weights[k];
        const int32_t* p = mid + (int64_t(t.first) + int64_t(k)) * midRow;
#pragma omp simd
        for (int64_t i = 0; i < midRow; ++i)
            a[i] += w * p[i];
    }
    for (int64_t i = 0; i < midRow; ++i)
        store<Channel>(d + i * int64_t(sizeof(Channel)), std::clamp<int32_t>(a[i] >> kColumnShift, 0, kChannelMax<Channel>));
}

template <typename Channel>
void resample_pixels(const ImageView& source, const ImageView& destination, int32_t channels,
                     const std::vector<ResampleTaps>& across, const std::vector<ResampleTaps>& down)
{
    const int32_t sh = source.height, dw = destination.width, dh = destination.height;
    const int64_t midRow = int64_t(dw) * channels;
    // One row per source row, each already resized to the destination width, with channels 32-bit
    // values per pixel.
    std::vector<int32_t> mid(size_t(midRow) * size_t(sh));

#if defined(__SSE2__)
    const bool rgba8 = sizeof(Channel) == 1 && channels == 4 && weights_fit_16_bits(across);
#else
    constexpr bool rgba8 = false;
#endif
    parallel_rows(sh, int64_t(dw) * sh, kParallelImageArea, [&](int32_t y) {
        int32_t* out = mid.data() + y * midRow;
#if defined(__SSE2__)
        if (rgba8) {
            rows_pass_rgba8(source.row(y), out, across);
            return;
        }
#endif
        rows_pass_plain<Channel>(source.row(y), out, channels, across);
    });

    // midLargest bounds every rows-pass value: the largest channel value times the heaviest
    // horizontal weights, after the row shift. Times the heaviest vertical weights plus the
    // rounding half, it bounds every columns-pass sum, and below INT32_MAX the 32-bit pass is
    // used.
    const int64_t midLargest = (kChannelMax<Channel> * largest_weight_mass(across) + (1 << (kRowShift - 1))) >> kRowShift;
    const bool narrow = midLargest * largest_weight_mass(down) + (int64_t(1) << (kColumnShift - 1)) < INT32_MAX;
    parallel_rows(dh, int64_t(dw) * dh, kParallelImageArea, [&](int32_t y) {
        // Only the narrow pass uses this buffer; it is local to each row call.
        std::vector<int32_t> acc;
        if (narrow)
            columns_pass_narrow<Channel>(mid.data(), midRow, down[size_t(y)], destination.row(y), acc);
        else
            columns_pass_wide<Channel>(mid.data(), midRow, down[size_t(y)], destination.row(y));
    });
}

bool resample(const ImageView& source, const ImageView& destination, ResampleFilter filter, bool widen)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != destination.bytesPerPixel)
        return false;
    const int32_t bpp = source.bytesPerPixel;
    if (!(bpp == 1 || bpp == 3 || bpp == 4 || bpp == 8) || images_overlap(source, destination))
        return false;
    // Taps are built once per axis and shared by every row or column.
    const auto across = resample_taps(source.width, destination.width, filter, widen);
    const auto down = resample_taps(source.height, destination.height, filter, widen);
    // Eight-byte pixels go through as four 16-bit channels.
    if (bpp == 8)
        resample_pixels<uint16_t>(source, destination, 4, across, down);
    else
        resample_pixels<uint8_t>(source, destination, bpp, across, down);
    return true;
}

} // namespace

double resample_kernel(ResampleFilter filter, double x)
{
    switch (filter) {
    case ResampleFilter::Box:
    case ResampleFilter::AreaAverage:
        // The half-open window counts a sample exactly at -0.5 but not one at +0.5, so a tie falls
        // to one side only.
        return x >= -0.5 && x < 0.5 ? 1 : 0;
    case ResampleFilter::Triangle:
        return std::max(0.0, 1 - std::fabs(x));
    case ResampleFilter::CatmullRom:
        return cubic(0, 0.5, x);
    case ResampleFilter::Mitchell:
        return cubic(1.0 / 3, 1.0 / 3, x);
    case ResampleFilter::Lanczos3:
        return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
    case ResampleFilter::Hamming:
        return std::fabs(x) < 3 ? sinc(x) * (0.54 + 0.46 * std::cos(std::numbers::pi * x / 3)) : 0;
    case ResampleFilter::Hanning:
        return std::fabs(x) < 3 ? sinc(x) * (0.5 + 0.5 * std::cos(std::numbers::pi * x / 3)) : 0;
    case ResampleFilter::Gaussian:
        // Cut off at 1.5, the support resample_support gives it.
        return std::fabs(x) < 1.5 ? std::exp(-2 * x * x) : 0;
    case ResampleFilter::Bell:
        x = std::fabs(x);
        // A piecewise quadratic, 0.75 at the centre, falling to 0 at 1.5.
        return x < 0.5 ? 0.75 - x * x : x < 1.5 ? 0.5 * (x - 1.5) * (x - 1.5) : 0;
    case ResampleFilter::BSpline:
        return cubic(1, 0, x);
    case ResampleFilter::Cubic1:
        return cubic(0, 1, x);
    case ResampleFilter::Cubic2:
        return cubic(0, 0.75, x);
    case ResampleFilter::Sinc:
        return std::fabs(x) < 4 ? sinc(x) : 0;
    case ResampleFilter::Hermite:
        return cubic(0, 0, x);
    }
    return 0;
}

double resample_support(ResampleFilter filter)
{
    switch (filter) {
    case ResampleFilter::Box:
    case ResampleFilter::AreaAverage:
        return 0.5;
    case ResampleFilter::Triangle:
    case ResampleFilter::Hermite:
        return 1;
    case ResampleFilter::Gaussian:
    case ResampleFilter::Bell:
        return 1.5;
    case ResampleFilter::CatmullRom:
    case ResampleFilter::Mitchell:
    case ResampleFilter::BSpline:
    case ResampleFilter::Cubic1:
    case ResampleFilter::Cubic2:
        return 2;
    case ResampleFilter::Lanczos3:
    case ResampleFilter::Hamming:
    case ResampleFilter::Hanning:
        return 3;
    case ResampleFilter::Sinc:
        return 4;
    }
    return 0;
}

std::vector<ResampleTaps> resample_taps(int32_t sourceLength, int32_t destinationLength, ResampleFilter filter,
                                        bool widen)
{
    std::vector<ResampleTaps> taps;
    if (sourceLength <= 0 || destinationLength <= 0)
        return taps;
    taps.reserve(size_t(destinationLength));
    // Shrinking 1000 to 250 with widen gives a stretch of 4, so a Triangle kernel spans 4 source
    // pixels on each side. Enlarging always gives 1.
    const double stretch = widen ? std::max(1.0, double(sourceLength) / destinationLength) : 1.0;
    for (int32_t i = 0; i < destinationLength; ++i) {
        // Equal lengths copy each pixel with one full weight, whatever the filter.
        if (sourceLength == destinationLength)
            taps.push_back({i, {kResampleOne}});
        else if (filter == ResampleFilter::AreaAverage)
            taps.push_back(area_taps(i, sourceLength, destinationLength));
        else
            taps.push_back(kernel_taps(i, sourceLength, destinationLength, filter, stretch));
    }
    return taps;
}

bool resize_filtered(const ImageView& source, const ImageView& destination, ResampleFilter filter)
{
    return resample(source, destination, filter, true);
}

bool decimate_image(const ImageView& source, const ImageView& destination)
{
    return resample(source, destination, ResampleFilter::AreaAverage, true);
}

bool resize_plain(const ImageView& source, const ImageView& destination)
{
    // Triangle without widening: however large the shrink, only source pixels within one pixel of
    // each mapped centre count.
    return resample(source, destination, ResampleFilter::Triangle, false);
}

bool resample_nearest(const ImageView& source, const ImageView& destination)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != destination.bytesPerPixel ||
        images_overlap(source, destination))
        return false;
    const int32_t bpp = source.bytesPerPixel;
    std::vector<int64_t> from(size_t(destination.width));
    for (int32_t x = 0; x < destination.width; ++x)
        from[size_t(x)] = (int64_t(2 * int64_t(x) + 1) * source.width / (2 * int64_t(destination.width))) * bpp;
    parallel_rows(destination.height, int64_t(destination.width) * destination.height, kParallelImageArea, [&](int32_t y) {
        // Rows use the same centre rule as columns.
        const uint8_t* in = source.row(int32_t((2 * int64_t(y) + 1) * source.height / (2 * int64_t(destination.height))));
        uint8_t* out = destination.row(y);
        for (int32_t x = 0; x < destination.width; ++x)
            std::memcpy(out + int64_t(x) * bpp, in + from[size_t(x)], size_t(bpp));
    });
    return true;
}

bool resample_filter_for_number(int32_t number, ResampleFilter& filter)
{
    using enum ResampleFilter;
    // Index = number; 9, 14 and 16 have no kernel. 13 and 17 are both Catmull-Rom.
    static constexpr struct {
        bool known;
        ResampleFilter filter;
    } kByNumber[] = {{true, Box},     {true, Triangle},   {true, Hamming},    {true, Gaussian},    {true, Bell},
                     {true, BSpline}, {true, Cubic1},     {true, Cubic2},     {true, Lanczos3},    {false, Box},
                     {true, Sinc},    {true, Hermite},    {true, Hanning},    {true, CatmullRom},  {false, Box},
                     {true, AreaAverage}, {false, Box},   {true, CatmullRom}};
    // Refused numbers leave filter unchanged.
    if (number < 0 || number >= int32_t(std::size(kByNumber)) || !kByNumber[number].known)
        return false;
    filter = kByNumber[number].filter;
    return true;
}
