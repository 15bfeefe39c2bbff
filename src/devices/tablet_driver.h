#pragma once
// The tablet driver library's interface: five C entry points and the records they fill. The
// engine loads the library on first use and resolves the entry points by name; our libinput
// driver (drivers/tablet/) and the tests' fake driver implement it.
#include <stdint.h>

// Information categories and indices for WTInfoA.
enum : uint32_t {
    kTabletInfoDefaultContext = 3,
    kTabletInfoDevices = 100,
    kTabletDeviceNormalPressure = 15,
};

// Context options, locks and packet fields.
enum : uint32_t {
    kTabletContextSystem = 1,      // the pen also moves the system cursor
    kTabletLockSystemOut = 16,     // the context's output area is fixed
    kTabletPacketStatus = 0x2,
    kTabletPacketX = 0x80,
    kTabletPacketY = 0x100,
    kTabletPacketNormalPressure = 0x400,
    kTabletStatusInvert = 16,      // the pen's eraser end is down
};

// One axis of the device: its value range.
struct TabletAxis {
    int32_t min;
    int32_t max;
    uint32_t units;
    int32_t resolution;
};

// A digitizing context. The driver fills its defaults; the engine changes the fields it needs
// and opens the context with the record.
struct TabletContextRecord {
    char name[40];
    uint32_t options;
    uint32_t locks;
    uint32_t packetData;   // which fields each packet carries
    uint32_t packetMode;   // which of them are relative (0: all absolute)
    uint32_t moveMask;     // which field changes make a packet
    uint32_t buttonDownMask;
    uint32_t buttonUpMask;
    int32_t inOrgX, inOrgY, inExtX, inExtY;     // the device's own coordinates
    int32_t outOrgX, outOrgY, outExtX, outExtY; // packet coordinates; a negative extent grows downwards
    int32_t systemMode;    // 0: the system cursor follows absolutely
};

// One queued packet, in the order the engine requests its fields.
struct TabletPacket {
    uint32_t status;
    int32_t x;
    int32_t y;
    uint32_t normalPressure;
};

// The entry points. Each returns 0 (or null) on failure.
extern "C" {
// Copies the record of category/index into output (when not null); returns its byte size.
typedef uint32_t (*TabletInfoFunction)(uint32_t category, uint32_t index, void* output);
// Opens a context for the window; null when it cannot be opened.
typedef void* (*TabletOpenFunction)(void* window, TabletContextRecord* context, int32_t enable);
typedef int32_t (*TabletCloseFunction)(void* context);
// Moves up to count queued packets into packets (discards them when packets is null); returns
// how many.
typedef int32_t (*TabletPacketsGetFunction)(void* context, int32_t count, TabletPacket* packets);
// Sets the queue to hold size packets; nonzero on success.
typedef int32_t (*TabletQueueSizeSetFunction)(void* context, int32_t size);
}
