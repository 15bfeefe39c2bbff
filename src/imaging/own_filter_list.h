#pragma once
// The engine's own filters, one function each, dispatched by name from own_filters.cpp.
// Each reads and writes through the context's access rules (own_filter_access.h).
#include "imaging/own_filter_state.h"

namespace own_filters {

// Point filters (own_filters_point.cpp).
void grayscale(OwnFilterContext& c);
void invert(OwnFilterContext& c);
void basic_threshold(OwnFilterContext& c);
void hyper_contrast(OwnFilterContext& c);
void adjust_lab(OwnFilterContext& c);
void adjust_rgba(OwnFilterContext& c);
void clamp_channels(OwnFilterContext& c);
void channel(OwnFilterContext& c);
void alpha_edge_color(OwnFilterContext& c);

// Neighbourhood and mask filters (own_filters_neighbourhood.cpp).
void bas_relief(OwnFilterContext& c);
void detail_blur(OwnFilterContext& c);
void adaptive_blur(OwnFilterContext& c);
void line_art_cleaner(OwnFilterContext& c);
void mask_detail(OwnFilterContext& c);
void mask_high_low(OwnFilterContext& c);

// Eight-sweep filters, in place (own_filters_sweep.cpp).
void anti_alias(OwnFilterContext& c);
void value_blur(OwnFilterContext& c);
void noise_reduction(OwnFilterContext& c);
void noise_reduction_rgb(OwnFilterContext& c);

// Separable box blur, parallel passes (own_filters_box_blur.cpp).
void box_blur(OwnFilterContext& c);

// Geometry filters (own_filters_geometry.cpp).
void mirror(OwnFilterContext& c);
void gallery_wrap_mirror_auto(OwnFilterContext& c);
void auto_tile(OwnFilterContext& c);
void auto_mirror(OwnFilterContext& c);
void reflection(OwnFilterContext& c);
void borderize(OwnFilterContext& c);
void fader(OwnFilterContext& c);

// Vignette through two byte planes (own_filters_vignette.cpp).
void vignette(OwnFilterContext& c);

} // namespace own_filters
