#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/parallel.h"

// Byte-stride addressing of host and layer rows.
template <typename T>
T* row_at(T* base, int64_t strideBytes, int64_t row)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + row * strideBytes);
}

// Walks `height` rows of two strided buffers, handing each row body the two row starts, the
// width and the row number; rows in parallel when the area is above the canvas threshold.
template <typename Src, typename Dst, typename Row>
void walk_rows(const Src* src, int64_t srcStride, Dst* dst, int64_t dstStride, int32_t width, int32_t height, Row&& row)
{
    if (width <= 0 || height <= 0)
        return;
    parallel_rows(height, int64_t(width) * height, kCanvasParallelArea,
                  [&](int32_t y) { row(row_at(src, srcStride, y), row_at(dst, dstStride, y), width, y); });
}

// The same over one buffer changed in place.
template <typename T, typename Row>
void walk_rows_in_place(T* buffer, int64_t stride, int32_t width, int32_t height, Row&& row)
{
    if (width <= 0 || height <= 0)
        return;
    parallel_rows(height, int64_t(width) * height, kCanvasParallelArea,
                  [&](int32_t y) { row(row_at(buffer, stride, y), width, y); });
}

// A rectangle asked for at (x, y, width, height), cut to a buffer of boundWidth × boundHeight.
// The part kept runs from (left, top) to (right, bottom), half-open; the asker's own
// coordinates of its first pixel are (left − x, top − y).
struct ClippedRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t offsetX = 0, offsetY = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

inline ClippedRect clip_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t boundWidth, int32_t boundHeight)
{
    ClippedRect r;
    if (width <= 0 || height <= 0)
        return r;
    // 64-bit sums: a rectangle near the integer limits must not wrap into the buffer.
    r.left = std::max(x, 0);
    r.top = std::max(y, 0);
    r.right = static_cast<int32_t>(std::min<int64_t>(int64_t(x) + width, boundWidth));
    r.bottom = static_cast<int32_t>(std::min<int64_t>(int64_t(y) + height, boundHeight));
    if (r.empty())
        return ClippedRect{};
    r.offsetX = int64_t(r.left) - x;
    r.offsetY = int64_t(r.top) - y;
    return r;
}
