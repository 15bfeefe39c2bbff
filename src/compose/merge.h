#pragma once
#include <cstdint>

#include "compose/blend_modes.h"
#include "compose/merge_params.h"
#include "core/pixel_types.h"

// The per-pixel merge that every compositing path shares: the rectangle merge, the
// single-pixel merge and the display. Colour full scale is 65280, alpha full scale 65535.

// What stays fixed over one merge call.
struct MergeSettings {
    int32_t mode = 0;
    int32_t opacity = 256; // 255 or more: full
    int32_t strength = 255;
    bool keepDstAlpha = false;
    bool sameAlphaMode = false;
    // The single-pixel merge lets a blend switched to Texturize2 decide the transparent-
    // destination rule; the rectangle merge asks the mode it was called with.
    bool switchedBlendDecidesClear = false;
    int32_t alphaLayerOpacity = 65535;
    SmoothLum4Params smoothLum4;
};

// A mode outside 0..54 merges as Normal.
inline int32_t known_blend_mode(int32_t mode) { return mode >= 0 && mode <= kLastMode ? mode : kBlendNormal; }

constexpr int32_t kAnyBlend = -1; // the blend is read per pixel: alpha modes may switch it

// The blend every pixel merged under these settings takes after the alpha modes, or kAnyBlend
// where the alpha modes switch it pixel by pixel.
int32_t batch_blend(const MergeSettings& st);

// Settings for one call, with the engine's alpha-mode parameters. A mode outside 0..54 is
// Normal; strength is kept to 0..255 and a negative opacity counts as 0.
MergeSettings merge_settings(int32_t mode, int32_t opacity, int32_t strength, bool keepDstAlpha, bool sameAlphaMode);

// The source as the blend sees it, after strength, the alpha modes and opacity.
struct SourceTerms {
    int32_t c[3];
    int32_t a;
    int32_t blend;
    bool dstCountsTransparent; // the same-alpha-mode rule lets the source replace the pixel
};

// A layer-mask pixel scales the source alpha by its mean grey where it has any alpha.
inline int32_t masked_alpha(const uint16_t* mask, int32_t sa)
{
    if (mask[3] == 0)
        return sa;
    const uint32_t grey = (uint32_t(mask[0]) + mask[1] + mask[2]) / 3;
    return static_cast<int32_t>((grey * uint32_t(sa)) >> 16);
}

// Modes that leave nothing over a transparent destination.
constexpr bool clears_transparent_destination(int32_t blend)
{
    return blend == kBlendColor || blend == kBlendHardColor || blend == kBlendTexturize ||
           blend == kBlendTexturize2 || blend == kBlendTexturize3;
}

// The fractions the blend works on, from the source colour and alpha after the alpha modes
// and the destination channels: for one pixel (double) or a lane group (Lanes).
template <typename T>
inline BlendTermsOf<T> blend_terms(const T c[3], T a, const T d[4])
{
    BlendTermsOf<T> t;
    t.A = single(a * kInvAlpha);
    t.B = single(d[3] * kInvAlpha);
    t.iA = single(1.0 - t.A);
    t.iB = single(1.0 - t.B);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        t.S[k] = single(c[k] * t.A * kInvColour);
        t.D[k] = single(d[k] * t.B * kInvColour);
    }
    return t;
}

// Clamps to [0, 1]; a NaN from a degenerate blend becomes 0.
template <typename T>
inline T clamp_unit(T x)
{
    const T low = x > 0 ? x : T{};
    return low < 1 ? low : T{} + 1;
}

// Step 10: the merged alpha clamped, then each result divided by it and scaled back to the
// colour and alpha full scales (truncated afterwards).
template <typename T>
inline T merged_colour(T R, T OA) { return clamp_unit(R / OA) * kColourFull; }
template <typename T>
inline T merged_alpha(T OA) { return OA * kAlphaFull; }

// Steps 6 to 8 once the source terms are known: whether the pixel is settled without the
// floating-point blend, and how. `dstTransparent` says the destination alpha is 0.
enum class Settled {
    Unchanged,    // the destination keeps its values
    Cleared,      // (0, 0, 0, 0)
    SourceLaid,   // (source colour, a) over a transparent destination
    OpaqueNormal, // (source colour, a): an opaque Normal pixel covers the destination
    NeedsBlend,
};
inline Settled settle_source(const MergeSettings& st, int32_t mode, const SourceTerms& src, bool dstTransparent)
{
    if (dstTransparent || src.dstCountsTransparent) {
        const int32_t rule = st.switchedBlendDecidesClear ? src.blend : mode;
        return clears_transparent_destination(rule) || src.a == 0 ? Settled::Cleared : Settled::SourceLaid;
    }
    if (src.a == 0)
        return Settled::Unchanged;
    if (mode == kBlendNormal && src.a >= kColourFull)
        return Settled::OpaqueNormal;
    return Settled::NeedsBlend;
}

// Steps 9 and 10 for one pixel over the destination channels d (integers, or the display's
// composite kept unrounded), leaving the results in out before the final truncation.
inline void blend_pixel(int32_t blend, const SourceTerms& src, const double d[4], double out[4])
{
    const double c[3] = {double(src.c[0]), double(src.c[1]), double(src.c[2])};
    BlendTerms t = blend_terms(c, double(src.a), d);
    for (int k = 0; k < 3; ++k)
        t.c[k] = src.c[k];
    BlendResult r;
    apply_blend(blend, t, r);
    const double OA = clamp_unit(r.OA);
    for (int k = 0; k < 3; ++k)
        out[k] = merged_colour(r.R[k], OA);
    out[3] = merged_alpha(OA);
}

// How many pixels the blend takes at a time: 8 with AVX-512, 4 with AVX2, else 2; the widest
// the processor runs unless set. Setting a width the processor cannot run changes nothing and
// gives false. Every width gives the same bits.
int32_t blend_lane_width();
bool set_blend_lane_width(int32_t width);

// The merge of one pixel held as four 32-bit channels, as the single-pixel export does it;
// false when the destination stays as it is.
bool merge_pixel_channels(const MergeSettings& st, const int32_t s[4], int32_t d[4]);

// The rectangle merge. Pixel (srcX + i, srcY + j) merges into (dstX + i, dstY + j); strides
// are in 16-bit units and the mask, used only when maskMode is 52, is addressed like src.
// Callers keep the rectangle inside every buffer.
void MergeRGBA64(const Rgba64Pixel* src, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t srcStride,
                 const Rgba64Pixel* mask, Rgba64Pixel* dst, int32_t dstX, int32_t dstY, int32_t dstStride, int32_t mode,
                 int32_t maskMode, int32_t opacity, int32_t strength, bool keepDstAlpha, bool sameAlphaMode);

// Stores the "Alpha Smooth Lum4" curve; returns the derived level.
int32_t set_alpha_smooth_lum4(int32_t low, int32_t high, int32_t level, float factor);
