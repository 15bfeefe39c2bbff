/*
 * Reads and writes PNG through libpng. Decoding feeds libpng from an in-memory span, sets
 * transforms toward 8-bit RGBA and reads rows straight into the caller's Rgba32Pixel storage;
 * png_file_info reads only the header and pHYs. Writing wraps one libpng session as a LineWriter,
 * used row by row by start_png_writer and for whole views by write_png (to a pending file) and
 * encode_png (to memory). libpng reports errors by longjmp, so each call sits behind its own
 * setjmp and the text is kept in a buffer for the caller.
 */
#include "imaging/lib/png_codec.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {

// Size of PngWriteJob's message and the bound on_png_error writes to; the handler gets only a
// char*, so the two must agree.
constexpr size_t kMessageBytes = 256;

// libpng reports errors by longjmp: the handler keeps the text in the buffer libpng carries
// for us, then jumps back into the call that was running.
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

// 1 byte maps to grey, 3 to RGB, 4 to RGBA, all 8-bit, and 8 to 16-bit RGBA; other sizes return
// false and leave form untouched.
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

// The negated test also turns away NaN. Example: 300 dpi / 0.0254 = 11811.02, rounded to 11811; 0
// means no resolution.
uint32_t png_pixels_per_metre(double dotsPerInch)
{
    if (!(dotsPerInch > 0) || dotsPerInch > 1e6)
        return 0;
    return uint32_t(std::lround(dotsPerInch / 0.0254));
}

// ---- Reading ----
// Every call into libpng sits in a function whose frame holds no C++ object; the message is
// kept in the job.

namespace {
struct PngJob {
    const uint8_t* data;
    size_t size;
    size_t pos;
    png_structp png;
    png_infop info;
    png_uint_32 width, height;
    char message[128];
};

// The error pointer is the PngJob, so the text lands in job->message before the jump back to the
// pending setjmp.
void png_fail(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// pos never passes size, so size - pos cannot wrap; a short input raises a libpng error that
// png_fail turns into a jump.
void png_read_bytes(png_structp png, png_bytep out, size_t count)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (count > job->size - job->pos)
        png_error(png, "truncated PNG data");
    std::memcpy(out, job->data + job->pos, count);
    job->pos += count;
}

// Reads the header and sets the transforms that give 8-bit RGBA; false with the message kept.
bool png_read_header(PngJob* job)
{
    // setjmp lives in this frame because a longjmp past a frame holding objects with destructors
    // is undefined.
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_read_fn(job->png, job, png_read_bytes);
    // Sides above kMaxReadSide are refused, and one chunk may allocate at most 64 MiB.
    png_set_user_limits(job->png, kMaxReadSide, kMaxReadSide);
    png_set_chunk_malloc_max(job->png, 64u << 20);
    png_read_info(job->png, job->info);
    job->width = png_get_image_width(job->png, job->info);
    job->height = png_get_image_height(job->png, job->info);
    // Palette and low-depth grey expand to 8 bits, 16-bit samples drop to 8, grey becomes RGB and
    // an 0xFF alpha is added when none exists; interlace handling lets one png_read_image return
    // finished rows. png_read_update_info must come last so rowbytes reflects all of this.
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
    // A missing pHYs gives unit -1, which png_file_info never treats as metres; only the x density
    // is kept.
    if (png_get_pHYs(job->png, job->info, &x, &y, unit) == 0)
        *unit = -1;
    *ppm = x;
    return true;
}

struct PngReader {
    PngJob job{};
    explicit PngReader(ByteSpan bytes)
    {
        job.data = bytes.data();
        job.size = bytes.size();
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_fail, png_quiet);
        job.info = job.png ? png_create_info_struct(job.png) : nullptr;
        // Generic text first, so failures libpng never reports, such as a failed create or the
        // row-size check, still carry a message.
        std::snprintf(job.message, sizeof job.message, "bad PNG data");
    }
    ~PngReader() { png_destroy_read_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr, nullptr); }
    bool ready() const { return job.png && job.info; }
};
} // namespace

