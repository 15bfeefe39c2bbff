/*
 * Keeps the square pick-up buffers a smudging brush carries and changes the selected one.
 * set_blend_buffer_count makes up to kBlendBuffers zeroed buffers of 16-bit RGBA, each sized to
 * the canvas's maximum brush, and select_blend_buffer chooses among them. The positional
 * operations map the brush square centred at (x, y) onto the canvas with pickup_region, clip it to
 * the source plane (and to the selection mask when one is active), and walk its rows with
 * for_region_rows. Only the mix passes a parallel threshold; the others use kSerial. Every
 * operation reads the engine's buffer and tool state and does nothing while the selected slot has
 * no storage.
 */
#include "brush/blend_buffer.h"

#include <algorithm>
#include <cstring>

#include "brush/mix_modes.h"
#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/host_memory.h"
#include "core/parallel.h"
#include "mask/mask.h"

namespace {
constexpr uint32_t kOpaque = 65535;
// The mix splits its rows among the workers above this many rows.
constexpr int64_t kMixParallelRows = 36;
// As a row threshold, no row count exceeds this, so the rows run on this thread.
constexpr int64_t kSerial = INT64_MAX;

// The brush square at (x, y) on a plane of width x height: canvas columns left..right - 1 and
// rows top..bottom - 1, and the canvas position of buffer pixel (0, 0). Centres anywhere in
// the 32-bit range stay exact.
struct PickupRegion {
    int64_t originX = 0, originY = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    int32_t rows() const { return std::max(bottom - top, 0); }
    bool empty() const { return left >= right || top >= bottom; }
    int32_t buffer_x(int32_t X) const { return static_cast<int32_t>(X - originX); }
    int32_t buffer_y(int32_t Y) const { return static_cast<int32_t>(Y - originY); }
};

// The region is clipped to the plane. For example, x = 1, size 5, width 100 gives originX -1, left
// 0 and right 4, and canvas column 0 maps to buffer column 1.
PickupRegion pickup_region(int32_t x, int32_t y, int32_t size, int32_t width, int32_t height)
{
    PickupRegion r;
    r.originX = int64_t(x) - size / 2;
    r.originY = int64_t(y) - size / 2;
    // A negative limit clips to 0, so the region comes out empty.
    const auto clip = [](int64_t v, int32_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(limit, 0))); };
    r.left = clip(r.originX, width);
    r.right = clip(r.originX + size, width);
    r.top = clip(r.originY, height);
    r.bottom = clip(r.originY + size, height);
    return r;
}

// Calls row(Y, X0) for each canvas row of the region, X0 its first column; in parallel above
// `parallelRows` rows.
template <typename Row>
void for_region_rows(const PickupRegion& r, int64_t parallelRows, Row&& row)
{
    // n counts from 0, so the canvas row is top + n.
    parallel_rows(r.rows(), r.rows(), parallelRows, [&](int32_t n) { row(r.top + n); });
}

// The selection while it weighs the source alpha; empty when inactive.
MaskView active_mask()
{
    return engine_read().selection.active ? mask_view() : MaskView{};
}

// The source alpha weighed by the selection value m.
uint32_t masked_alpha(uint32_t m, uint32_t alpha)
{
    // The selection value is rescaled by 65535/65536 before it weighs the alpha. For example, m =
    // 32768 gives mm = 32767, and an alpha of 65535 becomes 32767. Any m of 65535 or more leaves
    // the alpha unchanged.
    const uint32_t mm = m < kOpaque ? (m * kOpaque) >> 16 : kOpaque;
    return static_cast<uint32_t>(double(mm) / 65535.0 * double(alpha));
}

uint16_t colour_top(uint32_t v) { return static_cast<uint16_t>(std::min(kPickupColourTop, v)); }

// Strengths 0..256 carried in a 16-bit weight t = n << 8, held to 65535 (a negative n too).
uint32_t strength_weight(int32_t n)
{
    // For example, n = 100 gives 25600, while n = 256 would give 65536 and is held to 65535.
    return n < 0 ? kOpaque : static_cast<uint32_t>(std::min<int64_t>(int64_t(n) << 8, kOpaque));
}

