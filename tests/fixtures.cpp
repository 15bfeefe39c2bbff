/*
 * Gives each test a canvas that starts the same way: CanvasTest makes a fresh image with a fixed
 * random seed and no heap failure hook, then deletes it afterwards. CurrentLayerTest adds layer 2
 * on top and makes it current. TinyEffectCanvas loads a flat picture and both effect buffers,
 * freeing them before the image.
 */
#include "fixtures.h"

#include "core/alloc.h"

void CanvasTest::SetUp()
{
    // Cleared here and again in TearDown, so a hook one test sets cannot reach the next.
    set_heap_failure_hook(nullptr);
    ZEP_SetRandomSeed(0);
    ZEP_CreateImage(&owner_, kWidth, kHeight, kMaxBrush, 0);
}

void CanvasTest::TearDown()
{
    set_heap_failure_hook(nullptr);
    ZEP_DeleteImage();
}

void CanvasTest::put_pixel(int32_t layer, int32_t x, int32_t y, Rgba64Pixel p)
{
    LayerSlot& slot = engine().layers.slots[layer];
    // Row-major by the slot's own width, which may differ from the canvas width.
    slot.pixels[int64_t(y) * slot.width + x] = p;
}

Rgba64Pixel CanvasTest::get_pixel(int32_t layer, int32_t x, int32_t y)
{
    const LayerSlot& slot = engine().layers.slots[layer];
    return slot.pixels[int64_t(y) * slot.width + x];
}

void CurrentLayerTest::SetUp()
{
    CanvasTest::SetUp();
    ASSERT_EQ(ZEP_CreateLayer(kLayer, kWidth, kHeight), 1);
    ZEP_SetLayerOptions(kLayer, 1, 0, 100, nullptr); // slots keep their options between canvases
    ZEP_SetLayer(kLayer);
}

TinyEffectCanvas::TinyEffectCanvas(int32_t width, int32_t height, bool scratchLayer)
{
    ZEP_CreateImage(&owner, width, height, 8, 0);
    EXPECT_EQ(ZEP_CreateLayer(1, width, height), 1);
    if (scratchLayer) {
        EXPECT_EQ(ZEP_CreateLayer(255, width, height), 1);
    }
    ZEP_SetLayer(1);
    std::vector<uint8_t> picture(size_t(width) * height * 4, 200);
    // Every byte is 200 except the first, so only pixel (0,0) has a darker first channel.
    picture[0] = 10;
    ZEP_LoadRGBA32(picture.data(), width * 4, 0);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
}

TinyEffectCanvas::~TinyEffectCanvas()
{
    ZEP_IPLFreeSrcBuffer32();
    ZEP_IPLFreeDstBuffer32();
    ZEP_DeleteImage();
}
