// Merging pixels and layers under the blend modes.
#include <algorithm>

#include "zepcore.h"

#include "compose/layer_merge.h"
#include "compose/merge.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/host_memory.h"

namespace {
// Clamps each channel into 0..65535 before merging, e.g. -5 becomes 0 and 70000 becomes 65535.
int32_t channel(int32_t v) { return std::clamp(v, 0, 65535); }

// Negative canvas sides count as 0, and the product is taken in 64 bits, because 70000 × 70000 =
// 4.9e9 would overflow int32_t.
int64_t canvas_pixel_count()
{
    const CanvasGeometry& canvas = engine().canvas;
    return int64_t(std::max(canvas.width, 0)) * std::max(canvas.height, 0);
}
} // namespace

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_MergePixel(int32_t* dst0, int32_t* dst1, int32_t* dst2, int32_t* dstA, int32_t s0, int32_t s1,
                                       int32_t s2, int32_t sa, int32_t mode, int32_t opacity, uint8_t keepDstAlpha)
{
    // Any null pointer returns at once, before the guard, and leaves the other three values
    // untouched.
    if (!dst0 || !dst1 || !dst2 || !dstA)
        return;
    guarded_void("ZEP_MergePixel Excpt", [&] {
        // A nonzero keepDstAlpha byte turns into true, and 255 and false fill the remaining
        // merge_settings slots.
        MergeSettings st = merge_settings(mode, opacity, 255, keepDstAlpha != 0, false);
        st.switchedBlendDecidesClear = true;
        const int32_t s[4] = {channel(s0), channel(s1), channel(s2), channel(sa)};
        // The clamped destination values are copies, so the host's values change only after
        // merge_pixel_channels succeeds.
        int32_t d[4] = {channel(*dst0), channel(*dst1), channel(*dst2), channel(*dstA)};
        // A false result leaves all four host values exactly as they were, unclamped.
        if (!merge_pixel_channels(st, s, d))
            return;
        *dst0 = d[0];
        *dst1 = d[1];
        *dst2 = d[2];
        // With keepDstAlpha set, d[3] is never written back, even if the merge changed it.
        if (!st.keepDstAlpha)
            *dstA = d[3];
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaSmoothLum4Values(int32_t low, int32_t high, int32_t level, float factor)
{
    // Unguarded, and the result of set_alpha_smooth_lum4 is passed straight through.
    return set_alpha_smooth_lum4(low, high, level, factor);
}

ZEP_EXPORT int32_t ZEP_API ZEP_MergeLayer(int32_t source, int32_t destination)
{
    guarded_void("ZEP_MergeLayer Excpt", [&] { merge_layer(source, destination); });
    // Always returns 0, whatever merge_layer did.
    return 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_MergeLayerIntoRect(int32_t layer, void* dst, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Logs under the "ZEP_MergeRGBA64 Excpt" tag rather than the function's own name.
    guarded_void("ZEP_MergeRGBA64 Excpt", [&] {
        // The pixel count is width × height in 64 bits, e.g. 50000 × 50000 = 2.5e9, which fits
        // here but not in int32_t.
        with_aligned_rgba64(dst, int64_t(width) * height,
                            [&](Rgba64Pixel* pixels) { merge_layer_into_rect(layer, pixels, x, y, width, height); });
    });
    return 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_MergeLayerInto(int32_t layer, void* dst)
{
    guarded_void("MergeLayerInto Excpt", [&] {
        const CanvasGeometry& canvas = engine().canvas;
        // Uses canvas_pixel_count, so a negative canvas side yields a count of 0, while the merge
        // itself still gets the raw canvas width and height.
        with_aligned_rgba64(dst, canvas_pixel_count(), [&](Rgba64Pixel* pixels) {
            merge_layer_into_rect(layer, pixels, 0, 0, canvas.width, canvas.height);
        });
    });
    return 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_MergeRect(void* dst, int32_t x, int32_t y, int32_t width, int32_t height)
{
    guarded_void("MergeRect Excpt", [&] {
        with_aligned_rgba64(dst, int64_t(width) * height, [&](Rgba64Pixel* pixels) { merge_rect(pixels, x, y, width, height); });
    });
    return 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_Merge(void* dst)
{
    guarded_void("Merge Excpt", [&] {
        const CanvasGeometry& canvas = engine().canvas;
        with_aligned_rgba64(dst, canvas_pixel_count(),
                            [&](Rgba64Pixel* pixels) { merge_rect(pixels, 0, 0, canvas.width, canvas.height); });
    });
    return 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_MergePaintLayer(int32_t layer)
{
    // Passes on merge_paint_layer's result, with 0 as the guarded default.
    return guarded("MergePaintLayer Excpt", 0, [&] { return merge_paint_layer(layer); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_MergeRGBA32Layer(const void* data, int32_t layer, int32_t mode, int32_t opacity)
{
    // The host buffer is reinterpreted as Rgba32Pixel, and mode and opacity go through unchanged.
    guarded_void("ZEP_MergeRGBA32Layer Excpt",
                 [&] { merge_rgba32_layer(static_cast<const Rgba32Pixel*>(data), layer, mode, opacity); });
    return 0;
}

} // extern "C"
