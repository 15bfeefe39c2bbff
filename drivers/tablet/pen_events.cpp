/*
 * Turns libinput pen events into tablet packets for one open context: translate_pen_event keeps
 * the proximity flag in the caller's PenState, then map_axis scales millimetre positions into the
 * context's output area and map_pressure scales pressure onto the reported pressure axis.
 */
#include "pen_events.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// A position along one side of the tablet onto [0, |extent|) of the output, measured from the
// far end when the extent is positive (y growing upwards).
int32_t map_axis(double mm, double sideMm, int32_t origin, int32_t extent, bool flip)
{
    const int64_t span = std::llabs(int64_t(extent));
    if (span == 0 || !(sideMm > 0))
        return origin;
    const double fraction = std::clamp(mm / sideMm, 0.0, 1.0);
    // Capping at span - 1 keeps the pen at the far edge inside the area: with sideMm 100 and
    // extent 1000, 50 mm gives 500, 100 mm gives 999 rather than 1000, and flipped 50 mm gives
    // 499.
    int64_t v = std::min<int64_t>(int64_t(fraction * double(span)), span - 1);
    if (flip)
        v = span - 1 - v;
    return int32_t(int64_t(origin) + v);
}

uint32_t map_pressure(double pressure, int32_t min, int32_t max)
{
    const double p = std::clamp(pressure, 0.0, 1.0);
    // Rounds to the nearest step: pressure 0.5 on an axis of 0..1023 gives llround(511.5) = 512.
    return uint32_t(int64_t(min) + std::llround(p * (double(max) - double(min))));
}
} // namespace

std::optional<TabletPacket> translate_pen_event(PenState& state, const PenMapping& mapping, const PenEvent& event)
{
    if (event.type == PenEventType::ProximityOut) {
        state.inProximity = false;
        return std::nullopt;
    }
    if (event.type == PenEventType::ProximityIn)
        state.inProximity = true;
    if (!state.inProximity)
        return std::nullopt;
    TabletPacket packet{};
    packet.status = event.eraser ? uint32_t(kTabletStatusInvert) : 0u;
    packet.x = map_axis(event.x, mapping.widthMm, mapping.outOrgX, mapping.outExtX, false);
    // Only a positive height is flipped, so y grows upwards from the bottom edge; a negative
    // height keeps the screen's downward order.
    packet.y = map_axis(event.y, mapping.heightMm, mapping.outOrgY, mapping.outExtY, mapping.outExtY > 0);
    packet.normalPressure = map_pressure(event.pressure, mapping.pressureMin, mapping.pressureMax);
    return packet;
}
