#include "imaging/lib/read_image.h"

#include "imaging/lib/image_source.h"

bool read_image_rgba(const char* path, RgbaImage& image)
{
    ImageSource source;
    std::string error;
    return open_file_source(path, source) && decode_image(source.bytes, image, error);
}
