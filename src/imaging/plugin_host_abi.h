#pragma once
// What the engine and a plug-in host library agree on. The host is a separate shared library
// exporting the two C functions named below; the engine loads it on first use.
#include <cstdint>

extern "C" {

// Called once per plug-in found, with three texts (the host's own: for example file, category
// and title); the engine shows them as "second :: third :: first". Returns 0.
typedef int32_t (*PluginFoundCallback)(const char* first, const char* second, const char* third);

// An image handed to a plug-in: RGBA pixels in blue, green, red, alpha order, rows of
// `rowPixels` pixels.
struct PluginImage {
    int32_t width;
    int32_t height;
    uint8_t* pixels;
    int32_t rowPixels;
};

// Progress while a plug-in runs: nonzero asks it to stop. Finished: called when it is done.
typedef int32_t (*PluginProgress)(int32_t done, int32_t total);
typedef void (*PluginFinished)(void);

// "ScanPSPlugin": scans `folder` (passed through from the host) and calls `found` per plug-in;
// its result is handed back to the caller.
typedef int32_t (*ScanPluginsFunction)(int32_t folder, PluginFoundCallback found);

// "InvokePSPlugin": runs the plug-in file `path` on `source` into `destination` (same size).
// Mode 0 keeps alpha, 2 lets the plug-in change it. The words marked reserved are passed as the
// engine's recipe gives them (0, -1, 0, 0 before the mode; 0 after it). 0 means success.
typedef int32_t (*InvokePluginFunction)(const PluginImage* source, const PluginImage* destination, const char* path,
                                        PluginProgress progress, PluginFinished finished, void* hostWindow,
                                        int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4,
                                        int32_t mode, int32_t reserved5, int32_t reserved6, int32_t reserved7,
                                        int32_t reserved8, int32_t reserved9);
}
