#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "compose/merge.h"

// The blend stage of the rectangle merge and of the display, a lane group at a time. Shared by
// the SSE2 loops in merge.cpp, the AVX2 loops in merge_avx2.cpp and the AVX-512 loops in
// merge_avx512.cpp.

// The pixels of a run of one row that need the blend, held channel by channel.
struct BlendBatch {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    int32_t at[kCapacity];
    int32_t blend[kCapacity];
    int32_t c[3][kCapacity];
    int32_t a[kCapacity];
    int32_t d[4][kCapacity];

    void add(int32_t i, const SourceTerms& src, const int32_t dp[4])
    {
        at[count] = i;
        blend[count] = src.blend;
        for (int k = 0; k < 3; ++k)
            c[k][count] = src.c[k];
        a[count] = src.a;
        for (int k = 0; k < 4; ++k)
            d[k][count] = dp[k];
        ++count;
    }

    // Zeros up to a whole number of the widest lane groups; the extra lanes are blended and
    // dropped.
    void pad_lanes()
    {
        for (int32_t j = count; j % kWidestLaneCount != 0; ++j) {
            for (int k = 0; k < 3; ++k)
                c[k][j] = 0;
            a[j] = 0;
            for (int k = 0; k < 4; ++k)
                d[k][j] = 0;
        }
    }
};
static_assert(BlendBatch::kCapacity % kWidestLaneCount == 0, "padding stays inside the batch");

// Steps 9 and 10 for a channel blend on the lane group at j of a pixel holder kept channel by
// channel: `d` gets the destination as loaded, `merged` the result.
template <int32_t Blend, typename L, typename Holder>
inline void blend_group(const Holder& b, int32_t j, L (&d)[4], L (&merged)[4])
{
    L c[3], a;
    for (int k = 0; k < 3; ++k)
        load_lanes(&b.c[k][j], c[k]);
    for (int k = 0; k < 4; ++k)
        load_lanes(&b.d[k][j], d[k]);
    load_lanes(&b.a[j], a);
    BlendResultOf<L> r;
    apply_channel_blend(Blend, blend_terms(c, a, d), r);
    const L OA = clamp_unit(r.OA);
    for (int k = 0; k < 3; ++k)
        merged[k] = merged_colour(r.R[k], OA);
    merged[3] = merged_alpha(OA);
}

// Steps 9 and 10 over the padded batch for a channel blend, leaving the results in the
// batch's destination channels.
template <int32_t Blend, typename L>
inline void blend_lane_groups(BlendBatch& b)
{
    for (int32_t j = 0; j < b.count; j += lane_count<L>) {
        L d[4], merged[4];
        blend_group<Blend>(b, j, d, merged);
        for (int k = 0; k < 4; ++k)
            store_lanes(&b.d[k][j], merged[k]);
    }
}

// The display's composite of a block of shown pixels, held channel by channel, with the
// source terms of the layer being laid over it. The blend runs on it in place: gathering the
// pixels that take it into full lane groups costs more than the idle lanes it saves.
struct CompositeBlock {
    static constexpr int32_t kCapacity = 64;
    // Unrounded between layers: colour on the 65280 scale, alpha on the 65535 scale.
    double d[4][kCapacity] = {};
    int32_t c[3][kCapacity] = {};
    int32_t a[kCapacity] = {};
    int32_t blend[kCapacity] = {};
    uint64_t needsBlend = 0; // bit j: pixel j takes the blend
};
static_assert(CompositeBlock::kCapacity == 64 && CompositeBlock::kCapacity % kWidestLaneCount == 0,
              "one bit per pixel, whole lane groups");

// Steps 9 and 10 for a channel blend over every lane group of the block with a pixel that
// takes the blend. The other lanes are blended too, on whatever they hold, and keep their
// composite.
template <int32_t Blend, typename L>
inline void blend_composite_lanes(CompositeBlock& b)
{
    constexpr int32_t kLanes = lane_count<L>;
    constexpr uint64_t kGroup = (uint64_t(1) << kLanes) - 1;
    for (uint64_t left = b.needsBlend; left != 0;) {
        const int32_t j = std::countr_zero(left) & -kLanes;
        const auto take = static_cast<uint32_t>((b.needsBlend >> j) & kGroup);
        left &= ~(kGroup << j);
        L d[4], merged[4];
        blend_group<Blend>(b, j, d, merged);
        for (int k = 0; k < 4; ++k)
            store_lanes(&b.d[k][j], select_lanes(take, merged[k], d[k]));
    }
}

// The same four pixels at a time, built for AVX2, or eight at a time, built for AVX-512, by
// blend id; null for the blends that do not run in lanes. Call only where the processor has
// the instruction set.
using LaneGroups = void (*)(BlendBatch&);
using CompositeLanes = void (*)(CompositeBlock&);
extern const std::array<LaneGroups, kFirstAlphaMode> kWideLaneGroups;
extern const std::array<CompositeLanes, kFirstAlphaMode> kWideCompositeLanes;
extern const std::array<LaneGroups, kFirstAlphaMode> kWidestLaneGroups;
extern const std::array<CompositeLanes, kFirstAlphaMode> kWidestCompositeLanes;

// The tables above for lane type L, built in the translation unit of L's instruction set, so
// that no inline function shared with the rest of the engine is ever emitted there.
template <int32_t Blend, typename L>
constexpr LaneGroups lane_groups_of()
{
    if constexpr (blends_in_lanes(Blend))
        return &blend_lane_groups<Blend, L>;
    else
        return nullptr;
}
template <int32_t Blend, typename L>
constexpr CompositeLanes composite_lanes_of()
{
    if constexpr (blends_in_lanes(Blend))
        return &blend_composite_lanes<Blend, L>;
    else
        return nullptr;
}
template <typename L, size_t... Blend>
constexpr std::array<LaneGroups, sizeof...(Blend)> lane_group_table(std::index_sequence<Blend...>)
{
    return {lane_groups_of<int32_t(Blend), L>()...};
}
template <typename L, size_t... Blend>
constexpr std::array<CompositeLanes, sizeof...(Blend)> composite_lane_table(std::index_sequence<Blend...>)
{
    return {composite_lanes_of<int32_t(Blend), L>()...};
}

// Steps 9 and 10 for the pixels of the block that take the blend, leaving the results
// unrounded in its composite. `blend` is the one blend of all its pixels, or kAnyBlend where
// each pixel carries its own (see `batch_blend`).
void blend_composite(CompositeBlock& b, int32_t blend);
