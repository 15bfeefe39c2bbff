/* A small host: builds a picture from layers under blend modes, edits it through the
 * selection mask, undoes and redoes the edit, bends a layer with a filter script, paints
 * strokes dab by dab with several brushes, and writes what the display shows to a PNG file.
 * Prints the layer table and the last-error text on the way.
 *
 *   zepdemo [output.png]
 */
#include <math.h>
#include <png.h>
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
    {5, "Normal", 100},   /* brush strokes */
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

/* The display holds 3 bytes per pixel in reversed channel order; PNG wants RGB. */
static int write_png(const char* path, const uint8_t* bgr, int width, int height)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    uint8_t* row = malloc((size_t)width * 3);
    int ok = 0;
    if (png && info && row && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = bgr + (size_t)y * width * 3;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
            png_write_row(png, row);
        }
        png_write_end(png, info);
        ok = 1;
    }
    png_destroy_write_struct(&png, &info);
    free(row);
    return fclose(f) == 0 && ok;
}

/* ---- Painting ---------------------------------------------------------------------------- */

/* A brush as the host's brush panel would describe it. */
typedef struct {
    int32_t size;
    uint8_t softness;      /* 0 hard rim .. 255 soft from the centre */
    int32_t gritCell;      /* 0: no grit */
    int32_t density;       /* grit bytes drawn below this (256 draws all) */
    int32_t blendStrength; /* share of picked-up colour: smudging and image brushes */
    uint8_t remix;         /* the brush picks up what it passes over */
    int32_t opacity;       /* percent */
} Brush;

static void set_brush(const Brush* b)
{
    ZEP_SetSize(b->size);
    ZEP_SetDensity(b->density);
    ZEP_SetAlpha(b->opacity);
    ZEP_SetTool(1.0f, b->gritCell, 140, 170, b->softness, 0, 1000, b->blendStrength, 0, b->remix, 0, 0, 0, "", "", 0);
    ZEP_SetMixMode(32, 256);
}

/* A point of a stroke's path at t in 0..1. */
typedef void (*Path)(double t, double* x, double* y);

static void wave_path(double t, double* x, double* y) { *x = 30 + 420 * t, *y = 70 + 30 * sin(t * 9.0); }
static void arc_path(double t, double* x, double* y) { *x = 240 + 190 * cos(3.3 + 2.8 * t), *y = 330 + 200 * sin(3.3 + 2.8 * t); }
static void grit_path(double t, double* x, double* y) { *x = 60 + 360 * t, *y = 270 - 60 * t * t; }
static void texture_path(double t, double* x, double* y) { *x = 420 - 330 * t, *y = 120 + 25 * sin(t * 6.0); }
static void smudge_path(double t, double* x, double* y) { *x = 150 + 260 * t, *y = 215 - 130 * t; }
static void stamp_path(double t, double* x, double* y) { *x = 70 + 340 * t, *y = 200 + 18 * sin(t * 12.0); }
static void erase_path(double t, double* x, double* y) { *x = 330 + 60 * sin(t * 3.1), *y = 20 + 280 * t; }
static void mask_path(double t, double* x, double* y) { *x = 40 + 400 * t, *y = 300 - 40 * sin(t * 3.14159); }

/* Dabs along a path, a fifth of the brush size apart. Smudging strokes fill the pick-up buffer
 * at the first dab; the eraser erases every dab. */
static void stroke(Path path, int32_t size, const uint8_t rgb[3], int erase, int smudge)
{
    const double step = size > 5 ? size / 5.0 : 1.0;
    double x0, y0, x1, y1, length = 0;
    path(0, &x0, &y0);
    for (int i = 1; i <= 64; ++i, x0 = x1, y0 = y1) {
        path(i / 64.0, &x1, &y1);
        length += hypot(x1 - x0, y1 - y0);
    }
    const int dabs = 1 + (int)(length / step);
    for (int i = 0; i < dabs; ++i) {
        double x, y;
        path((double)i / (dabs - 1 > 0 ? dabs - 1 : 1), &x, &y);
        if (smudge && i == 0)
            ZEP_CopyBlendBufferSurface((int32_t)x, (int32_t)y, 0, 0);
        if (erase)
            ZEP_SetEraseModeOn();
        ZEP_DrawDabGrit((int32_t)x, (int32_t)y, rgb[0] << 8, rgb[1] << 8, rgb[2] << 8);
        ZEP_DecDrawingLength();
    }
}

/* One stroke into the paint layer, merged into the current layer and recorded for undo. */
static void paint_stroke(const Brush* b, Path path, const uint8_t rgb[3])
{
    ZEP_CreatePaintLayer(100, 256, "Normal");
    set_brush(b);
    ZEP_SetColor(rgb[0], rgb[1], rgb[2]);
    stroke(path, b->size, rgb, 0, 0);
    ZEP_MergePaintLayer(ZEP_GetLayerNum());
    ZEP_SaveUndoBuffer(1, 0);
}

