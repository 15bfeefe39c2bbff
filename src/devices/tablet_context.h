#pragma once
#include <cstdint>

#include "devices/tablet_driver.h"

constexpr int32_t kTabletQueueSize = 256;

// The open tablet context and its packets.
struct TabletContext {
    void* context = nullptr; // the driver's handle, or the host queue's marker; null: closed
    void* window = nullptr;
    int32_t originX = 0, originY = 0;
    TabletPacket packets[kTabletQueueSize] = {};
    uint32_t packetCount = 0;
    // Packets the host pushed from its own toolkit's pen events, oldest first.
    TabletPacket hostQueue[kTabletQueueSize] = {};
    int32_t hostQueued = 0;
};
