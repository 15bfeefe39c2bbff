// Video, animated GIF and PDF export, and the file rename.
#include "zepcore.h"

#include "core/guard.h"
#include "exports/arguments.h"
#include "io/gif_export.h"
#include "io/pdf_export.h"
#include "io/video.h"

extern "C" {

// ---- Video ----

ZEP_EXPORT int32_t ZEP_API ZEP_CreateAVI(const char* path, int32_t period)
{
    // The result of create_video is narrowed to int32_t for the host, the period is passed on
    // unchanged, and 0 is the default handed to guarded.
    return guarded("CreateAVI Excpt", 0, [&] { return int32_t(create_video(path, period)); });
}

// Only a bitmap path is given, so no argument names the video the frame is added to.
ZEP_EXPORT int32_t ZEP_API ZEP_WriteAVI(const char* path)
{
    return guarded("WriteAVI Excpt", 0, [&] { return int32_t(add_video_frame_from_bmp(path)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_WriteAVI_RGB24(const void* pixels, int32_t width, int32_t height)
{
    // Shares the "WriteAVI Excpt" tag with ZEP_WriteAVI, so messages from the file-based and
    // buffer-based frame writers carry the same text.
    return guarded("WriteAVI Excpt", 0, [&] { return int32_t(add_video_frame_rgb24(bytes(pixels), width, height)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_CloseAVI(void)
{
    // The outcome of close_video is discarded and the export always returns 0, so the host cannot
    // learn from the return value whether closing worked.
    guarded_void("CloseAVI Excpt", [] { close_video(); });
    return 0;
}

// Runs outside any guard and passes the chooser straight to set_video_codec_chooser.
ZEP_EXPORT void ZEP_API ZEP_HostSetVideoCodecChooser(ZEP_VideoCodecChooser chooser) { set_video_codec_chooser(chooser); }

// ---- Animated GIF ----

ZEP_EXPORT int32_t ZEP_API ZEP_CreateGIF(const char* path, int32_t delay, const void* palette)
{
    // Unlike its neighbours, the create_gif result is returned without an explicit int32_t
    // conversion, and the palette pointer is handed over as bytes.
    return guarded("CreateGIF Excpt", 0, [&] { return create_gif(path, delay, bytes(palette)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_WriteGIF_RGB24(const void* pixels, int32_t width, int32_t height)
{
    return guarded("WriteGIF_RGB24 Excpt", 0, [&] { return int32_t(add_gif_frame_rgb24(bytes(pixels), width, height)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_CloseGIF(void)
{
    // close_gif's result is narrowed to int32_t, with 0 as the guarded default.
    return guarded("CloseGIF Excpt", 0, [] { return int32_t(close_gif()); });
}

// ---- PDF and files ----

ZEP_EXPORT void ZEP_API ZEP_I2PDF_Reset(void)
{
    // Returns nothing, so a reset gives the host no status.
    guarded_void("I2PDF_Reset Excpt", [] { reset_pdf_pictures(); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_I2PDF_AddImage(const char* path)
{
    return guarded("I2PDF_AddImage Excpt", 0, [&] { return int32_t(add_pdf_picture(path)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_I2PDF_MakePDF(const char* path)
{
    // The false flag selects the plain document; ZEP_I2PDF_MakePDFSlideshow passes true instead.
    return guarded("I2PDF_MakePDF Excpt", 0, [&] { return int32_t(make_pdf(path, false)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_I2PDF_MakePDFSlideshow(const char* path)
{
    // Reuses the "I2PDF_MakePDF Excpt" tag, so both PDF makers report under one name.
    return guarded("I2PDF_MakePDF Excpt", 0, [&] { return int32_t(make_pdf(path, true)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_RenameFile(const char* oldPath, const char* newPath)
{
    return guarded("RenameFile Excpt", 0, [&] { return int32_t(rename_file_no_replace(oldPath, newPath)); });
}

} // extern "C"