/* A small flower for the image brush: petals around a bright centre, transparent outside. */
static void make_flower(uint8_t* rgba, int side)
{
    const double c = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = rgba + 4 * (y * side + x);
            const double dx = x - c, dy = y - c, r = hypot(dx, dy) / c, a = atan2(dy, dx);
            const double petal = 0.55 + 0.45 * fabs(cos(2.5 * a));
            p[0] = r < 0.3 ? 255 : 200;
            p[1] = r < 0.3 ? 210 : (uint8_t)(60 + 80 * r);
            p[2] = r < 0.3 ? 40 : 150;
            p[3] = clamp_byte((petal - r) * 8 * 255);
        }
}

static void paint_strokes(void)
{
    static const uint8_t kInk[3] = {30, 40, 120}, kOrange[3] = {240, 130, 30}, kGreen[3] = {40, 150, 70},
                         kRed[3] = {190, 30, 50}, kBlack[3] = {0, 0, 0}, kNone[3] = {0, 0, 0};
    const Brush hard = {14, 0, 0, 256, 0, 0, 100}, soft = {46, 255, 0, 256, 0, 0, 80},
                grit = {34, 80, 3, 200, 0, 0, 100}, textured = {30, 120, 0, 256, 0, 0, 100},
                smudge = {30, 200, 0, 256, 230, 1, 100}, stamp = {32, 0, 0, 256, 256, 0, 100},
                eraser = {22, 160, 0, 256, 0, 0, 100}, maskPen = {26, 200, 0, 256, 0, 0, 100};
    ZEP_SetLayer(5);

    paint_stroke(&hard, wave_path, kInk);
    paint_stroke(&soft, arc_path, kOrange);
    paint_stroke(&grit, grit_path, kGreen);
    /* The light bands of layer 4 give the textured brush its grain. */
    ZEP_CreateTexture(4);
    paint_stroke(&textured, texture_path, kRed);
    ZEP_DeleteTexture();

    /* Smudging and erasing work on the layer itself, without a paint layer. The smudge drags
     * the tinted lower half of the sweep layer up into its light half. */
    ZEP_DeletePaintLayer();
    ZEP_SetLayer(2);
    set_brush(&smudge);
    stroke(smudge_path, smudge.size, kNone, 0, 1);
    ZEP_SaveUndoBuffer(1, 0);
    ZEP_SetLayer(5);

    /* The image brush stamps a flower: its picture goes into the pick-up buffer, whose alpha
     * shapes every dab. */
    enum { kFlower = 28 };
    uint8_t flower[kFlower * kFlower * 4];
    make_flower(flower, kFlower);
    set_brush(&stamp);
    ZEP_SetImageBrushMode(1);
    ZEP_SetSolidBrushMode(1);
    ZEP_LoadImageBrushFromRGBA32(flower, kFlower, kFlower);
    ZEP_CopyFromImageBrush(0);
    for (int i = 0; i < 7; ++i) {
        double x, y;
        stamp_path(i / 6.0, &x, &y);
        ZEP_DrawDabGrit((int32_t)x, (int32_t)y, 0, 0, 0);
    }
    ZEP_SetImageBrushMode(0);
    ZEP_SetSolidBrushMode(0);
    ZEP_SaveUndoBuffer(1, 0);

    set_brush(&eraser);
    stroke(erase_path, eraser.size, kNone, 1, 0);
    ZEP_SaveUndoBuffer(1, 0);

    /* A mask-maker stroke selects a band (black selects); the band is then filled. */
    ZEP_ClearMask(65535, 65535, 65535);
    set_brush(&maskPen);
    ZEP_SetColor(0, 0, 0);
    ZEP_SetMaskMakerOn();
    stroke(mask_path, maskPen.size, kBlack, 0, 0);
    ZEP_SetTool(1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0); /* leaves mask-maker mode */
    ZEP_EnableMask(1);
    ZEP_ClearMaskedAlpha(250, 240, 120, 220);
    ZEP_EnableMask(0);
    ZEP_SaveUndoBuffer(1, 0);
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
    const char* out = argc > 1 ? argv[1] : "zepdemo.png";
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

    paint_strokes();

    /* A caption by the text tool, through the RGBA32 source buffer. */
    ZEP_HostSetFont(0, "DejaVu Sans", -30, 700, 0);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLText(255, 250, 235, 16, kHeight - 46, 0, 0, 0, 0, "zepcore", 1);
    ZEP_IPLFreeSrcBuffer32();
    ZEP_SaveUndoBuffer(1, 0);

    ZEP_SetViewSize(kWidth, kHeight);
    ZEP_SetScale(1, 1.0f);
    ZEP_Render(display, kWidth * 3, 0, 0, kWidth, kHeight);

    printf("zepcore %s: canvas %d x %d, %d layers, current layer %d\n", ZEP_HostVersion(), kWidth, kHeight,
           ZEP_GetLayerCount(), ZEP_GetLayerNum());
    print_layer_table();
    printf("merged colour at (10, %d): 0x%06X after undo, 0x%06X after redo; %d undo step(s)\n", kHeight - 10,
           (unsigned)undone & 0xFFFFFFu, (unsigned)redone & 0xFFFFFFu, ZEP_GetUndoCount());
    const int written = write_png(out, display, kWidth, kHeight);
    printf("%s %s\n", written ? "display written to" : "could not write", out);
    printf("last error: \"%s\"\n", ZEP_GetLastError());

    ZEP_DeleteImage();
    ZEP_IPLExit();
    free(rgba);
    free(display);
    return written ? 0 : 1;
}
