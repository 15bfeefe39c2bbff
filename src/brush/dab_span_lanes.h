#pragma once
// The plain dab's run loop, included by the one translation unit of each instruction set. Every
// operation is the integer rule of the normal mode or the smudge; only the division by the new alpha takes a
// reciprocal estimate that an exact remainder then corrects, since vector units do not divide
// integers.
#include "brush/dab_span.h"

// Internal to each including file, so no copy built for one instruction set can stand in for
// another's.
namespace {

constexpr uint32_t kFull = 65535;
constexpr uint32_t kBlobAlpha = 8191;

// (m << 16) / d for the normal mode, whose numerator m never exceeds the new alpha d by more than
// one, so the quotient stays below 2^17. A single-precision estimate is at most one off; the
// remainder, exact in 32-bit wrapping arithmetic because it lies within (-d, 2d), corrects it.
uint32_t divide(uint32_t m, float inverse, uint32_t d)
{
    const auto estimate = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(m)) * inverse);
    const auto r = static_cast<int32_t>((m << 16) - static_cast<uint32_t>(estimate) * d);
    const auto q = static_cast<uint32_t>(estimate + (r >= static_cast<int32_t>(d)) - (r < 0));
    return q < kFull ? q : kFull;
}

// Settings that hold for the whole run enter the lanes as bit masks, which the vector loop
// applies without a branch.
uint32_t all_or_none(bool on) { return on ? ~0u : 0u; }

// Per lane: x where the mask is all ones, else y.
uint32_t pick(uint32_t mask, uint32_t x, uint32_t y) { return (x & mask) | (y & ~mask); }

