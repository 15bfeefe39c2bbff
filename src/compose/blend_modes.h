#pragma once
#include <cmath>
#include <cstdint>
#include <immintrin.h>

// The floating-point blend of the merge: one small function per blend mode, picked by
// `apply_blend`. Inputs are single-precision fractions (rounded as they are formed); each
// formula is evaluated in double precision on them and the results are kept in double until
// the final truncation, so tiny offsets (a mid-grey texture) survive as the engine expects.
//
// The channel blends are written once for a lane type T: `double` blends one pixel, `Lanes`
// blends a group of pixels at once (two, four with AVX2, eight with AVX-512) with the same IEEE
// operations in every lane, so all give the same bits. Conditions are written as `c ? a : b`, which picks per lane for vectors.

constexpr int32_t kColourFull = 65280; // 255 << 8: colour full scale
constexpr int32_t kAlphaFull = 65535;
constexpr double kInvColour = 1.5318627450980392e-05; // 1 / 65280
constexpr double kInvAlpha = 1.5259021896696422e-05;  // 1 / 65535
constexpr float kThirdF = 0.33333334f;

using Lanes = double __attribute__((vector_size(16))); // the lanes of an SSE2 register
template <typename L>
constexpr int32_t lane_count = sizeof(L) / sizeof(double);
constexpr int32_t kWideLaneCount = 4;    // the lanes of an AVX register, in the AVX2 build of the blend
constexpr int32_t kWidestLaneCount = 8;  // the lanes of an AVX-512 register, in its own build

// Rounds to single precision, keeping the double type. Spelled with the SSE conversions
// because GCC 12's block vectoriser drops a plain double-float-double round trip when it
// pairs two of them, which would skip the rounding.
inline double single(double x)
{
    return _mm_cvtsd_f64(_mm_cvtss_sd(_mm_setzero_pd(), _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(x))));
}
inline Lanes single(Lanes x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); }

// 32-bit integers to doubles and back (truncating), or doubles as they are, a lane group at a
// time.
inline void load_lanes(const int32_t* v, Lanes& x) { x = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))); }
inline void store_lanes(int32_t* v, Lanes x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_cvttpd_epi32(x)); }
inline void load_lanes(const double* v, Lanes& x) { x = _mm_loadu_pd(v); }
inline void store_lanes(double* v, Lanes x) { _mm_storeu_pd(v, x); }

// x in the lanes whose bit is set in `take`, y in the others.
inline Lanes select_lanes(uint32_t take, Lanes x, Lanes y)
{
    using Mask = long long __attribute__((vector_size(16)));
    const Mask bits = {take & 1, take & 2};
    return bits != 0 ? x : y;
}

#ifdef __AVX2__
using WideLanes = double __attribute__((vector_size(32)));
static_assert(lane_count<WideLanes> == kWideLaneCount);
inline WideLanes single(WideLanes x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }
inline void load_lanes(const int32_t* v, WideLanes& x)
{
    x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}
inline void store_lanes(int32_t* v, WideLanes x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_cvttpd_epi32(x)); }
inline void load_lanes(const double* v, WideLanes& x) { x = _mm256_loadu_pd(v); }
inline void store_lanes(double* v, WideLanes x) { _mm256_storeu_pd(v, x); }
inline WideLanes select_lanes(uint32_t take, WideLanes x, WideLanes y)
{
    using Mask = long long __attribute__((vector_size(32)));
    const Mask bits = {take & 1, take & 2, take & 4, take & 8};
    return bits != 0 ? x : y;
}
#endif

