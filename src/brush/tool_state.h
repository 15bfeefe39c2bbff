#pragma once
#include <cstdint>

#include "core/noise.h"
#include "core/pixel_types.h"

// Brush mode switches that live apart from the tool settings. Every field is zero at load.
struct BrushModeFlags {
    int32_t rotateBrushMode = 0; // 1 samples the shape rotated; any other value unrotated
    int32_t solidBrushMode = 0;  // nonzero: every covered pixel gets full coverage
    int32_t imageBrushMode = 0;  // nonzero: the picked-up colour's alpha scales coverage
    int32_t alphaLevel = 0;      // above 0: the alpha a dab writes
    int32_t alphaLocked = 0;     // nonzero: the current layer's alpha is preserved
    int32_t colorLocked = 0;     // nonzero: dabs leave the colour channels alone
    int32_t blobLocked = 0;      // nonzero: alpha changes only where both alphas exceed 8191
};

// Per-pixel random variation of luminance and colour: the amounts (8-bit units, 0 = off)
// and the noise tables the dabs read them from.
struct PixelVariation {
    NoiseTable luminance; // modulus 256, 3 x maximum brush size
    int32_t luminanceAmount = 0;
    NoiseTable colour; // modulus 1000 kept in bytes, 3 x maximum brush size
    int32_t colourAmount = 0;
};

constexpr int32_t kSampleIndexEntries = 1001;
constexpr int32_t kMaxBrushSize = 1000;
constexpr int32_t kMaxScaledDab = 999;
constexpr int32_t kNormalMixMode = 32;

// The brush settings the host loads before a stroke. Every field is zero at load and none is
// reset by a new canvas. 16-bit colours use the 0..65535 scale.
struct ToolState {
    // Colour
    Rgba64Pixel color{};
    uint16_t colorBanks[4][4] = {}; // [channel][bank]: the four channel-0 values first
    int32_t colorVary = 0;          // per-dab colour offset range, 8-bit units

    // Geometry
    int32_t size = 0;      // edge of the brush shape
    int32_t drawCount = 0; // edge of the drawn dab; at most size
    int32_t sampleIndex[kSampleIndexEntries] = {}; // drawn row or column -> shape row or column
    int32_t rotateAngle = 0;
    float rotateRadians = 0, rotateSin = 0, rotateCos = 0;

    // Coverage
    int32_t densityLimit = 0; // a pixel is drawn only where its grit byte is <= this
    int32_t alpha = 0;        // percent; 100 or more leaves shape values as they are
    int32_t alphaScale = 0;   // alpha x 1.28, applied before a shift right by 7
    float shapeScale = 0;
    uint8_t shapeSoftness = 0;
    uint8_t shapeInvert = 0;
    int32_t shapeBlur = 0;

    // Grit
    int32_t gritCellSize = 0; // 0: dabs make no grit test
    int32_t gritCellThreshold = 0;
    int32_t gritPixelThreshold = 0;
    int32_t gritInterval = 0;
    int32_t gritCountdown = 0;
    // The grit pattern in use, kept as a dab buffer number and an offset into it rather than
    // a pointer, so a canvas change that reallocates the buffers leaves nothing dangling.
    int32_t gritBuffer = 0;
    int32_t gritOffset = 0;

    // Smudging and mixing
    int32_t blendStrength = 0; // 0: dabs ignore the pick-up buffer
    int32_t blendKeep = 0;
    int32_t blendPrimaryColorStrength = 0;
    int32_t primaryKeep = 0;
    uint8_t blendRemix = 0;
    int32_t mixMode = 0;
    int32_t mixAmount = 0;
    int32_t mixKeep = 0;
    int32_t posterizeShift = 0; // low 5 bits are a bit count

    // One-dab flags (mask-maker mode lasts until the next set_tool)
    uint8_t tempDisableBlend = 0;
    uint8_t maskMakerOn = 0;
    uint8_t eraseModeOn = 0;
};

// The start of the grit pattern in use, or null while its dab buffer does not exist.
const uint8_t* current_grit();

// The largest brush size the dab buffers and the sample table can hold.
int32_t brush_size_limit();

int32_t set_size(int32_t n);
int32_t set_scale_size(int32_t s);
int32_t set_alpha(int32_t percent);
int32_t set_rotate_brush_mode(int32_t mode, int32_t degrees);
int32_t set_mix_mode(int32_t mode, int32_t amount);
int32_t set_blend_strength(int32_t strength);
int32_t set_blend_primary_color_strength(int32_t strength);
int32_t set_pix_colour_vary(int32_t amount);
int32_t set_pix_lum_vary(int32_t amount);

struct ToolArguments {
    float shapeScale = 0;
    int32_t gritCellSize = 0;
    int32_t gritCellThreshold = 0;
    int32_t gritPixelThreshold = 0;
    uint8_t shapeSoftness = 0;
    int32_t colorVary = 0;
    int32_t gritInterval = 0;
    int32_t blendStrength = 0;
    int32_t blendPrimaryColorStrength = 0;
    uint8_t blendRemix = 0;
    uint8_t shapeInvert = 0;
    const char* gritTexturePath = nullptr; // none when shorter than two characters
    const char* shapeFile = nullptr;
    int32_t shapeAngle = 0;
};

// Loads the tool: stores the settings, builds the grit patterns (random, or cut from a
// texture), builds the brush shape and clears the one-dab flags.
void set_tool(const ToolArguments& args);
