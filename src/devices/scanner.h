#pragma once
#include <vector>

#include "devices/scanner_state.h"
#include "imaging/lib/decode.h"
#include "platform/scanner.h"

// Scanner acquisition: one page into the staging picture.

// 1 when SANE starts and lists at least one device.
bool scanner_available();
// Lets the host's chooser (or, without one, the first device) pick the device to scan from.
bool select_scanner();
// Scans one page from the selected device in the given mode ("Color" for the host) into the
// staging picture; on any failure the staged picture stays as it was.
bool acquire_scan(const char* mode);
void set_scanner_chooser(ScannerChooser chooser);

// Builds the picture from the frames a device delivered, alpha 255. False, leaving the picture
// as it was, for frames whose layout does not add up: a line too short for its pixels, frames
// of different sizes, a byte count that is not the announced height (or, when the height was
// not known, not whole lines), a depth other than 1, 8 or 16, or no colour at all.
bool assemble_scan(const std::vector<ScanFrame>& frames, RgbaImage& picture);
