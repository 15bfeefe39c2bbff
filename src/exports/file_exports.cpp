// Image files and the staging picture.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "exports/arguments.h"
#include "io/file_writing.h"
#include "io/image_files.h"
#include "io/staging.h"
#include "io/thumbnails.h"

extern "C" {

// ---- Reading ----

ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFile(const char* path)
{
    // Loads the file into the staging picture rather than into a layer; the staging exports
    // further down then read it.
    return guarded("ReadFromFile Excpt", 0, [&] { return int32_t(read_file_to_staging(path)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRGB24(void* destination, int32_t width, int32_t height, const char* path)
{
    // The 3 here and the 4 in the RGBA32 read are the bytes per pixel of RGB24 and RGBA32, and
    // this is the only difference between the two exports.
    return guarded("ReadFromFile Excpt", 0, [&] { return int32_t(read_file_to_buffer(path, bytes(destination), width, height, 3)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRGBA32(void* destination, int32_t width, int32_t height, const char* path)
{
    return guarded("ReadFromFile Excpt", 0, [&] { return int32_t(read_file_to_buffer(path, bytes(destination), width, height, 4)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRAW(const char* path)
{
    // ZEP_ImportFromFile calls the same import with a different caller name, and both share the
    // "ReadFromFileRAW Excpt" handler text.
    return guarded("ReadFromFileRAW Excpt", 0, [&] { return int32_t(import_file_to_staging(path, "ReadFromFileRAW")); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ImportFromFile(const char* path)
{
    return guarded("ReadFromFileRAW Excpt", 0, [&] { return int32_t(import_file_to_staging(path, "ImportFromFile")); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRAW_OLD(const char* path)
{
    // Despite sharing that handler text, this one goes through read_raw_to_staging instead of
    // import_file_to_staging.
    return guarded("ReadFromFileRAW Excpt", 0, [&] { return int32_t(read_raw_to_staging(path)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetDPIFromFile(const char* path)
{
    // Unlike the other reads here, a fault gives 72 rather than 0, so hosts always get a usable
    // resolution.
    return guarded("GetDPIFromFile Excpt", 72, [&] { return file_dpi(path); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetWidthFromPNG(const char* path)
{
    // A fault gives a width of 0, and ZEP_GetHeightFromPNG likewise gives a height of 0.
    return guarded("GetWidthFromPNG Excpt", 0, [&] { return png_width(path); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetHeightFromPNG(const char* path)
{
    return guarded("GetHeightFromPNG Excpt", 0, [&] { return png_height(path); });
}

// ---- Staging picture ----

ZEP_EXPORT int32_t ZEP_API ZEP_GetNewRGBAWidth(void) { return engine_read().staging.width; }

// This read and the width read above take the numbers straight from engine_read().staging without
// a guard.
ZEP_EXPORT int32_t ZEP_API ZEP_GetNewRGBAHeight(void) { return engine_read().staging.height; }

// The transparency test is also unguarded, and its result is cast to 0 or 1.
ZEP_EXPORT int32_t ZEP_API ZEP_IsNewRGBA32Transparent(void) { return int32_t(staging_transparent()); }

ZEP_EXPORT void ZEP_API ZEP_SetInNewRGBA(void)
{
    guarded_void("SetInNewRGBA Excpt", [] { load_staging_into_current_layer(); });
}

// No size is passed, so the host must size its buffer from ZEP_GetNewRGBAWidth and
// ZEP_GetNewRGBAHeight first, at 4 bytes a pixel; for example, 200 by 100 takes 80000 bytes. The
// RGB24 copy below needs 3 bytes a pixel.
ZEP_EXPORT void ZEP_API ZEP_GetNewRGBA32(void* destination) { copy_staging_rgba32(bytes(destination)); }

ZEP_EXPORT void ZEP_API ZEP_GetNewRGBA24(void* destination) { copy_staging_rgb24(bytes(destination)); }

// Only this copy takes a stride, so its destination rows may be padded beyond width times 3 bytes.
ZEP_EXPORT void ZEP_API ZEP_GetNewBGR24(void* destination, int32_t stride) { copy_staging_bgr24(bytes(destination), stride); }

ZEP_EXPORT void ZEP_API ZEP_GetResizedNewRGBA24(void* destination, int32_t width, int32_t height)
{
    // This is the one staging copy wrapped in a guard; it takes the output width and height from
    // the host instead of the staging size.
    guarded_void("GetResizedNewRGB24 Excpt", [&] { resized_staging_rgb24(bytes(destination), width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_DeleteNewRGBA(void)
{
    guarded_void("DeleteNewRGBA Excpt", [] { delete_staging(); });
}

// ---- Writing ----

ZEP_EXPORT int32_t ZEP_API ZEP_WriteToFileRGB24(const void* pixels, int32_t width, int32_t height, const char* path,
                                              const char* extension, int32_t dpi)
{
    // The 3 and the 4 in the next export give the bytes per pixel of the host buffer written out.
    return guarded("WriteToFileRGB24 Excpt", 0,
                   [&] { return int32_t(write_buffer_to_file(bytes(pixels), width, height, 3, path, extension, dpi)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_WriteToFileRGBA32(const void* pixels, int32_t width, int32_t height, const char* path,
                                               const char* extension, int32_t dpi)
{
    // Reuses the RGB24 handler text, so faults from both writers report under one name.
    return guarded("WriteToFileRGB24 Excpt", 0,
                   [&] { return int32_t(write_buffer_to_file(bytes(pixels), width, height, 4, path, extension, dpi)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SavePageToFileRGB24(const char* path, const char* extension, int32_t dpi)
{
    return guarded("ZEP_SavePageToFileRGB24 Excpt", 0, [&] { return int32_t(save_page_to_file(path, extension, dpi, 3)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SavePageToFileRGB32(const char* path, const char* extension, int32_t dpi)
{
    // Despite "RGB32" in its name, this passes 4 bytes a pixel, as the RGBA32 buffer writer does.
    return guarded("ZEP_SavePageToFileRGB32 Excpt", 0, [&] { return int32_t(save_page_to_file(path, extension, dpi, 4)); });
}

// ---- Thumbnails and web pictures: the result stays 0 either way ----

ZEP_EXPORT int32_t ZEP_API ZEP_MakeThumbnail(const char* source, const char* destination, int32_t size)
{
    return guarded("MakeThumbnails Excpt", 0, [&] {
        make_thumbnail(source, destination, size);
        return 0;
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_MakeWebPic(const char* source, const char* destination, int32_t maxWidth, int32_t maxHeight)
{
    return guarded("MakeWebPic Excpt", 0, [&] {
        make_web_picture(source, destination, maxWidth, maxHeight);
        return 0;
    });
}

} // extern "C"
