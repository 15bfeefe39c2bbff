#pragma once
#include <cstdint>

// Draws one dab centred on canvas pixel (x, y) with colour channels given in the 16-bit scale
// (only their high bytes count): into the paint layer when one exists, else into the current
// layer, or into the selection mask in mask-maker mode.
void draw_dab_grit(int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2);

// Draws one dab into the selection mask with the painting colour: dark selects, light deselects.
void draw_dab_grit_mask(int32_t x, int32_t y);
