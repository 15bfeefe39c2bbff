// PNG through libpng. libpng reports errors by longjmp, so every call into it happens in a
// function whose frame holds no C++ object, and the message is kept in the job.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "imaging/lib/codecs.h"

namespace {
// Reached from libpng's callbacks through the error and io pointers. It has only plain fields and
// a fixed char buffer, so nothing needs destroying when libpng longjmps past a frame.
struct PngJob {
    const uint8_t* data;
    size_t size;
    size_t pos;
    png_structp png;
    png_infop info;
    png_uint_32 width, height;
    char message[128];
};

// Keeps libpng's text, cut to 127 characters, in the job, then jumps back to the setjmp of
// whichever read function is running.
void png_fail(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, size_t count)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // Compared against what is left rather than as pos + count, so a huge count cannot wrap, and
    // pos never passes size.
    if (count > job->size - job->pos)
        png_error(png, "truncated PNG data");
    std::memcpy(out, job->data + job->pos, count);
    job->pos += count;
}

// Reads the header and sets the transforms that give 8-bit RGBA; false with the message kept.
bool png_read_header(PngJob* job)
{
    // Nonzero when png_fail jumps back here; the message is already in the job.
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_read_fn(job->png, job, png_read_bytes);
    png_set_user_limits(job->png, kMaxReadSide, kMaxReadSide);
    png_set_chunk_malloc_max(job->png, 64u << 20);
    png_read_info(job->png, job->info);
    job->width = png_get_image_width(job->png, job->info);
    job->height = png_get_image_height(job->png, job->info);
    // Palettes, low-bit grey and tRNS expand to 8-bit channels, 16-bit samples drop to 8, grey
    // becomes RGB, and a 0xFF alpha fills in where none exists. With interlace handling,
    // png_read_image returns whole rows, and png_read_update_info makes the row size reflect all
    // of this.
    png_set_expand(job->png);
    png_set_strip_16(job->png);
    png_set_gray_to_rgb(job->png);
    png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    return true;
}

bool png_read_rows(PngJob* job, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_read_image(job->png, rows);
    return true;
}

// Header only, with no transforms, for size and resolution. The unit is set to -1 when there is no
// pHYs chunk, and only the horizontal value is returned.
bool png_read_header_info(PngJob* job, png_uint_32* ppm, int* unit)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_read_fn(job->png, job, png_read_bytes);
    png_set_user_limits(job->png, kMaxReadSide, kMaxReadSide);
    png_read_info(job->png, job->info);
    job->width = png_get_image_width(job->png, job->info);
    job->height = png_get_image_height(job->png, job->info);
    png_uint_32 x = 0, y = 0;
    if (png_get_pHYs(job->png, job->info, &x, &y, unit) == 0)
        *unit = -1;
    *ppm = x;
    return true;
}

// libpng keeps &job as its error pointer, so a reader must stay where it was built.
struct PngReader {
    PngJob job{};
    explicit PngReader(ByteSpan bytes)
    {
        job.data = bytes.data();
        job.size = bytes.size();
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_fail, png_quiet);
        job.info = job.png ? png_create_info_struct(job.png) : nullptr;
        // Default text for failures that libpng does not report, such as the row-size check in
        // decode_png.
        std::snprintf(job.message, sizeof job.message, "bad PNG data");
    }
    ~PngReader() { png_destroy_read_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr, nullptr); }
    bool ready() const { return job.png && job.info; }
};
} // namespace

bool decode_png(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    PngReader reader(bytes);
    if (!reader.ready() || !png_read_header(&reader.job) ||
        png_get_rowbytes(reader.job.png, reader.job.info) != size_t(reader.job.width) * 4) {
        error = reader.job.message;
        return false;
    }
    if (!start_picture(image, reader.job.width, reader.job.height, "PNG", error))
        return false;
    std::vector<png_bytep> rows(size_t(image.height));
    // Each pointer aims into the image's own pixel buffer, width pixels per row, so libpng writes
    // RGBA in place.
    for (int32_t y = 0; y < image.height; ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(image.pixels.data() + size_t(y) * size_t(image.width));
    if (!png_read_rows(&reader.job, rows.data())) {
        error = reader.job.message;
        return false;
    }
    return true;
}

bool png_file_info(ByteSpan bytes, PictureInfo& info)
{
    PngReader reader(bytes);
    png_uint_32 ppm = 0;
    int unit = -1;
    if (!reader.ready() || !png_read_header_info(&reader.job, &ppm, &unit))
        return false;
    info.width = int32_t(reader.job.width);
    info.height = int32_t(reader.job.height);
    // Only a positive per-metre value is reported; other units, or no pHYs, leave info's
    // resolution untouched.
    if (unit == PNG_RESOLUTION_METER && ppm > 0) {
        info.resolution = ppm;
        info.unit = kPerMetre;
    }
    return true;
}
