#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/lib/coverage.h"
#include "imaging/lib/image.h"

// Anti-aliased text laid out by Pango (shaping, bidirectional text, fallback fonts) over
// FreeType and fontconfig, which picks the installed face nearest the description: a family
// that is not installed falls back to another, never to nothing.

struct TextFont {
    std::string family;      // empty: fontconfig's default face
    int32_t pixelHeight = 0; // the em height in pixels, 1 and above
    int32_t weight = 400;    // 100 (thin) to 1000
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool cellHeight = false; // pixelHeight is the line's cell (ascent + descent) instead of the em
};

// The rectangle text may touch: left and top included, right and bottom left out.
struct TextBox {
    int32_t left, top, right, bottom;
};

// Texts are UTF-8; anything else is read as the Windows Western code page (1252), whose bytes
// all stand for a character.
std::string text_as_utf8(const char* text);

// The characters as the reader sees them (a base letter with its combining marks is one).
std::vector<std::string> text_characters(const std::string& utf8);

// The width and height of the text's lines laid out in the font; false for a null text.
bool measure_text(const std::string& utf8, const TextFont& font, int32_t& width, int32_t& height);

// Draws the text with its top-left at the box's top-left, clipped to the box and the image, in
// the colour word's channels 0 to 2 laid on by `blend`. False, changing nothing, for an image
// that is not RGB or RGBA.
bool draw_text(const ImageView& image, const std::string& utf8, const TextFont& font, TextBox box, uint32_t colour,
               CoverageBlend blend);
