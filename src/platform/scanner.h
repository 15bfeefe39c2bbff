#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Scanners through SANE, loaded with dlopen on first use so the engine runs where it is not
// installed. Each call starts SANE, does its work and stops it again, so devices plugged in or
// out between calls are seen.

struct ScannerDevice {
    std::string name, vendor, model;
};

// Frame formats as the scanner delivers them.
enum ScanFrameFormat : int32_t { kFrameGray = 0, kFrameRgb = 1, kFrameRed = 2, kFrameGreen = 3, kFrameBlue = 4 };

// One frame as read: its announced layout (lines -1 when the page height was not known in
// advance) and every byte the device delivered for it.
struct ScanFrame {
    int32_t format = kFrameGray;
    int32_t bytesPerLine = 0, pixelsPerLine = 0, lines = 0, depth = 0;
    std::vector<uint8_t> bytes;
};

// The library to load; null or empty: libsane.so.1 by the library search. Unloads the previous one.
void set_scanner_library(const char* path);
// The devices SANE lists; false when the library is missing or SANE does not start.
bool list_scanners(std::vector<ScannerDevice>& devices);
// Scans one page from the device, in the mode when the device offers it (its own otherwise).
// Reading stops with false when a frame grows past byteLimit, when a frame format is one the
// engine does not read, or on any device error; the frames are then incomplete.
bool scan_page(const std::string& device, const char* mode, int64_t byteLimit, std::vector<ScanFrame>& frames);
