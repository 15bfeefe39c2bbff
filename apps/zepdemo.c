/* A small host: builds a picture from layers under blend modes, edits it through the
 * selection mask, undoes and redoes the edit, and writes what the display shows to a PPM
 * file. Prints the layer table and the last-error text on the way.
 *
 *   zepdemo [output.ppm]
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zepcore.h"

enum { kWidth = 480, kHeight = 320 };

typedef struct {
    int32_t layer;
    const char* mode;
    int32_t opacity;
} LayerPlan;

static const LayerPlan kPlan[] = {
    {1, "Normal", 100},   /* opaque white background */
    {2, "Normal", 100},   /* colour sweep */
    {3, "Multiply", 100}, /* soft discs */
    {4, "Screen", 70},    /* diagonal light bands */
};

static uint8_t clamp_byte(double v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

/* A colour sweep from left to right, fading in from the top. */
static void paint_sweep(uint8_t* rgba)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgba + 4 * (y * kWidth + x);
            const double t = (double)x / (kWidth - 1);
            p[0] = clamp_byte(255 * (1 - t));
            p[1] = clamp_byte(255 * (1 - fabs(2 * t - 1)));
            p[2] = clamp_byte(255 * t);
            p[3] = clamp_byte(64 + 191.0 * y / (kHeight - 1));
        }
}

/* Three discs with soft rims. */
static void paint_discs(uint8_t* rgba)
{
    static const struct {
        double cx, cy, r;
        uint8_t c[3];
    } discs[] = {{140, 150, 90, {250, 200, 40}}, {300, 120, 70, {60, 200, 220}}, {330, 230, 80, {230, 90, 160}}};
    memset(rgba, 0, (size_t)kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgba + 4 * (y * kWidth + x);
            for (size_t i = 0; i < sizeof discs / sizeof discs[0]; ++i) {
                const double d = hypot(x - discs[i].cx, y - discs[i].cy);
                const double a = clamp_byte((discs[i].r - d) * 12);
                if (a > p[3]) {
                    memcpy(p, discs[i].c, 3);
                    p[3] = (uint8_t)a;
                }
            }
        }
}

/* Light bands across the picture. */
static void paint_bands(uint8_t* rgba)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgba + 4 * (y * kWidth + x);
            const double s = 0.5 + 0.5 * sin((x + y) * 0.05);
            p[0] = p[1] = p[2] = 255;
            p[3] = clamp_byte(160 * s * s);
        }
}

static int write_ppm(const char* path, const uint8_t* bgr, int width, int height)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int i = 0; i < width * height; ++i) {
        const uint8_t rgb[3] = {bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]};
        fwrite(rgb, 1, 3, f);
    }
    return fclose(f) == 0;
}

static void print_layer_table(void)
{
    printf("%-6s %-10s %-8s %-12s %s\n", "layer", "mode", "opacity", "transparent", "data box");
    for (size_t i = 0; i < sizeof kPlan / sizeof kPlan[0]; ++i) {
        int32_t l = 0, t = 0, r = 0, b = 0;
        ZEP_FindDataExtentsLayer(kPlan[i].layer, &l, &t, &r, &b);
        printf("%-6d %-10s %-8d %-12d (%d, %d, %d, %d)\n", kPlan[i].layer, kPlan[i].mode, kPlan[i].opacity,
               ZEP_IsLayerTransparent(kPlan[i].layer), l, t, r, b);
    }
}

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "zepdemo.ppm";
    int owner = 0; /* any address serves as the host's window handle */
    uint8_t* rgba = malloc((size_t)kWidth * kHeight * 4);
    uint8_t* display = malloc((size_t)kWidth * kHeight * 3);
    if (!rgba || !display)
        return 1;

    ZEP_SetRandomSeed(1234);
    ZEP_CreateImage(&owner, kWidth, kHeight, 128, 0);
    ZEP_SetUndoLevels(20);
    ZEP_SetUndoMB(64);

    for (size_t i = 0; i < sizeof kPlan / sizeof kPlan[0]; ++i) {
        const LayerPlan* p = &kPlan[i];
        if (!ZEP_CreateLayer(p->layer, kWidth, kHeight)) {
            printf("layer %d could not be created: %s\n", p->layer, ZEP_GetLastError());
            return 1;
        }
        ZEP_SetLayerOptions(p->layer, 1, 0, p->opacity, p->mode);
    }
    paint_sweep(rgba);
    ZEP_LoadRGBA32Layer(rgba, kWidth * 4, 2, 0, 0, kWidth, kHeight, 0);
    paint_discs(rgba);
    ZEP_LoadRGBA32Layer(rgba, kWidth * 4, 3, 0, 0, kWidth, kHeight, 0);
    paint_bands(rgba);
    ZEP_LoadRGBA32Layer(rgba, kWidth * 4, 4, 0, 0, kWidth, kHeight, 0);

    /* An edit through the selection: select the lower half, tint it on layer 2, then undo and
     * redo the edit. */
    ZEP_SetLayer(2);
    memset(rgba, 0, (size_t)kWidth * kHeight * 3);
    memset(rgba + (size_t)kWidth * 3 * (kHeight / 2), 255, (size_t)kWidth * 3 * (kHeight - kHeight / 2));
    ZEP_ClearMask(65535, 65535, 65535); /* nothing selected */
    ZEP_CombineMask(rgba, kWidth * 3, 0, 0, "Subtract"); /* white rows become selected */
    ZEP_InvalidateDirtyUndoCanvas();
    ZEP_ClearMasked(20, 40, 120, 255);
    ZEP_SaveUndoBuffer(1, 0);
    ZEP_Undo();
    const int32_t undone = ZEP_GetColorAtMerged(10, kHeight - 10);
    ZEP_Redo();
    const int32_t redone = ZEP_GetColorAtMerged(10, kHeight - 10);
    ZEP_EnableMask(0);

    /* A filter script bends the discs along a wave, through the 8-bit working buffers. */
    ZEP_IPLInit(0);
    ZEP_SetLayer(3);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    ZEP_LuaFilterRun(ZEP_DEMO_FILTER, 0, 500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ZEP_IPLFreeSrcBuffer32();
    ZEP_IPLFreeDstBuffer32();

    ZEP_SetViewSize(kWidth, kHeight);
    ZEP_SetScale(1, 1.0f);
    ZEP_Render(display, kWidth * 3, 0, 0, kWidth, kHeight);

    printf("zepcore %s: canvas %d x %d, %d layers, current layer %d\n", ZEP_HostVersion(), kWidth, kHeight,
           ZEP_GetLayerCount(), ZEP_GetLayerNum());
    print_layer_table();
    printf("merged colour at (10, %d): 0x%06X after undo, 0x%06X after redo; %d undo step(s)\n", kHeight - 10,
           (unsigned)undone & 0xFFFFFFu, (unsigned)redone & 0xFFFFFFu, ZEP_GetUndoCount());
    const int written = write_ppm(out, display, kWidth, kHeight);
    printf("%s %s\n", written ? "display written to" : "could not write", out);
    printf("last error: \"%s\"\n", ZEP_GetLastError());

    ZEP_DeleteImage();
    ZEP_IPLExit();
    free(rgba);
    free(display);
    return written ? 0 : 1;
}
