// The Lua filter host and the paint-script recorder, on real Lua 5.1.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures.h"

namespace {
// One message box as the host handler received it, kept as copies of its text and caption.
struct Box {
    std::string text, caption;
};
// Every box shown since the last clear; SetUp and run_path empty it, so a test's checks see only
// the boxes of the run just made.
std::vector<Box> g_boxes;
// Installed as the host's message-box handler in SetUp; both C strings are copied into
// std::string, so they outlive the call.
void ZEP_API catch_box(const char* text, const char* caption) { g_boxes.push_back({text, caption}); }

// Reads the whole file in binary mode, so the CRLF line ends of the recording reach the
// comparisons byte for byte.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Four 8-bit channels, compared as a whole through the defaulted ==.
struct Bytes {
    uint8_t c[4];
    bool operator==(const Bytes&) const = default;
};
// Prints the channels as numbers. A uint8_t sent to a stream on its own prints as a character,
// which would make gtest failure messages unreadable.
std::ostream& operator<<(std::ostream& os, const Bytes& b)
{
    return os << '(' << int(b.c[0]) << ", " << int(b.c[1]) << ", " << int(b.c[2]) << ", " << int(b.c[3]) << ')';
}

// A canvas whose current layer holds a pattern with every byte value, the working buffers
// filled from it, and a scratch folder for scripts and the recording.
class ScriptTest : public CurrentLayerTest {
protected:
    // The mkdtemp folder, also given to the engine as its start directory; TearDown removes it
    // with everything written inside.
    std::filesystem::path dir_;
    // The picture SetUp loaded, kept so reset_layer can restore it and tests can compare against
    // it.
    std::vector<uint8_t> original_;

    // The layer and the source buffer back to the starting picture.
    void reset_layer()
    {
        // The row stride is kWidth * 4 bytes because the picture is tightly packed RGBA32.
        ZEP_LoadRGBA32(original_.data(), kWidth * 4, 0);
        ZEP_IPLUpdateSrcBuffer32();
    }

    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal; a null return stops SetUp through the assertion.
        char tmpl[] = "/tmp/zepscript-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // recording() reads the recorder's output from this subfolder of the start directory.
        std::filesystem::create_directory(dir_ / "scripts");
        ZEP_SetStartDir(dir_.c_str());
        std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
        // i * 7 alone repeats every 256 bytes and runs through all byte values, because 7 is odd.
        // i / 251 adds one every 251 bytes, so the pattern drifts against that period: byte 0 is
        // 0, byte 251 is (1757 + 1) mod 256 = 222.
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = uint8_t(i * 7 + i / 251);
        // Fixed pixels the tests read back: (1, 1) is the starting destination pixel of the setter
        // cases, (2, 2) is opaque pure red for the HSV and HSL getters, and (3, 3) is opaque mid
        // grey, whose hue get_hsv reports as -1.
        set_picture_pixel(picture, 1, 1, {{10, 20, 30, 40}});
        set_picture_pixel(picture, 2, 2, {{255, 0, 0, 255}});
        set_picture_pixel(picture, 3, 3, {{128, 128, 128, 255}});
        ZEP_LoadRGBA32(picture.data(), kWidth * 4, 0);
        // Both buffers are allocated only after the picture is in the layer.
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
        original_ = picture;
        g_boxes.clear();
        // Every message box of the runs goes to catch_box instead of the host.
        ZEP_HostSetMessageBoxHandler(catch_box);
        // Cleared so that a test reading ZEP_GetLastError sees only what its own runs left.
        ZEP_SetLastError("");
    }

    void TearDown() override
    {
        // The handler is unhooked, and both Lua limits go back to 0, so a limit one test sets
        // doesn't reach the next.
        ZEP_HostSetMessageBoxHandler(nullptr);
        ZEP_SetLuaLimits(0, 0);
        std::filesystem::remove_all(dir_);
        CurrentLayerTest::TearDown();
    }

