/*
 * Tests the engine's image-processing buffers and the MagickWand glue around them. A table pairs
 * each allocate function with its release function and its IplBuffers member, so one loop can
 * check every buffer in the same way: its size, what fills it, whether its block is kept, replaced
 * or freed, and what happens when the heap fails. Each IplBufferTest starts from a current layer
 * painted with seed 0, and its TearDown frees the work and tool buffers, which canvas deletion
 * leaves in place. The later tests cover the RGBA adaptors on a MagickWand and SetGrid's blur on a
 * layer wider than the canvas.
 */
#include <climits>
#include <cstring>
#include <vector>

#include "fixtures.h"

#include "core/alloc.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/magick_wand.h"

namespace {

// Every (re)allocating buffer with its export pair and how its allocation is filled.
struct BufferCase {
    // Label passed to SCOPED_TRACE so a failing assertion names the buffer it came from.
    const char* name;
    void (*allocate)();
    void (*release)();
    // Member pointer into IplBuffers; null stands for work buffer 2, whose allocate and release
    // take an index and are wrapped in lambdas.
    IplBuffer IplBuffers::*buffer;
    // 4 for the RGBA forms, 3 for the 24-bit forms, which keep red, green and blue only.
    int32_t bytesPerPixel;
    // True for sources, which allocation fills from the current layer; the others are expected to
    // come back zeroed.
    bool fromLayer;
};

// Work buffer 2 is the only work index in the table; the full 0 to 3 range is checked in
// WorkBufferIndicesOutsideZeroToThreeDoNothing.
const BufferCase kBuffers[] = {
    {"work 2", [] { ZEP_IPLAllocWrkBuffer(2); }, [] { ZEP_IPLFreeWrkBuffer32(2); }, nullptr, 4, false},
    {"tool source", ZEP_ToolAllocSrcBuffer32, ZEP_ToolFreeSrcBuffer32, &IplBuffers::toolSource, 4, true},
    {"tool destination", ZEP_ToolAllocDstBuffer32, ZEP_ToolFreeDstBuffer32, &IplBuffers::toolDestination, 4, false},
    {"source 32", ZEP_IPLAllocSrcBuffer32, ZEP_IPLFreeSrcBuffer32, &IplBuffers::source32, 4, true},
    {"destination 32", ZEP_IPLAllocDstBuffer32, ZEP_IPLFreeDstBuffer32, &IplBuffers::destination32, 4, false},
    {"source 24", ZEP_IPLAllocSrcBuffer24, ZEP_IPLFreeSrcBuffer24, &IplBuffers::source24, 3, true},
    {"destination 24", ZEP_IPLAllocDstBuffer24, ZEP_IPLFreeDstBuffer24, &IplBuffers::destination24, 3, false},
};

// Resolves the case's member pointer against the live engine, so the reference follows the buffer
// across reallocation.
IplBuffer& buffer_of(const BufferCase& c)
{
    return c.buffer ? engine().ipl.*(c.buffer) : engine().ipl.work[2];
}

class IplBufferTest : public CurrentLayerTest {
protected:
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        // Seed 0 gives a known layer for the first fill of every case.
        paint_layer(0);
    }
    void TearDown() override
    {
        ZEP_IPLFreeAllWrkBuffer32();
        ZEP_ToolFreeSrcBuffer32();
        ZEP_ToolFreeDstBuffer32();
        CurrentLayerTest::TearDown();
    }

    // A different 16-bit value in every channel of every pixel, shifted by `seed`.
    static void paint_layer(int32_t seed)
    {
        // Walks the layer slot's own size rather than the canvas, so it also covers layers that
        // differ from the canvas in size.
        const LayerSlot& slot = engine().layers.slots[kLayer];
        // Each channel's high byte depends on the seed and is taken mod 256 by the uint16_t cast,
        // so a refill is visible: at x = 2 red is 0x0E55 with seed 0 and 0x1155 with seed 3.
        for (int32_t y = 0; y < slot.height; ++y)
            for (int32_t x = 0; x < slot.width; ++x)
                put_pixel(kLayer, x, y,
                          {{uint16_t((x * 7 + seed) << 8 | 0x55), uint16_t((y * 5 + seed) << 8), uint16_t((x + y + seed) << 8),
                            uint16_t((x * y + seed) << 8 | 0xFF)}});
    }

