/* zepcore: the painting and imaging engine of a raster paint application.
 *
 * One canvas of up to 272 layers at 16 bits per channel, driven through these flat exports.
 * Integers are signed 32-bit, flags are tested on their low byte, layer numbers run from
 * 0 to 271 (any other number does nothing and gives 0). Failures are reported through the
 * last-error text (ZEP_GetLastError); no export lets an exception reach the host. The engine
 * is not re-entrant: call it from one thread at a time.
 */
#ifndef ZEPCORE_H
#define ZEPCORE_H

#include <stdint.h>

#if defined(_WIN32)
#define ZEP_API __stdcall
#if defined(ZEP_BUILDING_LIBRARY)
#define ZEP_EXPORT __declspec(dllexport)
#else
#define ZEP_EXPORT __declspec(dllimport)
#endif
#else
#define ZEP_API
#define ZEP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Canvas ------------------------------------------------------------------------- */

/* Builds the canvas: size (below 0 or above 10000 becomes 100), dab, shape and mask buffers,
 * the undo back buffer and the grit tables. maxBrush sizes every brush buffer. */
ZEP_EXPORT void ZEP_API ZEP_CreateImage(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved);
/* Rebuilds every canvas-sized buffer except the layers, which keep their own size. */
ZEP_EXPORT void ZEP_API ZEP_NewSize(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved);
/* Frees everything the canvas owns, layers and paint layer included. */
ZEP_EXPORT void ZEP_API ZEP_DeleteImage(void);
/* Seeds the calling thread's random generator; tables made afterwards repeat for the same seed. */
ZEP_EXPORT void ZEP_API ZEP_SetRandomSeed(int32_t seed);
/* Stores a start directory shorter than 1024 characters; a longer text is ignored. */
ZEP_EXPORT void ZEP_API ZEP_SetStartDir(const char* text);
/* Blurs the current layer (Gaussian, radius 5, sigma 5); the argument is ignored. */
ZEP_EXPORT void ZEP_API ZEP_SetGrid(int32_t ignored);
/* Kept for hosts that call them; they do nothing. */
ZEP_EXPORT void ZEP_API ZEP_UpdateFade(int32_t ignored);
ZEP_EXPORT void ZEP_API ZEP_SetGridSpacing(int32_t ignored);

/* ---- Display and windows ------------------------------------------------------------ */

/* 1 once after a display, setting, activation or resume change; then 0. */
ZEP_EXPORT int32_t ZEP_API ZEP_IsDisplayChanged(void);
/* Turns a window's redrawing on or off; returns the message result. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetWindowRedraw(void* window, int32_t flag);
/* Redraws a window whole, frame and children included. */
ZEP_EXPORT int32_t ZEP_API ZEP_RedrawWindow(void* window);
/* Sets the owner window's normal rectangle to (left, top, right - 1, bottom - 1); 0 without one. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetWindowBasePos(int32_t left, int32_t top, int32_t right, int32_t bottom);
/* 1 when desktop composition is on; 0 when the composition service is missing. */
ZEP_EXPORT int32_t ZEP_API ZEP_IsCompositionEnabled(void);

/* ---- System queries ------------------------------------------------------------------ */

