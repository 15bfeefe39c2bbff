// Bucket fill, magic wand and the flood-mask colouring.
#include <string_view>
#include <vector>

#include "core/engine_state.h"
#include "core/saturate.h"
#include "imaging/lib/region.h"
#include "imaging/tool_support.h"
#include "imaging/tools.h"
#include "layers/alpha_ops.h"
#include "layers/pixel_exchange.h"
#include "layers/sampling.h"
#include "mask/mask_apply.h"
#include "mask/mask_makers.h"

namespace {
// The range tolerance of the mask makers and the alpha replacement: a percentage.
int32_t range_percent(int32_t tolerance) { return tolerance / 500; }

// Reads the four bytes of the pixel at (x, y) into one word, byte 0 lowest: bytes 10, 20, 30, 255
// give 0xFF1E140A. It reads four bytes whatever bytesPerPixel says, so it is used here on the
// 32-bit tool image.
uint32_t pixel_word(const ImageView& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.row(y) + int64_t(x) * image.bytesPerPixel;
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The lowest three bytes of a word as a colour; the top byte (alpha in pixel_word's order) is
// dropped.
Rgb8 rgb_of_word(uint32_t word) { return {{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)}}; }

// A canvas-sized grey picture of the current layer's alpha (black where there is no layer).
std::vector<uint8_t> alpha_as_grey()
{
    const CanvasGeometry& canvas = engine().canvas;
    std::vector<uint8_t> grey(size_t(canvas.width) * size_t(canvas.height) * 3, 0);
    if (const LayerSlot* slot = current_layer())
        get_rgb24_from_alpha(*slot, grey.data(), canvas.width * 3);
    return grey;
}

// The flood mask of the region of like alpha joined to (x, y).
std::vector<uint8_t> alpha_region(int32_t x, int32_t y, double limit)
{
    const CanvasGeometry& canvas = engine().canvas;
    std::vector<uint8_t> grey = alpha_as_grey();
    // One byte per canvas pixel, zero outside the region; colour_from_flood_mask treats entries
    // equal to 1 as inside.
    std::vector<uint8_t> plane(size_t(canvas.width) * size_t(canvas.height), 0);
    mark_connected_region(packed_image(grey.data(), canvas.width, canvas.height, 3), x, y, limit,
                          packed_image(plane.data(), canvas.width, canvas.height, 1));
    return plane;
}

// Marks a region with the key colour through `mark(key)`, then clears the alpha of the keyed
// pixels. False when the image has no free colour or the marking failed.
template <typename Mark>
bool erase_keyed(const ImageView& image, Mark&& mark)
{
    // The key has to be found before the marking: it is a colour the image does not yet use, so
    // afterwards exactly the marked pixels carry it.
    uint32_t key = 0;
    if (!find_key_colour(image, key) || !mark(key))
        return false;
    key_out_rgba32_colour(reinterpret_cast<Rgba32Pixel*>(image.pixels), image.width, image.height,
                          {{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), 0}});
    return true;
}
} // namespace

// Linear in tolerance: 0 gives 0, and 50000 gives 50000 × 0.00002 = 1.0, times 195075.
double colour_limit(int32_t tolerance) { return tolerance * 0.00002 * 195075; }

void flood_fill_tool(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, int32_t tolerance, const char* mode)
{
    if (!on_canvas(x, y))
        return;
    IplBuffer& source = engine().ipl.toolSource;
    const ToolEnd end{&source};
    uint8_t* pixels = allocate_source_buffer(source, kIplBytes32);
    if (!pixels || !mode)
        return;
    const ImageView image = canvas_image(pixels, kIplBytes32);
    const double limit = colour_limit(tolerance);
    const uint32_t fill = colour_word(c0, c1, c2);
    // Read before any mode writes to the image, so replace_with matches the colour that was
    // clicked.
    const uint32_t clicked = pixel_word(image, x, y);
    const uint32_t layer = engine().layers.currentNumber;
    // The background layer and the top layers have no transparency to erase to: erasing paints.
    const bool erasePaints = layer == 1 || layer > 253;
    // Erasing only takes alpha away: a layer whose alpha is locked keeps every pixel (loading
    // would otherwise leave the key colour in the region).
    const LayerSlot* slot = current_layer();
    const bool canErase = slot && !slot->lockAlpha;
    const std::string_view name = mode;
    // flood_with marks only the region joined to the click. replace_with marks every pixel near
    // the clicked colour anywhere in the image, with flags 0 and so without writing alpha.
    const auto flood_with = [&](uint32_t key) { return flood_fill(image, x, y, key, limit); };
    const auto replace_with = [&](uint32_t key) { return replace_colour(image, clicked, key, limit, 0); };
    bool done = false;
    if (name == "Paint Non-connected" || (name == "Erase Non-connected" && erasePaints)) {
        done = replace_with(fill);
    } else if (name == "Erase Non-connected") {
        done = canErase && erase_keyed(image, replace_with);
    } else if (name == "Paint Connected" || (name == "Erase Connected" && erasePaints)) {
        // Two passes: the flood marks the region with the free key colour, then a zero-tolerance
        // replace turns exactly those key pixels into the fill, made opaque and written with
        // alpha.
        uint32_t key = 0;
        done = find_key_colour(image, key) && flood_with(key) &&
               replace_colour(image, key, fill | 0xFF000000u, 0, kReplaceWritesAlpha);
    } else if (name == "Erase Connected") {
        done = canErase && erase_keyed(image, flood_with);
    } else if (name == "Paint Alpha Connected") {
        // On layer 1 done stays false, so nothing is loaded.
        if (layer > 1) {
            const std::vector<uint8_t> plane = alpha_region(x, y, limit);
            colour_from_flood_mask(reinterpret_cast<Rgba32Pixel*>(pixels), plane.data(),
                                   {{uint8_t(c0), uint8_t(c1), uint8_t(c2), 255}});
            done = true;
        }
    } else if (name == "Paint Alpha Non-Connected") {
        // The high byte of the current layer's alpha at the click is the centre of the alpha
        // range; range_percent(50000) is 100.
        replace_alpha_range(reinterpret_cast<Rgba32Pixel*>(pixels), uint8_t(current_channel_at(3, x, y) >> 8),
                            range_percent(tolerance), {{uint8_t(c0), uint8_t(c1), uint8_t(c2), 255}});
        done = true;
    }
    // An unknown mode name, a failed step or a refused erase leaves the layer unloaded.
    if (done)
        load_into_current_layer(pixels);
}

