#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// The plain dab: normal mode, painting the dab's own colour or smudging from the pick-up buffer,
// with no grit, turn, texture, noise or image brush, each drawn column its own shape column. Its
// pixels along a row are independent, so a run of them goes through one vector loop.
struct PlainSpan {
    const uint16_t* shape = nullptr; // at the run's first column
    Rgba64Pixel* dst = nullptr;      // at the run's first pixel
    const uint16_t* mask = nullptr;  // at the run's first pixel, or null without a selection
    int32_t count = 0;
    uint32_t c[4] = {};               // the painting colour, when not smudging
    Rgba64Pixel* pickup = nullptr;    // smudging: the pick-up pixel of the run's first column
    uint32_t primary[4] = {};         // smudging: the painting colour's share, premultiplied
    uint32_t primaryKeep = 256;       // smudging: the picked-up colour's share
    bool remix = false;               // smudging: the canvas colour is written back
    uint32_t blendStrength = 0, blendKeep = 0;
    uint32_t alphaScale = 128; // 128 leaves the shape values as they are
    bool maskScales = false;   // the selection thins the coverage (else it caps the alpha)
    bool solid = false;
    bool writeColour = false, writeAlpha = false, blobLocked = false;
    uint32_t alphaLevel = 0;
};

using PlainSpanFn = void (*)(const PlainSpan&);

// The loops built for AVX2 and AVX-512; null where that build is missing.
extern const PlainSpanFn kPlainSpanAvx2;
extern const PlainSpanFn kPlainSpanAvx512;

// Draws a run with the widest loop the processor runs.
void draw_plain_span(const PlainSpan& span);

// Which loop runs: 1 the one-pixel loop, 8 AVX2, 16 AVX-512; false when the processor lacks it.
bool set_plain_span_lanes(int32_t lanes);
int32_t plain_span_lanes();
