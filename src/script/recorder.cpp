// The paint-script recorder: the "paint_" functions append records to a text file for the
// host to replay. Lines end in CR LF on every platform, as the host's reader expects; values
// are written as Lua writes them, and nothing here raises a Lua error.
#include "script/recorder.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "core/last_error.h"
#include "script/lua_api.h"

namespace {
constexpr const char* kScriptFile = "scripts/luapaint.srp";
constexpr size_t kPathSize = kStartDirSize + 32;

// The start directory and the file's name, with one '/' between them when the directory
// does not end in one; an empty directory leaves the name relative.
void script_path(char (&path)[kPathSize])
{
    const char* dir = engine().startDir;
    const size_t length = strnlen(dir, kStartDirSize - 1);
    const char* separator = length > 0 && dir[length - 1] != '/' ? "/" : "";
    std::snprintf(path, kPathSize, "%.*s%s%s", int(length), dir, separator, kScriptFile);
}

void report_failure(const char* what)
{
    char path[kPathSize];
    script_path(path);
    char text[kPathSize + 128];
    std::snprintf(text, sizeof text, "Script recorder: cannot %s %s: %s", what, path, std::strerror(errno));
    set_last_error(text);
}

// Text as a text-mode stream writes it: every LF becomes CR LF.
void write_text(std::FILE* file, const char* text, size_t length)
{
    while (length > 0) {
        const auto* lf = static_cast<const char*>(std::memchr(text, '\n', length));
        const size_t run = lf ? size_t(lf - text) : length;
        std::fwrite(text, 1, run, file);
        if (!lf)
            return;
        std::fwrite("\r\n", 1, 2, file);
        text += run + 1;
        length -= run + 1;
    }
}

void write_line(std::FILE* file, const char* text, size_t length)
{
    write_text(file, text, length);
    std::fwrite("\r\n", 1, 2, file);
}

void write_line(std::FILE* file, const char* text) { write_line(file, text, std::strlen(text)); }

// A string as it is, a number as "%.14g"; any other value writes no line.
void write_value(std::FILE* file, lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TNUMBER) {
        char text[kNumberTextSize];
        write_line(file, text, format_number(lua_tonumber(L, index), text));
    } else if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        write_line(file, text, length);
    }
}

// A fraction as the decimal integer trunc(v × 255), unclamped; a non-number counts as 0, and so
// do NaN and the infinities, which have no integer to write.
void write_byte_value(std::FILE* file, lua_State* L, int index)
{
    char text[kNumberTextSize * 12];
    const double scaled = lua_tonumber(L, index) * 255;
    // + 0.0 turns a negative zero into "0".
    const double value = std::isfinite(scaled) ? std::trunc(scaled) + 0.0 : 0.0;
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0).ptr;
    write_line(file, text, size_t(end - text));
}

void check_written(std::FILE* file)
{
    if (std::ferror(file)) {
        report_failure("write");
        std::clearerr(file);
    }
}

void close_file(std::FILE*& file)
{
    if (std::fclose(file) != 0)
        report_failure("write");
    file = nullptr;
}

// One record: a keyword line, the call's first `values` arguments (from `firstByteValue` on
// as 0..255 integers; 0: none), then fixed lines, each ending in '\n'.
struct RecordForm {
    const char* function;
    const char* keyword;
    int values;
    int firstByteValue;
    const char* fixedLines;
};

