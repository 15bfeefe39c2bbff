// Camera raw through LibRaw: the engine's fixed raw settings mapped onto its parameters.
#include <libraw/libraw.h>

#include <cstring>
#include <memory>

#include "imaging/lib/codecs.h"
#include "imaging/lib/raw_reader.h"

namespace {
struct RawDelete {
    void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};
struct ProcessedDelete {
    void operator()(libraw_processed_image_t* picture) const { libraw_dcraw_clear_mem(picture); }
};

// The flag word of the raw settings (the engine passes 224: all three).
constexpr int32_t kRawOrientFromFile = 0x80, kRawCameraBalance = 0x40, kRawAutoBright = 0x20;
// Room for the largest raw plane of a picture the readers accept (2^28 photosites, four 16-bit
// samples each).
constexpr unsigned kMaxRawMemoryMb = 2048;

bool apply_raw_settings(libraw_output_params_t& p, const RawSettings& s)
{
    if (s.bitsPerPixel != 24 || !(s.brightness > 0 && s.brightness <= 16) || s.whiteBalance != -1 || !s.profile)
        return false;
    p.output_bps = 8;
    p.output_color = 1; // sRGB
    p.bright = float(s.brightness);
    p.user_qual = s.interpolation >= 0 && s.interpolation <= 12 ? s.interpolation : 3;
    // No fixed white balance (-1): the camera's as shot when the flags ask for it, else measured.
    p.use_camera_wb = (s.flags & kRawCameraBalance) != 0;
    p.use_auto_wb = !p.use_camera_wb;
    p.use_camera_matrix = std::strcmp(s.profile, "embed") == 0 ? 3 : 1;
    p.half_size = s.halfSize != 0;
    p.med_passes = s.medianPasses >= 0 && s.medianPasses <= 8 ? s.medianPasses : 0;
    p.highlight = s.highlight >= 0 && s.highlight <= 9 ? s.highlight : 0;
    p.user_flip = s.flags & kRawOrientFromFile ? -1 : 0;
    p.no_auto_bright = (s.flags & kRawAutoBright) == 0;
    // A hostile file may announce a huge raw plane: LibRaw refuses it before allocating.
    p.max_raw_memory_mb = kMaxRawMemoryMb;
    return true;
}
} // namespace

bool decode_camera_raw(ByteSpan bytes, const RawSettings& settings, RgbaImage& image, std::string& error)
{
    std::unique_ptr<libraw_data_t, RawDelete> raw(libraw_init(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK));
    if (!raw) {
        error = "out of memory";
        return false;
    }
    if (!apply_raw_settings(raw->params, settings)) {
        error = "unsupported raw settings";
        return false;
    }
    if (bytes.empty() || libraw_open_buffer(raw.get(), const_cast<uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS) {
        error = "not a camera raw file";
        return false;
    }
    if (!picture_size_ok(raw->sizes.raw_width, raw->sizes.raw_height) ||
        !picture_size_ok(raw->sizes.width, raw->sizes.height)) {
        error = "oversized raw picture";
        return false;
    }
    int status = libraw_unpack(raw.get());
    if (status == LIBRAW_SUCCESS)
        status = libraw_dcraw_process(raw.get());
    if (status != LIBRAW_SUCCESS) {
        error = std::string("unreadable raw data: ") + libraw_strerror(status);
        return false;
    }
    std::unique_ptr<libraw_processed_image_t, ProcessedDelete> picture(libraw_dcraw_make_mem_image(raw.get(), &status));
    if (!picture || picture->type != LIBRAW_IMAGE_BITMAP || picture->colors != 3 || picture->bits != 8 ||
        uint64_t(picture->width) * picture->height * 3 > picture->data_size) {
        error = "unreadable raw data";
        return false;
    }
    if (!start_picture(image, picture->width, picture->height, "raw", error))
        return false;
    const uint8_t* from = picture->data;
    for (Rgba32Pixel& p : image.pixels) {
        p = {{from[0], from[1], from[2], 255}};
        from += 3;
    }
    return true;
}