    // Row-major, four bytes per pixel: pixel (2, 2) starts at byte (2 * kWidth + 2) * 4.
    static void set_picture_pixel(std::vector<uint8_t>& picture, int x, int y, Bytes b)
    {
        std::memcpy(&picture[(size_t(y) * kWidth + x) * 4], b.c, 4);
    }

    std::string write_script(const std::string& text, const char* name = "filter.lua")
    {
        const auto path = dir_ / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it runs. Binary mode keeps bytes such as "\x1b" unchanged, and an earlier script of the
        // same name is replaced.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    void run_path(const char* path, int32_t slider1 = 0, int32_t style2 = 0, uint8_t flag1 = 0)
    {
        g_boxes.clear();
        // The 7 reaches the script as variantVal. slider1 is the first of six slider words, style2
        // follows one zero word, and flag1 comes right after it, as GettersGlobalsAndUtilities
        // shows through its assertions.
        ZEP_LuaFilterRun(path, 7, slider1, 0, 0, 0, 0, 0, 0, style2, flag1, 0, 0, 0, 0, 0);
    }

    void run(const std::string& text)
    {
        // Every call reuses filter.lua, which is why error texts are searched for "filter.lua:".
        const std::string path = write_script(text);
        run_path(path.c_str());
    }

    // The script ran to its end without a message box.
    void expect_clean_run(const std::string& text)
    {
        run(text);
        EXPECT_TRUE(g_boxes.empty()) << text << "\n -> " << (g_boxes.empty() ? "" : g_boxes[0].text);
    }

    // The one error box of a failed run, its text also in the last error.
    std::string error_of(const std::string& text)
    {
        run(text);
        // A failed run must raise exactly one box. The empty return lets a caller's find fail
        // without indexing an empty vector.
        EXPECT_EQ(g_boxes.size(), 1u) << text;
        if (g_boxes.empty())
            return "";
        EXPECT_EQ(g_boxes[0].caption, "Lua Script Error");
        // The last error holds the caption, ": " and the text, cut to 511 characters. After the
        // 18-character prefix, a 1023-character message keeps only its first 493 characters there.
        EXPECT_EQ(std::string(ZEP_GetLastError()), ("Lua Script Error: " + g_boxes[0].text).substr(0, 511));
        // A failed run also leaves the recorder's file closed.
        EXPECT_EQ(engine().recorder.file, nullptr);
        return g_boxes[0].text;
    }

    static Bytes buffer_pixel(const IplBuffer& buffer, int x, int y)
    {
        Bytes b;
        // Reads at the canvas stride, so the buffer must be as wide as the canvas.
        std::memcpy(b.c, buffer.data + (size_t(y) * kWidth + x) * 4, 4);
        return b;
    }
    static Bytes layer_pixel(int x, int y)
    {
        const Rgba64Pixel p = get_pixel(kLayer, x, y);
        // Layer channels are 16-bit; shifting right by 8 keeps the high byte, so 0xFFFF gives 255
        // and 0x2800 gives 40.
        return {{uint8_t(p.c[0] >> 8), uint8_t(p.c[1] >> 8), uint8_t(p.c[2] >> 8), uint8_t(p.c[3] >> 8)}};
    }
    static std::vector<uint8_t> layer_bytes()
    {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        ZEP_GetRGBA32(out.data(), kWidth * 4);
        return out;
    }
    std::string recording() const { return read_file(dir_ / "scripts" / "luapaint.srp"); }
};

// ---- Pixel API ----

struct SetterCase {
    const char* line;
    Bytes expected; // pixel (1, 1) of the destination buffer, which starts as (10, 20, 30, 40)
};

TEST_F(ScriptTest, SettersWriteTheDestinationBytes)
{
    // Setters scale by 255 and truncate: 0.999 gives 254.745 and lands as 254, and 0.5 gives 127.
    // Values past the ends clamp, NaN gives 0 and the infinities clamp. The string '0.5' counts as
    // a number, while {} and nil give 0. Coordinates truncate (1.9 and 1.99 both reach pixel 1),
    // and writes off the 64 x 48 canvas or at NaN are dropped. Alpha stays 40 unless a setter
    // writes it.
    const SetterCase cases[] = {
        {"set_rgb(1, 1, 1.2, -0.5, 0.999)", {{255, 0, 254, 40}}},
        {"set_rgb(1, 1, 0/0, 1/0, -1/0)", {{0, 255, 0, 40}}},
        {"set_rgb(1, 1, '0.5', {}, nil)", {{127, 0, 0, 40}}},
        {"set_value(1, 1, 0.5)", {{127, 127, 127, 40}}},
        {"set_alpha(1, 1, 1)", {{10, 20, 30, 255}}},
        {"set_rgba(1.9, 1.99, 0, 0.2, 0.4, 0.6)", {{0, 51, 102, 153}}},
        {"set_rgba(1, 1, get_rgba(1, 1))", {{10, 20, 30, 40}}},
        {"set_hsv(1, 1, 400, 1, 1)", {{255, 0, 4, 40}}},
        {"set_hsv(1, 1, 0/0, 2, 0.5)", {{127, 0, 0, 40}}},
        {"set_hsl(1, 1, 0, 1, 0.5)", {{255, 0, 0, 40}}},
        {"set_lab(1, 1, 100, 0, 0)", {{255, 255, 254, 40}}},
        {"set_lab(1, 1, 0/0, 1e300, -1/0)", {{0, 0, 0, 40}}},
        {"set_cmyk(1, 1, 1, 0, 0, 0)", {{0, 255, 255, 40}}},
        {"set_cmyk(1, 1, 0, 0, 0, -1)", {{255, 255, 255, 40}}}, // 510 before the clamp
        {"set_rgb(64, 1, 1, 1, 1) set_rgb(1, -1, 1, 1, 1) set_rgb(0/0, 1, 1, 1, 1) set_rgb(1, 1e300, 1, 1, 1)",
         {{10, 20, 30, 40}}},
        {"set_rgb(1, 1, 1, 1, 1) single_buffer(true) set_rgb(1, 1, 0, 0, 0) single_buffer(false)", {{0, 0, 0, 40}}},
    };
    for (const auto& c : cases) {
        expect_clean_run(c.line);
        // Each case must show in the destination buffer and also in the layer after the run.
        EXPECT_EQ(buffer_pixel(engine().ipl.destination32, 1, 1), c.expected) << c.line;
        EXPECT_EQ(layer_pixel(1, 1), c.expected) << c.line;
        // Restores the layer and source, so the next case starts again from (10, 20, 30, 40).
        reset_layer();
    }
}

// Each line is a Lua assertion about what the getters, globals and utilities give.
TEST_F(ScriptTest, GettersGlobalsAndUtilities)
{
    // A 16-bit tool colour: get_color reports 65535 as 1 and 32768 as 128/255, as the assertion
    // below expects.
    engine().tool.color = {{65535, 0, 32768, 0}};
    engine().tool.colorBanks[1][2] = 65535; // bank 2's channel 1
    // get_value of red (255, 0, 0) is 1/3. Getters off the canvas or at NaN give zeros, so
    // get_cmyk there reports k 1. Bit functions work on 32-bit integers: 2^32 + 5 wraps to 5, a
    // shift of 33 acts as 1, -1.9 truncates to -1, and NaN, 1e300 and infinity read as 0. get_rgb
    // doesn't see a set_rgb on the same pixel until single_buffer(true).
    const char* lines[] = {
        "assert(get_value(2, 2) == 1/3)",
        "local r, g, b, a = get_rgba(1, 1) assert(r == 10/255 and g == 20/255 and b == 30/255 and a == 40/255)",
        "assert(get_alpha(1, 1) == 40/255)",
        "local h, s, v = get_hsv(3, 3) assert(h == -1 and s == 0 and v == 128/255)",
        "local h, s, v = get_hsv(2, 2) assert(h == 0 and s == 1 and v == 1)",
        "local h, s, l = get_hsl(2, 2) assert(h == 0 and s == 1 and l == 0.5)",
        "local L = get_lab(-1, 0) assert(L == 0)",
        "local h, s, v = get_hsv(64, 0) assert(h == -1 and s == 0 and v == 0)",
        "local c, m, y, k = get_cmyk(0/0, 0) assert(c == 0 and m == 0 and y == 0 and k == 1)",
        "local r, g, b = get_rgb(1e300, -1e300) assert(r == 0 and g == 0 and b == 0)",
        "local r, g, b = get_color() assert(r == 1 and g == 0 and b == 128/255)",
        "local r, g, b = get_color3() assert(r == 0 and g == 1 and b == 0)",
        "assert(bit_shfr(-8, 1) == -4 and bit_shfl(1, 33) == 2 and bit_shfl(1, 31) == -2^31)",
        "assert(bit_and(2^32 + 5, 7) == 5 and bit_not(0) == -1 and bit_or(0/0, 1) == 1)",
        "assert(bit_xor(-1, 2^31) == 2^31 - 1 and bit_and(-1.9, 255) == 255 and bit_or(1e300, 1/0) == 0)",
        "assert(width == 64 and height == 48 and bound_x0 == 0 and bound_y0 == 0)",
        "assert(bound_x1 == 63 and bound_y1 == 47 and MERGE_NORMAL == 0 and MERGE_SILHOUETTE == 30)",
        "assert(variantVal == 7 and sliderVal1 == 0.5 and styleVal1 == 1 and styleVal2 == 3)",
        "assert(flagVal1 == true and flagVal2 == false)",
        "set_rgb(1, 1, 1, 1, 1) assert(get_rgb(1, 1) == 10/255)",
        "single_buffer(true) set_rgb(1, 1, 1, 1, 1) assert(get_rgb(1, 1) == 1)",
        "set_mask(1, 1, 1.5) assert(get_mask(1, 1) == 32766/65535)",
        "set_mask(2, 1, -1/65535) set_mask(3, 1, 0/0) assert(get_mask(2, 1) == 1 and get_mask(3, 1) == 0)",
        "set_mask(1e300, 0, 1) assert(get_mask(-1, 0) == 0)",
        "progress(0.5) assert(is_escape() == 0)",
    };
    for (const char* line : lines) {
        const std::string path = write_script(line);
        // Slider word 500, style words 0 and 2, and flag 1 come out as sliderVal1 0.5, styleVal1
        // 1, styleVal2 3 and flagVal1 true.
        ZEP_LuaFilterRun(path.c_str(), 7, 500, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0);
        EXPECT_TRUE(g_boxes.empty()) << line << "\n -> " << (g_boxes.empty() ? "" : g_boxes[0].text);
        g_boxes.clear();
    }
    // Index kWidth + 1 is pixel (1, 1), where set_mask(1, 1, 1.5) stored 32766; the selection
    // keeps what a script wrote after its run ends.
    EXPECT_EQ(engine().selection.plane[kWidth + 1], 32766);
}

TEST_F(ScriptTest, EscapeIsReadOnceAndMessageBoxesReachTheHost)
{
    // The escape is posted before the run. The first is_escape returns 1 and consumes it, so the
    // second returns 0.
    ZEP_HostPostEscape();
    expect_clean_run("assert(is_escape() == 1) assert(is_escape() == 0)");
    // message_box turns a nil text into an empty string and a number caption into its digits.
    run("message_box('hello', 'caption') message_box(nil, 3)");
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, "hello");
    EXPECT_EQ(g_boxes[0].caption, "caption");
    EXPECT_EQ(g_boxes[1].text, "");
    EXPECT_EQ(g_boxes[1].caption, "3");
}

