/*
 * Read-only scans of one layer's pixels. Each function looks the layer up with existing_layer,
 * limits the walk to walkable_extent, and reaches rows through row_of, which uses the layer's own
 * width as the row length. The scans give a bounding box of data pixels, a check for any pixel
 * that is not fully opaque, and a check that all pixels match the top-left one. A missing layer
 * counts as transparent (1) but not as single-coloured (0).
 */
#include <algorithm>

#include "core/engine_state.h"
#include "layers/layer_table.h"

namespace {
bool same_pixel(const Rgba64Pixel& a, const Rgba64Pixel& b)
{
    return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2] && a.c[3] == b.c[3];
}

const Rgba64Pixel* row_of(const LayerSlot& slot, int32_t y) { return slot.pixels + int64_t(y) * slot.width; }
} // namespace

bool find_data_extents(int32_t layer, bool differFromTopLeft, DataExtents& out)
{
    const LayerSlot* slot = existing_layer(layer);
    if (!slot)
        return false;
    const auto& canvas = engine().canvas;
    // Starting bounds: left and top at the canvas size, right and bottom at 0. A layer with no
    // data pixel returns them unchanged; found bounds are inclusive.
    out = {canvas.width, canvas.height, 0, 0};
    const Extent ext = walkable_extent(*slot);
    if (ext.width == 0 || ext.height == 0)
        return true;
    // A non-empty extent guarantees that pixel 0 exists.
    const Rgba64Pixel corner = slot->pixels[0];
    // A transparent corner means the background is "no data", whatever its colour channels.
    const bool byCorner = differFromTopLeft && corner.c[3] != 0;
    for (int32_t y = 0; y < ext.height; ++y) {
        const Rgba64Pixel* row = row_of(*slot, y);
        for (int32_t x = 0; x < ext.width; ++x) {
            // In corner mode, all four channels must match exactly for a pixel to count as
            // background.
            const bool data = byCorner ? !same_pixel(row[x], corner) : row[x].c[3] != 0;
            if (!data)
                continue;
            out.left = std::min(out.left, x);
            out.right = std::max(out.right, x);
            out.top = std::min(out.top, y);
            out.bottom = std::max(out.bottom, y);
        }
    }
    return true;
}

int32_t is_layer_transparent(int32_t layer)
{
    const LayerSlot* slot = existing_layer(layer);
    if (!slot)
        return 1;
    const Extent ext = walkable_extent(*slot);
    for (int32_t y = 0; y < ext.height; ++y) {
        const Rgba64Pixel* row = row_of(*slot, y);
        for (int32_t x = 0; x < ext.width; ++x)
            if (row[x].c[3] < 65280)
                return 1;
    }
    return 0;
}

int32_t is_single_color(int32_t layer)
{
    const LayerSlot* slot = existing_layer(layer);
    if (!slot)
        return 0;
    const Extent ext = walkable_extent(*slot);
    // An empty walk counts as one colour.
    if (ext.width == 0 || ext.height == 0)
        return 1;
    const Rgba64Pixel corner = slot->pixels[0];
    for (int32_t y = 0; y < ext.height; ++y) {
        const Rgba64Pixel* row = row_of(*slot, y);
        for (int32_t x = 0; x < ext.width; ++x)
            if (!same_pixel(row[x], corner))
                return 0;
    }
    return 1;
}
