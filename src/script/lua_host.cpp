// The Lua filter host: one fresh Lua 5.1 state per run, the script's globals, the limits that
// stop a runaway script, and the error report. Scripts are trusted plug-ins with the full
// standard library; the limits catch mistakes, not attacks.
#include "script/lua_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "core/engine_state.h"
#include "core/last_error.h"
#include "imaging/ipl_buffers.h"
#include "layers/pixel_exchange.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "script/lua_api.h"
#include "script/recorder.h"

namespace {
constexpr int kHookInterval = 1 << 16;    // instructions between limit checks
constexpr size_t kErrorTextSize = 1024;    // longest error text shown
constexpr int64_t kLargestScript = 16 << 20; // bytes
constexpr const char* kErrorCaption = "Lua Script Error";

// What a run's allocator and instruction hook keep.
struct LuaRun {
    lua_State* main = nullptr;
    int64_t instructions = 0;
    int64_t instructionLimit = 0; // 0: none
    size_t memoryUsed = 0;
    size_t memoryLimit = 0;
    const char* stopReason = nullptr;
};

// The state's allocator: growth past the memory limit is refused, which Lua reports as "not
// enough memory"; shrinking and freeing always succeed.
void* limited_alloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto& run = *static_cast<LuaRun*>(ud);
    if (newSize == 0) {
        std::free(block);
        run.memoryUsed -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && newSize - oldSize > run.memoryLimit - run.memoryUsed)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (!grown && newSize > oldSize)
        return nullptr;
    run.memoryUsed = run.memoryUsed - oldSize + newSize;
    return grown ? grown : block;
}

// Every kHookInterval instructions: counts them and checks the limit and the cancel flag. Once
// stopping, it raises on every instruction of every thread, so a pcall in the script (or a
// coroutine) cannot swallow the stop.
void count_hook(lua_State* L, lua_Debug*)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto& run = *static_cast<LuaRun*>(ud);
    if (!run.stopReason) {
        run.instructions += kHookInterval;
        if (engine().lua.cancelRequested.load(std::memory_order_relaxed))
            run.stopReason = "script cancelled by the host";
        else if (run.instructionLimit > 0 && run.instructions >= run.instructionLimit)
            run.stopReason = "script stopped: instruction limit reached";
        else
            return;
        lua_sethook(run.main, count_hook, LUA_MASKCOUNT, 1);
        lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
    }
    lua_pushstring(L, run.stopReason);
    lua_error(L);
}

int refuse_exit(lua_State* L) { return luaL_error(L, "os.exit is not available to a filter"); }

constexpr const char* kMergeConstants[] = {
    "MERGE_NORMAL",     "MERGE_MULTIPLY",   "MERGE_SCREEN",    "MERGE_DARKEN",     "MERGE_LIGHTEN",
    "MERGE_DIFFERENCE", "MERGE_NEGATION",   "MERGE_EXCLUSION", "MERGE_AND",        "MERGE_OR",
    "MERGE_XOR",        "MERGE_OVERLAY",    "MERGE_HARD_LIGHT", "MERGE_SOFT_LIGHT", "MERGE_DODGE",
    "MERGE_BURN",       "MERGE_REFLECT",    "MERGE_GLOW",      "MERGE_ADD",        "MERGE_SUBTRACT",
    "MERGE_COLOR",      "MERGE_HARD_COLOR", "MERGE_COLORIZE",  "MERGE_HSL_HUE",    "MERGE_HSL_SAT",
    "MERGE_HSL_LUM",    "MERGE_HSL_COLOR",  "MERGE_TEXTURIZE", "MERGE_TEXTURIZE2", "MERGE_TEXTURIZE3",
    "MERGE_SILHOUETTE",
};
static_assert(std::size(kMergeConstants) == 31, "the colour blends 0 to 30");

struct Publication {
    const LuaFilterArgs* args;
    ScriptPixels pixels;
};

void set_number(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
}