// Copying every pixel through the getters keeps every byte value (a getter multiplying by
// 1/255 would bring some back one lower).
TEST_F(ScriptTest, CopyThroughGettersKeepsEveryByte)
{
    const std::vector<uint8_t> before = layer_bytes();
    // Each pixel is first cleared to zero, so matching bytes afterwards must come from the
    // get_rgba copy and not from a pixel left untouched.
    expect_clean_run("for y = bound_y0, bound_y1 do for x = bound_x0, bound_x1 do\n"
                     "  set_rgba(x, y, 0, 0, 0, 0) set_rgba(x, y, get_rgba(x, y))\n"
                     "end end");
    EXPECT_EQ(layer_bytes(), before);
    EXPECT_EQ(std::memcmp(engine().ipl.destination32.data, before.data(), before.size()), 0);
}

TEST_F(ScriptTest, FlushLoadsTheLayerAndRefreshesTheSource)
{
    // get_rgb reads 1 right after flush, while without flush the same read gives 10/255 (see
    // GettersGlobalsAndUtilities).
    expect_clean_run("set_rgb(1, 1, 1, 1, 1) flush() assert(get_rgb(1, 1) == 1)");
    // Alpha stays 40 because set_rgb writes only colour.
    EXPECT_EQ(layer_pixel(1, 1), (Bytes{{255, 255, 255, 40}}));
}

