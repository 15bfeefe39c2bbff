#pragma once
#include <atomic>
#include <cstdint>

// What the Lua filter host keeps between runs: the single-buffer flag the script sets, the
// host's limits and a cancel request that may arrive from another thread.
struct LuaHostState {
    uint8_t singleBuffer = 0;
    int32_t megaInstructions = 0; // millions of instructions per run; 0: no limit
    int32_t megabytes = 0;        // MiB of Lua memory; 0: half the physical memory
    std::atomic<bool> cancelRequested{false};
};

struct LuaFilterArgs {
    const char* path;
    int32_t variant;
    int32_t sliders[6];
    int32_t styles[2];
    uint8_t flags[6];
};

// Runs a filter script over the current layer through the 32-bit working buffers.
void run_lua_filter(const LuaFilterArgs& args);

// A negative figure counts as 0.
void set_lua_limits(int32_t megaInstructions, int32_t megabytes);
// Stops the running script at its next instruction check; no effect on a later run.
void cancel_lua_filter();
