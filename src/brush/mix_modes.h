#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// The paint mix modes above 33: how a brush colour c combines with the colour d beneath it.
// The dab and the pick-up mix both combine through this one function, so it is pure: it reads
// only its arguments. Channels are 16-bit values held in 32-bit integers.

// What the caller does with a mode's colour.
enum class MixOutcome : uint8_t {
    Blend,  // the colour r, weighed against the brush colour by the mix amount
    Direct, // the colour r as it stands
    Keep,   // no new colour: the colour beneath stays, with its own alpha
    Grey,   // r = 32767, the colour beneath counts as 32767 too, and alpha becomes the lightness
};

// What some modes take besides the two colours.
struct MixModeExtras {
    const uint16_t (*banks)[4] = nullptr; // four colour banks, [channel][bank]
    const uint16_t* color = nullptr;      // the painting colour, channels 0..2 (mode 425)
    int32_t posterizeShift = 0;           // mode 295 uses its low 5 bits
};

struct MixModeResult {
    uint32_t r[3] = {};
    MixOutcome outcome = MixOutcome::Blend;
};

// Whether `mode` is one of the modes above 33 that the table knows (others paint as mode 32).
inline bool is_mix_table_mode(int32_t mode)
{
    return (mode >= 34 && mode <= 48) || (mode >= 249 && mode <= 262) || mode == 295 || mode == 340 || mode == 387 ||
           mode == 388 || mode == 425;
}

// The brush colour's lightness, the L of the lightness-driven modes.
inline uint32_t mix_lightness(const uint32_t c[3]) { return (c[0] + c[1] + c[2]) / 3; }

namespace mix_detail {
constexpr uint32_t kFull = 65535;

inline uint32_t luma(const uint32_t v[3]) { return (3 * v[0] + 4 * v[1] + v[2]) >> 3; }

inline uint32_t soft_light(uint32_t d, uint32_t c)
{
    const float cs = float(c) * (1.0f / 65535.0f);
    const float db = float(d) * (1.0f / 65535.0f);
    const float R = cs < 0.5f ? db * (2.0f * cs + (1.0f - 2.0f * cs) * db)
                              : (2.0f * cs - 1.0f) * std::sqrt(db) + 2.0f * db * (1.0f - cs);
    return static_cast<uint32_t>(std::clamp(R * 65535.0f, 0.0f, 65535.0f));
}

// Modes whose result for each channel depends on that channel alone.
inline uint32_t per_channel(int32_t mode, uint32_t d, uint32_t c)
{
    const int64_t sd = d, sc = c;
    switch (mode) {
    case 34: return kFull - (((kFull - d) * (kFull - c)) >> 16);
    case 35: return std::min(d, c);
    case 36: return std::max(d, c);
    case 37: return static_cast<uint32_t>(std::llabs(sd - sc));
    case 38: return static_cast<uint32_t>(kFull - std::llabs(int64_t(kFull) - sd - sc));
    case 39: return d + c - ((d * c) >> 15);
    case 40: return d < 32767 ? (d * c) >> 15 : kFull - (((kFull - d) * (kFull - c)) >> 15);
    case 41: return c < 32767 ? (d * c) >> 15 : kFull - (((kFull - d) * (kFull - c)) >> 15);
    case 42: return soft_light(d, c);
    case 43: return c < kFull ? std::min(kFull, (d << 16) / (kFull - c)) : kFull;
    case 44: return c == 0 ? 0 : static_cast<uint32_t>(std::max<int64_t>(0, kFull - ((int64_t(kFull - d) << 16) / sc)));
    case 45: return c < kFull ? std::min(kFull, (d * d) / (kFull - c)) : kFull;
    case 46: return d < kFull ? std::min(kFull, (c * c) / (kFull - d)) : kFull;
    case 47: return std::min(kFull, d + c);
    case 48: return static_cast<uint32_t>(std::max<int64_t>(0, sd + sc - kFull));
    case 261: return c < 10922 ? 0 : c < 32767 ? 21845 : c < 54613 ? 43690 : kFull;
    case 262: return c < 21845 ? 0 : c < 43690 ? 32767 : kFull;
    default: return c;
    }
}

inline bool is_per_channel(int32_t mode) { return (mode >= 34 && mode <= 48) || mode == 261 || mode == 262; }

// A colour bank's channel k.
inline uint32_t bank(const MixModeExtras& x, int k, int n) { return x.banks[k][n]; }
} // namespace mix_detail

