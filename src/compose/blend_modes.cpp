// The blends that keep the destination alpha: colour, colourise, the HSL family and the
// texture family. They work on the whole pixel rather than channel by channel.
#include "compose/blend_modes.h"

#include "compose/color_models.h"

namespace {
// The source's mean brightness: (c0 + c1 + c2) / (3 * 65280).
double source_brightness(const BlendTerms& t) { return (t.c[0] + t.c[1] + t.c[2]) * 5.106209150326797e-06; }

// Lays a new colour N over the destination by the source alpha.
void lay_over(const BlendTerms& t, const float N[3], BlendResult& r)
{
    for (int k = 0; k < 3; ++k)
        r.R[k] = double(N[k]) * t.A + double(t.D[k]) * t.iA;
    r.OA = t.B;
}

struct Hsl {
    float h, s, l;
};

Hsl source_hsl(const BlendTerms& t)
{
    Hsl x;
    RgbToHslF(static_cast<float>(t.c[0] * kInvColour), static_cast<float>(t.c[1] * kInvColour),
              static_cast<float>(t.c[2] * kInvColour), x.h, x.s, x.l);
    return x;
}
} // namespace

void blend_colorize(const BlendTerms& t, BlendResult& r)
{
    const auto Y = static_cast<float>((3.0 * t.D[0] + 4.0 * t.D[1] + t.D[2]) * 0.125);
    const Hsl src = source_hsl(t);
    float N[3];
    HslToRgbF(src.h, src.s, Y, N[0], N[1], N[2]);
    lay_over(t, N, r);
}

void blend_hsl(int32_t blend, const BlendTerms& t, BlendResult& r)
{
    const Hsl s = source_hsl(t);
    Hsl d;
    RgbToHslF(t.D[0], t.D[1], t.D[2], d.h, d.s, d.l);
    Hsl n = d;
    switch (blend) {
    case kBlendHslHue: n = {s.h, d.s, d.l}; break;
    case kBlendHslSat: n = {d.h, s.s, d.l}; break;
    case kBlendHslLum: n = {d.h, d.s, s.l}; break;
    default: n = {s.h, s.s, d.l}; break;
    }
    float N[3];
    HslToRgbF(n.h, n.s, n.l, N[0], N[1], N[2]);
    lay_over(t, N, r);
}

// The per-channel texture offsets only feed their mean; every channel gets that one offset.
void blend_texturize(const BlendTerms& t, BlendResult& r)
{
    const double T = source_brightness(t);
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        sum += t.D[k] / double(t.B) + t.A * (T - 0.5);
    const double offset = 1.75 * t.A * (sum * kThirdF - 0.5);
    for (int k = 0; k < 3; ++k)
        r.R[k] = t.D[k] / double(t.B) + offset;
    r.OA = t.B;
}

void blend_texturize2(const BlendTerms& t, BlendResult& r)
{
    const double offset = 1.75 * t.A * (source_brightness(t) - 0.5);
    for (int k = 0; k < 3; ++k)
        r.R[k] = t.D[k] / double(t.B) + offset;
    r.OA = t.B;
}

void blend_texturize3(const BlendTerms& t, BlendResult& r)
{
    for (int k = 0; k < 3; ++k)
        r.R[k] = t.D[k];
    r.OA = t.B;
}
