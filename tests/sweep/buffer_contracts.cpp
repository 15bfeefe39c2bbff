// The buffers a host sizes from the contract: rows of pixels with a stride, packed pictures of
// a given size, canvas-sized planes, byte counts. Everything else the sweep passes is either
// null or as small as its type.
#include <algorithm>
#include <cstring>

#include "sweep.h"

namespace {
// Rows of `width` pixels of `bpp` bytes, `stride` bytes apart; a negative stride is refused by
// the engine, so one row stands in for it.
int64_t rows(int64_t width, int64_t height, int64_t bpp, int64_t stride)
{
    // A width or height of zero or below, such as the hostile -1 or INT32_MIN, sizes the buffer at
    // 0 bytes, whatever the stride.
    if (width <= 0 || height <= 0)
        return 0;
    // For example, width 8, bpp 4 and stride -1 give one row of 32 bytes.
    if (stride < 0)
        return width * bpp;
    // Sizes no host could have are held at the largest figure, which the sweep then skips.
    const __int128 bytes = __int128(height - 1) * stride + __int128(width) * bpp;
    // The last row needs only its own pixels, not a full stride. The sensible width 8, height 8,
    // bpp 4 and stride 1024 give 7*1024 + 8*4 = 7200 bytes. The 128-bit sum holds any product of
    // int64 dimensions before it is clamped.
    return bytes > INT64_MAX ? INT64_MAX : int64_t(bytes);
}

// Width and height are the state's canvas, not the call's arguments, so the same export needs more
// bytes in the "grown" state. For example, 96x72 at bpp 4 with stride 1024 gives 71*1024 + 384 =
// 73088 bytes.
BufferSize canvas_rows(int64_t bpp, const char* stride)
{
    // The stride is looked up by name in each call's own arguments when the buffer is sized. An
    // export without that parameter reads 0, and `rows` then gives one packed row.
    return [=](const CallContext& c) { return rows(c.canvasWidth, c.canvasHeight, bpp, c.arg(stride)); };
}

BufferSize canvas_packed(int64_t bpp)
{
    // There is no stride here: rows are back to back. The 64x48 canvas at 8 bytes a pixel gives
    // 3072*8 = 24576 bytes.
    return [=](const CallContext& c) { return c.canvasWidth * c.canvasHeight * bpp; };
}

BufferSize sized_rows(const char* width, const char* height, int64_t bpp, const char* stride)
{
    // All three dimensions come from the call, so a hostile width or height gives 0 bytes.
    // INT32_MAX with the sensible stride gives far more than the sweep's 256 MiB limit.
    return [=](const CallContext& c) { return rows(c.arg(width), c.arg(height), bpp, c.arg(stride)); };
}

BufferSize sized_packed(const char* width, const char* height, int64_t bpp)
{
    // The stride is width*bpp, so rows are packed. Width 8, height 8 and bpp 3 give 7*24 + 24 =
    // 192 bytes. A width of INT32_MAX at bpp 4 passes the 256 MiB limit and makes the case
    // impossible.
    return [=](const CallContext& c) { return rows(c.arg(width), c.arg(height), bpp, c.arg(width) * bpp); };
}

BufferSize per_count(const char* count, int64_t bytes)
{
    // A negative count sizes 0 bytes, not a negative figure that would mark the case impossible.
    // Count 16 at 16 bytes each gives 256 bytes.
    return [=](const CallContext& c) { return c.arg(count) < 0 ? 0 : c.arg(count) * bytes; };
}

// Rows of the staged picture (packed when no stride is named).
BufferSize staged_rows(int64_t bpp, const char* stride)
{
    // The size is read from the engine when the buffer is sized, which `set_up_call` does in the
    // child after the state is built. It therefore follows the picture the state has staged, not
    // the canvas.
    return [=](const CallContext& c) {
        const int64_t w = ZEP_GetNewRGBAWidth(), h = ZEP_GetNewRGBAHeight();
        // A staged width or height of zero or below gives 0 bytes through `rows`. With no stride
        // parameter the rows are packed at w*bpp.
        return rows(w, h, bpp, stride ? c.arg(stride) : w * bpp);
    };
}

// A run-length line of one row: at most 5 bytes per pixel (2 for a grey line).
BufferSize layer_line(int64_t bytesPerPixel)
{
    // The wider of canvas and layer sets the line. In "grown" the 96-pixel canvas wins, giving
    // 96*5 = 480 bytes. In "shrunk" the 64-pixel layer wins over the 40-pixel canvas, giving 320
    // bytes.
    return [=](const CallContext& c) { return std::max(c.canvasWidth, c.layerWidth) * bytesPerPixel; };
}
} // namespace

