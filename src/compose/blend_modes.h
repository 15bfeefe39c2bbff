#pragma once
#include <cstdint>

// The floating-point blend of the merge: one small function per blend mode, picked by
// `apply_blend`. Inputs are single-precision fractions (rounded as they are formed); each
// formula is evaluated in double precision on them and the results are kept in double until
// the final truncation, so tiny offsets (a mid-grey texture) survive as the engine expects.

constexpr int32_t kColourFull = 65280; // 255 << 8: colour full scale
constexpr int32_t kAlphaFull = 65535;
constexpr double kInvColour = 1.5318627450980392e-05; // 1 / 65280
constexpr double kInvAlpha = 1.5259021896696422e-05;  // 1 / 65535
constexpr float kThirdF = 0.33333334f;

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

// What a blend sees of one pixel: A and B the source and destination alpha fractions,
// S and D the premultiplied colour fractions, c the source colour (after the alpha modes)
// for the blends that work on the plain colour.
struct BlendTerms {
    float A, B;
    float iA, iB; // 1 - A, 1 - B
    float S[3];
    float D[3];
    int32_t c[3];
};

// Premultiplied results and the merged alpha, before the division of the final step.
struct BlendResult {
    double R[3];
    float OA;
};

inline float default_alpha(const BlendTerms& t) { return static_cast<float>(double(t.A) + t.B - double(t.A) * t.B); }

// "+ X" of the blend rows: the parts of each layer the other does not cover.
inline double uncovered(const BlendTerms& t, double S, double D) { return S * t.iB + D * t.iA; }

// Per-channel blends, Rk from Sk and Dk.
inline double blend_normal(const BlendTerms& t, double S, double D) { return S + D * t.iA; }
inline double blend_multiply(const BlendTerms& t, double S, double D) { return S * D + uncovered(t, S, D); }
inline double blend_screen(const BlendTerms&, double S, double D) { return S + D - S * D; }
inline double blend_darken(const BlendTerms& t, double S, double D)
{
    return D * t.A <= S * t.B ? D + S * t.iB : S + D * t.iA;
}
inline double blend_lighten(const BlendTerms& t, double S, double D)
{
    return S * t.B <= D * t.A ? D + S * t.iB : S + D * t.iA;
}
inline double blend_difference(const BlendTerms& t, double S, double D)
{
    const double sb = S * t.B, da = D * t.A;
    return S + D - 2 * (sb < da ? sb : da);
}
inline double blend_exclusion(const BlendTerms& t, double S, double D)
{
    return S * t.B + D * t.A - 2 * S * D + uncovered(t, S, D);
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
inline double overlay_term(const BlendTerms& t, double S, double D, bool upper)
{
    const double AB = double(t.A) * t.B;
    return (upper ? AB - 2 * (t.A - S) * (t.B - D) : 2 * S * D) + uncovered(t, S, D);
}
inline double blend_overlay(const BlendTerms& t, double S, double D) { return overlay_term(t, S, D, 2 * D >= t.B); }
inline double blend_hard_light(const BlendTerms& t, double S, double D) { return overlay_term(t, S, D, 2 * S >= t.A); }
inline double blend_soft_light(const BlendTerms& t, double S, double D)
{
    const double m = D * (1.0 / t.B);
    const double k = 2 * S - t.A;
    if (2 * S < t.A)
        return D * (t.A + k * (1 - m)) + uncovered(t, S, D);
    if (8 * D <= t.B)
        return D * (t.A + k * (1 - m) * (3 - 8 * m)) + uncovered(t, S, D);
    return D * t.A + k * (__builtin_sqrt(m) * t.B - D) + uncovered(t, S, D);
}
inline double blend_dodge(const BlendTerms& t, double S, double D)
{
    const double AB = double(t.A) * t.B;
    if (S * t.B + D * t.A >= AB)
        return AB + uncovered(t, S, D);
    return D * t.A / (1 - S / t.A) + uncovered(t, S, D);
}
inline double blend_burn(const BlendTerms& t, double S, double D)
{
    const double AB = double(t.A) * t.B;
    const double sum = S * t.B + D * t.A;
    if (sum <= AB)
        return uncovered(t, S, D);
    return t.A * (sum - AB) / S + uncovered(t, S, D);
}
inline double blend_add(const BlendTerms&, double S, double D) { return S + D; }
inline double blend_subtract(const BlendTerms& t, double S, double D) { return S + D - double(t.A) * t.B; }

using ChannelBlend = double (*)(const BlendTerms&, double, double);

template <ChannelBlend Blend>
inline void per_channel(const BlendTerms& t, float OA, BlendResult& r)
{
    #pragma GCC unroll 4
    for (int k = 0; k < 3; ++k)
        r.R[k] = Blend(t, t.S[k], t.D[k]);
    r.OA = OA;
}

// Whole-pixel blends that keep the destination alpha (OA = B).
void blend_color(const BlendTerms& t, double gain, BlendResult& r);
void blend_colorize(const BlendTerms& t, BlendResult& r);
void blend_hsl(int32_t blend, const BlendTerms& t, BlendResult& r);
void blend_texturize(const BlendTerms& t, BlendResult& r);
void blend_texturize2(const BlendTerms& t, BlendResult& r);
void blend_texturize3(const BlendTerms& t, BlendResult& r);

// The blend table. Ids without a row of their own (16, 17, 30 and every alpha mode) use
// the Normal row.
inline void apply_blend(int32_t blend, const BlendTerms& t, BlendResult& r)
{
    switch (blend) {
    case kBlendMultiply: return per_channel<blend_multiply>(t, default_alpha(t), r);
    case kBlendScreen: return per_channel<blend_screen>(t, default_alpha(t), r);
    case kBlendDarken: return per_channel<blend_darken>(t, default_alpha(t), r);
    case kBlendLighten: return per_channel<blend_lighten>(t, default_alpha(t), r);
    case kBlendDifference: return per_channel<blend_difference>(t, default_alpha(t), r);
    case kBlendNegation:
    case kBlendExclusion: return per_channel<blend_exclusion>(t, default_alpha(t), r);
    case kBlendAnd: return per_channel<blend_and>(t, default_alpha(t), r);
    case kBlendOr: return per_channel<blend_or>(t, default_alpha(t), r);
    case kBlendXor: return per_channel<blend_xor>(t, default_alpha(t), r);
    case kBlendOverlay: return per_channel<blend_overlay>(t, default_alpha(t), r);
    case kBlendHardLight: return per_channel<blend_hard_light>(t, default_alpha(t), r);
    case kBlendSoftLight: return per_channel<blend_soft_light>(t, default_alpha(t), r);
    case kBlendDodge: return per_channel<blend_dodge>(t, default_alpha(t), r);
    case kBlendBurn: return per_channel<blend_burn>(t, default_alpha(t), r);
    case kBlendAdd: return per_channel<blend_add>(t, t.A + t.B, r);
    case kBlendSubtract: return per_channel<blend_subtract>(t, t.A + t.B, r);
    case kBlendColor: return blend_color(t, 1.0, r);
    case kBlendHardColor: return blend_color(t, 1.75, r);
    case kBlendColorize: return blend_colorize(t, r);
    case kBlendHslHue:
    case kBlendHslSat:
    case kBlendHslLum:
    case kBlendHslColor: return blend_hsl(blend, t, r);
    case kBlendTexturize: return blend_texturize(t, r);
    case kBlendTexturize2: return blend_texturize2(t, r);
    case kBlendTexturize3: return blend_texturize3(t, r);
    default: return per_channel<blend_normal>(t, default_alpha(t), r);
    }
}
