#pragma once
#include <cstdint>

#include "brush/tool_state.h"

// The paint mix modes above 33: each gives a colour from a destination d and a source c.
// The dab renderer mixes it into the canvas; the pick-up mix reads it with the canvas as d
// and the picked-up colour as c.
enum class ModeOutcome : uint8_t {
    Mixed, // r holds the result, weighed against the source by the mix amount
    Plain, // r holds the result as it stands
    Keep,  // the destination stays as it is
    Grey,  // r is mid grey for destination and result alike; the alpha becomes the source lightness
};

// Whether `mode` is one of the modes above 33 that the table knows.
bool is_table_mode(int32_t mode);

// Source lightness: the mean of the three colour channels.
inline uint32_t source_lightness(const uint32_t c[3]) { return (c[0] + c[1] + c[2]) / 3; }

// The result r[0..2] of a table mode (is_table_mode must hold); `tool` gives the colour banks,
// the painting colour and the posterize shift.
ModeOutcome paint_mode_result(int32_t mode, const uint32_t d[3], const uint32_t c[3], const ToolState& tool,
                              uint32_t r[3]);
