// One libFuzzer target per reader, chosen at build time, and one over the whole decode entry.
// A reader may refuse anything; it must never read or write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/lib/codecs.h"
#include "imaging/lib/metafile.h"
#include "imaging/lib/raw_reader.h"

namespace {
bool decode_decode(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    PictureInfo info;
    read_image_info(bytes, info);
    return decode_image(bytes, image, error);
}
// The metafile glue: record checks, the converters, librsvg, at a small canvas size.
bool decode_metafile(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    return render_metafile(bytes, 64, 48, 0x336699, image, error);
}
bool decode_raw(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    return decode_camera_raw(bytes, RawSettings{}, image, error);
}
bool decode(ByteSpan bytes, RgbaImage& image, std::string& error)
{
#define FUZZ_PICK(name) decode_##name(bytes, image, error)
#define FUZZ_CALL(name) FUZZ_PICK(name)
    return FUZZ_CALL(FUZZ_READER);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RgbaImage image;
    std::string error;
    if (decode(ByteSpan(data, size), image, error) && image.pixels.size() != size_t(image.width) * size_t(image.height))
        __builtin_trap();
    return 0;
}
