#include "imaging/lib/png_codec.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMessageBytes = 256;

// libpng reports errors by longjmp: the handler keeps the text in the buffer libpng carries
// for us, then jumps back into write_png_rows.
void on_png_error(png_structp png, png_const_charp text)
{
    auto* message = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(message, kMessageBytes, "%s", text ? text : "libpng error");
    png_longjmp(png, 1);
}

// Warnings (e.g. about a chunk libpng fixed up) do not fail the write and are not printed.
void on_png_warning(png_structp, png_const_charp) {}

struct PngForm {
    int colourType;
    int bitDepth;
};

// The whole libpng session. The longjmp target lives here, and this frame holds nothing with a
// destructor: every C++ object (the 16-bit row scratch) belongs to the caller.
bool write_png_rows(FILE* file, const ImageView& image, PngForm form, uint32_t pixelsPerMetre, uint8_t* scratch,
                    char* message)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(message, kMessageBytes, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(message, kMessageBytes, "libpng could not start");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), form.bitDepth, form.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pixelsPerMetre > 0)
        png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    const int32_t samples = image.width * 4;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.row(y);
        if (form.bitDepth == 16) {
            for (int32_t i = 0; i < samples; ++i) {
                uint16_t v;
                std::memcpy(&v, row + 2 * i, 2);
                scratch[2 * i] = uint8_t(v >> 8);
                scratch[2 * i + 1] = uint8_t(v);
            }
            row = scratch;
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool png_form(int32_t bytesPerPixel, PngForm& form)
{
    switch (bytesPerPixel) {
    case 1:
        form = {PNG_COLOR_TYPE_GRAY, 8};
        return true;
    case 3:
        form = {PNG_COLOR_TYPE_RGB, 8};
        return true;
    case 4:
        form = {PNG_COLOR_TYPE_RGB_ALPHA, 8};
        return true;
    case 8:
        form = {PNG_COLOR_TYPE_RGB_ALPHA, 16};
        return true;
    default:
        return false;
    }
}

bool fail(std::string* message, const char* text)
{
    if (message)
        *message = text;
    return false;
}

} // namespace

uint32_t png_pixels_per_metre(double dotsPerInch)
{
    if (!(dotsPerInch > 0) || dotsPerInch > 1e6)
        return 0;
    return uint32_t(std::lround(dotsPerInch / 0.0254));
}

bool write_png(const char* path, const ImageView& image, uint32_t pixelsPerMetre, std::string* message)
{
    PngForm form{};
    if (!path || !*path)
        return fail(message, "no file name");
    if (!image.valid() || !png_form(image.bytesPerPixel, form))
        return fail(message, "not a picture PNG can hold");
    // pHYs values are 31-bit.
    if (pixelsPerMetre > PNG_UINT_31_MAX)
        return fail(message, "physical size out of range");
    std::vector<uint8_t> scratch(form.bitDepth == 16 ? size_t(image.width) * 8 : 0);
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return fail(message, std::strerror(errno));
    char text[kMessageBytes] = {};
    bool written = write_png_rows(file, image, form, pixelsPerMetre, scratch.data(), text);
    if (std::fclose(file) != 0 && written) {
        written = false;
        std::snprintf(text, sizeof text, "%s", std::strerror(errno));
    }
    if (written)
        return true;
    // Only a regular file is removed: a path like a device stays as it was.
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path);
    return fail(message, text);
}
