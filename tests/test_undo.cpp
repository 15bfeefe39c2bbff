/*
 * Checks the undo history against byte snapshots of the engine's buffers. The fixture creates
 * layers 2 and 3, makes layer 2 current, and sets 20 levels in a 64 MB budget. paint writes random
 * pixels, and optionally selection values, then widens the dirty rectangle; only the next
 * ZEP_SaveUndoBuffer turns that rectangle into a record. Tests compare copies of a layer, the
 * selection plane and the undo back buffer, which must equal the current layer and mask after
 * every save, undo and redo. They also read engine() internals directly: records, memory count,
 * dirty edges and the pause flag.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures.h"

#include "platform/system_info.h"
#include "undo/undo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Edges are inclusive, so {0, 0, 9, 9} covers 10 by 10 pixels. Records and the dirty rectangle use
// the same convention.
struct Box {
    int32_t left, top, right, bottom; // inclusive
};

// Copies the bytes out, so a snapshot keeps its value after the engine rewrites the memory it came
// from.
Bytes bytes_of(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + size);
}

// Two layers of canvas size, layer 2 current, room for 20 steps in a 64 MiB budget.
class UndoTest : public CanvasTest {
protected:
    // A fixed seed makes every run paint the same values and boxes, so a failure repeats.
    std::mt19937 rng_{12345};

    void SetUp() override
    {
        CanvasTest::SetUp();
        ASSERT_EQ(ZEP_CreateLayer(2, kWidth, kHeight), 1);
        ASSERT_EQ(ZEP_CreateLayer(3, kWidth, kHeight), 1);
        ZEP_SetLayer(2);
        ASSERT_EQ(ZEP_SetUndoLevels(20), 20);
        // The budget comes back in kilobytes: 64 MB gives 65536.
        ASSERT_EQ(ZEP_SetUndoMB(64), 64 * 1024);
    }

    static size_t plane_pixels() { return size_t(kWidth) * kHeight; }

    static Bytes layer_bytes(int32_t layer)
    {
        const LayerSlot& s = engine().layers.slots[layer];
        // Uses the slot's own width and height, which can differ from the canvas after a resize.
        return bytes_of(s.pixels, size_t(s.width) * s.height * sizeof(Rgba64Pixel));
    }
    static Bytes mask_bytes() { return bytes_of(engine().selection.plane, plane_pixels() * 2); }
    // Eight bytes per pixel and two per mask value, both at canvas size, so they compare directly
    // with the layer and the selection.
    static Bytes back_pixels() { return bytes_of(engine().undo.backBuffer.pixels, plane_pixels() * 8); }
    static Bytes back_mask() { return bytes_of(engine().undo.backBuffer.mask, plane_pixels() * 2); }

    // An edit as the dab drawing makes it: new values in the box and a grown dirty rectangle.
    void paint(int32_t layer, Box b, bool mask = false)
    {
        for (int32_t y = b.top; y <= b.bottom; ++y)
            for (int32_t x = b.left; x <= b.right; ++x) {
                // One generator draw feeds all four 16-bit channels; the mask, when asked for,
                // takes a second draw.
                const uint32_t v = rng_();
                put_pixel(layer, x, y, {{uint16_t(v), uint16_t(v >> 16), uint16_t(v * 7), uint16_t(v >> 3)}});
                if (mask)
                    engine().selection.plane[y * kWidth + x] = uint16_t(rng_());
            }
        // Without the grow, the save sees an empty rectangle and records the whole canvas instead
        // of the box.
        undo_grow_dirty(b.left, b.top, b.right, b.bottom);
    }

    Box random_box()
    {
        auto pick = [&](int32_t limit) { return int32_t(rng_() % uint32_t(limit)); };
        const int32_t l = pick(kWidth - 2), t = pick(kHeight - 2);
        // Every box is at least 2 pixels wide and tall, because single rows and columns are
        // recorded as the whole canvas. For example, left 10 on a 64-wide canvas gives right 11 to
        // 63.
        return {l, t, l + 1 + pick(kWidth - l - 1), t + 1 + pick(kHeight - t - 1)};
    }

    static void expect_back_buffer_is(int32_t layer)
    {
        EXPECT_EQ(back_pixels(), layer_bytes(layer));
        EXPECT_EQ(back_mask(), mask_bytes());
    }
};

TEST_F(UndoTest, RandomEditsUndoAndRedoExactly)
{
    struct State {
        Bytes layer, mask;
    };
    // states[k] is the layer and mask after k saves, and states[0] is the untouched start.
    std::vector<State> states{{layer_bytes(2), mask_bytes()}};
    for (int i = 0; i < 8; ++i) {
        paint(2, random_box(), i % 2 == 0);
        if (i % 3 == 0)
            paint(2, random_box(), true); // two boxes in one step: the union is recorded
        // The first flag asks for pixels and the second for the mask, as the pixel-only and
        // mask-only saves further down show.
        ZEP_SaveUndoBuffer(1, 1);
        states.push_back({layer_bytes(2), mask_bytes()});
        expect_back_buffer_is(2);
    }
    ASSERT_EQ(ZEP_GetUndoCount(), 8);
    // Undoing step i must give back exactly states[i - 1], newest first.
    for (int i = 8; i > 0; --i) {
        ASSERT_EQ(ZEP_CanUndo(), 1);
        ZEP_Undo();
        EXPECT_EQ(layer_bytes(2), states[i - 1].layer) << "undo to step " << i - 1;
        EXPECT_EQ(mask_bytes(), states[i - 1].mask) << "undo to step " << i - 1;
        expect_back_buffer_is(2);
    }
    EXPECT_EQ(ZEP_CanUndo(), 0);
    EXPECT_EQ(ZEP_GetRedoCount(), 8);
    for (int i = 1; i <= 8; ++i) {
        ZEP_Redo();
        EXPECT_EQ(layer_bytes(2), states[i].layer) << "redo to step " << i;
        EXPECT_EQ(mask_bytes(), states[i].mask) << "redo to step " << i;
        expect_back_buffer_is(2);
    }
    EXPECT_EQ(ZEP_CanRedo(), 0);
}

TEST_F(UndoTest, LevelsKeepTheNewestRecords)
{
    // Levels are clamped: 1000 gives 500, a negative count gives 0, and 3 stays 3.
    for (const auto& [asked, kept] : {std::pair{1000, 500}, {-4, 0}, {3, 3}})
        EXPECT_EQ(ZEP_SetUndoLevels(asked), kept);
    const Bytes before = layer_bytes(2);
    paint(2, {0, 0, 9, 9});
    ZEP_SaveUndoBuffer(1, 0);
    const Bytes afterFirst = layer_bytes(2);
    for (int i = 0; i < 3; ++i) {
        paint(2, random_box());
        ZEP_SaveUndoBuffer(1, 0);
    }
    EXPECT_EQ(ZEP_GetUndoCount(), 3);
    // The fourth undo finds no record and leaves the layer as it is.
    for (int i = 0; i < 4; ++i)
        ZEP_Undo();
    EXPECT_EQ(ZEP_GetRedoCount(), 3);
    EXPECT_EQ(layer_bytes(2), afterFirst) << "the oldest edit is gone";
    EXPECT_NE(layer_bytes(2), before);
}

TEST_F(UndoTest, SavingAfterUndoDropsTheRedoSteps)
{
    for (int i = 0; i < 3; ++i) {
        paint(2, random_box());
        ZEP_SaveUndoBuffer(1, 1);
    }
    ZEP_Undo();
    ZEP_Undo();
    ASSERT_EQ(ZEP_CanRedo(), 1);
    const int32_t inUse = engine().undo.memoryInUse;
    paint(2, {4, 4, 5, 5});
    // After two undos, one step stays undoable; this save drops both redo steps and adds one.
    ZEP_SaveUndoBuffer(1, 1);
    EXPECT_EQ(ZEP_CanRedo(), 0);
    EXPECT_EQ(ZEP_GetRedoCount(), 0);
    EXPECT_EQ(ZEP_GetUndoCount(), 2);
    // The two dropped records outweigh the new 2 by 2 record.
    EXPECT_LT(engine().undo.memoryInUse, inUse) << "the dropped steps leave the memory count";
    ZEP_Redo();
    EXPECT_EQ(ZEP_GetRedoCount(), 0);
}

TEST_F(UndoTest, DirtyRectangleDecidesWhatIsRecorded)
{
    const Box whole{0, 0, kWidth - 1, kHeight - 1};
    struct Case {
        const char* what;
        Box dirty;
        Box recorded;
    };
    // A rectangle one pixel wide or tall, or empty (left past right), is recorded as the whole
    // canvas. One reaching outside is clipped to the canvas.
    const Case cases[] = {
        {"a box", {2, 3, 10, 12}, {2, 3, 10, 12}},
        {"one column", {5, 5, 5, 20}, whole},
        {"one row", {5, 7, 30, 7}, whole},
        {"nothing drawn", {kWidth - 1, kHeight - 1, 0, 0}, whole},
        {"partly outside", {-5, -6, 100, 20}, {0, 0, kWidth - 1, 20}},
    };
    for (const Case& c : cases) {
        auto& u = engine().undo;
        // Sets the rectangle directly, without painting, so only the rectangle rule is under test.
        u.dirtyLeft = c.dirty.left, u.dirtyTop = c.dirty.top, u.dirtyRight = c.dirty.right;
        u.dirtyBottom = c.dirty.bottom;
        ZEP_SaveUndoBuffer(1, 1);
        // Every case reads records[0], so index 0 holds the newest save.
        const UndoRecord& r = u.records[0];
        EXPECT_EQ((std::vector{r.left, r.top, r.right, r.bottom}),
                  (std::vector{c.recorded.left, c.recorded.top, c.recorded.right, c.recorded.bottom}))
            << c.what;
        EXPECT_EQ((std::vector{u.dirtyLeft, u.dirtyTop, u.dirtyRight, u.dirtyBottom}),
                  (std::vector{kWidth - 1, kHeight - 1, 0, 0}))
            << c.what << ": the dirty rectangle is empty again";
    }
    // Invalidating pushes the right and bottom edges out to the canvas edges.
    ZEP_InvalidateDirtyUndoCanvas();
    EXPECT_EQ(engine().undo.dirtyRight, kWidth - 1);
    EXPECT_EQ(engine().undo.dirtyBottom, kHeight - 1);
}

TEST_F(UndoTest, SavesAskingForNothingOrWithoutLevelsRecordNothing)
{
    paint(2, {1, 1, 8, 8});
    ZEP_SaveUndoBuffer(0, 0);
    EXPECT_EQ(ZEP_GetUndoCount(), 0);
    // With zero levels even a full save records nothing, yet the back buffer still follows the
    // layer.
    ZEP_SetUndoLevels(0);
    paint(2, {1, 1, 8, 8});
    ZEP_SaveUndoBuffer(1, 1);
    EXPECT_EQ(ZEP_GetUndoCount(), 0);
    expect_back_buffer_is(2);
}

TEST_F(UndoTest, FixedBudgetLimitsTheHistory)
{
    // A whole-canvas step of this canvas counts 30 KiB, as does the back buffer.
    ZEP_SetUndoLevels(50);
    EXPECT_EQ(ZEP_SetUndoMB(1), 1024);
    for (int i = 0; i < 40; ++i) {
        ZEP_InvalidateDirtyUndoCanvas();
        ZEP_SaveUndoBuffer(1, 1);
        EXPECT_LE(engine().undo.memoryInUse, 1024);
    }
    // The whole-canvas step is kWidth × kHeight × 10 bytes, which is 30 KiB. With the back
    // buffer's 30, 33 steps take 1020 KiB, and a 34th would reach 1050, past 1024.
    EXPECT_EQ(ZEP_GetUndoCount(), 33);
    EXPECT_EQ(engine().undo.memoryInUse, 30 + 33 * 30);
    EXPECT_EQ(ZEP_GetTotalUndoMemory(), 1);
}

TEST_F(UndoTest, BudgetModes)
{
    // A positive argument fixes the budget, returned in kilobytes, while ZEP_GetTotalUndoMemory
    // reports megabytes.
    EXPECT_EQ(ZEP_SetUndoMB(64), 65536);
    EXPECT_EQ(ZEP_GetTotalUndoMemory(), 64);
    ZEP_ClearUndo();
    EXPECT_EQ(ZEP_GetTotalUndoMemory(), 64) << "a fixed budget is not recomputed";

    // Automatic: the budget follows the free memory read before and after it.
    const auto free_bytes = [] {
        const MemoryStatus m = memory_status();
        return std::min(m.availPhysical, m.availPageFile);
    };
    const uint64_t before = free_bytes();
    // A negative argument switches to the automatic budget.
    const int32_t budget = ZEP_SetUndoMB(-3);
    const uint64_t after = free_bytes();
    const int32_t inUse = engine().undo.memoryInUse;
    EXPECT_EQ(engine().undo.automaticBudget, 1);
    // Free memory can change between the two readings, so the budget is bracketed by the rule at
    // both.
    EXPECT_GE(budget, automatic_undo_budget(std::min(before, after), inUse, kWidth, kHeight));
    EXPECT_LE(budget, automatic_undo_budget(std::max(before, after), inUse, kWidth, kHeight));
    EXPECT_GE(budget, 15 * (kWidth * kHeight / 1024));
}

TEST(UndoBudget, AutomaticRule)
{
    constexpr uint64_t KiB = 1024;
    struct Case {
        uint64_t freeBytes;
        int32_t inUse, width, height, budget;
    };
    // As the cases trace it, the rule is free kilobytes (spare bytes dropped) times 0.85, plus
    // memory in use, minus twenty canvas copies at 1 KiB per 1024 pixels. It never goes below
    // fifteen copies and is held to INT32_MAX. For 64 × 48, a copy is 3 KiB, so 1000 KiB gives 850
    // - 60.
    const Case cases[] = {
        {0, 0, 1024, 1024, 15 * 1024},                    // nothing free: fifteen canvas copies
        {40000 * KiB, 0, 1024, 1024, 15 * 1024},          // 34000 - 20480 is below the minimum
        {100 * 1024 * KiB, 30, 1024, 1024, 66590},        // 87040 + 30 - 20480
        {1000 * KiB + 1023, 0, 64, 48, 850 - 60},         // bytes below a kilobyte drop
        {0, 0, 0, 0, 0},                                  // no canvas
        {UINT64_MAX, 0, 64, 48, INT32_MAX},               // held to 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(automatic_undo_budget(c.freeBytes, c.inUse, c.width, c.height), c.budget)
            << c.freeBytes << " bytes free, " << c.width << " x " << c.height;
}

TEST_F(UndoTest, ReduceGivesUpTheOldestPixelRecords)
{
    // Five pixel-only steps of 32 x 32 (8 KiB each) and one mask-only step, the oldest.
    paint(2, {0, 0, 31, 31}, true);
    ZEP_SaveUndoBuffer(0, 1);
    for (int i = 0; i < 5; ++i) {
        paint(2, {0, 0, 31, 31});
        ZEP_SaveUndoBuffer(1, 0);
    }
    // 30 KiB of back buffer plus the 2 KiB mask-only step (32 × 32 × 2 bytes).
    const int32_t kept = kWidth * kHeight * 10 / 1024 + 32 * 32 * 2 / 1024; // back buffer and mask step
    ASSERT_EQ(engine().undo.memoryInUse, kept + 5 * 8);
    struct Step {
        int32_t kilobytes, countAfter;
    };
    // Zero and negative requests free nothing, and 1 KiB frees one whole 8 KiB record. 16 frees
    // two, and a huge request frees every pixel record but passes over the mask-only one.
    for (const Step s : {Step{0, 6}, {-5, 6}, {1, 5}, {16, 3}, {1 << 30, 1}}) {
        ZEP_ReduceUndo(s.kilobytes);
        EXPECT_EQ(ZEP_GetUndoCount(), s.countAfter) << "ReduceUndo(" << s.kilobytes << ")";
    }
    EXPECT_EQ(engine().undo.memoryInUse, kept) << "each record leaves the count as it entered it";
    EXPECT_NE(engine().undo.records[5].mask, nullptr) << "mask-only records are passed over";
}

TEST_F(UndoTest, UndoSelectsTheRecordsLayerFirst)
{
    const Bytes before = layer_bytes(2);
    paint(2, {3, 3, 20, 20});
    ZEP_SaveUndoBuffer(1, 1);
    const Bytes after = layer_bytes(2);
    ZEP_SetLayer(3);
    paint(3, {0, 0, 5, 5});
    const Bytes layer3 = layer_bytes(3);

    // Undo switches to the record's layer first, leaving layer 3's unsaved paint alone.
    ZEP_Undo();
    EXPECT_EQ(ZEP_GetLayerNum(), 2);
    EXPECT_EQ(layer_bytes(2), before);
    EXPECT_EQ(layer_bytes(3), layer3);
    expect_back_buffer_is(2);

    ZEP_SetLayer(3);
    ZEP_Redo();
    EXPECT_EQ(ZEP_GetLayerNum(), 2);
    EXPECT_EQ(layer_bytes(2), after);
    expect_back_buffer_is(2);
}

TEST_F(UndoTest, PausedUndoDoesNothing)
{
    paint(2, {1, 1, 9, 9});
    ZEP_SaveUndoBuffer(1, 1);
    // While paused, saves, undo, redo and back-buffer saves change neither history, layer nor back
    // buffer.
    ZEP_PauseUndo();
    paint(2, {10, 10, 19, 19});
    const Bytes edited = layer_bytes(2);
    const Bytes back = back_pixels();
    ZEP_SaveUndoBuffer(1, 1);
    ZEP_Undo();
    ZEP_SaveUndoBackBuffer(2);
    EXPECT_EQ(ZEP_GetUndoCount(), 1);
    EXPECT_EQ(ZEP_GetRedoCount(), 0);
    EXPECT_EQ(layer_bytes(2), edited);
    EXPECT_EQ(back_pixels(), back);
    // Once resumed, undo works; pausing again blocks the redo it made possible.
    ZEP_ResumeUndo();
    ZEP_Undo();
    ZEP_PauseUndo();
    ZEP_Redo();
    EXPECT_EQ(ZEP_GetRedoCount(), 1);
    ZEP_ClearUndo();
    EXPECT_EQ(engine().undo.paused, 0) << "clearing resumes";
}

TEST_F(UndoTest, StartFadeSwapsTheRecordBelowTheRedoSteps)
{
    EXPECT_EQ(ZEP_StartFade(), 0);
    const Bytes s0 = layer_bytes(2);
    paint(2, {0, 0, 15, 15});
    ZEP_SaveUndoBuffer(1, 1);
    const Bytes s1 = layer_bytes(2);
    paint(2, {16, 16, 40, 40});
    ZEP_SaveUndoBuffer(1, 1);
    EXPECT_EQ(ZEP_StartFade(), 0) << "no redo step";
    ZEP_Undo();
    ASSERT_EQ(layer_bytes(2), s1);
    // With a redo step, StartFade exchanges the layer with the record below it, s1 for s0, and
    // keeps the redo step. A second call swaps back.
    EXPECT_EQ(ZEP_StartFade(), 1);
    EXPECT_EQ(layer_bytes(2), s0);
    EXPECT_EQ(ZEP_GetRedoCount(), 1);
    EXPECT_EQ(ZEP_StartFade(), 1);
    EXPECT_EQ(layer_bytes(2), s1);
}

// Records of a layer that was deleted or re-created at another size, and layers that kept their
// size across a resize, are restored only inside the buffers they address.
TEST_F(UndoTest, ForeignLayersAreRestoredOnlyInsideTheirBuffers)
{
    paint(2, {40, 30, 63, 47});
    ZEP_SaveUndoBuffer(1, 1);
    // With layer 2 deleted, undo keeps layer 3 current and unchanged.
    ZEP_DeleteLayer(2);
    ZEP_SetLayer(3);
    const Bytes layer3 = layer_bytes(3);
    ZEP_Undo();
    EXPECT_EQ(ZEP_GetLayerNum(), 3);
    EXPECT_EQ(layer_bytes(3), layer3);
    ZEP_Redo();

    ASSERT_EQ(ZEP_CreateLayer(2, 48, 36), 1); // smaller: the record reaches past it
    ZEP_Undo();
    EXPECT_EQ(ZEP_GetLayerNum(), 2);
    ZEP_Redo();

    // Resizing to 32 × 24 empties the history.
    ZEP_NewSize(&owner_, 32, 24, kMaxBrush, 0);
    EXPECT_EQ(ZEP_GetUndoCount(), 0);
    ZEP_SetUndoMB(64);
    ZEP_SetLayer(3); // 64 x 48 on a 32 x 24 canvas
    paint(3, {0, 0, 31, 23});
    ZEP_SaveUndoBuffer(1, 1);
    ZEP_Undo();
    ZEP_Redo();
    // Only 32 pixels are compared, because back buffer rows are 32 pixels while layer 3 rows stay
    // 64.
    EXPECT_EQ(bytes_of(engine().undo.backBuffer.pixels, 32 * 8), bytes_of(engine().layers.slots[3].pixels, 32 * 8));
}

} // namespace
