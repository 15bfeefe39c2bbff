// The blend's lane groups four pixels wide, built for AVX2 (the lanes do the same IEEE
// operations as the two-wide loop, with no fused multiply-add, so the bits are the same).
// Only code over the wide lanes lives here, so no inline function shared with the rest of the
// engine is ever emitted with AVX instructions.
#include <utility>

#include "compose/merge_lanes.h"

namespace {

template <int32_t Blend, typename D>
constexpr LaneGroupsOf<D> wide_lane_groups()
{
    if constexpr (blends_in_lanes(Blend))
        return &blend_lane_groups<Blend, WideLanes, D>;
    else
        return nullptr;
}

template <typename D, size_t... Blend>
constexpr std::array<LaneGroupsOf<D>, sizeof...(Blend)> wide_table(std::index_sequence<Blend...>)
{
    return {wide_lane_groups<int32_t(Blend), D>()...};
}

} // namespace

const std::array<LaneGroupsOf<int32_t>, kFirstAlphaMode> kWideLaneGroups =
    wide_table<int32_t>(std::make_index_sequence<kFirstAlphaMode>());
const std::array<LaneGroupsOf<double>, kFirstAlphaMode> kWideUnroundedLaneGroups =
    wide_table<double>(std::make_index_sequence<kFirstAlphaMode>());
