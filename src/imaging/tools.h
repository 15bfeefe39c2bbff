#pragma once
#include <cstdint>

#include "core/pixel_types.h"
#include "imaging/font_record.h"

// The click-and-drag tools that are not brushes. Each works on a canvas-sized 8-bit copy, writes
// back into the current layer (through the mask) or into the selection mask, and ends by marking
// the whole canvas changed for the next undo record, also after a fault; the exceptions are
// noted. Colour arguments use their low byte.

// Colour tolerance as a squared RGB distance: tolerance x 0.00002 x 195075, so fifty thousand
// reaches every colour.
double colour_limit(int32_t tolerance);

// Bucket fill by mode name ("Paint Non-connected", "Erase Non-connected", "Paint Connected",
// "Erase Connected", "Paint Alpha Connected", "Paint Alpha Non-Connected"); a point off the
// canvas changes nothing and marks nothing.
void flood_fill_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, int32_t tolerance, const char* mode);
// Adds the pixels matching the one at (x, y) to the selection mask by mode name
// ("Non-connected", "Color Range", "Luminance Range", "Hue Range", "HSL Range", "Connected",
// "Alpha Connected", "Alpha Non-connected") at level 0-100; a point off the canvas does nothing.
void magic_wand_tool(int32_t x, int32_t y, int32_t tolerance, int32_t level, const char* mode);
// Every pixel of a canvas-sized RGBA32 picture whose flood-mask byte is 1 takes `colour`; then
// the canvas counts as changed. Null buffers do nothing.
void colour_from_flood_mask(Rgba32Pixel* picture, const uint8_t* floodMask, Rgba32Pixel colour);

// Filled rectangle and ellipse from the two corner points, merged into the current layer at
// opacity 0-100. Columns run from x1 to x2 - 1 (or x2 + 1 to x1 when x2 <= x1), rows from the
// smaller y to the larger; the ellipse fills that box with radii of at least 2.
void rectangle_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t opacity);
void ellipse_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t opacity);
// A gradient of up to four colours (three bytes each) merged into the current layer: type
// "Linear" along (x1, y1)-(x2, y2), any other radial about (x1, y1). A count outside 0..4 or
// null colours draw nothing.
void gradient_tool(const uint8_t* colours, int32_t count, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* type);
// A rectangle or ellipse in grey (level 0-100) combined into the selection mask by mode name;
// `flag` as the mask's combine takes it.
void mask_rectangle_tool(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag, const char* mode);
void mask_ellipse_tool(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag, const char* mode);

// Text in the text font, top-left at (x, y), into the current layer through the RGBA32 source
// buffer; without that buffer only the canvas is marked changed. With `transparent` the text
// lays its own alpha over transparent pixels too.
void text_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, const char* text, bool transparent);
// One PNG per character of the text in the text-brush font, `<folder>/clip<i>.png` from i = 0,
// 3937 pixels per metre; existing files are replaced. True when every clip was written (an
// empty text writes none); else the last error says why: no folder (null or empty), a text of
// more than 4096 characters, or the clip that could not be written.
bool build_text_brush_clips(int32_t c0, int32_t c1, int32_t c2, const char* text, const char* folder);

// The font dialog for a record and its colour word; the dialog's result (nonzero: chosen).
int32_t choose_font(FontRecord& record, uint32_t& colour);
// A record set directly: face (null: the default), height, weight and italic.
void set_font_record(FontRecord& record, const char* face, int32_t height, int32_t weight, bool italic);
