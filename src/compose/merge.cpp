// The per-pixel merge and the rectangle merge built on it.
#include "compose/merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "compose/alpha_modes.h"
#include "compose/merge_lanes.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/parallel.h"
#include "layers/layer_table.h"

namespace {

constexpr int32_t kAnyMode = -1; // the mode is read from the settings per call
enum class Outcome { Unchanged, Written, NeedsBlend };

// Steps 1 to 8: everything that needs no floating point. Transparent sources, transparent
// destinations and opaque Normal pixels end here; the rest go on to `blend_steps`.
template <int32_t Mode>
inline Outcome integer_steps(const MergeSettings& st, const int32_t s[4], const uint16_t* mask, int32_t d[4],
                             SourceTerms& src)
{
    const int32_t mode = Mode == kAnyMode ? st.mode : Mode;
    int32_t sa = s[3];
    if (sa == 0 && mode < kFirstAlphaMode)
        return Outcome::Unchanged;
    if (mask)
        sa = masked_alpha(mask, sa);
    src = source_terms(st, mode, s, sa);
    switch (settle_source(st, mode, src, d[3] == 0)) {
    case Settled::Unchanged: return Outcome::Unchanged;
    case Settled::NeedsBlend: return Outcome::NeedsBlend;
    case Settled::Cleared:
        for (int k = 0; k < 3; ++k)
            d[k] = 0;
        if (!st.keepDstAlpha)
            d[3] = 0;
        return Outcome::Written;
    case Settled::SourceLaid:
    case Settled::OpaqueNormal: break;
    }
    for (int k = 0; k < 3; ++k)
        d[k] = src.c[k];
    if (!st.keepDstAlpha)
        d[3] = src.a;
    return Outcome::Written;
}

// Steps 9 and 10 for one pixel.
template <int32_t Blend>
inline void blend_steps(const SourceTerms& src, int32_t d[4], bool keepDstAlpha)
{
    const double dd[4] = {double(d[0]), double(d[1]), double(d[2]), double(d[3])};
    double out[4];
    blend_pixel(Blend == kAnyBlend ? src.blend : Blend, src, dd, out);
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<int32_t>(out[k]);
    if (!keepDstAlpha)
        d[3] = static_cast<int32_t>(out[3]);
}

// The lane groups in use; null tables leave the two-wide loop.
struct LaneTables {
    const std::array<LaneGroups, kFirstAlphaMode>* groups = nullptr;
    const std::array<CompositeLanes, kFirstAlphaMode>* composite = nullptr;
    int32_t width = lane_count<Lanes>;
};

bool runs_lanes(int32_t width)
{
    __builtin_cpu_init();
    switch (width) {
    case lane_count<Lanes>: return true;
    case kWideLaneCount: return __builtin_cpu_supports("avx2");
    case kWidestLaneCount:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    default: return false;
    }
}

LaneTables lane_tables(int32_t width)
{
    switch (width) {
    case kWidestLaneCount: return {&kWidestLaneGroups, &kWidestCompositeLanes, width};
    case kWideLaneCount: return {&kWideLaneGroups, &kWideCompositeLanes, width};
    default: return {};
    }
}

// The widest the processor runs, picked once.
LaneTables g_lanes = lane_tables(runs_lanes(kWidestLaneCount) ? kWidestLaneCount
                                 : runs_lanes(kWideLaneCount) ? kWideLaneCount
                                                              : lane_count<Lanes>);

// Steps 9 and 10 over the batch, leaving the results in its destination channels.
template <int32_t Blend>
void blend_batch(BlendBatch& b, bool keepDstAlpha)
{
    if constexpr (Blend != kAnyBlend && blends_in_lanes(Blend)) {
        b.pad_lanes();
        const LaneGroups wide = g_lanes.groups ? (*g_lanes.groups)[Blend] : nullptr;
        if (wide)
            wide(b);
        else
            blend_lane_groups<Blend, Lanes>(b);
    } else {
        for (int32_t j = 0; j < b.count; ++j) {
            const SourceTerms src{{b.c[0][j], b.c[1][j], b.c[2][j]}, b.a[j], b.blend[j], false};
            int32_t d[4] = {b.d[0][j], b.d[1][j], b.d[2][j], b.d[3][j]};
            blend_steps<Blend>(src, d, keepDstAlpha);
            for (int k = 0; k < 4; ++k)
                b.d[k][j] = d[k];
        }
    }
}

// Steps 9 and 10 over the block's pixels that take the blend, in place.
template <int32_t Blend>
void blend_composite_block(CompositeBlock& b)
{
    if constexpr (Blend != kAnyBlend && blends_in_lanes(Blend)) {
        const CompositeLanes wide = g_lanes.composite ? (*g_lanes.composite)[Blend] : nullptr;
        if (wide)
            wide(b);
        else
            blend_composite_lanes<Blend, Lanes>(b);
    } else {
        for (uint64_t left = b.needsBlend; left != 0; left &= left - 1) {
            const int32_t j = std::countr_zero(left);
            const SourceTerms src{{b.c[0][j], b.c[1][j], b.c[2][j]}, b.a[j], b.blend[j], false};
            const double d[4] = {b.d[0][j], b.d[1][j], b.d[2][j], b.d[3][j]};
            double out[4];
            blend_pixel(Blend == kAnyBlend ? src.blend : Blend, src, d, out);
            for (int k = 0; k < 4; ++k)
                b.d[k][j] = out[k];
        }
    }
}

template <size_t... Blend>
constexpr std::array<void (*)(CompositeBlock&), sizeof...(Blend)> composite_blends(std::index_sequence<Blend...>)
{
    return {&blend_composite_block<int32_t(Blend)>...};
}
constexpr auto kCompositeBlends = composite_blends(std::make_index_sequence<kFirstAlphaMode>());

inline void store(uint16_t* d, const int32_t dp[4])
{
    for (int k = 0; k < 4; ++k)
        d[k] = static_cast<uint16_t>(dp[k]);
}

using RowMerge = void (*)(const MergeSettings&, const uint16_t*, const uint16_t*, uint16_t*, int32_t);

// One row: the integer steps pixel by pixel, then the blend over each run's gathered pixels.
template <int32_t Mode, int32_t Blend>
void merge_row(const MergeSettings& st, const uint16_t* s, const uint16_t* mask, uint16_t* d, int32_t width)
{
    BlendBatch batch;
    for (int32_t start = 0; start < width; start += BlendBatch::kCapacity) {
        const int32_t end = std::min(width, start + BlendBatch::kCapacity);
        batch.count = 0;
        for (int32_t i = start; i < end; ++i) {
            const uint16_t* sp = s + 4 * i;
            uint16_t* dp = d + 4 * i;
            const int32_t src4[4] = {sp[0], sp[1], sp[2], sp[3]};
            int32_t dst4[4] = {dp[0], dp[1], dp[2], dp[3]};
            SourceTerms src;
            switch (integer_steps<Mode>(st, src4, mask ? mask + 4 * i : nullptr, dst4, src)) {
            case Outcome::Written: store(dp, dst4); break;
            case Outcome::NeedsBlend: batch.add(i, src, dst4); break;
            case Outcome::Unchanged: break;
            }
        }
        blend_batch<Blend>(batch, st.keepDstAlpha);
        for (int32_t j = 0; j < batch.count; ++j) {
            uint16_t* dp = d + 4 * batch.at[j];
            for (int k = 0; k < 3; ++k)
                dp[k] = static_cast<uint16_t>(batch.d[k][j]);
            if (!st.keepDstAlpha)
                dp[3] = static_cast<uint16_t>(batch.d[3][j]);
        }
    }
}

// Four pixels' channels, channel by channel, each widened to 32 bits.
[[gnu::always_inline]] inline void load_four(const uint16_t* p, __m128i ch[4])
{
    const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i lo = _mm_unpacklo_epi16(p01, p23); // c0 of pixels 0 and 2, c1 of 0 and 2, ...
    const __m128i hi = _mm_unpackhi_epi16(p01, p23); // the same of pixels 1 and 3
    const __m128i c01 = _mm_unpacklo_epi16(lo, hi);  // c0 of pixels 0 to 3, then c1
    const __m128i c23 = _mm_unpackhi_epi16(lo, hi);
    const __m128i zero = _mm_setzero_si128();
    ch[0] = _mm_unpacklo_epi16(c01, zero);
    ch[1] = _mm_unpackhi_epi16(c01, zero);
    ch[2] = _mm_unpacklo_epi16(c23, zero);
    ch[3] = _mm_unpackhi_epi16(c23, zero);
}

// The reverse of `load_four`, for channels in 0..65535.
[[gnu::always_inline]] inline void store_four(uint16_t* p, const __m128i ch[4])
{
    // packs saturates signed: the values are moved down by 32768 and back.
    const __m128i bias32 = _mm_set1_epi32(32768), bias16 = _mm_set1_epi16(-32768);
    const __m128i c01 = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(ch[0], bias32), _mm_sub_epi32(ch[1], bias32)), bias16);
    const __m128i c23 = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(ch[2], bias32), _mm_sub_epi32(ch[3], bias32)), bias16);
    const __m128i x01 = _mm_unpacklo_epi16(c01, _mm_srli_si128(c01, 8)); // c0 c1 of pixels 0 to 3
    const __m128i x23 = _mm_unpacklo_epi16(c23, _mm_srli_si128(c23, 8)); // c2 c3
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi32(x01, x23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi32(x01, x23));
}

