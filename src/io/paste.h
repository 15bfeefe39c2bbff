#pragma once
#include <cstdint>

// Pastes the staged picture into the current layer at (x, y), or centred on (x, y): laid over
// a copy of the layer with its own alpha deciding coverage, then loaded back through the mask.
// False when nothing is staged, there is no current layer, or the copy cannot be had.
bool paste_staged_picture(int32_t x, int32_t y, bool centre);
