#pragma once
#include <cstdint>
#include <string>

// How the host picks a scanner among those listed: returns the index chosen, or a negative
// number to cancel.
using ScannerChooser = int32_t (*)(int32_t count, const char* const* names, const char* const* vendors,
                                   const char* const* models);

struct ScannerState {
    std::string selected; // the device chosen by the last selection; empty: the first listed
    ScannerChooser chooser = nullptr;
};
