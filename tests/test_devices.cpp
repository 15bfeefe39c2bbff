// Pen tablets (through a stand-in driver library, pushed packets and our libinput driver's event
// translation) and scanners (through SANE's "test" backend).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devices/scanner.h"
#include "devices/tablet.h"
#include "fixtures.h"
#include "pen_events.h"
#include "platform/window.h"

// Packets compare and print field by field.
bool operator==(const TabletPacket& a, const TabletPacket& b)
{
    // Only status, x, y and normalPressure take part, so the vector comparisons below check just
    // these four fields of each packet.
    return a.status == b.status && a.x == b.x && a.y == b.y && a.normalPressure == b.normalPressure;
}
// Google Test finds this overload by name and uses it to print a packet in a failure message as
// {status, x, y, pressure}, instead of dumping its bytes.
void PrintTo(const TabletPacket& p, std::ostream* os)
{
    *os << "{" << p.status << ", " << p.x << ", " << p.y << ", " << p.normalPressure << "}";
}

namespace {

// ---- Tablet ------------------------------------------------------------------------------

// The stand-in driver's controls, from the same library the engine loads.
struct FakeDriver {
    // Opened at the path later handed to ZEP_HostSetTabletDriverPath, so these controls are meant
    // to reach the copy the engine talks to. A null handle is caught by the fixture's SetUp, with
    // dlerror's text.
    void* library = dlopen(FAKE_TABLET_DRIVER, RTLD_NOW);
    // The caller names the exact function type; dlsym's result is cast to it unchecked.
    template <typename F>
    F get(const char* name) { return reinterpret_cast<F>(dlsym(library, name)); }
    void reset(int32_t hasAxis, int32_t min, int32_t max, int32_t openFails = 0, int32_t extraReported = 0)
    {
        // hasAxis 0 hides the pressure axis, min..max is the pressure range, a nonzero openFails
        // makes opening the context fail, and extraReported makes the driver claim that many
        // packets beyond what it holds, as the cases below use them.
        get<void (*)(int32_t, int32_t, int32_t, int32_t, int32_t)>("fake_tablet_reset")(hasAxis, min, max, openFails,
                                                                                          extraReported);
    }
    void queue(std::vector<TabletPacket> packets)
    {
        get<void (*)(const TabletPacket*, int32_t)>("fake_tablet_queue")(packets.data(), int32_t(packets.size()));
    }
    // Copies the record the driver kept from the last context the engine opened, so the test can
    // inspect the options it asked for.
    TabletContextRecord opened() { return *get<const TabletContextRecord* (*)()>("fake_tablet_opened")(); }
    // Reports the packet queue length the engine requested from the driver; the first test expects
    // 256.
    int32_t queue_size() { return get<int32_t (*)()>("fake_tablet_queue_size")(); }
};

// Each test starts from a driver with a 0..1023 pressure axis and a 1280 x 800 screen. TearDown
// puts back the engine state these tests change, the last pressure and the origin, because
// engine() state outlives a single test.
class TabletTest : public ::testing::Test {
protected:
    FakeDriver fake;
    // Only its address matters: it is passed as the window to ZEP_InitTablet and
    // set_window_normal_rect.
    int window = 0;
    void SetUp() override
    {
        ASSERT_NE(fake.library, nullptr) << dlerror();
        fake.reset(1, 0, 1023);
        ZEP_HostSetTabletDriverPath(FAKE_TABLET_DRIVER);
        ZEP_HostSetTabletScreen(1280, 800);
    }
    void TearDown() override
    {
        ZEP_HostSetTabletDriverPath(nullptr);
        ZEP_HostSetTabletScreen(0, 0);
        engine().tabletSettings.lastPressure = 100;
        engine().tablet.originX = engine().tablet.originY = 0;
    }
};

TEST_F(TabletTest, PacketsReadInPercentScreenPixelsAndStatus)
{
    // Opening the context asks the driver for a 256-packet queue.
    ASSERT_NE(ZEP_InitTablet(&window), 0);
    EXPECT_EQ(fake.queue_size(), 256);
    // SetTabletOrigin takes this rect's top-left corner, (100, 40), as the origin. So packet 0 at
    // (150, 60) reads (50, 20), and packet 2 at (0, 0) reads (-100, -40).
    set_window_normal_rect(&window, {100, 40, 739, 519});
    EXPECT_EQ(ZEP_SetTabletOrigin(), 1);
    fake.queue({{0, 150, 60, 512}, {16, 100, 40, 1023}, {17, 0, 0, 0}});
    ASSERT_EQ(ZEP_ReadTabletPackets(), 3u);

    struct Expected {
        uint32_t pressure, raw, status;
        int32_t invert, x, y;
    };
    // Pressures are percents of the 0..1023 range: 512 * 100 / 1023 truncates to 50. Status 16 and
    // 17 both set the invert flag. The third packet's raw 0 comes back as 1 from the adjusted
    // reader.
    const Expected expected[] = {{50, 50, 0, 0, 50, 20}, {100, 100, 16, 1, 0, 0}, {1, 0, 17, 1, -100, -40}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ZEP_ReadTabletPressure(i), expected[i].pressure);
        EXPECT_EQ(ZEP_ReadRawTabletPressure(i), expected[i].raw);
        EXPECT_EQ(ZEP_PacketStatus(i), expected[i].status);
        EXPECT_EQ(ZEP_IsPacketInvert(i), expected[i].invert);
        EXPECT_EQ(ZEP_ReadTabletX(i), expected[i].x);
        EXPECT_EQ(ZEP_ReadTabletY(i), expected[i].y);
    }
    // Past the count every reader is neutral; the pressure reader ramps from the last value (1).
    for (uint32_t i : {3u, 5u, 0xFFFFFFFFu}) {
        // An index at or past the packet count, up to 0xFFFFFFFF, yields zero from every reader
        // rather than touching the buffer.
        EXPECT_EQ(ZEP_ReadRawTabletPressure(i), 0u);
        EXPECT_EQ(ZEP_PacketStatus(i), 0u);
        EXPECT_EQ(ZEP_IsPacketInvert(i), 0);
        EXPECT_EQ(ZEP_ReadTabletX(i), 0);
        EXPECT_EQ(ZEP_ReadTabletY(i), 0);
    }
    EXPECT_EQ(ZEP_ReadTabletPressure(7), 1u);
    // Each read past the packets steps 25 from the last value: 1 + 25 = 26.
    EXPECT_EQ(ZEP_ReadTabletPressure(7), 26u);
    // Once the tablet is closed, the earlier packets are gone as well.
    ZEP_CloseTablet();
    EXPECT_EQ(ZEP_ReadTabletX(0), 0);
    EXPECT_EQ(ZEP_ReadTabletPackets(), 0u);
}

