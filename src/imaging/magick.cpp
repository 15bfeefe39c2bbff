/*
 * Runs ImageMagick on engine pixels: each call loads an image view into a fresh wand, applies one
 * library operation, and exports back to a view only when the loading and the operation both
 * succeed.
 */
#include "imaging/magick.h"

#include "imaging/lib/magick_wand.h"
#include "layers/pixel_exchange.h"

void blur_current_layer()
{
    LayerSlot* slot = current_layer();
    if (!slot)
        return;
    const Extent ext = walkable_extent(*slot);
    // Walks only the extent but strides by the slot's full width of 64-bit pixels, so each row
    // starts where the layer's own row does.
    const ImageView layer{reinterpret_cast<uint8_t*>(slot->pixels), ext.width, ext.height, int32_t(sizeof(Rgba64Pixel)),
                          int64_t(slot->width) * int64_t(sizeof(Rgba64Pixel))};
    if (!layer.valid())
        return;
    WandPtr wand = new_wand();
    if (constitute_rgba(wand.get(), layer) && MagickGaussianBlurImage(wand.get(), 5.0, 5.0) == MagickTrue)
        export_rgba(wand.get(), layer);
}

bool magick_resize(const ImageView& source, const ImageView& destination, bool adaptive)
{
    WandPtr wand = new_wand();
    if (!constitute_rgba(wand.get(), source))
        return false;
    const auto w = size_t(destination.width), h = size_t(destination.height);
    const MagickBooleanType done =
        adaptive ? MagickAdaptiveResizeImage(wand.get(), w, h) : MagickResizeImage(wand.get(), w, h, MitchellFilter, 1.0);
    return done == MagickTrue && export_rgba(wand.get(), destination);
}
