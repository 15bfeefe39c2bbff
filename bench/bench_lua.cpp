// A per-pixel Lua filter (read RGB, a few operations, write RGB) over a 1024 × 1024 canvas,
// beside the same arithmetic as a C++ loop over the same buffers and the same Lua loop calling
// natives that only read their arguments and return as many numbers: the interpreter's floor.
// Prints filter / C++ and filter / floor.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <lua.hpp>

#include "zepcore.h"

#include "ratio_reporter.h"

#include "compose/color_models.h"
#include "core/engine_state.h"

namespace {
// The script's bounds run from 0 to kSide - 1, so each pass covers 1,048,576 pixels.
constexpr int32_t kSide = 1024;
// The layer the canvas creates and selects.
constexpr int32_t kLayer = 2;

// The loop the filter and the floor share; the floor swaps in its own get_rgb and set_rgb.
constexpr const char* kFilterLoop = R"(
for y = bound_y0, bound_y1 do
  for x = bound_x0, bound_x1 do
    local r, g, b = get_rgb(x, y)
    set_rgb(x, y, 1 - r, g * 0.5 + 0.25, (r + g + b) / 3)
  end
end
)";

// Built once through canvas(). Its destructor, run at program exit, removes the temporary script
// and deletes the image.
struct Canvas {
    int owner = 0;
    std::string scriptPath;

    Canvas()
    {
        ZEP_CreateImage(&owner, kSide, kSide, 32, 0);
        ZEP_CreateLayer(kLayer, kSide, kSide);
        ZEP_SetLayer(kLayer);
        std::vector<uint8_t> picture(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        ZEP_LoadRGBA32(picture.data(), kSide * 4, 0);
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
        char path[] = "/tmp/zepbench-XXXXXX.lua";
        // Replaces the six Xs while keeping the 4-character ".lua" suffix, and creates the file.
        // The descriptor is closed because the ofstream reopens the file by name.
        const int fd = mkstemps(path, 4);
        close(fd);
        scriptPath = path;
        std::ofstream(scriptPath) << kFilterLoop;
    }
    ~Canvas()
    {
        std::remove(scriptPath.c_str());
        ZEP_DeleteImage();
    }
};

Canvas& canvas()
{
    static Canvas c;
    return c;
}

void BM_LuaFilter(benchmark::State& state)
{
    const Canvas& c = canvas();
    for (auto _ : state)
        ZEP_LuaFilterRun(c.scriptPath.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void BM_CppFilter(benchmark::State& state)
{
    canvas();
    // The buffers Canvas allocated. The loop assumes each holds kSide * kSide * 4 bytes.
    const uint8_t* src = engine().ipl.source32.data;
    uint8_t* dst = engine().ipl.destination32.data;
    for (auto _ : state) {
        // Steps by 4 bytes: the three colour channels are written and alpha is left as is.
        for (int64_t i = 0; i < int64_t(kSide) * kSide * 4; i += 4) {
            const double r = src[i] / 255.0, g = src[i + 1] / 255.0, b = src[i + 2] / 255.0;
            dst[i] = FractionToByte(1 - r);
            dst[i + 1] = FractionToByte(g * 0.5 + 0.25);
            dst[i + 2] = FractionToByte((r + g + b) / 3);
        }
        // Keeps the stores from being dropped as unused.
        benchmark::ClobberMemory();
    }
}

// Pushes three numbers (x, y, x) in place of r, g and b, so the script's arithmetic still gets
// values.
int floor_get(lua_State* L)
{
    const double x = lua_tonumber(L, 1), y = lua_tonumber(L, 2);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, x);
    return 3;
}

int floor_set(lua_State* L)
{
    // Reads all five arguments. DoNotOptimize keeps the reads from being removed.
    for (int i = 1; i <= 5; ++i)
        benchmark::DoNotOptimize(lua_tonumber(L, i));
    return 0;
}

void BM_LuaFloor(benchmark::State& state)
{
    canvas();
    const std::unique_ptr<lua_State, void (*)(lua_State*)> owner(luaL_newstate(), lua_close);
    lua_State* L = owner.get();
    luaL_openlibs(L);
    lua_register(L, "get_rgb", floor_get);
    lua_register(L, "set_rgb", floor_set);
    // The globals the loop reads for its bounds: 0 to kSide - 1, the same range the filter covers.
    for (const char* name : {"bound_x0", "bound_y0"}) {
        lua_pushnumber(L, 0);
        lua_setglobal(L, name);
    }
    for (const char* name : {"bound_x1", "bound_y1"}) {
        lua_pushnumber(L, kSide - 1);
        lua_setglobal(L, name);
    }
    if (luaL_loadstring(L, kFilterLoop) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    // Compiled once and kept in the registry. Each iteration only pushes and calls the chunk, so
    // parsing stays out of the timing.
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 0);
    }
}

BENCHMARK(BM_LuaFilter)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CppFilter)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LuaFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    // Prints filter / C++ and filter / floor.
    return run_with_ratios(argc, argv, {{"BM_LuaFilter", "BM_CppFilter"}, {"BM_LuaFilter", "BM_LuaFloor"}});
}
