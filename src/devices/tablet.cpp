#include "devices/tablet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "platform/dynlib.h"
#include "platform/system_info.h"
#include "platform/window.h"

namespace {
constexpr const char* kDefaultDriver = "libzeptablet.so";
constexpr const char* kContextName = "zepcore tablet context";
constexpr int32_t kResetDiscard = 1000;

enum DriverEntry { kInfo, kOpen, kClose, kPacketsGet, kQueueSizeSet };
constexpr const char* kEntryNames[kTabletDriverEntries] = {"WTInfoA", "WTOpenA", "WTClose", "WTPacketsGet",
                                                           "WTQueueSizeSet"};

TabletSettings& settings() { return engine().tabletSettings; }
TabletContext& tablet() { return engine().tablet; }

// Marks the context the host's pushed packets stand for, so that no driver call is made for it.
void* host_context_marker() { return &engine().tablet.hostQueue; }
bool driver_context_open() { return tablet().context && tablet().context != host_context_marker(); }

// The entry point's address, loading the library and resolving the name when not done yet; null
// when either is missing (the next call tries again).
template <typename Function>
Function driver_entry(DriverEntry entry)
{
    TabletDriver& d = settings().driver;
    if (!d.library)
        d.library = dynlib_open(d.path[0] ? d.path : kDefaultDriver);
    if (d.library && !d.entries[entry])
        d.entries[entry] = dynlib_symbol(d.library, kEntryNames[entry]);
    return reinterpret_cast<Function>(d.entries[entry]);
}

// Each call returns 0 when the library or its entry point is missing.
uint32_t driver_info(uint32_t category, uint32_t index, void* output)
{
    const auto f = driver_entry<TabletInfoFunction>(kInfo);
    return f ? f(category, index, output) : 0;
}
void* driver_open(void* window, TabletContextRecord* context)
{
    const auto f = driver_entry<TabletOpenFunction>(kOpen);
    return f ? f(window, context, 1) : nullptr;
}
void driver_close(void* context)
{
    if (const auto f = driver_entry<TabletCloseFunction>(kClose))
        f(context);
}
// How many packets the driver moved, held to what was asked (a driver may misreport).
int32_t driver_packets_get(void* context, int32_t count, TabletPacket* packets)
{
    const auto f = driver_entry<TabletPacketsGetFunction>(kPacketsGet);
    return f ? std::clamp(f(context, count, packets), 0, count) : 0;
}
int32_t driver_queue_size_set(void* context, int32_t size)
{
    const auto f = driver_entry<TabletQueueSizeSetFunction>(kQueueSizeSet);
    return f ? f(context, size) : 0;
}

// The pressure axis and its scale to percent. An empty range has no scale (100 / 0), so it
// counts as no pressure axis.
bool set_pressure_axis(int32_t min, int32_t max)
{
    const uint32_t range = uint32_t(max) - uint32_t(min);
    if (range == 0)
        return false;
    TabletSettings& s = settings();
    s.pressureMin = min;
    s.pressureMax = max;
    s.pressureRange = int32_t(range);
    s.pressureScale = 100.0f / float(range);
    return true;
}

// trunc(pressure x scale) in single precision, held to the unsigned range.
uint32_t scaled_pressure(uint32_t pressure)
{
    const float p = float(pressure) * settings().pressureScale;
    if (!(p > 0))
        return 0;
    return p >= 4294967296.0f ? UINT32_MAX : uint32_t(p);
}

void screen_size(int32_t& width, int32_t& height)
{
    const TabletSettings& s = settings();
    if (s.screenWidth > 0 && s.screenHeight > 0) {
        width = s.screenWidth;
        height = s.screenHeight;
        return;
    }
    const ScreenSize screen = primary_screen_size();
    width = screen.width;
    height = screen.height;
}

// The packet at index when a context is open and it was fetched.
const TabletPacket* packet(uint32_t index)
{
    const TabletContext& t = tablet();
    return t.context && index < t.packetCount ? &t.packets[index] : nullptr;
}

// Moves up to count host packets into out (or drops them); returns how many.
int32_t take_host_packets(int32_t count, TabletPacket* out)
{
    TabletContext& t = tablet();
    const int32_t n = std::min(count, t.hostQueued);
    if (out)
        std::memcpy(out, t.hostQueue, size_t(n) * sizeof(TabletPacket));
    std::memmove(t.hostQueue, t.hostQueue + n, size_t(t.hostQueued - n) * sizeof(TabletPacket));
    t.hostQueued -= n;
    return n;
}
} // namespace

void set_tablet_driver_path(const char* path)
{
    close_tablet();
    TabletDriver& d = settings().driver;
    dynlib_close(d.library);
    d = TabletDriver{};
    const size_t length = path ? std::strlen(path) : 0;
    if (length < sizeof d.path)
        std::memcpy(d.path, path ? path : "", length + 1);
}

