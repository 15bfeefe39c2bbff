#pragma once
// The plain dab's run loop, included by the one translation unit of each instruction set. Every
// operation is the integer rule of the normal mode; only the division by the new alpha takes a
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

template <bool HasMask>
void run(const PlainSpan& sp)
{
    const uint32_t c0 = sp.c[0], c1 = sp.c[1], c2 = sp.c[2], c3 = sp.c[3];
    const uint32_t scale = sp.alphaScale, level = sp.alphaLevel;
    const uint32_t scales = all_or_none(sp.maskScales), solid = all_or_none(sp.solid) & kFull;
    const uint32_t colour = all_or_none(sp.writeColour), alpha = all_or_none(sp.writeAlpha);
    const uint32_t loose = all_or_none(!sp.blobLocked), useLevel = all_or_none(level > 0);
    const uint16_t* shape = sp.shape;
    const uint16_t* mask = sp.mask;
    Rgba64Pixel* dst = sp.dst;
#pragma omp simd
    for (int32_t j = 0; j < sp.count; ++j) {
        uint32_t s = (uint32_t(shape[j]) * scale) >> 7;
        uint32_t cap = kFull;
        if constexpr (HasMask) {
            const uint32_t m = mask[j];
            const uint32_t thinned = (m * s) >> 16;
            const uint32_t thin = scales & all_or_none(m < kFull);
            s = (thinned & thin) | (s & ~thin);
            cap = m | scales;
        }
        const uint32_t drawn = all_or_none(s != 0);
        s |= solid;
        const uint32_t d0 = dst[j].c[0], d1 = dst[j].c[1], d2 = dst[j].c[2], dA = dst[j].c[3];
        const uint32_t a = (s * c3) >> 16;
        const uint32_t empty = all_or_none(dA == 0);
        const uint32_t outA = (a & empty) | (((((kFull - dA) * a) >> 16) + dA) & ~empty);
        const uint32_t divisor = outA | (all_or_none(outA == 0) & 1u);
        const float inverse = 65536.0f / static_cast<float>(static_cast<int32_t>(divisor));
        const uint32_t keep = kFull - a;
        const uint32_t q0 = divide(((keep * ((d0 * dA) >> 16)) >> 16) + ((a * c0) >> 16), inverse, divisor);
        const uint32_t q1 = divide(((keep * ((d1 * dA) >> 16)) >> 16) + ((a * c1) >> 16), inverse, divisor);
        const uint32_t q2 = divide(((keep * ((d2 * dA) >> 16)) >> 16) + ((a * c2) >> 16), inverse, divisor);
        const uint32_t o0 = (c0 & empty) | (q0 & ~empty), o1 = (c1 & empty) | (q1 & ~empty),
                       o2 = (c2 & empty) | (q2 & ~empty);
        const uint32_t paint = drawn & colour;
        const uint32_t both = all_or_none(dA > kBlobAlpha) & all_or_none(outA > kBlobAlpha);
        const uint32_t setA = drawn & alpha & (loose | both);
        const uint32_t chosen = (level & useLevel) | (outA & ~useLevel);
        const uint32_t newA = chosen < cap ? chosen : cap;
        dst[j].c[0] = static_cast<uint16_t>((o0 & paint) | (d0 & ~paint));
        dst[j].c[1] = static_cast<uint16_t>((o1 & paint) | (d1 & ~paint));
        dst[j].c[2] = static_cast<uint16_t>((o2 & paint) | (d2 & ~paint));
        dst[j].c[3] = static_cast<uint16_t>((newA & setA) | (dA & ~setA));
    }
}

void run_span(const PlainSpan& sp)
{
    if (sp.mask)
        run<true>(sp);
    else
        run<false>(sp);
}

} // namespace
