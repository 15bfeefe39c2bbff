/*
 * Connects the engine to a plug-in host library that is opened lazily once per path, with its two
 * entry points looked up by name on each call. A scan hands the host a C callback that pushes one
 * record per plug-in onto a linked list in engine state, newest first. next_plugin_name pops and
 * formats records one at a time, and clear_plugin_list frees the rest. Running a plug-in swaps the
 * buffers into blue-first order around the host call and loads the result into the current layer.
 */
#include "imaging/plugins.h"

#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "core/guard.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/lib/convert.h"
#include "imaging/plugin_host_abi.h"
#include "layers/pixel_exchange.h"
#include "platform/dynlib.h"

namespace {
PluginState& plugins() { return engine().effects.plugins; }

// The host library, loaded on first use; null when it is missing.
void* plugin_host()
{
    PluginState& p = plugins();
    // hostTried stops a failed open from being retried on each call until set_plugin_host_path
    // resets it.
    if (!p.host && !p.hostTried) {
        p.hostTried = true;
        p.host = dynlib_open(p.hostPath[0] ? p.hostPath : kPluginHostLibrary);
    }
    return p.host;
}

template <typename Function>
Function host_function(const char* name)
{
    void* host = plugin_host();
    return host ? reinterpret_cast<Function>(dynlib_symbol(host, name)) : nullptr;
}

// std::string cannot be built from null, so null texts from the host become empty.
const char* text_or_empty(const char* text) { return text ? text : ""; }

extern "C" int32_t collect_plugin(const char* first, const char* second, const char* third)
{
    return guarded("PhotoshopPluginScan_cb Excpt", 0, [&] {
        PluginState& p = plugins();
        p.head = new PluginRecord{text_or_empty(first), text_or_empty(second), text_or_empty(third), p.head};
        return 0;
    });
}

// Progress never asks the plug-in to stop, and finishing needs nothing.
extern "C" int32_t never_cancel(int32_t, int32_t) { return 0; }
extern "C" void nothing_to_finish() {}
} // namespace

void set_plugin_host_path(const char* path)
{
    PluginState& p = plugins();
    if (p.host)
        dynlib_close(p.host);
    p.host = nullptr;
    p.hostTried = false;
    const size_t length = path ? std::strlen(path) : 0;
    // The path is copied with its terminator only when it fits, up to 4095 characters; a longer
    // one leaves the default name.
    if (length < sizeof p.hostPath)
        std::memcpy(p.hostPath, path ? path : "", length + 1);
    else
        p.hostPath[0] = 0;
}

int32_t scan_plugins(int32_t folder)
{
    const auto scan = host_function<ScanPluginsFunction>("ScanPSPlugin");
    return scan ? scan(folder, collect_plugin) : 0;
}

const char* next_plugin_name()
{
    PluginState& p = plugins();
    p.name[0] = 0;
    if (PluginRecord* record = p.head) {
        // snprintf cuts the text to fit the 1024-byte buffer.
        std::snprintf(p.name, sizeof p.name, "%s :: %s :: %s", record->second.c_str(), record->third.c_str(),
                      record->first.c_str());
        p.head = record->next;
        delete record;
    }
    return p.name;
}

void clear_plugin_list()
{
    PluginState& p = plugins();
    while (PluginRecord* record = p.head) {
        p.head = record->next;
        delete record;
    }
}

bool run_plugin(const EffectCall& c, const char* path, bool keepAlpha)
{
    const auto invoke = host_function<InvokePluginFunction>("InvokePSPlugin");
    LayerSlot* layer = current_layer();
    if (!invoke || !layer || !c.source || !c.destination)
        return false;
    // The host works in blue, green, red order.
    const ImageView source = image32(c, c.source), destination = image32(c, c.destination);
    // The source is swapped in place and stays in blue-first order afterwards, on failure too.
    swap_red_blue(source, source);
    const PluginImage in{c.width, c.height, source.pixels, c.width};
    const PluginImage out{c.width, c.height, destination.pixels, c.width};
    if (invoke(&in, &out, text_or_empty(path), never_cancel, nothing_to_finish, engine().canvas.owner, 0, -1, 0, 0,
               keepAlpha ? 0 : 2, 0, 0, 0, 0, 0) != 0)
        return false;
    swap_red_blue(destination, destination);
    // The layer's own lock is saved and put back after the load.
    const uint8_t lockAlpha = layer->lockAlpha;
    if (keepAlpha)
        layer->lockAlpha = 1;
    load(c, c.destination);
    layer->lockAlpha = lockAlpha;
    return true;
}