// The merge stays in the layer at the end of the run, later setters draw over it, and odd
// modes and opacities merge as Normal at a safe strength.
TEST_F(ScriptTest, MergeKeepsItsResult)
{
    // Pixel (1, 1) becomes opaque red through the merge. Pixel (2, 2), already opaque red, gets
    // alpha 0.5 × 255 = 127.5 → 127 written after the merge, and keeps it.
    expect_clean_run("set_rgba(1, 1, 1, 0, 0, 1) merge(MERGE_NORMAL, 1) set_alpha(2, 2, 0.5)");
    EXPECT_EQ(layer_pixel(1, 1), (Bytes{{255, 0, 0, 255}}));
    EXPECT_EQ(layer_pixel(2, 2), (Bytes{{255, 0, 0, 127}}));

    // A fraction merges at almost nothing: the layer keeps the pixel (not the unmerged buffer).
    reset_layer();
    // Black merged at 0.5 leaves the (128, 128, 128) pixel within one step.
    expect_clean_run("set_rgba(3, 3, 0, 0, 0, 1) merge(MERGE_NORMAL, 0.5)");
    const Bytes grey = layer_pixel(3, 3);
    EXPECT_NEAR(grey.c[0], 128, 1);
    EXPECT_EQ(grey.c[3], 255);

    // Unknown modes merge as Normal; a negative opacity as a fraction does.
    const auto merged = [&](const std::string& mode, const char* opacity) {
        reset_layer();
        expect_clean_run("set_rgba(4, 4, 0.2, 0.4, 0.6, 0.5) merge(" + mode + ", " + opacity + ")");
        return layer_bytes();
    };
    const std::vector<uint8_t> normal = merged("MERGE_NORMAL", "7");
    // Opacity 7 must still change the layer; otherwise every comparison with it below would pass
    // without testing anything.
    EXPECT_NE(normal, original_);
    // Out-of-range, fractional, negative, NaN and huge mode numbers all give the Normal result.
    for (const char* mode : {"31", "31.5", "-0.5", "-5", "55", "0/0", "1e300"})
        EXPECT_EQ(merged(mode, "7"), normal) << mode;
    // A fractional mode is truncated, the last alpha mode included.
    const std::vector<uint8_t> last = merged("54", "7");
    // 54 is a mode of its own, and 54.5 truncates to it.
    EXPECT_NE(last, normal);
    EXPECT_EQ(merged("54.5", "7"), last);
    // A negative opacity gives the same layer as 0.5.
    EXPECT_EQ(merged("MERGE_NORMAL", "-3"), merged("MERGE_NORMAL", "0.5"));
}

