#pragma once
// Include MagickWand through this header only: its own ImageView (a pixel iterator) and
// ResampleFilter (a filter type), which no code here uses, are renamed so they do not clash
// with ours.
#define ImageView MagickImageView
#define ResampleFilter MagickResampleFilter
#include <wand/MagickWand.h>
#undef ResampleFilter
#undef ImageView

#include <memory>

#include "imaging/lib/image.h"

// ImageMagick through MagickWand: every call of the library and of the engine on it goes
// through here. The environment is started on first use or by the library's start-up and
// stopped by its shut-down; a use after the shut-down starts it again.
void magick_wand_start();
void magick_wand_stop();

struct WandDestroy {
    void operator()(MagickWand* wand) const noexcept { DestroyMagickWand(wand); }
};
using WandPtr = std::unique_ptr<MagickWand, WandDestroy>;

// A new, empty wand, the environment started first.
WandPtr new_wand();

// Makes the wand's image from an RGBA picture of 8-bit (4 bytes per pixel) or 16-bit (8 bytes
// per pixel) channels; rows may lie apart. True only when the library takes the picture.
bool constitute_rgba(MagickWand* wand, const ImageView& image);
// Copies the wand's image from its top-left corner, image.width x image.height, back into the
// picture in the same form. True only on success.
bool export_rgba(MagickWand* wand, const ImageView& image);
