// Library transforms and quadrilateral warps: the layer read, premultiplied, mapped through our
// transform pipeline or projective warp, and loaded back through the selection.
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/engine_state.h"
#include "core/guard.h"
#include "core/saturate.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/effects/warp_recipes.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/quad_warp.h"
#include "imaging/lib/transform.h"
#include "imaging/photo_effects.h"
#include "layers/convert.h"
#include "layers/layer_table.h"
#include "layers/pixel_exchange.h"

namespace {
// radius%: a share of the canvas's longer side.
int32_t radius_percent(const EffectCall& c, float s) { return saturating_int(s * 0.01 * std::max(c.width, c.height)); }

// centre x, centre y: offsets from the middle, the slider's 0..100 spanning one side each way.
int32_t centre_x(const EffectCall& c, float s) { return saturating_int(c.width * (s * 0.02 - 1)); }
int32_t centre_y(const EffectCall& c, float s) { return saturating_int(c.height * (s * 0.02 - 1)); }

using AddTransform = std::function<bool(TransformSet& set)>;

// refresh; premultiplied; transform; load destination.
void library_transform(const EffectCall& c, const AddTransform& add, int32_t edge = kEdgeBackground)
{
    refresh(c);
    TransformSet set;
    clear_transforms(set);
    if (!add(set))
        return;
    if (premultiplied(c, c.source, c.destination, [&] {
            return process_transforms(set, image32(c, c.source), image32(c, c.destination), edge,
                                      uint32_t(c.packedColour));
        }))
        load(c, c.destination);
}

// The layer whose picture drives "Distort by Scratch Layer".
constexpr int32_t kScratchLayer = 255;

// ---- Quadrilateral warps ----

enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// Moves of the four corners of the source rectangle, inward positive: x toward the middle
// column, y toward the middle row.
struct CornerMoves {
    int32_t width = 0, height = 0; // the rectangle's extent
    double k = 0.01;
    std::array<std::array<int32_t, 2>, 4> in{}; // per corner: x, y

    // (int)(extent × k × (50 − s)); wild sliders are held where a corner is still a number a
    // picture can be mapped to.
    int32_t across(float s) const { return bounded_int(width * k * (50 - s), -kMoveLimit, kMoveLimit); }
    int32_t down(float s) const { return bounded_int(height * k * (50 - s), -kMoveLimit, kMoveLimit); }
    static constexpr int32_t kMoveLimit = 1 << 24;
};

using PlaceCorners = std::function<void(const EffectCall& c, CornerMoves& moves)>;

// The source rectangle, its corners moved as `place` says, mapped onto the moved corners.
void quad_warp(const EffectCall& c, double k, const PlaceCorners& place)
{
    DataExtents box{0, 0, c.width - 1, c.height - 1};
    if (c.flag1 == 1 && !find_data_extents(int32_t(engine().layers.currentNumber), false, box))
        return;
    if (box.left > box.right || box.top > box.bottom)
        return;
    CornerMoves moves;
    moves.width = box.right - box.left + 1;
    moves.height = box.bottom - box.top + 1;
    moves.k = k;
    place(c, moves);

    const Quad from = {TransformPoint{double(box.left), double(box.top)}, {double(box.right), double(box.top)},
                       {double(box.right), double(box.bottom)}, {double(box.left), double(box.bottom)}};
    static constexpr int32_t kInwardX[4] = {1, -1, -1, 1}, kInwardY[4] = {1, 1, -1, -1};
    Quad to = from;
    for (size_t i = 0; i < 4; ++i) {
        to[i].x += double(kInwardX[i]) * moves.in[i][0];
        to[i].y += double(kInwardY[i]) * moves.in[i][1];
    }

    refresh(c);
    premultiply(c, c.source);
    fill_rgba32(c.destination, int64_t(c.width) * kIplBytes32, c.width, c.height,
                {{uint8_t(c.color0), uint8_t(c.color1), uint8_t(c.color2), 0}});
    if (!warp_quadrilateral(image32(c, c.source), image32(c, c.destination), from, to))
        return;
    unpremultiply(c, c.destination);
    load(c, c.destination);
}

void move_x(CornerMoves& m, Corner corner, int32_t by) { m.in[corner][0] += by; }
void move_y(CornerMoves& m, Corner corner, int32_t by) { m.in[corner][1] += by; }
} // namespace

// ---- Library transforms ----

void elliptical(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_elliptical_transform(set, c.width, c.height, saturating_int(c.s1 * 0.01 * c.width),
                                        saturating_int(c.s2 * 0.01 * c.height), 0, 0, c.optionA);
    });
}

void lens(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_lens_transform(set, c.width, c.height, radius_percent(c, c.s1), 0, 0);
    });
}

