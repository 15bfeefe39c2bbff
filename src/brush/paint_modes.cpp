/*
 * Computes one pixel of the table paint modes above 33. From a destination d and a source c, each
 * a 16-bit channel held in 32 bits, it writes r and returns how the caller should use it. The
 * per-channel modes work channel by channel in 64-bit arithmetic, clamped to 0..65535. The other
 * modes choose by the source lightness L among the tool's colour banks, c, d, or the painting
 * colour. Only the arguments and the tool are read, so equal inputs give equal results.
 */
#include "brush/paint_modes.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t kFull = 65535;

// Limits results to 0..65535: mode 48 with d + c below 65535 gives 0.
uint32_t clamped(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kFull)); }

// Soft light in single precision.
uint32_t soft_light(uint32_t d, uint32_t c)
{
    const float cs = float(c) * (1.0f / 65535.0f);
    const float db = float(d) * (1.0f / 65535.0f);
    const float r = cs < 0.5f ? db * (2.0f * cs + (1.0f - 2.0f * cs) * db)
                              : (2.0f * cs - 1.0f) * std::sqrt(db) + 2.0f * db * (1.0f - cs);
    return clamped(static_cast<int64_t>(std::clamp(r * 65535.0f, 0.0f, 65535.0f)));
}

// The per-channel modes 34 to 48, 261 and 262.
uint32_t channel_mode(int32_t mode, int64_t d, int64_t c)
{
    switch (mode) {
    // Screen: d = c = 32768 gives 65535 - 16383 = 49152.
    case 34: return clamped(kFull - (((kFull - d) * (kFull - c)) >> 16));
    case 35: return clamped(std::min(d, c));
    case 36: return clamped(std::max(d, c));
    case 37: return clamped(std::abs(d - c));
    case 38: return clamped(kFull - std::abs(kFull - d - c));
    case 39: return clamped(d + c - ((d * c) >> 15));
    case 40:
    case 41: {
        // Mode 40 tests d and mode 41 tests c. Below 32767 the product is doubled by the shift of
        // 15; from there up the doubled screen is used.
        const int64_t test = mode == 40 ? d : c;
        return clamped(test < 32767 ? (d * c) >> 15 : kFull - (((kFull - d) * (kFull - c)) >> 15));
    }
    case 42: return soft_light(uint32_t(d), uint32_t(c));
    // At c = 65535 the division would be by zero, so the result is full instead.
    case 43: return c < kFull ? clamped((d << 16) / (kFull - c)) : uint32_t(kFull);
    // c = 0 would divide by zero. For d = c = 32768 the result is 65535 - 65534 = 1.
    case 44: return c == 0 ? 0 : clamped(kFull - ((kFull - d) << 16) / c);
    case 45: return c < kFull ? clamped((d * d) / (kFull - c)) : uint32_t(kFull);
    case 46: return d < kFull ? clamped((c * c) / (kFull - d)) : uint32_t(kFull);
    case 47: return clamped(d + c);
    case 48: return clamped(d + c - kFull);
    case 261: return c < 10922 ? 0 : c < 32767 ? 21845 : c < 54613 ? 43690 : uint32_t(kFull);
    // Only mode 262 reaches this point, because the caller sends nothing else here.
    default: return c < 21845 ? 0 : c < 43690 ? 32767 : uint32_t(kFull); // 262
    }
}

uint32_t luma(const uint32_t v[3]) { return (3 * v[0] + 4 * v[1] + v[2]) >> 3; }

void copy3(const uint32_t from[3], uint32_t to[3])
{
    for (int k = 0; k < 3; ++k)
        to[k] = from[k];
}

void bank(const ToolState& tool, int n, uint32_t r[3])
{
    for (int k = 0; k < 3; ++k)
        r[k] = tool.colorBanks[k][n];
}
} // namespace

bool is_table_mode(int32_t mode)
{
    return (mode >= 34 && mode <= 48) || (mode >= 249 && mode <= 262) || mode == 295 || mode == 340 ||
           mode == 387 || mode == 388 || mode == 425;
}

ModeOutcome paint_mode_result(int32_t mode, const uint32_t d[3], const uint32_t c[3], const ToolState& tool,
                              uint32_t r[3])
{
    // The per-channel modes do not need L, so they return before it is computed.
    if ((mode >= 34 && mode <= 48) || mode == 261 || mode == 262) {
        for (int k = 0; k < 3; ++k)
            r[k] = channel_mode(mode, d[k], c[k]);
        return ModeOutcome::Mixed;
    }
    const uint32_t L = source_lightness(c);
    switch (mode) {
    case 249: bank(tool, L < 32767 ? 0 : 1, r); break;
    case 250: bank(tool, L < 21845 ? 0 : L < 43690 ? 1 : 2, r); break;
    case 251: bank(tool, L < 16383 ? 0 : L < 32767 ? 1 : L < 49151 ? 2 : 3, r); break;
    case 252: {
        // Two ramps: bank 0 to bank 1 over the dark half, bank 1 to bank 2 over the light half.
        const int first = L < 32767 ? 0 : 1;
        // Over each half t runs 0..256. L = 32766 gives 255, L = 32767 starts the light ramp at 0,
        // and L = 65535 gives 256, which is bank 2 alone.
        const uint32_t t = L < 32767 ? (2 * L) >> 8 : (2 * L - 65534) >> 8;
        for (int k = 0; k < 3; ++k)
            r[k] = (tool.colorBanks[k][first] * (256 - t) + tool.colorBanks[k][first + 1] * t) >> 8;
        break;
    }
    case 253: L < 32767 ? bank(tool, 0, r) : copy3(d, r); break;
    case 254: L > 32767 ? bank(tool, 0, r) : copy3(d, r); break;
    case 255: L < 20479 ? bank(tool, 0, r) : L <= 49151 ? copy3(c, r) : bank(tool, 1, r); break;
    case 256:
    case 257:
    case 258: {
        // When the band does not hold, Keep is returned and r is left unwritten.
        const bool source = mode == 256 ? L >= 20479 : mode == 257 ? L < 49152 : (L >= 20479 && L < 49152);
        if (!source)
            return ModeOutcome::Keep;
        copy3(c, r);
        break;
    }
    case 259:
    case 260:
        if (mode == 259 ? L >= 12288 : L < 57343)
            return ModeOutcome::Keep;
        bank(tool, 0, r);
        break;
    case 295: {
        // The shift is masked to 0..31: n = 8 turns 4660 into 4608.
        const uint32_t n = uint32_t(tool.posterizeShift) & 31;
        for (int k = 0; k < 3; ++k)
            r[k] = clamped((c[k] >> n) << n);
        return ModeOutcome::Plain;
    }
    case 340:
        r[0] = r[1] = r[2] = 32767;
        return ModeOutcome::Grey;
    // When the lumas are equal, both modes take c.
    case 387: copy3(luma(d) < luma(c) ? d : c, r); break;
    case 388: copy3(luma(d) > luma(c) ? d : c, r); break;
    default: { // 425: the painting colour, darkened over the dark half and lightened over the light half
        // At L = 32767 the light ramp starts one step below 0; it is held at 0.
        const uint32_t t = L < 32767 ? (2 * L) >> 8 : uint32_t(std::max<int64_t>(0, (2 * int64_t(L) - 65536) >> 8));
        for (int k = 0; k < 3; ++k)
            r[k] = L < 32767 ? (tool.color.c[k] * t) >> 8 : (tool.color.c[k] * (256 - t) + 65535 * t) >> 8;
        break;
    }
    }
    return ModeOutcome::Mixed;
}