    // What a source buffer holds of the current layer: the high byte of each channel, packed.
    static std::vector<uint8_t> layer_high_bytes(int32_t bytesPerPixel)
    {
        // Walks the canvas size, not the layer's, because a source buffer is laid out at canvas
        // size.
        const auto& canvas = engine().canvas;
        std::vector<uint8_t> out;
        // Channels 0 to bytesPerPixel - 1 are packed, so the 3-byte form drops alpha.
        for (int32_t y = 0; y < canvas.height; ++y)
            for (int32_t x = 0; x < canvas.width; ++x)
                for (int32_t ch = 0; ch < bytesPerPixel; ++ch)
                    out.push_back(uint8_t(get_pixel(kLayer, x, y).c[ch] >> 8));
        return out;
    }

    // Copies exactly size bytes, so both a wrong size and wrong contents make the comparison fail.
    static std::vector<uint8_t> contents(const IplBuffer& buffer)
    {
        return {buffer.data, buffer.data + buffer.size};
    }
};

TEST_F(IplBufferTest, AllocationFillsKeepsAndReplacesByCanvasSize)
{
    for (const BufferCase& c : kBuffers) {
        SCOPED_TRACE(c.name);
        IplBuffer& buffer = buffer_of(c);
        // The expected zero contents of a fresh non-source buffer at canvas size.
        const std::vector<uint8_t> zeros(size_t(kWidth) * kHeight * c.bytesPerPixel, 0);

        c.allocate();
        ASSERT_NE(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, int64_t(kWidth) * kHeight * c.bytesPerPixel);
        EXPECT_EQ(contents(buffer), c.fromLayer ? layer_high_bytes(c.bytesPerPixel) : zeros);

        // At the same size the block stays: a source is filled again, anything else keeps its bytes.
        uint8_t* const first = buffer.data;
        // A marker that a refill would overwrite and a kept block would keep.
        first[0] = 0xEE;
        // Repainting with seed 3 changes every high byte, so a source that was not filled again
        // would no longer match layer_high_bytes.
        paint_layer(3);
        c.allocate();
        EXPECT_EQ(buffer.data, first);
        if (c.fromLayer)
            EXPECT_EQ(contents(buffer), layer_high_bytes(c.bytesPerPixel));
        else
            EXPECT_EQ(first[0], 0xEE);

        // A grown canvas gets a new block of its size, zeroed or filled afresh.
        ZEP_NewSize(&owner_, kWidth + 6, kHeight + 2, kMaxBrush, 0);
        // The layer is recreated at the new canvas size so the source fill reads a layer as large
        // as the canvas.
        ZEP_CreateLayer(kLayer, kWidth + 6, kHeight + 2);
        paint_layer(9);
        c.allocate();
        ASSERT_NE(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, int64_t(kWidth + 6) * (kHeight + 2) * c.bytesPerPixel);
        EXPECT_EQ(contents(buffer), c.fromLayer ? layer_high_bytes(c.bytesPerPixel)
                                                : std::vector<uint8_t>(size_t(buffer.size), 0));

        c.release();
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0);
        c.release(); // an absent buffer is left alone

        // Restores the canvas and layer so the next case in kBuffers starts from the kWidth ×
        // kHeight state.
        ZEP_NewSize(&owner_, kWidth, kHeight, kMaxBrush, 0);
        ZEP_CreateLayer(kLayer, kWidth, kHeight);
        paint_layer(0);
    }
}

TEST_F(IplBufferTest, OutOfMemoryLeavesTheBufferEmpty)
{
    // Every request at least the size of a 3-byte canvas buffer fails, which covers each buffer in
    // the table, since none is smaller.
    set_heap_failure_hook([](size_t bytes) { return bytes >= size_t(kWidth) * kHeight * 3; });
    for (const BufferCase& c : kBuffers) {
        SCOPED_TRACE(c.name);
        c.allocate();
        EXPECT_EQ(buffer_of(c).data, nullptr);
        EXPECT_EQ(buffer_of(c).size, 0);
    }
    // A failed work allocation reports null instead of a pointer.
    EXPECT_EQ(ZEP_IPLAllocWrkBuffer(0), nullptr);
    // Update and mask run with no source buffer present; the test passes as long as they return.
    ZEP_IPLUpdateSrcBuffer32();
    ZEP_ApplyMaskToAlpha_IPLSrcRGBA();
}

