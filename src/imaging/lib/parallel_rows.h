#pragma once
#include <cstdint>

// Rows in parallel when the area is above `threshold` pixels, else serially on the calling
// thread. Each call of `body(row)` must touch only that row's part of its output buffers.
template <typename Body>
void parallel_rows(int32_t rows, int64_t area, int64_t threshold, Body&& body)
{
    if (area > threshold && rows > 1) {
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < rows; ++y)
            body(y);
    } else {
        for (int32_t y = 0; y < rows; ++y)
            body(y);
    }
}

// Whole-image loops of the library go parallel above 1000 pixels.
constexpr int64_t kParallelImageArea = 1000;
