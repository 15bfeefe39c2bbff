// Rectangles, ellipses, gradients and the selection shapes.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "compose/layer_merge.h"
#include "core/saturate.h"
#include "imaging/lib/shapes.h"
#include "imaging/tool_support.h"
#include "imaging/tools.h"
#include "layers/alpha_ops.h"
#include "layers/convert.h"
#include "layers/pixel_exchange.h"
#include "mask/mask_makers.h"

namespace {
// The inclusive box of a shape tool: the second point's column is left out.
struct ShapeBox {
    int64_t left, top, right, bottom;
};

ShapeBox shape_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int64_t left = x1 < x2 ? x1 : int64_t(x2) + 1;
    const int64_t right = x1 < x2 ? int64_t(x2) - 1 : x1;
    return {left, std::min(y1, y2), right, std::max(y1, y2)};
}

// The ellipse filling a box, radii at least 2 so a thin box still shows a shape.
bool draw_box_ellipse(const ImageView& image, const ShapeBox& box, uint32_t colour, CoverageBlend blend)
{
    const int64_t rx = std::max<int64_t>(2, (box.right - box.left) / 2);
    const int64_t ry = std::max<int64_t>(2, (box.bottom - box.top) / 2);
    return draw_filled_ellipse(image, double(box.left + rx), double(box.top + ry), double(rx), double(ry), colour, blend);
}

// Draws a shape into the tool destination buffer, cleared to the colour at alpha 0, and merges
// it into the current layer.
template <typename Draw>
void shape_tool(int32_t c0, int32_t c1, int32_t c2, int32_t opacity, Draw&& draw)
{
    IplBuffer& destination = engine().ipl.toolDestination;
    const ToolEnd end{&destination};
    uint8_t* pixels = allocate_ipl_buffer(destination, kIplBytes32);
    if (!pixels)
        return;
    const ImageView image = canvas_image(pixels, kIplBytes32);
    fill_rgba32(pixels, image.stride, image.width, image.height,
                {{uint8_t(c0), uint8_t(c1), uint8_t(c2), 0}});
    if (!draw(image, colour_word(c0, c1, c2) | 0xFF000000u))
        return;
    adjust_rgba32_by_mask_and_texture(reinterpret_cast<Rgba32Pixel*>(pixels), 0, 0, image.width, image.height);
    merge_into_current_layer(pixels, bounded_int(opacity * 2.559, 0, 255));
}

// A grey shape on a black canvas-sized RGB picture, combined into the mask.
template <typename Draw>
void mask_shape_tool(int32_t level, int32_t flag, const char* mode, Draw&& draw)
{
    const ToolEnd end{nullptr};
    const CanvasGeometry& canvas = engine().canvas;
    std::vector<uint8_t> picture(size_t(canvas.width) * size_t(canvas.height) * 3, 0);
    const ImageView image = canvas_image(picture.data(), kIplBytes24);
    const int32_t grey = saturating_int(level * 2.559);
    const uint8_t g = uint8_t(grey);
    if (draw(image, colour_word(g, g, g) | 0xFF000000u))
        combine_mask(picture.data(), image.stride, uint8_t(flag) == 1, grey, mode);
}

// The mask shapes take their box from the corners' smaller and larger values.
ShapeBox corner_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}
} // namespace

void load_into_current_layer(const uint8_t* pixels)
{
    if (LayerSlot* slot = current_layer()) {
        // The layer's own size, but no further than the canvas the picture covers.
        const Extent e = walkable_extent(*slot);
        load_rgba32_rect(*slot, pixels, int64_t(engine().canvas.width) * 4, 0, 0, e.width, e.height, true);
    }
}

void merge_into_current_layer(const uint8_t* pixels, int32_t opacity)
{
    if (LayerSlot* slot = current_layer())
        MergeRGBA32IntoBuffer(reinterpret_cast<const Rgba32Pixel*>(pixels), *slot, 0, 0, opacity, slot->lockAlpha != 0);
}

void rectangle_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t opacity)
{
    const ShapeBox box = shape_box(x1, y1, x2, y2);
    shape_tool(c0, c1, c2, opacity, [&](const ImageView& image, uint32_t colour) {
        return draw_filled_rect(image, box.left, box.top, box.right, box.bottom, colour, CoverageBlend::Straight);
    });
}

void ellipse_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t opacity)
{
    const ShapeBox box = shape_box(x1, y1, x2, y2);
    shape_tool(c0, c1, c2, opacity, [&](const ImageView& image, uint32_t colour) {
        return draw_box_ellipse(image, box, colour, CoverageBlend::Straight);
    });
}

void gradient_tool(const uint8_t* colours, int32_t count, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* type)
{
    if (!colours || count < 0 || count > 4)
        return;
    const auto colour = [&](int i) { return colour_word(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]); };
    // One colour fades out (count 0) or in (count 1) along the gradient; two to four colours
    // are spread evenly, all opaque once the alpha is turned over.
    std::vector<GradientStop> stops;
    if (count < 2) {
        stops = {{colour(0), 0, uint8_t(count == 0 ? 255 : 0)}, {colour(0), 100, uint8_t(count == 0 ? 0 : 255)}};
    } else {
        const int32_t step = 100 / (count - 1);
        for (int32_t i = 0; i < count; ++i)
            stops.push_back({colour(i), i * step, 0});
    }
    IplBuffer& destination = engine().ipl.toolDestination;
    const ToolEnd end{&destination};
    uint8_t* pixels = allocate_ipl_buffer(destination, kIplBytes32);
    if (!pixels)
        return;
    const ImageView image = canvas_image(pixels, kIplBytes32);
    const bool drawn =
        type && std::string_view(type) == "Linear"
            ? fill_linear_gradient(image, x1, y1, x2, y2, stops.data(), int32_t(stops.size()))
            : fill_radial_gradient(image, x1, y1, std::hypot(double(x2) - x1, double(y2) - y1), stops.data(),
                                   int32_t(stops.size()));
    if (!drawn)
        return;
    auto* picture = reinterpret_cast<Rgba32Pixel*>(pixels);
    invert_rgba32_alpha(picture, image.width, image.height);
    adjust_rgba32_by_mask_and_texture(picture, 0, 0, image.width, image.height);
    merge_into_current_layer(pixels, 255);
}

void mask_rectangle_tool(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag, const char* mode)
{
    const ShapeBox box = corner_box(x1, y1, x2, y2);
    mask_shape_tool(level, flag, mode, [&](const ImageView& image, uint32_t colour) {
        return draw_filled_rect(image, box.left, box.top, box.right, box.bottom, colour, CoverageBlend::ColourOnly);
    });
}

void mask_ellipse_tool(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag, const char* mode)
{
    const ShapeBox box = corner_box(x1, y1, x2, y2);
    mask_shape_tool(level, flag, mode, [&](const ImageView& image, uint32_t colour) {
        return draw_box_ellipse(image, box, colour, CoverageBlend::ColourOnly);
    });
}
