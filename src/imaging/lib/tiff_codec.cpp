// TIFF through libtiff, from memory, with a per-file error handler (the library's global one
// would print) and a cap on any single allocation the file can ask for.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {
constexpr size_t kTiffMessageBytes = 160;

struct TiffMemory {
    ByteSpan bytes;
    toff_t pos = 0;
    char message[kTiffMessageBytes] = "bad TIFF data";
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t count)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (count <= 0 || m->pos >= m->bytes.size())
        return 0;
    const size_t n = std::min<size_t>(size_t(count), m->bytes.size() - m->pos);
    std::memcpy(out, m->bytes.data() + m->pos, n);
    m->pos += n;
    return tmsize_t(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    const toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0;
    m->pos = base + offset;
    return m->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes.size(); }
int tiff_map(thandle_t h, void** base, toff_t* size)
{
    auto* m = static_cast<TiffMemory*>(h);
    *base = const_cast<uint8_t*>(m->bytes.data());
    *size = m->bytes.size();
    return 1;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char text[128];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(static_cast<char*>(user), kTiffMessageBytes, "TIFF (%s: %s)", module ? module : "", text);
    return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

TiffPtr open_tiff(TiffMemory& memory)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 30);
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, memory.message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, nullptr);
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &memory, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                  tiff_map, tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// 8- and 16-bit grey and RGB, with or without alpha, in upright contiguous strips: read as
// stored. Everything else goes through libtiff's RGBA reader.
bool direct_layout(TIFF* tif, uint16_t& samples, uint16_t& bits)
{
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || TIFFIsTiled(tif) || planar != PLANARCONFIG_CONTIG ||
        format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT || (bits != 8 && bits != 16))
        return false;
    return (photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2)) ||
           (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4));
}

bool associated_alpha(TIFF* tif)
{
    uint16_t count = 0;
    uint16_t* types = nullptr;
    return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &types) && count > 0 && types[0] == EXTRASAMPLE_ASSOCALPHA;
}

bool read_direct(TIFF* tif, RgbaImage& image, uint16_t samples, uint16_t bits)
{
    const size_t bytesPerSample = bits / 8;
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes != tmsize_t(size_t(image.width) * samples * bytesPerSample))
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    for (int32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0)
            return false;
        Rgba32Pixel* out = image.pixels.data() + size_t(y) * size_t(image.width);
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t v[4] = {};
            for (uint16_t s = 0; s < samples; ++s) {
                const uint8_t* sample = line.data() + (size_t(x) * samples + s) * bytesPerSample;
                // libtiff hands 16-bit samples over in the machine's byte order.
                v[s] = bits == 16 ? uint8_t(*reinterpret_cast<const uint16_t*>(sample) >> 8) : sample[0];
            }
            if (samples <= 2)
                out[x] = {{v[0], v[0], v[0], samples == 2 ? v[1] : uint8_t(255)}};
            else
                out[x] = {{v[0], v[1], v[2], samples == 4 ? v[3] : uint8_t(255)}};
        }
    }
    return true;
}

bool read_through_rgba(TIFF* tif, RgbaImage& image, TiffMemory& memory)
{
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) {
        std::snprintf(memory.message, sizeof memory.message, "unsupported TIFF layout (%.100s)", message);
        return false;
    }
    std::vector<uint32_t> raster(image.pixels.size());
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(image.width), uint32_t(image.height), raster.data(), ORIENTATION_TOPLEFT, 1))
        return false;
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t v = raster[i];
        image.pixels[i] = {{uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v)), uint8_t(TIFFGetA(v))}};
    }
    // The RGBA reader hands alpha back premultiplied, whatever the file held.
    unpremultiply(image);
    return true;
}
} // namespace

