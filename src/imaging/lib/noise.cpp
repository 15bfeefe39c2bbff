#include "imaging/lib/noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/lib/hash.h"

namespace {
// Every draw is a hash of the seed and the draw's number, so rows can run on any thread in any
// order and still give the same picture.

// A standard normal value from draw number `n` (Box-Muller on two 32-bit uniforms).
double normal_draw(uint32_t seed, uint64_t n)
{
    const uint64_t bits = mix_bits((uint64_t(seed) << 40) ^ (n * 0x9E3779B97F4A7C15ull));
    const double u1 = (double(bits >> 32) + 1.0) * (1.0 / 4294967296.0); // (0, 1]: log stays finite
    const double u2 = double(bits & 0xFFFFFFFFu) * (1.0 / 4294967296.0);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}
} // namespace

bool add_gaussian_noise(const ImageView& image, int32_t amount, double mean, bool monochrome, int32_t channelMask,
                        uint32_t seed)
{
    if (!image.valid() || (image.bytesPerPixel != 3 && image.bytesPerPixel != 4) || std::isnan(mean))
        return false;
    const double deviation = std::clamp(amount, 0, kMaxNoiseAmount) * kNoiseLevelsPerAmount;
    if (deviation == 0 && mean == 0)
        return true;
    const double shift = std::clamp(mean, -512.0, 512.0);
    const int32_t bpp = image.bytesPerPixel, width = image.width;
    parallel_rows(image.height, int64_t(width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < width; ++x, p += bpp) {
            const uint64_t pixel = uint64_t(y) * uint64_t(width) + uint64_t(x);
            const double grain = monochrome ? normal_draw(seed, pixel * 4) : 0.0;
            for (int32_t c = 0; c < bpp; ++c) {
                if (!((channelMask >> c) & 1))
                    continue;
                const double n = monochrome ? grain : normal_draw(seed, pixel * 4 + uint64_t(c));
                p[c] = static_cast<uint8_t>(std::clamp(std::floor(p[c] + shift + deviation * n + 0.5), 0.0, 255.0));
            }
        }
    });
    return true;
}