// Slot i belongs to parameter i because `set_up_call` sizes the slots to the parameter list. Only
// the integer field is read, so a real or pointer parameter reads as 0.
int64_t CallContext::arg(const char* name) const
{
    // This is a linear search, and the first parameter with an equal name wins.
    for (size_t i = 0; i < entry.parameters.size(); ++i)
        if (std::strcmp(entry.parameters[i].name, name) == 0)
            return args.slots[i].integer;
    // An unknown name reads as 0, so a contract naming a dimension the export lacks sizes that
    // dimension as zero.
    return 0;
}

// Entries match by export and parameter strings in `contract_for`, and the first match wins. A
// pair that matches nothing falls back to the pointee's size.
const std::vector<BufferContract>& buffer_contracts()
{
    // This is a function-local static, built once per process on first use and shared by every
    // later lookup.
    static const std::vector<BufferContract> table = {
        {"ZEP_Memcpy", "destination", per_count("count", 1)},
        {"ZEP_Memcpy", "source", per_count("count", 1)},

        {"ZEP_LoadRGBA32Layer", "source", sized_rows("width", "height", 4, "stride")},
        {"ZEP_LoadRGBA32", "source", canvas_rows(4, "stride")},
        {"ZEP_LoadRGBA32Into", "source", sized_rows("width", "height", 4, "stride")},
        {"ZEP_LoadRGBA32LayerCompressed", "block", per_count("length", 1)},
        {"ZEP_Load", "source", sized_rows("width", "height", 3, "stride")},
        {"ZEP_LoadRGB24", "source", canvas_rows(3, "stride")},
        {"ZEP_LoadRGB24ToAlpha", "source", canvas_rows(3, "stride")},
        {"ZEP_GetRGBA32Layer", "destination", canvas_rows(4, "stride")},
        {"ZEP_GetRGBA32", "destination", canvas_rows(4, "stride")},
        {"ZEP_GetRGB24Layer", "destination", canvas_rows(3, "stride")},
        {"ZEP_GetRGB24", "destination", canvas_rows(3, "stride")},
        {"ZEP_GetRGB24FromAlpha", "destination", canvas_rows(3, "stride")},
        {"ZEP_GetRGBA64Layer", "destination", canvas_rows(8, "stride")},
        {"ZEP_SetRGBA64Layer", "source", canvas_rows(8, "stride")},
        {"ZEP_GetRGBA64LayerRect", "destination", sized_rows("width", "height", 8, "stride")},
        {"ZEP_GetLayerData", "destination", canvas_packed(8)},
        {"ZEP_SetLayerData", "source", canvas_packed(8)},
        {"ZEP_GetRGBA32LayerCompressed", "destination", per_count("capacity", 1)},
        // The source is sourceWidth pixels wide and as high as the canvas.
        {"ZEP_RGBA64RectToRGBA32", "source",
         [](const CallContext& c) { return rows(c.arg("sourceWidth"), c.canvasHeight, 8, c.arg("sourceWidth") * 8); }},
        {"ZEP_RGBA64RectToRGBA32", "destination", sized_packed("width", "height", 4)},
        {"ZEP_RGBA64RectToRGBA24", "source",
         [](const CallContext& c) { return rows(c.arg("sourceWidth"), c.canvasHeight, 8, c.arg("sourceWidth") * 8); }},
        {"ZEP_RGBA64RectToRGBA24", "destination", sized_packed("width", "height", 3)},
        {"ZEP_GetRGBA32FromRGBA64Rect", "destination", sized_rows("width", "height", 4, "destinationStride")},
        {"ZEP_GetRGBA32FromRGBA64Rect", "source", sized_rows("width", "height", 8, "sourceStride")},
        {"ZEP_GetRGB24FromRGBA64Rect", "destination", sized_rows("width", "height", 3, "destinationStride")},
        {"ZEP_GetRGB24FromRGBA64Rect", "source", sized_rows("width", "height", 8, "sourceStride")},
        {"ZEP_GetRGBA32FromRGBA64", "destination", sized_rows("width", "height", 4, "destinationStride")},
        {"ZEP_GetRGBA32FromRGBA64", "source", sized_rows("width", "height", 8, "sourceStride")},
        {"ZEP_GetRGB24FromRGBA64", "destination", canvas_rows(3, "destinationStride")},
        {"ZEP_GetRGB24FromRGBA64", "source", canvas_rows(8, "sourceStride")},
        {"ZEP_RGBToRGBA", "destination", sized_packed("width", "height", 4)},
        {"ZEP_RGBToRGBA", "source", sized_packed("width", "height", 3)},
        {"ZEP_RGBAToRGB", "destination", sized_packed("width", "height", 3)},
        {"ZEP_RGBAToRGB", "source", sized_packed("width", "height", 4)},
        {"ZEP_RGBToRGBAlpha", "destination", sized_packed("width", "height", 4)},
        {"ZEP_RGBToRGBAlpha", "source", sized_packed("width", "height", 3)},
        {"ZEP_RGBAlphaToRGB", "destination", sized_packed("width", "height", 3)},
        {"ZEP_RGBAlphaToRGB", "source", sized_packed("width", "height", 4)},
        {"ZEP_ClearRGBA64", "buffer", canvas_rows(8, "stride")},
        {"ZEP_ClearRGBA32", "buffer", canvas_rows(4, "stride")},
        {"ZEP_ClearRGBA32Buf", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_AdjustRGBA32ByMaskAndTexture", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_AdjustRGBA32RectByMaskAndTexture", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_AdjustRGBA32ForAlphaComp", "buffer", canvas_packed(4)},
        {"ZEP_AdjustRGBA32PreFilter", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_AdjustRGBA32PostFilter", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_AdjustRGBA64PreFilter", "buffer", sized_packed("width", "height", 8)},
        {"ZEP_AdjustRGBA64PostFilter", "buffer", sized_packed("width", "height", 8)},
        {"ZEP_RLECompressRGBA64ToRGBA32", "source", per_count("count", 8)},
        {"ZEP_RLECompressRGBA64ToRGBA32", "destination", per_count("count", 5)},
        {"ZEP_RLEUncompressRGBA32ToRGBA64", "source", per_count("count", 5)},
        {"ZEP_RLEUncompressRGBA32ToRGBA64", "destination", per_count("count", 8)},
        {"ZEP_RLECompressG16ToG8", "source", per_count("count", 2)},
        {"ZEP_RLECompressG16ToG8", "destination", per_count("count", 2)},
        {"ZEP_RLEUncompressG8ToG16", "source", per_count("count", 2)},
        {"ZEP_RLEUncompressG8ToG16", "destination", per_count("count", 2)},
        {"ZEP_GetRGBA32LayerLineRLE", "destination", layer_line(5)},
        {"ZEP_PutRGBA32LayerLineRLE", "source", layer_line(5)},

        {"ZEP_InvertAlpha_RGBA32", "buffer", canvas_packed(4)},
        {"ZEP_SetColorAlphaRGBABuf", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_SetColorRGBABuf", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_SetAlphaFromRGBAImageColor", "buffer", canvas_packed(4)},
        {"ZEP_GetMaskData16", "destination", canvas_packed(2)},
        {"ZEP_SetMaskData16", "source", canvas_packed(2)},
        {"ZEP_GetRGBAAt", "plane", canvas_packed(8)},
        {"ZEP_GetColorAt", "plane", canvas_packed(8)},

        {"ZEP_DoCopyBlendBuffer", "plane", canvas_packed(8)},
        {"ZEP_DoMixBlendBuffer", "plane", canvas_packed(8)},
        {"ZEP_LoadImageBrushFromRGBA32", "pixels", sized_packed("width", "height", 4)},

        {"ZEP_MergeLayerIntoRect", "dst", sized_packed("width", "height", 8)},
        {"ZEP_MergeLayerInto", "dst", canvas_packed(8)},
        {"ZEP_MergeRect", "dst", sized_packed("width", "height", 8)},
        {"ZEP_Merge", "dst", canvas_packed(8)},
        {"ZEP_MergeRGBA32Layer", "data", canvas_packed(4)},
        // The display: the host's view, three bytes a pixel, its rows running either way.
        {"ZEP_Render", "dst",
         [](const CallContext& c) {
             // The sensible value is 1024, since the name contains "tride". The hostile values
             // include negatives down to INT32_MIN.
             const int64_t stride = c.arg("dstStride");
             // With a non-negative stride, or a view without rows, the pointer goes at the
             // buffer's start.
             if (stride >= 0 || c.viewHeight <= 0)
                 return HostBuffer(rows(c.viewWidth, c.viewHeight, 3, stride));
             // With a negative stride the buffer is sized as if the stride were positive, and the
             // pointer sits at the start of the last row, so rows walking upward stay inside. A
             // 64x48 view with stride -1024 gives 47*1024 + 192 = 48320 bytes at offset 48128.
             // Negating INT32_MIN fits in int64.
             return HostBuffer(rows(c.viewWidth, c.viewHeight, 3, -stride), (c.viewHeight - 1) * -stride);
         }},

        {"ZEP_SaveMask", "destination", canvas_rows(3, "stride")},
        {"ZEP_LoadMask", "source", sized_rows("width", "height", 3, "stride")},
        {"ZEP_GetMaskLineRLE", "destination", layer_line(2)},
        {"ZEP_PutMaskLineRLE", "source", layer_line(2)},
        {"ZEP_CreateMaskFromRGBAImageColor", "image", canvas_packed(4)},
        {"ZEP_CreateMaskFromRGB24ImageColor", "image", canvas_packed(3)},
        {"ZEP_CreateMaskFromRGBAImageColorRange", "image", canvas_packed(4)},
        {"ZEP_CreateMaskFromRGBAImageAlphaRange", "image", canvas_packed(4)},
        {"ZEP_CreateMaskFromRGBAImageLuminanceRange", "image", canvas_packed(4)},
        {"ZEP_CreateMaskFromRGBAImageHueRange", "image", canvas_packed(4)},
        {"ZEP_CreateMaskFromRGBAImageHSLRange", "image", canvas_packed(4)},
        {"ZEP_CreateMaskFromFloodMask", "floodMask", canvas_packed(1)},
        {"ZEP_CreateMaskFromDiff_RGBA32", "imageA", canvas_packed(4)},
        {"ZEP_CreateMaskFromDiff_RGBA32", "imageB", canvas_packed(4)},
        {"ZEP_CombineMask", "image", canvas_rows(3, "stride")},
        // The buffer starts at the rectangle's top-left corner.
        {"ZEP_ApplyMaskToAlphaRect_RGBA32", "buffer",
         [](const CallContext& c) {
             // The bounds are inclusive. The sensible left 2 and right 9 give 8 columns, and top 2
             // and bottom 9 give 8 rows, so with stride 1024 that is 7200 bytes. A right below
             // left gives 0 bytes.
             return rows(c.arg("right") - c.arg("left") + 1, c.arg("bottom") - c.arg("top") + 1, 4, c.arg("stride"));
         }},
        {"ZEP_ApplyMaskToAlpha_RGBA32", "buffer", canvas_packed(4)},
        {"ZEP_ReplaceFromRGBAImageAlphaRange", "image", canvas_packed(4)},
        {"ZEP_SetPixelRGB24", "buffer", canvas_rows(3, "stride")},

        {"ZEP_IPLSetSrcBuffer32", "data", canvas_packed(4)},
        {"ZEP_IPLSetDstBuffer32", "data", canvas_packed(4)},

        {"ZEP_BlurMoreBufferRGB24", "rgb", sized_packed("width", "height", 3)},
        {"ZEP_ColorRGBA32FromFloodMask", "buffer", canvas_packed(4)},
        {"ZEP_ColorRGBA32FromFloodMask", "floodMask", canvas_packed(1)},
        {"ZEP_IPLGradient", "colours", [](const CallContext&) { return HostBuffer(12); }},

        {"ZEP_ProcessBuffer_HSLAdjust", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_ProcessBuffer_HSVAdjust", "buffer", sized_packed("width", "height", 4)},
        {"ZEP_IPLDisplacementBumpRGBA", "bumpImage", canvas_packed(4)},

        {"ZEP_ReadFromFileRGB24", "destination", sized_packed("width", "height", 3)},
        {"ZEP_ReadFromFileRGBA32", "destination", sized_packed("width", "height", 4)},
        {"ZEP_GetNewRGBA32", "destination", staged_rows(4, nullptr)},
        {"ZEP_GetNewRGBA24", "destination", staged_rows(3, nullptr)},
        {"ZEP_GetNewBGR24", "destination", staged_rows(3, "stride")},
        {"ZEP_GetResizedNewRGBA24", "destination", sized_packed("width", "height", 3)},
        {"ZEP_WriteToFileRGB24", "pixels", sized_packed("width", "height", 3)},
        {"ZEP_WriteToFileRGBA32", "pixels", sized_packed("width", "height", 4)},
        {"ZEP_RGBA32ToClipboardRect", "pixels", sized_packed("width", "height", 4)},
        {"ZEP_HostPushTabletPackets", "packets", per_count("count", 16)},
        {"ZEP_WriteAVI_RGB24", "pixels", sized_packed("width", "height", 3)},
        {"ZEP_CreateGIF", "palette", [](const CallContext&) { return int64_t(1024); }},
        {"ZEP_WriteGIF_RGB24", "pixels", sized_packed("width", "height", 3)},
    };
    // The reference stays valid for the life of the process.
    return table;
}

bool takes_engine_block(const char* exportName, const char* parameter)
{
    // Only `ZEP_Free`'s block matches. `set_up_call` checks this before the contract table, so
    // that parameter gets `ZEP_Alloc(16)` instead of a `new[]` buffer, while its null case still
    // passes null.
    return std::strcmp(exportName, "ZEP_Free") == 0 && std::strcmp(parameter, "block") == 0;
}
