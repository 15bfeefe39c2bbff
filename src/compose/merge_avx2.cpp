// The blend's lane groups four pixels wide, built for AVX2 (the lanes do the same IEEE
// operations as the two-wide loop, with no fused multiply-add, so the bits are the same).
// Only code over the wide lanes lives here, so no inline function shared with the rest of the
// engine is ever emitted with AVX instructions.
#include "compose/merge_lanes.h"

const std::array<LaneGroups, kFirstAlphaMode> kWideLaneGroups =
    lane_group_table<WideLanes>(std::make_index_sequence<kFirstAlphaMode>());
const std::array<CompositeLanes, kFirstAlphaMode> kWideCompositeLanes =
    composite_lane_table<WideLanes>(std::make_index_sequence<kFirstAlphaMode>());