TEST_F(TabletTest, ResetDiscardsQueueAndRampsPressureFromTen)
{
    ASSERT_NE(ZEP_InitTablet(&window), 0);
    // The fake holds 300 packets although the engine asked for 256. The reset reports the whole
    // 300 it drained, and nothing is left to read.
    fake.queue(std::vector<TabletPacket>(300, TabletPacket{0, 1, 1, 700}));
    EXPECT_EQ(ZEP_ResetTabletPressure(), 300);
    EXPECT_EQ(ZEP_ReadTabletPackets(), 0u);
    // After a reset the reader starts at 10 and climbs 25 per call, capped at 100: 10, 35, 60, 85,
    // then 100 twice.
    for (uint32_t expected : {10u, 35u, 60u, 85u, 100u, 100u})
        EXPECT_EQ(ZEP_ReadTabletPressure(0), expected);
}

TEST_F(TabletTest, ContextAsksForScreenPixelsGrowingDownwards)
{
    ASSERT_NE(ZEP_InitTablet(&window), 0);
    // Numeric fields such as locks and packetData are compared as whole values, not decoded.
    const TabletContextRecord r = fake.opened();
    EXPECT_STREQ(r.name, "zepcore tablet context");
    EXPECT_EQ(r.options, 1u);
    EXPECT_EQ(r.locks, 3u | 16u);
    EXPECT_EQ(r.packetData, 1410u);
    EXPECT_EQ(r.moveMask, 1410u);
    EXPECT_EQ(r.packetMode, 0u);
    EXPECT_EQ(r.buttonUpMask, 0x5u);
    EXPECT_EQ(r.inExtX, 2000); // the driver's default stays
    EXPECT_EQ(r.outOrgX, 0);
    EXPECT_EQ(r.outOrgY, 0);
    // The output extent is the screen size given in SetUp. A negative Y extent (-800) makes Y grow
    // downwards, with the origin at (0, 0).
    EXPECT_EQ(r.outExtX, 1280);
    EXPECT_EQ(r.outExtY, -800);
    EXPECT_EQ(r.systemMode, 0);
}

