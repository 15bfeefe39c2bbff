#include "imaging/lib/read_image.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "imaging/lib/magick_wand.h"

bool read_image_rgba(const char* path, RgbaImage& image)
{
    if (!path)
        return false;
    // The file is opened here and handed over as a stream, so a path is only ever a path:
    // the library's "format:name" prefixes and frame selectors do not apply.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    WandPtr wand = new_wand();
    if (!wand)
        return false;
    // The size is checked from the file's header before any pixel is decoded.
    if (MagickPingImageFile(wand.get(), file.get()) != MagickTrue)
        return false;
    MagickSetFirstIterator(wand.get());
    const size_t w = MagickGetImageWidth(wand.get()), h = MagickGetImageHeight(wand.get());
    if (w == 0 || h == 0 || w > size_t(kMaxReadSide) || h > size_t(kMaxReadSide) || int64_t(w * h) > kMaxReadPixels)
        return false;
    ClearMagickWand(wand.get());
    std::rewind(file.get());
    if (MagickReadImageFile(wand.get(), file.get()) != MagickTrue)
        return false;
    MagickSetFirstIterator(wand.get());
    if (MagickGetImageWidth(wand.get()) != w || MagickGetImageHeight(wand.get()) != h)
        return false;
    RgbaImage read;
    read.width = int32_t(w);
    read.height = int32_t(h);
    read.pixels.resize(w * h);
    if (!export_rgba(wand.get(), packed_image(read.pixels.data(), read.width, read.height, sizeof(Rgba32Pixel))))
        return false;
    image = std::move(read);
    return true;
}
