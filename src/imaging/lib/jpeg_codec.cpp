// JPEG through libjpeg-turbo's classic interface. Its errors end in longjmp, so calls into it
// happen only in functions whose frames hold no C++ object; the message is kept in the job.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {
// Progressive files may hold any number of scans, each a full pass over the picture.
constexpr int kMaxScans = 100;

// Holds everything the libjpeg handlers reach through client_data: the decoder, its error and
// progress managers, the jump target, the last message, and whether the decoder exists, so the
// owner knows whether to destroy it. It is a plain struct, so a jump out of libjpeg skips no
// destructor.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool created;
};

// Replaces libjpeg's exit on error: it keeps a message (a fixed one when input runs out) and jumps
// back to the setjmp of whichever helper made the call, never returning.
void jpeg_fail(j_common_ptr cinfo)
{
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JERR_INPUT_EOF)
        std::snprintf(job->message, sizeof job->message, "truncated JPEG data");
    else
        cinfo->err->format_message(cinfo, job->message);
    longjmp(job->jump, 1);
}

// A file that ends early is an error here, not a grey picture.
void jpeg_warn(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings and the rest are trace messages; only the premature-end warning
    // is raised to an error, and every other message is dropped.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        jpeg_fail(cinfo);
}

// libjpeg calls this monitor as decoding proceeds; once the input reaches scan 101, it aborts with
// its own message.
void jpeg_count_scans(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        d->err->msg_code = JERR_BAD_PROGRESSION;
        std::snprintf(reinterpret_cast<JpegJob*>(cinfo->client_data)->message, JMSG_LENGTH_MAX, "too many JPEG scans");
        longjmp(reinterpret_cast<JpegJob*>(cinfo->client_data)->jump, 1);
    }
}

bool jpeg_open(JpegJob* job, const uint8_t* data, size_t size)
{
    // The handlers are set before the decoder is created, so a failure inside creation also lands
    // at the setjmp below.
    job->cinfo.err = jpeg_std_error(&job->err);
    job->err.error_exit = jpeg_fail;
    job->err.emit_message = jpeg_warn;
    job->cinfo.client_data = job;
    // Each helper arms the jump again, because a jmp_buf can only be used while the function that
    // set it is still running.
    if (setjmp(job->jump))
        return false;
    jpeg_create_decompress(&job->cinfo);
    // Set only after creation succeeds, so a failed create is never destroyed.
    job->created = true;
    job->progress.progress_monitor = jpeg_count_scans;
    job->cinfo.progress = &job->progress;
    // Caps libjpeg's working memory at 1024 MiB.
    job->cinfo.mem->max_memory_to_use = 1024L << 20;
    jpeg_mem_src(&job->cinfo, data, (unsigned long)size);
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 14, 0);
    jpeg_read_header(&job->cinfo, TRUE);
    return true;
}

// Colour comes out as RGBA; CMYK and YCCK come out as CMYK and are converted row by row.
bool jpeg_start(JpegJob* job)
{
    if (setjmp(job->jump))
        return false;
    const J_COLOR_SPACE in = job->cinfo.jpeg_color_space;
    // Both output forms are 4 bytes a pixel, so the rows have the same layout whichever path is
    // taken.
    job->cinfo.out_color_space = in == JCS_CMYK || in == JCS_YCCK ? JCS_CMYK : JCS_EXT_RGBA;
    job->cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&job->cinfo);
    return true;
}

bool jpeg_read_rows(JpegJob* job, uint8_t* pixels, size_t stride)
{
    if (setjmp(job->jump))
        return false;
    const bool cmyk = job->cinfo.out_color_space == JCS_CMYK;
    // Adobe writes CMYK inverted (255 is no ink); others write ink amounts.
    const bool inverted = job->cinfo.saw_Adobe_marker;
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        // Each scanline goes to the row of its own number, so rows land in order from the top.
        uint8_t* row = pixels + size_t(job->cinfo.output_scanline) * stride;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&job->cinfo, rows, 1);
        if (!cmyk)
            continue;
        for (JDIMENSION x = 0; x < job->cinfo.output_width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            // Turns ink amounts into the inverted form, where 255 means no ink, so one formula
            // serves both kinds of file.
            if (!inverted) {
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            }
            // Each channel is scaled by the inverted black with rounding: c = 255 and k = 128 give
            // (32640 + 127) / 255 = 128.
            p[0] = uint8_t((c * k + 127) / 255);
            p[1] = uint8_t((m * k + 127) / 255);
            p[2] = uint8_t((y * k + 127) / 255);
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&job->cinfo);
    return true;
}

// Owns the job for the decoding functions' frames and destroys the decoder, if it was created, on
// every return path.
struct JpegReader {
    JpegJob job{};
    ~JpegReader()
    {
        if (job.created)
            jpeg_destroy_decompress(&job.cinfo);
    }
};
} // namespace

