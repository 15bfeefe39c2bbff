#pragma once
// The alpha-mode stage of modes 32 to 54 and the source terms built on it. Inline so that a
// pixel loop with the mode fixed at compile time folds the stage away.
#include <algorithm>
#include <cstdint>

#include "compose/merge.h"

namespace alpha_stage {

constexpr int32_t kMidAlpha = 32767;
constexpr int32_t kRampStart = 8191;
constexpr int32_t kRampEnd = 9215;

// 0 below 8191, rising steeply to the alpha-layer opacity at 9215.
inline int32_t ramp(int32_t v, int32_t AO)
{
    if (v < kRampStart)
        return 0;
    if (v < kRampEnd)
        return 65535 - std::min(65535, 64 * (kRampEnd - v));
    return AO;
}

// Above the mid alpha the colour is pushed up by twice the excess, below it pulled down by
// twice the shortfall.
inline int32_t shade(int32_t sk, int32_t v)
{
    if (v >= kMidAlpha)
        return std::min(sk + 2 * v - 65534, 65535);
    const int32_t k = 2 * (kMidAlpha - v);
    return sk >= k ? sk - k : 0;
}

// The smooth-lum curves: toward black below the pivot, toward white above it.
struct LumCurve {
    int32_t pivot;
    double darkScale;
    double lightScale;
};
constexpr LumCurve kSmoothLum{kMidAlpha, 1.0 / 32767, 1.0 / 32767};
constexpr LumCurve kSmoothLum2{kMidAlpha, 1.0 / 65535, 1.0 / 32767};
constexpr LumCurve kSmoothLum3{36862, 1.0 / 30000, 1.0 / 28672};

// sk moved by `steps` of the way to white or black, then scaled: the product is formed before
// the scale, so a move that comes out whole (1359 * 24521 / 32767 = 1017) is not truncated
// one short. The curves overshoot a little at their ends (v = 65535 gives 32768/32767 of the
// way, the third curve's dark side reaches 1.23); the colour is held to 16 bits so that an
// overshoot is not stored wrapped, as near-black for a white or near-white for a black.
inline int32_t toward_white(int32_t sk, double steps, double scale)
{
    return std::min(static_cast<int32_t>(sk + (65535 - sk) * steps * scale), 65535);
}
inline int32_t toward_black(int32_t sk, double steps, double scale) { return std::max(static_cast<int32_t>(sk - sk * steps * scale), 0); }

inline void lum_curve(const LumCurve& curve, const int32_t s[3], int32_t v, SourceTerms& out)
{
    for (int k = 0; k < 3; ++k)
        out.c[k] = v <= curve.pivot ? toward_black(s[k], curve.pivot - v, curve.darkScale)
                                    : toward_white(s[k], v - curve.pivot, curve.lightScale);
}

// The host-tuned curve of "Alpha Smooth Lum4".
inline void lum4_curve(const SmoothLum4Params& p, const int32_t s[3], int32_t v, SourceTerms& out)
{
    float f = float(v - kRampStart) * p.slope + float(p.low);
    if (v > p.level)
        f += float(int64_t(v) - p.level) * p.gain;
    const double t = clamp_unit(f * kInvAlpha);
    for (int k = 0; k < 3; ++k)
        out.c[k] = t <= 0.5 ? toward_black(s[k], 0.5 - t, 2) : toward_white(s[k], t - 0.5, 2);
}

inline void fill_colour(SourceTerms& out, int32_t value) { out.c[0] = out.c[1] = out.c[2] = value; }

// Layers carrying the same alpha mode replace each other instead of stacking. Returns false
// for the modes the rule leaves alone.
inline bool apply_same_alpha_mode(int32_t mode, int32_t v, SourceTerms& out)
{
    auto replace = [&] { out.dstCountsTransparent = true; };
    switch (mode) {
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 41: case 42: case 43: case 50:
        if (v != 0)
            replace();
        return true;
    case 44: case 48: case 49:
        if (v < kRampStart)
            out.a = 0;
        else if (v < kRampEnd)
            out.blend = kBlendMultiply;
        else
            replace();
        return true;
    case 45: case 46: case 47:
        if (v < kRampStart)
            out.a = 0;
        else
            replace();
        return true;
    case 51:
        if (v <= 32512)
            out.a = 0;
        else
            replace();
        return true;
    default:
        return false;
    }
}

// The alpha-mode stage of modes 32 to 54.
inline void apply_alpha_mode(const MergeSettings& st, int32_t mode, const int32_t s[3], int32_t v, SourceTerms& out)
{
    if (st.sameAlphaMode && apply_same_alpha_mode(mode, v, out))
        return;
    const int32_t AO = st.alphaLayerOpacity;
    switch (mode) {
    case 33: // Alpha Filter
        fill_colour(out, 65535);
        out.a = 65535 - v;
        break;
    case 34: // Alpha Black Outline
    case 50: // Alpha Overlay Outline
        if (v >= 1 && v <= 65279) {
            fill_colour(out, 0);
            out.a = AO;
        }
        break;
    case 35: // Alpha Outline Tint 1
    case 36: // Alpha Outline Tint 2
        if (v != 0)
            out.a = v >= 12287 ? AO : 65535 - v;
        break;
    case 37: // Alpha Invert
        if (v != 0)
            out.a = 65535 - v;
        break;
    case 38: // Alpha Shader
        if (v != 0) {
            fill_colour(out, v);
            out.a = AO;
        }
        break;
    case 39: // Alpha Shader Color
    case 41: // Alpha Shader Texture2
        if (v != 0) {
            for (int k = 0; k < 3; ++k)
                out.c[k] = shade(s[k], v);
            out.a = AO;
            if (mode == 41)
                out.blend = kBlendTexturize2;
        }
        break;
    case 40: // Alpha Lum Highlight
        if (v >= kMidAlpha)
            for (int k = 0; k < 3; ++k)
                out.c[k] = toward_white(s[k], v - kMidAlpha, 1.0 / 32767);
        break;
    case 42: // Alpha Highlight Texture2
        if (v != 0) {
            if (v >= kMidAlpha) {
                for (int k = 0; k < 3; ++k)
                    out.c[k] = shade(s[k], v);
                out.a = AO;
            } else {
                out.a = std::max(0, v - 2 * (kMidAlpha - v));
            }
            out.blend = kBlendTexturize2;
        }
        break;
    case 43: // Alpha Smooth
        if (v != 0)
            out.a = v >= kMidAlpha ? AO : std::max(0, v - 4 * (kMidAlpha - v));
        break;
    case 44: // Alpha Smooth2
        out.a = ramp(v, AO);
        break;
    case 45: // Alpha Smooth Lum
    case 46: // Alpha Smooth Lum2
    case 47: // Alpha Smooth Lum3
        lum_curve(mode == 45 ? kSmoothLum : mode == 46 ? kSmoothLum2 : kSmoothLum3, s, v, out);
        out.a = v < kRampStart ? 0 : AO;
        break;
    case 48: // Alpha Smooth Lum4
        if (v >= kRampStart)
            lum4_curve(st.smoothLum4, s, v, out);
        out.a = ramp(v, AO);
        break;
    case 49: // Alpha Smooth Lum5
        lum_curve(kSmoothLum, s, v, out);
        out.a = ramp(v, AO);
        break;
    case 51: // Alpha Highlight
        if (v > 32512)
            out.a = 0;
        break;
    case 52: // Layer Mask: shows nothing itself, it scales the layer beneath
        out.a = 0;
        break;
    case 53: // Luminance Alpha
        fill_colour(out, 65535);
        out.a = (s[0] + s[1] + s[2]) / 3;
        break;
    case 54: // Luminance Alpha Invert
        fill_colour(out, 0);
        out.a = 65535 - (s[0] + s[1] + s[2]) / 3;
        break;
    default: // 32, Alpha Normal
        break;
    }
}

} // namespace alpha_stage

// Steps 3 to 5: strength, the alpha-mode stage and opacity, for the source alpha sa after the
// layer mask.
inline SourceTerms source_terms(const MergeSettings& st, int32_t mode, const int32_t s[4], int32_t sa)
{
    const int32_t v = ((st.strength + 1) * sa) >> 8;
    SourceTerms out{{s[0], s[1], s[2]}, v, mode, false};
    if (mode >= kFirstAlphaMode)
        alpha_stage::apply_alpha_mode(st, mode, s, v, out);
    if (st.opacity < 255)
        out.a = ((st.opacity + 1) * out.a) >> 8;
    return out;
}