// (k * v) >> 8 lane by lane, for k and v up to 65535: the 32-bit product is put together
// from its 16-bit halves.
inline __m128i scale_alpha(__m128i v, int32_t k)
{
    const __m128i factor = _mm_set1_epi32(k);
    const __m128i product = _mm_or_si128(_mm_mullo_epi16(v, factor), _mm_slli_epi32(_mm_mulhi_epu16(v, factor), 16));
    return _mm_srli_epi32(product, 8);
}

// Lane j all ones where bit j of `bits` is set.
inline __m128i lane_mask(uint64_t bits)
{
    const __m128i lanes = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int32_t(bits & 15)), lanes), lanes);
}

inline __m128i select_epi32(__m128i take, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(take, x), _mm_andnot_si128(take, y));
}

inline uint64_t lane_bits(__m128i mask) { return uint64_t(_mm_movemask_ps(_mm_castsi128_ps(mask))); }

// A colour mode's row, a block at a time held channel by channel: the integer steps run four
// pixels at a time, the blend over the lane groups with a pixel that takes it, and every pixel
// goes back as it settled (an unchanged one with the values it had).
template <int32_t Mode>
void merge_colour_row(const MergeSettings& st, const uint16_t* s, const uint16_t* mask, uint16_t* d, int32_t width)
{
    static_assert(Mode < kFirstAlphaMode && blends_in_lanes(Mode));
    constexpr int32_t kBlock = CompositeBlock::kCapacity;
    const int32_t strength = st.strength + 1;
    const int32_t opacity = st.opacity < 255 ? st.opacity + 1 : 256; // 256 leaves the alpha as it is
    const __m128i zero = _mm_setzero_si128();
    const __m128i clears = clears_transparent_destination(Mode) ? _mm_set1_epi32(-1) : zero;
    CompositeBlock b;
    int32_t da[kBlock];
    for (int32_t start = 0; start < width; start += kBlock) {
        const int32_t n = std::min(width - start, kBlock);
        uint64_t cleared = 0, laid = 0, blended = 0;
        for (int32_t i = 0; i < n; i += 4) {
            const int64_t at = 4 * (int64_t(start) + i);
            const int32_t m = std::min(n - i, 4);
            const uint16_t* s4 = s + at;
            const uint16_t* d4 = d + at;
            alignas(16) uint16_t tail[2][16]; // a row's last pixels, padded to four
            if (m < 4) {
                std::fill_n(tail[0], 32, 0);
                std::copy_n(s4, 4 * m, tail[0]);
                std::copy_n(d4, 4 * m, tail[1]);
                s4 = tail[0];
                d4 = tail[1];
            }
            __m128i sc[4], dc[4];
            load_four(s4, sc);
            load_four(d4, dc);
            __m128i sa = sc[3];
            if (mask) {
                alignas(16) int32_t masked[4] = {};
                _mm_store_si128(reinterpret_cast<__m128i*>(masked), sa);
                for (int32_t j = 0; j < m; ++j)
                    masked[j] = masked_alpha(mask + at + 4 * j, masked[j]);
                sa = _mm_load_si128(reinterpret_cast<const __m128i*>(masked));
            }
            const __m128i a = scale_alpha(scale_alpha(sa, strength), opacity);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&b.c[k][i]), sc[k]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&b.a[i]), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&da[i]), dc[3]);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_pd(&b.d[k][i], _mm_cvtepi32_pd(dc[k]));
                _mm_storeu_pd(&b.d[k][i + 2], _mm_cvtepi32_pd(_mm_shuffle_epi32(dc[k], 0xEE)));
            }
            // A transparent source pixel leaves the destination; over a transparent destination
            // the source is laid or clears it; elsewhere an opaque Normal source covers and any
            // other visible one blends.
            const __m128i shown = _mm_andnot_si128(_mm_cmpeq_epi32(sc[3], zero), _mm_set1_epi32(-1));
            const __m128i clear = _mm_cmpeq_epi32(dc[3], zero);
            const __m128i none = _mm_cmpeq_epi32(a, zero);
            const __m128i covers = Mode == kBlendNormal ? _mm_cmpgt_epi32(a, _mm_set1_epi32(kColourFull - 1)) : zero;
            const __m128i clearedHere = _mm_and_si128(clear, _mm_or_si128(clears, none));
            const __m128i over = _mm_andnot_si128(_mm_or_si128(clear, none), shown); // over a visible pixel
            const __m128i laidHere = _mm_or_si128(_mm_andnot_si128(clearedHere, clear), _mm_and_si128(over, covers));
            const uint64_t live = (uint64_t(1) << m) - 1;
            cleared |= (lane_bits(_mm_and_si128(clearedHere, shown)) & live) << i;
            laid |= (lane_bits(_mm_and_si128(laidHere, shown)) & live) << i;
            blended |= (lane_bits(_mm_andnot_si128(covers, over)) & live) << i;
        }
        if (blended) {
            b.needsBlend = blended;
            blend_composite_block<Mode>(b);
        }
        for (int32_t i = 0; i < n; i += 4) {
            const __m128i clearedHere = lane_mask(cleared >> i), laidHere = lane_mask(laid >> i);
            __m128i out[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m128i merged = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_loadu_pd(&b.d[k][i])),
                                                          _mm_cvttpd_epi32(_mm_loadu_pd(&b.d[k][i + 2])));
                const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k < 3 ? &b.c[k][i] : &b.a[i]));
                out[k] = _mm_andnot_si128(clearedHere, select_epi32(laidHere, source, merged));
            }
            if (st.keepDstAlpha)
                out[3] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&da[i]));
            uint16_t* d4 = d + 4 * (int64_t(start) + i);
            const int32_t m = std::min(n - i, 4);
            if (m == 4) {
                store_four(d4, out);
            } else {
                alignas(16) uint16_t tail[16];
                store_four(tail, out);
                std::copy_n(tail, 4 * m, d4);
            }
        }
    }
}