bool decode_jpeg_into(ByteSpan bytes, const PictureRoom& room, int32_t& width, int32_t& height, std::string& error)
{
    JpegReader reader;
    JpegJob* job = &reader.job;
    if (!jpeg_open(job, bytes.data(), bytes.size())) {
        error = job->message;
        return false;
    }
    const int32_t w = int32_t(job->cinfo.image_width), h = int32_t(job->cinfo.image_height);
    // Storage for the header's size is obtained before any pixel is decoded; with none, the
    // function returns false and leaves error to picture_room.
    Rgba32Pixel* pixels = picture_room(room, job->cinfo.image_width, job->cinfo.image_height, "JPEG", error);
    if (!pixels)
        return false;
    if (!jpeg_start(job) || !jpeg_read_rows(job, reinterpret_cast<uint8_t*>(pixels), size_t(w) * 4)) {
        error = job->message;
        return false;
    }
    // The sizes are handed out only once every row has been read.
    width = w;
    height = h;
    return true;
}

bool decode_jpeg(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    RgbaImage picture;
    int32_t width = 0, height = 0;
    if (!decode_jpeg_into(bytes, room_in(picture), width, height, error))
        return false;
    // Decoded into a local picture, so image stays as it was on failure.
    image = std::move(picture);
    return true;
}

bool jpeg_file_info(ByteSpan bytes, PictureInfo& info)
{
    JpegReader reader;
    // Reads the header only; no pixel is decoded.
    if (!jpeg_open(&reader.job, bytes.data(), bytes.size()))
        return false;
    const jpeg_decompress_struct& c = reader.job.cinfo;
    info.width = int32_t(c.image_width);
    info.height = int32_t(c.image_height);
    // Density unit 1 is per inch and 2 is per centimetre; without a JFIF marker, with unit 0 or
    // with a zero density, resolution and unit keep their previous values.
    if (c.saw_JFIF_marker && (c.density_unit == 1 || c.density_unit == 2) && c.X_density > 0) {
        info.resolution = c.X_density;
        info.unit = c.density_unit == 1 ? kPerInch : kPerCentimetre;
    }
    return true;
}

// ---- Row writer ----

namespace {
// The encoder's counterpart of JpegJob, without a progress monitor.
struct JpegWriteJob {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool created;
};

void jpeg_write_fail(j_common_ptr cinfo)
{
    auto* job = reinterpret_cast<JpegWriteJob*>(cinfo->client_data);
    cinfo->err->format_message(cinfo, job->message);
    longjmp(job->jump, 1);
}

// No chroma subsampling, the accurate integer transform, no smoothing; the JFIF density in dots
// per inch when one is given.
bool jpeg_write_start(JpegWriteJob* job, FILE* file, int32_t width, int32_t height, int32_t quality, int32_t dpi)
{
    job->cinfo.err = jpeg_std_error(&job->err);
    job->err.error_exit = jpeg_write_fail;
    job->cinfo.client_data = job;
    if (setjmp(job->jump))
        return false;
    jpeg_create_compress(&job->cinfo);
    job->created = true;
    jpeg_stdio_dest(&job->cinfo, file);
    job->cinfo.image_width = JDIMENSION(width);
    job->cinfo.image_height = JDIMENSION(height);
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    // The defaults come first because they reset fields; TRUE limits the quantisation tables to
    // baseline values.
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_quality(&job->cinfo, quality, TRUE);
    job->cinfo.dct_method = JDCT_ISLOW;
    job->cinfo.smoothing_factor = 0;
    // Every component gets sampling factors of 1, so chroma is stored at full resolution.
    for (int i = 0; i < job->cinfo.num_components; ++i)
        job->cinfo.comp_info[i].h_samp_factor = job->cinfo.comp_info[i].v_samp_factor = 1;
    // The JFIF density fields are 16 bits, so a dpi above 65535 is left out.
    if (dpi > 0 && dpi <= 65535) {
        job->cinfo.density_unit = 1;
        job->cinfo.X_density = job->cinfo.Y_density = UINT16(dpi);
    }
    jpeg_start_compress(&job->cinfo, TRUE);
    return true;
}

bool jpeg_write_row(JpegWriteJob* job, const uint8_t* row)
{
    if (setjmp(job->jump))
        return false;
    // libjpeg's row type is not const; the row is only read.
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
    jpeg_write_scanlines(&job->cinfo, rows, 1);
    return true;
}

bool jpeg_write_finish(JpegWriteJob* job)
{
    if (setjmp(job->jump))
        return false;
    jpeg_finish_compress(&job->cinfo);
    return true;
}
} // namespace

bool start_jpeg_writer(LineWriter& writer, std::string& error)
{
    // The deleter destroys the compressor only if it was created, then frees the job; on a failed
    // start, the job is freed when this pointer goes.
    auto job = std::shared_ptr<JpegWriteJob>(new JpegWriteJob{}, [](JpegWriteJob* j) {
        if (j->created)
            jpeg_destroy_compress(&j->cinfo);
        delete j;
    });
    const WriteSettings& s = writer.settings;
    // Example: a quality of 0 is written as 1, and 120 as 100.
    const int32_t quality = std::clamp(s.jpegQuality, 1, 100);
    if (!jpeg_write_start(job.get(), writer.file, s.width, s.height, quality, s.dpi)) {
        error = job->message;
        return false;
    }
    // The writer keeps the job alive through codec, so the callbacks can capture a raw pointer to
    // it.
    writer.codec = job;
    writer.put = [job = job.get()](LineWriter&, const uint8_t* row, std::string& e) {
        if (jpeg_write_row(job, row))
            return true;
        e = job->message;
        return false;
    };
    writer.finish = [job = job.get()](LineWriter&, std::string& e) {
        if (jpeg_write_finish(job))
            return true;
        e = job->message;
        return false;
    };
    return true;
}