// Walks the region of the selected buffer over a source plane: body(buffer pixel, source
// pixel, masked source alpha) for every paired pixel. Nothing while the tool carries no
// colour, without storage or without a source.
template <typename Body>
void pick_up(int32_t x, int32_t y, const PickPlane& source, int64_t parallelRows, Body&& body)
{
    const PickupBuffer buffer = selected_blend_buffer();
    if (engine_read().tool.blendStrength == 0 || !buffer || !source.pixels)
        return;
    const MaskView mask = active_mask();
    int32_t width = source.width, height = source.height;
    // The mask's rows are read at the same canvas positions, so the region must fit both planes.
    if (!mask.empty()) {
        width = std::min(width, mask.width);
        height = std::min(height, mask.height);
    }
    const PickupRegion r = pickup_region(x, y, pickup_size(buffer), width, height);
    if (r.empty())
        return;
    for_region_rows(r, parallelRows, [&](int32_t Y) {
        // When the region is clipped on the left, the buffer row starts this many pixels in.
        Rgba64Pixel* b = buffer.row(r.buffer_y(Y)) + r.buffer_x(r.left);
        const int64_t sourceRow = int64_t(Y) * source.rowPixels;
        const uint16_t* m = mask.empty() ? nullptr : mask.row(Y);
        for (int32_t X = r.left; X < r.right; ++X, ++b) {
            const Rgba64Pixel s = load_rgba64(source.pixels, sourceRow + X);
            body(*b, s, m ? masked_alpha(m[X], s.c[3]) : s.c[3]);
        }
    });
}
} // namespace

PickupBuffer selected_blend_buffer()
{
    const BlendBuffers& bb = engine_read().blendBuffers;
    if (bb.selected < 0 || bb.selected >= bb.count)
        return {};
    // An index outside 0..count - 1 gives no storage.
    return {bb.buffers[bb.selected].pixels, bb.side};
}

// For example, a tool size of 80 on 64-pixel storage works on 64. A negative size gives 0 and so
// an empty region.
int32_t pickup_size(const PickupBuffer& buffer) { return std::clamp(engine_read().tool.size, 0, buffer.side); }

void set_blend_buffer_count(int32_t count)
{
    guarded_void("SetBlendBufferCount Excpt", [&] {
        auto& e = engine();
        auto& bb = e.blendBuffers;
        // The count is held to 0..kBlendBuffers.
        count = std::clamp(count, 0, kBlendBuffers);
        const int32_t side = std::max(e.canvas.maxBrush, 0);
        // Storage made for another maximum brush size, or lost to an earlier failure, is made
        // again, whatever the count.
        const bool complete = std::all_of(bb.buffers, bb.buffers + bb.count, [](const LayerSlot& b) { return b.pixels; });
        if (count != bb.count || side != bb.side || !complete) {
            for (auto& buffer : bb.buffers) {
                heap_free(buffer.pixels);
                buffer.pixels = nullptr;
            }
            bb.side = side;
            // Each pixel holds four 16-bit values, so a side of 64 needs 16384 values per buffer.
            const int64_t values = 4 * int64_t(side) * side;
            for (int32_t i = 0; i < count; ++i) {
                uint16_t* pixels = x_NewShortUndoReduce(values);
                if (!pixels)
                    throw std::bad_alloc();
                std::memset(pixels, 0, size_t(values) * sizeof(uint16_t));
                bb.buffers[i].pixels = reinterpret_cast<Rgba64Pixel*>(pixels);
                // The row length counts values, not pixels.
                bb.buffers[i].rowLength = 4 * side;
            }
            bb.count = count;
        }
        // Every call, even one that reallocates nothing, selects buffer 0 again.
        bb.selected = 0;
    });
}

void* select_blend_buffer(int32_t i)
{
    auto& bb = engine().blendBuffers;
    // For example, i = 25 with three buffers selects buffer 2.
    bb.selected = std::clamp(i, 0, std::max(bb.count - 1, 0));
    return bb.buffers[bb.selected].pixels;
}

