// The pixel API of a filter script. Arguments are read as Lua numbers (anything else reads as
// 0); coordinates and fractions are kept in range in double precision before any conversion to
// an integer, so no script value reaches an undefined conversion.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "compose/color_models.h"
#include "compose/layer_merge.h"
#include "compose/merge.h"
#include "core/engine_state.h"
#include "layers/convert.h"
#include "layers/pixel_exchange.h"
#include "mask/mask.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "script/lua_api.h"

namespace {
ScriptPixels g_pixels;
constexpr uint8_t kOutside[4] = {0, 0, 0, 0};

double arg(lua_State* L, int index) { return lua_tonumber(L, index); }

// Getters see a byte as byte / 255 (a true division, so a setter given it back writes the
// same byte).
int push_fractions(lua_State* L, const uint8_t* bytes, int count)
{
    for (int k = 0; k < count; ++k)
        lua_pushnumber(L, bytes[k] / 255.0);
    return count;
}

// Whether the truncated (x, y) lies on a width × height plane: trunc(x) lies in 0..width-1
// exactly when x lies in (-1, width); NaN lies nowhere.
bool on_plane(double x, double y, int32_t width, int32_t height) { return x > -1 && x < width && y > -1 && y < height; }

// The pixel at the truncated (x, y) of a buffer, or null outside the canvas.
uint8_t* pixel_in(uint8_t* buffer, double x, double y)
{
    if (!on_plane(x, y, g_pixels.width, g_pixels.height))
        return nullptr;
    return buffer + (int64_t(static_cast<int32_t>(y)) * g_pixels.width + static_cast<int32_t>(x)) * 4;
}

// What the getters read: the source buffer, or the destination while the single-buffer flag
// is set; a pixel outside the canvas reads as four zero bytes.
const uint8_t* read_pixel(lua_State* L)
{
    uint8_t* buffer = engine_read().lua.singleBuffer ? g_pixels.destination : g_pixels.source;
    const uint8_t* p = pixel_in(buffer, arg(L, 1), arg(L, 2));
    return p ? p : kOutside;
}

// Setters always write the destination buffer; null outside the canvas.
uint8_t* written_pixel(lua_State* L) { return pixel_in(g_pixels.destination, arg(L, 1), arg(L, 2)); }

double clamped(double v, double low, double high)
{
    if (!(v >= low))
        return low;
    return v > high ? high : v;
}

// trunc(x) modulo 2^bits, in 0..2^bits-1; NaN and infinities count as 0.
uint32_t low_bits(double x, double modulus)
{
    if (!std::isfinite(x))
        return 0;
    double r = std::fmod(std::trunc(x), modulus);
    if (r < 0)
        r += modulus;
    return static_cast<uint32_t>(r);
}
constexpr double kTwoTo32 = 4294967296.0;
int32_t int32_of(double x) { return static_cast<int32_t>(low_bits(x, kTwoTo32)); }

int get_value(lua_State* L)
{
    const uint8_t* p = read_pixel(L);
    lua_pushnumber(L, (p[0] + p[1] + p[2]) / 765.0);
    return 1;
}

int set_value(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        p[0] = p[1] = p[2] = FractionToByte(arg(L, 3));
    return 0;
}

int get_rgb(lua_State* L) { return push_fractions(L, read_pixel(L), 3); }
int get_rgba(lua_State* L) { return push_fractions(L, read_pixel(L), 4); }
int get_alpha(lua_State* L) { return push_fractions(L, read_pixel(L) + 3, 1); }

int set_rgb(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        for (int k = 0; k < 3; ++k)
            p[k] = FractionToByte(arg(L, 3 + k));
    return 0;
}

int set_rgba(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        for (int k = 0; k < 4; ++k)
            p[k] = FractionToByte(arg(L, 3 + k));
    return 0;
}

int set_alpha(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        p[3] = FractionToByte(arg(L, 3));
    return 0;
}

int push_numbers(lua_State* L, std::initializer_list<double> values)
{
    for (double v : values)
        lua_pushnumber(L, v);
    return int(values.size());
}

int get_hsv(lua_State* L)
{
    const uint8_t* p = read_pixel(L);
    double h, s, v;
    RgbToHsv(p[0], p[1], p[2], h, s, v);
    return push_numbers(L, {h, s, v});
}

int get_hsl(lua_State* L)
{
    const uint8_t* p = read_pixel(L);
    double h, s, l;
    RgbToHsl(p[0], p[1], p[2], h, s, l);
    return push_numbers(L, {h, s, l});
}

int get_lab(lua_State* L)
{
    const uint8_t* p = read_pixel(L);
    double l, a, b;
    RgbToLab(p[0], p[1], p[2], l, a, b);
    return push_numbers(L, {l, a, b});
}

int get_cmyk(lua_State* L)
{
    const uint8_t* p = read_pixel(L);
    double c, m, y, k;
    RgbToCmyk(p[0], p[1], p[2], c, m, y, k);
    return push_numbers(L, {c, m, y, k});
}

int set_hsv(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        HsvToRgb(clamped(arg(L, 3), 0, 359), clamped(arg(L, 4), 0, 1), clamped(arg(L, 5), 0, 1), p[0], p[1], p[2]);
    return 0;
}

int set_hsl(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        HslToRgb(clamped(arg(L, 3), 0, 359), clamped(arg(L, 4), 0, 1), clamped(arg(L, 5), 0, 1), p[0], p[1], p[2]);
    return 0;
}

// The conversions hold their bytes to 0..255 themselves, whatever the inputs (NaN included).
int set_lab(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        LabToRgb(arg(L, 3), arg(L, 4), arg(L, 5), p[0], p[1], p[2]);
    return 0;
}

int set_cmyk(lua_State* L)
{
    if (uint8_t* p = written_pixel(L))
        CmykToRgb(arg(L, 3), arg(L, 4), arg(L, 5), arg(L, 6), p[0], p[1], p[2]);
    return 0;
}

// The mask value at the truncated (x, y), or null outside the plane or without one.
uint16_t* mask_value(lua_State* L)
{
    const MaskView mask = mask_view();
    const double x = arg(L, 1), y = arg(L, 2);
    if (mask.empty() || !on_plane(x, y, mask.width, mask.height))
        return nullptr;
    return mask.row(static_cast<int32_t>(y)) + static_cast<int32_t>(x);
}

int get_mask(lua_State* L)
{
    const uint16_t* value = mask_value(L);
    lua_pushnumber(L, value ? *value / 65535.0 : 0.0);
    return 1;
}

// The low 16 bits of trunc(v × 65535), unclamped: 1.5 stores 32766.
int set_mask(lua_State* L)
{
    if (uint16_t* value = mask_value(L))
        *value = static_cast<uint16_t>(low_bits(arg(L, 3) * 65535, 65536));
    return 0;
}

int push_colour(lua_State* L, uint16_t c0, uint16_t c1, uint16_t c2)
{
    const uint8_t high[3] = {uint8_t(c0 >> 8), uint8_t(c1 >> 8), uint8_t(c2 >> 8)};
    return push_fractions(L, high, 3);
}

int get_color(lua_State* L)
{
    const Rgba64Pixel& c = engine().tool.color;
    return push_colour(L, c.c[0], c.c[1], c.c[2]);
}

template <int Bank>
int get_color_bank(lua_State* L)
{
    const auto& banks = engine().tool.colorBanks;
    return push_colour(L, banks[0][Bank], banks[1][Bank], banks[2][Bank]);
}

// The destination buffer into the current layer through the mask, over the part of the canvas
// the layer covers, then the destination over the source.
int flush(lua_State* L)
{
    call_engine(L, "flush", [] {
        LayerSlot* slot = current_layer();
        if (!slot)
            return;
        load_script_result(*slot, g_pixels.destination);
        std::memcpy(g_pixels.source, g_pixels.destination, size_t(g_pixels.width) * g_pixels.height * 4);
    });
    return 0;
}

// trunc(mode), where a mode outside 0..54, or the unnamed 31, merges as Normal.
int32_t merge_mode(double mode)
{
    if (!(mode > -1 && mode < double(kLastMode) + 1))
        return kBlendNormal;
    const int32_t id = static_cast<int32_t>(mode);
    return id == 31 ? kBlendNormal : id;
}

// The destination buffer, weighted by the mask and texture, merged into the current layer;
// the source buffer is refreshed from the merged layer, and so is the destination, so the
// final load of the run keeps the merge and later setters draw over it.
int merge(lua_State* L)
{
    const int32_t mode = merge_mode(arg(L, 1));
    // trunc(opacity) × 255 held to 0..255: 1 or more is full, any fraction below 1 almost none.
    const int32_t opacity = arg(L, 2) >= 1 ? 255 : 0;
    call_engine(L, "merge", [&] {
        LayerSlot* slot = current_layer();
        if (!slot)
            return;
        const int32_t w = g_pixels.width, h = g_pixels.height;
        auto* picture = reinterpret_cast<Rgba32Pixel*>(g_pixels.destination);
        adjust_rgba32_by_mask_and_texture(picture, 0, 0, w, h);
        MergeRGBA32IntoBuffer(picture, *slot, mode, 0, opacity, slot->lockAlpha != 0);
        get_rgba32(*slot, g_pixels.source, int64_t(w) * 4);
        std::memcpy(g_pixels.destination, g_pixels.source, size_t(w) * h * 4);
    });
    return 0;
}

int single_buffer(lua_State* L)
{
    engine().lua.singleBuffer = lua_toboolean(L, 1) ? 1 : 0;
    return 0;
}

int progress(lua_State*) { return 0; }

int message_box(lua_State* L)
{
    show_message_box(lua_tostring(L, 1), lua_tostring(L, 2));
    return 0;
}

int is_escape(lua_State* L)
{
    lua_pushnumber(L, escape_pressed_since_last_query() ? 1 : 0);
    return 1;
}

int output_debug_string(lua_State* L)
{
    size_t length = 0;
    if (const char* text = lua_tolstring(L, 1, &length))
        std::fwrite(text, 1, length, stderr);
    return 0;
}

int bit_not(lua_State* L)
{
    lua_pushnumber(L, ~int32_of(arg(L, 1)));
    return 1;
}

template <typename Op>
int bit_pair(lua_State* L, Op op)
{
    lua_pushnumber(L, op(int32_of(arg(L, 1)), int32_of(arg(L, 2))));
    return 1;
}
int bit_and(lua_State* L) { return bit_pair(L, [](int32_t a, int32_t b) { return a & b; }); }
int bit_or(lua_State* L) { return bit_pair(L, [](int32_t a, int32_t b) { return a | b; }); }
int bit_xor(lua_State* L) { return bit_pair(L, [](int32_t a, int32_t b) { return a ^ b; }); }
// Arithmetic shift right (the sign propagates), and a left shift that wraps in 32 bits.
int bit_shfr(lua_State* L) { return bit_pair(L, [](int32_t x, int32_t n) { return x >> (n & 31); }); }
int bit_shfl(lua_State* L)
{
    return bit_pair(L, [](int32_t x, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(x) << (n & 31)); });
}