TEST_F(ScriptTest, WithoutCurrentLayerOrBuffersNothingIsLoaded)
{
    const std::string path = write_script("set_rgb(1, 1, 1, 1, 1) flush() merge(0, 1) set_rgb(2, 2, 1, 1, 1)");
    // First state: no current layer at all. The script still runs with no box.
    ZEP_DeleteLayer(kLayer);
    run_path(path.c_str());
    EXPECT_TRUE(g_boxes.empty());

    ZEP_CreateLayer(kLayer, kWidth, kHeight);
    ZEP_SetLayer(kLayer);
    const std::vector<uint8_t> before = layer_bytes();
    // Second state: the canvas is one column wider than the buffers SetUp allocated.
    ZEP_NewSize(&owner_, kWidth + 1, kHeight, kMaxBrush, 0); // the buffers no longer fit
    run_path(path.c_str());
    // The size goes back before layer_bytes, which reads at the kWidth stride.
    ZEP_NewSize(&owner_, kWidth, kHeight, kMaxBrush, 0);
    EXPECT_EQ(layer_bytes(), before);
    EXPECT_TRUE(g_boxes.empty());
}

// ---- Errors and runaway scripts ----

TEST_F(ScriptTest, ErrorsAreReportedAndLoseNothing)
{
    const std::vector<uint8_t> before = layer_bytes();
    // A syntax error is reported with the chunk name and line, and the layer keeps its bytes.
    EXPECT_NE(error_of("x = = 1").find("filter.lua:1:"), std::string::npos);
    EXPECT_EQ(layer_bytes(), before);

    // Non-string error objects are reported by their type. error(42, 0) uses level 0, so no
    // position is prefixed. os.exit raises an error, and a 5000-character message is cut to 1023.
    EXPECT_EQ(error_of("error({})"), "(error object is a table value)");
    EXPECT_EQ(error_of("error()"), "(error object is a nil value)");
    EXPECT_EQ(error_of("error(42, 0)"), "42");
    EXPECT_EQ(error_of("error(true)"), "(error object is a boolean value)");
    EXPECT_NE(error_of("os.exit(3)").find("os.exit is not available"), std::string::npos);
    EXPECT_EQ(error_of("error(string.rep('x', 5000), 0)"), std::string(1023, 'x'));
    EXPECT_EQ(layer_bytes(), before);

    // What flush loaded stays; the recording is closed without its closing record.
    const std::string text = error_of("paint_open(1) set_rgb(1, 1, 1, 1, 1) flush() set_rgb(2, 2, 0, 0, 0) error('boom')");
    EXPECT_NE(text.find("boom"), std::string::npos);
    EXPECT_EQ(layer_pixel(1, 1), (Bytes{{255, 255, 255, 40}}));
    EXPECT_EQ(layer_pixel(2, 2), (Bytes{{255, 0, 0, 255}}));
    EXPECT_EQ(recording(), "1554\r\nDescription\r\n1\r\n \r\nRandomSeed\r\n1\r\n");
}