void copy_blend_buffer(int32_t x, int32_t y, const PickPlane& source, int32_t strength, bool flag)
{
    const Rgba64Pixel color = engine_read().tool.color;
    // c is the tool colour's share and k the source's. Strength 64 gives c = 64 and k = 192, so
    // each channel becomes (s·192 + colour·64) >> 8, plus 1.
    const uint32_t c = static_cast<uint32_t>(std::clamp(strength, 0, 256)), k = 256 - c;
    // Over a transparent pixel: the colour, with the strength (or its complement) as alpha.
    // A full 256 << 8 is held at the top of the 16-bit scale instead of wrapping to 0.
    const Rgba64Pixel clear = {{colour_top(color.c[0]), colour_top(color.c[1]), colour_top(color.c[2]),
                                static_cast<uint16_t>(std::min((flag ? k : c) << 8, kOpaque))}};
    pick_up(x, y, source, kSerial, [&](Rgba64Pixel& b, const Rgba64Pixel& s, uint32_t sa) {
        // A transparent source pixel, or one the selection masks out, gets the preset colour.
        if (sa == 0) {
            b = clear;
            return;
        }
        for (int i = 0; i < 3; ++i)
            b.c[i] = colour_top(((s.c[i] * k + color.c[i] * c) >> 8) + 1);
        b.c[3] = static_cast<uint16_t>((sa * k + color.c[3] * c) >> 8);
    });
}

// Works in the single-value layout: it writes the mix of the selection value and V, taken from the
// tool colour's grey, without reading a source plane.
void copy_blend_buffer_mask(int32_t x, int32_t y, int32_t strength)
{
    const auto& e = engine_read();
    const PickupBuffer buffer = selected_blend_buffer();
    const MaskView mask = mask_view();
    if (e.tool.blendStrength == 0 || !buffer || mask.empty())
        return;
    const Rgba64Pixel& color = e.tool.color;
    const uint32_t V = grey_to_mask((uint32_t(color.c[0]) + color.c[1] + color.c[2]) / 3);
    const uint32_t c = static_cast<uint32_t>(std::clamp(strength, 0, 256)), k = 256 - c;
    // The region is clipped to the mask plane, whose rows are read directly.
    const PickupRegion r = pickup_region(x, y, pickup_size(buffer), mask.width, mask.height);
    for_region_rows(r, kSerial, [&](int32_t Y) {
        uint16_t* b = buffer.value_row(r.buffer_y(Y)) + r.buffer_x(r.left);
        const uint16_t* m = mask.row(Y);
        for (int32_t X = r.left; X < r.right; ++X, ++b)
            *b = colour_top(((m[X] * k + V * c) >> 8) + 1);
    });
}

// Weighs the mix result against the source pixel with weight t. For example, strength 128 gives t
// = keep = 32768, so each channel is about the mean of r and d, plus 1.
void mix_blend_buffer(int32_t x, int32_t y, const PickPlane& source, int32_t strength)
{
    const uint32_t t = strength_weight(strength);
    // A weight of 0 would only add the rounding 1 to every pixel: nothing changes.
    if (t == 0)
        return;
    const ToolState& tool = engine_read().tool;
    const int32_t mode = tool.mixMode;
    const MixModeExtras extras{tool.colorBanks, tool.color.c, tool.posterizeShift};
    const uint32_t keep = 65536 - t;
    pick_up(x, y, source, kMixParallelRows, [&](Rgba64Pixel& b, const Rgba64Pixel& s, uint32_t sa) {
        // A transparent source pixel only fades the buffer's alpha by keep.
        if (sa == 0) {
            b.c[3] = static_cast<uint16_t>((b.c[3] * keep) >> 16);
            return;
        }
        // An empty buffer pixel takes the source outright, with the masked alpha.
        if (b.c[3] == 0) {
            b = {{colour_top(s.c[0]), colour_top(s.c[1]), colour_top(s.c[2]), static_cast<uint16_t>(sa)}};
            return;
        }
        const uint32_t d[3] = {s.c[0], s.c[1], s.c[2]};
        const uint32_t c[3] = {b.c[0], b.c[1], b.c[2]};
        uint32_t r[3];
        uint32_t ra = b.c[3];
        // Mode 33 multiplies the buffer and source channels, with no table lookup.
        if (mode == 33) {
            for (int i = 0; i < 3; ++i)
                r[i] = (c[i] * d[i]) >> 16;
        } else {
            const uint32_t L = mix_lightness(c);
            const MixModeResult m = mix_mode_result(mode, d, c, L, extras);
            std::copy(m.r, m.r + 3, r);
            // Keep takes the source alpha, Grey takes the buffer colour's lightness, and any other
            // outcome leaves the buffer's alpha.
            if (m.outcome == MixOutcome::Keep)
                ra = sa;
            else if (m.outcome == MixOutcome::Grey)
                ra = L;
        }
        for (int i = 0; i < 3; ++i)
            b.c[i] = colour_top(((((r[i] * keep) >> 8) + ((d[i] * t) >> 8)) >> 8) + 1);
        b.c[3] = static_cast<uint16_t>((((ra * keep) >> 8) + ((sa * t) >> 8)) >> 8);
    });
}

