#include "imaging/lib/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

TransformEdge decode_transform_edge(int32_t mode)
{
    switch (mode) {
    case 0:
        return kEdgeWrap;
    case 1:
        return kEdgeRepeat;
    default:
        return kEdgeBackground;
    }
}

void clear_transforms(TransformSet& set) { set = {}; }

namespace {
bool fits_set(TransformSet& set, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || (!set.steps.empty() && (width != set.width || height != set.height)))
        return false;
    set.width = width;
    set.height = height;
    return true;
}

// Where a coordinate outside 0..size-1 lands under an edge mode; false for the background.
bool resolve(double& v, int32_t size, TransformEdge edge)
{
    if (v >= 0 && v <= size - 1)
        return true;
    switch (edge) {
    case kEdgeWrap:
        v = std::fmod(v, double(size));
        if (v < 0)
            v += size;
        // fmod may leave a value just past size - 1; it then reads between the last and the
        // first pixel, which is what wrapping means.
        return true;
    case kEdgeRepeat:
        v = std::clamp(v, 0.0, double(size - 1));
        return true;
    default:
        return false;
    }
}

constexpr double kOutside = 1e300; // a position that no edge mode brings back
} // namespace

bool add_offset_transform(TransformSet& set, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t edge)
{
    if (!fits_set(set, width, height))
        return false;
    TransformStep step;
    const double ox = dx, oy = dy;
    step.inverse = [ox, oy](TransformPoint p) { return TransformPoint{p.x - ox, p.y - oy}; };
    if (edge >= 1 && edge <= 3) {
        step.ownEdge = true;
        step.edge = edge == 1 ? kEdgeWrap : edge == 2 ? kEdgeRepeat : kEdgeBackground;
    }
    set.steps.push_back(std::move(step));
    return true;
}

bool add_bump_displacement_transform(TransformSet& set, int32_t width, int32_t height, double amount,
                                     const ImageView& bumpPlane)
{
    if (!bumpPlane.valid() || bumpPlane.bytesPerPixel != 1 || !std::isfinite(amount) || !fits_set(set, width, height))
        return false;
    const int32_t bw = bumpPlane.width, bh = bumpPlane.height;
    auto plane = std::make_shared<std::vector<uint8_t>>(size_t(bw) * size_t(bh));
    for (int32_t y = 0; y < bh; ++y)
        std::memcpy(plane->data() + int64_t(y) * bw, bumpPlane.row(y), size_t(bw));
    TransformStep step;
    step.inverse = [plane, bw, bh, amount](TransformPoint p) {
        // The plane is read at the pixel the position falls in, laid repeatedly over the picture.
        const auto wrap = [](int64_t v, int32_t size) { return int32_t(((v % size) + size) % size); };
        if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9))
            return p;
        const int64_t x = int64_t(std::floor(p.x)), y = int64_t(std::floor(p.y));
        const auto at = [&](int64_t px, int64_t py) { return int32_t((*plane)[size_t(wrap(py, bh)) * bw + wrap(px, bw)]); };
        const double gx = (at(x + 1, y) - at(x - 1, y)) / 255.0, gy = (at(x, y + 1) - at(x, y - 1)) / 255.0;
        return TransformPoint{p.x + amount * gx, p.y + amount * gy};
    };
    set.steps.push_back(std::move(step));
    return true;
}

bool process_transforms(const TransformSet& set, const ImageView& source, const ImageView& destination,
                        int32_t edgeMode, uint32_t background)
{
    const int32_t bpp = source.bytesPerPixel;
    if (!source.valid() || !destination.valid() || (bpp != 3 && bpp != 4) || destination.bytesPerPixel != bpp ||
        source.width != destination.width || source.height != destination.height || images_overlap(source, destination) ||
        (!set.steps.empty() && (set.width != source.width || set.height != source.height)))
        return false;
    const TransformEdge edge = decode_transform_edge(edgeMode);
    const int32_t width = source.width, height = source.height;
    const uint8_t fill[4] = {uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16),
                             uint8_t(background >> 24)};

    // One source pixel for a tap, or the background.
    const auto tap = [&](int64_t x, int64_t y) -> const uint8_t* {
        double fx = double(x), fy = double(y);
        if (!resolve(fx, width, edge) || !resolve(fy, height, edge))
            return fill;
        const int64_t ix = std::min<int64_t>(int64_t(fx), width - 1), iy = std::min<int64_t>(int64_t(fy), height - 1);
        return source.row(int32_t(iy)) + ix * bpp;
    };

    parallel_rows(height, int64_t(width) * height, kParallelImageArea, [&](int32_t y) {
        uint8_t* d = destination.row(y);
        for (int32_t x = 0; x < width; ++x, d += bpp) {
            TransformPoint p{double(x), double(y)};
            for (auto step = set.steps.rbegin(); step != set.steps.rend(); ++step) {
                p = step->inverse(p);
                if (step->ownEdge && (!resolve(p.x, width, step->edge) || !resolve(p.y, height, step->edge)))
                    p = {kOutside, kOutside};
            }
            if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9)) {
                std::copy_n(fill, bpp, d);
                continue;
            }
            // Bilinear in 8-bit weights: a whole-pixel position reads that pixel exactly.
            const double fx = std::floor(p.x), fy = std::floor(p.y);
            const int32_t wx = int32_t((p.x - fx) * 256), wy = int32_t((p.y - fy) * 256);
            const int64_t x0 = int64_t(fx), y0 = int64_t(fy);
            const uint8_t* a = tap(x0, y0);
            const uint8_t* b = wx ? tap(x0 + 1, y0) : a;
            const uint8_t* c = wy ? tap(x0, y0 + 1) : a;
            const uint8_t* e = wx && wy ? tap(x0 + 1, y0 + 1) : c;
            for (int32_t ch = 0; ch < bpp; ++ch) {
                const int32_t top = a[ch] * (256 - wx) + b[ch] * wx, bottom = c[ch] * (256 - wx) + e[ch] * wx;
                d[ch] = uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    });
    return true;
}
