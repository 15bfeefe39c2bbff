#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "imaging/lib/parallel_rows.h"

// An image of 8- or 16-bit channels held by its owner: the one descriptor every function of
// our imaging library takes. `bytesPerPixel` counts whole pixels (3, 4 or 8 for RGBA64;
// 1 or 2 for grey planes); `stride` is the distance between rows in bytes.
struct ImageView {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    int64_t stride = 0;

    uint8_t* row(int32_t y) const { return pixels + y * stride; }
    bool valid() const { return pixels && width > 0 && height > 0 && bytesPerPixel > 0 && stride >= int64_t(width) * bytesPerPixel; }
};

// A packed view over a caller buffer.
inline ImageView packed_image(void* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    return {static_cast<uint8_t*>(pixels), width, height, bytesPerPixel, int64_t(width) * bytesPerPixel};
}

// The part of `image` from (x, y) of at most width x height pixels, clipped at the image's
// edges; an empty (invalid) view when nothing is left.
inline ImageView sub_image(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!image.valid() || x < 0 || y < 0 || x >= image.width || y >= image.height || width <= 0 || height <= 0)
        return {};
    return {image.row(y) + int64_t(x) * image.bytesPerPixel, std::min(width, image.width - x),
            std::min(height, image.height - y), image.bytesPerPixel, image.stride};
}

// Whether the bytes the two images address share any memory (first to last byte used).
inline bool images_overlap(const ImageView& a, const ImageView& b)
{
    const auto span = [](const ImageView& v) {
        const auto first = reinterpret_cast<uintptr_t>(v.pixels);
        return std::pair{first, first + (v.height - 1) * v.stride + int64_t(v.width) * v.bytesPerPixel};
    };
    const auto [a0, a1] = span(a);
    const auto [b0, b1] = span(b);
    return a0 < b1 && b0 < a1;
}

// Calls `body(sourceRow, destinationRow)` for every row of two equally tall images; rows run in
// parallel on canvas-sized work, each writing only its own destination row.
template <typename Body>
void for_each_row_pair(const ImageView& source, const ImageView& destination, Body&& body)
{
    parallel_rows(source.height, int64_t(source.width) * source.height, kParallelImageArea,
                  [&](int32_t y) { body(static_cast<const uint8_t*>(source.row(y)), destination.row(y)); });
}

// A 3- or 4-byte colour image, and two of the same form and size (the effects' usual pair).
inline bool colour_image(const ImageView& image) { return image.valid() && (image.bytesPerPixel == 3 || image.bytesPerPixel == 4); }
inline bool colour_pair(const ImageView& source, const ImageView& destination)
{
    return colour_image(source) && colour_image(destination) && source.bytesPerPixel == destination.bytesPerPixel &&
           source.width == destination.width && source.height == destination.height;
}