// Everything the script sees, set up inside a protected call (any of it may run out of memory).
int publish(lua_State* L)
{
    const auto& p = *static_cast<const Publication*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    // A filter must not end the host's process.
    lua_getglobal(L, "os");
    lua_pushcfunction(L, refuse_exit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    register_pixel_api(L, p.pixels);
    register_recorder(L);

    const LuaFilterArgs& a = *p.args;
    char name[16];
    set_number(L, "variantVal", a.variant);
    for (int i = 0; i < 6; ++i) {
        std::snprintf(name, sizeof name, "sliderVal%d", i + 1);
        set_number(L, name, a.sliders[i] * 0.001);
        std::snprintf(name, sizeof name, "flagVal%d", i + 1);
        lua_pushboolean(L, a.flags[i] != 0);
        lua_setglobal(L, name);
    }
    set_number(L, "styleVal1", double(a.styles[0]) + 1);
    set_number(L, "styleVal2", double(a.styles[1]) + 1);
    set_number(L, "width", p.pixels.width);
    set_number(L, "height", p.pixels.height);
    set_number(L, "bound_x0", 0);
    set_number(L, "bound_y0", 0);
    set_number(L, "bound_x1", p.pixels.width - 1);
    set_number(L, "bound_y1", p.pixels.height - 1);
    for (int32_t id = 0; id < int32_t(std::size(kMergeConstants)); ++id)
        set_number(L, kMergeConstants[id], id);
    return 0;
}

// The script's text, or why it cannot be read. Only a regular file of a bounded size is read,
// so a device, a pipe or a directory given as the path fails at once instead of reading forever.
struct ScriptText {
    std::string text;
    std::string error;
};

ScriptText read_script(const char* path)
{
    ScriptText script;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        script.error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return script;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        script.error = std::string("cannot read ") + path + ": not a regular file";
    else if (st.st_size > kLargestScript)
        script.error = std::string("cannot read ") + path + ": larger than 16 MiB";
    else {
        script.text.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < script.text.size()) {
            const ssize_t n = read(fd, script.text.data() + done, script.text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        script.text.resize(done);
    }
    close(fd);
    if (script.error.empty() && !script.text.empty() && script.text[0] == LUA_SIGNATURE[0])
        script.error = std::string("cannot load ") + path + ": precompiled chunks are not accepted";
    // A first line starting with '#' (an interpreter line) is skipped, its line break kept so
    // the error messages count lines as in the file.
    if (!script.text.empty() && script.text[0] == '#')
        script.text.erase(0, std::min(script.text.find('\n'), script.text.size()));
    return script;
}

// The error object at the top of the stack as a text, without asking Lua for memory.
void error_text(lua_State* L, char (&text)[kErrorTextSize])
{
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        std::snprintf(text, kErrorTextSize, "%.*s", int(std::min(length, kErrorTextSize - 1)), message);
    } else if (type == LUA_TNUMBER) {
        char number[kNumberTextSize];
        const size_t length = format_number(lua_tonumber(L, -1), number);
        std::snprintf(text, kErrorTextSize, "%.*s", int(length), number);
    } else {
        std::snprintf(text, kErrorTextSize, "(error object is a %s value)", lua_typename(L, type));
    }
}

// The box the script's author sees, and the same text for the host, since the run returns
// nothing.
void report_error(const char* message)
{
    show_message_box(message, kErrorCaption);
    char text[kErrorTextSize + 32];
    std::snprintf(text, sizeof text, "%s: %s", kErrorCaption, message);
    set_last_error(text);
}

struct LuaStateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};
using LuaStateOwner = std::unique_ptr<lua_State, LuaStateCloser>;

// A recording file the script leaves open is closed when the run ends, however it ends.
struct RecordingCloser {
    RecordingCloser() = default;
    RecordingCloser(const RecordingCloser&) = delete;
    RecordingCloser& operator=(const RecordingCloser&) = delete;
    ~RecordingCloser() { close_recording(); }
};

size_t memory_limit()
{
    const int32_t megabytes = engine().lua.megabytes;
    if (megabytes > 0)
        return size_t(megabytes) << 20;
    const uint64_t half = memory_status().totalPhysical / 2;
    return half > 0 ? size_t(half) : std::numeric_limits<size_t>::max();
}

// Loads and runs the chunk; 0 when it finished, else a Lua status with the error on the stack.
int run_chunk(lua_State* L, const LuaFilterArgs& args, const ScriptPixels& pixels)
{
    Publication publication{&args, pixels};
    if (int status = lua_cpcall(L, publish, &publication))
        return status;
    const ScriptText script = read_script(args.path);
    if (!script.error.empty()) {
        lua_pushlstring(L, script.error.data(), std::min(script.error.size(), kErrorTextSize - 1));
        return LUA_ERRFILE;
    }
    const std::string chunkName = std::string("@") + args.path;
    if (int status = luaL_loadbuffer(L, script.text.data(), script.text.size(), chunkName.c_str()))
        return status;
    return lua_pcall(L, 0, 1, 0);
}
} // namespace

void load_script_result(LayerSlot& slot, const uint8_t* picture)
{
    const Extent walk = walkable_extent(slot);
    load_rgba32_rect(slot, picture, int64_t(engine().canvas.width) * 4, 0, 0, walk.width, walk.height, true);
}

void run_lua_filter(const LuaFilterArgs& args)
{
    auto& e = engine();
    const ScriptPixels pixels{current_ipl_pixels(e.ipl.source32, kIplBytes32),
                              current_ipl_pixels(e.ipl.destination32, kIplBytes32), e.canvas.width, e.canvas.height};
    if (!pixels.source || !pixels.destination || !args.path)
        return;
    e.lua.singleBuffer = 0;
    std::memcpy(pixels.destination, pixels.source, size_t(e.ipl.destination32.size));
    e.lua.cancelRequested.store(false);

    LuaRun run;
    run.instructionLimit = int64_t(e.lua.megaInstructions) * 1000000;
    run.memoryLimit = memory_limit();
    const LuaStateOwner state(lua_newstate(limited_alloc, &run));
    const RecordingCloser recording;
    if (!state) {
        report_error("not enough memory");
        return;
    }
    lua_State* L = run.main = state.get();
    lua_sethook(L, count_hook, LUA_MASKCOUNT, kHookInterval);
    if (run_chunk(L, args, pixels) != 0) {
        char text[kErrorTextSize];
        error_text(L, text);
        report_error(text);
    } else if (LayerSlot* slot = current_layer()) {
        load_script_result(*slot, pixels.destination);
    }
    if (e.lua.singleBuffer)
        std::memcpy(pixels.source, pixels.destination, size_t(e.ipl.source32.size));
}

void set_lua_limits(int32_t megaInstructions, int32_t megabytes)
{
    auto& lua = engine().lua;
    lua.megaInstructions = megaInstructions > 0 ? megaInstructions : 0;
    lua.megabytes = megabytes > 0 ? megabytes : 0;
}

void cancel_lua_filter() { engine().lua.cancelRequested.store(true); }
