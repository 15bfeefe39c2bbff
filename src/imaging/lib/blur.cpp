#include "imaging/lib/blur.h"

#include <algorithm>
#include <vector>

namespace {
int32_t clamped(int32_t i, int32_t size) { return std::clamp(i, 0, size - 1); }
} // namespace

bool box_blur_grey8(const ImageView& source, const ImageView& destination, int32_t radius)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != 1 || destination.bytesPerPixel != 1 ||
        source.width != destination.width || source.height != destination.height || radius < 0)
        return false;
    const int32_t r = std::min(radius, kMaxBoxBlurRadius);
    const int32_t width = source.width, height = source.height;
    const int32_t taps = 2 * r + 1;

    // Row sums reach 255 × 257 at the largest radius: they fit 16 bits. The whole source is
    // read before the destination is written, which lets the blur run in place.
    std::vector<uint16_t> rowSums(size_t(width) * size_t(height));
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* s = source.row(y);
        uint16_t* out = rowSums.data() + int64_t(y) * width;
        uint32_t sum = 0;
        for (int32_t i = -r; i <= r; ++i)
            sum += s[clamped(i, width)];
        for (int32_t x = 0; x < width; ++x) {
            out[x] = static_cast<uint16_t>(sum);
            sum += s[clamped(x + r + 1, width)];
            sum -= s[clamped(x - r, width)];
        }
    });

    const uint32_t area = uint32_t(taps) * uint32_t(taps);
    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        uint8_t* d = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (int32_t j = y - r; j <= y + r; ++j)
                sum += rowSums[size_t(clamped(j, height)) * size_t(width) + size_t(x)];
            d[x] = static_cast<uint8_t>((sum + area / 2) / area);
        }
    });
    return true;
}
