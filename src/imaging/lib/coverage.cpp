/*
 * Lays a colour onto an RGB or RGBA image through a one-byte cairo coverage plane. The caller's
 * callback draws into an A8 surface of the image's size. Each pixel's coverage, scaled by the
 * colour's alpha byte, then becomes a weight for one of three blends. The surface and context are
 * held in unique_ptrs, so they are destroyed on every return.
 */
#include "imaging/lib/coverage.h"

#include <memory>

namespace {
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

uint8_t mix(int32_t over, int32_t under, int32_t weight)
{
    // A rounded weighted average: weight 255 gives over, weight 0 gives under.
    return static_cast<uint8_t>((over * weight + under * (255 - weight) + 127) / 255);
}

void lay_pixel(uint8_t* p, int bytesPerPixel, const uint8_t (&colour)[3], int32_t weight, CoverageBlend blend)
{
    if (bytesPerPixel == 3 || blend == CoverageBlend::ColourOnly) {
        for (int k = 0; k < 3; ++k)
            p[k] = mix(colour[k], p[k], weight);
        return;
    }
    if (blend == CoverageBlend::Premultiplied) {
        for (int k = 0; k < 3; ++k)
            p[k] = mix(colour[k], p[k], weight);
        // Alpha is composited like a colour whose new value is 255.
        p[3] = mix(255, p[3], weight);
        return;
    }
    // Straight alpha: the colours mix by their shares of the new alpha.
    const int64_t under = int64_t(p[3]) * (255 - weight);
    const int64_t total = int64_t(weight) * 255 + under;
    // total is zero only when both the weight and the old alpha are zero; the pixel is then left
    // as it is.
    if (total == 0)
        return;
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>((int64_t(colour[k]) * weight * 255 + int64_t(p[k]) * under + total / 2) / total);
    p[3] = static_cast<uint8_t>((total + 127) / 255);
}
} // namespace

bool paint_with_coverage(const ImageView& image, uint32_t colour, CoverageBlend blend,
                         const std::function<void(cairo_t*)>& draw)
{
    if (!image.valid() || (image.bytesPerPixel != 3 && image.bytesPerPixel != 4))
        return false;
    Surface plane(cairo_image_surface_create(CAIRO_FORMAT_A8, image.width, image.height), cairo_surface_destroy);
    if (cairo_surface_status(plane.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    {
        // The inner scope destroys the context before the flush, so all drawing is finished before
        // the bytes are read.
        Context cr(cairo_create(plane.get()), cairo_destroy);
        // An opaque source makes the plane hold pure shape coverage; the colour is applied
        // afterwards.
        cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
        draw(cr.get());
    }
    cairo_surface_flush(plane.get());
    const uint8_t* coverage = cairo_image_surface_get_data(plane.get());
    const int64_t coverageStride = cairo_image_surface_get_stride(plane.get());
    // Channel k of the colour sits in byte k, with alpha in the top byte.
    const uint8_t rgb[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    const int32_t alpha = uint8_t(colour >> 24);
    parallel_rows(image.height, int64_t(image.width) * image.height, kParallelImageArea, [&](int32_t y) {
        const uint8_t* cover = coverage + y * coverageStride;
        uint8_t* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x)
            if (const int32_t weight = (cover[x] * alpha + 127) / 255)
                lay_pixel(row + int64_t(x) * image.bytesPerPixel, image.bytesPerPixel, rgb, weight, blend);
    });
    return true;
}
