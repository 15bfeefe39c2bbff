#pragma once
#include <cstdint>

constexpr int kTabletDriverEntries = 5;
constexpr int kTabletDriverPathSize = 4096;

// The tablet driver library, loaded on first use: the library stays loaded, and an entry point
// that is missing is looked up again on the next call.
struct TabletDriver {
    char path[kTabletDriverPathSize] = {}; // empty: the default name by the library search
    void* library = nullptr;
    void* entries[kTabletDriverEntries] = {};
};

// Pen tablet settings: the pressure axis and its scale to percent.
struct TabletSettings {
    int32_t pressureMin = 0, pressureMax = 0, pressureRange = 0;
    float pressureScale = 0;
    uint32_t lastPressure = 100;
    // The screen the pen maps to, as the host set it; 0 x 0: the primary screen's size.
    int32_t screenWidth = 0, screenHeight = 0;
    TabletDriver driver;
};