TEST_F(IplBufferTest, WorkBufferIndicesOutsideZeroToThreeDoNothing)
{
    // Allocates all four work buffers, so the loop below can show that an invalid index frees none
    // of them.
    for (int32_t index = 0; index < 4; ++index)
        EXPECT_EQ(ZEP_IPLAllocWrkBuffer(index), engine().ipl.work[index].data);
    // Snapshot taken so each invalid index can be checked against the four data pointers from
    // before it.
    IplBuffers before = engine().ipl;
    // Just below and above the range and the int extremes, so an index is not used unchecked or
    // after overflow.
    for (const int32_t index : {-1, 4, 5, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ZEP_IPLAllocWrkBuffer(index), nullptr);
        ZEP_IPLFreeWrkBuffer32(index);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(engine().ipl.work[i].data, before.work[i].data);
    }
    ZEP_IPLFreeAllWrkBuffer32();
    for (const IplBuffer& buffer : engine().ipl.work) {
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0);
    }
}

// A layer smaller than the canvas fills its own corner of a source buffer; the rest of the copy
// is transparent black, also when the block is kept from a larger layer's fill.
TEST_F(IplBufferTest, SourceOfASmallerLayerIsTransparentBeyondIt)
{
    // Layer 3 is 5 × 4, smaller than the canvas, so most of a canvas-sized source lies beyond it.
    constexpr int32_t kSmall = 3, kSmallWidth = 5, kSmallHeight = 4;
    ZEP_CreateLayer(kSmall, kSmallWidth, kSmallHeight);
    for (int32_t y = 0; y < kSmallHeight; ++y)
        for (int32_t x = 0; x < kSmallWidth; ++x)
            put_pixel(kSmall, x, y, {{uint16_t(0x1000 * x + 0x80), uint16_t(0x2000 * y), 0x7F7F, 0xFFFF}});
    for (const BufferCase& c : kBuffers) {
        if (!c.fromLayer)
            continue;
        SCOPED_TRACE(c.name);
        // The kept-block pass first fills a same-size block from the full layer, so any bytes not
        // cleared would still hold that layer's values.
        for (const bool keptBlock : {false, true}) {
            ZEP_SetLayer(kLayer);
            if (keptBlock)
                c.allocate(); // filled from the canvas-sized layer first
            ZEP_SetLayer(kSmall);
            c.allocate();
            const IplBuffer& buffer = buffer_of(c);
            ASSERT_NE(buffer.data, nullptr);
            // Rows are placed at the canvas stride: pixel (1, 0) channel 0 goes to index
            // bytesPerPixel and holds 0x10, the high byte of 0x1080.
            std::vector<uint8_t> expected(size_t(buffer.size), 0);
            for (int32_t y = 0; y < kSmallHeight; ++y)
                for (int32_t x = 0; x < kSmallWidth; ++x)
                    for (int32_t ch = 0; ch < c.bytesPerPixel; ++ch)
                        expected[size_t((y * kWidth + x) * c.bytesPerPixel + ch)] = uint8_t(get_pixel(kSmall, x, y).c[ch] >> 8);
            EXPECT_EQ(contents(buffer), expected) << (keptBlock ? "kept block" : "new block");
            c.release();
        }
    }
    ZEP_SetLayer(kLayer);
}

