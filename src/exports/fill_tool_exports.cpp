// Fill, shape and selection tools, text and the font records.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "exports/arguments.h"
#include "imaging/tools.h"
#include "platform/font_dialog.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_IPLFloodFill(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, int32_t tolerance,
                                         const char* mode)
{
    // The mode text is passed through unchanged; any check on it happens in flood_fill_tool.
    guarded_void("IPLFloodFill Excpt", [&] { flood_fill_tool(c0, c1, c2, x, y, tolerance, mode); });
}

ZEP_EXPORT void ZEP_API ZEP_ColorRGBA32FromFloodMask(void* buffer, const void* floodMask, int32_t c0, int32_t c1,
                                                     int32_t c2, int32_t c3)
{
    // The buffer is handed on as RGBA32 pixels and the flood mask as raw bytes. The fill colour
    // takes all four components, including alpha from c3.
    guarded_void("ColorRGBA32FromFloodMask Excpt",
                 [&] { colour_from_flood_mask(rgba32(buffer), bytes(floodMask), colour_of(c0, c1, c2, c3)); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLMaskWand(int32_t x, int32_t y, int32_t tolerance, int32_t level, const char* mode)
{
    guarded_void("IPLMaskWand Excpt", [&] { magic_wand_tool(x, y, tolerance, level, mode); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLRectangle(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2,
                                         int32_t y2, int32_t opacity)
{
    // Colour components and opacity go through raw, without being cut to bytes here.
    guarded_void("IPLRectangle Excpt", [&] { rectangle_tool(c0, c1, c2, x1, y1, x2, y2, opacity); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLEllipse(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2,
                                       int32_t y2, int32_t opacity)
{
    guarded_void("IPLEllipse Excpt", [&] { ellipse_tool(c0, c1, c2, x1, y1, x2, y2, opacity); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLGradient(const void* colours, int32_t count, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2, const char* type)
{
    // The colour list is passed as raw bytes with count beside it, so the host's array must hold
    // count entries in the layout gradient_tool expects.
    guarded_void("IPLGradient Excpt", [&] { gradient_tool(bytes(colours), count, x1, y1, x2, y2, type); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLMaskEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag,
                                           const char* mode)
{
    // Inside this function the parameter named flag hides the flag() helper, so the value goes on
    // as a raw int32_t. ZEP_IPLMaskRectangle below does the same.
    guarded_void("IPLMaskEllipse Excpt", [&] { mask_ellipse_tool(x1, y1, x2, y2, level, flag, mode); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLMaskRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level,
                                             int32_t flag, const char* mode)
{
    guarded_void("IPLMaskRectangle Excpt", [&] { mask_rectangle_tool(x1, y1, x2, y2, level, flag, mode); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ChooseFont(void)
{
    return guarded("ChooseFont Excpt", 0, [] {
        // This takes a reference into the engine's shared font table, so choose_font updates the
        // text tool's record and colour in place. ZEP_ChooseTextBrushFont does the same for the
        // text brush pair.
        ToolFonts& fonts = engine().fonts;
        return choose_font(fonts.text, fonts.textColour);
    });
}

ZEP_EXPORT int32_t ZEP_API ZEP_ChooseTextBrushFont(void)
{
    return guarded("ChooseTextBrushFont Excpt", 0, [] {
        ToolFonts& fonts = engine().fonts;
        return choose_font(fonts.textBrush, fonts.textBrushColour);
    });
}

ZEP_EXPORT void ZEP_API ZEP_IPLText(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                                    int32_t, const char* text, int32_t transparent)
{
    // The four unnamed ints are never read. Only the colour, position, text and transparency reach
    // text_tool.
    guarded_void("IPLText Excpt", [&] { text_tool(c0, c1, c2, x, y, text, flag(transparent)); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_BuildTextBrushClips(int32_t c0, int32_t c1, int32_t c2, const char* text,
                                                   const char* folder)
{
    // The call's truth value becomes 1 or 0, and 0 is also the fallback on a fault.
    return guarded("BuildTextBrushClips Excpt", 0,
                   [&] { return build_text_brush_clips(c0, c1, c2, text, folder) ? 1 : 0; });
}

// ---- Linux host hooks ----

ZEP_EXPORT void ZEP_API ZEP_HostSetFontChooser(ZEP_FontChooser chooser) { set_font_chooser(chooser); }

ZEP_EXPORT int32_t ZEP_API ZEP_HostSetFont(int32_t which, const char* face, int32_t height, int32_t weight,
                                           int32_t italic)
{
    // Unlike the exports above, this runs without a guard and writes straight into the engine's
    // font table.
    ToolFonts& fonts = engine().fonts;
    // A which of 0 picks the text tool record and 1 the text brush record. Any other value, such
    // as 2, leaves both untouched and returns 0.
    FontRecord* record = which == 0 ? &fonts.text : which == 1 ? &fonts.textBrush : nullptr;
    if (!record)
        return 0;
    // The italic switch becomes a flag, so any non-zero value sets it.
    set_font_record(*record, face, height, weight, flag(italic));
    return 1;
}

} // extern "C"