// The result of `mode` for brush colour c over colour d, with L = mix_lightness(c). Modes not
// in the table leave the brush colour as it is.
inline MixModeResult mix_mode_result(int32_t mode, const uint32_t d[3], const uint32_t c[3], uint32_t L,
                                     const MixModeExtras& x)
{
    using namespace mix_detail;
    MixModeResult out;
    const auto each = [&](auto&& f) {
        for (int k = 0; k < 3; ++k)
            out.r[k] = f(k);
    };
    const auto from_bank = [&](int n) { each([&](int k) { return bank(x, k, n); }); };
    const auto brush = [&] { each([&](int k) { return c[k]; }); };
    const auto beneath = [&] { each([&](int k) { return d[k]; }); };
    const auto keep = [&] { out.outcome = MixOutcome::Keep; beneath(); };

    switch (mode) {
    case 249: from_bank(L < 32767 ? 0 : 1); break;
    case 250: from_bank(L < 21845 ? 0 : L < 43690 ? 1 : 2); break;
    case 251: from_bank(L < 16383 ? 0 : L < 32767 ? 1 : L < 49151 ? 2 : 3); break;
    case 252:
        if (L < 32767) {
            const uint32_t t = (2 * L) >> 8;
            each([&](int k) { return (bank(x, k, 0) * (256 - t) + bank(x, k, 1) * t) >> 8; });
        } else {
            const uint32_t t = (2 * L - 65534) >> 8;
            each([&](int k) { return (bank(x, k, 1) * (256 - t) + bank(x, k, 2) * t) >> 8; });
        }
        break;
    case 253: L < 32767 ? from_bank(0) : beneath(); break;
    case 254: L > 32767 ? from_bank(0) : beneath(); break;
    case 255: L < 20479 ? from_bank(0) : L <= 49151 ? brush() : from_bank(1); break;
    case 256: L < 20479 ? keep() : brush(); break;
    case 257: L < 49152 ? brush() : keep(); break;
    case 258: (L >= 20479 && L < 49152) ? brush() : keep(); break;
    case 259: L < 12288 ? from_bank(0) : keep(); break;
    case 260: L >= 57343 ? from_bank(0) : keep(); break;
    case 295: {
        const int n = x.posterizeShift & 31;
        each([&](int k) { return (c[k] >> n) << n; });
        out.outcome = MixOutcome::Direct;
        break;
    }
    case 340:
        each([](int) { return 32767u; });
        out.outcome = MixOutcome::Grey;
        break;
    case 387: luma(d) < luma(c) ? beneath() : brush(); break;
    case 388: luma(d) > luma(c) ? beneath() : brush(); break;
    case 425:
        if (L < 32767) {
            const uint32_t t = (2 * L) >> 8;
            each([&](int k) { return (uint32_t(x.color[k]) * t) >> 8; });
        } else {
            // At L = 32767 the step would fall below 0; it starts at 0 there.
            const uint32_t t = L >= 32768 ? (2 * L - 65536) >> 8 : 0;
            each([&](int k) { return (uint32_t(x.color[k]) * (256 - t) + 65535 * t) >> 8; });
        }
        break;
    default:
        if (is_per_channel(mode)) {
            each([&](int k) { return per_channel(mode, d[k], c[k]); });
        } else {
            brush();
            out.outcome = MixOutcome::Direct;
        }
        break;
    }
    return out;
}