void set_tablet_screen(int32_t width, int32_t height)
{
    const bool valid = width > 0 && height > 0;
    settings().screenWidth = valid ? width : 0;
    settings().screenHeight = valid ? height : 0;
}

int32_t init_tablet(void* window)
{
    tablet().window = window;
    TabletAxis axis{};
    if (driver_info(kTabletInfoDevices, kTabletDeviceNormalPressure, &axis) == 0)
        return 0;
    if (!set_pressure_axis(axis.min, axis.max))
        return 0;

    TabletContextRecord record{};
    driver_info(kTabletInfoDefaultContext, 0, &record);
    std::snprintf(record.name, sizeof record.name, "%s", kContextName);
    record.options = kTabletContextSystem;
    record.locks |= kTabletLockSystemOut;
    record.packetData = kTabletPacketStatus | kTabletPacketX | kTabletPacketY | kTabletPacketNormalPressure;
    record.moveMask = record.packetData;
    record.packetMode = 0;
    record.buttonUpMask = record.buttonDownMask;
    record.outOrgX = 0;
    record.outOrgY = 0;
    int32_t width = 0, height = 0;
    screen_size(width, height);
    record.outExtX = width;
    record.outExtY = -height; // y grows downwards, as on screen
    record.systemMode = 0;

    void* context = driver_open(window, &record);
    if (!context)
        return 0;
    // A second open forgets the first context, as the driver lets several be open.
    tablet().context = context;
    return driver_queue_size_set(context, kTabletQueueSize);
}

void close_tablet()
{
    TabletContext& t = tablet();
    if (driver_context_open())
        driver_close(t.context);
    t.context = nullptr;
    t.packetCount = 0;
    t.hostQueued = 0;
}

int32_t set_tablet_origin()
{
    TabletContext& t = tablet();
    WindowRect placement{};
    if (!t.context || !get_window_normal_rect(t.window, placement))
        return 0;
    t.originX = placement.left;
    t.originY = placement.top;
    return 1;
}

uint32_t read_tablet_packets()
{
    TabletContext& t = tablet();
    t.packetCount = 0;
    if (!t.context)
        return 0;
    int32_t n = driver_context_open() ? driver_packets_get(t.context, kTabletQueueSize, t.packets) : 0;
    n += take_host_packets(kTabletQueueSize - n, t.packets + n);
    t.packetCount = uint32_t(n);
    return t.packetCount;
}

uint32_t read_tablet_pressure(uint32_t index)
{
    TabletSettings& s = settings();
    if (!tablet().context)
        return s.lastPressure;
    if (const TabletPacket* p = packet(index)) {
        s.lastPressure = std::max<uint32_t>(scaled_pressure(p->normalPressure), 1);
        return s.lastPressure;
    }
    // No packet (the pen is off the tablet or the mouse is used): ramp to full over four calls.
    const uint32_t pressure = s.lastPressure;
    s.lastPressure = uint32_t(std::min<uint64_t>(uint64_t(pressure) + 25, 100));
    return pressure;
}

uint32_t read_raw_tablet_pressure(uint32_t index)
{
    const TabletPacket* p = packet(index);
    return p ? scaled_pressure(p->normalPressure) : 0;
}

int32_t reset_tablet_pressure()
{
    settings().lastPressure = 10;
    TabletContext& t = tablet();
    if (!t.context)
        return 0;
    const int32_t discarded = driver_context_open() ? driver_packets_get(t.context, kResetDiscard, nullptr) : 0;
    return discarded + take_host_packets(kResetDiscard - discarded, nullptr);
}

int32_t is_packet_invert(uint32_t index)
{
    const TabletPacket* p = packet(index);
    return p && (p->status & kTabletStatusInvert) ? 1 : 0;
}

uint32_t packet_status(uint32_t index)
{
    const TabletPacket* p = packet(index);
    return p ? p->status : 0;
}

// Differences wrap as 32-bit screen coordinates do.
int32_t read_tablet_x(uint32_t index)
{
    const TabletPacket* p = packet(index);
    return p ? int32_t(uint32_t(p->x) - uint32_t(tablet().originX)) : 0;
}

int32_t read_tablet_y(uint32_t index)
{
    const TabletPacket* p = packet(index);
    return p ? int32_t(uint32_t(p->y) - uint32_t(tablet().originY)) : 0;
}

int32_t push_tablet_packets(const TabletPacket* packets, int32_t count, int32_t pressureMin, int32_t pressureMax)
{
    if (!packets || count <= 0 || !set_pressure_axis(pressureMin, pressureMax))
        return 0;
    TabletContext& t = tablet();
    if (!t.context)
        t.context = host_context_marker();
    const int32_t n = std::min(count, kTabletQueueSize - t.hostQueued);
    std::memcpy(t.hostQueue + t.hostQueued, packets, size_t(n) * sizeof(TabletPacket));
    t.hostQueued += n;
    return n;
}