void marble_old(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_marble_transform(set, c.width, c.height, c.s1 * 0.05 + 0.5, c.s2 * 0.8 + 3, c.s3 * 0.8 + 3);
    });
}

void marble(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_perlin_displacement_transform(set, c.width, c.height, c.s1 * 5 + 10, c.s2 + 1, c.s3 + 1);
    });
}

void offset_effect(const EffectCall& c)
{
    library_transform(
        c,
        [&](TransformSet& set) {
            return add_offset_transform(set, c.width, c.height, saturating_int(c.width * c.s1 * 0.02 - c.width),
                                        saturating_int(c.height * c.s2 * 0.02 - c.height), c.optionA);
        },
        kEdgeWrap);
}

void pinch(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_pinch_transform(set, c.width, c.height, radius_percent(c, c.s1), saturating_int(c.s2),
                                   centre_x(c, c.s3), centre_y(c, c.s4));
    });
}

void ripple(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_ripple_transform(set, c.width, c.height, radius_percent(c, c.s1), saturating_int(c.s2),
                                    saturating_int(c.s3), centre_x(c, c.s4), centre_y(c, c.s5), c.optionA);
    });
}

void spin(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_spin_transform(set, c.width, c.height, radius_percent(c, c.s1), saturating_int(c.s2 * 3.6 - 180),
                                  centre_x(c, c.s3), centre_y(c, c.s4));
    });
}

void spin_wave(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_spin_wave_transform(set, c.width, c.height, radius_percent(c, c.s1),
                                       saturating_int(c.s2 * 3.6 - 180), saturating_int(c.s3), centre_x(c, c.s4),
                                       centre_y(c, c.s5));
    });
}

void wave(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_wave_transform(set, c.width, c.height, c.s1 * 0.2, saturating_int(c.s2), c.optionA);
    });
}

void wow(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_wow_transform(set, c.width, c.height, radius_percent(c, c.s1), c.optionA);
    });
}

void zig_zag(const EffectCall& c)
{
    library_transform(c, [&](TransformSet& set) {
        return add_zig_zag_transform(set, c.width, c.height, c.s1 * 0.2, saturating_int(c.s2), c.optionA);
    });
}

// The source as it stands, neither refreshed nor premultiplied: grain moves whole pixels.
void frosted_glass(const EffectCall& c)
{
    TransformSet set;
    clear_transforms(set);
    if (add_random_transform(set, c.width, c.height, saturating_int(c.s1 * 0.5)) &&
        process_transforms(set, image32(c, c.source), image32(c, c.destination), kEdgeWrap, uint32_t(c.packedColour)))
        load(c, c.destination);
}

void distort_by_scratch_layer(const EffectCall& c)
{
    const LayerSlot* scratch = existing_layer(kScratchLayer);
    if (!scratch)
        return;
    guarded_inner("GetRGBA32Layer Excpt", [&] {
        std::vector<uint8_t> block(size_t(c.width) * size_t(c.height) * kIplBytes32);
        get_rgba32(*scratch, block.data(), int64_t(c.width) * kIplBytes32);
        refresh(c);
        premultiply(c, c.source);
        // The amount as the bump export takes it: the slider × 5 in single precision.
        displacement_bump(c, block.data(), c.s1 * 5.0f, uint32_t(c.packedColour));
    });
}

// ---- Quadrilateral warps ----

// Top corners across by s1, bottom corners by s2, left corners down by s3, right corners by s4.
void perspective(const EffectCall& c)
{
    quad_warp(c, 0.01, [](const EffectCall& c, CornerMoves& m) {
        move_x(m, kTopLeft, m.across(c.s1)), move_x(m, kTopRight, m.across(c.s1));
        move_x(m, kBottomLeft, m.across(c.s2)), move_x(m, kBottomRight, m.across(c.s2));
        move_y(m, kTopLeft, m.down(c.s3)), move_y(m, kBottomLeft, m.down(c.s3));
        move_y(m, kTopRight, m.down(c.s4)), move_y(m, kBottomRight, m.down(c.s4));
    });
}

// Each corner along its diagonal: s1 top left, s2 top right, s3 bottom right, s4 bottom left.
void warp(const EffectCall& c)
{
    quad_warp(c, 0.01, [](const EffectCall& c, CornerMoves& m) {
        const float s[4] = {c.s1, c.s2, c.s3, c.s4};
        for (Corner corner : {kTopLeft, kTopRight, kBottomRight, kBottomLeft})
            move_x(m, corner, m.across(s[corner])), move_y(m, corner, m.down(s[corner]));
    });
}