#ifdef __AVX512F__
// The conversions are spelled with an all-lanes mask: the same instructions, without GCC 12's
// false warning about the unmasked forms' undefined pass-through operand.
using WidestLanes = double __attribute__((vector_size(64)));
static_assert(lane_count<WidestLanes> == kWidestLaneCount);
constexpr __mmask8 kAllLanes = 0xFF;
inline WidestLanes single(WidestLanes x)
{
    return _mm512_maskz_cvtps_pd(kAllLanes, _mm512_maskz_cvtpd_ps(kAllLanes, x));
}
inline void load_lanes(const int32_t* v, WidestLanes& x)
{
    x = _mm512_maskz_cvtepi32_pd(kAllLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)));
}
inline void store_lanes(int32_t* v, WidestLanes x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), _mm512_maskz_cvttpd_epi32(kAllLanes, x));
}
inline void load_lanes(const double* v, WidestLanes& x) { x = _mm512_loadu_pd(v); }
inline void store_lanes(double* v, WidestLanes x) { _mm512_storeu_pd(v, x); }
inline WidestLanes select_lanes(uint32_t take, WidestLanes x, WidestLanes y)
{
    return _mm512_mask_blend_pd(__mmask8(take), y, x);
}
#endif

enum BlendId : int32_t {
    kBlendNormal = 0,
    kBlendMultiply = 1,
    kBlendScreen = 2,
    kBlendDarken = 3,
    kBlendLighten = 4,
    kBlendDifference = 5,
    kBlendNegation = 6,
    kBlendExclusion = 7,
    kBlendAnd = 8,
    kBlendOr = 9,
    kBlendXor = 10,
    kBlendOverlay = 11,
    kBlendHardLight = 12,
    kBlendSoftLight = 13,
    kBlendDodge = 14,
    kBlendBurn = 15,
    kBlendAdd = 18,
    kBlendSubtract = 19,
    kBlendColor = 20,
    kBlendHardColor = 21,
    kBlendColorize = 22,
    kBlendHslHue = 23,
    kBlendHslSat = 24,
    kBlendHslLum = 25,
    kBlendHslColor = 26,
    kBlendTexturize = 27,
    kBlendTexturize2 = 28,
    kBlendTexturize3 = 29,
    kFirstAlphaMode = 32,
    kLastMode = 54,
};

// What a blend sees of one pixel (or of a lane group): A and B the source and destination alpha
// fractions, S and D the premultiplied colour fractions, all of single precision; c the
// source colour (after the alpha modes) for the blends that work on the plain colour.
template <typename T>
struct BlendTermsOf {
    T A, B;
    T iA, iB; // 1 - A, 1 - B
    T S[3];
    T D[3];
    int32_t c[3];
};
using BlendTerms = BlendTermsOf<double>;

// Premultiplied results and the merged alpha, before the division of the final step.
template <typename T>
struct BlendResultOf {
    T R[3];
    T OA;
};
using BlendResult = BlendResultOf<double>;

template <typename T>
inline T default_alpha(const BlendTermsOf<T>& t) { return single(t.A + t.B - t.A * t.B); }
template <typename T>
inline T summed_alpha(const BlendTermsOf<T>& t) { return single(t.A + t.B); }

// "+ X" of the blend rows: the parts of each layer the other does not cover.
template <typename T>
inline T uncovered(const BlendTermsOf<T>& t, T S, T D) { return S * t.iB + D * t.iA; }

