/*
 * Turns input text into UTF-8, splits it into the characters a reader sees, and measures or draws
 * it with Pango on cairo. make_layout is shared by measure_text and draw_text, so both apply the
 * same font options, size, weight, style and decorations. measure_text lays out on a context of
 * the default font map; draw_text builds its context from the drawing's cairo_t inside
 * paint_with_coverage.
 */
#include "imaging/lib/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

namespace {
// Deleter that drops one GObject reference, so each Layout or Context owns exactly one.
template <typename T>
struct GObjectFree {
    void operator()(T* p) const { g_object_unref(p); }
};
using Layout = std::unique_ptr<PangoLayout, GObjectFree<PangoLayout>>;
using Context = std::unique_ptr<PangoContext, GObjectFree<PangoContext>>;
using FontDescription = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

// The code page's 0x80-0x9F; the five bytes it leaves unassigned read as U+FFFD.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void append_utf8(std::string& out, char32_t c)
{
    char buffer[6];
    // Six bytes cover the longest sequence g_unichar_to_utf8 writes.
    const int n = g_unichar_to_utf8(gunichar(c), buffer);
    out.append(buffer, size_t(n));
}

// A layout on the default font map, unhinted so that sizes do not hang on the hinting setup.
Layout make_layout(PangoContext* context, const std::string& utf8, const TextFont& font)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Set on the context before the layout is created from it.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);

    Layout layout(pango_layout_new(context));
    FontDescription description(pango_font_description_new(), pango_font_description_free);
    if (!font.family.empty())
        pango_font_description_set_family(description.get(), font.family.c_str());
    const double height = std::max(font.pixelHeight, 1);
    pango_font_description_set_absolute_size(description.get(), height * PANGO_SCALE);
    pango_font_description_set_weight(description.get(), PangoWeight(std::clamp(font.weight, 100, 1000)));
    pango_font_description_set_style(description.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Example: an em of 20 whose cell comes out at 25 pixels (25 × 1024 Pango units) is reset to
    // 20 × 20 × 1024 × 1024 / 25600 units, an em of 16 pixels, whose cell is 20.
    if (font.cellHeight) {
        // The face's cell at an em of `height` scales the em so the cell comes out at `height`.
        PangoFontMetrics* metrics = pango_context_get_metrics(context, description.get(), nullptr);
        const double cell = double(pango_font_metrics_get_ascent(metrics)) + pango_font_metrics_get_descent(metrics);
        pango_font_metrics_unref(metrics);
        if (cell > 0)
            pango_font_description_set_absolute_size(description.get(), height * height * PANGO_SCALE * PANGO_SCALE / cell);
    }
    pango_layout_set_font_description(layout.get(), description.get());
    if (font.underline || font.strikeout) {
        PangoAttrList* attributes = pango_attr_list_new();
        if (font.underline)
            pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.strikeout)
            pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
        // The layout keeps its own reference to the list, so this one is dropped.
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
    }
    // Pango takes the length as an int, hence the cap.
    pango_layout_set_text(layout.get(), utf8.data(), int(std::min<size_t>(utf8.size(), INT32_MAX)));
    return layout;
}
} // namespace

std::string text_as_utf8(const char* text)
{
    if (!text)
        return {};
    // Otherwise every byte is one character: ASCII as is, 0x80-0x9F through the table, and
    // 0xA0-0xFF as the same code point, so 0xE9 becomes U+00E9 in two bytes.
    if (g_utf8_validate(text, -1, nullptr))
        return text;
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80)
            out.push_back(char(*p));
        else
            append_utf8(out, *p < 0xA0 ? kWindows1252High[*p - 0x80] : char32_t(*p));
    }
    return out;
}

std::vector<std::string> text_characters(const std::string& utf8)
{
    std::vector<std::string> characters;
    if (utf8.empty() || !g_utf8_validate(utf8.data(), gssize(utf8.size()), nullptr))
        return characters;
    const glong count = g_utf8_strlen(utf8.data(), gssize(utf8.size()));
    // Pango wants one attribute per character plus one for the end of the text.
    std::vector<PangoLogAttr> attributes(size_t(count) + 1);
    pango_get_log_attrs(utf8.data(), int(utf8.size()), -1, pango_language_get_default(), attributes.data(),
                        int(attributes.size()));
    const char* start = utf8.data();
    const char* p = start;
    // Entry i is the boundary after character i - 1; a piece is cut where the cursor may stop, and
    // always at the end. An e followed by a combining acute has no stop between them, so both go
    // into one string.
    for (glong i = 1; i <= count; ++i) {
        p = g_utf8_next_char(p);
        if (attributes[size_t(i)].is_cursor_position || i == count) {
            characters.emplace_back(start, p);
            start = p;
        }
    }
    return characters;
}

bool measure_text(const std::string& utf8, const TextFont& font, int32_t& width, int32_t& height)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    const Context context(pango_font_map_create_context(map));
    const Layout layout = make_layout(context.get(), utf8, font);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    width = logical.width;
    height = logical.height;
    return true;
}

bool draw_text(const ImageView& image, const std::string& utf8, const TextFont& font, TextBox box, uint32_t colour,
               CoverageBlend blend)
{
    const int32_t right = std::min(box.right, image.width), bottom = std::min(box.bottom, image.height);
    const int32_t left = std::max(box.left, 0), top = std::max(box.top, 0);
    // Text that starts past cairo's range could not reach the image anyway.
    if (box.left < -kCairoCoordinateLimit || box.top < -kCairoCoordinateLimit)
        return image.valid();
    return paint_with_coverage(image, colour, blend, [&](cairo_t* cr) {
        // Empty clip or text: the lambda draws nothing, and the result still comes from
        // paint_with_coverage.
        if (right <= left || bottom <= top || utf8.empty())
            return;
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
        const Context context(pango_cairo_create_context(cr));
        const Layout layout = make_layout(context.get(), utf8, font);
        // The box's own corner, which may lie off the image; the clip above trims whatever falls
        // outside.
        cairo_move_to(cr, box.left, box.top);
        pango_cairo_show_layout(cr, layout.get());
    });
}
