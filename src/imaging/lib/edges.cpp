/*
 * Finds Canny edges in a one-byte plane. smoothed_plane blurs a float copy of the input with a
 * normalised separable Gaussian. canny_edges then takes central-difference gradients of that copy
 * and keeps pixels that peak across the gradient direction, rounded to 45 degrees. It grades them
 * weak or strong against thresholds scaled from the largest magnitude and grows strong pixels
 * through 8-connected weak ones. The input is read only while smoothing and the output is written
 * only at the end.
 */
#include "imaging/lib/edges.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The separable Gaussian of a float plane, edges repeated.
std::vector<float> smoothed_plane(const ImageView& grey, double sigma)
{
    const int32_t w = grey.width, h = grey.height;
    // Three sigmas each side. Sigma arrives held to 0.5..16, so the radius runs from 2 to 48 and
    // the kernel from 5 to 97 taps.
    const int32_t radius = int32_t(std::ceil(3 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int32_t k = -radius; k <= radius; ++k)
        sum += kernel[size_t(k + radius)] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
    // Dividing by the sum makes the truncated weights add to 1, so a flat plane stays flat.
    for (float& k : kernel)
        k = float(k / sum);
    std::vector<float> across(size_t(w) * h), out(size_t(w) * h);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        const uint8_t* in = grey.row(y);
        for (int32_t x = 0; x < w; ++x) {
            float v = 0;
            for (int32_t k = -radius; k <= radius; ++k)
                v += kernel[size_t(k + radius)] * in[std::clamp(x + k, 0, w - 1)];
            across[size_t(y) * w + x] = v;
        }
    });
    // The column pass reads other rows of `across`, so it depends on every row of the first pass
    // being done.
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            float v = 0;
            for (int32_t k = -radius; k <= radius; ++k)
                v += kernel[size_t(k + radius)] * across[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
            out[size_t(y) * w + x] = v;
        }
    });
    return out;
}
} // namespace

bool canny_edges(const ImageView& grey, const ImageView& edges, double sigma, double low, double high)
{
    if (!grey.valid() || !edges.valid() || grey.bytesPerPixel != 1 || edges.bytesPerPixel != 1 || grey.width != edges.width ||
        grey.height != edges.height || std::isnan(sigma) || std::isnan(low) || std::isnan(high))
        return false;
    const int32_t w = grey.width, h = grey.height;
    const std::vector<float> smooth = smoothed_plane(grey, std::clamp(sigma, 0.5, kMaxCannySigma));
    // Reads outside the plane repeat the nearest edge pixel. At x = 0 the gradient is therefore
    // half the step from column 0 to column 1.
    const auto at = [&](int32_t x, int32_t y) { return smooth[size_t(std::clamp(y, 0, h - 1)) * w + size_t(std::clamp(x, 0, w - 1))]; };
    std::vector<float> gx(size_t(w) * h), gy(size_t(w) * h), magnitude(size_t(w) * h);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            gx[i] = (at(x + 1, y) - at(x - 1, y)) * 0.5f;
            gy[i] = (at(x, y + 1) - at(x, y - 1)) * 0.5f;
            magnitude[i] = std::hypot(gx[i], gy[i]);
        }
    });
    const float largest = *std::max_element(magnitude.begin(), magnitude.end());
    // Example: largest 80, high 0.25 and low 0.5 give strong 20 and weak 10. On a flat plane
    // largest is 0, so both are 0 and the m > 0 test below drops every pixel.
    const float strong = float(std::clamp(high, 0.0, 1.0) * largest);
    const float weak = float(std::clamp(low, 0.0, 1.0) * strong);
    const auto magnitude_at = [&](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : magnitude[size_t(y) * w + x];
    };
    // Thinning: a pixel stays when its magnitude is the peak between its two neighbours across the
    // edge (the gradient's direction rounded to a multiple of 45 degrees). 0 none, 1 weak, 2 strong.
    std::vector<uint8_t> kind(size_t(w) * h, 0);
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float m = magnitude[i];
            if (!(m > 0) || m < weak)
                continue;
            const float ax = std::abs(gx[i]), ay = std::abs(gy[i]);
            int32_t dx = 1, dy = 0;
            // 2.4142135 and 0.41421356 are tan 67.5° and tan 22.5°. A gradient steeper than 67.5°
            // compares the pixels above and below. Between the two angles it compares a diagonal,
            // chosen by whether gx and gy share a sign. Otherwise it compares left and right.
            if (ay > 2.4142135f * ax)
                dx = 0, dy = 1;
            else if (ay > 0.41421356f * ax)
                dy = (gx[i] > 0) == (gy[i] > 0) ? 1 : -1;
            // A tie across a symmetric edge keeps only the pixel on the far side, so lines stay
            // one pixel wide.
            if (m >= magnitude_at(x + dx, y + dy) && m > magnitude_at(x - dx, y - dy))
                kind[i] = m >= strong ? 2 : 1;
        }
    });
    // Hysteresis: weak ridge pixels joined to a strong one through other ridge pixels count too.
    std::vector<int64_t> stack;
    // Every strong ridge pixel seeds the flood.
    for (size_t i = 0; i < kind.size(); ++i)
        if (kind[i] == 2)
            stack.push_back(int64_t(i));
    while (!stack.empty()) {
        const int64_t i = stack.back();
        stack.pop_back();
        const int32_t x = int32_t(i % w), y = int32_t(i / w);
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                uint8_t& k = kind[size_t(ny) * w + nx];
                // A weak pixel is promoted before it is pushed, so each pixel enters the stack at
                // most once and the loop ends.
                if (k == 1) {
                    k = 2;
                    stack.push_back(int64_t(ny) * w + nx);
                }
            }
    }
    // Written only after every read of `grey` is done, which is what lets the two planes be the
    // same.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = edges.row(y);
        for (int32_t x = 0; x < w; ++x)
            out[x] = kind[size_t(y) * w + x] == 2 ? 0 : 255;
    }
    return true;
}