// Works like the bucket fill up to the point of marking, but it loads nothing: each branch writes
// the selection mask through a mask maker at levelByte.
void magic_wand_tool(int32_t x, int32_t y, int32_t tolerance, int32_t level, const char* mode)
{
    if (!on_canvas(x, y))
        return;
    IplBuffer& source = engine().ipl.toolSource;
    const ToolEnd end{&source};
    uint8_t* pixels = allocate_source_buffer(source, kIplBytes32);
    if (!pixels || !mode)
        return;
    const ImageView image = canvas_image(pixels, kIplBytes32);
    // The mask makers take the level as a byte.
    const auto levelByte = static_cast<uint8_t>(saturating_int(level * 2.559));
    // The colour limit is truncated to a whole number: tolerance 1 gives 3.9015, so the limit is
    // 3.
    const double limit = double(static_cast<int64_t>(colour_limit(tolerance)));
    const int32_t range = range_percent(tolerance);
    const Rgb8 clicked = rgb_of_word(pixel_word(image, x, y));
    const auto select_key = [&](uint32_t key) { mask_from_rgba_color(pixels, rgb_of_word(key), levelByte); };
    const std::string_view name = mode;
    uint32_t key = 0;
    if (name == "Non-connected") {
        // Replaces the full clicked word, alpha included, unlike `clicked`, which keeps only the
        // colour.
        if (find_key_colour(image, key) && replace_colour(image, pixel_word(image, x, y), key, limit, 0))
            select_key(key);
    } else if (name == "Color Range") {
        mask_from_rgba_color_range(pixels, clicked, range, levelByte);
    } else if (name == "Luminance Range") {
        mask_from_rgba_luminance_range(pixels, clicked, range, levelByte);
    } else if (name == "Hue Range") {
        mask_from_rgba_hue_range(pixels, clicked, range, levelByte);
    } else if (name == "HSL Range") {
        // Each HSL component gets the same fraction: tolerance 50000 gives 1.0.
        const double t = tolerance * 0.00002;
        mask_from_rgba_hsl_range(pixels, clicked, {t, t, t}, levelByte);
    } else if (name == "Connected") {
        if (find_key_colour(image, key) && flood_fill(image, x, y, key, limit))
            select_key(key);
    } else if (name == "Alpha Connected") {
        // The region comes from the current layer's alpha, not from the tool buffer's pixels.
        mask_from_flood_mask(alpha_region(x, y, limit).data(), levelByte);
    } else if (name == "Alpha Non-connected") {
        mask_from_rgba_alpha_range(pixels, uint8_t(current_channel_at(3, x, y) >> 8), range, levelByte);
    }
}

// Both buffers must hold a full canvas: count is canvas width × height. The whole canvas is marked
// dirty for undo even when no entry matches.
void colour_from_flood_mask(Rgba32Pixel* picture, const uint8_t* floodMask, Rgba32Pixel colour)
{
    if (!picture || !floodMask)
        return;
    const CanvasGeometry& canvas = engine().canvas;
    const int64_t count = int64_t(canvas.width) * canvas.height;
    for (int64_t i = 0; i < count; ++i)
        if (floodMask[i] == 1)
            picture[i] = colour;
    undo_set_dirty_whole_canvas();
}
