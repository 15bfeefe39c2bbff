#pragma once
#include <array>
#include <cstdint>

#include "compose/merge.h"

// The blend stage of the rectangle merge run over gathered pixels, a lane group at a time.
// Shared by the SSE2 loop in merge.cpp and the AVX2 loop in merge_avx2.cpp.

// The pixels of a run of one row that need the blend, held channel by channel. The
// destination channels are integers for the merge (truncated when stored) or doubles for the
// display's unrounded composite.
template <typename D>
struct BlendBatchOf {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    int32_t at[kCapacity];
    int32_t blend[kCapacity];
    int32_t c[3][kCapacity];
    int32_t a[kCapacity];
    D d[4][kCapacity];

    void add(int32_t i, const SourceTerms& src, const D dp[4])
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
        for (int32_t j = count; j % kWideLaneCount != 0; ++j) {
            for (int k = 0; k < 3; ++k)
                c[k][j] = 0;
            a[j] = 0;
            for (int k = 0; k < 4; ++k)
                d[k][j] = 0;
        }
    }
};
using BlendBatch = BlendBatchOf<int32_t>;
using UnroundedBatch = BlendBatchOf<double>;
static_assert(BlendBatch::kCapacity % kWideLaneCount == 0, "padding stays inside the batch");

// Steps 9 and 10 over the padded batch for a channel blend, leaving the results in the
// batch's destination channels.
template <int32_t Blend, typename L, typename D>
inline void blend_lane_groups(BlendBatchOf<D>& b)
{
    for (int32_t j = 0; j < b.count; j += lane_count<L>) {
        L c[3], d[4], a;
        for (int k = 0; k < 3; ++k)
            load_lanes(&b.c[k][j], c[k]);
        for (int k = 0; k < 4; ++k)
            load_lanes(&b.d[k][j], d[k]);
        load_lanes(&b.a[j], a);
        BlendResultOf<L> r;
        apply_channel_blend(Blend, blend_terms(c, a, d), r);
        const L OA = clamp_unit(r.OA);
        for (int k = 0; k < 3; ++k)
            store_lanes(&b.d[k][j], merged_colour(r.R[k], OA));
        store_lanes(&b.d[3][j], merged_alpha(OA));
    }
}

// The same four pixels at a time, built for AVX2, by blend id; null for the blends that do not
// run in lanes. Call only where the processor has AVX2.
template <typename D>
using LaneGroupsOf = void (*)(BlendBatchOf<D>&);
extern const std::array<LaneGroupsOf<int32_t>, kFirstAlphaMode> kWideLaneGroups;
extern const std::array<LaneGroupsOf<double>, kFirstAlphaMode> kWideUnroundedLaneGroups;
inline LaneGroupsOf<int32_t> wide_lane_groups(const BlendBatch&, int32_t blend) { return kWideLaneGroups[blend]; }
inline LaneGroupsOf<double> wide_lane_groups(const UnroundedBatch&, int32_t blend)
{
    return kWideUnroundedLaneGroups[blend];
}

// Steps 9 and 10 over a batch of the display's composites, leaving the results unrounded in
// its destination channels. `blend` is the one blend of all its pixels, or kAnyBlend where
// each pixel carries its own (see `batch_blend`).
void blend_unrounded(UnroundedBatch& b, int32_t blend);
