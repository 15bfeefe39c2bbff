// WebP through libwebp: read only.
#include <webp/decode.h>

#include "imaging/lib/codecs.h"

bool decode_webp(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    int width = 0, height = 0;
    // The header alone gives the size, so start_picture can be given it before any pixel is
    // decoded.
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) {
        error = "bad WebP data";
        return false;
    }
    if (!start_picture(image, width, height, "WebP", error))
        return false;
    const size_t size = image.pixels.size() * sizeof(Rgba32Pixel);
    // Decodes into the pixels at 4 bytes per pixel, width x 4 bytes per row.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), reinterpret_cast<uint8_t*>(image.pixels.data()), size, width * 4)) {
        error = "truncated WebP data";
        return false;
    }
    return true;
}
