/*
 * Starts and stops the MagickWand environment and moves RGBA pictures into and out of a wand. The
 * pixel size picks the library's storage type: 4 bytes means 8-bit channels and 8 bytes means
 * 16-bit channels, and any other size is refused. Packed pictures are handed to the library
 * directly. Pictures whose rows lie apart are gathered into, or scattered from, a packed
 * temporary. new_wand starts the environment itself, so a wand can be made before any explicit
 * start-up.
 */
#include "imaging/lib/magick_wand.h"

#include <cstring>
#include <vector>

namespace {
// The library's storage type for a pixel size, or UndefinedPixel for a form it is not given.
StorageType storage_of(const ImageView& image)
{
    switch (image.bytesPerPixel) {
    case 4:
        return CharPixel;
    case 8:
        return ShortPixel;
    default:
        return UndefinedPixel;
    }
}

// A 100-pixel row of 4 bytes each counts as packed only with a stride of exactly 400.
bool packed(const ImageView& image) { return image.stride == int64_t(image.width) * image.bytesPerPixel; }

size_t row_bytes(const ImageView& image) { return size_t(image.width) * size_t(image.bytesPerPixel); }

// The library takes and gives packed rows: pictures whose rows lie apart pass through a copy.
std::vector<uint8_t> gathered(const ImageView& image)
{
    std::vector<uint8_t> rows(row_bytes(image) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(rows.data() + row_bytes(image) * size_t(y), image.row(y), row_bytes(image));
    return rows;
}

void scatter(const std::vector<uint8_t>& rows, const ImageView& image)
{
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(image.row(y), rows.data() + row_bytes(image) * size_t(y), row_bytes(image));
}
} // namespace

void magick_wand_start()
{
    // The check keeps repeated starts from running Genesis twice. After a stop, the check fails
    // again, so the next start restarts the environment.
    if (IsMagickWandInstantiated() != MagickTrue)
        MagickWandGenesis();
}

void magick_wand_stop()
{
    if (IsMagickWandInstantiated() == MagickTrue)
        MagickWandTerminus();
}

WandPtr new_wand()
{
    magick_wand_start();
    return WandPtr(NewMagickWand());
}

bool constitute_rgba(MagickWand* wand, const ImageView& image)
{
    const StorageType storage = storage_of(image);
    if (!wand || !image.valid() || storage == UndefinedPixel)
        return false;
    const auto constitute = [&](const void* pixels) {
        return MagickConstituteImage(wand, size_t(image.width), size_t(image.height), "RGBA", storage, pixels) == MagickTrue;
    };
    // The gathered temporary lives until the end of the full expression, so its data stays valid
    // for the whole library call.
    return packed(image) ? constitute(image.pixels) : constitute(gathered(image).data());
}

bool export_rgba(MagickWand* wand, const ImageView& image)
{
    const StorageType storage = storage_of(image);
    if (!wand || !image.valid() || storage == UndefinedPixel)
        return false;
    const auto export_into = [&](void* pixels) {
        return MagickExportImagePixels(wand, 0, 0, size_t(image.width), size_t(image.height), "RGBA", storage, pixels) == MagickTrue;
    };
    if (packed(image))
        return export_into(image.pixels);
    // The export goes to a packed temporary first, so a failed export leaves the picture
    // untouched.
    std::vector<uint8_t> rows(row_bytes(image) * size_t(image.height));
    if (!export_into(rows.data()))
        return false;
    scatter(rows, image);
    return true;
}