TEST_F(TabletTest, NoTabletLeavesEveryReaderNeutral)
{
    struct Case {
        const char* name;
        const char* driver;
        int32_t hasAxis, min, max, openFails;
    };
    // Each case makes ZEP_InitTablet fail in a different way: a missing driver library, no
    // pressure axis, a range whose min equals its max, or a failing open. Every reader must then
    // stay neutral even though a packet is queued.
    const Case cases[] = {
        {"no driver library", "/nonexistent/libzeptablet.so", 1, 0, 1023, 0},
        {"no pressure axis", FAKE_TABLET_DRIVER, 0, 0, 1023, 0},
        {"empty pressure range", FAKE_TABLET_DRIVER, 1, 512, 512, 0},
        {"open fails", FAKE_TABLET_DRIVER, 1, 0, 1023, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZEP_HostSetTabletDriverPath(c.driver);
        // The driver's state is set again for each case, because the loop runs inside one fixture
        // instance.
        fake.reset(c.hasAxis, c.min, c.max, c.openFails);
        fake.queue({{16, 5, 5, 512}});
        EXPECT_EQ(ZEP_InitTablet(&window), 0);
        EXPECT_EQ(ZEP_SetTabletOrigin(), 0);
        EXPECT_EQ(ZEP_ReadTabletPackets(), 0u);
        EXPECT_EQ(ZEP_ResetTabletPressure(), 0);
        EXPECT_EQ(ZEP_ReadTabletPressure(0), 10u); // no context: the last pressure, unchanged
        // A second read gives 10 again: without a context the pressure does not ramp.
        EXPECT_EQ(ZEP_ReadTabletPressure(0), 10u);
        EXPECT_EQ(ZEP_IsPacketInvert(0), 0);
        EXPECT_EQ(ZEP_ReadRawTabletPressure(0), 0u);
    }
}

// Our libinput driver on a machine without a tablet (or without udev): no context, no hang.
TEST_F(TabletTest, OurDriverWithoutATabletOpensNothing)
{
    // The error_code keeps a missing /dev/input from throwing, in which case the loop is simply
    // empty. Any readable event node skips the test, since a real tablet would make the init
    // succeed.
    std::error_code ignored;
    for (const auto& node : std::filesystem::directory_iterator("/dev/input", std::filesystem::directory_options::skip_permission_denied,
                                                                 ignored))
        if (node.path().filename().string().rfind("event", 0) == 0 && access(node.path().c_str(), R_OK) == 0)
            GTEST_SKIP() << "this machine has readable input devices; a tablet among them would open";
    ZEP_HostSetTabletDriverPath(OUR_TABLET_DRIVER);
    EXPECT_EQ(ZEP_InitTablet(&window), 0);
    EXPECT_EQ(ZEP_ReadTabletPackets(), 0u);
}

// A driver that claims more packets than it was asked for must not make the engine read past
// its 256 packets.
TEST_F(TabletTest, DriverOverstatingItsPacketsIsHeldToTheQueue)
{
    // extraReported 5000 makes the driver claim 5000 more packets than it queued. The read is
    // still held to the 256-slot queue, and packet 0 is the real one, with x 1.
    fake.reset(1, 0, 1023, 0, 5000);
    ASSERT_NE(ZEP_InitTablet(&window), 0);
    fake.queue({{0, 1, 2, 100}});
    EXPECT_EQ(ZEP_ReadTabletPackets(), 256u);
    EXPECT_EQ(ZEP_ReadTabletX(0), 1);
    // The reset reports 1000 here, not the driver's inflated claim.
    EXPECT_EQ(ZEP_ResetTabletPressure(), 1000);
}

TEST_F(TabletTest, PushedPacketsShareTheQueue)
{
    ZEP_HostSetTabletDriverPath("/nonexistent/libzeptablet.so");
    // With no driver library the context stays closed; host-pushed packets still go into the same
    // queue.
    ASSERT_EQ(ZEP_InitTablet(&window), 0);
    // Flat groups of four values per packet: status, x, y, pressure.
    const int32_t packets[] = {16, 30, 40, 2048, 0, 31, 41, 4095};
    // Pressures scale against the given range 0..4095: 2048 gives 50 percent and 4095 gives 100,
    // and status 16 marks the invert.
    EXPECT_EQ(ZEP_HostPushTabletPackets(packets, 2, 0, 4095), 2);
    ASSERT_EQ(ZEP_ReadTabletPackets(), 2u);
    EXPECT_EQ(ZEP_IsPacketInvert(0), 1);
    EXPECT_EQ(ZEP_ReadTabletX(1), 31);
    EXPECT_EQ(ZEP_ReadTabletY(1), 41);
    EXPECT_EQ(ZEP_ReadTabletPressure(0), 50u);
    EXPECT_EQ(ZEP_ReadTabletPressure(1), 100u);
    EXPECT_EQ(ZEP_ReadTabletPackets(), 0u); // taken once

    // The queue holds 256; an empty pressure range or nothing to push queues nothing.
    const std::vector<int32_t> many(4 * 300, 0);
    // Only 256 of the 300 packets fit. The next push returns 0 because the queue is full, and the
    // reset then drains and reports those 256.
    EXPECT_EQ(ZEP_HostPushTabletPackets(many.data(), 300, 0, 100), 256);
    EXPECT_EQ(ZEP_HostPushTabletPackets(many.data(), 1, 0, 100), 0);
    // The range 7..7 is empty, so nothing is queued even if space were free.
    EXPECT_EQ(ZEP_HostPushTabletPackets(many.data(), 1, 7, 7), 0);
    EXPECT_EQ(ZEP_HostPushTabletPackets(nullptr, 1, 0, 100), 0);
    EXPECT_EQ(ZEP_ResetTabletPressure(), 256);
    ZEP_CloseTablet();
    EXPECT_EQ(ZEP_ReadTabletPackets(), 0u);

    // With the driver's context open, its packets come first, then the host's.
    ZEP_HostSetTabletDriverPath(FAKE_TABLET_DRIVER);
    // Driver packets are read first, so the fake's x 7 lands at index 0 and the pushed x 30 at
    // index 1.
    ASSERT_NE(ZEP_InitTablet(&window), 0);
    fake.queue({{0, 7, 7, 100}});
    EXPECT_EQ(ZEP_HostPushTabletPackets(packets, 1, 0, 1023), 1);
    ASSERT_EQ(ZEP_ReadTabletPackets(), 2u);
    EXPECT_EQ(ZEP_ReadTabletX(0), 7);
    EXPECT_EQ(ZEP_ReadTabletX(1), 30);
}

// Our libinput driver's translation, fed by a recorded stroke.
std::vector<PenEvent> read_recording(const char* path)
{
    // An unreadable file yields an empty vector, which the size assertion then catches.
    std::vector<PenEvent> events;
    std::ifstream in(path);
    std::string line;
    // Each line that is neither blank nor starting with '#' reads "type tool x y pressure". A type
    // missing from the table leaves e.type as PenEvent's default, and only the tool "eraser" sets
    // eraser.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string type, tool;
        PenEvent e;
        fields >> type >> tool >> e.x >> e.y >> e.pressure;
        const std::pair<const char*, PenEventType> types[] = {
            {"proximity-in", PenEventType::ProximityIn}, {"proximity-out", PenEventType::ProximityOut},
            {"axis", PenEventType::Axis},                {"tip-down", PenEventType::TipDown},
            {"tip-up", PenEventType::TipUp},             {"button", PenEventType::Button}};
        for (const auto& [name, value] : types)
            if (type == name)
                e.type = value;
        e.eraser = tool == "eraser";
        events.push_back(e);
    }
    return events;
}

