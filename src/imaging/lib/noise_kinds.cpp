/*
 * Adds a zero-mean noise of the chosen shape to the selected channels in place. Each channel's
 * value comes from uniform_draw (seed and draw number to (0, 1]), is reshaped by unit_draw to mean
 * 0 and deviation 1, then is scaled, rounded and clamped. The draws depend only on seed and
 * position, so row order does not matter.
 */
#include "imaging/lib/noise_kinds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/lib/hash.h"
#include "imaging/lib/noise.h"

namespace {
// A uniform value in (0, 1] from draw number `n`, a pure function of the seed and the number.
double uniform_draw(uint32_t seed, uint64_t n)
{
    // The top 53 bits plus one, times 2^-53, give (0, 1]: never 0, so every logarithm in unit_draw
    // stays finite.
    const uint64_t bits = mix_bits((uint64_t(seed) << 40) ^ (n * 0xD1B54A32D192ED03ull) ^ 0x5851F42D4C957F2Dull);
    return (double(bits >> 11) + 1.0) * (1.0 / 9007199254740992.0);
}

// A draw of mean 0 and standard deviation 1 of the kind.
double unit_draw(NoiseKind kind, double u)
{
    // -log(u) has mean 1 and deviation 1, so subtracting 1 centres it; u = 1 gives -1, the largest
    // darkening. A kind not listed falls through to the uniform formula.
    switch (kind) {
    case NoiseKind::NegativeExponential:
        return -std::log(u) - 1;
    case NoiseKind::Rayleigh: {
        // sqrt(-2 log u) has mean sqrt(pi/2), about 1.25, and deviation about 0.655; dividing by
        // that (sigma about 1.53) gives unit spread.
        const double sigma = 1 / std::sqrt((4 - std::numbers::pi) / 2);
        return sigma * (std::sqrt(-2 * std::log(u)) - std::sqrt(std::numbers::pi / 2));
    }
    case NoiseKind::Uniform:
        break;
    }
    return (2 * u - 1) * std::sqrt(3.0);
}
} // namespace

bool add_noise(const ImageView& image, NoiseKind kind, int32_t amount, bool monochrome, int32_t channelMask,
               uint32_t seed)
{
    if (!image.valid() || (image.bytesPerPixel != 3 && image.bytesPerPixel != 4))
        return false;
    const double deviation = std::clamp(amount, 0, kMaxNoiseAmount) * kNoiseLevelsPerAmount;
    if (deviation == 0)
        return true;
    const int32_t bpp = image.bytesPerPixel, width = image.width;
    parallel_rows(image.height, int64_t(width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < width; ++x, p += bpp) {
            const uint64_t pixel = uint64_t(y) * uint64_t(width) + uint64_t(x);
            for (int32_t c = 0; c < bpp; ++c) {
                if (!((channelMask >> c) & 1))
                    continue;
                // Monochrome uses draw pixel*4 for every channel, so all move alike; otherwise
                // channel c takes pixel*4 + c, distinct for up to four channels.
                const double n = unit_draw(kind, uniform_draw(seed, pixel * 4 + (monochrome ? 0 : uint64_t(c))));
                p[c] = static_cast<uint8_t>(std::clamp(std::floor(p[c] + deviation * n + 0.5), 0.0, 255.0));
            }
        }
    });
    return true;
}