void tint_blend_buffer(int32_t x, int32_t y, Rgba32Pixel colour, int32_t strength)
{
    const auto& canvas = engine_read().canvas;
    const PickupBuffer buffer = selected_blend_buffer();
    if (engine_read().tool.blendStrength == 0 || !buffer)
        return;
    // Strength 256 gives t = 65535 and keep = 1, so the colour almost wholly replaces the buffer's
    // colour.
    const uint32_t t = strength_weight(strength), keep = 65536 - t;
    uint32_t P[3];
    for (int i = 0; i < 3; ++i)
        P[i] = ((uint32_t(colour.c[i]) << 8) * t) >> 8;
    const PickupRegion r = pickup_region(x, y, pickup_size(buffer), canvas.width, canvas.height);
    for_region_rows(r, kSerial, [&](int32_t Y) {
        Rgba64Pixel* b = buffer.row(r.buffer_y(Y)) + r.buffer_x(r.left);
        for (int32_t X = r.left; X < r.right; ++X, ++b) {
            for (int i = 0; i < 3; ++i)
                b->c[i] = b->c[3] != 0 ? colour_top(((((b->c[i] * keep) >> 8) + P[i]) >> 8) + 1)
                                       : colour_top(uint32_t(colour.c[i]) << 8);
        }
    });
}

// Zero bytes make every buffer pixel transparent black.
void clear_blend_buffer() { fill_blend_buffer(0); }

void fill_blend_buffer(uint8_t value)
{
    if (const PickupBuffer buffer = selected_blend_buffer())
        std::memset(buffer.pixels, value, size_t(buffer.side) * size_t(buffer.side) * sizeof(Rgba64Pixel));
}

void filter_blend_buffer(int32_t kind, int32_t percent)
{
    const PickupBuffer buffer = selected_blend_buffer();
    if (!buffer)
        return;
    // The percent is mapped to the 16-bit scale; 50 gives 32767.
    const int64_t level = static_cast<int64_t>(percent * 655.35);
    // Only the top-left S×S pixels, the part the brush uses, are filtered.
    const int32_t S = pickup_size(buffer);
    for (int32_t j = 0; j < S; ++j) {
        Rgba64Pixel* b = buffer.row(j);
        for (int32_t i = 0; i < S; ++i, ++b) {
            uint16_t* v = b->c;
            // The grey is taken before the switch, so it uses the pixel's colour before any
            // change.
            const auto grey = static_cast<uint16_t>((uint32_t(v[0]) + v[1] + v[2]) / 3);
            switch (kind) {
            case 289: v[0] = v[1] = v[2] = grey; break;
            // 290 inverts the colour channels.
            case 290:
                for (int k = 0; k < 3; ++k)
                    v[k] = static_cast<uint16_t>(kOpaque - v[k]);
                break;
            // 291 zeroes channels below the level.
            case 291:
                for (int k = 0; k < 3; ++k)
                    if (v[k] < level)
                        v[k] = 0;
                break;
            // 292 raises channels above the level to the 8-bit top.
            case 292:
                for (int k = 0; k < 3; ++k)
                    if (v[k] > level)
                        v[k] = kPickupColourTop;
                break;
            // 519 replaces the alpha with the grey.
            case 519: v[3] = grey; break;
            // An unknown kind returns at the first pixel, so nothing changes.
            default: return;
            }
        }
    }
}
