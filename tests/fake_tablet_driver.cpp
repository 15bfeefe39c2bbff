// A stand-in tablet driver library for the tablet tests, loaded by path at run time. The tests
// open the same library to set what it reports and to read what the engine asked of it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/tablet_driver.h"

namespace {
// One shared instance that every exported function reads or writes; the tests set it and read it
// back through the same loaded library.
struct Fake {
    bool hasAxis = true;
    TabletAxis axis{0, 1023, 0, 0};
    bool openFails = false;
    // Added to WTPacketsGet's return value, so the reported count can exceed the packets actually
    // copied.
    int32_t extraReported = 0; // packets claimed beyond those moved
    TabletContextRecord opened{};
    std::vector<TabletPacket> queue;
    int32_t queueSize = 0;
    int handle = 0;
};
Fake fake;
} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void fake_tablet_reset(int32_t hasAxis, int32_t min, int32_t max, int32_t openFails, int32_t extraReported)
{
    // Replaces everything first, so queued packets, the opened record and the queue size from
    // earlier runs are gone.
    fake = Fake{};
    fake.hasAxis = hasAxis != 0;
    fake.axis = {min, max, 0, 0};
    fake.openFails = openFails != 0;
    fake.extraReported = extraReported;
}

FAKE_EXPORT void fake_tablet_queue(const TabletPacket* packets, int32_t count)
{
    fake.queue.insert(fake.queue.end(), packets, packets + count);
}

FAKE_EXPORT const TabletContextRecord* fake_tablet_opened() { return &fake.opened; }
FAKE_EXPORT int32_t fake_tablet_queue_size() { return fake.queueSize; }

FAKE_EXPORT uint32_t WTInfoA(uint32_t category, uint32_t index, void* output)
{
    // The pressure axis is given only when hasAxis is set; otherwise the call returns 0, as it
    // does for any category not handled here.
    if (category == kTabletInfoDevices && index == kTabletDeviceNormalPressure && fake.hasAxis) {
        std::memcpy(output, &fake.axis, sizeof fake.axis);
        return sizeof fake.axis;
    }
    if (category == kTabletInfoDefaultContext) {
        // Distinctive field values let a test check which of them the engine kept or changed
        // before opening.
        TabletContextRecord record{};
        std::strcpy(record.name, "fake default");
        record.options = 0x40;
        record.locks = 3;
        record.buttonDownMask = 0x5;
        record.buttonUpMask = 0x9;
        record.inExtX = 2000;
        std::memcpy(output, &record, sizeof record);
        return sizeof record;
    }
    return 0;
}

FAKE_EXPORT void* WTOpenA(void*, TabletContextRecord* record, int32_t)
{
    if (fake.openFails)
        return nullptr;
    // Keeps a copy for fake_tablet_opened to return.
    fake.opened = *record;
    // The address of a field serves as a non-null handle.
    return &fake.handle;
}

FAKE_EXPORT int32_t WTClose(void*) { return 1; }

FAKE_EXPORT int32_t WTPacketsGet(void*, int32_t count, TabletPacket* packets)
{
    // Example: 3 queued, count 5, extraReported 2 copies 3 packets and returns 5.
    const int32_t n = std::min<int32_t>(count, int32_t(fake.queue.size()));
    if (packets)
        std::copy(fake.queue.begin(), fake.queue.begin() + n, packets);
    // With a null buffer the packets are still taken off the queue.
    fake.queue.erase(fake.queue.begin(), fake.queue.begin() + n);
    return n + fake.extraReported;
}

FAKE_EXPORT int32_t WTQueueSizeSet(void*, int32_t size)
{
    fake.queueSize = size;
    return 1;
}