std::vector<TabletPacket> translate(const std::vector<PenEvent>& events, const PenMapping& mapping)
{
    // One PenState carries over the whole stroke, so earlier events such as proximity or tip
    // changes shape later packets.
    PenState state;
    std::vector<TabletPacket> packets;
    // Events that produce no packet are dropped; the twelve recorded events yield nine packets.
    for (const PenEvent& e : events)
        if (auto p = translate_pen_event(state, mapping, e))
            packets.push_back(*p);
    return packets;
}

TEST(TabletDriver, RecordedStrokeBecomesScreenPackets)
{
    const std::vector<PenEvent> events = read_recording(TABLET_RECORDING);
    ASSERT_EQ(events.size(), 12u);
    // A Y extent of -1080 makes Y grow downwards from the origin (0, 0), and the pressure range is
    // 0..8191.
    const PenMapping screen{216.96, 135.6, 0, 0, 1920, -1080, 0, 8191};
    const std::vector<TabletPacket> expected = {
        {0, 960, 540, 0},        {0, 960, 540, 2048},   {0, 0, 0, 4096},       {0, 1919, 1079, 8191},
        {0, 1919, 0, 8191},      {0, 1919, 1079, 0},    {16, 480, 270, 0},     {16, 480, 270, 6143},
        {16, 480, 270, 6143}};
    EXPECT_EQ(translate(events, screen), expected);

    // An output area growing upwards, moved by its origin.
    const PenMapping upwards{216.96, 135.6, 100, 50, 1920, 1080, 0, 8191};
    const std::vector<TabletPacket> moved = translate(events, upwards);
    ASSERT_EQ(moved.size(), expected.size());
    EXPECT_EQ(moved[0], (TabletPacket{0, 1060, 50 + 1079 - 540, 0}));
    EXPECT_EQ(moved[2], (TabletPacket{0, 100, 50 + 1079, 4096}));
}