/* Colours of button faces and button text (0x00BBGGRR). */
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowBackgroundColor(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowTextColor(void);
/* Caption, small caption and dialog-frame heights, sizing-frame width, in pixels. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowCaptionSize(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowSmallCaptionSize(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowFixedFrameSize(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowSizedFrameSize(void);
/* The system directory (at most 260 characters), valid until the next call. */
ZEP_EXPORT const char* ZEP_API ZEP_GetDirInfo(void);
/* Memory figures in mebibytes. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalPhyMemory(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetAvailPhyMemory(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalPgMemory(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetAvailPgMemory(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalVirMemory(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetAvailVirMemory(void);

/* ---- Host memory --------------------------------------------------------------------- */

/* Allocates; when memory runs out, gives up undo history and tries again. Null on failure. */
ZEP_EXPORT void* ZEP_API ZEP_Alloc(int32_t size);
/* Frees a block from ZEP_Alloc; null is ignored. */
ZEP_EXPORT void ZEP_API ZEP_Free(void* block);
/* Copies count bytes when neither pointer is null. */
ZEP_EXPORT void ZEP_API ZEP_Memcpy(void* destination, const void* source, int32_t count);
/* Returns the pointer unchanged. */
ZEP_EXPORT void* ZEP_API BankAdrs(void* pointer);
/* x truncated for x >= 0, (x - 1) truncated for x < 0: -2.0 gives -3. */
ZEP_EXPORT float ZEP_API ZEP_Floor(float x);

/* ---- Last error ---------------------------------------------------------------------- */

/* Stores at most 511 characters, zero-filling the rest. */
ZEP_EXPORT void ZEP_API ZEP_SetLastError(const char* text);
/* The engine's own last-error buffer; always terminated. */
ZEP_EXPORT const char* ZEP_API ZEP_GetLastError(void);

/* ---- Layers and paint layer ---------------------------------------------------------- */

/* Creates or clears a layer: layer 1 opaque white, others transparent black. 1 on success. */
ZEP_EXPORT int32_t ZEP_API ZEP_CreateLayer(int32_t layer, int32_t width, int32_t height);
/* Frees a layer's pixels; its options stay. */
ZEP_EXPORT void ZEP_API ZEP_DeleteLayer(int32_t layer);
/* Exchanges two slots whole. */
ZEP_EXPORT void ZEP_API ZEP_SwapLayers(int32_t a, int32_t b);
/* Makes an existing layer current and refreshes the undo back buffer from it. */
ZEP_EXPORT void ZEP_API ZEP_SetLayer(int32_t layer);
/* The current layer number. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetLayerNum(void);
/* How many of the 272 slots hold a layer. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetLayerCount(void);
/* Visibility, alpha lock, opacity percentage and name; the blend mode comes from the name. */
ZEP_EXPORT void ZEP_API ZEP_SetLayerOptions(int32_t layer, int32_t visible, int32_t lockAlpha, int32_t opacity, const char* name);
/* Opacity of the alpha blend modes: percentage of 65535; returns the stored value. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaLayerOpacity(int32_t percent);
/* Creates the canvas-sized paint layer if missing, sets its options; returns its mode. */
ZEP_EXPORT int32_t ZEP_API ZEP_CreatePaintLayer(int32_t opacity, int32_t strength, const char* name);
/* Clears the paint layer and empties its extents; 0 without a paint layer. */
ZEP_EXPORT int32_t ZEP_API ZEP_ClearPaintLayer(void);
/* The earlier clear: 0xFF everywhere, zero inside the extents. Returns null. */
ZEP_EXPORT void* ZEP_API ZEP_ClearPaintLayer_old(void);
/* Frees the paint layer. */
ZEP_EXPORT void ZEP_API ZEP_DeletePaintLayer(void);
/* Stores the paint layer's dirty rectangle (right and bottom one past the last). */
ZEP_EXPORT void ZEP_API ZEP_SetPaintLayerExtents(int32_t left, int32_t top, int32_t right, int32_t bottom);
/* Exchanges the paint layer whole with a layer slot. */
ZEP_EXPORT void ZEP_API ZEP_SwapPaintLayer(int32_t layer);
/* Inclusive box of the pixels with alpha; (width, height, 0, 0) when there are none. */
ZEP_EXPORT void ZEP_API ZEP_FindDataExtentsLayer(int32_t layer, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
/* Inclusive box of the pixels that differ from an opaque top-left pixel. */
ZEP_EXPORT void ZEP_API ZEP_FindDataExtentsLayerEX(int32_t layer, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
/* 1 when the layer is missing or any alpha is below 65280. */
ZEP_EXPORT int32_t ZEP_API ZEP_IsLayerTransparent(int32_t layer);
/* 1 when every pixel equals the top-left pixel. */
ZEP_EXPORT int32_t ZEP_API ZEP_IsSingleColor(int32_t layer);

/* ---- Merge --------------------------------------------------------------------------- */

/* Merges one source pixel into the caller's destination pixel under a blend mode (0..54;
 * any other is Normal); opacity 255 or more is full; keepDstAlpha leaves dstA alone. */
ZEP_EXPORT void ZEP_API ZEP_MergePixel(int32_t* dst0, int32_t* dst1, int32_t* dst2, int32_t* dstA, int32_t s0, int32_t s1,
                                       int32_t s2, int32_t sa, int32_t mode, int32_t opacity, uint8_t keepDstAlpha);
/* Shapes the "Alpha Smooth Lum4" mode; returns the derived level. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaSmoothLum4Values(int32_t low, int32_t high, int32_t level, float factor);

/* ---- Linux host hooks ------------------------------------------------------------------
 * Extra exports for hosts and tests on systems without the window services the engine was
 * designed against. */

/* Delivers a system message to the engine's hidden window; returns the window's answer.
 * Messages: 0x7E display change, 0x1A setting change, 0x54 user changed, 0x1C activation
 * (wparam 1 or 7), 0x218 power broadcast (wparam 7: resume), 0x10 close, 0x02 destroy. */
ZEP_EXPORT intptr_t ZEP_API ZEP_HostSendHiddenWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
/* The hidden window's class name and title; 1 while it exists. */
ZEP_EXPORT int32_t ZEP_API ZEP_HostGetHiddenWindow(const char** className, const char** title);
/* A host window's normal rectangle as last placed; 0 for a null window. */
ZEP_EXPORT int32_t ZEP_API ZEP_HostGetWindowNormalRect(void* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
/* A host window's redraw switch and how many redraws were asked; 0 for an unknown window. */
ZEP_EXPORT int32_t ZEP_API ZEP_HostGetWindowRedrawState(void* window, int32_t* enabled, int32_t* redraws);
/* The engine's version as a text, e.g. "0.1.0". */
ZEP_EXPORT const char* ZEP_API ZEP_HostVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEPCORE_H */