TEST_F(IplBufferTest, UpdateAndSetCopyOnlyIntoAPresentBuffer)
{
    // Canvas-sized RGBA picture with every byte 0x3C, distinct from both the layer's bytes and
    // zero.
    const std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4, 0x3C);
    // Before the buffers exist: nothing to write into, nothing allocated.
    ZEP_IPLUpdateSrcBuffer32();
    ZEP_IPLSetSrcBuffer32(picture.data());
    ZEP_IPLSetDstBuffer32(picture.data());
    EXPECT_EQ(engine().ipl.source32.data, nullptr);
    EXPECT_EQ(engine().ipl.destination32.data, nullptr);

    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    // A null picture leaves both buffers as allocation made them: the source holds the layer, the
    // destination holds zeros.
    ZEP_IPLSetSrcBuffer32(nullptr);
    ZEP_IPLSetDstBuffer32(nullptr);
    EXPECT_EQ(contents(engine().ipl.source32), layer_high_bytes(4));
    EXPECT_EQ(contents(engine().ipl.destination32), std::vector<uint8_t>(picture.size(), 0));

    // With a picture each buffer takes a full copy of it.
    ZEP_IPLSetSrcBuffer32(picture.data());
    ZEP_IPLSetDstBuffer32(picture.data());
    EXPECT_EQ(contents(engine().ipl.source32), picture);
    EXPECT_EQ(contents(engine().ipl.destination32), picture);

    // Update refills only the source from the repainted layer; the destination keeps the picture.
    paint_layer(5);
    ZEP_IPLUpdateSrcBuffer32();
    EXPECT_EQ(contents(engine().ipl.source32), layer_high_bytes(4));
    EXPECT_EQ(contents(engine().ipl.destination32), picture);
}

TEST_F(IplBufferTest, MaskScalesTheSourceAlphaOnlyWhileActive)
{
    ZEP_IPLAllocSrcBuffer32();
    // Selection mask plane, one 16-bit entry per pixel, read by its high byte.
    uint16_t* mask = engine().selection.plane;
    // Mask high byte 0 closes, 255 keeps, h in between scales by (h + 1) / 256.
    const struct {
        uint16_t mask;
        uint8_t alpha;
        uint8_t expected;
    } cases[] = {{0x00FF, 200, 0}, {0xFFFF, 200, 200}, {0xFF00, 201, 201}, {0x7F00, 200, 100}, {0x3FAA, 255, 63}};
    const int32_t n = int32_t(std::size(cases));
    // The first n pixels get the test alphas; the rest keep the layer's alpha under a mask that
    // stays fully selected.
    auto pixels = reinterpret_cast<Rgba32Pixel*>(engine().ipl.source32.data);
    for (int32_t i = 0; i < n; ++i) {
        mask[i] = cases[i].mask;
        pixels[i].c[3] = cases[i].alpha;
    }
    const std::vector<uint8_t> before = contents(engine().ipl.source32);

    // With the mask disabled, the source is left unchanged byte for byte.
    ZEP_EnableMask(0);
    ZEP_ApplyMaskToAlpha_IPLSrcRGBA();
    EXPECT_EQ(contents(engine().ipl.source32), before);

    // Worked examples: high byte 0x7F gives 200 × 128 / 256 = 100, high byte 0x3F gives 255 × 64 /
    // 256 = 63.75, truncated to 63.
    ZEP_EnableMask(1);
    ZEP_ApplyMaskToAlpha_IPLSrcRGBA();
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(pixels[i].c[3], cases[i].expected) << i;
        EXPECT_EQ(std::memcmp(pixels[i].c, before.data() + 4 * i, 3), 0) << "colour stays";
    }
    // Pixels past n lie under mask entries the loop did not set, and the check expects them to
    // come through unchanged.
    EXPECT_TRUE(std::equal(before.begin() + 4 * n, before.end(), engine().ipl.source32.data + 4 * n))
        << "fully selected pixels keep their alpha";
}

