#include "imaging/lib/noise_patterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/lib/hash.h"

namespace {
uint8_t round_byte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

bool grey_plane(const ImageView& plane) { return plane.valid() && plane.bytesPerPixel == 1; }

uint64_t lattice_bits(uint32_t seed, int32_t octave, int64_t i, int64_t j)
{
    return mix_bits(uint64_t(seed) << 32 ^ uint64_t(octave) << 56 ^ uint64_t(i) * 0x9E3779B97F4A7C15ull ^
                    uint64_t(j) * 0xC2B2AE3D27D4EB4Full);
}

// A lattice value in [-1, 1].
double lattice(uint32_t seed, int32_t octave, int64_t i, int64_t j)
{
    return double(lattice_bits(seed, octave, i, j) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// One octave of value noise: the lattice values over `columns` x `rows` cells, each smoothed
// with its neighbours (corners 1/16, sides 1/8, itself 1/4), read with cosine interpolation.
struct ValueOctave {
    int32_t columns = 0, rows = 0;
    std::vector<float> smoothed; // (columns + 1) x (rows + 1) lattice points

    ValueOctave(uint32_t seed, int32_t octave, int32_t cellColumns, int32_t cellRows) : columns(cellColumns), rows(cellRows)
    {
        const int32_t w = columns + 3, h = rows + 3; // one point of margin on every side
        std::vector<float> raw(size_t(w) * h);
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
                raw[size_t(j) * w + i] = float(lattice(seed, octave, i - 1, j - 1));
        smoothed.resize(size_t(columns + 1) * (rows + 1));
        for (int32_t j = 0; j <= rows; ++j)
            for (int32_t i = 0; i <= columns; ++i) {
                const auto r = [&](int32_t di, int32_t dj) { return raw[size_t(j + 1 + dj) * w + size_t(i + 1 + di)]; };
                smoothed[size_t(j) * (columns + 1) + i] = (r(-1, -1) + r(1, -1) + r(-1, 1) + r(1, 1)) / 16 +
                                                          (r(-1, 0) + r(1, 0) + r(0, -1) + r(0, 1)) / 8 + r(0, 0) / 4;
            }
    }
    double at(int32_t i, int32_t j) const { return smoothed[size_t(std::min(j, rows)) * (columns + 1) + size_t(std::min(i, columns))]; }
};

// The cosine weight of the far lattice point at fraction t of a cell.
double cosine_weight(double t) { return (1 - std::cos(t * std::numbers::pi)) * 0.5; }

// The improved gradient noise: a permutation of 0..255 shuffled from the seed, twelve edge
// gradients, the quintic fade. Values lie within about +-1.
struct GradientNoise {
    std::array<uint8_t, 512> perm{};
    explicit GradientNoise(uint32_t seed)
    {
        for (int32_t k = 0; k < 256; ++k)
            perm[size_t(k)] = uint8_t(k);
        for (int32_t k = 255; k > 0; --k)
            std::swap(perm[size_t(k)], perm[size_t(mix_bits(uint64_t(seed) << 8 | uint64_t(k)) % uint64_t(k + 1))]);
        std::copy_n(perm.begin(), 256, perm.begin() + 256);
    }
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double grad(uint8_t hash, double x, double y)
    {
        static constexpr double kGradients[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        return kGradients[hash & 7][0] * x + kGradients[hash & 7][1] * y;
    }
    double at(double x, double y) const
    {
        const double fx = std::floor(x), fy = std::floor(y);
        const int32_t i = int32_t(int64_t(fx) & 255), j = int32_t(int64_t(fy) & 255);
        const double u = x - fx, v = y - fy;
        const auto corner = [&](int32_t di, int32_t dj) { return perm[size_t(perm[size_t(i + di)] + j + dj)]; };
        const double top = std::lerp(grad(corner(0, 0), u, v), grad(corner(1, 0), u - 1, v), fade(u));
        const double bottom = std::lerp(grad(corner(0, 1), u, v - 1), grad(corner(1, 1), u - 1, v - 1), fade(u));
        return std::lerp(top, bottom, fade(v));
    }
};

// The sum of `octaves` layers, each twice as fine and `persistence` times as strong, scaled by
// `gain` over the root of the summed squared amplitudes (the octaves are independent, so their
// spread adds that way) to span about -1..1, then to 0..255 about mid-grey.
// `noise(octave, x, y, cellsPerPixel)` gives one octave's value at a pixel.
template <typename Noise>
void layered(const ImageView& plane, int32_t octaves, double persistence, double gain, Noise&& noise)
{
    double total = 0, amplitude = 1;
    for (int32_t k = 0; k < octaves; ++k, amplitude *= persistence)
        total += amplitude * amplitude;
    const double scale = gain / std::sqrt(total);
    parallel_rows(plane.height, int64_t(plane.width) * plane.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = plane.row(y);
        for (int32_t x = 0; x < plane.width; ++x) {
            double sum = 0, a = 1;
            for (int32_t k = 0; k < octaves; ++k, a *= persistence)
                sum += a * noise(k, x, y);
            out[x] = round_byte(127.5 + 127.5 * std::clamp(sum * scale, -1.0, 1.0));
        }
    });
}

// Octaves finer than two pixels a cell add only grain the pixels cannot show.
int32_t octaves_that_show(double firstCells, double longer, int32_t wanted)
{
    int32_t count = 1;
    while (count < wanted && firstCells * double(1 << count) <= longer / 2)
        ++count;
    return count;
}
} // namespace

bool hugo_noise(const ImageView& plane, int32_t octaves, double frequency, double persistence, uint32_t seed)
{
    if (!grey_plane(plane) || std::isnan(frequency) || std::isnan(persistence))
        return false;
    const double longer = std::max(plane.width, plane.height);
    const double cells = std::clamp(frequency, 1.0, std::max(1.0, longer / 2));
    const int32_t count = octaves_that_show(cells, longer, std::clamp(octaves, 1, 8));
    // Each octave's lattice and the cell and weight of every column, worked out once.
    struct Axis {
        std::vector<int32_t> cell;
        std::vector<double> weight;
    };
    std::vector<ValueOctave> tables;
    std::vector<Axis> columns, rows;
    for (int32_t k = 0; k < count; ++k) {
        const double perPixel = cells * double(1 << k) / longer;
        const auto axis = [&](int32_t n) {
            Axis a{std::vector<int32_t>(size_t(n)), std::vector<double>(size_t(n))};
            for (int32_t i = 0; i < n; ++i) {
                const double u = (i + 0.5) * perPixel;
                a.cell[size_t(i)] = int32_t(u);
                a.weight[size_t(i)] = cosine_weight(u - std::floor(u));
            }
            return a;
        };
        columns.push_back(axis(plane.width));
        rows.push_back(axis(plane.height));
        tables.emplace_back(seed, k, columns.back().cell.back() + 1, rows.back().cell.back() + 1);
    }
    // Smoothed, interpolated lattice values spread about 0.17 either way.
    layered(plane, count, std::clamp(persistence, 0.0, 1.0), 2.5, [&](int32_t k, int32_t x, int32_t y) {
        const ValueOctave& t = tables[size_t(k)];
        const int32_t i = columns[size_t(k)].cell[size_t(x)], j = rows[size_t(k)].cell[size_t(y)];
        const double wx = columns[size_t(k)].weight[size_t(x)], wy = rows[size_t(k)].weight[size_t(y)];
        const double top = std::lerp(t.at(i, j), t.at(i + 1, j), wx), bottom = std::lerp(t.at(i, j + 1), t.at(i + 1, j + 1), wx);
        return std::lerp(top, bottom, wy);
    });
    return true;
}

bool perlin_noise(const ImageView& plane, double persistence, uint32_t seed)
{
    if (!grey_plane(plane) || std::isnan(persistence))
        return false;
    constexpr double kFirstCells = 4;
    const double longer = std::max(plane.width, plane.height);
    const GradientNoise noise(seed);
    // Each octave samples the noise at its own offset, so the layers do not line up at the origin.
    layered(plane, octaves_that_show(kFirstCells, longer, 8), std::clamp(persistence, 0.0, 1.0), 2.0,
            [&](int32_t k, int32_t x, int32_t y) {
                const double perPixel = kFirstCells * double(1 << k) / longer;
                return noise.at((x + 0.5) * perPixel + k * 37.25, (y + 0.5) * perPixel + k * 71.5);
            });
    return true;
}

bool colored_noise(const ImageView& image, uint32_t colour, int32_t amount, uint32_t seed)
{
    if (!colour_image(image))
        return false;
    const double mix = std::clamp(amount, 0, 100) * 0.01;
    const double ink[3] = {double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF)};
    const int32_t bpp = image.bytesPerPixel;
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, p += bpp) {
            const double level = double(lattice_bits(seed, 0, x, y) >> 11) * (1.0 / 9007199254740992.0);
            for (int32_t c = 0; c < 3; ++c)
                p[c] = round_byte(p[c] + mix * (level * ink[c] - p[c]));
        }
    });
    return true;
}