template <bool HasMask, bool Smudge, bool Remix>
void run(const PlainSpan& sp)
{
    const uint32_t scale = sp.alphaScale, level = sp.alphaLevel;
    const uint32_t scales = all_or_none(sp.maskScales), solid = all_or_none(sp.solid) & kFull;
    const uint32_t colour = all_or_none(sp.writeColour), alpha = all_or_none(sp.writeAlpha);
    const uint32_t loose = all_or_none(!sp.blobLocked), useLevel = all_or_none(level > 0);
    const uint32_t strength = sp.blendStrength, keep = sp.blendKeep, primaryKeep = sp.primaryKeep;
    const uint32_t p0 = sp.primary[0], p1 = sp.primary[1], p2 = sp.primary[2], p3 = sp.primary[3];
    const uint16_t* shape = sp.shape;
    const uint16_t* mask = sp.mask;
    Rgba64Pixel* dst = sp.dst;
    Rgba64Pixel* pickup = sp.pickup;
#pragma omp simd
    for (int32_t j = 0; j < sp.count; ++j) {
        uint32_t s = (uint32_t(shape[j]) * scale) >> 7;
        uint32_t cap = kFull;
        if constexpr (HasMask) {
            const uint32_t m = mask[j];
            s = pick(scales & all_or_none(m < kFull), (m * s) >> 16, s);
            cap = m | scales;
        }
        const uint32_t drawn = all_or_none(s != 0);
        s |= solid;
        const uint32_t d0 = dst[j].c[0], d1 = dst[j].c[1], d2 = dst[j].c[2], dA = dst[j].c[3];
        const uint32_t empty = all_or_none(dA == 0);
        uint32_t c0 = sp.c[0], c1 = sp.c[1], c2 = sp.c[2], c3 = sp.c[3];
        uint32_t o0, o1, o2, outA;
        if constexpr (Smudge) {
            // The picked-up colour with the painting colour mixed in (a keep of 256 mixes none).
            const uint32_t b0 = pickup[j].c[0], b1 = pickup[j].c[1], b2 = pickup[j].c[2], b3 = pickup[j].c[3];
            c0 = (b0 * primaryKeep + p0) >> 8, c1 = (b1 * primaryKeep + p1) >> 8;
            c2 = (b2 * primaryKeep + p2) >> 8, c3 = (b3 * primaryKeep + p3) >> 8;
            c0 = c0 < kFull ? c0 : kFull, c1 = c1 < kFull ? c1 : kFull;
            c2 = c2 < kFull ? c2 : kFull, c3 = c3 < kFull ? c3 : kFull;
            const uint32_t i = 65536 - s;
            const uint32_t clear = all_or_none(c3 == 0);
            o0 = pick(empty, c0, pick(clear, d0, (((i * d0) >> 8) + ((s * c0) >> 8)) >> 8));
            o1 = pick(empty, c1, pick(clear, d1, (((i * d1) >> 8) + ((s * c1) >> 8)) >> 8));
            o2 = pick(empty, c2, pick(clear, d2, (((i * d2) >> 8) + ((s * c2) >> 8)) >> 8));
            outA = pick(empty, (s * c3) >> 16, (((i * dA) >> 8) + ((s * c3) >> 8)) >> 8);
            if constexpr (Remix) {
                // Over a transparent pixel the mix reads the destination colour as 0.
                const uint32_t e0 = d0 & ~empty, e1 = d1 & ~empty, e2 = d2 & ~empty;
                const auto mixed = [&](uint32_t d, uint32_t c) {
                    const uint32_t v = ((d * keep + c * strength) >> 8) + 1;
                    return v < kFull ? v : kFull;
                };
                const uint32_t mixedA = (c3 * strength + dA * keep) >> 8;
                const uint32_t w0 = pick(clear, e0, pick(empty, c0, mixed(e0, c0)));
                const uint32_t w1 = pick(clear, e1, pick(empty, c1, mixed(e1, c1)));
                const uint32_t w2 = pick(clear, e2, pick(empty, c2, mixed(e2, c2)));
                const uint32_t wA = pick(clear, (dA * keep) >> 8, pick(empty, (c3 * strength) >> 8, mixedA < kFull ? mixedA : kFull));
                pickup[j].c[0] = static_cast<uint16_t>(pick(drawn, w0, b0));
                pickup[j].c[1] = static_cast<uint16_t>(pick(drawn, w1, b1));
                pickup[j].c[2] = static_cast<uint16_t>(pick(drawn, w2, b2));
                pickup[j].c[3] = static_cast<uint16_t>(pick(drawn, wA, b3));
            }
        } else {
            const uint32_t a = (s * c3) >> 16;
            outA = pick(empty, a, ((((kFull - dA) * a) >> 16) + dA));
            const uint32_t divisor = outA | (all_or_none(outA == 0) & 1u);
            const float inverse = 65536.0f / static_cast<float>(static_cast<int32_t>(divisor));
            const uint32_t rest = kFull - a;
            o0 = pick(empty, c0, divide(((rest * ((d0 * dA) >> 16)) >> 16) + ((a * c0) >> 16), inverse, divisor));
            o1 = pick(empty, c1, divide(((rest * ((d1 * dA) >> 16)) >> 16) + ((a * c1) >> 16), inverse, divisor));
            o2 = pick(empty, c2, divide(((rest * ((d2 * dA) >> 16)) >> 16) + ((a * c2) >> 16), inverse, divisor));
        }
        const uint32_t paint = drawn & colour;
        const uint32_t both = all_or_none(dA > kBlobAlpha) & all_or_none(outA > kBlobAlpha);
        const uint32_t setA = drawn & alpha & (loose | both);
        const uint32_t chosen = pick(useLevel, level, outA);
        dst[j].c[0] = static_cast<uint16_t>(pick(paint, o0, d0));
        dst[j].c[1] = static_cast<uint16_t>(pick(paint, o1, d1));
        dst[j].c[2] = static_cast<uint16_t>(pick(paint, o2, d2));
        dst[j].c[3] = static_cast<uint16_t>(pick(setA, chosen < cap ? chosen : cap, dA));
    }
}

template <bool HasMask>
void run_with(const PlainSpan& sp)
{
    if (!sp.pickup)
        run<HasMask, false, false>(sp);
    else if (sp.remix)
        run<HasMask, true, true>(sp);
    else
        run<HasMask, true, false>(sp);
}

void run_span(const PlainSpan& sp)
{
    if (sp.mask)
        run_with<true>(sp);
    else
        run_with<false>(sp);
}

} // namespace
