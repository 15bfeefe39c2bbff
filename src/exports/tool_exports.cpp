// Brush settings: the tool state the dabs read.
#include "zepcore.h"

#include "brush/tool_state.h"
#include "core/engine_state.h"
#include "core/guard.h"

namespace {
// The full 16-bit alpha. Every colour setter stores it as the fourth channel and returns it.
constexpr int32_t kOpaque = 65535;

// Widens an 8-bit channel by shifting it left eight bits, so 255 becomes 65280, not 65535. The
// uint16_t cast drops anything above the low byte, so 256 gives 0 and -1 gives 65280.
uint16_t from8(int32_t c) { return static_cast<uint16_t>(static_cast<uint32_t>(c) << 8); }
} // namespace

extern "C" {

ZEP_EXPORT int32_t ZEP_API ZEP_SetColor(int32_t c0, int32_t c1, int32_t c2)
{
    // The channels keep the order c0, c1, c2. Alpha is always opaque.
    engine().tool.color = {{from8(c0), from8(c1), from8(c2), kOpaque}};
    return kOpaque;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetColor16(uint16_t c0, uint16_t c1, uint16_t c2)
{
    // Takes 16-bit channels as they are, with no shift, unlike ZEP_SetColor.
    engine().tool.color = {{c0, c1, c2, kOpaque}};
    return kOpaque;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetColorBanks(int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1, int32_t b1,
                                             int32_t r2, int32_t g2, int32_t b2, int32_t r3, int32_t g3, int32_t b3)
{
    // The input comes grouped by bank, but it is stored by channel first: stored[channel][bank].
    // So g1 lands in stored[1][1] and r3 in stored[0][3].
    const int32_t banks[4][3] = {{r0, g0, b0}, {r1, g1, b1}, {r2, g2, b2}, {r3, g3, b3}};
    auto& stored = engine().tool.colorBanks;
    for (int bank = 0; bank < 4; ++bank) {
        for (int channel = 0; channel < 3; ++channel)
            stored[channel][bank] = from8(banks[bank][channel]);
        // Row 3 holds each bank's alpha, set opaque for all four banks.
        stored[3][bank] = kOpaque;
    }
    return kOpaque;
}

// Like most setters here, it returns the value just stored, so the host reads back what is kept.
ZEP_EXPORT int32_t ZEP_API ZEP_SetShapeBlur(int32_t blur) { return engine().tool.shapeBlur = blur; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetBlendStrength(int32_t strength) { return set_blend_strength(strength); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetBlendPrimaryColorStrength(int32_t strength)
{
    return set_blend_primary_color_strength(strength);
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetBlendRemix(uint8_t remix) { return engine().tool.blendRemix = remix; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetSize(int32_t size) { return set_size(size); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetScaleSize(int32_t size) { return set_scale_size(size); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetDensity(int32_t density)
{
    // densityLimit is kept one below the given density: 1 gives 0 and 0 gives -1. The subtraction
    // is done in 64 bits so the lowest int32 value cannot overflow it.
    return engine().tool.densityLimit = static_cast<int32_t>(int64_t(density) - 1);
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetAlpha(int32_t percent) { return set_alpha(percent); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetColorVary(int32_t range) { return engine().tool.colorVary = range; }

// The lock words are stored as given and are not reduced to 0 or 1.
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaLocked(int32_t locked) { return engine().brushModes.alphaLocked = locked; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetColorLocked(int32_t locked) { return engine().brushModes.colorLocked = locked; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetBlobLocked(int32_t locked) { return engine().brushModes.blobLocked = locked; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaLevel(int32_t level) { return engine().brushModes.alphaLevel = level; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetImageBrushMode(int32_t mode) { return engine().brushModes.imageBrushMode = mode; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetSolidBrushMode(int32_t mode) { return engine().brushModes.solidBrushMode = mode; }

ZEP_EXPORT int32_t ZEP_API ZEP_SetRotateBrushMode(int32_t mode, int32_t degrees)
{
    return set_rotate_brush_mode(mode, degrees);
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetMixMode(int32_t mode, int32_t amount) { return set_mix_mode(mode, amount); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetPixColorVary(int32_t range) { return set_pix_colour_vary(range); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetPixLumVary(int32_t range) { return set_pix_lum_vary(range); }

// These three calls only ever set their flag to 1; nothing in this file clears them.
ZEP_EXPORT void ZEP_API ZEP_TempDisableBlend(void) { engine().tool.tempDisableBlend = 1; }

ZEP_EXPORT void ZEP_API ZEP_SetEraseModeOn(void) { engine().tool.eraseModeOn = 1; }

ZEP_EXPORT void ZEP_API ZEP_SetMaskMakerOn(void) { engine().tool.maskMakerOn = 1; }

ZEP_EXPORT void ZEP_API ZEP_DecDrawingLength(void)
{
    int32_t& countdown = engine().tool.gritCountdown;
    // The decrement goes through unsigned arithmetic, so the lowest value wraps instead of
    // overflowing as a signed number would. A countdown of 0 becomes -1.
    countdown = static_cast<int32_t>(static_cast<uint32_t>(countdown) - 1u);
}

// The two unnamed uint8_t parameters are accepted and not used, so the argument positions stay as
// the host passes them. Everything else goes to set_tool as one block.
ZEP_EXPORT void ZEP_API ZEP_SetTool(float shapeScale, int32_t gritCellSize, int32_t gritCellThreshold,
                                    int32_t gritPixelThreshold, uint8_t shapeSoftness, int32_t colorVary,
                                    int32_t gritInterval, int32_t blendStrength, int32_t blendPrimaryColorStrength,
                                    uint8_t blendRemix, uint8_t, uint8_t shapeInvert, uint8_t,
                                    const char* gritTexturePath, const char* shapeFile, int32_t shapeAngle)
{
    guarded_void("SetTool Excpt", [&] {
        set_tool({shapeScale, gritCellSize, gritCellThreshold, gritPixelThreshold, shapeSoftness, colorVary,
                  gritInterval, blendStrength, blendPrimaryColorStrength, blendRemix, shapeInvert, gritTexturePath,
                  shapeFile, shapeAngle});
    });
}

} // extern "C"
