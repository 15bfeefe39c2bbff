// A stand-in plug-in host for the tests: it reports three plug-ins and its one filter inverts
// the colours (and, in mode 2, alpha too). It also remembers what it was handed.
#include <cstdint>
#include <cstring>

#include "imaging/plugin_host_abi.h"

namespace {
uint8_t g_firstPixel[4];
int32_t g_mode = -1;
} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t ScanPSPlugin(int32_t folder, PluginFoundCallback found)
{
    found("a.8bf", "Blur", "Alpha");
    found("b.8bf", "Sharpen", "Beta");
    found("c.8bf", "Colour", "Gamma");
    return folder + 100;
}

__attribute__((visibility("default"))) int32_t InvokePSPlugin(const PluginImage* source, const PluginImage* destination,
                                                              const char* path, PluginProgress progress,
                                                              PluginFinished finished, void*, int32_t, int32_t, int32_t,
                                                              int32_t, int32_t mode, int32_t, int32_t, int32_t, int32_t,
                                                              int32_t)
{
    std::memcpy(g_firstPixel, source->pixels, 4);
    g_mode = mode;
    if (std::strcmp(path, "fail") == 0 || progress(0, 1) != 0)
        return 1;
    for (int32_t y = 0; y < source->height; ++y)
        for (int32_t x = 0; x < source->width; ++x) {
            const uint8_t* s = source->pixels + (int64_t(y) * source->rowPixels + x) * 4;
            uint8_t* d = destination->pixels + (int64_t(y) * destination->rowPixels + x) * 4;
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(255 - s[c]);
            d[3] = mode == 2 ? uint8_t(255 - s[3]) : s[3];
        }
    finished();
    return 0;
}

// What the last run saw: its first source pixel as handed over, and the mode.
__attribute__((visibility("default"))) void FakeHostLastRun(uint8_t* firstPixel, int32_t* mode)
{
    std::memcpy(firstPixel, g_firstPixel, 4);
    *mode = g_mode;
}
}