// One pixel through every step, with the mode read from the settings; false when the
// destination stays as it is.
bool merge_one(const MergeSettings& st, const int32_t s[4], const uint16_t* mask, int32_t d[4])
{
    SourceTerms src;
    switch (integer_steps<kAnyMode>(st, s, mask, d, src)) {
    case Outcome::Unchanged: return false;
    case Outcome::Written: return true;
    case Outcome::NeedsBlend: break;
    }
    blend_steps<kAnyBlend>(src, d, st.keepDstAlpha);
    return true;
}

// One row pixel by pixel, each stored before the next is read: for a source or mask that
// overlaps the destination, where a pixel may read what the one before it wrote.
void merge_row_in_order(const MergeSettings& st, const uint16_t* s, const uint16_t* mask, uint16_t* d, int32_t width)
{
    for (int32_t i = 0; i < width; ++i) {
        const uint16_t* sp = s + 4 * i;
        uint16_t* dp = d + 4 * i;
        const int32_t src4[4] = {sp[0], sp[1], sp[2], sp[3]};
        int32_t dst4[4] = {dp[0], dp[1], dp[2], dp[3]};
        if (merge_one(st, src4, mask ? mask + 4 * i : nullptr, dst4))
            store(dp, dst4);
    }
}

template <int32_t Mode>
constexpr RowMerge row_merge_of()
{
    if constexpr (Mode >= kFirstAlphaMode)
        return &merge_row<Mode, kBlendNormal>;
    else if constexpr (blends_in_lanes(Mode))
        return &merge_colour_row<Mode>;
    else
        return &merge_row<Mode, Mode>;
}

