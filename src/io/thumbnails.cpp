/*
 * Reads a picture file, fits its size to a bound and writes a scaled copy, or resizes the staged
 * picture into a host buffer. Both file operations decode through read_picture, compute a target
 * size that keeps the aspect ratio, then call scale_and_write. That function drops alpha to packed
 * RGB, averages when both sides shrink, and writes in the given format. Every error goes through
 * fail, which prefixes the operation name and returns false so it chains with ||.
 */
#include "io/thumbnails.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/engine_state.h"
#include "core/last_error.h"
#include "imaging/lib/codecs.h"
#include "imaging/lib/image_source.h"
#include "imaging/lib/image_writer.h"
#include "imaging/lib/resample.h"
#include "layers/alpha_ops.h"

namespace {
bool fail(const char* operation, const std::string& reason)
{
    set_last_error((std::string(operation) + ": " + reason).c_str());
    return false;
}

bool read_picture(const char* operation, const char* path, RgbaImage& picture)
{
    ImageSource source;
    std::string error;
    if (!open_file_source(path, source))
        return fail(operation, "the file does not open");
    // A successful decode returns true directly; otherwise fail reports the decoder's own message.
    return decode_image(source.bytes, picture, error) || fail(operation, error);
}

// The picture without alpha, scaled to width x height: averaged when both sides shrink, else
// the plain resize; then written.
bool scale_and_write(const char* operation, const RgbaImage& picture, int32_t width, int32_t height, const char* path,
                     FileFormat format, int32_t quality)
{
    if (!picture_size_ok(width, height))
        return fail(operation, "size out of range");
    std::vector<uint8_t> rgb(picture.pixels.size() * 3), scaled(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        std::memcpy(&rgb[i * 3], picture.pixels[i].c, 3);
    const ImageView from = packed_image(rgb.data(), picture.width, picture.height, 3);
    const ImageView to = packed_image(scaled.data(), width, height, 3);
    // Shrinking only one side counts as not shrinking, so 800 x 600 to 400 x 700 takes the plain
    // resize.
    const bool shrinking = width < picture.width && height < picture.height;
    if (!(shrinking ? decimate_image(from, to) : resize_plain(from, to)))
        return fail(operation, "scaling failed");
    std::string error;
    return write_image_file(path, format, to, 0, quality, error) || fail(operation, error);
}
} // namespace

bool make_thumbnail(const char* source, const char* destination, int32_t size)
{
    const char* operation = "MakeThumbnails";
    if (size <= 0)
        return fail(operation, "size out of range");
    RgbaImage picture;
    if (!read_picture(operation, source, picture))
        return false;
    // Fully transparent pixels are made white before alpha is dropped, so they do not show
    // whatever colour they held.
    set_rgba32_colour_where_transparent(picture.pixels.data(), picture.width, picture.height, {{255, 255, 255, 0}});
    const double w = picture.width, h = picture.height;
    int32_t width = size, height = size;
    // The longer side becomes `size` and the other keeps the ratio: 400 x 200 at size 100 gives
    // 100 x 50. The max(…, 1) below keeps a very thin picture from reaching 0.
    if (h < w)
        height = int32_t(size / w * h);
    else
        width = int32_t(size / h * w);
    return scale_and_write(operation, picture, std::max(width, 1), std::max(height, 1), destination, FileFormat::Bmp, 97);
}

bool make_web_picture(const char* source, const char* destination, int32_t maxWidth, int32_t maxHeight)
{
    const char* operation = "MakeWebPic";
    if (maxWidth <= 0 || maxHeight <= 0)
        return fail(operation, "size out of range");
    RgbaImage picture;
    if (!read_picture(operation, source, picture))
        return false;
    const double w = picture.width, h = picture.height, W = maxWidth, H = maxHeight;
    int32_t width = picture.width, height = picture.height;
    // A box relatively wider than the picture makes height the limit: a 1000 x 1000 picture in 800
    // x 400 gives height 400, width 1000 × 400/1000 = 400. A picture already inside the box keeps
    // its size.
    if (W / H > w / h) {
        if (maxHeight < picture.height) {
            height = maxHeight;
            width = int32_t(w * (H / h));
        }
    } else if (maxWidth < picture.width) {
        width = maxWidth;
        height = int32_t(h * (W / w));
    }
    return scale_and_write(operation, picture, std::max(width, 1), std::max(height, 1), destination, FileFormat::Jpeg, 75);
}

void resized_staging_rgb24(uint8_t* destination, int32_t width, int32_t height)
{
    const StagingPicture& s = engine_read().staging;
    if (!destination || !s.pixels || !picture_size_ok(width, height))
        return;
    // Pictures a few pixels across get the gentler kernel; the sharper one would ring.
    const bool tiny = std::min({s.width, s.height, width, height}) < 5;
    std::vector<Rgba32Pixel> resized(size_t(width) * size_t(height));
    const ImageView from = packed_image(s.pixels, s.width, s.height, 4);
    if (!resize_filtered(from, packed_image(resized.data(), width, height, 4),
                         tiny ? ResampleFilter::Triangle : ResampleFilter::CatmullRom))
        return;
    // Only the first three bytes of each resized pixel are copied, so the destination must hold
    // width × height × 3 bytes.
    for (size_t i = 0; i < resized.size(); ++i)
        std::memcpy(destination + i * 3, resized[i].c, 3);
}
