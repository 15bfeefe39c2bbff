// Screen capture (and the clipboard) against a real X server: the one DISPLAY names, or an
// Xvfb of our own on a free display number when none is set. Without Xvfb the tests that need
// a display are skipped.
#include "fixtures.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

// After the test framework: Xlib's macros (None, Status) would rename parts of it.
#include <X11/Xlib.h>

extern char** environ;

namespace {
pid_t g_xvfb = 0;
bool g_haveDisplay = false;
// Held open for the whole run: an X server resets (and refuses connections for a moment) each
// time its last client leaves.
Display* g_keepAlive = nullptr;

bool display_answers()
{
    Display* d = XOpenDisplay(nullptr);
    if (d)
        XCloseDisplay(d);
    return d != nullptr;
}

// Starts Xvfb on the first display number with neither a socket nor a lock file, and waits
// until it answers (it takes a moment to start).
void start_own_display()
{
    for (int n = 90; n < 200; ++n) {
        const std::string number = std::to_string(n);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + number) || std::filesystem::exists("/tmp/.X" + number + "-lock"))
            continue;
        const std::string name = ":" + number;
        const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "64x48x24", "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&g_xvfb, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            g_xvfb = 0;
            return;
        }
        setenv("DISPLAY", name.c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (display_answers())
                return;
            if (waitpid(g_xvfb, nullptr, WNOHANG) == g_xvfb) { // it gave up (the number was taken after all)
                g_xvfb = 0;
                break;
            }
        }
    }
}

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            start_own_display();
        g_keepAlive = XOpenDisplay(nullptr);
        g_haveDisplay = g_keepAlive != nullptr;
    }
    void TearDown() override
    {
        if (g_keepAlive)
            XCloseDisplay(g_keepAlive);
        if (g_xvfb > 0) {
            kill(g_xvfb, SIGTERM);
            waitpid(g_xvfb, nullptr, 0);
        }
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

class ScreenTest : public CurrentLayerTest {
protected:
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        if (!g_haveDisplay)
            GTEST_SKIP() << "no X display and no Xvfb to start one";
    }
};

// Paints two rectangles on the root window, where a capture reads them back.
void paint_screen_pattern()
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    GC gc = XCreateGC(d, root, 0, nullptr);
    XColor red{}, blue{};
    red.red = 65535;
    blue.blue = 65535;
    XAllocColor(d, DefaultColormap(d, screen), &red);
    XAllocColor(d, DefaultColormap(d, screen), &blue);
    XSetForeground(d, gc, red.pixel);
    XFillRectangle(d, root, gc, 0, 0, 10, 10);
    XSetForeground(d, gc, blue.pixel);
    XFillRectangle(d, root, gc, 20, 5, 8, 6);
    XFreeGC(d, gc);
    XSync(d, False);
    XCloseDisplay(d);
}

TEST_F(ScreenTest, CaptureReadsTheRootWindowOpaque)
{
    paint_screen_pattern();
    ASSERT_EQ(ZEP_ScreenCapture(), 1);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    XCloseDisplay(d);
    ASSERT_EQ(ZEP_GetNewRGBAWidth(), width);
    ASSERT_EQ(ZEP_GetNewRGBAHeight(), height);
    std::vector<uint8_t> staged(size_t(width) * height * 4);
    ZEP_GetNewRGBA32(staged.data());
    const auto at = [&](int x, int y) { return std::vector<uint8_t>(&staged[(size_t(y) * width + x) * 4], &staged[(size_t(y) * width + x) * 4 + 4]); };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(at(9, 9), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(at(20, 5), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(at(27, 10), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 0);
}

TEST_F(ScreenTest, CaptureIntoPastesAtTheCornerAndEmptiesTheStaging)
{
    paint_screen_pattern();
    ZEP_ClearLayer(kLayer, 0, 255, 0, 255);
    ASSERT_EQ(ZEP_ScreenCaptureInto(), 1);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
    const Rgba64Pixel corner = get_pixel(kLayer, 5, 5), box = get_pixel(kLayer, 21, 6);
    EXPECT_EQ(corner.c[0] >> 8, 255);
    EXPECT_EQ(corner.c[1] >> 8, 0);
    EXPECT_EQ(corner.c[3] >> 8, 255);
    EXPECT_EQ(box.c[2] >> 8, 255);
    EXPECT_EQ(box.c[0] >> 8, 0);
}

TEST_F(CurrentLayerTest, WithoutADisplayNothingIsCapturedOrPasted)
{
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":65000", 1); // no server answers there
    ZEP_ClearLayer(kLayer, 9, 9, 9, 255);
    EXPECT_EQ(ZEP_ScreenCapture(), 0);
    EXPECT_EQ(ZEP_ScreenCaptureInto(), 0);
    EXPECT_EQ(get_pixel(kLayer, 0, 0).c[0] >> 8, 9);
    setenv("DISPLAY", display.c_str(), 1);
}
} // namespace
