#include "imaging/lib/read_image.h"

#include <cctype>
#include <cstring>

#include "imaging/lib/image_source.h"
#include "imaging/lib/magick_wand.h"


namespace {
// The raster formats ImageMagick may be asked for by extension: camera raw and the formats our
// own readers know. Script, vector and text coders can read other files, so none is here.
constexpr const char* kMagickFormats[] = {
    "3FR", "ARW", "BMP", "CR2", "CRW", "DCR", "DNG", "ERF", "GIF", "JPEG", "JPG", "K25", "KDC", "MEF", "MRW", "NEF", "NRW",
    "ORF", "PAM", "PBM", "PCX", "PEF", "PGM", "PNG", "PNM", "PPM", "PSD", "RAF", "RW2", "RWL", "SR2", "SRF", "SRW",
    "TGA", "TIF", "TIFF", "WEBP", "X3F",
};

const char* format_for_type(FileType type)
{
    switch (type) {
    case FileType::Bmp: return "BMP";
    case FileType::Jpeg: return "JPEG";
    case FileType::Png: return "PNG";
    case FileType::Tiff: return "TIFF";
    case FileType::Psd: return "PSD";
    case FileType::Gif: return "GIF";
    case FileType::Pcx: return "PCX";
    case FileType::Tga: return "TGA";
    case FileType::WebP: return "WEBP";
    default: return nullptr;
    }
}

// The extension of a file name, upper-cased, when it is on the list.
std::string listed_extension(const char* fileName)
{
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    if (!dot || std::strchr(dot, '/'))
        return {};
    std::string ext;
    for (const char* p = dot + 1; *p && ext.size() < 8; ++p)
        ext += char(std::toupper(static_cast<unsigned char>(*p)));
    for (const char* f : kMagickFormats)
        if (ext == f)
            return ext;
    return {};
}
} // namespace

bool magick_decode(ByteSpan bytes, const char* fileName, RgbaImage& image, std::string& error)
{
    std::string format = listed_extension(fileName);
    if (format.empty() && format_for_type(guess_file_type(bytes)))
        format = format_for_type(guess_file_type(bytes));
    if (format.empty() || bytes.empty()) {
        error = "unknown file type";
        return false;
    }
    WandPtr wand = new_wand();
    if (!wand) {
        error = "out of memory";
        return false;
    }
    MagickSetResourceLimit(WidthResource, kMaxReadSide);
    MagickSetResourceLimit(HeightResource, kMaxReadSide);
    MagickSetResourceLimit(AreaResource, kMaxReadPixels);
    // The size is checked from the header before any pixel is decoded.
    MagickSetFormat(wand.get(), format.c_str());
    if (MagickPingImageBlob(wand.get(), bytes.data(), bytes.size()) != MagickTrue) {
        error = "unreadable " + format + " data";
        return false;
    }
    MagickSetFirstIterator(wand.get());
    const size_t w = MagickGetImageWidth(wand.get()), h = MagickGetImageHeight(wand.get());
    if (w == 0 || h == 0 || w > size_t(kMaxReadSide) || h > size_t(kMaxReadSide) || int64_t(w * h) > kMaxReadPixels) {
        error = "oversized " + format + " picture";
        return false;
    }
    ClearMagickWand(wand.get());
    MagickSetFormat(wand.get(), format.c_str());
    if (MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) != MagickTrue) {
        error = "unreadable " + format + " data";
        return false;
    }
    // After a read the wand stands on the last image (a layered file's top layer).
    MagickSetFirstIterator(wand.get());
    if (MagickGetImageWidth(wand.get()) != w || MagickGetImageHeight(wand.get()) != h) {
        error = "unreadable " + format + " data";
        return false;
    }
    RgbaImage read;
    read.width = int32_t(w);
    read.height = int32_t(h);
    read.pixels.resize(w * h);
    if (!export_rgba(wand.get(), packed_image(read.pixels.data(), read.width, read.height, sizeof(Rgba32Pixel)))) {
        error = "unreadable " + format + " data";
        return false;
    }
    image = std::move(read);
    return true;
}

bool read_image_rgba(const char* path, RgbaImage& image)
{
    ImageSource source;
    std::string error;
    if (!open_file_source(path, source))
        return false;
    // Formats our readers do not know (the portable any-maps, camera raw) go to ImageMagick.
    if (guess_file_type(source.bytes) == FileType::Unknown)
        return magick_decode(source.bytes, path, image, error);
    return decode_image(source.bytes, image, error);
}
