/*
 * Rebuilds every existing layer at a new size through one loop: rebuild_layers reads each layer's
 * part on the canvas into a canvas-sized RGBA block, a LayerStep writes the new picture into a
 * second block, and replace_layer_pixels swaps the result in. Resampling, seam carving, page
 * resizing, cropping and quarter turns differ only in their step. Flipping mirrors each layer
 * within its own extent instead and loads it back at the same size. Pan and point-to-point warp
 * act on the current layer through the 32-bit working buffers, and a box blur works on a host
 * RGB24 buffer. Refusals leave their reason as the last error.
 */
#include "imaging/geometry.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "compose/layer_merge.h"
#include "core/alloc.h"
#include "core/canvas.h"
#include "core/engine_state.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/overlay.h"
#include "imaging/lib/push_warp.h"
#include "imaging/lib/quarter_turn.h"
#include "imaging/lib/resample.h"
#include "imaging/lib/seam_carve.h"
#include "imaging/lib/transform.h"
#include "imaging/magick.h"
#include "layers/convert.h"
#include "layers/pixel_exchange.h"
#include "undo/undo.h"

namespace {

// The last-error text reads "operation: reason", for example "IPLCrop: the rectangle is empty or
// leaves the canvas".
void refuse(const char* operation, const char* reason) { set_last_error((std::string(operation) + ": " + reason).c_str()); }

// New sides within the canvas's own limits, so every block size stays well inside 32 bits.
bool size_accepted(const char* operation, int32_t width, int32_t height)
{
    // Zero and negative sides are refused here as well as sides above kMaxCanvasSide.
    if (width >= 1 && height >= 1 && width <= kMaxCanvasSide && height <= kMaxCanvasSide)
        return true;
    refuse(operation, "size out of range");
    return false;
}

// Packed, four bytes per pixel, so the block must hold width × height × 4 bytes.
ImageView rgba_view(HeapBlock<uint8_t>& block, int32_t width, int32_t height)
{
    return packed_image(block.get(), width, height, 4);
}

// Reads a layer's part on the canvas into a canvas-sized block; what the layer does not cover
// is transparent.
void read_layer(const LayerSlot& slot, const ImageView& block)
{
    // The block is zeroed only when the layer falls short of the canvas, so the parts it leaves
    // uncovered read as transparent.
    if (!covers_canvas(slot))
        std::memset(block.pixels, 0, size_t(block.stride) * size_t(block.height));
    get_rgba32(slot, block.pixels, block.stride);
}

// The layer's pixels replaced by the new picture, at its size. The new buffer is had first and
// swapped in only once filled, so a failure leaves the layer as it was. Every channel is loaded,
// alpha too, whatever the layer's alpha lock.
void replace_layer_pixels(int32_t layer, const ImageView& picture)
{
    // Four 16-bit values per pixel, and rowLength counts in those values. If this allocation
    // fails, the layer keeps its old pixels and size.
    auto* pixels = reinterpret_cast<Rgba64Pixel*>(x_NewShortUndoReduce(int64_t(picture.width) * picture.height * 4));
    if (!pixels)
        return;
    LayerSlot fresh;
    fresh.pixels = pixels;
    fresh.width = picture.width;
    fresh.height = picture.height;
    fresh.rowLength = picture.width * 4;
    // False: the load goes through no selection mask.
    load_rgba32_rect(fresh, picture.pixels, picture.stride, 0, 0, picture.width, picture.height, false);
    // The old pixels are freed only after the new ones are filled. From here on the slot owns
    // `pixels`; `fresh` is a local that only carried the fields.
    LayerSlot& slot = layer_slot(layer);
    heap_free(slot.pixels);
    slot.pixels = pixels;
    slot.width = fresh.width;
    slot.height = fresh.height;
    slot.rowLength = fresh.rowLength;
}

// What an operation does to one layer: its old picture (canvas-sized) into the new block.
// False leaves the layer untouched.
using LayerStep = std::function<bool(int32_t layer, const ImageView& old, const ImageView& fresh)>;

// The shared rebuild: every layer in use, from 1 up (the slots are looked at afresh, not through
// a remembered highest number), read, stepped and replaced at the new size.
void rebuild_layers(int32_t newWidth, int32_t newHeight, const LayerStep& step)
{
    const auto& canvas = engine_read().canvas;
    const int32_t width = canvas.width, height = canvas.height;
    if (width <= 0 || height <= 0)
        return;
    // Both blocks are allocated once and reused for every layer. If either allocation fails, no
    // layer changes.
    HeapBlock<uint8_t> oldBlock(x_NewCharUndoReduce(int64_t(width) * height * 4));
    HeapBlock<uint8_t> newBlock(x_NewCharUndoReduce(int64_t(newWidth) * newHeight * 4));
    if (!oldBlock || !newBlock)
        return;
    const ImageView old = rgba_view(oldBlock, width, height), fresh = rgba_view(newBlock, newWidth, newHeight);
    // Layer 0 is skipped, and kLayerCount is exclusive.
    for (int32_t layer = 1; layer < kLayerCount; ++layer) {
        const LayerSlot* slot = existing_layer(layer);
        if (!slot)
            continue;
        read_layer(*slot, old);
        // A step that fails leaves that layer as it was; the loop goes on with the next one.
        if (step(layer, old, fresh))
            replace_layer_pixels(layer, fresh);
    }
}

// The resize filter names and the filter numbers they stand for; the first match decides.
constexpr int32_t kAdaptiveResize = -1, kMitchellResize = -2, kDefaultResizeNumber = 8;
// Nearest Neighbor and Bilinear share one number. The two negative numbers are not library filter
// numbers: resize_document sends them to ImageMagick instead.
constexpr struct {
    const char* name;
    int32_t number;
} kResizeFilters[] = {
    {"Area Average", 15},    {"Nearest Neighbor", kPlainResizeNumber}, {"Bilinear", kPlainResizeNumber},
    {"Bicubic", 17},         {"Box", 0},        {"Triangle", 1},  {"Hamming", 2},    {"Gaussian", 3},
    {"Bell", 4},             {"B-Spline", 5},   {"Cubic 1", 6},   {"Cubic 2", 7},    {"Lanczos3", 8},
    {"Sinc", 10},            {"Hermite", 11},   {"Hanning", 12},  {"Catrom", 13},    {"Adaptive", kAdaptiveResize},
    {"Mitchell", kMitchellResize},
};

// A null or unknown name gives 8, which is Lanczos3's number in the table.
int32_t resize_number(const char* filter)
{
    if (filter)
        for (const auto& f : kResizeFilters)
            if (std::strcmp(filter, f.name) == 0)
                return f.number;
    return kDefaultResizeNumber;
}

} // namespace

