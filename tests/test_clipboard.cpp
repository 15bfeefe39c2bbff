// Screen capture (and the clipboard) against a real X server: the one DISPLAY names, or an
// Xvfb of our own when none is set. Without Xvfb the tests that need
// a display are skipped.
#include "fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "imaging/lib/decode.h"
#include "imaging/lib/image_writer.h"
#include "imaging/lib/png_codec.h"
#include "imaging/lib/read_image.h"
#include "platform/clipboard.h"

// After the test framework: Xlib's macros (None, Status) would rename parts of it.
#include <X11/Xlib.h>

extern char** environ;

namespace {
pid_t g_xvfb = 0;
bool g_haveDisplay = false;
// Held open for the whole run: an X server resets (and refuses connections for a moment) each
// time its last client leaves.
Display* g_keepAlive = nullptr;

// Starts Xvfb on a display number it picks itself: it writes the number to a pipe once it
// answers. Tests run in parallel processes, and two of them choosing "the first free number"
// could both end up talking to one server, taking each other's clipboard.
void start_own_display()
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "64x48x24", "-nolisten", "tcp", "-noreset", nullptr};
    if (posix_spawnp(&g_xvfb, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        g_xvfb = 0;
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (g_xvfb > 0 && poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (!number.empty())
        setenv("DISPLAY", (":" + number).c_str(), 1);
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
        stop_clipboard_owner();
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

// ---- The clipboard, with xclip as the other program ----

// Runs xclip on the CLIPBOARD selection; `input` (when open) becomes its standard input and
// `output` its standard output.
pid_t spawn_xclip(std::vector<const char*> args, int input, int output)
{
    args.insert(args.begin(), {"xclip", "-selection", "clipboard"});
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&files, input, 0);
    posix_spawn_file_actions_addopen(&files, output >= 0 ? 2 : 1, "/dev/null", O_WRONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&files, output, 1);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xclip", &files, nullptr, const_cast<char**>(args.data()), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// What xclip reads from the clipboard as `type`; empty when it found nothing.
std::vector<uint8_t> xclip_read(const char* type)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = spawn_xclip({"-o", "-t", type}, -1, out[1]);
    close(out[1]);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    close(out[0]);
    int status = 1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return status == 0 ? bytes : std::vector<uint8_t>{};
}

Window clipboard_owner()
{
    return XGetSelectionOwner(g_keepAlive, XInternAtom(g_keepAlive, "CLIPBOARD", False));
}

// xclip holding the clipboard with `bytes` as `type` until it has answered one request.
struct XclipOffer {
    pid_t pid = 0;
    XclipOffer(const std::vector<uint8_t>& bytes, const char* type)
    {
        const Window before = clipboard_owner();
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        pid = spawn_xclip({"-quiet", "-loops", "1", "-t", type, "-i"}, in[0], -1);
        close(in[0]);
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(in[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(in[1]);
        // It takes the selection once it has read everything.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline && (clipboard_owner() == before || clipboard_owner() == 0)) {
        }
    }
    ~XclipOffer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::vector<Rgba32Pixel> noise_picture(int32_t width, int32_t height, uint32_t seed)
{
    std::vector<Rgba32Pixel> p(size_t(width) * height);
    for (Rgba32Pixel& px : p)
        for (uint8_t& c : px.c)
            c = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return p;
}

std::vector<Rgba32Pixel> flat_picture(int32_t width, int32_t height, Rgba32Pixel colour)
{
    return std::vector<Rgba32Pixel>(size_t(width) * height, colour);
}

std::vector<uint8_t> png_of(std::vector<Rgba32Pixel>& picture, int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(encode_png(packed_image(picture.data(), width, height, 4), bytes));
    return bytes;
}

std::vector<Rgba32Pixel> decoded(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height)
{
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(decode_image(bytes, image, error)) << error;
    width = image.width;
    height = image.height;
    return image.pixels;
}

std::vector<Rgba32Pixel> staged_pixels()
{
    std::vector<Rgba32Pixel> p(size_t(ZEP_GetNewRGBAWidth()) * ZEP_GetNewRGBAHeight());
    ZEP_GetNewRGBA32(p.data());
    return p;
}

int32_t copy_to_clipboard(std::vector<Rgba32Pixel>& picture, int32_t width, int32_t height)
{
    return ZEP_RGBA32ToClipboardRect(picture.data(), 0, 0, width, height, 0);
}

bool same(const Rgba32Pixel& a, const Rgba32Pixel& b) { return std::memcmp(a.c, b.c, 4) == 0; }

class ClipboardTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ZEP_ClearClipEX2Cache();
    }
    // The bounding box of the layer's pixels with any alpha: x, y, width, height.
    static std::array<int32_t, 4> painted_box(int32_t layer)
    {
        int32_t x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (get_pixel(layer, x, y).c[3] != 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return x1 < 0 ? std::array<int32_t, 4>{0, 0, 0, 0} : std::array<int32_t, 4>{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

std::vector<Rgba32Pixel> with_alpha(std::vector<Rgba32Pixel> picture, uint8_t first, uint8_t others)
{
    for (Rgba32Pixel& p : picture)
        p.c[3] = others;
    picture[0].c[3] = first;
    return picture;
}

// The fourth bytes of a 32-bit BMP's pixels, as they travel.
std::vector<uint8_t> bmp_fourth_bytes(const std::vector<uint8_t>& bmp)
{
    std::vector<uint8_t> fourth;
    for (size_t i = 54 + 3; i < bmp.size(); i += 4)
        fourth.push_back(bmp[i]);
    return fourth;
}

// What the engine copies, another program reads byte for byte (as PNG, and as BMP with the same
// fourth bytes), with the alpha convention; read back, it returns as it was.
TEST_F(ClipboardTest, CopyTravelsWithTheAlphaConvention)
{
    const auto mixed = noise_picture(5, 3, 7);
    const auto opaque = flat_picture(5, 3, {{10, 20, 30, 255}}), clear = flat_picture(5, 3, {{10, 20, 30, 0}});
    const struct {
        const char* what;
        std::vector<Rgba32Pixel> picture, onClipboard, readBack;
    } cases[] = {
        {"opaque", opaque, with_alpha(opaque, 0, 0), opaque},
        {"transparent", clear, with_alpha(clear, 1, 0), with_alpha(clear, 1, 0)},
        {"mixed", mixed, mixed, mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = c.picture;
        ASSERT_EQ(copy_to_clipboard(host, 5, 3), 1);
        EXPECT_TRUE(std::equal(host.begin(), host.end(), c.picture.begin(), same)) << "the host's pixels stay";
        int32_t w = 0, h = 0;
        const auto png = decoded(xclip_read("image/png"), w, h);
        ASSERT_EQ(w, 5);
        ASSERT_EQ(h, 3);
        EXPECT_TRUE(std::equal(png.begin(), png.end(), c.onClipboard.begin(), same));
        std::vector<uint8_t> fourth;
        for (int32_t y = 2; y >= 0; --y)
            for (int32_t x = 0; x < 5; ++x)
                fourth.push_back(c.onClipboard[size_t(y) * 5 + x].c[3]);
        EXPECT_EQ(bmp_fourth_bytes(xclip_read("image/bmp")), fourth);
        ASSERT_EQ(ZEP_FromClipboard(), 1);
        const auto back = staged_pixels();
        ASSERT_EQ(back.size(), c.readBack.size());
        EXPECT_TRUE(std::equal(back.begin(), back.end(), c.readBack.begin(), same));
    }
}

// A plain layer copy travels as it stands; the rectangle copy takes its part from the top-left
// corner the two points span.
TEST_F(ClipboardTest, LayerCopiesReadBackThroughXclip)
{
    ZEP_ClearLayer(kLayer, 40, 50, 60, 255);
    put_pixel(kLayer, 3, 2, {{65280, 0, 0, 65535}});
    ASSERT_EQ(ZEP_ToClipboard(0), 1);
    int32_t w = 0, h = 0;
    auto whole = decoded(xclip_read("image/png"), w, h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_EQ(whole[0].c[3], 255) << "no alpha convention here";
    EXPECT_TRUE(same(whole[size_t(2) * kWidth + 3], {{255, 0, 0, 255}}));
    ASSERT_EQ(ZEP_ToClipboardRect(5, 4, 2, 1), 1);
    const auto part = decoded(xclip_read("image/png"), w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 3);
    EXPECT_TRUE(same(part[size_t(1) * 3 + 1], {{255, 0, 0, 0}})) << "opaque: alpha 0 on the clipboard";
    EXPECT_TRUE(same(part[0], {{40, 50, 60, 0}}));
}

// What another program offers, the engine pastes; large pictures come by INCR both ways.
TEST_F(ClipboardTest, PicturesFromXclipArePasted)
{
    auto small = noise_picture(6, 4, 3);
    for (Rgba32Pixel& p : small)
        p.c[3] = 255;
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    {
        XclipOffer offer(png_of(small, 6, 4), "image/png");
        ASSERT_EQ(ZEP_FromClipboardInto(10, 20, 0), 1);
    }
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0) << "the staging picture is emptied";
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const Rgba64Pixel p = get_pixel(kLayer, 10 + x, 20 + y);
            EXPECT_EQ(p.c[0] >> 8, small[size_t(y) * 6 + x].c[0]);
            EXPECT_EQ(p.c[3] >> 8, 255);
        }
    EXPECT_EQ(get_pixel(kLayer, 16, 20).c[3], 0);

    // Larger than one X request each way: 600 x 600 noise from xclip, 300 x 300 from the engine.
    auto large = noise_picture(600, 600, 11);
    {
        XclipOffer offer(png_of(large, 600, 600), "image/png");
        ASSERT_EQ(ZEP_FromClipboard(), 1);
    }
    auto staged = staged_pixels();
    ASSERT_EQ(staged.size(), large.size());
    EXPECT_TRUE(std::equal(staged.begin(), staged.end(), large.begin(), same));
    auto copied = noise_picture(300, 300, 5);
    ASSERT_EQ(copy_to_clipboard(copied, 300, 300), 1);
    const std::vector<uint8_t> bytes = xclip_read("image/png");
    EXPECT_GT(bytes.size(), size_t(256 * 1024));
    int32_t w = 0, h = 0;
    const auto back = decoded(bytes, w, h);
    ASSERT_EQ(back.size(), copied.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), copied.begin(), same));
}

// Offers the engine must refuse: a picture announcing an absurd size, bytes of another format
// under the PNG type. Nothing is staged and the staging picture stays as it was.
TEST_F(ClipboardTest, UnreadableOffersAreRefused)
{
    auto kept = flat_picture(2, 2, {{1, 2, 3, 255}});
    ASSERT_EQ(copy_to_clipboard(kept, 2, 2), 1);
    ASSERT_EQ(ZEP_FromClipboard(), 1);
    auto header = flat_picture(1, 1, {{0, 0, 0, 255}});
    std::vector<uint8_t> huge = png_of(header, 1, 1);
    // IHDR width and height (bytes 16..23) set to 70000 x 70000.
    for (int k : {16, 20}) {
        huge[k] = 0, huge[k + 1] = 1, huge[k + 2] = 0x11, huge[k + 3] = 0x70;
    }
    std::vector<uint8_t> notPng = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    for (const auto* bytes : {&huge, &notPng}) {
        XclipOffer offer(*bytes, "image/png");
        EXPECT_EQ(ZEP_FromClipboard(), 0);
        EXPECT_EQ(ZEP_GetNewRGBAWidth(), 2);
    }
}

// The transformed paste: the larger side scaled to the size, quarter turns swapping sides,
// 36000 hundredths not turning; the cache keeps the result under its three keys.
TEST_F(ClipboardTest, TransformedPasteScalesTurnsAndClips)
{
    auto wide = flat_picture(300, 100, {{200, 0, 0, 255}});
    ASSERT_EQ(copy_to_clipboard(wide, 300, 100), 1);
    const struct {
        int32_t size, angle, smooth;
        int32_t cachedWidth, cachedHeight;
        std::array<int32_t, 4> box; // on the 64 x 48 canvas, pasted at (0, 0)
    } cases[] = {
        {150, 0, 0, 150, 50, {0, 0, 64, 48}},
        {60, 0, 1, 60, 20, {0, 0, 60, 20}},
        {60, 36000, 0, 60, 20, {0, 0, 60, 20}},
        {60, 9000, 0, 20, 60, {0, 0, 20, 48}},
        {60, -9000, 1, 20, 60, {0, 0, 20, 48}},
        {300, 0, 0, 300, 100, {0, 0, 64, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.angle);
        ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
        ZEP_FromClipboardIntoEX2(0, 0, c.size, c.angle, 0, c.smooth, 256, 0, 0);
        const ClipboardPasteCache& cache = engine_read().exports.clipCache;
        EXPECT_EQ(cache.width, c.cachedWidth);
        EXPECT_EQ(cache.height, c.cachedHeight);
        EXPECT_EQ(painted_box(kLayer), c.box);
        EXPECT_EQ(get_pixel(kLayer, 5, 5).c[0] >> 8, 200);
        EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
    }
    // Entirely left of or below the canvas: nothing changes.
    for (const auto& [x, y] : {std::pair{-60, 0}, std::pair{0, 48}, std::pair{64, 0}}) {
        ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
        ZEP_FromClipboardIntoEX2(x, y, 60, 0, 0, 0, 256, 0, 0);
        EXPECT_EQ(painted_box(kLayer), (std::array<int32_t, 4>{0, 0, 0, 0}));
    }
    // Centred and cut at the left and top edges.
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    ZEP_FromClipboardIntoEX2(10, 5, 60, 0, 1, 0, 256, 0, 0);
    EXPECT_EQ(painted_box(kLayer), (std::array<int32_t, 4>{0, 0, 40, 15}));
}

// A repeat with the same size, angle and smooth flag takes the cached picture, not the
// clipboard, which meanwhile holds another; a new key or a cleared cache reads it.
TEST_F(ClipboardTest, CacheSparesASecondClipboardRead)
{
    auto red = flat_picture(8, 8, {{255, 0, 0, 255}}), blue = flat_picture(8, 8, {{0, 0, 255, 255}});
    ASSERT_EQ(copy_to_clipboard(red, 8, 8), 1);
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    ZEP_FromClipboardIntoEX2(0, 0, 4, 0, 0, 0, 256, 0, 0);
    ASSERT_EQ(copy_to_clipboard(blue, 8, 8), 1);
    ZEP_FromClipboardIntoEX2(10, 0, 4, 0, 0, 0, 256, 0, 0);
    EXPECT_EQ(get_pixel(kLayer, 11, 1).c[0] >> 8, 255) << "the cached red";
    ZEP_FromClipboardIntoEX2(20, 0, 4, 0, 0, 1, 256, 0, 0);
    EXPECT_EQ(get_pixel(kLayer, 21, 1).c[2] >> 8, 255) << "another smooth flag reads the clipboard";
    ASSERT_EQ(copy_to_clipboard(red, 8, 8), 1);
    ZEP_ClearClipEX2Cache();
    ZEP_FromClipboardIntoEX2(30, 0, 4, 0, 0, 1, 256, 0, 0);
    EXPECT_EQ(get_pixel(kLayer, 31, 1).c[0] >> 8, 255) << "a cleared cache reads the clipboard";
}

// The warped paste takes exactly the size asked for; into the paint layer it merges as "Alpha
// Normal" and opens the paint layer's extents to the whole canvas.
TEST_F(ClipboardTest, WarpedPasteAndThePaintLayer)
{
    auto green = flat_picture(10, 10, {{0, 255, 0, 255}});
    ASSERT_EQ(copy_to_clipboard(green, 10, 10), 1);
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    EXPECT_EQ(ZEP_FromClipboardWarpSize(2, 3, 20, 5, 1, 256, 0, 0), 0);
    EXPECT_EQ(painted_box(kLayer), (std::array<int32_t, 4>{2, 3, 20, 5}));
    EXPECT_EQ(get_pixel(kLayer, 10, 5).c[1] >> 8, 255);
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    EXPECT_EQ(ZEP_FromClipboardWarpSize(60, 40, 0, -3, 0, 256, 0, 0), 0);
    EXPECT_EQ(painted_box(kLayer), (std::array<int32_t, 4>{60, 40, 1, 1})) << "sides of at least 1";

    ZEP_CreatePaintLayer(100, 255, nullptr);
    ASSERT_TRUE(engine_read().layers.paint.pixels);
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    ZEP_FromClipboardIntoEX2(4, 4, 10, 0, 0, 0, 256, 1, 0);
    const LayerSlot& paint = engine_read().layers.paint;
    EXPECT_EQ(paint.pixels[size_t(5) * kWidth + 5].c[1] >> 8, 255);
    const std::array<int32_t, 4> extents{paint.left, paint.top, paint.right, paint.bottom};
    EXPECT_EQ(extents, (std::array<int32_t, 4>{0, 0, kWidth, kHeight}));
    EXPECT_EQ(painted_box(kLayer), (std::array<int32_t, 4>{0, 0, 0, 0})) << "the layer is not touched";
}

// Flips read the clipboard's picture and offer it back turned over.
TEST_F(ClipboardTest, FlipTurnsTheClipboardPictureOver)
{
    auto picture = noise_picture(3, 2, 9);
    for (Rgba32Pixel& p : picture)
        p.c[3] = 128;
    ASSERT_EQ(copy_to_clipboard(picture, 3, 2), 1);
    ASSERT_EQ(ZEP_ClipboardFlip(1), 1);
    ASSERT_EQ(ZEP_FromClipboard(), 1);
    auto flipped = staged_pixels();
    EXPECT_TRUE(same(flipped[0], picture[2]));
    EXPECT_TRUE(same(flipped[5], picture[3]));
    ASSERT_EQ(ZEP_ClipboardFlip(0), 1);
    ASSERT_EQ(ZEP_FromClipboard(), 1);
    flipped = staged_pixels();
    EXPECT_TRUE(same(flipped[0], picture[5]));
}

// Brush pictures: fitted into the square and centred; the shape takes darkness from an opaque
// picture, so black becomes 255 and white 0.
TEST_F(ClipboardTest, BrushAndShapePictures)
{
    TempDir dir;
    std::vector<Rgba32Pixel> picture = flat_picture(30, 10, {{255, 255, 255, 255}});
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 15; ++x)
            picture[size_t(y) * 30 + x] = {{0, 0, 0, 255}};
    ASSERT_EQ(copy_to_clipboard(picture, 30, 10), 1);
    const std::string brush = dir.file("brush.png"), shape = dir.file("shape.png");
    ASSERT_EQ(ZEP_FromClipboardToImageBrushFile(brush.c_str(), 15), 1);
    RgbaImage read;
    ASSERT_TRUE(read_image_rgba(brush.c_str(), read));
    ASSERT_EQ(read.width, 15);
    ASSERT_EQ(read.height, 15);
    EXPECT_EQ(read.pixels[0].c[3], 0) << "above the fitted 15 x 5 picture";
    EXPECT_TRUE(same(read.pixels[size_t(7) * 15 + 2], {{0, 0, 0, 255}}));
    EXPECT_TRUE(same(read.pixels[size_t(7) * 15 + 12], {{255, 255, 255, 255}}));
    EXPECT_EQ(ZEP_GetDPIFromFile(brush.c_str()), 300);

    ASSERT_EQ(ZEP_FromClipboardToShapeFile(shape.c_str(), 30, 0), 1);
    ASSERT_TRUE(read_image_rgba(shape.c_str(), read));
    ASSERT_EQ(read.width, 30);
    EXPECT_TRUE(same(read.pixels[size_t(15) * 30 + 2], {{255, 255, 255, 255}})) << "black areas become white";
    EXPECT_TRUE(same(read.pixels[size_t(15) * 30 + 27], {{0, 0, 0, 255}})) << "white areas black";

    ASSERT_EQ(ZEP_FromClipboardToImageBrush(20), 1);
    EXPECT_EQ(engine_read().imageBrush.source.width, 20);
    EXPECT_EQ(ZEP_FromClipboardToImageBrush(0), 0);
}

// "Clip Fill" lays the clipboard's picture, scaled, from the top-left corner over and over.
TEST_F(ClipboardTest, ClipFillTilesTheScaledPicture)
{
    std::vector<Rgba32Pixel> picture = flat_picture(8, 8, {{0, 0, 255, 255}});
    for (int32_t x = 0; x < 8; ++x)
        picture[x] = {{255, 0, 0, 255}};
    ASSERT_EQ(copy_to_clipboard(picture, 8, 8), 1);
    ZEP_ClearLayer(kLayer, 0, 0, 0, 255);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    // 200 tenths: 200 % of 8, a 16-pixel tile; full opacity, "Normal".
    ASSERT_EQ(ZEP_IPLImageProcess(0, "Clip Fill", 1, 2000, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 1);
    for (int32_t y : {0, 16, 32})
        EXPECT_GT(get_pixel(kLayer, 40, y).c[0] >> 8, 200) << y;
    EXPECT_EQ(get_pixel(kLayer, 40, 10).c[2] >> 8, 255);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
}

// Without a display the clipboard is the engine's own, with the same behaviour for this host.
TEST_F(CurrentLayerTest, WithoutADisplayTheClipboardIsInProcess)
{
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":65000", 1);
    auto opaque = flat_picture(4, 4, {{9, 8, 7, 255}});
    EXPECT_EQ(copy_to_clipboard(opaque, 4, 4), 1);
    ClipboardForm form;
    ASSERT_TRUE(read_clipboard({"image/bmp"}, form));
    EXPECT_EQ(bmp_fourth_bytes(form.bytes), std::vector<uint8_t>(16, 0));
    ZEP_ClearLayer(kLayer, 0, 0, 0, 0);
    EXPECT_EQ(ZEP_FromClipboardInto(1, 1, 0), 1);
    EXPECT_EQ(get_pixel(kLayer, 4, 4).c[3] >> 8, 255);
    stop_clipboard_owner();
    EXPECT_EQ(ZEP_FromClipboard(), 0) << "forgotten at teardown";
    setenv("DISPLAY", display.c_str(), 1);
}

// Without a canvas nothing is pasted and nothing is copied; no export touches missing buffers.
TEST(ClipboardWithoutCanvas, DoesNothing)
{
    auto picture = flat_picture(4, 4, {{1, 1, 1, 255}});
    copy_to_clipboard(picture, 4, 4);
    EXPECT_EQ(ZEP_ToClipboard(1), 0);
    EXPECT_EQ(ZEP_ToClipboardRect(0, 0, 4, 4), 0);
    EXPECT_EQ(ZEP_FromClipboardInto(0, 0, 1), 0);
    ZEP_FromClipboardIntoEX2(0, 0, 4, 4500, 1, 1, 256, 1, 1);
    ZEP_FromClipboardWarpSize(0, 0, 4, 4, 1, 256, 1, 1);
    EXPECT_EQ(ZEP_FromClipboard(), 1) << "the clipboard itself needs no canvas";
}

// The owner ends on request (as at unload): the selection is given up, and the next copy
// starts a new owner.
TEST_F(ClipboardTest, OwnerEndsAndStartsAgain)
{
    auto picture = flat_picture(2, 2, {{5, 5, 5, 128}});
    ASSERT_EQ(copy_to_clipboard(picture, 2, 2), 1);
    stop_clipboard_owner();
    EXPECT_EQ(clipboard_owner(), Window(0));
    EXPECT_TRUE(xclip_read("image/png").empty());
    ASSERT_EQ(copy_to_clipboard(picture, 2, 2), 1);
    EXPECT_FALSE(xclip_read("image/png").empty());
}

// At the end of the process (the library's teardown) the owner ends by itself: the exit
// neither hangs nor fails, and the selection is given up.
TEST_F(ClipboardTest, OwnerEndsAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto picture = flat_picture(2, 2, {{1, 2, 3, 4}});
            std::exit(copy_to_clipboard(picture, 2, 2) == 1 && !xclip_read("image/png").empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(clipboard_owner(), Window(0));
}
} // namespace
