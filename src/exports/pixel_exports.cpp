// Pixel exchange: loads, read-outs, raw and compressed copies, conversions, clears, alpha
// adjustments and run-length lines.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "exports/arguments.h"
#include "layers/convert.h"
#include "layers/pixel_exchange.h"
#include "layers/rle.h"

namespace {
// Returns the width as int64_t so stride products such as width × sizeof(Rgba64Pixel) are formed
// in 64 bits; callers that need an int32_t cast it back.
int64_t canvas_width() { return engine().canvas.width; }
// Returns the height as int32_t, unlike canvas_width.
int32_t canvas_height() { return engine().canvas.height; }
} // namespace

extern "C" {

// ---- Loading into layers ----

ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32Layer(const void* source, int32_t stride, int32_t layer, int32_t x, int32_t y,
                                            int32_t width, int32_t height, int32_t throughMask)
{
    guarded_void("LoadRGBA32Layer Excpt", [&] {
        // The host's rectangle and stride go to load_rgba32_rect unchanged, and flag turns
        // throughMask into a bool.
        with_layer(layer, [&](LayerSlot& slot) { load_rgba32_rect(slot, bytes(source), stride, x, y, width, height, flag(throughMask)); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32(const void* source, int32_t stride, int32_t throughMask)
{
    guarded_void("LoadRGBA32 Excpt", [&] {
        with_current_layer([&](LayerSlot& slot) {
            // The layer's own size, but no further than the canvas the host sized its buffer by.
            const Extent e = walkable_extent(slot);
            // The copy always starts at the layer's origin and reads rows at the host-given
            // stride.
            load_rgba32_rect(slot, bytes(source), stride, 0, 0, e.width, e.height, flag(throughMask));
        });
    });
}

ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32Into(const void* source, int32_t stride, int32_t layer, int32_t x, int32_t y,
                                           int32_t width, int32_t height)
{
    guarded_void("LoadRGBA32Into Excpt", [&] {
        // The same as ZEP_LoadRGBA32Layer, except the through-mask argument is fixed at true.
        with_layer(layer, [&](LayerSlot& slot) { load_rgba32_rect(slot, bytes(source), stride, x, y, width, height, true); });
    });
}

// The unnamed second argument is ignored; only length bytes of the block are handed to the
// decompressor.
ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32LayerCompressed(const void* block, int32_t, int32_t length, int32_t layer)
{
    guarded_void("LoadRGBA32LayerCompressed Excpt", [&] {
        with_layer(layer, [&](LayerSlot& slot) { load_rgba32_compressed(slot, bytes(block), length); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_Load(const void* source, int32_t stride, int32_t width, int32_t height)
{
    guarded_void("Load Excpt", [&] {
        // Width and height come from the host here, not from the layer, and the stride is passed
        // unchanged.
        with_current_layer([&](LayerSlot& slot) { load_rgb24_reversed(slot, bytes(source), stride, width, height); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_LoadRGB24(const void* source, int32_t stride, int32_t throughMask)
{
    guarded_void("LoadRGB24 Excpt", [&] {
        // No width or height is passed, so the size read is decided inside load_rgb24 from the
        // slot.
        with_current_layer([&](LayerSlot& slot) { load_rgb24(slot, bytes(source), stride, flag(throughMask)); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_LoadRGB24ToAlpha(const void* source, int32_t stride, int32_t throughMask)
{
    guarded_void("LoadRGB24ToAlpha Excpt", [&] {
        // Shares the slot-sized extent of ZEP_LoadRGB24, but load_rgb24_to_alpha is the target
        // routine.
        with_current_layer([&](LayerSlot& slot) { load_rgb24_to_alpha(slot, bytes(source), stride, flag(throughMask)); });
    });
}

// ---- Reading layers out ----

ZEP_EXPORT void ZEP_API ZEP_GetRGBA32Layer(void* destination, int32_t stride, int32_t layer)
{
    // Reads from the layer at the given index, where ZEP_GetRGBA32 uses the current layer.
    guarded_void("GetRGBA32Layer Excpt", [&] { with_layer(layer, [&](LayerSlot& slot) { get_rgba32(slot, bytes(destination), stride); }); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGBA32(void* destination, int32_t stride)
{
    // The same read-out as ZEP_GetRGBA32Layer, applied through with_current_layer.
    guarded_void("GetRGBA32 Excpt", [&] { with_current_layer([&](LayerSlot& slot) { get_rgba32(slot, bytes(destination), stride); }); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGB24Layer(void* destination, int32_t stride, int32_t layer)
{
    // The 24-bit counterpart of ZEP_GetRGBA32Layer; the stride is the host's row step in bytes.
    guarded_void("GetRGB24Layer Excpt", [&] { with_layer(layer, [&](LayerSlot& slot) { get_rgb24(slot, bytes(destination), stride); }); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGB24(void* destination, int32_t stride)
{
    guarded_void("GetRGB24 Excpt", [&] { with_current_layer([&](LayerSlot& slot) { get_rgb24(slot, bytes(destination), stride); }); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGB24FromAlpha(void* destination, int32_t stride)
{
    // Reads the current layer through get_rgb24_from_alpha into a 24-bit host buffer.
    guarded_void("GetRGB24FromAlpha Excpt", [&] {
        with_current_layer([&](LayerSlot& slot) { get_rgb24_from_alpha(slot, bytes(destination), stride); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGBA64Layer(void* destination, int32_t stride, int32_t layer)
{
    // The destination stays an untyped pointer here, since get_rgba64 takes void* rather than the
    // bytes() view.
    guarded_void("GetRGBA64Layer Excpt", [&] { with_layer(layer, [&](LayerSlot& slot) { get_rgba64(slot, destination, stride); }); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGBA64LayerRect(void* destination, int32_t stride, int32_t layer, int32_t x, int32_t y,
                                               int32_t width, int32_t height)
{
    guarded_void("GetRGBA64LayerRect Excpt", [&] {
        // The rectangle and stride are passed unchanged to get_rgba64_rect.
        with_layer(layer, [&](LayerSlot& slot) { get_rgba64_rect(slot, destination, stride, x, y, width, height); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_SetRGBA64Layer(const void* source, int32_t stride, int32_t layer)
{
    // Writes the layer from the host buffer with the host's stride, mirroring ZEP_GetRGBA64Layer.
    guarded_void("SetRGBA64Layer Excpt", [&] { with_layer(layer, [&](LayerSlot& slot) { set_rgba64(slot, source, stride); }); });
}

ZEP_EXPORT void ZEP_API ZEP_GetLayerData(void* destination, int32_t layer)
{
    guarded_void("GetLayerData Excpt", [&] {
        // The stride is fixed at canvas width × sizeof(Rgba64Pixel), so the host buffer must hold
        // rows packed at canvas width, whatever the layer's own size.
        with_layer(layer, [&](LayerSlot& slot) { get_rgba64(slot, destination, canvas_width() * int64_t(sizeof(Rgba64Pixel))); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_SetLayerData(const void* source, int32_t layer)
{
    guarded_void("SetLayerData Excpt", [&] {
        // Uses the same canvas-width stride as ZEP_GetLayerData, so data read by one can be
        // written back by the other.
        with_layer(layer, [&](LayerSlot& slot) { set_rgba64(slot, source, canvas_width() * int64_t(sizeof(Rgba64Pixel))); });
    });
}

ZEP_EXPORT void ZEP_API ZEP_CopyLayerData(int32_t sourceLayer, int32_t destinationLayer)
{
    guarded_void("CopyLayerData Excpt", [&] {
        // Both slots are looked up before copying.
        const LayerSlot* src = existing_layer(sourceLayer);
        LayerSlot* dst = existing_layer(destinationLayer);
        // If either index has no layer, nothing is copied and no status reaches the host.
        if (src && dst)
            copy_layer_data(*src, *dst);
    });
}

// The unnamed second argument is ignored, and capacity bounds what get_rgba32_compressed may
// write.
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBA32LayerCompressed(void* destination, int32_t, int32_t capacity, int32_t layer, int32_t level)
{
    // Logs under the same "GetRGBA32Layer Excpt" tag as ZEP_GetRGBA32Layer.
    return guarded("GetRGBA32Layer Excpt", 0, [&] {
        const LayerSlot* slot = existing_layer(layer);
        // A missing layer returns 0 without calling the compressor.
        return slot ? get_rgba32_compressed(*slot, bytes(destination), capacity, level) : 0;
    });
}

// ---- Conversions between host buffers ----

ZEP_EXPORT void ZEP_API ZEP_RGBA64RectToRGBA32(const void* source, int32_t x, int32_t y, int32_t width, int32_t height,
                                               int32_t sourceWidth, int32_t, void* destination)
{
    guarded_void("RGBA64RectToRGBA32 Excpt", [&] {
        // Only sourceWidth sets the source row step; the trailing unnamed argument is ignored.
        rgba64_rect_to_rgba32(static_cast<const Rgba64Pixel*>(source), x, y, width, height, sourceWidth,
                              static_cast<Rgba32Pixel*>(destination));
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_RGBA64RectToRGBA24(const void* source, int32_t x, int32_t y, int32_t width, int32_t height,
                                                  int32_t sourceWidth, int32_t, void* destination)
{
    return guarded("RGBA64RectToRGBA24 Excpt", 0, [&] {
        // The bool from rgba64_rect_to_rgb24 maps to 1 or 0, and the destination is written as
        // 24-bit data.
        return rgba64_rect_to_rgb24(static_cast<const Rgba64Pixel*>(source), x, y, width, height, sourceWidth, bytes(destination)) ? 1 : 0;
    });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGBA32FromRGBA64Rect(void* destination, int32_t destinationStride, const void* source,
                                                    int32_t sourceStride, int32_t, int32_t, int32_t width, int32_t height)
{
    // The two unnamed arguments before width are ignored, so conversion starts at the given source
    // and destination pointers.
    guarded_void("GetRGBA32FromRGBA64Rect Excpt",
                 [&] { rgba64_rows_to_rgba32(bytes(destination), destinationStride, source, sourceStride, width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGB24FromRGBA64Rect(void* destination, int32_t destinationStride, const void* source,
                                                   int32_t sourceStride, int32_t, int32_t, int32_t width, int32_t height)
{
    guarded_void("GetRGB24FromRGBA64Rect Excpt",
                 [&] { rgba64_rows_to_rgb24(bytes(destination), destinationStride, source, sourceStride, width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGBA32FromRGBA64(void* destination, int32_t destinationStride, int32_t width, int32_t height,
                                                const void* source, int32_t sourceStride)
{
    // Makes the same call as ZEP_GetRGBA32FromRGBA64Rect; only the host-facing argument order
    // differs.
    guarded_void("GetRGBA32FromRGBA64 Excpt",
                 [&] { rgba64_rows_to_rgba32(bytes(destination), destinationStride, source, sourceStride, width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_GetRGB24FromRGBA64(void* destination, int32_t destinationStride, const void* source, int32_t sourceStride)
{
    guarded_void("GetRGB24FromRGBA64 Excpt", [&] {
        // The size is the canvas's, with the width cast back to int32_t.
        rgba64_rows_to_rgb24(bytes(destination), destinationStride, source, sourceStride, static_cast<int32_t>(canvas_width()),
                             canvas_height());
    });
}

ZEP_EXPORT void ZEP_API ZEP_RGBToRGBA(void* destination, int32_t width, int32_t height, const void* source)
{
    // Expands tightly packed 3-byte pixels into Rgba32Pixel entries; width and height alone set
    // the extent.
    guarded_void("RGBToRGBA Excpt", [&] { rgb_to_rgba(static_cast<Rgba32Pixel*>(destination), width, height, bytes(source)); });
}

ZEP_EXPORT void ZEP_API ZEP_RGBAToRGB(void* destination, int32_t width, int32_t height, const void* source)
{
    // The reverse of ZEP_RGBToRGBA: Rgba32Pixel source, byte destination.
    guarded_void("RGBAToRGB Excpt", [&] { rgba_to_rgb(bytes(destination), width, height, static_cast<const Rgba32Pixel*>(source)); });
}

ZEP_EXPORT void ZEP_API ZEP_RGBToRGBAlpha(void* destination, int32_t width, int32_t height, const void* source)
{
    // The same shapes as ZEP_RGBToRGBA, but handled by rgb_to_rgb_alpha.
    guarded_void("RGBToRGBAlpha Excpt",
                 [&] { rgb_to_rgb_alpha(static_cast<Rgba32Pixel*>(destination), width, height, bytes(source)); });
}

ZEP_EXPORT void ZEP_API ZEP_RGBAlphaToRGB(void* destination, int32_t width, int32_t height, const void* source)
{
    // The counterpart of ZEP_RGBToRGBAlpha, writing bytes from Rgba32Pixel input.
    guarded_void("RGBAlphaToRGB Excpt",
                 [&] { rgb_alpha_to_rgb(bytes(destination), width, height, static_cast<const Rgba32Pixel*>(source)); });
}

// ---- Clearing ----

ZEP_EXPORT void ZEP_API ZEP_Clear(int32_t c0, int32_t c1, int32_t c2, int32_t alpha)
{
    // colour_of builds the fill value from the four ints, and the current layer is cleared with
    // it.
    guarded_void("Clear Excpt", [&] { with_current_layer([&](LayerSlot& slot) { clear_layer(slot, colour_of(c0, c1, c2, alpha)); }); });
}

ZEP_EXPORT void ZEP_API ZEP_ClearLayer(int32_t layer, int32_t c0, int32_t c1, int32_t c2, int32_t alpha)
{
    // The same as ZEP_Clear, but for the layer at the given index.
    guarded_void("ClearLayer Excpt", [&] { with_layer(layer, [&](LayerSlot& slot) { clear_layer(slot, colour_of(c0, c1, c2, alpha)); }); });
}

ZEP_EXPORT void ZEP_API ZEP_ClearMasked(int32_t c0, int32_t c1, int32_t c2, int32_t alpha)
{
    // Uses clear_masked on the current layer instead of clear_layer.
    guarded_void("ClearMasked Excpt",
                 [&] { with_current_layer([&](LayerSlot& slot) { clear_masked(slot, colour_of(c0, c1, c2, alpha)); }); });
}

ZEP_EXPORT void ZEP_API ZEP_ClearMaskedAlpha(int32_t c0, int32_t c1, int32_t c2, int32_t alpha)
{
    guarded_void("ClearMaskedAlpha Excpt",
                 [&] { with_current_layer([&](LayerSlot& slot) { clear_masked_alpha(slot, colour_of(c0, c1, c2, alpha)); }); });
}

ZEP_EXPORT void ZEP_API ZEP_ClearRGBA64(void* buffer, int32_t stride, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t alpha)
{
    guarded_void("ClearRGBA64 Excpt", [&] {
        // Fills a canvas-sized host buffer at the given stride; the four 16-bit values form the
        // Rgba64Pixel directly, without colour_of.
        fill_rgba64(buffer, stride, static_cast<int32_t>(canvas_width()), canvas_height(), Rgba64Pixel{{c0, c1, c2, alpha}});
    });
}

ZEP_EXPORT void ZEP_API ZEP_ClearRGBA32(void* buffer, int32_t stride, int32_t c0, int32_t c1, int32_t c2, int32_t alpha)
{
    guarded_void("ClearRGBA32 Excpt", [&] {
        // The RGBA32 counterpart, also sized by the canvas, with the colour built by colour_of.
        fill_rgba32(buffer, stride, static_cast<int32_t>(canvas_width()), canvas_height(), colour_of(c0, c1, c2, alpha));
    });
}

ZEP_EXPORT void ZEP_API ZEP_ClearRGBA32Buf(void* buffer, int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t alpha)
{
    // The stride is width × 4 in 64 bits, e.g. width 640 gives 2560 bytes per row, so rows must be
    // tightly packed.
    guarded_void("ClearRGBA32Buf Excpt",
                 [&] { fill_rgba32(buffer, int64_t(width) * 4, width, height, colour_of(c0, c1, c2, alpha)); });
}

// ---- Alpha adjustment of host buffers ----

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32ByMaskAndTexture(void* buffer, int32_t width, int32_t height)
{
    guarded_void("AdjustRGBA32ByMaskAndTexture Excpt",
                 [&] { adjust_rgba32_by_mask_and_texture(static_cast<Rgba32Pixel*>(buffer), 0, 0, width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32RectByMaskAndTexture(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The host picks the rectangle offset here instead of 0,0.
    guarded_void("AdjustRGBA32RectByMaskAndTexture Excpt",
                 [&] { adjust_rgba32_by_mask_and_texture(static_cast<Rgba32Pixel*>(buffer), x, y, width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32ForAlphaComp(int32_t enabled, void* buffer)
{
    guarded_void("AdjustRGBA32ForAlphaComp Excpt", [&] {
        // A zero flag skips the call entirely; otherwise the canvas size sets the extent, not any
        // host value.
        if (flag(enabled))
            adjust_rgba32_for_alpha_comp(static_cast<Rgba32Pixel*>(buffer), static_cast<int32_t>(canvas_width()), canvas_height());
    });
}

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32PreFilter(void* buffer, int32_t width, int32_t height)
{
    // Width and height are passed unchanged to adjust_rgba32_pre_filter.
    guarded_void("AdjustRGBA32PreFilter Excpt", [&] { adjust_rgba32_pre_filter(static_cast<Rgba32Pixel*>(buffer), width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32PostFilter(void* buffer, int32_t width, int32_t height)
{
    // Mirrors the pre-filter export with adjust_rgba32_post_filter.
    guarded_void("AdjustRGBA32PostFilter Excpt", [&] { adjust_rgba32_post_filter(static_cast<Rgba32Pixel*>(buffer), width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA64PreFilter(void* buffer, int32_t width, int32_t height)
{
    // The 64-bit variant keeps the buffer untyped.
    guarded_void("AdjustRGBA64PreFilter Excpt", [&] { adjust_rgba64_pre_filter(buffer, width, height); });
}

ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA64PostFilter(void* buffer, int32_t width, int32_t height)
{
    // The 64-bit post-filter, with the same argument flow.
    guarded_void("AdjustRGBA64PostFilter Excpt", [&] { adjust_rgba64_post_filter(buffer, width, height); });
}

// ---- Run-length lines ----

ZEP_EXPORT int32_t ZEP_API ZEP_RLECompressRGBA64ToRGBA32(const void* source, void* destination, int32_t count)
{
    // The encoder's return value goes back to the host, with 0 as the guarded default.
    return guarded("RLECompressRGBA64ToRGBA32 Excpt", 0,
                   [&] { return rle_encode_rgba(source, bytes(destination), count); });
}

ZEP_EXPORT void ZEP_API ZEP_RLEUncompressRGBA32ToRGBA64(const void* source, void* destination, int32_t count)
{
    // The decoder has no return value, so the host gets no count or status.
    guarded_void("RLEUncompressRGBA32ToRGBA64 Excpt",
                 [&] { rle_decode_rgba(bytes(source), destination, count); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_RLECompressG16ToG8(const void* source, void* destination, int32_t count)
{
    // The grey encoder's result is returned; count is passed through.
    return guarded("RLECompressG16ToG8 Excpt", 0,
                   [&] { return rle_encode_grey(source, bytes(destination), count); });
}

ZEP_EXPORT void ZEP_API ZEP_RLEUncompressG8ToG16(const void* source, void* destination, int32_t count)
{
    // Decodes from bytes into an untyped destination, with count passed through.
    guarded_void("RLEUncompressG8ToG16 Excpt", [&] { rle_decode_grey(bytes(source), destination, count); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBA32LayerLineRLE(void* destination, int32_t layer, int32_t row)
{
    // Encodes one row of a layer chosen by index, and returns get_layer_line_rle's result.
    return guarded("GetRGBA32LayerLineRLE Excpt", 0, [&] { return get_layer_line_rle(bytes(destination), layer, row); });
}

ZEP_EXPORT void ZEP_API ZEP_PutRGBA32LayerLineRLE(const void* source, int32_t layer, int32_t row)
{
    // The inverse of ZEP_GetRGBA32LayerLineRLE for the same layer and row indices.
    guarded_void("PutRGBA32LayerLineRLE Excpt", [&] { put_layer_line_rle(bytes(source), layer, row); });
}

} // extern "C"
