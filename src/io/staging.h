#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The one picture that readers fill and the host reads.
struct StagingPicture {
    int32_t width = 0, height = 0;
    Rgba32Pixel* pixels = nullptr;
};