TEST_F(ScriptTest, UnreadableScriptsFailAtOnce)
{
    const std::string missing = (dir_ / "missing.lua").string();
    // A 100 KiB path fails when opened.
    const std::string longPath(100 * 1024, 'a');
    // Begins with the signature Lua puts at the head of a precompiled chunk.
    const std::string binary = write_script("\x1bLua\x51garbage", "compiled.lua");
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {missing.c_str(), "No such file or directory"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {dir_.c_str(), "not a regular file"},
        {longPath.c_str(), "cannot open"},
        {binary.c_str(), "precompiled chunks are not accepted"},
    };
    for (const auto& c : cases) {
        g_boxes.clear();
        // Each path must fail before any code runs, with one box holding the expected reason and
        // at most 1023 characters.
        run_path(c.path);
        ASSERT_EQ(g_boxes.size(), 1u) << c.expected;
        EXPECT_NE(g_boxes[0].text.find(c.expected), std::string::npos) << g_boxes[0].text;
        EXPECT_LE(g_boxes[0].text.size(), 1023u);
    }
    g_boxes.clear();
    // A null path raises no box.
    run_path(nullptr);
    EXPECT_TRUE(g_boxes.empty());

    // An interpreter line is skipped and line numbers still count it.
    EXPECT_NE(error_of("#!/usr/bin/lua\nerror('two')").find("filter.lua:2: two"), std::string::npos);
}

