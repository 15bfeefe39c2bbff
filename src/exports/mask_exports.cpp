// Selection mask: state, whole-mask operations, makers, combining and applying, mask data.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "exports/arguments.h"
#include "layers/pixel_exchange.h"
#include "mask/mask_apply.h"
#include "mask/mask_makers.h"
#include "mask/mask_ops.h"

namespace {

// Colour arguments use their low byte.
uint8_t byte_of(int32_t value) { return static_cast<uint8_t>(value); }
// Each component keeps only its low byte, so 300 becomes 44. The outer braces build the Rgb8 and
// the inner ones fill its array.
Rgb8 rgb_of(int32_t c0, int32_t c1, int32_t c2) { return {{byte_of(c0), byte_of(c1), byte_of(c2)}}; }
} // namespace

extern "C" {

// ---- State ----

ZEP_EXPORT int32_t ZEP_API ZEP_EnableMask(int32_t flag)
{
    // The low byte is stored and then read back, so the host gets what actually took effect: 257
    // returns 1 and 256 returns 0.
    engine().selection.active = byte_of(flag);
    return engine().selection.active;
}

ZEP_EXPORT int32_t ZEP_API ZEP_DisplayMask(int32_t flag)
{
    // Display follows the same rule; 256 turns it off.
    engine().selection.display = byte_of(flag);
    return engine().selection.display;
}

ZEP_EXPORT void ZEP_API ZEP_SetMaskOptions(int32_t redA, int32_t greenA, int32_t blueA, int32_t redB, int32_t greenB,
                                           int32_t blueB, int32_t fullStrength)
{
    // All seven values go through raw and unguarded.
    set_mask_options(redA, greenA, blueA, redB, greenB, blueB, fullStrength);
}

// ---- Whole-mask operations ----

ZEP_EXPORT void ZEP_API ZEP_InvertMask(void)
{
    guarded_void("InvertMask Excpt", [] { invert_mask(); });
}

ZEP_EXPORT void ZEP_API ZEP_ClearMask(int32_t c0, int32_t c1, int32_t c2)
{
    // Unlike the makers below, the clear colour is not cut to bytes here.
    guarded_void("ClearMask Excpt", [&] { clear_mask(c0, c1, c2); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromImage(void)
{
    // with_current_layer hands the current layer's slot to the lambda. The three mask makers
    // differ only in the LayerGrey reduction: Mean here, then Luma and Alpha.
    guarded_void("CreateMaskFromImage Excpt", [] { with_current_layer([](LayerSlot& s) { mask_from_layer(s, LayerGrey::Mean); }); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromImageLuma(void)
{
    guarded_void("CreateMaskFromImageLuma Excpt", [] { with_current_layer([](LayerSlot& s) { mask_from_layer(s, LayerGrey::Luma); }); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromAlpha(void)
{
    guarded_void("CreateMaskFromAlpha Excpt", [] { with_current_layer([](LayerSlot& s) { mask_from_layer(s, LayerGrey::Alpha); }); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateImageFromMask(void)
{
    // This runs in the opposite direction to the makers above, writing the mask into the current
    // layer.
    guarded_void("CreateImageFromMask Excpt", [] { with_current_layer([](LayerSlot& s) { layer_from_mask(s); }); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateAlphaFromMask(int32_t kind)
{
    // The lambda captures kind by reference and passes it raw to alpha_from_mask.
    guarded_void("CreateAlphaFromMask Excpt", [&] { with_current_layer([&](LayerSlot& s) { alpha_from_mask(s, kind); }); });
}

// ---- Mask data ----

ZEP_EXPORT void ZEP_API ZEP_SaveMask(void* destination, int32_t stride)
{
    // The host gives the row stride of its buffer, so rows may be padded.
    guarded_void("SaveMask Excpt", [&] { save_mask(bytes(destination), stride); });
}

ZEP_EXPORT void ZEP_API ZEP_LoadMask(const void* source, int32_t stride, int32_t width, int32_t height)
{
    // Loading takes the stride together with the size of the source mask.
    guarded_void("LoadMask Excpt", [&] { load_mask(bytes(source), stride, width, height); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetMaskLineRLE(void* destination, int32_t row)
{
    // Works one row per call, so a host loops over rows. The result from get_mask_line_rle passes
    // through, and a fault gives 0.
    return guarded("GetMaskLineRLE Excpt", 0, [&] { return get_mask_line_rle(bytes(destination), row); });
}

ZEP_EXPORT void ZEP_API ZEP_PutMaskLineRLE(const void* source, int32_t row)
{
    guarded_void("PutMaskLineRLE Excpt", [&] { put_mask_line_rle(bytes(source), row); });
}

// ---- Makers ----

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageColor(const void* image, int32_t c0, int32_t c1, int32_t c2,
                                                         uint8_t level)
{
    // Only the image pointer is passed, with no size. The level is a byte the host gives directly,
    // while the colour is cut to bytes through rgb_of.
    guarded_void("CreateMaskFromRGBAImageColor Excpt",
                 [&] { mask_from_rgba_color(bytes(image), rgb_of(c0, c1, c2), level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGB24ImageColor(const void* image, int32_t c0, int32_t c1, int32_t c2,
                                                          uint8_t level)
{
    // The same maker for 3-byte RGB24 images.
    guarded_void("CreateMaskFromRGB24ImageColor Excpt",
                 [&] { mask_from_rgb24_color(bytes(image), rgb_of(c0, c1, c2), level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageColorRange(const void* image, int32_t c0, int32_t c1, int32_t c2,
                                                              int32_t tolerance, uint8_t level)
{
    // Tolerance goes through as a full int, while colour and level are bytes.
    guarded_void("CreateMaskFromRGBAImageColorRange Excpt",
                 [&] { mask_from_rgba_color_range(bytes(image), rgb_of(c0, c1, c2), tolerance, level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageAlphaRange(const void* image, int32_t alpha, int32_t tolerance,
                                                              uint8_t level)
{
    // Only the low byte of alpha is used, so 256 matches 0.
    guarded_void("CreateMaskFromRGBAImageAlphaRange Excpt",
                 [&] { mask_from_rgba_alpha_range(bytes(image), byte_of(alpha), tolerance, level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageLuminanceRange(const void* image, int32_t c0, int32_t c1,
                                                                  int32_t c2, int32_t tolerance, uint8_t level)
{
    guarded_void("CreateMaskFromRGBAImageLuminanceRange Excpt",
                 [&] { mask_from_rgba_luminance_range(bytes(image), rgb_of(c0, c1, c2), tolerance, level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageHueRange(const void* image, int32_t c0, int32_t c1, int32_t c2,
                                                            int32_t tolerance, uint8_t level)
{
    guarded_void("CreateMaskFromRGBAImageHueRange Excpt",
                 [&] { mask_from_rgba_hue_range(bytes(image), rgb_of(c0, c1, c2), tolerance, level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageHSLRange(const void* image, int32_t c0, int32_t c1, int32_t c2,
                                                            double hueTolerance, double saturationTolerance,
                                                            double lightnessTolerance, uint8_t level)
{
    guarded_void("CreateMaskFromRGBAImageHSLRange Excpt", [&] {
        // The three tolerances are braced in hue, saturation and lightness order as doubles, so
        // fractions pass through.
        mask_from_rgba_hsl_range(bytes(image), rgb_of(c0, c1, c2),
                                 {hueTolerance, saturationTolerance, lightnessTolerance}, level);
    });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromFloodMask(const void* floodMask, uint8_t level)
{
    guarded_void("CreateMaskFromFloodMask Excpt", [&] { mask_from_flood_mask(bytes(floodMask), level); });
}

ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromDiff_RGBA32(const void* imageA, const void* imageB, int32_t value)
{
    // The cast keeps the low 16 bits of value, so 70000 arrives as 4464.
    guarded_void("CreateMaskFromDiff_RGBA32 Excpt",
                 [&] { mask_from_difference(bytes(imageA), bytes(imageB), static_cast<uint16_t>(value)); });
}

// ---- Combining and applying ----

ZEP_EXPORT void ZEP_API ZEP_CombineMask(const void* image, int32_t stride, int32_t flag, int32_t value,
                                        const char* mode)
{
    // The parameter flag hides the flag() helper here. The test is on its low byte being exactly
    // 1, so 1 and 257 count as true but 2 does not.
    guarded_void("CombineMask Excpt", [&] { combine_mask(bytes(image), stride, byte_of(flag) == 1, value, mode); });
}

ZEP_EXPORT void ZEP_API ZEP_ApplyMaskToAlphaRect_RGBA32(void* buffer, int32_t stride, int32_t left, int32_t top,
                                                        int32_t right, int32_t bottom)
{
    // The rectangle edges and stride are passed through as given.
    guarded_void("ApplyMaskToAlphaRect_RGBA32 Excpt",
                 [&] { apply_mask_to_alpha_rect(rgba32(buffer), stride, left, top, right, bottom); });
}

ZEP_EXPORT void ZEP_API ZEP_ApplyMaskToAlpha_RGBA32(void* buffer)
{
    guarded_void("ApplyMaskToAlpha_RGBA32 Excpt", [&] { apply_mask_to_alpha(rgba32(buffer)); });
}

ZEP_EXPORT void ZEP_API ZEP_ReplaceFromRGBAImageAlphaRange(void* image, int32_t alpha, int32_t tolerance, int32_t c0,
                                                           int32_t c1, int32_t c2, int32_t a)
{
    guarded_void("ReplaceFromRGBAImageAlphaRange Excpt", [&] {
        // The replacement colour is built from the low bytes of c0, c1, c2 and a, so its alpha
        // comes from a.
        replace_alpha_range(rgba32(image), byte_of(alpha), tolerance, {{byte_of(c0), byte_of(c1), byte_of(c2), byte_of(a)}});
    });
}

ZEP_EXPORT void ZEP_API ZEP_SetPixelRGB24(void* buffer, int32_t stride, int32_t x, int32_t y, uint16_t c0,
                                          uint16_t c1, uint16_t c2)
{
    // This runs without a guard, and the uint16_t components are braced without byte_of.
    set_pixel_rgb24(bytes(buffer), stride, x, y, {c0, c1, c2});
}

} // extern "C"
