/*
 * Tests the layer table through the ZEP_ layer calls on the canvas fixture, reading the engine's
 * state through engine() to check slot fields directly as well as return values. A numbered slot
 * is filled by ZEP_CreateLayer and then takes options, becomes current, swaps with other slots,
 * reports its data extents and is tested for transparency. A separate paint layer has its own
 * create, clear, swap and delete calls. Several tests follow state that is shared between calls:
 * the top layer number, the undo back buffer refreshed on selection, and the brush texture plane
 * built from a "Texturize3" layer.
 */
#include <cstring>
#include <string>

#include "fixtures.h"

#include "layers/layer_table.h"

// gtest finds this overload, so a failed extents comparison prints the box as (left, top, right,
// bottom) instead of raw bytes.
void PrintTo(const DataExtents& b, std::ostream* os)
{
    *os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

namespace {

// Adds a helper that reads a layer's data box through either extents call.
class LayerTest : public CanvasTest {
protected:
    static DataExtents extents(int32_t layer, bool ex)
    {
        // Every field starts at -9, so a call that writes nothing returns a box the tests can
        // recognise; the missing-layer checks depend on this.
        DataExtents box{-9, -9, -9, -9};
        (ex ? ZEP_FindDataExtentsLayerEX : ZEP_FindDataExtentsLayer)(layer, &box.left, &box.top, &box.right, &box.bottom);
        return box;
    }
};


TEST_F(LayerTest, CreateFillsLayerOneWhiteAndOthersTransparent)
{
    // A return of 1 means the layer was made; slot 1 starts opaque white, and any other slot
    // starts with all four channels at 0.
    ASSERT_EQ(ZEP_CreateLayer(1, kWidth, kHeight), 1);
    ASSERT_EQ(ZEP_CreateLayer(2, kWidth, kHeight), 1);
    const Rgba64Pixel white = get_pixel(1, 63, 47), clear = get_pixel(2, 0, 0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(white.c[c], 65535);
        EXPECT_EQ(clear.c[c], 0);
    }
    // A reference, so the checks below see the slot as each later create call changes it.
    const auto& slot = engine().layers.slots[2];
    // rowLength counts four channel values per pixel, not bytes.
    EXPECT_EQ(slot.rowLength, kWidth * 4);

    // Marks a pixel so that the second create can be shown to clear it.
    put_pixel(2, 1, 1, {{9, 9, 9, 9}});
    const Rgba64Pixel* buffer = slot.pixels;
    ASSERT_EQ(ZEP_CreateLayer(2, kWidth, kHeight), 1);
    EXPECT_EQ(slot.pixels, buffer) << "same size: the buffer is reused";
    EXPECT_EQ(get_pixel(2, 1, 1).c[3], 0) << "and cleared";
    // A new size replaces the dimensions, so width reads 10.
    ASSERT_EQ(ZEP_CreateLayer(2, 10, 5), 1);
    EXPECT_EQ(slot.width, 10);
    // Slot 2 was made three times but counts once, giving slots 1 and 2.
    EXPECT_EQ(ZEP_GetLayerCount(), 2);
}

TEST_F(LayerTest, BadLayerNumbersAndSizesDoNothing)
{
    const struct {
        int32_t layer, width, height;
    } bad[] = {{272, 4, 4}, {-1, 4, 4}, {3, -1, 4}, {3, 4, -2}, {3, 10001, 1}, {3, 1, INT32_MAX}, {3, 1 << 30, 1 << 30}};
    for (const auto& b : bad)
        EXPECT_EQ(ZEP_CreateLayer(b.layer, b.width, b.height), 0) << b.layer;
    // No bad call may leave a layer behind.
    EXPECT_EQ(ZEP_GetLayerCount(), 0);
    // These calls take out-of-range numbers and must return without touching any slot.
    ZEP_DeleteLayer(272);
    ZEP_SwapLayers(-1, 3);
    ZEP_SetLayerOptions(300, 1, 0, 100, "Multiply");
    ZEP_SwapPaintLayer(272);
    // A missing layer reads as not single-coloured but transparent.
    EXPECT_EQ(ZEP_IsSingleColor(272), 0);
    EXPECT_EQ(ZEP_IsLayerTransparent(272), 1);
    EXPECT_EQ(extents(272, false), (DataExtents{-9, -9, -9, -9}));
}

// Every id from 0 to 54 except 31 has a name, and each name must map back to its own id.
TEST(BlendModeNames, EveryNamedModeMapsToItsId)
{
    int named = 0;
    for (int32_t id = 0; id <= 54; ++id) {
        const char* name = blend_mode_name(id);
        if (!name)
            continue;
        ++named;
        EXPECT_EQ(BlendModeFromName(name), id) << name;
    }
    EXPECT_EQ(named, 54);
    EXPECT_EQ(blend_mode_name(31), nullptr);
    // The lookup is exact and case-sensitive: a lower-case name, a trailing space, the empty
    // string and null all give 0. "Silhoulette" is the spelling that maps to 30.
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {{"Multiply", 1}, {"Silhoulette", 30}, {"Texturize3", 29}, {"Luminance Alpha Invert", 54},
                 {"multiply", 0}, {"Multiply ", 0},    {"", 0},            {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BlendModeFromName(c.name), c.id) << (c.name ? c.name : "(null)");
}

// Opacity is a percentage stored on a scale of 256, truncated: 50 gives 128 and 1 gives 2.56,
// stored as 2. A name that matches a blend mode sets the mode as well. Any other name is stored
// with mode 0. Null or a 50-character name leaves an empty name.
TEST_F(LayerTest, OptionsStoreOpacityNameAndMode)
{
    ZEP_CreateLayer(4, kWidth, kHeight);
    const struct {
        int32_t opacity;
        const char* name;
        uint16_t storedOpacity;
        const char* storedName;
        int32_t mode;
    } cases[] = {
        {100, "Multiply", 256, "Multiply", 1},
        {50, "Screen", 128, "Screen", 2},
        {1, "Alpha Normal", 2, "Alpha Normal", 32},
        {0, nullptr, 0, "", 0},
        {100, "My layer", 256, "My layer", 0},
        {100, "0123456789012345678901234567890123456789012345678X", 256, "", 0}, // 50 characters
    };
    for (const auto& c : cases) {
        // Only the low byte of each word counts, so 0x101 gives visible 1 and 0x200 gives
        // lockAlpha 0.
        ZEP_SetLayerOptions(4, 0x101, 0x200, c.opacity, c.name);
        const LayerSlot& slot = engine().layers.slots[4];
        EXPECT_EQ(slot.opacity, c.storedOpacity);
        EXPECT_STREQ(slot.name, c.storedName);
        EXPECT_EQ(slot.mode, c.mode);
        EXPECT_EQ(slot.visible, 1) << "low byte of 0x101";
        EXPECT_EQ(slot.lockAlpha, 0) << "low byte of 0x200";
        EXPECT_EQ(slot.strength, 255);
    }
}

// topNumber is read after a SetLayerOptions call. It holds the highest existing layer and falls
// back to 1 once no layer is left.
TEST_F(LayerTest, TopLayerNumberFollowsTheHighestExistingLayer)
{
    ZEP_CreateLayer(7, 2, 2);
    ZEP_CreateLayer(3, 2, 2);
    ZEP_SetLayerOptions(3, 1, 0, 100, nullptr);
    EXPECT_EQ(engine().layers.topNumber, 7);
    ZEP_DeleteLayer(7);
    ZEP_SetLayerOptions(3, 1, 0, 100, nullptr);
    EXPECT_EQ(engine().layers.topNumber, 3);
    ZEP_DeleteLayer(3);
    ZEP_SetLayerOptions(3, 1, 0, 100, nullptr);
    EXPECT_EQ(engine().layers.topNumber, 1);
}

// Selecting a layer makes its slot current and copies its pixels into the undo back buffer, which
// is compared as kWidth × kHeight pixels of 8 bytes.
TEST_F(LayerTest, SetLayerSelectsExistingLayersAndRefreshesTheBackBuffer)
{
    ZEP_CreateLayer(2, kWidth, kHeight);
    put_pixel(2, 5, 6, {{1, 2, 3, 4}});
    ZEP_SetLayer(2);
    EXPECT_EQ(ZEP_GetLayerNum(), 2);
    EXPECT_EQ(engine().layers.current, &engine().layers.slots[2]);
    const auto* back = engine().undo.backBuffer.pixels;
    EXPECT_EQ(0, std::memcmp(back, engine().layers.slots[2].pixels, size_t(kWidth) * kHeight * 8));

    // An empty slot and an out-of-range number both leave layer 2 selected.
    ZEP_SetLayer(5); // empty slot
    ZEP_SetLayer(272);
    EXPECT_EQ(ZEP_GetLayerNum(), 2);
}

// While a visible "Texturize3" layer is not current, its pixels are turned into the brush texture
// plane. The plane is dropped when that layer becomes current or leaves the texture mode.
TEST_F(LayerTest, TextureLayerBuildsThePlaneUntilItBecomesCurrent)
{
    ZEP_CreateLayer(2, kWidth, kHeight);
    ZEP_CreateLayer(3, kWidth, kHeight);
    ZEP_SetLayer(2);
    // Only the top-left pixel is white. The rest stay transparent black, so texture[1] shows the
    // black limit.
    put_pixel(3, 0, 0, {{65535, 65535, 65535, 65535}});
    ZEP_SetLayerOptions(3, 1, 0, 100, "Texturize3");
    const uint8_t* texture = engine().brushShape.texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture[0], 250) << "white limits to 250";
    EXPECT_EQ(texture[1], 4) << "black limits to 4";

    ZEP_SetLayer(3);
    EXPECT_EQ(engine().brushShape.texture, nullptr);
    ZEP_SetLayer(2); // leaving a visible texture layer rebuilds the plane from it
    EXPECT_NE(engine().brushShape.texture, nullptr);
    ZEP_SetLayerOptions(3, 1, 0, 100, "Normal");
    EXPECT_EQ(engine().brushShape.texture, nullptr);
}

// A swap moves the whole slot, pixels, mode and name included. Slot 9 was empty, so slot 2 ends up
// empty and "Overlay" appears as mode 11 in slot 9.
TEST_F(LayerTest, SwapsExchangeWholeSlots)
{
    ZEP_CreateLayer(2, kWidth, kHeight);
    ZEP_SetLayerOptions(2, 1, 1, 50, "Overlay");
    ZEP_SwapLayers(2, 9);
    EXPECT_EQ(engine().layers.slots[2].pixels, nullptr);
    EXPECT_EQ(engine().layers.slots[9].mode, 11);
    EXPECT_STREQ(engine().layers.slots[9].name, "Overlay");

    // Swapping slot 3 with the paint layer twice must give back both structures byte for byte.
    ZEP_CreatePaintLayer(100, 50, "Multiply");
    const LayerSlot paint = engine().layers.paint, slot = engine().layers.slots[3];
    ZEP_SwapPaintLayer(3);
    EXPECT_EQ(engine().layers.slots[3].pixels, paint.pixels);
    ZEP_SwapPaintLayer(3);
    EXPECT_EQ(0, std::memcmp(&engine().layers.paint, &paint, sizeof paint));
    EXPECT_EQ(0, std::memcmp(&engine().layers.slots[3], &slot, sizeof slot));
}

// The first argument of ZEP_CreatePaintLayer is opacity on the 256 scale, so 50 gives 128. The
// second argument is strength on the 255 scale, so 100 gives 255 and 10 gives 25.
TEST_F(LayerTest, PaintLayerLifecycle)
{
    // With no paint layer there is nothing to clear, so the call returns 0.
    EXPECT_EQ(ZEP_ClearPaintLayer(), 0);
    EXPECT_EQ(ZEP_CreatePaintLayer(50, 100, "Screen"), 2);
    const LayerSlot& paint = engine().layers.paint;
    ASSERT_NE(paint.pixels, nullptr);
    EXPECT_EQ(paint.width, kWidth);
    EXPECT_EQ(paint.opacity, 128);
    EXPECT_EQ(paint.strength, 255);
    EXPECT_EQ(paint.visible, 1);
    // The extents start as an empty box, with left and top at the far edge and right and bottom at
    // 0.
    EXPECT_EQ((DataExtents{paint.left, paint.top, paint.right, paint.bottom}), (DataExtents{kWidth, kHeight, 0, 0}));

    // The second create returns 0 and keeps the old name, yet still takes the new strength.
    EXPECT_EQ(ZEP_CreatePaintLayer(10, 10, std::string(60, 'n').c_str()), 0);
    EXPECT_STREQ(paint.name, "Screen") << "a name that does not fit leaves the old one";
    EXPECT_EQ(paint.strength, 25);

    paint.pixels[5].c[0] = 77;
    // With a paint layer present, the clear returns the number of rows it cleared.
    EXPECT_EQ(ZEP_ClearPaintLayer(), kHeight);
    EXPECT_EQ(paint.pixels[5].c[0], 0);

    // The box runs from left 2 and top 1 to right 4 and bottom 3. Columns 2–3 of rows 1–2 are
    // cleared, and the call then resets the extents to empty.
    ZEP_SetPaintLayerExtents(2, 1, 4, 3);
    EXPECT_EQ(ZEP_ClearPaintLayer_old(), nullptr);
    EXPECT_EQ(paint.pixels[1 * kWidth + 2].c[0], 0);
    EXPECT_EQ(paint.pixels[2 * kWidth + 3].c[3], 0);
    EXPECT_EQ(paint.pixels[1 * kWidth + 4].c[0], 65535) << "right is one past the last column";
    EXPECT_EQ(paint.pixels[3 * kWidth + 2].c[0], 65535) << "bottom is one past the last row";
    EXPECT_EQ(paint.left, kWidth);

    // After deletion the buffer is null, and the old-style clear again returns null.
    ZEP_DeletePaintLayer();
    EXPECT_EQ(paint.pixels, nullptr);
    EXPECT_EQ(ZEP_ClearPaintLayer_old(), nullptr);
}

// The percentage scales 65535 with truncation: 50 gives 32767.5, stored as 32767, and 1 gives
// 655.35, stored as 655. The result is both returned and stored in the merge state.
TEST_F(LayerTest, AlphaLayerOpacityIsAPercentageOf65535)
{
    const struct {
        int32_t percent, value;
    } cases[] = {{100, 65535}, {50, 32767}, {0, 0}, {1, 655}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZEP_SetAlphaLayerOpacity(c.percent), c.value);
        EXPECT_EQ(engine().merge.alphaLayerOpacity, c.value);
    }
}

// A fresh transparent layer reports the empty box (kWidth, kHeight, 0, 0) from both calls. The box
// is inclusive, so a single pixel at (5, 7) gives 5, 7, 5, 7, and an alpha of 1 alone counts as
// data.
TEST_F(LayerTest, DataExtentsFindTheBoxOfPixelsWithData)
{
    ZEP_CreateLayer(2, kWidth, kHeight);
    EXPECT_EQ(extents(2, false), (DataExtents{kWidth, kHeight, 0, 0}));
    EXPECT_EQ(extents(2, true), (DataExtents{kWidth, kHeight, 0, 0}));
    put_pixel(2, 5, 7, {{0, 0, 0, 1}});
    EXPECT_EQ(extents(2, false), (DataExtents{5, 7, 5, 7}));
    put_pixel(2, 30, 2, {{0, 0, 0, 1}});
    EXPECT_EQ(extents(2, false), (DataExtents{5, 2, 30, 7}));

    // An opaque background: only pixels that differ from the top-left corner count.
    ZEP_CreateLayer(1, kWidth, kHeight);
    // The plain call counts every opaque pixel, so the whole canvas is reported inclusively. The
    // EX call finds nothing that differs from the corner.
    EXPECT_EQ(extents(1, false), (DataExtents{0, 0, kWidth - 1, kHeight - 1}));
    EXPECT_EQ(extents(1, true), (DataExtents{kWidth, kHeight, 0, 0}));
    put_pixel(1, 9, 40, {{65535, 0, 65535, 65535}});
    EXPECT_EQ(extents(1, true), (DataExtents{9, 40, 9, 40}));

    // Null outputs on an existing layer; the call is expected to return normally.
    ZEP_FindDataExtentsLayer(2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(extents(6, false), (DataExtents{-9, -9, -9, -9})) << "a missing layer leaves the outputs";
}

// The transparency cut-off lies between alpha 65280, still opaque, and 65279. A missing layer
// reads as transparent and not single-coloured.
TEST_F(LayerTest, TransparencyAndSingleColour)
{
    ZEP_CreateLayer(1, kWidth, kHeight);
    EXPECT_EQ(ZEP_IsLayerTransparent(1), 0);
    EXPECT_EQ(ZEP_IsSingleColor(1), 1);
    put_pixel(1, 10, 10, {{65535, 65535, 65535, 65280}});
    EXPECT_EQ(ZEP_IsLayerTransparent(1), 0);
    EXPECT_EQ(ZEP_IsSingleColor(1), 0);
    put_pixel(1, 11, 10, {{65535, 65535, 65535, 65279}});
    EXPECT_EQ(ZEP_IsLayerTransparent(1), 1);
    EXPECT_EQ(ZEP_IsLayerTransparent(8), 1);
    EXPECT_EQ(ZEP_IsSingleColor(8), 0);

    // Resizes the canvas to height 0 with the same width.
    ZEP_NewSize(&owner_, kWidth, 0, kMaxBrush, 0);
    EXPECT_EQ(ZEP_IsLayerTransparent(1), 0) << "a canvas of height 0 has nothing to test";
    EXPECT_EQ(ZEP_IsSingleColor(1), 1);
}

// Existing layers, the texture plane and the paint layer must follow each new canvas size. The
// texture layer is re-applied after every resize.
TEST_F(LayerTest, LayersKeepWorkingAfterTheCanvasChangesSize)
{
    ZEP_CreateLayer(2, kWidth, kHeight);
    ZEP_CreateLayer(3, kWidth, kHeight);
    put_pixel(2, kWidth - 1, kHeight - 1, {{0, 0, 0, 65535}});
    put_pixel(3, 0, 0, {{65535, 65535, 65535, 65535}});
    ZEP_SetLayerOptions(3, 1, 0, 100, "Texturize3");
    // The first size is larger than the fixture canvas and the second smaller.
    for (const auto& size : {std::pair{200, 150}, std::pair{16, 8}}) {
        ZEP_NewSize(&owner_, size.first, size.second, kMaxBrush, 0);
        ZEP_SetLayer(2);
        ZEP_SetLayerOptions(3, 1, 0, 100, "Texturize3");
        // Only the width decides which expectation applies.
        const bool larger = size.first > kWidth;
        // On the larger canvas the black pixel keeps its place. On the smaller canvas it is cut
        // off and the empty box takes the new size.
        EXPECT_EQ(extents(2, false), larger ? (DataExtents{kWidth - 1, kHeight - 1, kWidth - 1, kHeight - 1})
                                            : (DataExtents{size.first, size.second, 0, 0}));
        EXPECT_EQ(ZEP_IsLayerTransparent(2), 1);
        // The larger canvas holds the black pixel among transparent ones, so it is not
        // single-coloured; the cropped one is.
        EXPECT_EQ(ZEP_IsSingleColor(2), larger ? 0 : 1);
        ASSERT_NE(engine().brushShape.texture, nullptr);
        EXPECT_EQ(engine().brushShape.texture[0], 250);
        ZEP_SetLayer(3);
        // Making layer 3 current drops the texture plane, so the next pass shows it being rebuilt
        // from scratch.
        ZEP_CreatePaintLayer(100, 100, nullptr);
        EXPECT_EQ(engine().layers.paint.width, size.first);
    }
}

// The search climbs from the given layer to the next visible layer, passing over hidden and
// missing slots. It returns that layer's number when its mode is "Layer Mask", and 0 otherwise.
TEST_F(LayerTest, LayerMaskAboveIsTheNextVisibleLayer)
{
    for (int32_t n : {2, 3, 5, 6})
        ZEP_CreateLayer(n, 4, 4);
    ZEP_SetLayerOptions(2, 1, 0, 100, nullptr);
    ZEP_SetLayerOptions(3, 0, 0, 100, "Layer Mask"); // hidden: passed over
    ZEP_SetLayerOptions(5, 1, 0, 100, "Layer Mask");
    ZEP_SetLayerOptions(6, 1, 0, 100, "Normal");
    EXPECT_EQ(find_layer_mask_above(2), 5);
    EXPECT_EQ(find_layer_mask_above(5), 0) << "the next visible layer is not a mask";
    EXPECT_EQ(find_layer_mask_above(6), 0) << "nothing above the top layer";
    // A negative start finds nothing.
    EXPECT_EQ(find_layer_mask_above(-3), 0);
}

} // namespace