// One edge (optionA: 0 top, 1 right, 2 bottom, 3 left; others leave the layer): s1 and s2 move
// its two corners (clockwise) across the edge, s3 slides the edge along itself.
void warp_edge(const EffectCall& c)
{
    if (c.optionA < 0 || c.optionA > 3)
        return;
    quad_warp(c, 0.04, [](const EffectCall& c, CornerMoves& m) {
        const Corner first = Corner(c.optionA), second = Corner((c.optionA + 1) % 4);
        const bool horizontalEdge = c.optionA % 2 == 0;
        const auto normal = horizontalEdge ? move_y : move_x;
        const auto along = horizontalEdge ? move_x : move_y;
        const auto normalBy = [&](float s) { return horizontalEdge ? m.down(s) : m.across(s); };
        const int32_t slide = horizontalEdge ? m.across(c.s3) : m.down(c.s3);
        normal(m, first, normalBy(c.s1));
        normal(m, second, normalBy(c.s2));
        along(m, first, slide);
        along(m, second, -slide);
    });
}

// Up to three corners, taken in order as flag2 (top left), flag3 (top right), flag4 (bottom
// right) and flag5 (bottom left) are set, each moved across and down by a pair of sliders:
// s1 and s2 the first, s3 and s4 the second, s5 and s6 the third.
void warp_3_point(const EffectCall& c)
{
    quad_warp(c, 0.04, [](const EffectCall& c, CornerMoves& m) {
        const uint8_t flags[4] = {c.flag2, c.flag3, c.flag4, c.flag5};
        const float pairs[3][2] = {{c.s1, c.s2}, {c.s3, c.s4}, {c.s5, c.s6}};
        int32_t taken = 0;
        for (Corner corner : {kTopLeft, kTopRight, kBottomRight, kBottomLeft}) {
            if (!flags[corner] || taken == 3)
                continue;
            move_x(m, corner, m.across(pairs[taken][0]));
            move_y(m, corner, m.down(pairs[taken][1]));
            ++taken;
        }
    });
}

// Every corner across by s1 and down by s2.
void stretch(const EffectCall& c)
{
    quad_warp(c, 0.01, [](const EffectCall& c, CornerMoves& m) {
        for (Corner corner : {kTopLeft, kTopRight, kBottomRight, kBottomLeft})
            move_x(m, corner, m.across(c.s1)), move_y(m, corner, m.down(c.s2));
    });
}

// Each edge in or out on its own: s1 top, s2 right, s3 bottom, s4 left.
void stretch_edge(const EffectCall& c)
{
    quad_warp(c, 0.01, [](const EffectCall& c, CornerMoves& m) {
        move_y(m, kTopLeft, m.down(c.s1)), move_y(m, kTopRight, m.down(c.s1));
        move_x(m, kTopRight, m.across(c.s2)), move_x(m, kBottomRight, m.across(c.s2));
        move_y(m, kBottomRight, m.down(c.s3)), move_y(m, kBottomLeft, m.down(c.s3));
        move_x(m, kBottomLeft, m.across(c.s4)), move_x(m, kTopLeft, m.across(c.s4));
    });
}

// Turning about the vertical axis: the corners of the left and right edges move up and down,
// s1 top left, s2 bottom left, s3 top right, s4 bottom right.
void vertical_pivot(const EffectCall& c)
{
    quad_warp(c, 0.01, [](const EffectCall& c, CornerMoves& m) {
        move_y(m, kTopLeft, m.down(c.s1)), move_y(m, kBottomLeft, m.down(c.s2));
        move_y(m, kTopRight, m.down(c.s3)), move_y(m, kBottomRight, m.down(c.s4));
    });
}

// Turning about the horizontal axis: the corners of the top and bottom edges move sideways,
// s1 top left, s2 top right, s3 bottom left, s4 bottom right.
void horizontal_pivot(const EffectCall& c)
{
    quad_warp(c, 0.01, [](const EffectCall& c, CornerMoves& m) {
        move_x(m, kTopLeft, m.across(c.s1)), move_x(m, kTopRight, m.across(c.s2));
        move_x(m, kBottomLeft, m.across(c.s3)), move_x(m, kBottomRight, m.across(c.s4));
    });
}

// Shear: each slider slides one edge along itself, one corner going in as the other goes out:
// s1 the top edge, s2 the bottom, s3 the left, s4 the right.
void skew(const EffectCall& c)
{
    quad_warp(c, 0.02, [](const EffectCall& c, CornerMoves& m) {
        move_x(m, kTopLeft, m.across(c.s1)), move_x(m, kTopRight, -m.across(c.s1));
        move_x(m, kBottomLeft, m.across(c.s2)), move_x(m, kBottomRight, -m.across(c.s2));
        move_y(m, kTopLeft, m.down(c.s3)), move_y(m, kBottomLeft, -m.down(c.s3));
        move_y(m, kTopRight, m.down(c.s4)), move_y(m, kBottomRight, -m.down(c.s4));
    });
}
