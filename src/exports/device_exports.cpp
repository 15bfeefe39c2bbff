// Pen tablet and scanner exports, and their host hooks.
#include "zepcore.h"

#include "core/guard.h"
#include "devices/scanner.h"
#include "devices/tablet.h"

// ZEP_HostPushTabletPackets reads the host's untyped buffer as an array of TabletPacket, so the
// struct must stay exactly 16 bytes; for example, a count of 10 spans 160 bytes of host memory.
static_assert(sizeof(TabletPacket) == 16, "a pushed packet is four 32-bit fields");

extern "C" {

ZEP_EXPORT int32_t ZEP_API ZEP_InitTablet(void* window)
{
    // The fallback is spelled int32_t(0) so it has the export's own return type; the uint32_t and
    // uint8_t exports below follow the same pattern for their fallbacks.
    return guarded("InitTablet Excpt", int32_t(0), [&] { return init_tablet(window); });
}
ZEP_EXPORT void ZEP_API ZEP_CloseTablet(void)
{
    guarded_void("CloseTablet Excpt", [&] { close_tablet(); });
}
ZEP_EXPORT int32_t ZEP_API ZEP_SetTabletOrigin(void)
{
    return guarded("SetTabletOrigin Excpt", int32_t(0), [&] { return set_tablet_origin(); });
}
ZEP_EXPORT uint32_t ZEP_API ZEP_ReadTabletPackets(void)
{
    // Each index-taking read below returns 0 from its guard on a fault, which the host cannot tell
    // apart from a real reading of 0.
    return guarded("ReadTabletPackets Excpt", uint32_t(0), [&] { return read_tablet_packets(); });
}
ZEP_EXPORT uint32_t ZEP_API ZEP_ReadTabletPressure(uint32_t index)
{
    return guarded("ReadTabletPressure Excpt", uint32_t(0), [&] { return read_tablet_pressure(index); });
}
ZEP_EXPORT uint32_t ZEP_API ZEP_ReadRawTabletPressure(uint32_t index)
{
    // Same index as ZEP_ReadTabletPressure, but it goes to read_raw_tablet_pressure instead of
    // read_tablet_pressure.
    return guarded("ReadRawTabletPressure Excpt", uint32_t(0), [&] { return read_raw_tablet_pressure(index); });
}
ZEP_EXPORT int32_t ZEP_API ZEP_ResetTabletPressure(void)
{
    return guarded("ResetTabletPressure Excpt", int32_t(0), [&] { return reset_tablet_pressure(); });
}
ZEP_EXPORT int32_t ZEP_API ZEP_IsPacketInvert(uint32_t index)
{
    return guarded("IsPacketInvert Excpt", int32_t(0), [&] { return is_packet_invert(index); });
}
ZEP_EXPORT uint32_t ZEP_API ZEP_PacketStatus(uint32_t index)
{
    return guarded("PacketStatus Excpt", uint32_t(0), [&] { return packet_status(index); });
}
ZEP_EXPORT int32_t ZEP_API ZEP_ReadTabletX(uint32_t index)
{
    return guarded("ReadTabletX Excpt", int32_t(0), [&] { return read_tablet_x(index); });
}
ZEP_EXPORT int32_t ZEP_API ZEP_ReadTabletY(uint32_t index)
{
    return guarded("ReadTabletY Excpt", int32_t(0), [&] { return read_tablet_y(index); });
}

ZEP_EXPORT uint8_t ZEP_API ZEP_IsTwain(void)
{
    // Each scanner result is narrowed to uint8_t, so the host sees 0 or the low byte of what the
    // call gives back.
    return guarded("IsTwain Excpt", uint8_t(0), [] { return uint8_t(scanner_available()); });
}

ZEP_EXPORT uint8_t ZEP_API ZEP_TwainSelectSource(void)
{
    return guarded("TwainSelectSource Excpt", uint8_t(0), [] { return uint8_t(select_scanner()); });
}

ZEP_EXPORT uint8_t ZEP_API ZEP_TwainAcquire(void)
{
    // The acquire mode is fixed at the text "Color"; the host cannot choose another mode through
    // this export.
    return guarded("TwainAcquire Excpt", uint8_t(0), [] { return uint8_t(acquire_scan("Color")); });
}

ZEP_EXPORT void ZEP_API ZEP_HostSetTabletDriverPath(const char* path)
{
    guarded_void("HostSetTabletDriverPath Excpt", [&] { set_tablet_driver_path(path); });
}

ZEP_EXPORT void ZEP_API ZEP_HostSetTabletScreen(int32_t width, int32_t height)
{
    guarded_void("HostSetTabletScreen Excpt", [&] { set_tablet_screen(width, height); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_HostPushTabletPackets(const void* packets, int32_t count, int32_t pressureMin,
                                                    int32_t pressureMax)
{
    // The void pointer is only cast, so the host must supply at least count packets of 16 bytes
    // each; pressureMin and pressureMax are passed along with them unchanged.
    return push_tablet_packets(static_cast<const TabletPacket*>(packets), count, pressureMin, pressureMax);
}

ZEP_EXPORT void ZEP_API ZEP_HostSetScannerLibraryPath(const char* path)
{
    guarded_void("HostSetScannerLibraryPath Excpt", [&] { set_scanner_library(path); });
}

ZEP_EXPORT void ZEP_API ZEP_HostSetScannerChooser(ZEP_ScannerChooser chooser)
{
    // The chooser callback is handed to set_scanner_chooser as given.
    guarded_void("HostSetScannerChooser Excpt", [&] { set_scanner_chooser(chooser); });
}

} // extern "C"
