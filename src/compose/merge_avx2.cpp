// The blend's lane groups four pixels wide, built for AVX2 (the lanes do the same IEEE
// operations as the two-wide loop, with no fused multiply-add, so the bits are the same).
// Only code over the wide lanes lives here, so no inline function shared with the rest of the
// engine is ever emitted with AVX instructions.
#include <utility>

#include "compose/merge_lanes.h"

namespace {

template <int32_t Blend>
constexpr LaneGroups wide_lane_groups()
{
    if constexpr (blends_in_lanes(Blend))
        return &blend_lane_groups<Blend, WideLanes>;
    else
        return nullptr;
}

template <int32_t Blend>
constexpr CompositeLanes wide_composite_lanes()
{
    if constexpr (blends_in_lanes(Blend))
        return &blend_composite_lanes<Blend, WideLanes>;
    else
        return nullptr;
}

template <size_t... Blend>
constexpr std::array<LaneGroups, sizeof...(Blend)> wide_table(std::index_sequence<Blend...>)
{
    return {wide_lane_groups<int32_t(Blend)>()...};
}

template <size_t... Blend>
constexpr std::array<CompositeLanes, sizeof...(Blend)> wide_composite_table(std::index_sequence<Blend...>)
{
    return {wide_composite_lanes<int32_t(Blend)>()...};
}

} // namespace

const std::array<LaneGroups, kFirstAlphaMode> kWideLaneGroups =
    wide_table(std::make_index_sequence<kFirstAlphaMode>());
const std::array<CompositeLanes, kFirstAlphaMode> kWideCompositeLanes =
    wide_composite_table(std::make_index_sequence<kFirstAlphaMode>());