TEST_F(ScriptTest, LimitsStopRunawayScripts)
{
    // The first argument limits instructions. The endless loop sits inside pcall, a coroutine and
    // a wrapped coroutine, and each must still end with the limit error.
    ZEP_SetLuaLimits(2, 0);
    for (const char* script : {"while true do end",
                               "while true do pcall(function() while true do end end) end",
                               "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
                               "local co = coroutine.wrap(function() while true do end end) co()"})
        EXPECT_NE(error_of(script).find("instruction limit"), std::string::npos) << script;

    // The second argument limits memory: growing tables, doubling strings and allocation inside
    // pcall all end with Lua's "not enough memory".
    ZEP_SetLuaLimits(0, 16);
    for (const char* script : {"local t = {} while true do t[#t + 1] = {} end",
                               "local s = 'x' while true do s = s .. s end",
                               "local t = {} while true do pcall(function() t[#t + 1] = {} end) end"})
        EXPECT_NE(error_of(script).find("not enough memory"), std::string::npos) << script;
}

TEST_F(ScriptTest, CancelStopsTheRunningScriptOnly)
{
    // A cancel sent while no script runs doesn't carry over: the next run's 300000-iteration loop
    // finishes with no box.
    ZEP_CancelLuaFilter();
    expect_clean_run("for i = 1, 300000 do end");

    std::atomic<bool> done{false};
    // The cancel repeats every 20 ms until the run ends, because a cancel sent before the run
    // starts is dropped. The pcall in the script shows the cancel can't be caught.
    std::thread canceller([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ZEP_CancelLuaFilter();
        }
    });
    const std::string text = error_of("while true do pcall(function() while true do end end) end");
    // Stops and joins before asserting, so the thread never outlives the flag it captured.
    done = true;
    canceller.join();
    EXPECT_NE(text.find("cancelled"), std::string::npos) << text;
}

// ---- Recorder ----

constexpr const char* kHeader = "1554\r\nDescription\r\n1\r\n \r\nRandomSeed\r\n";

TEST_F(ScriptTest, RecorderWritesTheStrokeRecords)
{
    // paint_open(42) writes the header and the seed. Each paint call appends its record name and
    // values, one per CRLF line, and paint_close appends ScriptEnd.
    expect_clean_run("paint_open(42) paint_stroke_start(10, 20) paint_stroke_pos(11, 21, 0.5)\n"
                     "paint_stroke_stop() paint_close()");
    EXPECT_EQ(recording(), std::string(kHeader) +
                               "42\r\nDrawStart\r\n10\r\n20\r\n-1\r\nSmoothPlot2\r\n0\r\n0\r\n0\r\n1\r\n0\r\n"
                               "SmoothPlot2\r\n11\r\n21\r\n0.5\r\n0\r\n0\r\n"
                               "SmoothPlot2\r\n0\r\n0\r\n0\r\n0\r\n1\r\nDrawStop\r\n1\r\nScriptEnd\r\n");
}

