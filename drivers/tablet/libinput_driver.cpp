// Our tablet driver library: pen tablets read through libinput's tablet-tool events from the
// evdev devices under /dev/input. The engine loads it on first use and resolves the five entry
// points below by name. Without udev, a tablet or read permission on its device node, the
// pressure query reports no axis and the engine goes on without a tablet.
#include <fcntl.h>
#include <libinput.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "pen_events.h"

namespace {
constexpr int32_t kDefaultQueueSize = 8;

struct OpenContext {
    TabletContextRecord record{};
    PenState pen;
    std::deque<TabletPacket> queue;
    size_t queueSize = kDefaultQueueSize;
};

// The first tablet found: its size and pressure axis.
struct Tablet {
    bool found = false;
    double widthMm = 0, heightMm = 0;
    TabletAxis pressure{};
};

struct Driver {
    udev* udevContext = nullptr;
    libinput* input = nullptr;
    Tablet tablet;
    std::vector<OpenContext*> contexts;
};

Driver& driver()
{
    static Driver d;
    return d;
}

int open_restricted(const char* path, int flags, void*)
{
    const int fd = open(path, flags | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

void close_restricted(int fd, void*) { close(fd); }

const libinput_interface kInterface = {open_restricted, close_restricted};

// The pressure axis of the device's event node, read from the kernel's description of it.
bool read_pressure_axis(libinput_device* device, TabletAxis& axis)
{
    udev_device* node = libinput_device_get_udev_device(device);
    const char* path = node ? udev_device_get_devnode(node) : nullptr;
    const int fd = path ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    input_absinfo info{};
    const bool ok = fd >= 0 && ioctl(fd, EVIOCGABS(ABS_PRESSURE), &info) == 0 && info.maximum > info.minimum;
    if (fd >= 0)
        close(fd);
    if (node)
        udev_device_unref(node);
    if (ok)
        axis = {info.minimum, info.maximum, 0, 0};
    return ok;
}

void note_device(libinput_device* device)
{
    Tablet& t = driver().tablet;
    if (t.found || !libinput_device_has_capability(device, LIBINPUT_DEVICE_CAP_TABLET_TOOL))
        return;
    if (libinput_device_get_size(device, &t.widthMm, &t.heightMm) != 0 || !read_pressure_axis(device, t.pressure))
        return;
    t.found = true;
}

bool pen_event(libinput_event* event, PenEvent& pen)
{
    switch (libinput_event_get_type(event)) {
    case LIBINPUT_EVENT_TABLET_TOOL_PROXIMITY:
        pen.type = libinput_event_tablet_tool_get_proximity_state(libinput_event_get_tablet_tool_event(event)) ==
                           LIBINPUT_TABLET_TOOL_PROXIMITY_STATE_IN
                       ? PenEventType::ProximityIn
                       : PenEventType::ProximityOut;
        break;
    case LIBINPUT_EVENT_TABLET_TOOL_AXIS:
        pen.type = PenEventType::Axis;
        break;
    case LIBINPUT_EVENT_TABLET_TOOL_TIP:
        pen.type = libinput_event_tablet_tool_get_tip_state(libinput_event_get_tablet_tool_event(event)) ==
                           LIBINPUT_TABLET_TOOL_TIP_DOWN
                       ? PenEventType::TipDown
                       : PenEventType::TipUp;
        break;
    case LIBINPUT_EVENT_TABLET_TOOL_BUTTON:
        pen.type = PenEventType::Button;
        break;
    default:
        return false;
    }
    libinput_event_tablet_tool* tool = libinput_event_get_tablet_tool_event(event);
    pen.eraser = libinput_tablet_tool_get_type(libinput_event_tablet_tool_get_tool(tool)) ==
                 LIBINPUT_TABLET_TOOL_TYPE_ERASER;
    pen.x = libinput_event_tablet_tool_get_x(tool);
    pen.y = libinput_event_tablet_tool_get_y(tool);
    pen.pressure = libinput_event_tablet_tool_get_pressure(tool);
    return true;
}

PenMapping mapping_of(const OpenContext& c)
{
    const Tablet& t = driver().tablet;
    return {t.widthMm,         t.heightMm,         c.record.outOrgX, c.record.outOrgY, c.record.outExtX,
            c.record.outExtY, t.pressure.min, t.pressure.max};
}

// Reads what the devices have to say and queues the pen's packets in every open context; a
// full queue drops its oldest packet.
void pump()
{
    Driver& d = driver();
    if (!d.input || libinput_dispatch(d.input) != 0)
        return;
    while (libinput_event* event = libinput_get_event(d.input)) {
        PenEvent pen;
        if (libinput_event_get_type(event) == LIBINPUT_EVENT_DEVICE_ADDED)
            note_device(libinput_event_get_device(event));
        else if (pen_event(event, pen))
            for (OpenContext* c : d.contexts)
                if (const auto packet = translate_pen_event(c->pen, mapping_of(*c), pen)) {
                    if (c->queue.size() >= c->queueSize)
                        c->queue.pop_front();
                    c->queue.push_back(*packet);
                }
        libinput_event_destroy(event);
    }
}

// Starts libinput on the default seat once; the devices it finds arrive as events.
bool started()
{
    Driver& d = driver();
    if (d.input)
        return true;
    d.udevContext = udev_new();
    if (!d.udevContext)
        return false;
    d.input = libinput_udev_create_context(&kInterface, nullptr, d.udevContext);
    if (d.input && libinput_udev_assign_seat(d.input, "seat0") == 0) {
        pump();
        return true;
    }
    if (d.input)
        libinput_unref(d.input);
    udev_unref(d.udevContext);
    d.input = nullptr;
    d.udevContext = nullptr;
    return false;
}

OpenContext* context_of(void* handle)
{
    const auto& all = driver().contexts;
    return std::find(all.begin(), all.end(), handle) != all.end() ? static_cast<OpenContext*>(handle) : nullptr;
}

// The engine may unload the driver (when the host names another): libinput and udev go with it.
__attribute__((destructor)) void stop()
{
    Driver& d = driver();
    for (OpenContext* c : d.contexts)
        delete c;
    d.contexts.clear();
    if (d.input)
        libinput_unref(d.input);
    if (d.udevContext)
        udev_unref(d.udevContext);
    d.input = nullptr;
    d.udevContext = nullptr;
}

template <typename T>
uint32_t copy_record(const T& record, void* output)
{
    if (output)
        std::memcpy(output, &record, sizeof record);
    return sizeof record;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t WTInfoA(uint32_t category, uint32_t index, void* output)
{
    if (!started() || !driver().tablet.found)
        return 0;
    const Tablet& t = driver().tablet;
    if (category == kTabletInfoDevices && index == kTabletDeviceNormalPressure)
        return copy_record(t.pressure, output);
    if (category == kTabletInfoDefaultContext) {
        TabletContextRecord record{};
        std::strncpy(record.name, "libinput tablet", sizeof record.name - 1);
        record.packetData = record.moveMask =
            kTabletPacketStatus | kTabletPacketX | kTabletPacketY | kTabletPacketNormalPressure;
        // The device's own area in hundredths of a millimetre, output the same until changed.
        record.inExtX = record.outExtX = int32_t(t.widthMm * 100);
        record.inExtY = record.outExtY = int32_t(t.heightMm * 100);
        return copy_record(record, output);
    }
    return 0;
}

__attribute__((visibility("default"))) void* WTOpenA(void*, TabletContextRecord* record, int32_t)
{
    if (!record || !started() || !driver().tablet.found)
        return nullptr;
    auto* c = new OpenContext;
    c->record = *record;
    driver().contexts.push_back(c);
    return c;
}

__attribute__((visibility("default"))) int32_t WTClose(void* handle)
{
    OpenContext* c = context_of(handle);
    if (!c)
        return 0;
    auto& all = driver().contexts;
    all.erase(std::find(all.begin(), all.end(), c));
    delete c;
    return 1;
}

__attribute__((visibility("default"))) int32_t WTPacketsGet(void* handle, int32_t count, TabletPacket* packets)
{
    OpenContext* c = context_of(handle);
    if (!c || count <= 0)
        return 0;
    pump();
    const int32_t n = int32_t(std::min<size_t>(size_t(count), c->queue.size()));
    for (int32_t i = 0; i < n; ++i) {
        if (packets)
            packets[i] = c->queue.front();
        c->queue.pop_front();
    }
    return n;
}

__attribute__((visibility("default"))) int32_t WTQueueSizeSet(void* handle, int32_t size)
{
    OpenContext* c = context_of(handle);
    if (!c || size <= 0)
        return 0;
    c->queueSize = size_t(size);
    while (c->queue.size() > c->queueSize)
        c->queue.pop_front();
    return 1;
}

} // extern "C"
