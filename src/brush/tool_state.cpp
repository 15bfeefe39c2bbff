#include "brush/tool_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/grit.h"
#include "brush/shape.h"
#include "core/engine_state.h"
#include "core/rng.h"

namespace {
// Truncates toward zero; values beyond the 32-bit range saturate instead of being undefined.
int32_t truncated(long double v)
{
    return static_cast<int32_t>(std::clamp(std::trunc(v), (long double)INT32_MIN, (long double)INT32_MAX));
}

// The share left to the other side of a 0..256 mix; 32-bit wrap for out-of-range shares.
int32_t keep_of(int32_t share) { return static_cast<int32_t>(256 - int64_t(share)); }

// A keep follows its strength only while the strength is positive; 0 leaves the old keep.
void refresh_keep(int32_t strength, int32_t& keep)
{
    if (strength > 0)
        keep = keep_of(strength);
}

int32_t noise_length() { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(engine().canvas.maxBrush) * 3, 0, INT32_MAX)); }
} // namespace

const uint8_t* current_grit()
{
    const ToolState& tool = engine().tool;
    if (tool.gritBuffer < 0 || tool.gritBuffer >= kDabBuffers)
        return nullptr;
    const uint8_t* buffer = engine().dabs.buffers[tool.gritBuffer];
    return buffer ? buffer + tool.gritOffset : nullptr;
}

int32_t brush_size_limit() { return std::clamp(engine().canvas.maxBrush, 0, kMaxBrushSize); }

int32_t set_size(int32_t n)
{
    ToolState& tool = engine().tool;
    n = std::clamp(n, 0, brush_size_limit());
    tool.size = n;
    tool.drawCount = n;
    for (int32_t i = 0; i < n; ++i)
        tool.sampleIndex[i] = i;
    return n;
}

int32_t set_scale_size(int32_t s)
{
    ToolState& tool = engine().tool;
    if (s < 1)
        s = 1;
    if (s > tool.size)
        s = tool.size;
    if (s > kMaxScaledDab)
        s = kMaxScaledDab;
    tool.drawCount = s;
    // A nearest-neighbour shrink: entry i samples trunc((i + 0.5) x size / s).
    int32_t last = 0;
    if (s > 0) {
        const double step = double(tool.size) / s;
        double position = 0.5 * step;
        for (int32_t i = 0; i < s; ++i) {
            last = tool.sampleIndex[i] = int32_t(position);
            position += step;
        }
    }
    return last;
}

int32_t set_alpha(int32_t percent)
{
    ToolState& tool = engine().tool;
    tool.alpha = percent;
    tool.alphaScale = truncated(percent * 1.28);
    return tool.alphaScale;
}

int32_t set_rotate_brush_mode(int32_t mode, int32_t degrees)
{
    ToolState& tool = engine().tool;
    engine().brushModes.rotateBrushMode = mode;
    tool.rotateAngle = degrees;
    tool.rotateRadians = static_cast<float>((long double)degrees * 0.005555555555555556 * 3.14159);
    tool.rotateSin = static_cast<float>(std::sin((long double)tool.rotateRadians));
    tool.rotateCos = static_cast<float>(std::cos((long double)tool.rotateRadians));
    return mode;
}

int32_t set_mix_mode(int32_t mode, int32_t amount)
{
    ToolState& tool = engine().tool;
    tool.mixMode = mode;
    tool.mixAmount = amount;
    tool.mixKeep = keep_of(amount);
    const double t = (double(amount) - 127) * 0.007874015748031496;
    tool.posterizeShift = truncated(t * 16);
    return tool.posterizeShift;
}

int32_t set_blend_strength(int32_t strength)
{
    ToolState& tool = engine().tool;
    tool.blendStrength = strength;
    refresh_keep(strength, tool.blendKeep);
    return strength;
}

int32_t set_blend_primary_color_strength(int32_t strength)
{
    ToolState& tool = engine().tool;
    tool.blendPrimaryColorStrength = strength;
    refresh_keep(strength, tool.primaryKeep);
    return strength;
}

namespace {
// A positive amount (re)makes its noise table; the table is kept when variation is turned off.
int32_t set_variation(int32_t amount, int32_t& stored, NoiseTable& table, int32_t modulus)
{
    stored = amount;
    if (amount > 0)
        make_noise_table(table, modulus, noise_length());
    return amount;
}
} // namespace

int32_t set_pix_colour_vary(int32_t amount)
{
    PixelVariation& v = engine().pixelVariation;
    return set_variation(amount, v.colourAmount, v.colour, 1000);
}

int32_t set_pix_lum_vary(int32_t amount)
{
    PixelVariation& v = engine().pixelVariation;
    return set_variation(amount, v.luminanceAmount, v.luminance, 256);
}

void set_tool(const ToolArguments& args)
{
    auto& e = engine();
    ToolState& tool = e.tool;
    rng_seed(e.randomSeed);
    tool.shapeScale = args.shapeScale;
    tool.gritCellSize = args.gritCellSize;
    tool.gritCellThreshold = args.gritCellThreshold;
    tool.gritPixelThreshold = args.gritPixelThreshold;
    tool.shapeSoftness = args.shapeSoftness;
    tool.colorVary = args.colorVary;
    tool.gritInterval = args.gritInterval;
    tool.blendStrength = args.blendStrength;
    tool.blendPrimaryColorStrength = args.blendPrimaryColorStrength;
    tool.blendRemix = args.blendRemix;
    tool.shapeInvert = args.shapeInvert;
    tool.mixMode = kNormalMixMode;
    // The host loads the tool after every canvas change; a size the new buffers cannot hold
    // is brought within them here, before anything is built at that size.
    if (tool.size > brush_size_limit())
        set_size(tool.size);
    build_random_grit();
    // A texture that cannot be used leaves the random grit in place; it is not an error.
    try {
        build_texture_grit(args.gritTexturePath);
    } catch (...) {
    }
    build_brush_shape(args.shapeFile, args.shapeAngle);
    refresh_keep(tool.blendStrength, tool.blendKeep);
    refresh_keep(tool.blendPrimaryColorStrength, tool.primaryKeep);
    tool.tempDisableBlend = 0;
    tool.maskMakerOn = 0;
    tool.eraseModeOn = 0;
}
