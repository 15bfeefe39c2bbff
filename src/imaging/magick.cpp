#include "imaging/magick.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/engine_state.h"

namespace {
bool g_started = false;

// A wand that is destroyed however the operation ends.
struct Wand {
    MagickWand* wand = NewMagickWand();
    ~Wand() { DestroyMagickWand(wand); }
};
} // namespace

void magick_start()
{
    if (g_started)
        return;
    MagickWandGenesis();
    g_started = true;
}

void magick_stop()
{
    if (!g_started)
        return;
    MagickWandTerminus();
    g_started = false;
}

void blur_current_layer()
{
    auto& e = engine();
    LayerSlot* slot = e.layers.current;
    if (!slot || !slot->pixels)
        return;
    const Extent ext = walkable_extent(*slot);
    if (ext.width == 0 || ext.height == 0)
        return;
    magick_start();
    // The library wants packed rows; a layer wider than the canvas is gathered first.
    const bool packed = ext.width == slot->width;
    std::vector<Rgba64Pixel> gathered;
    Rgba64Pixel* pixels = slot->pixels;
    if (!packed) {
        gathered.resize(size_t(ext.width) * ext.height);
        for (int32_t y = 0; y < ext.height; ++y)
            std::copy_n(slot->pixels + int64_t(y) * slot->width, ext.width, gathered.data() + int64_t(y) * ext.width);
        pixels = gathered.data();
    }
    Wand w;
    if (MagickConstituteImage(w.wand, ext.width, ext.height, "RGBA", ShortPixel, pixels) != MagickTrue)
        return;
    if (MagickGaussianBlurImage(w.wand, 5.0, 5.0) != MagickTrue)
        return;
    if (MagickExportImagePixels(w.wand, 0, 0, ext.width, ext.height, "RGBA", ShortPixel, pixels) != MagickTrue)
        return;
    if (!packed)
        for (int32_t y = 0; y < ext.height; ++y)
            std::copy_n(gathered.data() + int64_t(y) * ext.width, ext.width, slot->pixels + int64_t(y) * slot->width);
}