void resize_document(int32_t newWidth, int32_t newHeight, const char* filter)
{
    if (!size_accepted("IPLResize", newWidth, newHeight))
        return;
    const int32_t number = resize_number(filter);
    rebuild_layers(newWidth, newHeight, [&](int32_t, const ImageView& old, const ImageView& fresh) {
        // Adaptive calls magick_resize with true and Mitchell with false; every other number goes
        // to resize_numbered.
        if (number == kAdaptiveResize || number == kMitchellResize)
            return magick_resize(old, fresh, number == kAdaptiveResize);
        return resize_numbered(old, fresh, number);
    });
}

void seam_carve_document(int32_t newWidth, int32_t newHeight)
{
    const auto& e = engine_read();
    if (!size_accepted("IPLSeamCarvingRGBA", newWidth, newHeight))
        return;
    // Only the width may change; the size check runs first, so a bad width reports that instead.
    if (newHeight != e.canvas.height) {
        refuse("IPLSeamCarvingRGBA", "the height must stay the canvas height");
        return;
    }
    const MaskView mask = mask_view();
    // The selection mask plane is viewed as an image of two bytes per pixel. An inactive selection
    // or an empty mask gives an empty view, meaning no protection.
    const ImageView bias = e.selection.active && !mask.empty()
                               ? ImageView{reinterpret_cast<uint8_t*>(mask.plane), mask.width, mask.height, 2, mask.stride()}
                               : ImageView{};
    rebuild_layers(newWidth, newHeight, [&](int32_t, const ImageView& old, const ImageView& fresh) {
        return seam_carve_width(old, fresh, bias);
    });
}