// Per-channel blends, Rk from Sk and Dk.
template <typename T>
inline T blend_normal(const BlendTermsOf<T>& t, T S, T D) { return S + D * t.iA; }
template <typename T>
inline T blend_multiply(const BlendTermsOf<T>& t, T S, T D) { return S * D + uncovered(t, S, D); }
template <typename T>
inline T blend_screen(const BlendTermsOf<T>&, T S, T D) { return S + D - S * D; }
template <typename T>
inline T blend_darken(const BlendTermsOf<T>& t, T S, T D)
{
    return D * t.A <= S * t.B ? D + S * t.iB : S + D * t.iA;
}
template <typename T>
inline T blend_lighten(const BlendTermsOf<T>& t, T S, T D)
{
    return S * t.B <= D * t.A ? D + S * t.iB : S + D * t.iA;
}
template <typename T>
inline T blend_difference(const BlendTermsOf<T>& t, T S, T D)
{
    const T sb = S * t.B, da = D * t.A;
    return S + D - 2 * (sb < da ? sb : da);
}
template <typename T>
inline T blend_exclusion(const BlendTermsOf<T>& t, T S, T D)
{
    return S * t.B + D * t.A - 2 * S * D + uncovered(t, S, D);
}
template <typename T>
inline T overlay_term(const BlendTermsOf<T>& t, T S, T D, decltype(S < D) upper)
{
    return (upper ? t.A * t.B - 2 * (t.A - S) * (t.B - D) : 2 * S * D) + uncovered(t, S, D);
}
template <typename T>
inline T blend_overlay(const BlendTermsOf<T>& t, T S, T D) { return overlay_term(t, S, D, 2 * D >= t.B); }
template <typename T>
inline T blend_hard_light(const BlendTermsOf<T>& t, T S, T D) { return overlay_term(t, S, D, 2 * S >= t.A); }
template <typename T>
inline T blend_dodge(const BlendTermsOf<T>& t, T S, T D)
{
    const T AB = t.A * t.B;
    return (S * t.B + D * t.A >= AB ? AB : D * t.A / (1 - S / t.A)) + uncovered(t, S, D);
}
template <typename T>
inline T blend_burn(const BlendTermsOf<T>& t, T S, T D)
{
    const T AB = t.A * t.B;
    const T sum = S * t.B + D * t.A;
    return (sum <= AB ? T{} : t.A * (sum - AB) / S) + uncovered(t, S, D);
}
template <typename T>
inline T blend_add(const BlendTermsOf<T>&, T S, T D) { return S + D; }
template <typename T>
inline T blend_subtract(const BlendTermsOf<T>& t, T S, T D) { return S + D - t.A * t.B; }

// Single-pixel channel blends: integer steps and a square root.
inline double blend_soft_light(const BlendTerms& t, double S, double D)
{
    const double m = D * (1.0 / t.B);
    const double k = 2 * S - t.A;
    if (2 * S < t.A)
        return D * (t.A + k * (1 - m)) + uncovered(t, S, D);
    if (8 * D <= t.B)
        return D * (t.A + k * (1 - m) * (3 - 8 * m)) + uncovered(t, S, D);
    return D * t.A + k * (std::sqrt(m) * t.B - D) + uncovered(t, S, D);
}
// The source term carries A twice here, as the engine has always laid these modes down.
template <typename Op>
inline double blend_bitwise(const BlendTerms& t, double S, double D, Op op)
{
    const auto s = static_cast<uint32_t>(static_cast<int32_t>(S * t.A * 65535));
    const auto d = static_cast<uint32_t>(static_cast<int32_t>(D * 65535));
    return op(s, d) * kInvAlpha;
}
inline double blend_and(const BlendTerms& t, double S, double D)
{
    return blend_bitwise(t, S, D, [](uint32_t s, uint32_t d) { return s & d; });
}
inline double blend_or(const BlendTerms& t, double S, double D)
{
    return blend_bitwise(t, S, D, [](uint32_t s, uint32_t d) { return s | d; });
}
inline double blend_xor(const BlendTerms& t, double S, double D)
{
    return blend_bitwise(t, S, D, [](uint32_t s, uint32_t d) { return s ^ d; });
}

// The loops over the three channels are unrolled so that a lane group's terms stay in
// registers.
template <typename T, T (*Blend)(const BlendTermsOf<T>&, T, T)>
inline void per_channel(const BlendTermsOf<T>& t, T OA, BlendResultOf<T>& r)
{
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        r.R[k] = Blend(t, t.S[k], t.D[k]);
    r.OA = OA;
}

// Colour and Hard Color: the source lifted or lowered by the destination's mean brightness;
// they keep the destination alpha.
template <typename T>
inline void blend_color(const BlendTermsOf<T>& t, double gain, BlendResultOf<T>& r)
{
    const T offset = gain * t.A * ((t.D[0] + t.D[1] + t.D[2]) * double(kThirdF) - 0.5);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        r.R[k] = t.S[k] + offset + t.D[k] * t.iA;
    r.OA = t.B;
}