// Every mode gets a loop of its own, so the mode's steps fold at compile time. Colour modes
// blend with their own row and alpha modes with the Normal row, except where an alpha mode
// may switch the blend: there each pixel says which.
template <size_t... Mode>
constexpr std::array<RowMerge, sizeof...(Mode)> row_merges(std::index_sequence<Mode...>)
{
    return {row_merge_of<int32_t(Mode)>()...};
}
constexpr auto kRowMerges = row_merges(std::make_index_sequence<kLastMode + 1>());

RowMerge row_merge_for(const MergeSettings& st)
{
    if (batch_blend(st) != kAnyBlend)
        return kRowMerges[st.mode];
    switch (st.mode) {
    case 41: return &merge_row<41, kAnyBlend>;
    case 42: return &merge_row<42, kAnyBlend>;
    case 44: return &merge_row<44, kAnyBlend>;
    case 48: return &merge_row<48, kAnyBlend>;
    default: return &merge_row<49, kAnyBlend>;
    }
}

struct Span {
    const uint16_t* first;
    const uint16_t* last; // one past
};

Span rect_span(const uint16_t* base, int32_t x, int32_t y, int32_t width, int32_t height, int32_t stride)
{
    const uint16_t* first = base + int64_t(y) * stride + int64_t(x) * 4;
    return {first, first + int64_t(height - 1) * stride + int64_t(width) * 4};
}