// A buffer recorded at another size than the canvas's (left from before a resize) counts as
// missing: nothing reads or writes it at the canvas size.
TEST_F(IplBufferTest, ABufferOfAnotherSizeCountsAsMissing)
{
    ZEP_IPLAllocWrkBuffer(1);
    ZEP_ToolAllocDstBuffer32();
    // At the canvas size the work buffer is found.
    ASSERT_NE(current_ipl_pixels(engine().ipl.work[1], 4), nullptr);
    // Doubling the width makes the recorded size half of what the canvas now needs.
    ZEP_NewSize(&owner_, kWidth * 2, kHeight, kMaxBrush, 0);
    EXPECT_EQ(current_ipl_pixels(engine().ipl.work[1], 4), nullptr);
    EXPECT_EQ(current_ipl_pixels(engine().ipl.toolDestination, 4), nullptr);
    // The bytes per pixel are part of the expected size, so asking for 3 bytes per pixel also gets
    // null.
    EXPECT_EQ(current_ipl_pixels(engine().ipl.work[1], 3), nullptr) << "the pixel form counts too";
    // Allocating again at the new canvas size replaces the stale block with one of 2 × kWidth ×
    // kHeight × 4 bytes.
    ZEP_IPLAllocWrkBuffer(1);
    EXPECT_EQ(engine().ipl.work[1].size, int64_t(kWidth) * 2 * kHeight * 4);

    // The copies, the refill and the mask keep off a source or destination of the old size.
    const int64_t oldSize = int64_t(kWidth) * kHeight * 4;
    // Sized for the new canvas, so the copies would have to write past the old blocks if they used
    // them.
    const std::vector<uint8_t> picture(size_t(kWidth) * 2 * kHeight * 4, 0x77);
    for (IplBuffer* stale : {&engine().ipl.source32, &engine().ipl.destination32}) {
        *stale = {x_NewCharUndoReduce(oldSize), oldSize};
        // Marks the stale blocks with 0x11 so that any write into them is detected.
        std::memset(stale->data, 0x11, size_t(oldSize));
    }
    // Each call below is expected to pass over a buffer whose size no longer matches the canvas.
    ZEP_IPLSetSrcBuffer32(picture.data());
    ZEP_IPLSetDstBuffer32(picture.data());
    ZEP_IPLUpdateSrcBuffer32();
    ZEP_ApplyMaskToAlpha_IPLSrcRGBA();
    for (const IplBuffer* stale : {&engine().ipl.source32, &engine().ipl.destination32})
        EXPECT_EQ(contents(*stale), std::vector<uint8_t>(size_t(oldSize), 0x11));
}

TEST_F(IplBufferTest, CanvasCreationAndDeletionFreeOnlyTheEffectBuffers)
{
    // Every buffer in the table is present before the image is deleted.
    for (const BufferCase& c : kBuffers)
        c.allocate();
    ZEP_DeleteImage();
    for (const BufferCase& c : kBuffers) {
        // The work buffer and the two tool buffers survive deletion and are left for their own
        // release functions and TearDown.
        const bool ownFreeOnly = !c.buffer || c.buffer == &IplBuffers::toolSource || c.buffer == &IplBuffers::toolDestination;
        EXPECT_EQ(buffer_of(c).data != nullptr, ownFreeOnly) << c.name;
    }

    // After deletion a new image is created, and two buffers are allocated against it.
    ZEP_CreateImage(&owner_, kWidth, kHeight, kMaxBrush, 0);
    ZEP_IPLAllocSrcBuffer24();
    ZEP_IPLAllocDstBuffer32();
    // Creating another image frees the effect buffers allocated for the previous one.
    ZEP_CreateImage(&owner_, kWidth, kHeight, kMaxBrush, 0);
    EXPECT_EQ(engine().ipl.source24.data, nullptr);
    EXPECT_EQ(engine().ipl.destination32.data, nullptr);
}

TEST(ImagingLibrarySetUp, StartsAndStopsMagickWand)
{
    // Init is called twice before Exit, so a second start is accepted.
    ZEP_IPLInit(0);
    ZEP_IPLInit(7);
    EXPECT_EQ(IsMagickWandInstantiated(), MagickTrue);
    // Exit shuts the environment down, and a second Exit then runs with no environment present.
    ZEP_IPLExit();
    EXPECT_EQ(IsMagickWandInstantiated(), MagickFalse);
    ZEP_IPLExit();
    // A wand after the shut-down starts the environment again.
    WandPtr wand = new_wand();
    EXPECT_NE(wand, nullptr);
    EXPECT_EQ(IsMagickWandInstantiated(), MagickTrue);
}

// ---- MagickWand adaptors ----

