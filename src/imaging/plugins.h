#pragma once
#include <cstdint>
#include <string>

struct EffectCall;

// Photoshop-compatible plug-ins through a separate plug-in host library, loaded on first use.
// Without the host the scan finds nothing and running a plug-in changes nothing.

// The library's file name, looked up by the system's library search (LD_LIBRARY_PATH, the
// cache, the standard folders) unless the host sets a path of its own.
constexpr const char* kPluginHostLibrary = "libzepplughost.so";

struct PluginRecord {
    std::string first, second, third;
    PluginRecord* next = nullptr;
};

struct PluginState {
    PluginRecord* head = nullptr; // the most recently found plug-in first
    char hostPath[4096] = {};     // empty: kPluginHostLibrary
    void* host = nullptr;         // the loaded host library
    bool hostTried = false;       // a failed load is not retried until the path changes
    char name[1024] = {};
};

// Sets the host library's path (null, empty or too long: the default name) and drops a host
// loaded before.
void set_plugin_host_path(const char* path);
// Asks the host to scan `folder`; every plug-in found is pushed at the head of the list. The
// host's result, 0 without a host.
int32_t scan_plugins(int32_t folder);
// "second :: third :: first" of the most recently found plug-in, which leaves the list; the
// empty text once the list is empty. The text lives in the engine's name buffer.
const char* next_plugin_name();
// Frees the list.
void clear_plugin_list();

// Runs the plug-in file `path` on the 32-bit source buffer (which the recipe has refreshed)
// into the destination and, when the host reports success, loads the destination into the
// current layer through the mask; with `keepAlpha` the host is asked for mode 0 (else 2) and
// the layer's alpha is locked during that load. True when loaded; false without a host, a
// current layer or the buffers.
bool run_plugin(const EffectCall& c, const char* path, bool keepAlpha);