TEST_F(ScriptTest, RecorderValueLines)
{
    // Colours are multiplied by 255 and truncated toward zero, with no clamp: 1.5 → 382, -0.1 →
    // -25, and 1e17 is written in full. NaN, infinities, 'x' and false give 0, while nil and table
    // arguments are left out. Sizes keep 13 significant digits, so 2^53 prints as
    // 9.007199254741e+15, and -0.0 keeps its sign. Text splits at each "\n". Surplus arguments are
    // dropped: SetColorBanks keeps 12 values, BufferCopy 2 and Flood Fill 7.
    const struct {
        const char* calls;
        const char* lines;
    } cases[] = {
        {"paint_dab(1, nil, 3)", "Dab\r\n1\r\n3\r\n"},
        {"paint_brush_color(1, 0.5, 0)", "SetColor\r\n255\r\n127\r\n0\r\n"},
        {"paint_brush_color(1.5, -0.1, 'x')", "SetColor\r\n382\r\n-25\r\n0\r\n"},
        {"paint_brush_color(-0.001, 0/0 == 0/0, 1e17)", "SetColor\r\n0\r\n0\r\n25500000000000000000\r\n"},
        {"paint_brush_color(0/0, 1/0, -1e308 * 10)", "SetColor\r\n0\r\n0\r\n0\r\n"},
        {"paint_set_color_banks('b', 1, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9)",
         "SetColorBanks\r\nb\r\n255\r\n0\r\n127\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n255\r\n"},
        {"paint_brush_size(0.1) paint_brush_size(1e20) paint_brush_size(2^53) paint_brush_size(-0.0)",
         "SetBrushSize\r\n0.1\r\nSetBrushSize\r\n1e+20\r\nSetBrushSize\r\n9.007199254741e+15\r\nSetBrushSize\r\n-0\r\n"},
        {"paint_text('a\\nb', true, {}, '3.50')", "Text\r\na\r\nb\r\n3.50\r\n"},
        {"paint_text('a\\r\\nb\\n')", "Text\r\na\r\r\nb\r\n\r\n"},
        {"paint_buffer_copy(1, 2, 3) paint_mask_invert(4)", "BufferCopy\r\n1\r\n2\r\nMaskInvert\r\n"},
        {"paint_flood_fill(1, 2, 3, 4, 5, 6, 7, 8)", "Flood Fill\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"},
    };
    for (const auto& c : cases) {
        // paint_open() with no seed writes only the header, so the records follow it directly.
        expect_clean_run(std::string("paint_open() ") + c.calls + " paint_close()");
        EXPECT_EQ(recording(), std::string(kHeader) + c.lines + "ScriptEnd\r\n") << c.calls;
    }
}

TEST_F(ScriptTest, RecorderFileLifecycle)
{
    // Before paint_open nothing is written and nothing fails.
    expect_clean_run("paint_dab(1, 2, 3) paint_close()");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "scripts" / "luapaint.srp"));

    // A second paint_open starts the file again; one left open is closed by the run.
    expect_clean_run("paint_open(1) paint_dab(1) paint_open(2) paint_clear_page()");
    EXPECT_EQ(recording(), std::string(kHeader) + "2\r\nClearPage\r\n");
    EXPECT_EQ(engine().recorder.file, nullptr);

    // Strings are written to their full length, a zero byte included.
    expect_clean_run("paint_open() paint_brush_size('a\\0b') paint_close()");
    // The explicit length 19 keeps the zero byte inside the expected string; a plain C-string
    // constructor would stop at it.
    EXPECT_EQ(recording(), std::string(kHeader) + std::string("SetBrushSize\r\na\0b\r\n", 19) + "ScriptEnd\r\n");

    // A start directory ending in '/' gets no second one.
    ZEP_SetStartDir((dir_.string() + "/").c_str());
    expect_clean_run("paint_open(3) paint_close()");
    EXPECT_EQ(recording(), std::string(kHeader) + "3\r\nScriptEnd\r\n");

    // Failures stay silent to the script and leave a text for the host.
    ZEP_SetStartDir((dir_ / "nowhere").c_str());
    expect_clean_run("paint_open(1) paint_dab(1) paint_close()");
    EXPECT_NE(std::string(ZEP_GetLastError()).find("cannot create"), std::string::npos) << ZEP_GetLastError();

    ZEP_SetStartDir(dir_.c_str());
    std::filesystem::remove(dir_ / "scripts" / "luapaint.srp");
    // /dev/full opens but fails every write with no space left, so the recorder meets a write
    // failure through the symlink.
    std::filesystem::create_symlink("/dev/full", dir_ / "scripts" / "luapaint.srp");
    // Cleared so the check below sees only this run's text.
    ZEP_SetLastError("");
    expect_clean_run("paint_open(1) for i = 1, 5000 do paint_text(string.rep('x', 100)) end paint_close()");
    EXPECT_NE(std::string(ZEP_GetLastError()).find("cannot write"), std::string::npos) << ZEP_GetLastError();
}
} // namespace