bool disjoint(Span a, Span b) { return a.last <= b.first || b.last <= a.first; }

} // namespace

MergeSettings merge_settings(int32_t mode, int32_t opacity, int32_t strength, bool keepDstAlpha, bool sameAlphaMode)
{
    MergeSettings st;
    st.mode = known_blend_mode(mode);
    st.opacity = std::max(opacity, 0);
    st.strength = std::clamp(strength, 0, 255);
    st.keepDstAlpha = keepDstAlpha;
    st.sameAlphaMode = sameAlphaMode;
    st.alphaLayerOpacity = engine_read().merge.alphaLayerOpacity;
    st.smoothLum4 = engine_read().merge.smoothLum4;
    return st;
}

int32_t batch_blend(const MergeSettings& st)
{
    switch (st.mode) {
    case 41: case 42: return kAnyBlend;
    case 44: case 48: case 49: return st.sameAlphaMode ? kAnyBlend : kBlendNormal;
    default: return st.mode < kFirstAlphaMode ? st.mode : kBlendNormal;
    }
}

void blend_composite(CompositeBlock& b, int32_t blend)
{
    if (blend >= 0 && blend < kFirstAlphaMode)
        kCompositeBlends[size_t(blend)](b);
    else
        blend_composite_block<kAnyBlend>(b);
}

int32_t blend_lane_width() { return g_lanes.width; }

bool set_blend_lane_width(int32_t width)
{
    if (!runs_lanes(width))
        return false;
    g_lanes = lane_tables(width);
    return true;
}

bool merge_pixel_channels(const MergeSettings& st, const int32_t s[4], int32_t d[4])
{
    return merge_one(st, s, nullptr, d);
}

void MergeRGBA64(const Rgba64Pixel* src, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t srcStride,
                 const Rgba64Pixel* mask, Rgba64Pixel* dst, int32_t dstX, int32_t dstY, int32_t dstStride, int32_t mode,
                 int32_t maskMode, int32_t opacity, int32_t strength, bool keepDstAlpha, bool sameAlphaMode)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    guarded_inner("MergeRGBA64 Excpt", [&] {
        const MergeSettings st = merge_settings(mode, opacity, strength, keepDstAlpha, sameAlphaMode);
        const auto* s16 = reinterpret_cast<const uint16_t*>(src);
        const auto* m16 = maskMode == kLayerMaskMode ? reinterpret_cast<const uint16_t*>(mask) : nullptr;
        auto* d16 = reinterpret_cast<uint16_t*>(dst);
        // Rows may run side by side only when no pixel reads what another pixel writes;
        // otherwise rows and the pixels within them go strictly in order.
        const bool alignedWithDst = srcX == dstX && srcY == dstY && srcStride == dstStride;
        const Span d = rect_span(d16, dstX, dstY, width, height, dstStride);
        auto apart = [&](const uint16_t* base) {
            return !base || (base == d16 && alignedWithDst) ||
                   disjoint(rect_span(base, srcX, srcY, width, height, srcStride), d);
        };
        const bool inOrder = !apart(s16) || !apart(m16);
        const RowMerge row = inOrder ? &merge_row_in_order : row_merge_for(st);
        auto body = [&](int32_t j) {
            const int64_t srcOffset = int64_t(srcY + j) * srcStride + int64_t(srcX) * 4;
            row(st, s16 + srcOffset, m16 ? m16 + srcOffset : nullptr,
                d16 + int64_t(dstY + j) * dstStride + int64_t(dstX) * 4, width);
        };
        if (inOrder)
            for (int32_t j = 0; j < height; ++j)
                body(j);
        else
            parallel_rows(height, int64_t(width) * height, kCanvasParallelArea, body);
    });
}

int32_t set_alpha_smooth_lum4(int32_t low, int32_t high, int32_t level, float factor)
{
    SmoothLum4Params& p = engine().merge.smoothLum4;
    p.low = low;
    p.high = high;
    p.factor = factor;
    p.slope = static_cast<float>((double(high) - low) * 0.00001743861607142857);
    p.level = static_cast<int32_t>(level * 0.8750133516441596 + 8191);
    p.gain = static_cast<float>(factor * (57344.0 / (65535.0 - p.level)) * 0.5);
    return p.level;
}
