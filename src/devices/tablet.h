#pragma once
#include <cstdint>

#include "devices/tablet_driver.h"

// Pen tablet input through the driver library (or packets the host pushes), in screen pixels
// relative to the origin, pressure in percent and the driver's status word.

// The driver library to load (null or empty: libzeptablet.so by the library search). Closes an
// open context and unloads the previous library.
void set_tablet_driver_path(const char* path);
// The screen the pen maps to, in pixels; a size not above 0 restores the default.
void set_tablet_screen(int32_t width, int32_t height);

int32_t init_tablet(void* window);
void close_tablet();
int32_t set_tablet_origin();
uint32_t read_tablet_packets();
uint32_t read_tablet_pressure(uint32_t index);
uint32_t read_raw_tablet_pressure(uint32_t index);
int32_t reset_tablet_pressure();
int32_t is_packet_invert(uint32_t index);
uint32_t packet_status(uint32_t index);
int32_t read_tablet_x(uint32_t index);
int32_t read_tablet_y(uint32_t index);

// Queues packets from the host's own pen events with the pressure axis they use; opens the
// host's context when none is open. Returns how many were queued (the queue holds 256).
int32_t push_tablet_packets(const TabletPacket* packets, int32_t count, int32_t pressureMin, int32_t pressureMax);
