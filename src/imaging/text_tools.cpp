// Text, text-brush clips and the font records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/last_error.h"
#include "imaging/lib/png_codec.h"
#include "imaging/lib/text.h"
#include "imaging/tool_support.h"
#include "imaging/tools.h"
#include "layers/alpha_ops.h"
#include "layers/convert.h"
#include "platform/font_dialog.h"

namespace {
// A record's height of 0 takes this em height; larger heights are held to the maximum so a
// wild record cannot ask for clips of gigabytes.
constexpr int32_t kDefaultTextHeight = 16;
constexpr int32_t kMaxTextHeight = 1000;
// Clips are written at about 100 pixels per inch.
constexpr uint32_t kClipPixelsPerMetre = 3937;
// A text brush has a handful of characters; a text that would write more files than this is
// refused before any is written.
constexpr size_t kMaxClips = 4096;

TextFont font_of(const FontRecord& record)
{
    TextFont font;
    font.family.assign(record.faceName, strnlen(record.faceName, sizeof record.faceName));
    const int64_t height = std::llabs(int64_t(record.height));
    font.pixelHeight = height == 0 ? kDefaultTextHeight : int32_t(std::min<int64_t>(height, kMaxTextHeight));
    font.cellHeight = record.height > 0;
    font.weight = record.weight == 0 ? 400 : record.weight;
    font.italic = record.italic != 0;
    font.underline = record.underline != 0;
    font.strikeout = record.strikeOut != 0;
    return font;
}

const char* font_error_message(uint32_t code)
{
    switch (code) {
    case 2: return "Font Err: CDERR_INITIALIZATION";
    case 5: return "Font Err: CDERR_LOADSTRFAILURE";
    case 6: return "Font Err: CDERR_FINDRESFAILURE";
    case 7: return "Font Err: CDERR_LOADRESFAILURE";
    case 8: return "Font Err: CDERR_LOCKRESFAILURE";
    case 9: return "Font Err: CDERR_MEMALLOCFAILURE";
    case 10: return "Font Err: CDERR_MEMLOCKFAILURE";
    case 0x2001: return "Font Err: CFERR_NOFONTS";
    case 0x2002: return "Font Err: CFERR_MAXLESSTHANMIN";
    case 0xFFFF: return "Font Err: CDERR_DIALOGFAILURE";
    default: return "Font Err: Other Error";
    }
}
} // namespace

void text_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, const char* text, bool transparent)
{
    const ToolEnd end{nullptr};
    const IplBuffer& source = engine().ipl.source32;
    uint8_t* pixels = current_ipl_pixels(source, kIplBytes32);
    if (!pixels)
        return;
    refill_source_buffer(source, kIplBytes32);
    const ImageView image = canvas_image(pixels, kIplBytes32);
    auto* picture = reinterpret_cast<Rgba32Pixel*>(pixels);
    const TextBox box{x, y, image.width, image.height};
    const uint32_t colour = colour_word(c0, c1, c2) | 0xFF000000u;
    const TextFont font = font_of(engine().fonts.text);
    const std::string utf8 = text_as_utf8(text);
    if (transparent) {
        // Transparent pixels turn black first, so premultiplying leaves no colour behind the text.
        set_rgba32_colour_where_transparent(picture, image.width, image.height, {{0, 0, 0, 0}});
        adjust_rgba32_pre_filter(picture, image.width, image.height);
        draw_text(image, utf8, font, box, colour, CoverageBlend::Premultiplied);
        adjust_rgba32_post_filter(picture, image.width, image.height);
    } else {
        draw_text(image, utf8, font, box, colour, CoverageBlend::Straight);
    }
    load_into_current_layer(pixels);
}

bool build_text_brush_clips(int32_t c0, int32_t c1, int32_t c2, const char* text, const char* folder)
{
    const std::vector<std::string> characters = text_characters(text_as_utf8(text));
    if (characters.empty())
        return true;
    // An empty folder would put the clips at the file system's root.
    if (!folder || !*folder) {
        set_last_error("BuildTextBrushClips: no folder");
        return false;
    }
    if (characters.size() > kMaxClips) {
        set_last_error("BuildTextBrushClips: text of more than 4096 characters");
        return false;
    }
    const TextFont font = font_of(engine().fonts.textBrush);
    int32_t ignored = 0, height = 0;
    measure_text("W", font, ignored, height);
    height = std::max(height, 1);
    const uint32_t colour = colour_word(c0, c1, c2) | 0xFF000000u;
    for (size_t i = 0; i < characters.size(); ++i) {
        int32_t width = 0, unused = 0;
        measure_text(characters[i], font, width, unused);
        width = std::max(width, 1);
        // A zeroed block is its own premultiplied form: the text is drawn onto it premultiplied
        // and the colour then divided out again.
        std::vector<uint8_t> block(size_t(width) * size_t(height) * 4, 0);
        const ImageView clip = packed_image(block.data(), width, height, 4);
        draw_text(clip, characters[i], font, {0, 0, width, height}, colour, CoverageBlend::Premultiplied);
        adjust_rgba32_post_filter(reinterpret_cast<Rgba32Pixel*>(block.data()), width, height);
        const std::string path = std::string(folder) + "/clip" + std::to_string(i) + ".png";
        std::string message;
        if (!write_png(path.c_str(), clip, kClipPixelsPerMetre, &message)) {
            set_last_error(("BuildTextBrushClips: " + path + ": " + message).c_str());
            return false;
        }
    }
    return true;
}

int32_t choose_font(FontRecord& record, uint32_t& colour)
{
    void* owner = engine().canvas.owner;
    uint32_t error = 0;
    const int32_t chosen = run_font_chooser(owner, &record, &colour, 0x41, error);
    if (chosen || error == 0)
        return chosen;
    // The dialog failed on the record: report why and offer it once more from nothing.
    set_last_error(font_error_message(error));
    record = {};
    return run_font_chooser(owner, &record, &colour, 1, error);
}

void set_font_record(FontRecord& record, const char* face, int32_t height, int32_t weight, bool italic)
{
    record = {};
    record.height = height;
    record.weight = weight;
    record.italic = italic ? 1 : 0;
    if (face)
        std::strncpy(record.faceName, face, sizeof record.faceName - 1);
}
