/*
 * Loads a file into memory, picks a decoder from its contents rather than from its name, and sends
 * the result to the staging picture or to a caller's buffer. Metafiles are drawn by a renderer at
 * the canvas size instead of being decoded. The file's header information alone answers the
 * resolution and PNG size queries. Every failure reported with text goes through fail, which
 * stores "operation: reason" in the last error.
 */
#include "io/image_files.h"

#include <cstring>
#include <string>

#include "core/last_error.h"
#include "core/engine_state.h"
#include "imaging/lib/image_source.h"
#include "imaging/lib/metafile.h"
#include "imaging/lib/raw_reader.h"
#include "imaging/lib/read_image.h"
#include "io/staging.h"

namespace {
bool fail(const char* operation, const std::string& reason)
{
    set_last_error((std::string(operation) + ": " + reason).c_str());
    return false;
}

// Metafiles have no size of their own: they are drawn at the canvas size over the brush colour
// (the size stays known after the canvas is deleted; before the first canvas there is none).
bool render_metafile_at_canvas(const char* operation, ByteSpan bytes, RgbaImage& picture)
{
    const EngineState& e = engine_read();
    if (e.canvas.width <= 0 || e.canvas.height <= 0)
        return fail(operation, "no canvas to draw the metafile at");
    const Rgba64Pixel& c = e.tool.color;
    // The top 8 bits of the first three 16-bit channels are packed from the low byte up, and alpha
    // is dropped. For example, c = {0xFF00, 0x8000, 0} gives 0x0080FF.
    const uint32_t background = uint32_t(c.c[0] >> 8) | uint32_t(c.c[1] >> 8) << 8 | uint32_t(c.c[2] >> 8) << 16;
    std::string error;
    return render_metafile(bytes, e.canvas.width, e.canvas.height, background, picture, error) || fail(operation, error);
}

// Decodes into a local picture for callers that do not stage, with the same metafile path as
// read_file_to_staging.
bool decode_file(const char* operation, const char* path, RgbaImage& picture)
{
    ImageSource source;
    if (!open_file_source(path, source))
        return fail(operation, "the file does not open");
    std::string error;
    // The type comes from the bytes alone, so a metafile saved under another extension is still
    // rendered.
    const FileType type = guess_file_type(source.bytes);
    if (type == FileType::Wmf || type == FileType::Emf)
        return render_metafile_at_canvas(operation, source.bytes, picture);
    if (!decode_image(source.bytes, picture, error))
        return fail(operation, error);
    return true;
}

// Snaps a resolution to the values hosts offer; anything else counts as 72.
int32_t snap_dpi(int32_t d)
{
    static constexpr int32_t kStandard[] = {96, 150, 200, 300, 450, 600};
    // Values within 1 of a standard snap to it: 299 and 301 give 300, while 120 gives 72.
    for (int32_t s : kStandard)
        if (d >= s - 1 && d <= s + 1)
            return s;
    return 72;
}

bool file_info(const char* path, PictureInfo& info)
{
    ImageSource source;
    // Returns false when the file does not open or its header cannot be read, and sets no error
    // text.
    return open_file_source(path, source) && read_image_info(source.bytes, info);
}
} // namespace

bool read_file_to_staging(const char* path)
{
    ImageSource source;
    if (!open_file_source(path, source))
        return fail("ReadFromFile", "the file does not open");
    const FileType type = guess_file_type(source.bytes);
    // A metafile is staged with stage_picture, where the only failure reported is out of memory.
    // Other files are decoded and staged together by stage_decoded_file.
    if (type == FileType::Wmf || type == FileType::Emf) {
        RgbaImage picture;
        return render_metafile_at_canvas("ReadFromFile", source.bytes, picture) &&
               (stage_picture(picture) || fail("ReadFromFile", "out of memory"));
    }
    std::string error;
    return stage_decoded_file(source.bytes, error) || fail("ReadFromFile", error);
}

bool read_file_to_buffer(const char* path, uint8_t* destination, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    const char* operation = bytesPerPixel == 3 ? "ReadFromFileRGB24" : "ReadFromFileRGBA32";
    if (!destination)
        return fail(operation, "no destination");
    RgbaImage picture;
    if (!decode_file(operation, path, picture))
        return false;
    // A size mismatch fails before the destination is touched; a 640 x 480 file read as 800 x 600
    // is refused.
    if (picture.width != width || picture.height != height)
        return fail(operation, "the picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                                   ", not " + std::to_string(width) + " x " + std::to_string(height));
    // The destination must hold width x height x bytesPerPixel bytes. With 3, the first three
    // bytes of each pixel are copied and alpha is dropped. Any value other than 4 takes the 3-byte
    // path.
    const size_t n = picture.pixels.size();
    if (bytesPerPixel == 4)
        std::memcpy(destination, picture.pixels.data(), n * 4);
    else
        for (size_t i = 0; i < n; ++i)
            std::memcpy(destination + i * 3, picture.pixels[i].c, 3);
    return true;
}

bool import_file_to_staging(const char* path, const char* operation)
{
    ImageSource source;
    if (!open_file_source(path, source))
        return fail(operation, "the file does not open");
    RgbaImage picture;
    std::string error;
    // magick_decode also receives the path, along with the bytes.
    if (!magick_decode(source.bytes, path, picture, error))
        return fail(operation, error);
    return stage_picture(picture) || fail(operation, "out of memory");
}

bool read_raw_to_staging(const char* path)
{
    ImageSource source;
    if (!open_file_source(path, source))
        return fail("ReadFromFileRAW_OLD", "the file does not open");
    RgbaImage picture;
    std::string error;
    // Default-constructed RawSettings are used on every call.
    if (!decode_camera_raw(source.bytes, RawSettings{}, picture, error))
        return fail("ReadFromFileRAW_OLD", error);
    return stage_picture(picture) || fail("ReadFromFileRAW_OLD", "out of memory");
}

int32_t file_dpi(const char* path)
{
    PictureInfo info;
    if (!file_info(path, info))
        return 72;
    // An unknown unit leaves 72.
    double dpi = 72;
    // Converts to dots per inch. For example, 118 per centimetre gives about 299.7, truncated to
    // 299 and snapped to 300; 11811 per metre gives about 299.99 and also ends at 300.
    if (info.unit == kPerInch)
        dpi = info.resolution;
    else if (info.unit == kPerCentimetre)
        dpi = info.resolution * 2.5400000025908;
    else if (info.unit == kPerMetre)
        dpi = info.resolution * 0.025400000025908;
    // The range test keeps the int conversion in range; a zero or negative value gives 72.
    return dpi > 0 && dpi < 1e6 ? snap_dpi(int32_t(dpi)) : 72;
}

int32_t png_width(const char* path)
{
    PictureInfo info;
    // Also gives 0 when the file cannot be opened or read.
    return file_info(path, info) && info.type == FileType::Png ? info.width : 0;
}

int32_t png_height(const char* path)
{
    PictureInfo info;
    return file_info(path, info) && info.type == FileType::Png ? info.height : 0;
}
