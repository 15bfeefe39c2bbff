#pragma once
// Pen events as libinput reports them, translated into tablet packets. The translation is a pure
// function of the event sequence (the state it carries is the pen's proximity), so a recorded
// stream drives it exactly as a live tablet does.
#include <optional>

#include "devices/tablet_driver.h"

enum class PenEventType { ProximityIn, ProximityOut, Axis, TipDown, TipUp, Button };

struct PenEvent {
    PenEventType type = PenEventType::Axis;
    bool eraser = false;   // the tool is the pen's eraser end
    double x = 0, y = 0;   // millimetres from the tablet's top-left corner
    double pressure = 0;   // 0..1
};

// What the packets map onto: the tablet's size, the context's output area (a negative height
// grows downwards, as on screen) and the pressure axis the driver reports.
struct PenMapping {
    double widthMm = 0, heightMm = 0;
    int32_t outOrgX = 0, outOrgY = 0, outExtX = 0, outExtY = 0;
    int32_t pressureMin = 0, pressureMax = 0;
};

struct PenState {
    bool inProximity = false;
};

// The packet an event makes, if any: none while the pen is out of proximity.
std::optional<TabletPacket> translate_pen_event(PenState& state, const PenMapping& mapping, const PenEvent& event);
