#pragma once
#include <cstdint>

// The logical-font record hosts keep and hand to the font dialog, in its 60-byte Windows
// layout: height in pixels (below 0: the letters' em height; above 0: the line's cell height;
// 0: the default), weight 0 (default) or 100-1000, flags as bytes, then the face name.
struct FontRecord {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[32];
};
static_assert(sizeof(FontRecord) == 60);

// The text tool's font and the text-brush font, each with the colour word the dialog shows.
struct ToolFonts {
    FontRecord text{};
    FontRecord textBrush{};
    uint32_t textColour = 0;
    uint32_t textBrushColour = 0;
};