// A picture of `bytesPerPixel` (4 or 8) with rows `pad` bytes apart beyond their pixels, every
// byte distinct in its row; the padding holds a guard value.
struct Picture {
    std::vector<uint8_t> bytes;
    // View over bytes; it points into the vector, so the vector must not be resized after
    // construction.
    ImageView view;
    Picture(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t pad, uint8_t seed)
    {
        // Row stride = pixels × bytes per pixel + pad; for 13 pixels of 8 bytes with pad 24 that
        // is 128 bytes.
        const int64_t stride = int64_t(width) * bytesPerPixel + pad;
        // Filling with 0xA5 first leaves the guard value in every padding byte, since the loop
        // writes only pixel bytes.
        bytes.assign(size_t(stride * height), 0xA5);
        view = {bytes.data(), width, height, bytesPerPixel, stride};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t i = 0; i < width * bytesPerPixel; ++i)
                view.row(y)[i] = uint8_t(seed + y * 31 + i * 7);
    }
};

TEST(MagickAdaptors, ConstituteThenExportGivesThePictureBack)
{
    const struct {
        int32_t bytesPerPixel, pad;
    } cases[] = {{4, 0}, {4, 12}, {8, 0}, {8, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytesPerPixel << " bytes, pad " << c.pad);
        // Seeds 1 and 99 give different pixel bytes, so the export must overwrite every pixel of
        // out for the two pictures to match.
        const Picture in(13, 7, c.bytesPerPixel, c.pad, 1);
        Picture out(13, 7, c.bytesPerPixel, c.pad, 99);
        WandPtr wand = new_wand();
        ASSERT_TRUE(constitute_rgba(wand.get(), in.view));
        EXPECT_EQ(MagickGetImageWidth(wand.get()), 13u);
        EXPECT_EQ(MagickGetImageHeight(wand.get()), 7u);
        ASSERT_TRUE(export_rgba(wand.get(), out.view));
        // Both pictures share the 0xA5 padding, so equality also proves export wrote nothing
        // between rows.
        EXPECT_EQ(out.bytes, in.bytes) << "pixels equal and the padding between rows untouched";
    }
}

TEST(MagickAdaptors, RefuseWhatTheyCannotPass)
{
    WandPtr wand = new_wand();
    Picture rgb(4, 4, 3, 0, 0);
    Picture rgba(4, 4, 4, 0, 0);
    // Only 4 or 8 bytes per pixel are accepted.
    EXPECT_FALSE(constitute_rgba(wand.get(), rgb.view)) << "three bytes per pixel";
    EXPECT_FALSE(constitute_rgba(nullptr, rgba.view));
    EXPECT_FALSE(constitute_rgba(wand.get(), ImageView{}));
    // A fresh wand holds no image, so there is nothing to export.
    EXPECT_FALSE(export_rgba(wand.get(), rgba.view)) << "no image in the wand yet";
    ASSERT_TRUE(constitute_rgba(wand.get(), rgba.view));
    EXPECT_FALSE(export_rgba(wand.get(), rgb.view));
    EXPECT_FALSE(export_rgba(wand.get(), ImageView{}));
}

// The layer's rows lie apart when it is wider than the canvas: only its part on the canvas is
// blurred, and the rest keeps every value.
TEST_F(CanvasTest, SetGridBlursThePartOfAWiderLayerOnTheCanvas)
{
    // Layer 2 is 20 × 10, and the canvas is then reduced to 8 × 4, so the layer's rows are wider
    // than the canvas's.
    ZEP_CreateLayer(2, 20, 10);
    // One opaque red pixel on the canvas, whose alpha the blur spreads to its neighbours.
    put_pixel(2, 3, 2, {{65535, 0, 0, 65535}});
    // A pixel off the canvas, whose values must come through the blur exactly.
    put_pixel(2, 15, 8, {{1, 2, 3, 4}});
    ZEP_SetLayer(2);
    ZEP_NewSize(&owner_, 8, 4, kMaxBrush, 0);
    ZEP_SetGrid(0);
    // The blur lowers the opaque pixel's alpha and raises its right neighbour's above zero.
    EXPECT_LT(get_pixel(2, 3, 2).c[3], 65535);
    EXPECT_GT(get_pixel(2, 4, 2).c[3], 0);
    // Column 8 is the first past the 8-pixel canvas, so a blur that reached it would show it used
    // the wrong row stride.
    EXPECT_EQ(get_pixel(2, 8, 2).c[3], 0) << "first column off the canvas";
    const Rgba64Pixel outside = get_pixel(2, 15, 8);
    const uint16_t kept[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(outside.c, kept, sizeof kept), 0);
}

} // namespace
