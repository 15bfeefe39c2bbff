#pragma once
// One named effect call: the host's argument words and the values derived from them once on
// entry, with the working buffers the recipes read and write.
#include <cstdint>

#include "core/pixel_types.h"

// The argument block as the host passes it (the reserved first word left out).
struct EffectArgs {
    const char* name = nullptr;
    int32_t seed = 0;
    int32_t sliders[6] = {};
    int32_t optionA = 0, optionB = 0;
    int32_t flags[6] = {};
    int32_t colors[3] = {};
    const char* text = nullptr;
};

struct EffectCall {
    const char* name = nullptr;
    int32_t seed = 0; // never 0: a seed of 0 is replaced by a fresh value
    // Sliders × 0.1 in single precision (0..100 for the usual range), and the raw words, which
    // are what the own filters take.
    float s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0;
    int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0;
    int32_t optionA = 0, optionB = 0;
    uint8_t flag1 = 0, flag2 = 0, flag3 = 0, flag4 = 0, flag5 = 0, flag6 = 0; // low bytes
    int32_t color0 = 0, color1 = 0, color2 = 0;
    int32_t packedColour = 0; // color0 | color1 << 8 | color2 << 16, low bytes only
    const char* text = nullptr;

    // The canvas-sized 32-bit working buffers (present for every recipe) and the canvas size.
    Rgba32Pixel* source = nullptr;
    Rgba32Pixel* destination = nullptr;
    int32_t width = 0, height = 0;
};

// Runs the named effect on the current layer. 0 when either 32-bit working buffer is missing
// (nothing done); otherwise 1, whatever the name, after the finish every call gets.
int32_t image_process(const EffectArgs& args);
