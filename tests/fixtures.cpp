#include "fixtures.h"

#include "core/alloc.h"

void CanvasTest::SetUp()
{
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