bool decode_png_into(ByteSpan bytes, const PictureRoom& room, int32_t& width, int32_t& height, std::string& error)
{
    PngReader reader(bytes);
    if (!reader.ready() || !png_read_header(&reader.job) ||
        png_get_rowbytes(reader.job.png, reader.job.info) != size_t(reader.job.width) * 4) {
        error = reader.job.message;
        return false;
    }
    Rgba32Pixel* pixels = picture_room(room, reader.job.width, reader.job.height, "PNG", error);
    if (!pixels)
        return false;
    const int32_t w = int32_t(reader.job.width), h = int32_t(reader.job.height);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(pixels + size_t(y) * size_t(w));
    // The row-pointer vector lives in this frame, so the read itself happens in png_read_rows;
    // width and height change only on success.
    if (!png_read_rows(&reader.job, rows.data())) {
        error = reader.job.message;
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool decode_png(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    // Decoding into a local picture means image keeps its contents when decoding fails.
    RgbaImage picture;
    int32_t width = 0, height = 0;
    if (!decode_png_into(bytes, room_in(picture), width, height, error))
        return false;
    image = std::move(picture);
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
    // Only a metre-based pHYs with positive density sets resolution; otherwise those fields of
    // info stay as they were.
    if (unit == PNG_RESOLUTION_METER && ppm > 0) {
        info.resolution = ppm;
        info.unit = kPerMetre;
    }
    return true;
}

// ---- Writing ----
// Each call into libpng has its own setjmp in a frame without C++ objects.

namespace {
struct PngWriteJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[kMessageBytes] = "libpng could not start";
};

bool png_write_start(PngWriteJob* job, FILE* file, int32_t width, int32_t height, PngForm form, uint32_t ppm)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_init_io(job->png, file);
    png_set_IHDR(job->png, job->info, png_uint_32(width), png_uint_32(height), form.bitDepth, form.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(job->png, 6);
    // pHYs is written only for a positive density, the same on both axes.
    if (ppm > 0)
        png_set_pHYs(job->png, job->info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(job->png, job->info);
    return true;
}

bool png_write_one_row(PngWriteJob* job, const uint8_t* row)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_write_row(job->png, row);
    return true;
}

bool png_write_finish(PngWriteJob* job)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_write_end(job->png, nullptr);
    return true;
}

// The one libpng write session, as a row writer: the page saves feed it row by row, write_png
// a whole picture. 16-bit samples arrive in the host's byte order and go out big-endian.
bool start_png_rows(LineWriter& writer, PngForm form, uint32_t ppm, std::string& error)
{
    // The deleter destroys the libpng structures: on a failed setup the last reference drops at
    // return; on success writer.codec keeps the session alive.
    auto job = std::shared_ptr<PngWriteJob>(new PngWriteJob, [](PngWriteJob* j) {
        if (j->png)
            png_destroy_write_struct(&j->png, j->info ? &j->info : nullptr);
        delete j;
    });
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job->message, on_png_error, on_png_warning);
    job->info = job->png ? png_create_info_struct(job->png) : nullptr;
    const WriteSettings& s = writer.settings;
    if (!job->info || !png_write_start(job.get(), writer.file, s.width, s.height, form, ppm)) {
        error = job->message;
        return false;
    }
    writer.codec = job;
    // 16-bit pictures get a scratch row of width x 8 bytes; a non-empty scratch is what tells put
    // to swap bytes.
    if (form.bitDepth == 16)
        writer.scratch.assign(size_t(s.width) * 8, 0);
    // put and finish hold a raw pointer, valid only while writer.codec owns the job.
    writer.put = [job = job.get()](LineWriter& w, const uint8_t* row, std::string& e) {
        if (!w.scratch.empty()) {
            // memcpy reads each sample without needing alignment; it goes out high byte first, so
            // 0x1234 becomes 0x12, 0x34.
            for (size_t i = 0; i < w.scratch.size(); i += 2) {
                uint16_t v;
                std::memcpy(&v, row + i, 2);
                w.scratch[i] = uint8_t(v >> 8);
                w.scratch[i + 1] = uint8_t(v);
            }
            row = w.scratch.data();
        }
        if (png_write_one_row(job, row))
            return true;
        e = job->message;
        return false;
    };
    writer.finish = [job = job.get()](LineWriter&, std::string& e) {
        if (png_write_finish(job))
            return true;
        e = job->message;
        return false;
    };
    return true;
}
} // namespace

bool start_png_writer(LineWriter& writer, std::string& error)
{
    PngForm form{};
    png_form(writer.settings.bytesPerPixel, form);
    return start_png_rows(writer, form, dpi_to_pixels_per_metre(writer.settings.dpi), error);
}

namespace {
// Drives the same row writer the page saves use: start, one write_line per row, then finish.
bool write_png_file(FILE* file, const ImageView& image, PngForm form, uint32_t ppm, std::string& error)
{
    LineWriter writer;
    writer.file = file;
    writer.settings = {image.width, image.height, image.bytesPerPixel, 0, 0};
    if (!start_png_rows(writer, form, ppm, error))
        return false;
    for (int32_t y = 0; y < image.height; ++y)
        if (!write_line(writer, image.row(y), error))
            return false;
    return finish_line_writer(writer, error);
}
} // namespace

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
    // Written beside the destination and renamed over it when whole: a failure keeps the old file.
    std::string error;
    PendingFile pending;
    // Open, write and commit run in order and stop at the first failure, leaving that step's text
    // in error.
    if (open_pending_file(path, pending, error) && write_png_file(pending.file, image, form, pixelsPerMetre, error) &&
        commit_pending_file(pending, error))
        return true;
    return fail(message, error.c_str());
}

bool encode_png(const ImageView& image, std::vector<uint8_t>& out)
{
    PngForm form{};
    if (!image.valid() || !png_form(image.bytesPerPixel, form))
        return false;
    char* data = nullptr;
    size_t size = 0;
    // A POSIX memory stream; 0 pixels per metre means no pHYs chunk.
    FILE* memory = open_memstream(&data, &size);
    if (!memory)
        return false;
    std::string error;
    const bool written = write_png_file(memory, image, form, 0, error);
    // fclose settles data and size, so they are read only after it; the buffer is freed whether or
    // not writing succeeded.
    fclose(memory);
    if (written)
        out.assign(data, data + size);
    free(data);
    return written;
}