constexpr luaL_Reg kPixelApi[] = {
    {"get_value", get_value},     {"set_value", set_value},       {"get_rgb", get_rgb},
    {"set_rgb", set_rgb},         {"get_alpha", get_alpha},       {"set_alpha", set_alpha},
    {"get_rgba", get_rgba},       {"set_rgba", set_rgba},         {"get_hsv", get_hsv},
    {"set_hsv", set_hsv},         {"get_hsl", get_hsl},           {"set_hsl", set_hsl},
    {"get_lab", get_lab},         {"set_lab", set_lab},           {"get_cmyk", get_cmyk},
    {"set_cmyk", set_cmyk},       {"get_mask", get_mask},         {"set_mask", set_mask},
    {"get_color", get_color},     {"get_color1", get_color_bank<0>}, {"get_color2", get_color_bank<1>},
    {"get_color3", get_color_bank<2>}, {"get_color4", get_color_bank<3>}, {"flush", flush},
    {"merge", merge},             {"single_buffer", single_buffer}, {"progress", progress},
    {"message_box", message_box}, {"is_escape", is_escape},       {"bit_not", bit_not},
    {"bit_and", bit_and},         {"bit_or", bit_or},             {"bit_xor", bit_xor},
    {"bit_shfr", bit_shfr},       {"bit_shfl", bit_shfl},         {"output_debug_string", output_debug_string},
};
} // namespace

void register_pixel_api(lua_State* L, const ScriptPixels& pixels)
{
    g_pixels = pixels;
    for (const luaL_Reg& f : kPixelApi)
        lua_register(L, f.name, f.func);
}
