/*
 * Connects the own filters to the colour models, the layer and the mask: the HSL and Lab reads
 * convert a pixel's bytes, and the updates convert back only values that changed. commit pushes
 * the destination into the layer and over the source, and write_mask sets one mask sample.
 */
#include "imaging/own_filter_access.h"

#include <cstring>

#include "compose/color_models.h"
#include "core/engine_state.h"
#include "layers/pixel_exchange.h"
#include "mask/mask.h"

namespace own_filters {

Hsl read_hsl(const OwnFilterContext& c, int32_t x, int32_t y)
{
    const Rgba32Pixel p = read_pixel(c, x, y);
    Hsl hsl{};
    RgbToHsl(p.c[0], p.c[1], p.c[2], hsl.hue, hsl.saturation, hsl.lightness);
    return hsl;
}

void update_hsl(const OwnFilterContext& c, int32_t x, int32_t y, const Hsl& before, const Hsl& hsl)
{
    if (hsl == before)
        return;
    uint8_t r, g, b;
    HslToRgb(std::clamp(hsl.hue, 0.0, 359.0), std::clamp(hsl.saturation, 0.0, 1.0), std::clamp(hsl.lightness, 0.0, 1.0), r,
             g, b);
    write_rgb(c, x, y, r, g, b);
}

Lab read_lab(const OwnFilterContext& c, int32_t x, int32_t y)
{
    const Rgba32Pixel p = read_pixel(c, x, y);
    Lab lab{};
    RgbToLab(p.c[0], p.c[1], p.c[2], lab.l, lab.a, lab.b);
    return lab;
}

void update_lab(const OwnFilterContext& c, int32_t x, int32_t y, const Lab& before, const Lab& lab)
{
    if (lab == before)
        return;
    uint8_t r, g, b;
    // Only L is held to a range; a and b reach LabToRgb as the filter left them.
    LabToRgb(std::clamp(lab.l, 0.0, 100.0), lab.a, lab.b, r, g, b);
    write_rgb(c, x, y, r, g, b);
}

void commit(const OwnFilterContext& c)
{
    const auto& canvas = engine().canvas;
    if (c.width == canvas.width && c.height == canvas.height)
        if (LayerSlot* slot = current_layer())
            load_rgba32_rect(*slot, reinterpret_cast<const uint8_t*>(c.destination), int64_t(c.width) * 4, 0, 0, c.width,
                             c.height, true);
    // Skipped when source and destination point to one buffer.
    if (c.source != c.destination)
        std::memcpy(c.source, c.destination, size_t(c.width) * size_t(c.height) * sizeof(Rgba32Pixel));
}

void write_mask(int32_t x, int32_t y, double value)
{
    const MaskView mask = mask_view();
    if (mask.empty() || !mask.contains(x, y))
        return;
    // Values of 0 or less and NaN give 0, and 1 or more give 65535; for example, 0.5 gives
    // 32767.5, truncated to 32767.
    mask.row(y)[x] = static_cast<uint16_t>(value > 0 ? std::min(value, 1.0) * 65535 : 0);
}

} // namespace own_filters
