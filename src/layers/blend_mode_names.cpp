/*
 * Maps blend-mode names to numeric ids and back through one table whose index is the id.
 * BlendModeFromName searches linearly with an exact, case-sensitive match and falls back to 0
 * ("Normal") for a null or unknown name, so a caller cannot tell an unknown name from "Normal".
 * blend_mode_name checks the id's range and returns the entry, which is null for id 31.
 */
#include <cstring>

#include "layers/layer_table.h"

namespace {
// Index is the mode id; id 31 has no name and is never produced.
constexpr const char* kModeNames[] = {
    "Normal", "Multiply", "Screen", "Darken", "Lighten", "Difference", "Negation", "Exclusion",
    "AND", "OR", "XOR", "Overlay", "Hard Light", "Soft Light", "Dodge", "Burn", "Reflect", "Glow",
    "Add", "Subtract", "Color", "Hard Color", "Colorize", "HSL Hue", "HSL Sat", "HSL Lum",
    "HSL Color", "Texturize", "Texturize2", "Texturize3", "Silhoulette", nullptr,
    "Alpha Normal", "Alpha Filter", "Alpha Black Outline", "Alpha Outline Tint 1",
    "Alpha Outline Tint 2", "Alpha Invert", "Alpha Shader", "Alpha Shader Color",
    "Alpha Lum Highlight", "Alpha Shader Texture2", "Alpha Highlight Texture2", "Alpha Smooth",
    "Alpha Smooth2", "Alpha Smooth Lum", "Alpha Smooth Lum2", "Alpha Smooth Lum3",
    "Alpha Smooth Lum4", "Alpha Smooth Lum5", "Alpha Overlay Outline", "Alpha Highlight",
    "Layer Mask", "Luminance Alpha", "Luminance Alpha Invert",
};
constexpr int32_t kModeCount = sizeof(kModeNames) / sizeof(kModeNames[0]);
static_assert(kModeCount == 55, "mode ids run from 0 to 54");
} // namespace

int32_t BlendModeFromName(const char* name)
{
    if (!name)
        return 0;
    for (int32_t id = 0; id < kModeCount; ++id)
        if (kModeNames[id] && std::strcmp(kModeNames[id], name) == 0)
            return id;
    return 0;
}

const char* blend_mode_name(int32_t mode)
{
    // A negative id, or one at or past 55, gives null.
    return (mode >= 0 && mode < kModeCount) ? kModeNames[mode] : nullptr;
}