// Whole-pixel blends that keep the destination alpha (OA = B).
void blend_colorize(const BlendTerms& t, BlendResult& r);
void blend_hsl(int32_t blend, const BlendTerms& t, BlendResult& r);
void blend_texturize(const BlendTerms& t, BlendResult& r);
void blend_texturize2(const BlendTerms& t, BlendResult& r);
void blend_texturize3(const BlendTerms& t, BlendResult& r);

// Blends that run a lane group of pixels at a time.
constexpr bool blends_in_lanes(int32_t blend)
{
    return blend == kBlendNormal || blend == kBlendMultiply || blend == kBlendScreen || blend == kBlendDarken ||
           blend == kBlendLighten || blend == kBlendDifference || blend == kBlendNegation ||
           blend == kBlendExclusion || blend == kBlendOverlay || blend == kBlendHardLight || blend == kBlendDodge ||
           blend == kBlendBurn || blend == kBlendAdd || blend == kBlendSubtract || blend == kBlendColor ||
           blend == kBlendHardColor || blend == 16 || blend == 17 || blend == 30 || blend > 30;
}

// The per-channel part of the blend table, for one pixel or for a lane group.
template <typename T>
inline void apply_channel_blend(int32_t blend, const BlendTermsOf<T>& t, BlendResultOf<T>& r)
{
    switch (blend) {
    case kBlendMultiply: return per_channel<T, blend_multiply<T>>(t, default_alpha(t), r);
    case kBlendScreen: return per_channel<T, blend_screen<T>>(t, default_alpha(t), r);
    case kBlendDarken: return per_channel<T, blend_darken<T>>(t, default_alpha(t), r);
    case kBlendLighten: return per_channel<T, blend_lighten<T>>(t, default_alpha(t), r);
    case kBlendDifference: return per_channel<T, blend_difference<T>>(t, default_alpha(t), r);
    case kBlendNegation:
    case kBlendExclusion: return per_channel<T, blend_exclusion<T>>(t, default_alpha(t), r);
    case kBlendOverlay: return per_channel<T, blend_overlay<T>>(t, default_alpha(t), r);
    case kBlendHardLight: return per_channel<T, blend_hard_light<T>>(t, default_alpha(t), r);
    case kBlendDodge: return per_channel<T, blend_dodge<T>>(t, default_alpha(t), r);
    case kBlendBurn: return per_channel<T, blend_burn<T>>(t, default_alpha(t), r);
    case kBlendAdd: return per_channel<T, blend_add<T>>(t, summed_alpha(t), r);
    case kBlendSubtract: return per_channel<T, blend_subtract<T>>(t, summed_alpha(t), r);
    case kBlendColor: return blend_color(t, 1.0, r);
    case kBlendHardColor: return blend_color(t, 1.75, r);
    default: return per_channel<T, blend_normal<T>>(t, default_alpha(t), r);
    }
}

// The blend table. Ids without a row of their own (16, 17, 30 and every alpha mode) use
// the Normal row.
inline void apply_blend(int32_t blend, const BlendTerms& t, BlendResult& r)
{
    switch (blend) {
    case kBlendAnd: return per_channel<double, blend_and>(t, default_alpha(t), r);
    case kBlendOr: return per_channel<double, blend_or>(t, default_alpha(t), r);
    case kBlendXor: return per_channel<double, blend_xor>(t, default_alpha(t), r);
    case kBlendSoftLight: return per_channel<double, blend_soft_light>(t, default_alpha(t), r);
    case kBlendColorize: return blend_colorize(t, r);
    case kBlendHslHue:
    case kBlendHslSat:
    case kBlendHslLum:
    case kBlendHslColor: return blend_hsl(blend, t, r);
    case kBlendTexturize: return blend_texturize(t, r);
    case kBlendTexturize2: return blend_texturize2(t, r);
    case kBlendTexturize3: return blend_texturize3(t, r);
    default: return apply_channel_blend(blend, t, r);
    }
}