constexpr RecordForm kRecords[] = {
    {"paint_stroke_start", "DrawStart", 2, 0, "-1\nSmoothPlot2\n0\n0\n0\n1\n0\n"},
    {"paint_stroke_pos", "SmoothPlot2", 3, 0, "0\n0\n"},
    {"paint_stroke_stop", "SmoothPlot2", 0, 0, "0\n0\n0\n0\n1\nDrawStop\n1\n"},
    {"paint_select_brush", "SelectBrush", 3, 0, ""},
    {"paint_brush_size", "SetBrushSize", 1, 0, ""},
    {"paint_brush_density", "SetBrushDensity", 1, 0, ""},
    {"paint_brush_opacity", "SetBrushOpacity", 1, 0, ""},
    {"paint_brush_color", "SetColor", 3, 1, ""},
    {"paint_set_color_banks", "SetColorBanks", 13, 2, ""},
    {"paint_line", "Line2", 4, 0, ""},
    {"paint_spline", "Spline", 8, 0, ""},
    {"paint_dab", "Dab", 3, 0, ""},
    {"paint_filter", "Filter", 20, 0, ""},
    {"paint_buffer_from_layer", "BufferFromLayer", 1, 0, ""},
    {"paint_buffer_to_layer", "BufferToLayer", 1, 0, ""},
    {"paint_buffer_copy", "BufferCopy", 2, 0, ""},
    {"paint_buffer_clear", "BufferClear", 1, 0, ""},
    {"paint_buffer_merge_layer", "BufferMergeLayer", 3, 0, ""},
    {"paint_buffer_from_mask", "BufferFromMask", 1, 0, ""},
    {"paint_buffer_to_mask", "BufferToMask", 1, 0, ""},
    {"paint_flip_horizontal", "ImageFlipHorizontal", 0, 0, ""},
    {"paint_flip_vertical", "ImageFlipVertical", 0, 0, ""},
    {"paint_clear_page", "ClearPage", 0, 0, ""},
    {"paint_fill_page", "FillPage", 0, 0, ""},
    {"paint_set_page", "SetPage", 4, 0, ""},
    {"paint_mask_on", "MaskOn", 1, 0, ""},
    {"paint_mask_clear", "MaskClear", 0, 0, ""},
    {"paint_mask_invert", "MaskInvert", 0, 0, ""},
    {"paint_create_from_mask", "ImageCreateFromMask", 0, 0, ""},
    {"paint_alpha_create_from_mask", "AlphaCreateFromMask", 0, 0, ""},
    {"paint_mask_create_from_image", "MaskCreateFromImage", 0, 0, ""},
    {"paint_mask_create_from_image_luma", "MaskCreateFromImageLuma", 0, 0, ""},
    {"paint_mask_create_from_alpha", "MaskCreateFromAlpha", 0, 0, ""},
    {"paint_flood_fill", "Flood Fill", 7, 0, ""},
    {"paint_rectangle", "Rectangle", 8, 0, ""},
    {"paint_ellipse", "Ellipse", 8, 0, ""},
    {"paint_text", "Text", 10, 0, ""},
    {"paint_gradient", "Gradient", 18, 0, ""},
    {"paint_mask_ellipse", "MaskEllipse", 5, 0, ""},
    {"paint_mask_rectangle", "MaskRectangle", 5, 0, ""},
    {"paint_mask_wand", "MaskWand", 5, 0, ""},
    {"paint_copy", "CopyTool", 4, 0, ""},
    {"paint_paste", "PasteTool2", 5, 0, ""},
    {"paint_warp", "Warp", 6, 0, ""},
    {"paint_rotate_brush", "RotateBrush", 4, 0, ""},
};

int record(lua_State* L)
{
    const auto& form = *static_cast<const RecordForm*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::FILE* file = engine().recorder.file;
    if (!file)
        return 0;
    write_line(file, form.keyword);
    for (int i = 1; i <= form.values; ++i) {
        if (form.firstByteValue && i >= form.firstByteValue)
            write_byte_value(file, L, i);
        else
            write_value(file, L, i);
    }
    write_text(file, form.fixedLines, std::strlen(form.fixedLines));
    check_written(file);
    return 0;
}

// Creates (or truncates) the file and writes the header; a file already open is closed first.
int paint_open(lua_State* L)
{
    std::FILE*& file = engine().recorder.file;
    if (file)
        close_file(file);
    char path[kPathSize];
    script_path(path);
    file = std::fopen(path, "wb");
    if (!file) {
        report_failure("create");
        return 0;
    }
    for (const char* line : {"1554", "Description", "1", " ", "RandomSeed"})
        write_line(file, line);
    write_value(file, L, 1);
    check_written(file);
    return 0;
}

int paint_close(lua_State*)
{
    std::FILE*& file = engine().recorder.file;
    if (!file)
        return 0;
    write_line(file, "ScriptEnd");
    close_file(file);
    return 0;
}
} // namespace

size_t format_number(double value, char (&text)[kNumberTextSize])
{
    const auto end = std::to_chars(text, text + kNumberTextSize, value, std::chars_format::general, 14).ptr;
    return size_t(end - text);
}

void register_recorder(lua_State* L)
{
    lua_register(L, "paint_open", paint_open);
    lua_register(L, "paint_close", paint_close);
    for (const RecordForm& form : kRecords) {
        lua_pushlightuserdata(L, const_cast<RecordForm*>(&form));
        lua_pushcclosure(L, record, 1);
        lua_setglobal(L, form.function);
    }
}

void close_recording()
{
    std::FILE*& file = engine().recorder.file;
    if (file)
        close_file(file);
}
