#pragma once
#include <cstddef>
#include <cstdint>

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