// ---- Scanner -------------------------------------------------------------------------------

ScanFrame frame(int32_t format, int32_t depth, int32_t ppl, int32_t bpl, int32_t lines, std::vector<uint8_t> bytes)
{
    ScanFrame f;
    f.format = format;
    f.depth = depth;
    f.pixelsPerLine = ppl;
    f.bytesPerLine = bpl;
    f.lines = lines;
    f.bytes = std::move(bytes);
    return f;
}

// Flattens the picture into its four channel bytes per pixel, in pixel order, for a direct
// comparison.
std::vector<uint8_t> rgba_of(const RgbaImage& picture)
{
    std::vector<uint8_t> out;
    for (const Rgba32Pixel& p : picture.pixels)
        out.insert(out.end(), p.c, p.c + 4);
    return out;
}

TEST(ScanFrames, FormatsBecomeOpaqueRgba)
{
    uint16_t wide[6];
    const uint16_t samples[6] = {0x12ff, 0x3400, 0xffff, 0x0001, 0x8080, 0x7f00};
    // The samples go through memcpy, so the byte order is the machine's own. The expected high
    // bytes (0x12, 0x34, ...) show that the assembler reads each sample as a native uint16.
    std::memcpy(wide, samples, sizeof wide);
    std::vector<uint8_t> wideBytes(reinterpret_cast<uint8_t*>(wide), reinterpret_cast<uint8_t*>(wide) + 12);
    struct Case {
        const char* name;
        std::vector<ScanFrame> frames;
        int32_t width, height;
        std::vector<uint8_t> rgba;
    };
    // The padded-line case drops the 99 pad byte at the end of each 4-byte line. Lineart reads
    // bits most significant first, with a set bit giving black, so bytes 0b10100000 and 0b01000000
    // blacken pixels 0, 2 and 9. Separate colour frames are placed by their format, whatever their
    // order. A height of -1 is taken from the data: 3 bytes at 1 byte per line gives 3 lines.
    const Case cases[] = {
        {"colour, padded lines",
         {frame(kFrameRgb, 8, 1, 4, 2, {1, 2, 3, 99, 4, 5, 6, 99})},
         1, 2, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"grey",
         {frame(kFrameGray, 8, 2, 2, 1, {0, 200})},
         2, 1, {0, 0, 0, 255, 200, 200, 200, 255}},
        {"one-bit grey: a set bit is black",
         {frame(kFrameGray, 1, 10, 2, 1, {0b10100000, 0b01000000})},
         10, 1, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
        {"16-bit colour keeps the high byte", {frame(kFrameRgb, 16, 2, 12, 1, wideBytes)},
         2, 1, {0x12, 0x34, 0xff, 255, 0x00, 0x80, 0x7f, 255}},
        {"three frames, one per colour",
         {frame(kFrameBlue, 8, 2, 2, 1, {5, 6}), frame(kFrameRed, 8, 2, 2, 1, {1, 2}),
          frame(kFrameGreen, 8, 2, 2, 1, {3, 4})},
         2, 1, {1, 3, 5, 255, 2, 4, 6, 255}},
        {"height not known in advance",
         {frame(kFrameGray, 8, 1, 1, -1, {7, 8, 9})},
         1, 3, {7, 7, 7, 255, 8, 8, 8, 255, 9, 9, 9, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage picture;
        ASSERT_TRUE(assemble_scan(c.frames, picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(rgba_of(picture), c.rgba);
    }
}

TEST(ScanFrames, LayoutsThatDoNotAddUpAreRefused)
{
    struct Case {
        const char* name;
        std::vector<ScanFrame> frames;
    };
    // Frame sizes must match exactly. Two lines of 6 bytes need 12 bytes, so 11 and 13 both fail.
    // A 5-byte line cannot hold 2 RGB pixels (6 bytes). With the height unknown, 10 bytes is not a
    // whole number of 4-byte lines.
    const Case cases[] = {
        {"no frames", {}},
        {"short frame", {frame(kFrameRgb, 8, 2, 6, 2, std::vector<uint8_t>(11))}},
        {"oversized frame", {frame(kFrameRgb, 8, 2, 6, 2, std::vector<uint8_t>(13))}},
        {"line shorter than its pixels", {frame(kFrameRgb, 8, 2, 5, 1, std::vector<uint8_t>(5))}},
        {"partial last line, height unknown", {frame(kFrameGray, 8, 4, 4, -1, std::vector<uint8_t>(10))}},
        {"no lines", {frame(kFrameGray, 8, 4, 4, 0, {})}},
        {"depth 4", {frame(kFrameGray, 4, 2, 1, 1, {0})}},
        {"no pixels per line", {frame(kFrameGray, 8, 0, 1, 1, {0})}},
        {"a colour missing", {frame(kFrameRed, 8, 1, 1, 1, {1}), frame(kFrameGreen, 8, 1, 1, 1, {1})}},
        {"frames of different widths", {frame(kFrameRed, 8, 1, 2, 1, {1, 1}), frame(kFrameGreen, 8, 2, 2, 1, {1, 1}),
                                        frame(kFrameBlue, 8, 2, 2, 1, {1, 1})}},
        {"unknown format", {frame(7, 8, 1, 1, 1, {1})}},
        {"wider than any picture", {frame(kFrameGray, 1, 70000, 8750, 1, std::vector<uint8_t>(8750))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage picture;
        // The preset width must survive each failure, which shows a refused layout leaves the
        // output picture untouched.
        picture.width = 3;
        EXPECT_FALSE(assemble_scan(c.frames, picture));
        EXPECT_EQ(picture.width, 3);
    }
}

// SANE's "test" backend in a configuration of our own: the environment variable is read when
// SANE starts, so one directory serves the whole process and each case rewrites test.conf.
class SaneTest : public ::testing::Test {
protected:
    // One temporary directory serves every test, because SANE reads SANE_CONFIG_DIR only once.
    static inline TempDir config;
    static inline bool backendMissing = false;

    static void SetUpTestSuite()
    {
        // Looks for the test backend in the two library directories checked here; if it is in
        // neither, every test of the suite is skipped.
        backendMissing = !std::filesystem::exists("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1") &&
                         !std::filesystem::exists("/usr/lib/sane/libsane-test.so.1");
        // Held loaded for the whole run, so that what SANE keeps past its exit stays its own (the
        // leak check is told so below) instead of turning into blocks of an unloaded library.
        dlopen("libsane.so.1", RTLD_NOW | RTLD_NODELETE);
        // Lists only the test backend, so the two test devices are the only ones SANE offers.
        config.write("dll.conf", "test\n");
        setenv("SANE_CONFIG_DIR", config.path.c_str(), 1);
    }
    void SetUp() override
    {
        if (backendMissing)
            GTEST_SKIP() << "SANE's test backend is not installed (libsane1); scanner tests skipped";
        // Restores the base configuration and clears the staged picture, so that no test sees what
        // an earlier one left behind.
        configure("");
        ZEP_DeleteNewRGBA();
    }
    void TearDown() override
    {
        // Clears the chooser, the library path and the selected device, which the tests below
        // change and the engine keeps between tests.
        ZEP_HostSetScannerChooser(nullptr);
        ZEP_HostSetScannerLibraryPath(nullptr);
        engine().scanner.selected.clear();
        ZEP_DeleteNewRGBA();
    }
    // Two tiny devices (20 x 10 mm at 50 dpi: 39 x 19 pixels) with the given extra options.
    static void configure(const std::string& options)
    {
        // Extra options follow the defaults; the grey cases depend on their later "mode Gray" line
        // taking effect.
        config.write("test.conf", "number_of_devices 2\nresolution 50\ntl_x 0\ntl_y 0\nbr_x 20\nbr_y 10\n"
                                  "depth 8\nmode Color\ntest-picture \"Color pattern\"\n" + options);
    }
    static std::vector<uint8_t> staged()
    {
        // Sized from the staged picture's width and height at 4 bytes per pixel, then filled by
        // ZEP_GetNewRGBA32.
        std::vector<uint8_t> out(size_t(ZEP_GetNewRGBAWidth()) * ZEP_GetNewRGBAHeight() * 4);
        ZEP_GetNewRGBA32(out.data());
        return out;
    }
};

// The same scan through the scanimage tool, as 8-bit RGBA; empty when the tool is missing.
struct Reference {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
Reference scanimage()
{
    Reference ref;
    // If the tool is missing, the shell usually still runs, so the pipe reads no data. The header
    // parse then fails and an empty Reference comes back.
    FILE* pipe = popen("scanimage -d test:0 --format=pnm 2>/dev/null", "r");
    if (!pipe)
        return ref;
    std::string data;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        data.append(chunk, n);
    pclose(pipe);
    // The header's fields, skipping the tool's comment lines.
    std::istringstream in(data);
    // Reads the next word. A word starting with '#' discards the rest of its line and the read is
    // tried again, so comments can sit anywhere in the header.
    const auto field = [&in] {
        std::string word;
        while (in >> word && word[0] == '#')
            in.ignore(1 << 20, '\n');
        return word;
    };
    const std::string magic = field();
    ref.width = std::atoi(field().c_str());
    ref.height = std::atoi(field().c_str());
    // P4 (1-bit) has no maximum-value field, so one fewer word is read.
    const int32_t maxValue = magic == "P4" ? 1 : std::atoi(field().c_str());
    // Consumes the single whitespace byte after the header; the pixel data starts at the next
    // offset. An exhausted stream means no usable image.
    in.get();
    if (!in)
        return {};
    const std::string pixels = data.substr(size_t(in.tellg()));
    // A maximum above 255 means 2-byte samples. Reading only the first byte of each sample gives
    // the high byte, matching what the engine keeps.
    const int32_t bytes = maxValue > 255 ? 2 : 1;
    for (int32_t y = 0; y < ref.height; ++y)
        for (int32_t x = 0; x < ref.width; ++x) {
            uint8_t rgb[3];
            if (magic == "P4") {
                // Rows are padded to whole bytes and bits run most significant first: with width
                // 10 the stride is 2, and pixel 9 of row 0 is bit 6 of byte 1.
                const int32_t stride = (ref.width + 7) / 8;
                const bool black = (uint8_t(pixels[size_t(y * stride + x / 8)]) >> (7 - x % 8)) & 1;
                rgb[0] = rgb[1] = rgb[2] = black ? 0 : 255;
            } else {
                // For P5 c % 1 is always 0, so the single grey sample fills all three channels.
                // For 16-bit P6, pixel 1 of row 0, channel 2 sits at byte ((0 + 1) * 3 + 2) * 2 =
                // 10.
                const int32_t channels = magic == "P6" ? 3 : 1;
                for (int c = 0; c < 3; ++c) // big-endian samples: the first byte is the high one
                    rgb[c] = uint8_t(pixels[size_t(((y * ref.width + x) * channels + c % channels) * bytes)]);
            }
            ref.rgba.insert(ref.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    return ref;
}

TEST_F(SaneTest, ScansMatchTheBackendsPatternsPixelForPixel)
{
    struct Case {
        const char* name;
        const char* mode;
        std::string options;
    };
    const Case cases[] = {
        {"colour", "Color", ""},
        {"colour, three passes", "Color", "three-pass true\n"},
        {"colour, 16 bits", "Color", "depth 16\n"},
        {"grey grid", "Gray", "mode Gray\ntest-picture \"Grid\"\n"},
        {"lineart grid", "Gray", "mode Gray\ndepth 1\ntest-picture \"Grid\"\n"},
        {"hand scanner: height not known in advance", "Color", "hand-scanner true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.options);
        const Reference ref = scanimage();
        ASSERT_TRUE(acquire_scan(c.mode));
        // The engine's scan must succeed even when there is no reference to compare against.
        if (ref.rgba.empty()) {
            std::printf("scanimage (sane-utils) is missing: the %s scan is not compared\n", c.name);
            continue;
        }
        EXPECT_EQ(ZEP_GetNewRGBAWidth(), ref.width);
        EXPECT_EQ(ZEP_GetNewRGBAHeight(), ref.height);
        EXPECT_EQ(staged(), ref.rgba);
    }
}

TEST_F(SaneTest, AcquireScansInColourIntoTheStagingPicture)
{
    // Although the configuration says grey, ZEP_TwainAcquire produces colour, as the check below
    // shows; it chooses the mode itself.
    configure("mode Gray\n");
    ASSERT_EQ(ZEP_IsTwain(), 1);
    ASSERT_EQ(ZEP_TwainAcquire(), 1);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 39);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 19);
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 0);
    // The colour pattern, not the grey default: some pixel has channels that differ.
    const std::vector<uint8_t> rgba = staged();
    bool coloured = false;
    for (size_t i = 0; i < rgba.size(); i += 4)
        coloured |= rgba[i] != rgba[i + 1] || rgba[i + 1] != rgba[i + 2];
    EXPECT_TRUE(coloured);
}

TEST_F(SaneTest, FailingScanLeavesTheStagedPicture)
{
    ASSERT_EQ(ZEP_TwainAcquire(), 1);
    const std::vector<uint8_t> before = staged();
    // Each status makes the backend fail the read of a solid white scan, which would otherwise
    // differ from the staged colour pattern.
    for (const char* status : {"SANE_STATUS_JAMMED", "SANE_STATUS_CANCELLED", "SANE_STATUS_IO_ERROR"}) {
        SCOPED_TRACE(status);
        configure(std::string("test-picture \"Solid white\"\nread-status-code \"") + status + "\"\n");
        EXPECT_EQ(ZEP_TwainAcquire(), 0);
        EXPECT_EQ(ZEP_GetNewRGBAWidth(), 39);
        EXPECT_EQ(staged(), before);
    }
}

int32_t ZEP_API choose_second(int32_t count, const char* const* names, const char* const* vendors,
                              const char* const* models)
{
    // Picks index 1 only when exactly two devices are listed, the second is test:1, and it has
    // both a vendor and a model; otherwise it returns -1.
    return count == 2 && std::string(names[1]) == "test:1" && vendors[1] && models[1] ? 1 : -1;
}
int32_t ZEP_API cancel(int32_t, const char* const*, const char* const*, const char* const*) { return -1; }
// Returns count, one past the last valid index, which must be refused like a cancel.
int32_t ZEP_API out_of_range(int32_t count, const char* const*, const char* const*, const char* const*) { return count; }

TEST_F(SaneTest, HostChoosesTheDevice)
{
    // Without a chooser the first device, test:0, is selected.
    EXPECT_EQ(ZEP_TwainSelectSource(), 1); // no chooser: the first
    EXPECT_EQ(engine_read().scanner.selected, "test:0");
    ZEP_HostSetScannerChooser(choose_second);
    EXPECT_EQ(ZEP_TwainSelectSource(), 1);
    EXPECT_EQ(engine_read().scanner.selected, "test:1");
    EXPECT_EQ(ZEP_TwainAcquire(), 1);
    // A cancel or an out-of-range answer returns 0 and keeps the earlier selection, test:1.
    for (ZEP_ScannerChooser chooser : {cancel, out_of_range}) {
        ZEP_HostSetScannerChooser(chooser);
        EXPECT_EQ(ZEP_TwainSelectSource(), 0);
        EXPECT_EQ(engine_read().scanner.selected, "test:1");
    }
    // A chosen device that has gone: the scan fails and stages nothing new.
    engine().scanner.selected = "test:7";
    // Clears the staging picture first, so a width of 0 proves the failed scan staged nothing.
    ZEP_DeleteNewRGBA();
    EXPECT_EQ(ZEP_TwainAcquire(), 0);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
}

TEST_F(SaneTest, NoLibraryOrNoDeviceMeansNoScanner)
{
    ZEP_HostSetScannerLibraryPath("/nonexistent/libsane.so.1");
    EXPECT_EQ(ZEP_IsTwain(), 0);
    EXPECT_EQ(ZEP_TwainSelectSource(), 0);
    EXPECT_EQ(ZEP_TwainAcquire(), 0);
    ZEP_HostSetScannerLibraryPath(nullptr);
    // An empty dll.conf leaves SANE with no backends, and so with no devices at all.
    config.write("dll.conf", "\n");
    EXPECT_EQ(ZEP_IsTwain(), 0);
    EXPECT_EQ(ZEP_TwainSelectSource(), 0);
    EXPECT_EQ(ZEP_TwainAcquire(), 0);
    config.write("dll.conf", "test\n");
    // The scanner is found again once the test backend is listed, so the device list is not kept
    // from an earlier call.
    EXPECT_EQ(ZEP_IsTwain(), 1);
}

} // namespace

// SANE and its test backend keep memory past sane_exit: it is theirs, not the engine's. The
// backend is unloaded by then, so only full unwinding reaches a frame of SANE's that names those
// blocks; the backend's reader thread loses its buffers too.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane.so\nleak:start_thread\n"; }
