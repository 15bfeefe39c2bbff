// The blend's lane groups eight pixels wide, built for AVX-512 with contraction into fused
// multiply-adds turned off, so the lanes do the same IEEE operations as the two-wide loop and
// give the same bits. Only code over the widest lanes lives here, as in the AVX2 build.
#include "compose/merge_lanes.h"

const std::array<LaneGroups, kFirstAlphaMode> kWidestLaneGroups =
    lane_group_table<WidestLanes>(std::make_index_sequence<kFirstAlphaMode>());
const std::array<CompositeLanes, kFirstAlphaMode> kWidestCompositeLanes =
    composite_lane_table<WidestLanes>(std::make_index_sequence<kFirstAlphaMode>());