PageOffset page_offset(const char* anchor, int32_t width, int32_t height, int32_t newWidth, int32_t newHeight)
{
    // Left, centre, right by the second letter; top, middle, bottom by the first.
    static constexpr const char* kAnchors[] = {"TL", "TC", "TR", "ML", "MC", "MR", "BL", "BC", "BR"};
    // 4 is "MC", so a null or unknown anchor centres the picture.
    int32_t index = 4;
    for (int32_t i = 0; anchor && i < int32_t(std::size(kAnchors)); ++i)
        if (std::strcmp(anchor, kAnchors[i]) == 0)
            index = i;
    // Column and row come from index % 3 and index / 3. "BR" with a width going from 100 to 150
    // gives x = 50. "MC" going from 200 to 150 gives room −50 and x = −25, trimming both sides
    // equally.
    const auto place = [](int32_t step, int32_t room) { return step == 0 ? 0 : step == 1 ? room / 2 : room; };
    return {place(index % 3, newWidth - width), place(index / 3, newHeight - height)};
}

void resize_page(int32_t newWidth, int32_t newHeight, const char* anchor, Rgba32Pixel background)
{
    if (!size_accepted("IPLResizePage", newWidth, newHeight))
        return;
    const auto& canvas = engine_read().canvas;
    const PageOffset at = page_offset(anchor, canvas.width, canvas.height, newWidth, newHeight);
    // The background is made opaque whatever alpha it came with.
    background.c[3] = 255;
    rebuild_layers(newWidth, newHeight, [&](int32_t layer, const ImageView& old, const ImageView& fresh) {
        // Layer 1 gets the background colour, layers 254 and up opaque white, and layers 2–253
        // transparent zero.
        const Rgba32Pixel fill = layer == 1 ? background : layer >= 254 ? Rgba32Pixel{{255, 255, 255, 255}} : Rgba32Pixel{};
        fill_rgba32(fresh.pixels, fresh.stride, fresh.width, fresh.height, fill);
        // Drawn at full opacity over the filled page, at the anchor offset.
        return overlay_image(old, fresh, at.x, at.y, 1.0);
    });
}

void crop_document(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const auto& canvas = engine_read().canvas;
    // The rectangle is half-open and must lie inside the canvas: right = canvas.width is accepted,
    // right <= left is not.
    if (left < 0 || top < 0 || right > canvas.width || bottom > canvas.height || right <= left || bottom <= top) {
        refuse("IPLCrop", "the rectangle is empty or leaves the canvas");
        return;
    }
    rebuild_layers(right - left, bottom - top, [&](int32_t, const ImageView& old, const ImageView& fresh) {
        // The negative offset puts (left, top) of the old picture at the origin of the new block.
        return overlay_image(old, fresh, -left, -top, 1.0);
    });
    undo_set_dirty_whole_canvas();
}

void turn_document(bool clockwise)
{
    const auto& canvas = engine_read().canvas;
    // The new block has the old height as its width and the old width as its height.
    rebuild_layers(canvas.height, canvas.width, [&](int32_t, const ImageView& old, const ImageView& fresh) {
        return quarter_turn(old, fresh, clockwise);
    });
    undo_set_dirty_whole_canvas();
}

void flip_document(bool horizontal)
{
    const auto& canvas = engine_read().canvas;
    if (canvas.width <= 0 || canvas.height <= 0)
        return;
    // One canvas-sized block is reused for every layer. Each picture inside it is packed at that
    // layer's walkable extent.
    HeapBlock<uint8_t> block(x_NewCharUndoReduce(int64_t(canvas.width) * canvas.height * 4));
    if (!block)
        return;
    for (int32_t layer = 1; layer < kLayerCount; ++layer) {
        LayerSlot* slot = existing_layer(layer);
        if (!slot)
            continue;
        // The layer's part on the canvas is mirrored within itself; the load keeps the alpha of
        // a layer whose alpha is locked.
        const Extent e = walkable_extent(*slot);
        const ImageView picture = packed_image(block.get(), e.width, e.height, 4);
        if (!picture.valid())
            continue;
        get_rgba32(*slot, picture.pixels, picture.stride);
        // The mirrored picture is loaded back only when the flip reports success.
        if (horizontal ? flip_horizontal(picture) : flip_vertical(picture))
            load_rgba32_rect(layer_slot(layer), picture.pixels, picture.stride, 0, 0, e.width, e.height, false);
    }
    undo_set_dirty_whole_canvas();
}

