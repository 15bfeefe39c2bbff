/*
 * Exercises the engine's core services through its exported entry points and the state that
 * engine() exposes: canvas creation, resizing and deletion, the per-thread random generator and
 * the noise tables built from it, the start directory and last-error texts, the host memory
 * helpers, allocation that gives up undo history when the heap refuses, the hidden window's change
 * flag, window placement, system queries and the grid blur. Most cases run on a CanvasTest fixture
 * and read results straight from engine fields after each call. GuardedAllocTest adds undo records
 * and a heap failure hook that counts every request, so retries can be counted exactly. Inside
 * several tests the order of calls matters; for example, the seed must be set before a table is
 * built.
 */
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "fixtures.h"

#include "core/alloc.h"
#include "core/canvas.h"
#include "core/guard.h"
#include "core/noise.h"
#include "core/rng.h"
#include "platform/window.h"
#include "undo/undo.h"

namespace {

// Sides from 1 to 10000 pass unchanged and 0 stays 0; every negative side and every side above
// 10000 becomes 100.
TEST(CanvasSize, OutOfRangeSidesBecome100)
{
    const struct {
        int32_t in, out;
    } cases[] = {{-5, 100}, {-1, 100}, {0, 0}, {1, 1}, {10000, 10000}, {10001, 100}, {20000, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(checked_canvas_size(c.in), c.out) << c.in;
}

TEST_F(CanvasTest, CreateImageBuildsSelectionBackBufferAndTables)
{
    // Both -5 and 20000 fall outside the accepted range, so the canvas becomes 100 x 100; the
    // brush size 16 is expected back as maxBrush4 64, four times itself, and the reserved value 7
    // is expected unchanged.
    ZEP_CreateImage(&owner_, -5, 20000, 16, 7);
    const auto& e = engine();
    EXPECT_EQ(e.canvas.width, 100);
    EXPECT_EQ(e.canvas.height, 100);
    // Four units per pixel across 100 pixels.
    EXPECT_EQ(e.canvas.rowLength, 400);
    EXPECT_EQ(e.canvas.maxBrush4, 64);
    EXPECT_EQ(e.canvas.reserved, 7);
    int32_t width = 0, height = 0;
    EXPECT_EQ(ZEP_HostGetCanvasSize(&width, &height), 1);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 100);
    // Null out-pointers are accepted, and the call still reports success.
    EXPECT_EQ(ZEP_HostGetCanvasSize(nullptr, nullptr), 1);
    ASSERT_NE(e.selection.plane, nullptr);
    EXPECT_EQ(e.selection.active, 1);
    // The selection plane holds one 16-bit value per pixel, so a 100-pixel row is 200 bytes; every
    // value starts at 65535.
    EXPECT_EQ(e.selection.strideBytes, 200);
    for (int i = 0; i < 100 * 100; ++i)
        ASSERT_EQ(e.selection.plane[i], 65535);
    // Ten bytes per canvas pixel, counted in KiB with integer division: 100 x 100 x 10 = 100000,
    // and 100000 / 1024 gives 97.
    EXPECT_EQ(e.undo.memoryInUse, 100 * 100 * 10 / 1024);
    EXPECT_EQ(ZEP_GetCurrentUndoMemory(), 0) << "9 KiB of back buffer is below one mebibyte";
    EXPECT_NE(e.undo.backBuffer.pixels, nullptr);
    EXPECT_NE(e.undo.backBuffer.mask, nullptr);
    for (auto* dab : e.dabs.buffers)
        EXPECT_NE(dab, nullptr);
    EXPECT_NE(e.brushShape.shape, nullptr);
    EXPECT_EQ(e.blendBuffers.count, 1);
    // Both grit tables share one length; only their moduli differ, 255 for A and 254 for B.
    EXPECT_EQ(e.gritA.length, kGritTableLength);
    EXPECT_EQ(e.gritA.modulus, 255);
    EXPECT_EQ(e.gritB.modulus, 254);
    EXPECT_EQ(e.view.zoomIn, 1);
    EXPECT_EQ(e.view.zoomOut, 1.0f);
    // With no tracing layer chosen, tracing points at layer slot 0.
    EXPECT_EQ(e.tracing.layer, &e.layers.slots[0]);
}

// Resizing rebuilds only the canvas-sized buffers. A layer keeps its own size and pixels, the
// paint layer is dropped, tracing is switched off while its layer pointer stays, and the history
// and selection are sized again, here 30 x 20 x 10 / 1024 = 5 KiB and 30 x 2 = 60 bytes a row.
TEST_F(CanvasTest, NewSizeKeepsLayersAndRebuildsCanvasBuffers)
{
    ASSERT_EQ(ZEP_CreateLayer(2, kWidth, kHeight), 1);
    put_pixel(2, 3, 4, {{1, 2, 3, 4}});
    ZEP_CreatePaintLayer(100, 100, nullptr);
    auto& e = engine();
    e.tracing.mode = 1;
    e.tracing.layer = &e.layers.slots[4];
    ZEP_NewSize(&owner_, 30, 20, kMaxBrush, 0);
    EXPECT_EQ(e.tracing.mode, 0);
    EXPECT_EQ(e.tracing.layer, &e.layers.slots[4]);
    EXPECT_EQ(e.canvas.width, 30);
    EXPECT_EQ(e.layers.slots[2].width, kWidth);
    EXPECT_EQ(get_pixel(2, 3, 4).c[3], 4);
    EXPECT_EQ(e.layers.paint.pixels, nullptr);
    EXPECT_EQ(e.undo.memoryInUse, 30 * 20 * 10 / 1024);
    EXPECT_EQ(e.selection.strideBytes, 60);
}

// Deleting the image frees every layer and every buffer sized by the canvas, while the noise
// tables stay.
TEST_F(CanvasTest, DeleteImageFreesLayersAndCanvasBuffers)
{
    ZEP_CreateLayer(1, kWidth, kHeight);
    ZEP_CreatePaintLayer(100, 100, nullptr);
    ZEP_DeleteImage();
    const auto& e = engine();
    EXPECT_EQ(ZEP_GetLayerCount(), 0);
    EXPECT_EQ(e.layers.paint.pixels, nullptr);
    EXPECT_EQ(e.selection.plane, nullptr);
    EXPECT_EQ(e.undo.backBuffer.pixels, nullptr);
    EXPECT_EQ(e.brushShape.shape, nullptr);
    EXPECT_EQ(e.dabs.buffers[0], nullptr);
    EXPECT_NE(e.gritA.data, nullptr); // the noise tables outlive the canvas
}

// Seed 1 gives this fixed sequence. The generator state belongs to each thread, so the second
// thread neither sees seed 1 nor moves the main thread's state, which then carries on to 15724.
TEST(Random, GeneratorFollowsTheLcgPerThread)
{
    ZEP_SetRandomSeed(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t v : expected)
        EXPECT_EQ(rng_next(), v);
    int32_t other = -1;
    std::thread([&] { other = rng_next(); }).join(); // a fresh thread starts from state 0
    EXPECT_EQ(other, 38);
    EXPECT_EQ(rng_next(), 15724);
}

// Building the image again with the same seed gives the same first 4096 bytes of table A. Every
// byte of table B stays below its modulus 254.
TEST_F(CanvasTest, GritTablesRepeatForASeedAndAreReusedUnchanged)
{
    const auto& e = engine();
    std::string first(reinterpret_cast<const char*>(e.gritA.data), 4096);
    ZEP_CreateImage(&owner_, kWidth, kHeight, kMaxBrush, 0);
    EXPECT_EQ(first, std::string(reinterpret_cast<const char*>(e.gritA.data), 4096));
    for (int i = 0; i < kGritTableLength; ++i)
        ASSERT_LT(e.gritB.data[i], 254);

    const uint8_t* before = e.gritA.data;
    // A request that matches the table's modulus, length and seed returns the length and keeps the
    // same buffer, so nothing is reallocated.
    EXPECT_EQ(make_noise_table(engine().gritA, 255, kGritTableLength), kGritTableLength);
    EXPECT_EQ(e.gritA.data, before) << "same modulus, length and seed: nothing is rebuilt";

    // A new seed forces a rebuild: the table records seed 99, and its bytes differ from the seed-1
    // table.
    ZEP_SetRandomSeed(99);
    make_noise_table(engine().gritA, 255, kGritTableLength);
    EXPECT_EQ(e.gritA.seed, 99);
    EXPECT_NE(first, std::string(reinterpret_cast<const char*>(e.gritA.data), 4096));
}

// Each entry is the next random value modulo the table's modulus, stored in a byte, so moduli
// above 256 keep only the low eight bits of each remainder.
TEST(NoiseTable, ColourVariationKeepsTheLowByteOfModulo1000)
{
    NoiseTable t;
    ZEP_SetRandomSeed(1);
    make_noise_table(t, 1000, 3);
    // 41, 18467 % 1000 = 467, 6334 % 1000 = 334: kept in a byte.
    EXPECT_EQ(t.data[0], 41);
    EXPECT_EQ(t.data[1], 467 & 0xFF);
    EXPECT_EQ(t.data[2], 334 & 0xFF);
    free_noise_table(t);
    EXPECT_EQ(t.data, nullptr);
}

// Texts of up to 1023 characters are stored. A 1024-character text and a null pointer both leave
// the previous directory in place.
TEST(StartDir, KeepsTextsShorterThan1024)
{
    ZEP_SetStartDir("/home/painter");
    EXPECT_STREQ(engine().startDir, "/home/painter");
    ZEP_SetStartDir(std::string(1024, 'x').c_str());
    ZEP_SetStartDir(nullptr);
    EXPECT_STREQ(engine().startDir, "/home/painter");
    const std::string longest(1023, 'y');
    ZEP_SetStartDir(longest.c_str());
    EXPECT_EQ(engine().startDir, longest);
}

TEST(HostMemory, FloorAllocCopy)
{
    const struct {
        float in, out;
    } floors[] = {{2.5f, 2.0f}, {-2.5f, -3.0f}, {-2.0f, -3.0f}, {0.0f, 0.0f}, {3.0f, 3.0f}, {-0.5f, -1.0f}};
    for (const auto& f : floors)
        EXPECT_EQ(ZEP_Floor(f.in), f.out) << f.in;

    // Memcpy does nothing when given a null source, a null destination or a negative length, so
    // only the first copy reaches the block.
    char* block = static_cast<char*>(ZEP_Alloc(16));
    ASSERT_NE(block, nullptr);
    ZEP_Memcpy(block, "painted", 8);
    ZEP_Memcpy(block, nullptr, 8);
    ZEP_Memcpy(nullptr, "x", 1);
    ZEP_Memcpy(block, "zzzz", -1);
    EXPECT_STREQ(block, "painted");
    // BankAdrs hands back the pointer it was given.
    EXPECT_EQ(BankAdrs(block), block);
    ZEP_Free(block);
    ZEP_Free(nullptr);
    // A negative size gets no block, and freeing null is accepted.
    EXPECT_EQ(ZEP_Alloc(-1), nullptr);
}

// Texts are cut to 511 characters. A shorter text zero-fills the rest of the buffer up to
// kLastErrorSize, a null text is ignored, and the getter returns the engine's own buffer.
TEST(LastError, KeepsAtMost511CharactersAndZeroFills)
{
    ZEP_SetLastError(std::string(600, 'a').c_str());
    EXPECT_EQ(std::strlen(ZEP_GetLastError()), 511u);
    ZEP_SetLastError("short");
    EXPECT_STREQ(ZEP_GetLastError(), "short");
    for (int i = 5; i < kLastErrorSize; ++i)
        ASSERT_EQ(ZEP_GetLastError()[i], 0) << i;
    ZEP_SetLastError(nullptr);
    EXPECT_STREQ(ZEP_GetLastError(), "short");
    EXPECT_EQ(ZEP_GetLastError(), engine().lastError);
}

// guarded runs the callable and catches whatever it throws, standard runtime errors and bad_alloc
// alike; it then stores the given text and returns the given failure value in place of a result.
TEST(LastError, GuardStoresItsTextAndReturnsTheFailureValue)
{
    ZEP_SetLastError("");
    EXPECT_EQ(guarded("CreateLayer Excpt", 7, []() -> int { throw std::runtime_error("boom"); }), 7);
    EXPECT_STREQ(ZEP_GetLastError(), "CreateLayer Excpt");
    EXPECT_EQ(guarded("Other Excpt", 0, []() -> int { throw std::bad_alloc(); }), 0);
    EXPECT_STREQ(ZEP_GetLastError(), "Other Excpt");
    // A later success leaves the failure's text in place.
    EXPECT_EQ(ZEP_CreateLayer(300, 1, 1), 0);
    EXPECT_STREQ(ZEP_GetLastError(), "Other Excpt");
}

// Undo records with pixel copies, as the history would hold them.
class GuardedAllocTest : public CanvasTest {
protected:
    // Counts every heap request the failure hook sees, the successful one included.
    int attempts_ = 0;

    // Fills the first `count` undo records with a 32 x 32 rectangle each and sets the history
    // depth to match. Each record gets either a full pixel copy or only a 16-bit mask copy, so
    // tests can tell apart history that can be given up from history that can't.
    void add_records(int count, bool pixels = true)
    {
        auto& u = engine().undo;
        u.levels = count;
        for (int i = 0; i < count; ++i) {
            UndoRecord& r = u.records[i];
            r.left = r.top = 0;
            r.right = r.bottom = 31; // 1024 pixels: 10 KiB of history
            if (pixels)
                r.pixels = static_cast<Rgba64Pixel*>(heap_alloc(1024 * sizeof(Rgba64Pixel)));
            else
                r.mask = static_cast<uint16_t*>(heap_alloc(1024 * sizeof(uint16_t)));
        }
    }
    // Counts the records that report themselves in use, across all record slots and not only the
    // first `levels`.
    static int records_in_use()
    {
        int n = 0;
        for (const auto& r : engine().undo.records)
            n += r.in_use();
        return n;
    }
    // Fails every request until `failures` attempts have been made.
    void fail_first(int failures)
    {
        // The hook returns true to refuse a request; the counter goes up before the comparison, so
        // it counts every request made.
        set_heap_failure_hook([this, failures](size_t) { return attempts_++ < failures; });
    }
};

// With no history to give up, a failed request is not retried. Negative sizes fail before reaching
// the heap, so the counter stays at 1.
TEST_F(GuardedAllocTest, WithoutHistoryGivesUpAfterOneAttempt)
{
    fail_first(1000);
    EXPECT_EQ(x_NewShortUndoReduce(4096), nullptr);
    EXPECT_EQ(attempts_, 1);
    EXPECT_EQ(x_NewShortUndoReduce(-1), nullptr);
    EXPECT_EQ(x_NewCharUndoReduce(-5), nullptr);
}

// Two refusals, then success on the third request. The first reduction frees records until 16 KiB
// is released, which takes two 10 KiB records; the second frees the last one, and the third
// request gets the block.
TEST_F(GuardedAllocTest, GivesUpHistoryUntilTheBlockIsObtained)
{
    add_records(3);
    fail_first(2);
    uint16_t* block = x_NewShortUndoReduce(8 * 1024); // 16 KiB: two 10 KiB records' worth
    ASSERT_NE(block, nullptr);
    heap_free(block);
    EXPECT_EQ(attempts_, 3);
    EXPECT_EQ(records_in_use(), 0) << "two reductions of 16 KiB each free all three records";
}

// Even a request that rounds down to 0 KiB frees one record per failed attempt. Three records give
// three retries after the first attempt, and once the history is empty the allocator stops.
TEST_F(GuardedAllocTest, StopsWhenTheHistoryIsGone)
{
    add_records(3);
    fail_first(1000);
    EXPECT_EQ(x_NewCharUndoReduce(100), nullptr); // asks for 0 KiB: records still go one by one
    EXPECT_EQ(records_in_use(), 0);
    EXPECT_EQ(attempts_, 4);
}

// Records that hold only masks are not released, so a reduction frees nothing; the allocator stops
// after one attempt instead of retrying, and both records stay in use.
TEST_F(GuardedAllocTest, MaskOnlyHistoryCannotHelpAndDoesNotLoop)
{
    add_records(2, false);
    ASSERT_TRUE(undo_has_steps());
    fail_first(1000);
    EXPECT_EQ(x_NewCharUndoReduce(1 << 20), nullptr);
    EXPECT_EQ(attempts_, 1);
    EXPECT_EQ(records_in_use(), 2);
}

// ZEP_Alloc goes through the same path: one refusal frees one 10 KiB record, which covers the 4
// KiB request, and the retry succeeds with one record left.
TEST_F(GuardedAllocTest, HostAllocGivesUpHistoryToo)
{
    add_records(2);
    fail_first(1);
    void* block = ZEP_Alloc(4096);
    ASSERT_NE(block, nullptr);
    ZEP_Free(block);
    EXPECT_EQ(records_in_use(), 1);
}

TEST_F(GuardedAllocTest, RequestsAboveOneGibibyteFailAtOnceAndKeepTheHistory)
{
    add_records(2);
    // The comma expression counts the request and then lets it succeed, so any request that
    // reached the heap would show in attempts_.
    set_heap_failure_hook([this](size_t) { return ++attempts_, false; });
    EXPECT_EQ(ZEP_Alloc(INT32_MAX), nullptr);
    // 2^29 + 1 shorts is just over one gibibyte of bytes, and 2^40 chars is far over; these are
    // rejected by size before any heap request is made.
    EXPECT_EQ(x_NewShortUndoReduce(int64_t(1) << 29 | 1), nullptr);
    EXPECT_EQ(x_NewCharUndoReduce(int64_t(1) << 40), nullptr);
    EXPECT_EQ(heap_alloc(kLargestBlock + 1), nullptr);
    EXPECT_EQ(attempts_, 0);
    EXPECT_EQ(records_in_use(), 2);
}

// The maximum brush is clamped into 0 to 10000, including at both ends of the int32 range.
TEST(CanvasSize, MaximumBrushIsHeldTo0Through10000)
{
    const struct {
        int32_t in, out;
    } cases[] = {{INT32_MIN, 0}, {-1, 0}, {0, 0}, {32, 32}, {10000, 10000}, {10001, 10000}, {1 << 30, 10000}, {INT32_MAX, 10000}};
    for (const auto& c : cases)
        EXPECT_EQ(checked_max_brush(c.in), c.out) << c.in;
}

// When every heap request fails, layer creation reports 0 and leaves the slot empty. The paint
// layer call returns 2 instead: its options are applied, but it gets no pixels.
TEST_F(CanvasTest, LayerCreationFailsCleanlyWhenMemoryRunsOut)
{
    set_heap_failure_hook([](size_t) { return true; });
    EXPECT_EQ(ZEP_CreateLayer(3, kWidth, kHeight), 0);
    EXPECT_EQ(engine().layers.slots[3].pixels, nullptr);
    EXPECT_EQ(ZEP_CreatePaintLayer(100, 100, "Screen"), 2); // options are still set
    EXPECT_EQ(engine().layers.paint.pixels, nullptr);
}

// The hidden window is created when the library loads, so no canvas fixture is needed.
TEST(HiddenWindow, ExistsFromLoadWithItsNames)
{
    const char* cls = nullptr;
    const char* title = nullptr;
    ASSERT_EQ(ZEP_HostGetHiddenWindow(&cls, &title), 1);
    EXPECT_STREQ(cls, "Vantaflo DLL window");
    EXPECT_STREQ(title, "VF Internal WND");
}

// Each of these messages raises the display-changed flag, with two exceptions: the activate
// message raises it only for a nonzero wparam, and the power message raises it for 7 but not for
// 4. Reading the flag clears it, so the second read in every case is 0.
TEST(HiddenWindow, SystemChangesRaiseTheDisplayFlagOnce)
{
    const struct {
        uint32_t message;
        uintptr_t wparam;
        int32_t changed;
    } cases[] = {
        {kMsgDisplayChange, 0, 1}, {kMsgSettingChange, 0, 1}, {kMsgUserChanged, 0, 1},
        {kMsgActivateApp, 1, 1},   {kMsgActivateApp, 7, 1},   {kMsgActivateApp, 0, 0},
        {kMsgPowerBroadcast, 7, 1}, {kMsgPowerBroadcast, 4, 0}, {0x0200, 0, 0},
    };
    // Clears any flag raised by earlier tests.
    ZEP_IsDisplayChanged();
    for (const auto& c : cases) {
        EXPECT_EQ(ZEP_HostSendHiddenWindowMessage(c.message, c.wparam, 0), 0);
        EXPECT_EQ(ZEP_IsDisplayChanged(), c.changed) << std::hex << c.message << " " << c.wparam;
        EXPECT_EQ(ZEP_IsDisplayChanged(), 0);
    }
}

TEST_F(CanvasTest, WindowPlacementAndRedraw)
{
    // The window is placed from a left, top, right and bottom edge; the normal rectangle reads
    // back with right and bottom one less than given.
    EXPECT_EQ(ZEP_SetWindowBasePos(10, 20, 110, 220), 1);
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(ZEP_HostGetWindowNormalRect(&owner_, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 20);
    EXPECT_EQ(r, 109);
    EXPECT_EQ(b, 219);

    // With a null owner there is no window to place, so later placement calls return 0.
    ZEP_CreateImage(nullptr, kWidth, kHeight, kMaxBrush, 0);
    EXPECT_EQ(ZEP_SetWindowBasePos(0, 0, 1, 1), 0) << "no owner window to place";

    int window = 0;
    int32_t enabled = -1, redraws = -1;
    // Only the low byte of the flag is read, and the low byte of 0x100 is 0, so redraw is turned
    // off. An explicit redraw is still counted.
    EXPECT_EQ(ZEP_SetWindowRedraw(&window, 0x100), 0);
    EXPECT_EQ(ZEP_RedrawWindow(&window), 1);
    ASSERT_EQ(ZEP_HostGetWindowRedrawState(&window, &enabled, &redraws), 1);
    EXPECT_EQ(enabled, 0) << "only the low byte of the flag counts";
    EXPECT_EQ(redraws, 1);
}

// Each available quantity must be no larger than its total, and the directory text must be 1 to
// 260 characters long.
TEST(SystemQueries, AnswerFromThisMachine)
{
    EXPECT_EQ(ZEP_IsCompositionEnabled(), 0);
    EXPECT_GT(ZEP_GetTotalPhyMemory(), 0);
    EXPECT_LE(ZEP_GetAvailPhyMemory(), ZEP_GetTotalPhyMemory());
    EXPECT_GT(ZEP_GetTotalPgMemory(), 0);
    EXPECT_LE(ZEP_GetAvailPgMemory(), ZEP_GetTotalPgMemory());
    EXPECT_GT(ZEP_GetTotalVirMemory(), 0);
    EXPECT_LT(ZEP_GetAvailVirMemory(), ZEP_GetTotalVirMemory());
    EXPECT_EQ(ZEP_GetWindowBackgroundColor(), 0x00F0F0F0);
    EXPECT_GT(ZEP_GetWindowCaptionSize(), 0);
    const char* dir = ZEP_GetDirInfo();
    ASSERT_NE(dir, nullptr);
    EXPECT_GT(std::strlen(dir), 0u);
    EXPECT_LE(std::strlen(dir), 260u);
}

// SetGrid blurs the current layer and does nothing while no layer is current. The blur spreads
// coverage from a single opaque pixel, so the centre loses alpha, a pixel two columns away gains
// some, and a pixel far away stays clear.
TEST_F(CanvasTest, SetGridBlursTheCurrentLayer)
{
    ZEP_CreateLayer(2, kWidth, kHeight);
    put_pixel(2, 20, 20, {{65535, 65535, 65535, 65535}});
    ZEP_SetGrid(0); // no current layer yet: nothing happens
    EXPECT_EQ(get_pixel(2, 20, 20).c[0], 65535);
    ZEP_SetLayer(2);
    ZEP_SetGrid(12345);
    const Rgba64Pixel centre = get_pixel(2, 20, 20), near = get_pixel(2, 22, 20), far = get_pixel(2, 60, 40);
    // The blur weighs colour by alpha, so coverage is what spreads.
    EXPECT_LT(centre.c[3], 65535);
    EXPECT_GT(centre.c[3], near.c[3]);
    EXPECT_GT(near.c[3], 0);
    EXPECT_EQ(far.c[3], 0);
}

// The blur is bounded by both the layer and the canvas. It first runs over a 20 x 10 layer on a
// larger canvas; after the canvas shrinks to 8 x 4, only the layer's top-left 8 x 4 is blurred, so
// pixel (15, 8) stays clear.
TEST_F(CanvasTest, SetGridStaysInsideALayerOfAnotherSize)
{
    ZEP_CreateLayer(2, 20, 10);
    put_pixel(2, 5, 5, {{65535, 0, 0, 65535}});
    ZEP_SetLayer(2);
    ZEP_SetGrid(0); // layer narrower than the canvas
    EXPECT_LT(get_pixel(2, 5, 5).c[3], 65535);
    ZEP_NewSize(&owner_, 8, 4, kMaxBrush, 0);
    ZEP_SetGrid(0); // layer wider than the canvas: only its top-left 8 x 4 is blurred
    EXPECT_EQ(get_pixel(2, 15, 8).c[3], 0);
}

} // namespace
