/* A small host: creates a canvas, makes layers and a paint layer, names them with blend
 * modes and prints the layer table and the last-error text. */
#include <stdio.h>

#include "zepcore.h"

static const char* const kLayerNames[] = {"Normal", "Multiply", "Screen", "Overlay", "Alpha Normal", "Layer Mask"};

int main(void)
{
    int owner = 0; /* any address serves as the host's window handle */
    ZEP_SetRandomSeed(1234);
    ZEP_CreateImage(&owner, 640, 480, 128, 0);

    for (int32_t layer = 1; layer <= 6; ++layer) {
        if (!ZEP_CreateLayer(layer, 640, 480)) {
            printf("layer %d could not be created: %s\n", layer, ZEP_GetLastError());
            return 1;
        }
        ZEP_SetLayerOptions(layer, 1, 0, 100 - 10 * (layer - 1), kLayerNames[layer - 1]);
    }
    ZEP_SetLayer(2);
    int32_t paintMode = ZEP_CreatePaintLayer(100, 100, "Normal");

    printf("zepcore %s: canvas 640 x 480, %d layers, current layer %d, paint layer mode %d\n",
           ZEP_HostVersion(), ZEP_GetLayerCount(), ZEP_GetLayerNum(), paintMode);
    printf("%-6s %-14s %-12s %-12s %s\n", "layer", "name", "transparent", "single-col", "data box");
    for (int32_t layer = 1; layer <= 6; ++layer) {
        int32_t l = 0, t = 0, r = 0, b = 0;
        ZEP_FindDataExtentsLayer(layer, &l, &t, &r, &b);
        printf("%-6d %-14s %-12d %-12d (%d, %d, %d, %d)\n", layer, kLayerNames[layer - 1],
               ZEP_IsLayerTransparent(layer), ZEP_IsSingleColor(layer), l, t, r, b);
    }

    ZEP_SetLastError("demo finished");
    printf("last error: \"%s\"\n", ZEP_GetLastError());
    ZEP_DeleteImage();
    return 0;
}