bool decode_tiff(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    TiffMemory memory{bytes};
    TiffPtr tif = open_tiff(memory);
    uint32_t width = 0, height = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
        error = memory.message;
        return false;
    }
    if (!start_picture(image, width, height, "TIFF", error))
        return false;
    uint16_t samples = 0, bits = 0;
    bool ok;
    if (direct_layout(tif.get(), samples, bits)) {
        ok = read_direct(tif.get(), image, samples, bits);
        if (ok && associated_alpha(tif.get()))
            unpremultiply(image);
    } else {
        ok = read_through_rgba(tif.get(), image, memory);
    }
    if (!ok)
        error = memory.message;
    return ok;
}

bool tiff_file_info(ByteSpan bytes, PictureInfo& info)
{
    TiffMemory memory{bytes};
    TiffPtr tif = open_tiff(memory);
    uint32_t width = 0, height = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return false;
    info.width = int32_t(std::min<uint32_t>(width, INT32_MAX));
    info.height = int32_t(std::min<uint32_t>(height, INT32_MAX));
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &resolution) && resolution > 0 &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        info.resolution = resolution;
        info.unit = unit == RESUNIT_INCH ? kPerInch : kPerCentimetre;
    }
    return true;
}

// ---- Row writer ----

namespace {
struct TiffFile {
    FILE* file;
    char message[kTiffMessageBytes] = "TIFF write failed";
};

tmsize_t tiff_file_read(thandle_t h, void* out, tmsize_t count)
{
    return tmsize_t(std::fread(out, 1, size_t(count), static_cast<TiffFile*>(h)->file));
}
tmsize_t tiff_file_write(thandle_t h, void* data, tmsize_t count)
{
    return tmsize_t(std::fwrite(data, 1, size_t(count), static_cast<TiffFile*>(h)->file));
}
toff_t tiff_file_seek(thandle_t h, toff_t offset, int whence)
{
    FILE* f = static_cast<TiffFile*>(h)->file;
    return fseeko(f, off_t(offset), whence) == 0 ? toff_t(ftello(f)) : toff_t(-1);
}
toff_t tiff_file_size(thandle_t h)
{
    FILE* f = static_cast<TiffFile*>(h)->file;
    const off_t here = ftello(f);
    fseeko(f, 0, SEEK_END);
    const off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return toff_t(size);
}
int tiff_no_map(thandle_t, void**, toff_t*) { return 0; }

struct TiffWriteJob {
    TiffFile target;
    TIFF* tif = nullptr;
};
} // namespace

// 8-bit RGB or RGBA with unassociated alpha, Deflate with the horizontal predictor, strips of
// about 8 KiB; the resolution in dots per inch.
bool start_tiff_writer(LineWriter& writer, std::string& error)
{
    auto job = std::shared_ptr<TiffWriteJob>(new TiffWriteJob{{writer.file}}, [](TiffWriteJob* j) {
        if (j->tif)
            TIFFClose(j->tif);
        delete j;
    });
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        error = "TIFF write failed";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, job->target.message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, nullptr);
    job->tif = TIFFClientOpenExt("page", "w", &job->target, tiff_file_read, tiff_file_write, tiff_file_seek, tiff_close,
                                 tiff_file_size, tiff_no_map, tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    TIFF* tif = job->tif;
    const WriteSettings& s = writer.settings;
    if (!tif) {
        error = job->target.message;
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.bytesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (s.bytesPerPixel == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (s.dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(s.dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(s.dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    writer.codec = job;
    writer.scratch.resize(size_t(s.width) * size_t(s.bytesPerPixel));
    // libtiff may change the row it is given (the predictor works in place): it gets a copy.
    writer.put = [job = job.get()](LineWriter& w, const uint8_t* row, std::string& e) {
        std::memcpy(w.scratch.data(), row, w.scratch.size());
        if (TIFFWriteScanline(job->tif, w.scratch.data(), uint32_t(w.rowsWritten), 0) == 1)
            return true;
        e = job->target.message;
        return false;
    };
    writer.finish = [job = job.get()](LineWriter&, std::string& e) {
        if (TIFFFlush(job->tif))
            return true;
        e = job->target.message;
        return false;
    };
    return true;
}
