#pragma once
// What the filter host's parts share inside a run: the Lua interface, the working buffers the
// pixel functions address, number formatting, and the rule for running engine code from a
// native function.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "layers/layer_table.h"

// The canvas-sized RGBA32 buffers of a run.
struct ScriptPixels {
    uint8_t* source;
    uint8_t* destination;
    int32_t width;
    int32_t height;
};

// Loads a canvas-sized RGBA32 picture into a layer through the mask, over the part of the
// canvas the layer covers.
void load_script_result(LayerSlot& slot, const uint8_t* picture);

// The pixel, colour, buffer and utility functions as globals.
void register_pixel_api(lua_State* L, const ScriptPixels& pixels);
// The "paint_" recording functions as globals.
void register_recorder(lua_State* L);

// A number as Lua writes it ("%.14g"), whatever the host's locale; the text's length.
constexpr size_t kNumberTextSize = 32;
size_t format_number(double value, char (&text)[kNumberTextSize]);

// Lua raises errors with longjmp, which must cross no C++ object with a destructor and must
// never meet a C++ exception: engine code called from a native function runs here, and a
// failure becomes a Lua error once the exception is gone.
template <typename Body>
void call_engine(lua_State* L, const char* operation, Body&& body)
{
    bool failed = false;
    try {
        body();
    } catch (...) {
        failed = true;
    }
    if (failed)
        luaL_error(L, "%s failed in the engine", operation);
}
