/*
 * Pixel form conversions share one driver. Each public function states which source form it
 * accepts and how wide the destination pixel must be, and passes a per-pixel lambda.
 * convert_pixels rejects invalid, mismatched or overlapping images, then runs the lambda over
 * every row pair. Only the red-blue swap may run in place, and only on the identical view.
 */
#include "imaging/lib/convert.h"

namespace {

bool same_view(const ImageView& a, const ImageView& b)
{
    // Width and height equality is already checked by the caller, so these three fields decide
    // identity.
    return a.pixels == b.pixels && a.stride == b.stride && a.bytesPerPixel == b.bytesPerPixel;
}

// Checks both images and their forms, then runs `convert(sourcePixel, destinationPixel)` over
// every pixel.
template <typename Convert>
bool convert_pixels(const ImageView& source, const ImageView& destination, bool sourceFormOk, int32_t destinationForm,
                    bool inPlace, Convert&& convert)
{
    if (!source.valid() || !destination.valid() || !sourceFormOk || destination.bytesPerPixel != destinationForm ||
        source.width != destination.width || source.height != destination.height)
        return false;
    // Partly overlapping views are refused because a row's writes could land on source bytes not
    // yet read. An identical view is allowed only for inPlace converters, which read each pixel
    // before writing it.
    if (images_overlap(source, destination) && !(inPlace && same_view(source, destination)))
        return false;
    const int32_t sb = source.bytesPerPixel, db = destination.bytesPerPixel, width = source.width;
    for_each_row_pair(source, destination, [&](const uint8_t* s, uint8_t* d) {
        for (int32_t x = 0; x < width; ++x, s += sb, d += db)
            convert(s, d);
    });
    return true;
}

bool is_rgb_or_rgba(const ImageView& v) { return v.bytesPerPixel == 3 || v.bytesPerPixel == 4; }

} // namespace

bool swap_red_blue(const ImageView& source, const ImageView& destination)
{
    // The destination must have the source's own pixel width, 3 or 4.
    const int32_t n = source.bytesPerPixel;
    return convert_pixels(source, destination, is_rgb_or_rgba(source), n, true, [n](const uint8_t* s, uint8_t* d) {
        // Reading all three channels into locals first lets the swap work when s and d are the
        // same pixel.
        const uint8_t r = s[0], g = s[1], b = s[2];
        d[0] = b;
        d[1] = g;
        d[2] = r;
        if (n == 4)
            d[3] = s[3];
    });
}

bool rgb_to_grey8(const ImageView& source, const ImageView& destination)
{
    return convert_pixels(source, destination, is_rgb_or_rgba(source), 1, false, [](const uint8_t* s, uint8_t* d) {
        // Example: pure red 255 gives (77 x 255 + 128) >> 8 = 77.
        d[0] = uint8_t((77u * s[0] + 150u * s[1] + 29u * s[2] + 128u) >> 8);
    });
}

bool rgb_to_rgba(const ImageView& source, const ImageView& destination)
{
    return convert_pixels(source, destination, source.bytesPerPixel == 3, 4, false, [](const uint8_t* s, uint8_t* d) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    });
}

bool extract_channel(const ImageView& source, int32_t channel, const ImageView& plane)
{
    // A channel outside the source's pixel width makes the form check fail, so nothing is written.
    const bool formOk = channel >= 0 && channel < source.bytesPerPixel;
    return convert_pixels(source, plane, formOk, 1, false, [channel](const uint8_t* s, uint8_t* d) { d[0] = s[channel]; });
}

bool insert_channel(const ImageView& plane, const ImageView& destination, int32_t channel)
{
    // Checked here because the lambda indexes the destination pixel by channel.
    if (channel < 0 || channel >= destination.bytesPerPixel)
        return false;
    return convert_pixels(plane, destination, plane.bytesPerPixel == 1, destination.bytesPerPixel, false,
                          [channel](const uint8_t* s, uint8_t* d) { d[channel] = s[0]; });
}
