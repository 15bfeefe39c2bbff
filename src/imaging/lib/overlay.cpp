#include "imaging/lib/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Channels go through memcpy: host buffers carry no alignment promise for 16-bit channels.
template <typename T>
uint32_t load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(uint8_t* p, uint32_t v)
{
    const T t = static_cast<T>(v);
    std::memcpy(p, &t, sizeof t);
}

bool known_pixel_form(int32_t bytesPerPixel)
{
    return bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 3 || bytesPerPixel == 4 || bytesPerPixel == 8;
}

template <typename T>
void mix_linear_row(const uint8_t* s, uint8_t* d, int64_t channels, uint32_t weight)
{
    for (int64_t i = 0; i < channels; ++i, s += sizeof(T), d += sizeof(T))
        store<T>(d, (load<T>(s) * weight + load<T>(d) * (256 - weight) + 128) >> 8);
}

template <typename T>
void mix_coverage_row(const uint8_t* s, uint8_t* d, int32_t pixels, uint32_t weight)
{
    constexpr uint64_t full = (1u << (8 * sizeof(T))) - 1;
    constexpr size_t c = sizeof(T);
    // Straight (not premultiplied) alpha: what shows through of the destination is weighed by
    // its own alpha, so a paste onto a transparent pixel keeps the pasted colour.
    for (int32_t i = 0; i < pixels; ++i, s += 4 * c, d += 4 * c) {
        const uint64_t a = (load<T>(s + 3 * c) * weight + 128) >> 8;
        const uint64_t below = load<T>(d + 3 * c) * (full - a);
        const uint64_t cover = a * full + below; // output alpha, scaled by full
        if (cover == 0)
            continue;
        for (size_t k = 0; k < 3; ++k)
            store<T>(d + k * c, uint32_t((load<T>(s + k * c) * a * full + load<T>(d + k * c) * below + cover / 2) / cover));
        store<T>(d + 3 * c, uint32_t((cover + full / 2) / full));
    }
}

template <typename T>
void mix_rows(const ImageView& s, const ImageView& d, uint32_t weight, bool coverage)
{
    if (coverage)
        for_each_row_pair(s, d, [&](const uint8_t* sr, uint8_t* dr) { mix_coverage_row<T>(sr, dr, s.width, weight); });
    else {
        const int64_t channels = int64_t(s.width) * s.bytesPerPixel / int64_t(sizeof(T));
        for_each_row_pair(s, d, [&](const uint8_t* sr, uint8_t* dr) { mix_linear_row<T>(sr, dr, channels, weight); });
    }
}

} // namespace

bool overlay_image(const ImageView& source, const ImageView& destination, int32_t x, int32_t y, double opacity,
                   bool alphaCoverage)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != destination.bytesPerPixel ||
        !known_pixel_form(source.bytesPerPixel) || std::isnan(opacity))
        return false;
    const uint32_t weight = opacity >= 1.0 ? 256 : opacity <= 0.0 ? 0 : uint32_t(opacity * 256.0);
    // The overlap, in 64 bits so offsets near the integer limits cannot wrap.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + source.width, destination.width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + source.height, destination.height);
    if (weight == 0 || right <= left || bottom <= top)
        return true;
    const int32_t w = int32_t(right - left), h = int32_t(bottom - top);
    ImageView from = sub_image(source, int32_t(left - x), int32_t(top - y), w, h);
    const ImageView to = sub_image(destination, int32_t(left), int32_t(top), w, h);

    // A source that shares memory with the destination is read from a copy, so no row is
    // read after it has been written.
    std::vector<uint8_t> copy;
    if (images_overlap(from, to)) {
        const int64_t rowBytes = int64_t(w) * from.bytesPerPixel;
        copy.resize(size_t(rowBytes * h));
        for (int32_t r = 0; r < h; ++r)
            std::memcpy(copy.data() + r * rowBytes, from.row(r), size_t(rowBytes));
        from = packed_image(copy.data(), w, h, from.bytesPerPixel);
    }

    const bool coverage = alphaCoverage && (from.bytesPerPixel == 4 || from.bytesPerPixel == 8);
    const bool wide = from.bytesPerPixel == 2 || from.bytesPerPixel == 8;
    if (weight == 256 && !coverage) {
        const size_t rowBytes = size_t(w) * size_t(from.bytesPerPixel);
        for_each_row_pair(from, to, [&](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, rowBytes); });
    } else if (wide)
        mix_rows<uint16_t>(from, to, weight, coverage);
    else
        mix_rows<uint8_t>(from, to, weight, coverage);
    return true;
}
