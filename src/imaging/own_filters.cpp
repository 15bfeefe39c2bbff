/*
 * Maps filter names to the engine's own filter functions and fills the filter context before one
 * runs. Both entry calls end in run_named, which resets the engine's single OwnFilterContext,
 * scales the request's raw words into it, copies the source into the destination when the request
 * asks for that, and then looks the name up in a fixed table. The effect entry passes the canvas's
 * 32-bit working buffers and canvas size, while the brush-shape entry passes caller buffers after
 * checking them. Because there is one context in engine state, each entry call overwrites whatever
 * the previous run left there.
 */
#include "imaging/own_filters.h"

#include <cstring>

#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "imaging/own_filter_list.h"

namespace {

using FilterFn = void (*)(OwnFilterContext&);
struct NamedFilter {
    const char* name;
    FilterFn run;
};

// Every own filter by name, in the order the names are compared.
constexpr NamedFilter kOwnFilters[] = {
    {"Anti Alias", own_filters::anti_alias},
    {"Adaptive Blur", own_filters::adaptive_blur},
    {"Line Art Cleaner", own_filters::line_art_cleaner},
    {"Basic Threshold", own_filters::basic_threshold},
    {"Alpha Edge Color", own_filters::alpha_edge_color},
    {"Adjust Lab", own_filters::adjust_lab},
    {"Detail Blur", own_filters::detail_blur},
    {"Value Blur", own_filters::value_blur},
    {"Noise Reduction", own_filters::noise_reduction},
    {"Noise Reduction RGB", own_filters::noise_reduction_rgb},
    {"Hyper Contrast", own_filters::hyper_contrast},
    {"Bas Relief", own_filters::bas_relief},
    {"Grayscale", own_filters::grayscale},
    {"Invert", own_filters::invert},
    {"Vignette", own_filters::vignette},
    {"Channel", own_filters::channel},
    {"Reflection", own_filters::reflection},
    {"Mirror", own_filters::mirror},
    {"Gallery Wrap Mirror Auto", own_filters::gallery_wrap_mirror_auto},
    {"Auto Tile", own_filters::auto_tile},
    {"Auto Mirror", own_filters::auto_mirror},
    {"Fader", own_filters::fader},
    {"Adjust RGBA", own_filters::adjust_rgba},
    {"Borderize", own_filters::borderize},
    {"Clamp", own_filters::clamp_channels},
    {"Mask Detail", own_filters::mask_detail},
    {"Mask High Low", own_filters::mask_high_low},
    {"Box Blur", own_filters::box_blur},
};

void run_named(const OwnFilterRequest& request, Rgba32Pixel* source, Rgba32Pixel* destination, int32_t width, int32_t height)
{
    OwnFilterContext& c = engine().ownFilters;
    // Resetting first means fields no request sets, such as left and top, start at 0 and nothing
    // carries over from an earlier run.
    c = OwnFilterContext{};
    c.source = source;
    c.destination = destination;
    c.keepDestination = static_cast<uint8_t>(request.keepDestination);
    c.rowBytes = width * 4;
    c.width = width;
    c.height = height;
    // The bounds are inclusive, so a buffer 10 pixels wide gives right = 9.
    c.right = width - 1;
    c.bottom = height - 1;
    for (int k = 0; k < 6; ++k) {
        // For example, a slider word of 500 becomes amount 0.5.
        c.amount[k] = request.sliders[k] * 0.001;
        c.flag[k] = static_cast<uint8_t>(request.flags[k]);
    }
    // Only the low byte of each colour word counts, so 0x1FF becomes 255 and then 1.0.
    for (int k = 0; k < 3; ++k)
        c.color[k] = static_cast<uint8_t>(request.colors[k]) / 255.0;
    c.optionA = request.optionA;
    c.optionB = request.optionB;
    c.intParam = request.intParam;
    // With keepDestination 0, filters that read the source write over a destination that already
    // matches it, and memmove also copes with overlapping buffers.
    if (!c.keepDestination && source != destination)
        std::memmove(destination, source, size_t(width) * size_t(height) * sizeof(Rgba32Pixel));
    // A null name still leaves the copy above in place.
    if (!request.name)
        return;
    // The comparison is exact and case-sensitive. The loop does not stop at a match, but the
    // table's names are all distinct, so at most one filter runs.
    for (const NamedFilter& filter : kOwnFilters)
        if (std::strcmp(request.name, filter.name) == 0)
            filter.run(c);
}

} // namespace

int32_t own_filter_effect(const OwnFilterRequest& request)
{
    auto& e = engine();
    auto* source = reinterpret_cast<Rgba32Pixel*>(current_ipl_pixels(e.ipl.source32, 4));
    auto* destination = reinterpret_cast<Rgba32Pixel*>(current_ipl_pixels(e.ipl.destination32, 4));
    // When either buffer is missing, this returns before the shared context is touched.
    if (!source || !destination)
        return 0;
    run_named(request, source, destination, e.canvas.width, e.canvas.height);
    return 1;
}

void own_filter_brush_shape(const OwnFilterRequest& request, Rgba32Pixel* source, Rgba32Pixel* destination, int32_t width,
                            int32_t height)
{
    // Rows must stay addressable in the context's 32-bit row length.
    if (!source || !destination || width <= 0 || height <= 0 || width > INT32_MAX / 4)
        return;
    run_named(request, source, destination, width, height);
}