namespace {
// The two 32-bit effect buffers of the current canvas, or invalid views.
struct WorkingPair {
    ImageView source, destination;
    bool ready() const { return source.valid() && destination.valid(); }
};

WorkingPair working_pair()
{
    auto& e = engine();
    const int32_t w = e.canvas.width, h = e.canvas.height;
    // Both working buffers must exist; otherwise both views stay invalid and ready() is false.
    uint8_t* source = current_ipl_pixels(e.ipl.source32, kIplBytes32);
    uint8_t* destination = current_ipl_pixels(e.ipl.destination32, kIplBytes32);
    if (!source || !destination)
        return {};
    return {packed_image(source, w, h, 4), packed_image(destination, w, h, 4)};
}
} // namespace

void pan_current_layer(int32_t dx, int32_t dy, int32_t mode, uint32_t fill, bool useMask)
{
    const WorkingPair pair = working_pair();
    if (!pair.ready())
        return;
    const ImageView &src = pair.source, &dst = pair.destination;
    if (mode == 0) {
        // The destination is cleared first, so the strip the shift uncovers stays transparent.
        std::memset(dst.pixels, 0, size_t(dst.stride) * size_t(dst.height));
        if (!overlay_image(src, dst, dx, dy, 1.0))
            return;
    } else {
        TransformSet set;
        // Here the mode picks the offset's edge mode, and `fill` supplies the colour the fill mode
        // uses.
        if (!add_offset_transform(set, src.width, src.height, dx, dy, mode) || !process_transforms(set, src, dst, 0, fill))
            return;
    }
    auto* pixels = reinterpret_cast<Rgba32Pixel*>(dst.pixels);
    if (useMask)
        adjust_rgba32_by_mask_and_texture(pixels, 0, 0, dst.width, dst.height);
    if (LayerSlot* slot = current_layer())
        MergeRGBA32IntoBuffer(pixels, *slot, 0, 0, 255, slot->lockAlpha != 0);
}

void blur_rgb24_buffer(uint8_t* rgb, int32_t width, int32_t height, int32_t radiusTimes5, int32_t strengthPercent)
{
    // A size no block could hold is refused before its byte count is formed.
    if (!rgb || width <= 0 || height <= 0 || int64_t(width) * height > int64_t(kLargestBlock / 3))
        return;
    const ImageView picture = packed_image(rgb, width, height, 3);
    HeapBlock<uint8_t> scratch(x_NewCharUndoReduce(int64_t(width) * height * 3));
    if (!scratch)
        return;
    const ImageView blurred = packed_image(scratch.get(), width, height, 3);
    // A percentage as a fraction: 50 gives 0.5.
    const float strength = float(strengthPercent * 0.01);
    // Integer division: radiusTimes5 = 12 gives radius 2. The mixed result ends up in scratch and
    // is copied into the host buffer only when both steps succeed.
    if (box_blur(picture, blurred, radiusTimes5 / 5, 15) && blend_toward(picture, blurred, strength))
        std::memcpy(rgb, scratch.get(), size_t(width) * size_t(height) * 3);
}

void warp_point_to_point(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool useMask)
{
    const WorkingPair pair = working_pair();
    if (!pair.ready())
        return;
    const ImageView &src = pair.source, &dst = pair.destination;
    auto* source = reinterpret_cast<Rgba32Pixel*>(src.pixels);
    auto* destination = reinterpret_cast<Rgba32Pixel*>(dst.pixels);
    // The source is adjusted before the push; the destination gets the matching post-filter
    // adjustment only when the push succeeds.
    adjust_rgba32_pre_filter(source, src.width, src.height);
    if (push_image(src, dst, {double(x1), double(y1)}, {double(x2), double(y2)})) {
        adjust_rgba32_post_filter(destination, dst.width, dst.height);
        if (LayerSlot* slot = current_layer()) {
            const Extent e = walkable_extent(*slot);
            // Only the layer's walkable extent is loaded from the destination, through the mask
            // when useMask is set.
            load_rgba32_rect(*slot, dst.pixels, dst.stride, 0, 0, e.width, e.height, useMask);
        }
    }
    undo_set_dirty_whole_canvas();
}
