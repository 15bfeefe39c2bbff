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
 * the undo back buffer and the grit tables. maxBrush sizes every brush buffer; it is held
 * to 0..10000. */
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

/* ---- Windows and display changes ---------------------------------------------------- */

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
/* The undo budget (recomputed first when automatic) and the undo memory in use, in mebibytes. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalUndoMemory(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetCurrentUndoMemory(void);

/* ---- Host memory --------------------------------------------------------------------- */

/* Allocates; when memory runs out, gives up undo history and tries again. Null on failure,
 * and at once for more than 1 GiB (2^30 bytes), the engine's largest block. */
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

/* Creates or clears a layer: layer 1 opaque white, others transparent black. 1 on success;
 * 0 for a side below 0 or above 10000, as for the canvas. */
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

/* ---- Pixel exchange -------------------------------------------------------------------
 * Host buffers hold 8 bits per channel (RGBA32: 4 bytes, RGB24: 3 bytes, channels red, green,
 * blue, alpha); layers hold 16. 8 to 16 bits is << 8, 16 to 8 bits the high byte. Strides are
 * in bytes; "canvas-sized" buffers cover the canvas width × height. Null buffers, negative
 * sizes and negative strides do nothing; rectangles are cut to the buffers they address. */

/* Loads an RGBA32 rectangle into a layer at (x, y); through the mask and texture when asked. */
ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32Layer(const void* source, int32_t stride, int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t throughMask);
/* Loads RGBA32 into the whole current layer (a layer larger than the canvas: its part on the canvas). */
ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32(const void* source, int32_t stride, int32_t throughMask);
/* Loads an RGBA32 rectangle into a layer through the mask and texture. */
ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32Into(const void* source, int32_t stride, int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);
/* Restores a block from ZEP_GetRGBA32LayerCompressed into a layer of the same size; a damaged block loads nothing. */
ZEP_EXPORT void ZEP_API ZEP_LoadRGBA32LayerCompressed(const void* block, int32_t ignored, int32_t length, int32_t layer);
/* Loads RGB24 with the bytes in reverse order into the current layer's top-left, opaque. */
ZEP_EXPORT void ZEP_API ZEP_Load(const void* source, int32_t stride, int32_t width, int32_t height);
/* Loads canvas-sized RGB24 into the current layer's colours; alpha kept. */
ZEP_EXPORT void ZEP_API ZEP_LoadRGB24(const void* source, int32_t stride, int32_t throughMask);
/* Sets the current layer's alpha from canvas-sized RGB24 (the mean, or the first byte through the mask). */
ZEP_EXPORT void ZEP_API ZEP_LoadRGB24ToAlpha(const void* source, int32_t stride, int32_t throughMask);
/* Canvas-sized RGBA32 copy of a layer or of the current layer. */
ZEP_EXPORT void ZEP_API ZEP_GetRGBA32Layer(void* destination, int32_t stride, int32_t layer);
ZEP_EXPORT void ZEP_API ZEP_GetRGBA32(void* destination, int32_t stride);
/* Canvas-sized RGB24 copy of a layer or of the current layer. */
ZEP_EXPORT void ZEP_API ZEP_GetRGB24Layer(void* destination, int32_t stride, int32_t layer);
ZEP_EXPORT void ZEP_API ZEP_GetRGB24(void* destination, int32_t stride);
/* Canvas-sized RGB24 of the current layer's alpha, three times per pixel. */
ZEP_EXPORT void ZEP_API ZEP_GetRGB24FromAlpha(void* destination, int32_t stride);
/* Canvas-sized raw 16-bit copy out of and into a layer. */
ZEP_EXPORT void ZEP_API ZEP_GetRGBA64Layer(void* destination, int32_t stride, int32_t layer);
ZEP_EXPORT void ZEP_API ZEP_SetRGBA64Layer(const void* source, int32_t stride, int32_t layer);
/* Raw 16-bit copy of a layer rectangle, cut to the layer. */
ZEP_EXPORT void ZEP_API ZEP_GetRGBA64LayerRect(void* destination, int32_t stride, int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);
/* Canvas-sized packed 16-bit copy out of and into a layer. */
ZEP_EXPORT void ZEP_API ZEP_GetLayerData(void* destination, int32_t layer);
ZEP_EXPORT void ZEP_API ZEP_SetLayerData(const void* source, int32_t layer);
/* Copies one layer's pixels onto another's. */
ZEP_EXPORT void ZEP_API ZEP_CopyLayerData(int32_t sourceLayer, int32_t destinationLayer);
/* Compresses a canvas-sized RGBA32 copy of a layer into at most capacity bytes; the block length, 0 on failure. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBA32LayerCompressed(void* destination, int32_t ignored, int32_t capacity, int32_t layer, int32_t level);
/* A rectangle of a 16-bit canvas-high buffer into packed RGBA32; touching the right or bottom edge drops the last column or row. */
ZEP_EXPORT void ZEP_API ZEP_RGBA64RectToRGBA32(const void* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceWidth, int32_t ignored, void* destination);
/* A rectangle of a 16-bit canvas-high buffer into packed RGB24; 0 when a pointer is null, else 1. */
ZEP_EXPORT int32_t ZEP_API ZEP_RGBA64RectToRGBA24(const void* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceWidth, int32_t ignored, void* destination);
/* Rows of 16-bit pixels (source at the rectangle's first pixel) into RGBA32 or RGB24. */
ZEP_EXPORT void ZEP_API ZEP_GetRGBA32FromRGBA64Rect(void* destination, int32_t destinationStride, const void* source, int32_t sourceStride, int32_t x, int32_t y, int32_t width, int32_t height);
ZEP_EXPORT void ZEP_API ZEP_GetRGB24FromRGBA64Rect(void* destination, int32_t destinationStride, const void* source, int32_t sourceStride, int32_t x, int32_t y, int32_t width, int32_t height);
/* A 16-bit buffer into RGBA32 (width × height) or RGB24 (canvas-sized). */
ZEP_EXPORT void ZEP_API ZEP_GetRGBA32FromRGBA64(void* destination, int32_t destinationStride, int32_t width, int32_t height, const void* source, int32_t sourceStride);
ZEP_EXPORT void ZEP_API ZEP_GetRGB24FromRGBA64(void* destination, int32_t destinationStride, const void* source, int32_t sourceStride);
/* Packed RGB24 colours into RGBA32 (alpha kept) and back. */
ZEP_EXPORT void ZEP_API ZEP_RGBToRGBA(void* destination, int32_t width, int32_t height, const void* source);
ZEP_EXPORT void ZEP_API ZEP_RGBAToRGB(void* destination, int32_t width, int32_t height, const void* source);
/* Packed RGB24 mean into RGBA32 alpha (colours kept); RGBA32 alpha into all three RGB24 bytes. */
ZEP_EXPORT void ZEP_API ZEP_RGBToRGBAlpha(void* destination, int32_t width, int32_t height, const void* source);
ZEP_EXPORT void ZEP_API ZEP_RGBAlphaToRGB(void* destination, int32_t width, int32_t height, const void* source);
/* Fills the current layer or a layer with a colour (each value << 8). */
ZEP_EXPORT void ZEP_API ZEP_Clear(int32_t c0, int32_t c1, int32_t c2, int32_t alpha);
ZEP_EXPORT void ZEP_API ZEP_ClearLayer(int32_t layer, int32_t c0, int32_t c1, int32_t c2, int32_t alpha);
/* Fills the current layer under the mask; partly selected pixels mix in and become opaque. */
ZEP_EXPORT void ZEP_API ZEP_ClearMasked(int32_t c0, int32_t c1, int32_t c2, int32_t alpha);
/* Fills the current layer through the mask, texture and alpha lock. */
ZEP_EXPORT void ZEP_API ZEP_ClearMaskedAlpha(int32_t c0, int32_t c1, int32_t c2, int32_t alpha);
/* Fills a canvas-sized 16-bit host buffer with the values as given. */
ZEP_EXPORT void ZEP_API ZEP_ClearRGBA64(void* buffer, int32_t stride, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t alpha);
/* Fills a canvas-sized RGBA32 host buffer. */
ZEP_EXPORT void ZEP_API ZEP_ClearRGBA32(void* buffer, int32_t stride, int32_t c0, int32_t c1, int32_t c2, int32_t alpha);
/* Fills a packed RGBA32 buffer of width × height. */
ZEP_EXPORT void ZEP_API ZEP_ClearRGBA32Buf(void* buffer, int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t alpha);
/* Scales the alpha of a packed RGBA32 buffer at (0, 0) or (x, y) on the canvas by the mask and texture. */
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32ByMaskAndTexture(void* buffer, int32_t width, int32_t height);
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32RectByMaskAndTexture(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
/* When the flag is set, divides the colours of a canvas-sized packed RGBA32 buffer by their alpha. */
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32ForAlphaComp(int32_t enabled, void* buffer);
/* Premultiplies partly transparent pixels before an effect, and undoes it after. */
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32PreFilter(void* buffer, int32_t width, int32_t height);
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA32PostFilter(void* buffer, int32_t width, int32_t height);
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA64PreFilter(void* buffer, int32_t width, int32_t height);
ZEP_EXPORT void ZEP_API ZEP_AdjustRGBA64PostFilter(void* buffer, int32_t width, int32_t height);
/* Run-length line of count 16-bit pixels (5-byte runs); the bytes written (0 for no pixels). */
ZEP_EXPORT int32_t ZEP_API ZEP_RLECompressRGBA64ToRGBA32(const void* source, void* destination, int32_t count);
/* Decodes at most count pixels from at most count runs. */
ZEP_EXPORT void ZEP_API ZEP_RLEUncompressRGBA32ToRGBA64(const void* source, void* destination, int32_t count);
/* Run-length line of count 16-bit grey values (2-byte runs); the bytes written (0 for no values). */
ZEP_EXPORT int32_t ZEP_API ZEP_RLECompressG16ToG8(const void* source, void* destination, int32_t count);
/* Decodes at most count grey values from at most count runs. */
ZEP_EXPORT void ZEP_API ZEP_RLEUncompressG8ToG16(const void* source, void* destination, int32_t count);
/* One layer row as a run-length line; the bytes written, 0 for a missing layer or row. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBA32LayerLineRLE(void* destination, int32_t layer, int32_t row);
/* Decodes a run-length line into one layer row. */
ZEP_EXPORT void ZEP_API ZEP_PutRGBA32LayerLineRLE(const void* source, int32_t layer, int32_t row);

/* ---- Alpha and colour picking ---------------------------------------------------------
 * Packed colours: the RGBA form holds the high bytes of channels 0, 1, 2 and alpha from the top
 * byte down; the colour form holds alpha, then channels 0, 1, 2. */

/* Turns tracing from the trace layer on (not 0) or off; returns the stored byte. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetTracingMode(int32_t flag);
/* Every alpha of a layer becomes 65535 - alpha. */
ZEP_EXPORT void ZEP_API ZEP_InvertAlpha(int32_t layer);
/* Every alpha byte of a canvas-sized packed RGBA32 buffer becomes 255 - alpha. */
ZEP_EXPORT void ZEP_API ZEP_InvertAlpha_RGBA32(void* buffer);
/* Every alpha of a layer becomes the value's low 16 bits. */
ZEP_EXPORT void ZEP_API ZEP_SetLayerAlpha(int32_t layer, int32_t value);
/* Folds a colour-blend layer's opacity into its alpha and sets the opacity to full; alpha
 * modes (above 31) are left alone. */
ZEP_EXPORT void ZEP_API ZEP_NormalizeLayerAlpha(int32_t layer);
/* Current-layer pixels with alpha below 256 get the colour (each byte x 257) and alpha 0. */
ZEP_EXPORT void ZEP_API ZEP_SetColorAlpha(int32_t c0, int32_t c1, int32_t c2);
/* Pixels of a packed RGBA32 buffer whose alpha is 0 get the three colour bytes. */
ZEP_EXPORT void ZEP_API ZEP_SetColorAlphaRGBABuf(void* buffer, int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2);
/* Every pixel of a packed RGBA32 buffer gets the three colour bytes; alpha unchanged. */
ZEP_EXPORT void ZEP_API ZEP_SetColorRGBABuf(void* buffer, int32_t width, int32_t height, int32_t c0, int32_t c1, int32_t c2);
/* Keys out a colour: pixels of a canvas-sized RGBA32 buffer with exactly that colour get alpha 0. */
ZEP_EXPORT void ZEP_API ZEP_SetAlphaFromRGBAImageColor(void* buffer, int32_t c0, int32_t c1, int32_t c2);
/* Softens the paint layer's alpha with a 3 x 3 box blur; solid parts (high byte 240 or more) stay opaque. */
ZEP_EXPORT void ZEP_API ZEP_BlurPaintLayerAlpha(void);
/* Turns a layer into a grey relief: mode 1 pulls colours away from their grey, any other mode
 * makes them mid grey; alpha above 8191 follows the grey. */
ZEP_EXPORT void ZEP_API ZEP_CreateBlobFromImage(int32_t layer, int32_t mode);
/* Channel 0, 1, 2 or alpha of the current layer at (x, y); 0 outside or without a layer. */
ZEP_EXPORT uint16_t ZEP_API ZEP_GetRed64(int32_t x, int32_t y);
ZEP_EXPORT uint16_t ZEP_API ZEP_GetGreen64(int32_t x, int32_t y);
ZEP_EXPORT uint16_t ZEP_API ZEP_GetBlue64(int32_t x, int32_t y);
ZEP_EXPORT uint16_t ZEP_API ZEP_GetAlpha64(int32_t x, int32_t y);
/* 65535 - the mask value at (x, y), so 0 is fully selected; 0 outside, without a current
 * layer or with the mask inactive. */
ZEP_EXPORT uint16_t ZEP_API ZEP_GetMask64(int32_t x, int32_t y);
/* Copies the whole mask (canvas width x height 16-bit values) out of or into a host buffer. */
ZEP_EXPORT void ZEP_API ZEP_GetMaskData16(void* destination);
ZEP_EXPORT void ZEP_API ZEP_SetMaskData16(const void* source);
/* RGBA form at (x, y), clamped to the nearest edge pixel: of a canvas-sized RGBA64 plane, the
 * current layer, a layer, the undo back buffer or the trace layer; 0 without the plane. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAt(int32_t x, int32_t y, const void* plane);
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtSurface(int32_t x, int32_t y);
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtLayer(int32_t x, int32_t y, int32_t layer);
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtUnderLayer(int32_t x, int32_t y);
ZEP_EXPORT int32_t ZEP_API ZEP_GetRGBAAtTrace(int32_t x, int32_t y);
/* Colour form at (x, y) of the same planes and of the paint layer; 0xFFFFFF outside the
 * canvas, 0 without the plane. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAt(int32_t x, int32_t y, const void* plane);
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtSurface(int32_t x, int32_t y);
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtLayer(int32_t x, int32_t y, int32_t layer);
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtUnderLayer(int32_t x, int32_t y);
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtPaintLayer(int32_t x, int32_t y);
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtTrace(int32_t x, int32_t y);
/* Colour form of the undo back buffer at (x, y); 0 while there is nothing to undo. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtHistory(int32_t x, int32_t y);
/* Colour form of the visible layers flattened at (x, y); 0xFFFFFF outside the canvas. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetColorAtMerged(int32_t x, int32_t y);
/* Computes 100 points of a smooth curve through three points (coordinates read as unsigned);
 * 1 on success. The last argument is ignored. */
ZEP_EXPORT int32_t ZEP_API ZEP_CalcSpline3(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused);
/* 100 once a curve was computed, else 0. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetSplinePointCount(void);
/* A curve point's x or y, truncated; an index past the end gives the last point. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetSplinePointX(uint32_t index);
ZEP_EXPORT int32_t ZEP_API ZEP_GetSplinePointY(uint32_t index);

/* ---- Merge --------------------------------------------------------------------------- */

/* Merges one source pixel into the caller's destination pixel under a blend mode (0..54;
 * any other is Normal); opacity 255 or more is full; keepDstAlpha leaves dstA alone. */
ZEP_EXPORT void ZEP_API ZEP_MergePixel(int32_t* dst0, int32_t* dst1, int32_t* dst2, int32_t* dstA, int32_t s0, int32_t s1,
                                       int32_t s2, int32_t sa, int32_t mode, int32_t opacity, uint8_t keepDstAlpha);
/* Shapes the "Alpha Smooth Lum4" mode; returns the derived level. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaSmoothLum4Values(int32_t low, int32_t high, int32_t level, float factor);
/* Merges layer source into layer destination under the source's mode and opacity, through the
 * "Layer Mask" layer directly above the source if any. The result carries no information. */
ZEP_EXPORT int32_t ZEP_API ZEP_MergeLayer(int32_t source, int32_t destination);
/* Merges a rectangle of a layer into dst, a packed width x height RGBA64 buffer. */
ZEP_EXPORT int32_t ZEP_API ZEP_MergeLayerIntoRect(int32_t layer, void* dst, int32_t x, int32_t y, int32_t width, int32_t height);
/* Merges a layer into a canvas-sized RGBA64 buffer. */
ZEP_EXPORT int32_t ZEP_API ZEP_MergeLayerInto(int32_t layer, void* dst);
/* Flattens the visible layers of a rectangle into dst (packed width x height RGBA64), starting
 * from layer 1 with its own alpha, or from transparent black when layer 1 is hidden. */
ZEP_EXPORT int32_t ZEP_API ZEP_MergeRect(void* dst, int32_t x, int32_t y, int32_t width, int32_t height);
/* Flattens the visible layers of the whole canvas into a canvas-sized RGBA64 buffer. */
ZEP_EXPORT int32_t ZEP_API ZEP_Merge(void* dst);
/* Ends a stroke: merges the paint layer's dirty rectangle into a layer (keeping its alpha when
 * the current layer or the brush locks alpha), then clears the paint layer; returns the clear's result. */
ZEP_EXPORT int32_t ZEP_API ZEP_MergePaintLayer(int32_t layer);
/* Merges a canvas-sized RGBA32 picture (each byte << 8) into a layer under a mode and opacity. */
ZEP_EXPORT int32_t ZEP_API ZEP_MergeRGBA32Layer(const void* data, int32_t layer, int32_t mode, int32_t opacity);

/* ---- Rendering --------------------------------------------------------------------- */

/* Shows the canvas rectangle (x, y, w, h) in dst at the view's zoom: the visible layers with
 * the stroke in progress, the tracing image, the transparency checkerboard and the selection
 * tint, 3 bytes per pixel in reversed channel order, rows dstStride bytes apart. */
ZEP_EXPORT void ZEP_API ZEP_Render(void* dst, int32_t dstStride, int32_t x, int32_t y, int32_t w, int32_t h);
/* Sets the zoom: 1:1 when zoomOut equals zoomIn, in by zoomIn when zoomOut is smaller, out by
 * zoomOut when it is larger; returns zoomIn. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetScale(int32_t zoomIn, float zoomOut);
/* Sets the size of the host's view in display pixels (nothing is shown before); returns viewWidth. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetViewSize(int32_t viewWidth, int32_t viewHeight);
/* Keeps the host's scroll offset (the display does not read it); returns offsetX. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetOffset(int32_t offsetX, int32_t offsetY);
/* Keeps the host's area of interest (the display does not read it); returns the fourth value. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAOI(int32_t a, int32_t b, int32_t c, int32_t d);
/* Sets the transparency checkerboard's colours of the odd and even 32 x 32 cells (defaults
 * 0x9FFF and 0xFFFF); returns checkerOdd. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetTransCheckerColor(uint16_t checkerOdd, uint16_t checkerEven);

/* ---- Brush settings ------------------------------------------------------------------- */

/* Painting colour from 8-bit channels (each << 8), alpha 65535; returns 65535. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetColor(int32_t c0, int32_t c1, int32_t c2);
/* Painting colour from 16-bit channels, alpha 65535; returns 65535. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetColor16(uint16_t c0, uint16_t c1, uint16_t c2);
/* The four colour banks from 8-bit channels (bank 0 first), alpha 65535; returns 65535. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetColorBanks(int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1, int32_t b1,
                                             int32_t r2, int32_t g2, int32_t b2, int32_t r3, int32_t g3, int32_t b3);
/* Blur (0..100) applied to shape images when the shape is next built; returns it. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetShapeBlur(int32_t blur);
/* Share (0..256) of the picked-up colour each dab keeps; 0 leaves the pick-up buffer unused. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetBlendStrength(int32_t strength);
/* Share (0..256) of the painting colour mixed into the picked-up colour; returns it. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetBlendPrimaryColorStrength(int32_t strength);
/* Nonzero: each dab writes a mix of the canvas colour back into the pick-up buffer. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetBlendRemix(uint8_t remix);
/* Brush size in pixels, held to 0..the maximum brush size (and 1000); returns the size kept. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetSize(int32_t size);
/* Draws the dab smaller than the shape (1..size, at most 999); returns the last sampled index. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetScaleSize(int32_t size);
/* Grit density: a pixel is drawn where its grit byte is below it; returns density - 1. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetDensity(int32_t density);
/* Dab opacity in percent; returns the coverage multiplier percent x 1.28. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlpha(int32_t percent);
/* Range of the random colour offset per dab, in 8-bit steps; returns it. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetColorVary(int32_t range);
/* Nonzero keeps the current layer's alpha; returns the flag. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaLocked(int32_t locked);
/* Nonzero keeps the colour channels; returns the flag. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetColorLocked(int32_t locked);
/* Nonzero changes alpha only where both alphas exceed 8191; returns the flag. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetBlobLocked(int32_t locked);
/* Above 0: the alpha every dab writes; returns it. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetAlphaLevel(int32_t level);
/* Nonzero lets the picked-up colour's alpha scale coverage; returns the flag. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetImageBrushMode(int32_t mode);
/* Nonzero gives every covered pixel full coverage; returns the flag. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetSolidBrushMode(int32_t mode);
/* Mode 1 samples the shape turned by the given degrees; returns the mode. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetRotateBrushMode(int32_t mode, int32_t degrees);
/* Paint mix mode (32 normal) and its weight 0..256; returns the posterize shift. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetMixMode(int32_t mode, int32_t amount);
/* Per-pixel colour noise range (0 off); above 0 refreshes its noise table; returns it. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetPixColorVary(int32_t range);
/* Per-pixel lightness noise range (0 off); above 0 refreshes its noise table; returns it. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetPixLumVary(int32_t range);
/* The next dab ignores the pick-up buffer. */
ZEP_EXPORT void ZEP_API ZEP_TempDisableBlend(void);
/* The next dab erases alpha. */
ZEP_EXPORT void ZEP_API ZEP_SetEraseModeOn(void);
/* Dabs draw into the selection mask until the next ZEP_SetTool. */
ZEP_EXPORT void ZEP_API ZEP_SetMaskMakerOn(void);
/* One step nearer the next grit pattern. */
ZEP_EXPORT void ZEP_API ZEP_DecDrawingLength(void);
/* Loads the tool: stores the settings, builds the grit patterns (random cells, or cut from a
 * texture script or image when gritTexturePath is given) and the brush shape, and clears the
 * one-dab flags. The two unnamed bytes are reserved. */
ZEP_EXPORT void ZEP_API ZEP_SetTool(float shapeScale, int32_t gritCellSize, int32_t gritCellThreshold,
                                    int32_t gritPixelThreshold, uint8_t shapeSoftness, int32_t colorVary,
                                    int32_t gritInterval, int32_t blendStrength, int32_t blendPrimaryColorStrength,
                                    uint8_t blendRemix, uint8_t reserved1, uint8_t shapeInvert, uint8_t reserved2,
                                    const char* gritTexturePath, const char* shapeFile, int32_t shapeAngle);

/* ---- Brush shapes and textures ------------------------------------------------------- */

/* Builds the brush shape at the current size from a picture or effect-script file turned by
 * shapeAngle degrees (kept for the next call with the same file and angle), or the round shape
 * when the path is shorter than two characters or the file gives no shape. */
ZEP_EXPORT void ZEP_API ZEP_SetBrushShape(const char* path, int32_t shapeAngle);
/* The earlier shape builder: picture files only, no blur, round shape centred on a whole pixel. */
ZEP_EXPORT void ZEP_API ZEP_SetBrushShape_ORIGINAL(const char* path, int32_t shapeAngle);
/* Releases the kept shape file's pixels; its path and angle stay recorded. */
ZEP_EXPORT void ZEP_API ZEP_UnloadBrushShape(void);
/* Builds the texture plane (4..250 per canvas pixel) from a layer; 0 when it cannot be made. */
ZEP_EXPORT int32_t ZEP_API ZEP_CreateTexture(int32_t layer);
/* Releases the texture plane. */
ZEP_EXPORT void ZEP_API ZEP_DeleteTexture(void);

/* ---- Pick-up buffers -------------------------------------------------------------------
 * Brush-sized buffers that carry picked-up colour for smudging brushes; every operation works
 * on the selected buffer, on the brush square centred at (x, y), and does nothing without one
 * with storage. Copy, mix and tint do nothing while the blend strength is 0. Planes are
 * canvas-sized 16-bit RGBA. */

/* Sets how many buffers exist (0..20); a new count discards their contents. Selects buffer 0. */
ZEP_EXPORT void ZEP_API ZEP_SetBlendBufferCount(int32_t count);
/* Selects a buffer (held to 0..count - 1); returns an opaque handle to it. */
ZEP_EXPORT void* ZEP_API ZEP_SelectBlendBuffer(int32_t index);
/* Copies a plane into the buffer, strength 0 (the plane) .. 256 (the painting colour); flag:
 * transparent pixels take 256 - strength as alpha instead of strength. */
ZEP_EXPORT void ZEP_API ZEP_DoCopyBlendBuffer(int32_t x, int32_t y, const void* plane, int32_t strength, uint8_t flag);
/* The same copy from the current layer. */
ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferSurface(int32_t x, int32_t y, int32_t strength, uint8_t flag);
/* The same copy from a layer. */
ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferLayer(int32_t layer, int32_t x, int32_t y, int32_t strength);
/* The same copy from the current layer as it was before the stroke (both names). */
ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferUnderLayer(int32_t x, int32_t y, int32_t strength);
ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferHistory(int32_t x, int32_t y, int32_t strength);
/* The same copy from the trace layer (layer 0). */
ZEP_EXPORT void ZEP_API ZEP_CopyBlendBufferTrace(int32_t x, int32_t y, int32_t strength);
/* Copies the selection mask, mixed with the painting colour's mask value, as single values. */
ZEP_EXPORT void ZEP_API ZEP_DoCopyBlendBufferMask(int32_t x, int32_t y, int32_t strength);
/* Mixes a plane into the buffer under the mix mode; strength 0..255 moves it to the plane. */
ZEP_EXPORT void ZEP_API ZEP_DoMixBlendBuffer(int32_t x, int32_t y, const void* plane, int32_t strength);
/* The same mix from the paint layer, or the current layer without one. */
ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferSurface(int32_t x, int32_t y, int32_t strength);
/* The same mix from a layer. */
ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferLayer(int32_t layer, int32_t x, int32_t y, int32_t strength);
/* The same mix from the current layer as it was before the stroke (both names). */
ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferUnderLayer(int32_t x, int32_t y, int32_t strength);
ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferHistory(int32_t x, int32_t y, int32_t strength);
/* The same mix from the trace layer (layer 0). */
ZEP_EXPORT void ZEP_API ZEP_MixBlendBufferTrace(int32_t x, int32_t y, int32_t strength);
/* Tints the buffer towards an 8-bit colour; the fourth colour argument is ignored. */
ZEP_EXPORT void ZEP_API ZEP_DoColorBlendBuffer(int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2, int32_t ignored,
                                               int32_t strength);
/* Zeroes the whole buffer. */
ZEP_EXPORT void ZEP_API ZEP_ClearBlendBuffer(void);
/* Sets every byte of the buffer to the low byte of lo; the other arguments are ignored. */
ZEP_EXPORT void ZEP_API ZEP_FillBlendBuffer(int32_t ignored1, int32_t ignored2, int32_t hi, int32_t lo);
/* Filters the brush square: 289 grey, 290 invert, 291 / 292 colours below / above percent to
 * 0 / 65280, 519 alpha from grey. */
ZEP_EXPORT void ZEP_API ZEP_FilterBlendBuffer(int32_t kind, int32_t percent);

/* ---- Image brushes -----------------------------------------------------------------------
 * One picture that brushes paint instead of a flat colour: loaded, sized to the brush, turned
 * and blended into the selected pick-up buffer. Pictures wider or taller than the maximum
 * brush size are ignored. Percent 0 replaces the pick-up buffer, 100 keeps 255/256 of it. */

/* Reads an image file as the picture. */
ZEP_EXPORT void ZEP_API ZEP_LoadImageBrush(const char* path);
/* Takes packed RGBA32 pixels of width x height as the picture. */
ZEP_EXPORT void ZEP_API ZEP_LoadImageBrushFromRGBA32(const void* pixels, int32_t width, int32_t height);
/* Reads a strip of square frames side by side; the picture becomes an empty frame. */
ZEP_EXPORT void ZEP_API ZEP_LoadImageBrushArray(const char* path);
/* Copies frame trunc(frames x t), 0 <= t < 1, of the strip into the picture. */
ZEP_EXPORT void ZEP_API ZEP_CopyFromImageBrushArray(float t);
/* Makes the picture a brush-sized square of one opaque 8-bit colour. */
ZEP_EXPORT void ZEP_API ZEP_FillImageBrush(int32_t c0, int32_t c1, int32_t c2);
/* Sets the picture's colour to an 8-bit colour, keeping its alpha (a white square without one). */
ZEP_EXPORT void ZEP_API ZEP_ColorImageBrush(int32_t c0, int32_t c1, int32_t c2);
/* Takes the brush square of the selected pick-up buffer as the picture. */
ZEP_EXPORT void ZEP_API ZEP_CopyToImageBrush(void);
/* Resamples the picture to the brush size. */
ZEP_EXPORT void ZEP_API ZEP_SizeImageBrush(void);
/* Sizes the picture, then blends it into the selected pick-up buffer. */
ZEP_EXPORT void ZEP_API ZEP_CopyFromImageBrush(int32_t percent);
/* Turns the sized picture by degrees about its centre, alpha turned on its own. */
ZEP_EXPORT void ZEP_API ZEP_RotateImageBrush(int32_t degrees);
/* Blends the turned picture into the selected pick-up buffer (after ZEP_RotateImageBrush). */
ZEP_EXPORT void ZEP_API ZEP_CopyFromImageBrushRotate(int32_t percent);
/* Writes the picture as an 8-bit RGBA PNG file marked 72 dots per inch. */
ZEP_EXPORT void ZEP_API ZEP_SaveImageBrush(const char* path);

/* ---- Dabs ------------------------------------------------------------------------------ */

/* Draws one dab centred on (x, y) with the colour's high bytes (16-bit scale): into the paint
 * layer, else the current layer, or the selection mask in mask-maker mode. */
ZEP_EXPORT void ZEP_API ZEP_DrawDabGrit(int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2);
/* Draws one dab into the selection mask with the painting colour: dark selects, light deselects. */
ZEP_EXPORT void ZEP_API ZEP_DrawDabGritMask(int32_t x, int32_t y);

/* ---- Undo ------------------------------------------------------------------------------ */

/* Records the dirty rectangle (the whole canvas when it is one column or row thin) of the
 * current layer and, with saveMask, of the selection mask; then refreshes the back buffer. */
ZEP_EXPORT void ZEP_API ZEP_SaveUndoBuffer(int32_t savePixels, int32_t saveMask);
/* Copies the layer and the selection mask whole into the undo back buffer (not while paused). */
ZEP_EXPORT void ZEP_API ZEP_SaveUndoBackBuffer(int32_t layer);
/* Undoes one step, making the step's layer current first. */
ZEP_EXPORT void ZEP_API ZEP_Undo(void);
/* Redoes the last undone step. */
ZEP_EXPORT void ZEP_API ZEP_Redo(void);
/* 1 when a step can be undone. */
ZEP_EXPORT int32_t ZEP_API ZEP_CanUndo(void);
/* 1 when an undone step can be redone. */
ZEP_EXPORT int32_t ZEP_API ZEP_CanRedo(void);
/* The records held, redo steps included. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetUndoCount(void);
/* The undone steps that can be redone. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetRedoCount(void);
/* Empties the history, resumes recording and refreshes the back buffer. */
ZEP_EXPORT void ZEP_API ZEP_ClearUndo(void);
/* Empties the history and keeps at most levels records (0 to 500); returns the number kept. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetUndoLevels(int32_t levels);
/* A fixed budget of megabytes; 0 (or below) follows the free memory. Returns the budget in KiB. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetUndoMB(int32_t megabytes);
/* Drops the redo steps, then gives up the oldest records until kilobytes are freed. */
ZEP_EXPORT void ZEP_API ZEP_ReduceUndo(int32_t kilobytes);
/* While paused, saving, undo, redo and back-buffer refreshes do nothing. */
ZEP_EXPORT void ZEP_API ZEP_PauseUndo(void);
ZEP_EXPORT void ZEP_API ZEP_ResumeUndo(void);
/* Marks the whole canvas changed, so the next save records all of it. */
ZEP_EXPORT void ZEP_API ZEP_InvalidateDirtyUndoCanvas(void);
/* Swaps the pixels of the record below the redo steps with its layer, leaving the counts;
 * 0 without redo steps or when nothing was swapped, else 1. */
ZEP_EXPORT int32_t ZEP_API ZEP_StartFade(void);
/* Kept for hosts that call it; does nothing. */
ZEP_EXPORT void ZEP_API ZEP_EndFade(void);

/* ---- Selection mask --------------------------------------------------------------------
 * One 16-bit value per canvas pixel, 65535 fully selected. Makers take a canvas-sized host
 * picture with packed rows and write the level's value, (255 - level) << 8, where a pixel
 * matches, leaving the rest; tolerances are percentages (x 2.56). Nothing happens without a
 * canvas. */

/* Turns the mask on or off for every write; returns the flag's low byte. */
ZEP_EXPORT int32_t ZEP_API ZEP_EnableMask(int32_t flag);
/* Turns the display overlay of unselected areas on or off; returns the flag's low byte. */
ZEP_EXPORT int32_t ZEP_API ZEP_DisplayMask(int32_t flag);
/* Overlay colours A and B (channels 0..255) and whether the overlay may reach full strength. */
ZEP_EXPORT void ZEP_API ZEP_SetMaskOptions(int32_t redA, int32_t greenA, int32_t blueA, int32_t redB, int32_t greenB, int32_t blueB, int32_t fullStrength);
/* Every mask value v becomes 65535 - v. */
ZEP_EXPORT void ZEP_API ZEP_InvertMask(void);
/* Sets the whole mask from a grey (c0 + c1 + c2) / 3 on the 16-bit scale: dark selects, white deselects. */
ZEP_EXPORT void ZEP_API ZEP_ClearMask(int32_t c0, int32_t c1, int32_t c2);
/* The mask from the current layer's grey: channel mean, or luma (3 c0 + 4 c1 + c2) / 8. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromImage(void);
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromImageLuma(void);
/* The mask from the current layer's alpha. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromAlpha(void);
/* The mask into the current layer as an opaque grey picture: selected is black. */
ZEP_EXPORT void ZEP_API ZEP_CreateImageFromMask(void);
/* The current layer's alpha set to (kind 0), raised by (1) or lowered by (2) the mask. */
ZEP_EXPORT void ZEP_API ZEP_CreateAlphaFromMask(int32_t kind);
/* The mask out as canvas-sized RGB24 grey (selected is black), and an RGB24 grey picture in. */
ZEP_EXPORT void ZEP_API ZEP_SaveMask(void* destination, int32_t stride);
ZEP_EXPORT void ZEP_API ZEP_LoadMask(const void* source, int32_t stride, int32_t width, int32_t height);
/* One mask row as grey run-length line; the bytes written, 0 for a missing buffer, mask or row. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetMaskLineRLE(void* destination, int32_t row);
/* Decodes a grey run-length line into one mask row. */
ZEP_EXPORT void ZEP_API ZEP_PutMaskLineRLE(const void* source, int32_t row);
/* Selects RGBA32 or RGB24 pixels of exactly the colour. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageColor(const void* image, int32_t c0, int32_t c1, int32_t c2, uint8_t level);
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGB24ImageColor(const void* image, int32_t c0, int32_t c1, int32_t c2, uint8_t level);
/* Selects pixels whose every colour byte lies within the tolerance of the target's. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageColorRange(const void* image, int32_t c0, int32_t c1, int32_t c2, int32_t tolerance, uint8_t level);
/* Selects pixels whose alpha byte lies within the tolerance of the target alpha. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageAlphaRange(const void* image, int32_t alpha, int32_t tolerance, uint8_t level);
/* Selects pixels whose colour mean lies within the tolerance of the target's. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageLuminanceRange(const void* image, int32_t c0, int32_t c1, int32_t c2, int32_t tolerance, uint8_t level);
/* Selects pixels whose HSV hue lies within tolerance x 1.8 degrees of the target's, round the circle. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageHueRange(const void* image, int32_t c0, int32_t c1, int32_t c2, int32_t tolerance, uint8_t level);
/* Selects pixels near the target in HSL: hue within hueTolerance x 180 degrees, saturation and lightness within theirs. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromRGBAImageHSLRange(const void* image, int32_t c0, int32_t c1, int32_t c2, double hueTolerance, double saturationTolerance, double lightnessTolerance, uint8_t level);
/* Selects the pixels a canvas-sized flood mask marks with 1. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromFloodMask(const void* floodMask, uint8_t level);
/* Writes value (16 bits) where two canvas-sized RGBA32 pictures differ in any byte. */
ZEP_EXPORT void ZEP_API ZEP_CreateMaskFromDiff_RGBA32(const void* imageA, const void* imageB, int32_t value);
/* Folds a canvas-sized RGB24 grey picture into the mask by mode "Add", "Subtract" or "Replace"
 * (others add); with flag 1 black pixels count as value and all others as 0. */
ZEP_EXPORT void ZEP_API ZEP_CombineMask(const void* image, int32_t stride, int32_t flag, int32_t value, const char* mode);
/* Scales RGBA32 alpha by the mask over an inclusive canvas rectangle whose top-left is the buffer's first pixel. */
ZEP_EXPORT void ZEP_API ZEP_ApplyMaskToAlphaRect_RGBA32(void* buffer, int32_t stride, int32_t left, int32_t top, int32_t right, int32_t bottom);
/* The same over a canvas-sized packed RGBA32 buffer. */
ZEP_EXPORT void ZEP_API ZEP_ApplyMaskToAlpha_RGBA32(void* buffer);
/* In a canvas-sized packed RGBA32 picture, replaces each pixel whose alpha lies within the tolerance by (c0, c1, c2, a). */
ZEP_EXPORT void ZEP_API ZEP_ReplaceFromRGBAImageAlphaRange(void* image, int32_t alpha, int32_t tolerance, int32_t c0, int32_t c1, int32_t c2, int32_t a);
/* Writes the high bytes of three 16-bit values into one RGB24 pixel when (x, y) lies on the canvas. */
ZEP_EXPORT void ZEP_API ZEP_SetPixelRGB24(void* buffer, int32_t stride, int32_t x, int32_t y, uint16_t c0, uint16_t c1, uint16_t c2);

/* ---- Working buffers -------------------------------------------------------------------
 * Canvas-sized 8-bit copies of the current layer for image operations, rows packed: RGBA32
 * (width x 4 bytes a row) or RGB24 (width x 3). An allocation keeps a buffer already of the
 * canvas size and replaces one of another size; a buffer left from before a resize counts as
 * missing. */

/* Starts the imaging libraries (MagickWand's environment); the argument is ignored. */
ZEP_EXPORT void ZEP_API ZEP_IPLInit(int32_t ignored);
/* Stops the imaging libraries. */
ZEP_EXPORT void ZEP_API ZEP_IPLExit(void);
/* Allocates work buffer 0 to 3 zeroed (RGBA32), or keeps it; its address, null for another index. */
ZEP_EXPORT void* ZEP_API ZEP_IPLAllocWrkBuffer(int32_t index);
/* Frees work buffer 0 to 3; another index does nothing. */
ZEP_EXPORT void ZEP_API ZEP_IPLFreeWrkBuffer32(int32_t index);
/* Frees the four work buffers. */
ZEP_EXPORT void ZEP_API ZEP_IPLFreeAllWrkBuffer32(void);
/* Allocates or keeps the tool source buffer (RGBA32) and fills it from the current layer. */
ZEP_EXPORT void ZEP_API ZEP_ToolAllocSrcBuffer32(void);
/* Frees the tool source buffer. */
ZEP_EXPORT void ZEP_API ZEP_ToolFreeSrcBuffer32(void);
/* Allocates or keeps the tool destination buffer (RGBA32); kept contents stay. */
ZEP_EXPORT void ZEP_API ZEP_ToolAllocDstBuffer32(void);
/* Frees the tool destination buffer. */
ZEP_EXPORT void ZEP_API ZEP_ToolFreeDstBuffer32(void);
/* Allocates or keeps the RGBA32 source buffer and fills it from the current layer. */
ZEP_EXPORT void ZEP_API ZEP_IPLAllocSrcBuffer32(void);
/* Frees the RGBA32 source buffer. */
ZEP_EXPORT void ZEP_API ZEP_IPLFreeSrcBuffer32(void);
/* Refills the RGBA32 source buffer from the current layer when it exists. */
ZEP_EXPORT void ZEP_API ZEP_IPLUpdateSrcBuffer32(void);
/* Copies a canvas-sized RGBA32 picture (width x height x 4 bytes) into the source buffer when both exist. */
ZEP_EXPORT void ZEP_API ZEP_IPLSetSrcBuffer32(const void* data);
/* Scales the RGBA32 source buffer's alpha by the mask while the mask is active. */
ZEP_EXPORT void ZEP_API ZEP_ApplyMaskToAlpha_IPLSrcRGBA(void);
/* Allocates or keeps the RGBA32 destination buffer; kept contents stay. */
ZEP_EXPORT void ZEP_API ZEP_IPLAllocDstBuffer32(void);
/* Copies a canvas-sized RGBA32 picture (width x height x 4 bytes) into the destination buffer when both exist. */
ZEP_EXPORT void ZEP_API ZEP_IPLSetDstBuffer32(const void* data);
/* Frees the RGBA32 destination buffer. */
ZEP_EXPORT void ZEP_API ZEP_IPLFreeDstBuffer32(void);
/* Allocates or keeps the RGB24 source buffer and fills it from the current layer. */
ZEP_EXPORT void ZEP_API ZEP_IPLAllocSrcBuffer24(void);
/* Frees the RGB24 source buffer. */
ZEP_EXPORT void ZEP_API ZEP_IPLFreeSrcBuffer24(void);
/* Allocates or keeps the RGB24 destination buffer; kept contents stay. */
ZEP_EXPORT void ZEP_API ZEP_IPLAllocDstBuffer24(void);
/* Frees the RGB24 destination buffer. */
ZEP_EXPORT void ZEP_API ZEP_IPLFreeDstBuffer24(void);

/* ---- Geometry ----------------------------------------------------------------------------
 * Whole-document operations rebuild every layer from 1 up at its new size and leave the
 * canvas size alone: follow a size change with ZEP_NewSize. New sides outside 1..10000, and
 * crop rectangles that are empty or leave the canvas, are refused with a last-error text. */

/* Resamples every layer with a named filter ("Lanczos3", "Bicubic", "Box", ...; unknown: Lanczos3). */
ZEP_EXPORT void ZEP_API ZEP_IPLResize(int32_t newWidth, int32_t newHeight, const char* filter);
/* Narrows or widens every layer by seam carving, the active selection protected; the height must stay. */
ZEP_EXPORT void ZEP_API ZEP_IPLSeamCarvingRGBA(int32_t newWidth, int32_t newHeight, int32_t ignored);
/* Places every layer unscaled on a new page at an anchor ("TL".."BR", other: "MC"); layer 1's new area in (c0, c1, c2). */
ZEP_EXPORT void ZEP_API ZEP_IPLResizePage(int32_t newWidth, int32_t newHeight, const char* anchor, int32_t c0, int32_t c1,
                                          int32_t c2);
/* Cuts every layer to [left, right) x [top, bottom) and invalidates the undo canvas. */
ZEP_EXPORT void ZEP_API ZEP_IPLCrop(int32_t left, int32_t top, int32_t right, int32_t bottom);
/* Turns every layer a quarter turn counter-clockwise; width and height swap. */
ZEP_EXPORT void ZEP_API ZEP_IPLRotateLeft(void);
/* Turns every layer a quarter turn clockwise; width and height swap. */
ZEP_EXPORT void ZEP_API ZEP_IPLRotateRight(void);
/* Mirrors every layer left to right; a layer with locked alpha mirrors its colours only. */
ZEP_EXPORT void ZEP_API ZEP_IPLFlipHorizontal(void);
/* Mirrors every layer top to bottom; a layer with locked alpha mirrors its colours only. */
ZEP_EXPORT void ZEP_API ZEP_IPLFlipVertical(void);
/* Shifts the RGBA32 source buffer by (dx, dy) (mode 0 plain, 1 wrap, 2 repeat, 3 fill colour) and merges it into the current layer. */
ZEP_EXPORT void ZEP_API ZEP_IPLPan(int32_t dx, int32_t dy, int32_t mode, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                                   uint8_t useMask);
/* Blurs a packed RGB24 buffer of width x height in place: radius radiusTimes5 / 5, mixed in by strengthPercent. */
ZEP_EXPORT void ZEP_API ZEP_BlurMoreBufferRGB24(void* rgb, int32_t width, int32_t height, int32_t radiusTimes5,
                                                int32_t strengthPercent);
/* Pushes the current layer from (x1, y1) towards (x2, y2) through the RGBA32 buffers; invalidates the undo canvas. */
ZEP_EXPORT void ZEP_API ZEP_WarpPointToPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t useMask);

/* ---- Effects ----------------------------------------------------------------------------
 * Named effects on the current layer through the RGBA32 working buffers, which the host
 * allocates first (ZEP_IPLAllocSrcBuffer32, ZEP_IPLAllocDstBuffer32). */

/* Runs the effect named effectName (exact, case-sensitive) with sliders 0..1000, two option
 * words, six flags (low byte), a colour and a text (a script or plug-in path); a seed of 0
 * draws a fresh one. 0 when either RGBA32 working buffer is missing, else 1, also for an
 * unknown name or a fault ("IPLImageProc Excpt" in the last error); the whole canvas is then
 * marked changed for the next undo record. */
ZEP_EXPORT int32_t ZEP_API ZEP_IPLImageProcess(int32_t reserved, const char* effectName, int32_t seed, int32_t slider1,
                                               int32_t slider2, int32_t slider3, int32_t slider4, int32_t slider5,
                                               int32_t slider6, int32_t optionA, int32_t optionB, int32_t flag1,
                                               int32_t flag2, int32_t flag3, int32_t flag4, int32_t flag5, int32_t flag6,
                                               int32_t color0, int32_t color1, int32_t color2, const char* text);

/* ---- Effects: colour adjustment, displacement, Photo Pop and plug-ins -------------------- */

/* Shifts hue (degrees), saturation and lightness (percent) of a packed RGBA32 buffer of
 * width x height pixels in place; alpha stays, greys stay grey. */
ZEP_EXPORT void ZEP_API ZEP_ProcessBuffer_HSLAdjust(void* buffer, int32_t width, int32_t height, int32_t hueShift,
                                                    int32_t satShift, int32_t lightShift);
/* The same in HSV: hue (degrees), saturation and value (percent). */
ZEP_EXPORT void ZEP_API ZEP_ProcessBuffer_HSVAdjust(void* buffer, int32_t width, int32_t height, int32_t hueShift,
                                                    int32_t satShift, int32_t valueShift);
/* Displaces the current layer (source buffer into destination, both RGBA32) through the bump
 * picture an effect-script file tiles over the canvas (randomOffset 1: from a random offset),
 * edges filled with the packed colour; 1 when the layer was loaded. */
ZEP_EXPORT int32_t ZEP_API ZEP_IPLDisplacementBumpISLFile(const char* scriptPath, double amount, int32_t randomOffset,
                                                          int32_t fillColor);
/* The same through a canvas-sized RGBA32 bump picture, amount x 5; 1 when the layer was loaded. */
ZEP_EXPORT int32_t ZEP_API ZEP_IPLDisplacementBumpRGBA(const void* bumpImage, double amount, int32_t fillColor);
/* Sharpens, raises contrast (thousandths; extraContrast 1: a further pass) and saturation
 * (0-100) of the current layer; 1 when the saturation step and the loads ran, else 0. */
ZEP_EXPORT int32_t ZEP_API ZEP_IPLPhotoPop(int32_t contrast, double saturation, int32_t extraContrast);
/* Asks the plug-in host to scan for plug-ins, folder passed through; the host's result, 0
 * without a host. */
ZEP_EXPORT int32_t ZEP_API ZEP_PhotoshopPluginScan(int32_t folder);
/* The most recently found plug-in's name as "%s :: %s :: %s", removed from the list; the
 * empty text when none is left. */
ZEP_EXPORT const char* ZEP_API ZEP_PhotoshopPluginNextName(void);
/* Linux host hook: the plug-in host library's path (null or empty: libzepplughost.so by the
 * system's library search). */
ZEP_EXPORT void ZEP_API ZEP_SetPluginHostPath(const char* path);

/* ---- Lua filters ----------------------------------------------------------------------- */

/* Runs the Lua 5.1 script file at path over the current layer through the RGBA32 source and
 * destination buffers (both must exist at the canvas size). The values are published to the
 * script as variantVal, sliderVal1..6 (x 0.001), styleVal1..2 (+ 1) and flagVal1..6. A load or
 * run error shows a "Lua Script Error" box and is left in the last error. */
ZEP_EXPORT void ZEP_API ZEP_LuaFilterRun(const char* path, int32_t variant, int32_t slider1, int32_t slider2,
                                         int32_t slider3, int32_t slider4, int32_t slider5, int32_t slider6,
                                         int32_t style1, int32_t style2, uint8_t flag1, uint8_t flag2, uint8_t flag3,
                                         uint8_t flag4, uint8_t flag5, uint8_t flag6);

/* ---- Image files and the staging picture ---------------------------------------------
 * Readers fill the one staging picture (8-bit RGBA, rows packed from the top) and return 1,
 * or return 0, change nothing and leave "<operation>: <reason>" in the last error. */

/* Decodes a BMP, JPEG, PNG, TIFF, GIF, PCX, TGA, PSD or WebP file into the staging picture; an
 * EMF or WMF is drawn at the canvas size over the brush colour (opaque). */
ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFile(const char* path);
/* Decodes a file and, when it is exactly width x height, writes it as packed RGB24. */
ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRGB24(void* destination, int32_t width, int32_t height, const char* path);
/* The same as packed RGBA32. */
ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRGBA32(void* destination, int32_t width, int32_t height, const char* path);
/* Reads a file through ImageMagick (camera raw too, chosen by extension) into the staging picture. */
ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRAW(const char* path);
/* The same operation under its other name. */
ZEP_EXPORT int32_t ZEP_API ZEP_ImportFromFile(const char* path);
/* Develops a camera raw file (DNG and the formats LibRaw knows) into the staging picture, opaque. */
ZEP_EXPORT int32_t ZEP_API ZEP_ReadFromFileRAW_OLD(const char* path);
/* The file's resolution in dots per inch snapped to 96, 150, 200, 300, 450 or 600; else 72. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetDPIFromFile(const char* path);
/* A PNG file's width or height; 0 for other files or a file that does not open. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetWidthFromPNG(const char* path);
ZEP_EXPORT int32_t ZEP_API ZEP_GetHeightFromPNG(const char* path);
/* The staged size; 0 x 0 when nothing is staged. */
ZEP_EXPORT int32_t ZEP_API ZEP_GetNewRGBAWidth(void);
ZEP_EXPORT int32_t ZEP_API ZEP_GetNewRGBAHeight(void);
/* 1 when any staged alpha byte is not 255. */
ZEP_EXPORT int32_t ZEP_API ZEP_IsNewRGBA32Transparent(void);
/* Loads the staged picture into the current layer at (0, 0) through the mask. */
ZEP_EXPORT void ZEP_API ZEP_SetInNewRGBA(void);
/* Copies the staged picture: width x height x 4 bytes. */
ZEP_EXPORT void ZEP_API ZEP_GetNewRGBA32(void* destination);
/* Copies it as packed RGB24 (channels 0, 1, 2). */
ZEP_EXPORT void ZEP_API ZEP_GetNewRGBA24(void* destination);
/* Copies it as RGB24 rows stride bytes apart, each triplet reversed; a stride below width x 3 does nothing. */
ZEP_EXPORT void ZEP_API ZEP_GetNewBGR24(void* destination, int32_t stride);
/* Resizes the staged picture to width x height (Catmull-Rom; bilinear when either picture is
 * below 5 pixels on a side) and writes it as packed RGB24. */
ZEP_EXPORT void ZEP_API ZEP_GetResizedNewRGBA24(void* destination, int32_t width, int32_t height);
/* Frees the staged picture (0 x 0 afterwards). */
ZEP_EXPORT void ZEP_API ZEP_DeleteNewRGBA(void);

/* Writes packed RGB24 pixels as ".bmp", ".png", ".jpg" (quality 97, no chroma subsampling),
 * ".pcx", ".psd", ".gif" (256 colours), ".emf" or ".wmf" (one picture record) (any case), recording dpi when above 0. 1 on success; 0 for another
 * extension (nothing is opened) or on any error, any file already at the path left as it was. */
ZEP_EXPORT int32_t ZEP_API ZEP_WriteToFileRGB24(const void* pixels, int32_t width, int32_t height, const char* path,
                                              const char* extension, int32_t dpi);
/* The same for packed RGBA32 pixels as ".png", ".tga" or ".tif". */
ZEP_EXPORT int32_t ZEP_API ZEP_WriteToFileRGBA32(const void* pixels, int32_t width, int32_t height, const char* path,
                                               const char* extension, int32_t dpi);
/* Writes the visible layers composed at canvas size, one row at a time, as ".bmp", ".png" or
 * ".jpg"; 1 on success, 0 otherwise. */
ZEP_EXPORT int32_t ZEP_API ZEP_SavePageToFileRGB24(const char* path, const char* extension, int32_t dpi);
/* The same with alpha, as ".png", ".tga" or ".tif". */
ZEP_EXPORT int32_t ZEP_API ZEP_SavePageToFileRGB32(const char* path, const char* extension, int32_t dpi);

/* Writes a 24-bit BMP of the source picture whose longer side is size, transparent pixels
 * white. Returns 0; a failure leaves its reason in the last error. */
ZEP_EXPORT int32_t ZEP_API ZEP_MakeThumbnail(const char* source, const char* destination, int32_t size);
/* Writes a JPEG (quality 75) of the source picture scaled down to fit maxWidth x maxHeight,
 * never enlarged. Returns 0; a failure leaves its reason in the last error. */
ZEP_EXPORT int32_t ZEP_API ZEP_MakeWebPic(const char* source, const char* destination, int32_t maxWidth, int32_t maxHeight);

/* ---- Tablet and scanner ---------------------------------------------------------------
 * The tablet is read through a driver library loaded on first use (libzeptablet.so, our
 * libinput driver, unless the host names another) or through packets the host pushes; the
 * scanner through SANE (libsane.so.1), loaded on first use. Without either, the exports give
 * their neutral results. */

/* Opens a tablet context for the host window; nonzero on success, 0 when there is no driver,
 * no tablet, no pressure axis or the context cannot be opened. */
ZEP_EXPORT int32_t ZEP_API ZEP_InitTablet(void* window);
/* Closes the open context, if any. */
ZEP_EXPORT void ZEP_API ZEP_CloseTablet(void);
/* Takes the tablet window's top-left corner, as last placed, as the origin subtracted from
 * packet positions; 1 on success, 0 without a context. */
ZEP_EXPORT int32_t ZEP_API ZEP_SetTabletOrigin(void);
/* Fetches up to 256 queued packets; returns how many (0 without a context). */
ZEP_EXPORT uint32_t ZEP_API ZEP_ReadTabletPackets(void);
/* Packet i's pressure in percent (at least 1); without such a packet the last pressure, which
 * then rises by 25 up to 100 for the next call. */
ZEP_EXPORT uint32_t ZEP_API ZEP_ReadTabletPressure(uint32_t index);
/* Packet i's pressure in percent, 0 allowed; 0 without such a packet. */
ZEP_EXPORT uint32_t ZEP_API ZEP_ReadRawTabletPressure(uint32_t index);
/* Starts the pressure ramp at 10 and discards up to 1000 queued packets; returns how many. */
ZEP_EXPORT int32_t ZEP_API ZEP_ResetTabletPressure(void);
/* 1 when packet i comes from the pen's eraser end (status bit 16). */
ZEP_EXPORT int32_t ZEP_API ZEP_IsPacketInvert(uint32_t index);
/* Packet i's status word; 0 without such a packet. */
ZEP_EXPORT uint32_t ZEP_API ZEP_PacketStatus(uint32_t index);
/* Packet i's screen position less the origin; 0 without such a packet. */
ZEP_EXPORT int32_t ZEP_API ZEP_ReadTabletX(uint32_t index);
ZEP_EXPORT int32_t ZEP_API ZEP_ReadTabletY(uint32_t index);
/* 1 when SANE starts and lists at least one scanner. */
ZEP_EXPORT uint8_t ZEP_API ZEP_IsTwain(void);
/* Chooses the scanner to use: the host's chooser picks (ZEP_HostSetScannerChooser), else the
 * first listed; 1 when one was chosen. */
ZEP_EXPORT uint8_t ZEP_API ZEP_TwainSelectSource(void);
/* Scans one page in colour at the scanner's default resolution into the staging picture
 * (alpha 255); 1 on success, 0 with the staging picture unchanged otherwise. */
ZEP_EXPORT uint8_t ZEP_API ZEP_TwainAcquire(void);

/* ---- Clipboard and screen capture ----------------------------------------------------
 * The screen is the root window of the X11 display DISPLAY names, the clipboard its CLIPBOARD
 * selection, where pictures travel as image/png and image/bmp (32-bit); reading prefers the PNG.
 * A copy is served by an owner thread of the engine's until another program takes the
 * selection; without a display the clipboard is the engine's own, for this host alone.
 * Alpha convention (where stated): a picture opaque everywhere is written with alpha 0
 * everywhere, one transparent everywhere with a first alpha of 1; a picture read with alpha 0
 * everywhere becomes opaque. Writers return 1 when the picture was offered. */

/* Copies the current layer (its alpha scaled by the active mask when the flag is set) as it
 * stands, without the alpha convention. */
ZEP_EXPORT int32_t ZEP_API ZEP_ToClipboard(int32_t throughMask);
/* Copies the current layer's rectangle of |x1 - x2| x |y1 - y2| from its top-left corner, cut
 * to the canvas, through the active mask, with the alpha convention. */
ZEP_EXPORT int32_t ZEP_API ZEP_ToClipboardRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Copies packed RGBA32 pixels (width x height x 4 bytes, left unchanged) standing for the canvas
 * rectangle at (x, y), through the active mask when the flag is set, with the alpha convention. */
ZEP_EXPORT int32_t ZEP_API ZEP_RGBA32ToClipboardRect(const void* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                                     int32_t throughMask);
/* Copies an image file's picture with the alpha convention; 0 when it cannot be read. */
ZEP_EXPORT int32_t ZEP_API ZEP_ToClipboardFromFile(const char* path);
/* Flips the clipboard's picture left-right (direction 1) or top-bottom and offers it back. */
ZEP_EXPORT int32_t ZEP_API ZEP_ClipboardFlip(int32_t direction);
/* Reads the clipboard's picture into the staging picture; 1 on success. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboard(void);
/* Reads the clipboard's picture (else uses what is staged) and pastes it into the current layer
 * at (x, y), or centred there when the flag is set, through the mask; empties the staging
 * picture. 1 when pasted. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardInto(int32_t x, int32_t y, int32_t centre);
/* Pastes the clipboard's picture with its larger side scaled to size and turned by angle
 * hundredths of a degree (counter-clockwise), merged at opacity (255 or more: full) into the
 * current layer or the paint layer, through the mask and texture when asked. The transformed picture is kept
 * for repeats with the same size, angle and smooth flag, which do not read the clipboard. 0. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardIntoEX2(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t centre,
                                                    int32_t smooth, int32_t opacity, int32_t toPaintLayer,
                                                    int32_t throughMask);
/* Pastes the clipboard's picture resized to exactly width x height (each at least 1) with its
 * top-left at (x, y), merged as ZEP_FromClipboardIntoEX2 does. 0. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardWarpSize(int32_t x, int32_t y, int32_t width, int32_t height, int32_t smooth,
                                                     int32_t opacity, int32_t toPaintLayer, int32_t throughMask);
/* Forgets the transformed picture ZEP_FromClipboardIntoEX2 keeps. */
ZEP_EXPORT void ZEP_API ZEP_ClearClipEX2Cache(void);
/* Writes the clipboard's picture to a file of the extension's format; 0 when the clipboard holds
 * no picture or the file cannot be written. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToFile(const char* path, const char* extension, int32_t dpi);
/* Makes the clipboard's picture, fitted and centred on size x size, the image brush. 1 when made. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToImageBrush(int32_t size);
/* Writes that size x size brush picture as a PNG file at 300 dpi. 1 when written. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToImageBrushFile(const char* path, int32_t size);
/* Writes a grey brush shape of size x size from the clipboard's picture (its alpha, or its
 * darkness when opaque), turned by angle hundredths of a degree, as a PNG file at 300 dpi. */
ZEP_EXPORT int32_t ZEP_API ZEP_FromClipboardToShapeFile(const char* path, int32_t size, int32_t angle);

/* Stages the whole primary screen with alpha 255; 1 when staged, 0 without a display. */
ZEP_EXPORT int32_t ZEP_API ZEP_ScreenCapture(void);
/* Captures the screen, pastes it into the current layer at (0, 0) through the mask (the layer
 * as it was where the screen does not reach), and empties the staging picture. 1 when pasted. */
ZEP_EXPORT int32_t ZEP_API ZEP_ScreenCaptureInto(void);

/* ---- Video, animated GIF and PDF export ----------------------------------------------
 * One video and one animated GIF are open at a time, each tied to the canvas size when it was
 * opened. Files are written under a temporary name and take their own name only when
 * complete. Failures leave "<operation>: <reason>" in the last error. */

/* Opens an AVI file of period milliseconds a frame (above 0), closing an open one first.
 * 1 when open; 0 for a zero or negative period or a path that cannot be written. */
ZEP_EXPORT int32_t ZEP_API ZEP_CreateAVI(const char* path, int32_t period);
/* Adds the BMP file at path as a frame. The first frame sets the video's size and codec; later
 * frames of another size are refused. 1 when the frame was written. */
ZEP_EXPORT int32_t ZEP_API ZEP_WriteAVI(const char* path);
/* Adds packed RGB24 pixels (rows from the top) as a frame when width x height is the canvas
 * size at ZEP_CreateAVI. 1 when the frame was written. */
ZEP_EXPORT int32_t ZEP_API ZEP_WriteAVI_RGB24(const void* pixels, int32_t width, int32_t height);
/* Finishes and closes the video (a video without frames is not kept). Returns 0. */
ZEP_EXPORT int32_t ZEP_API ZEP_CloseAVI(void);
/* Opens an animated GIF of the canvas size that loops for ever, delay milliseconds a frame,
 * closing an open one first; palette: 256 entries of blue, green, red, unused (1024 bytes) as
 * the file's global colours, or null. Returns the delay in hundredths of a second (250 -> 25);
 * 0 for a delay below 10 or a path that cannot be written. */
ZEP_EXPORT int32_t ZEP_API ZEP_CreateGIF(const char* path, int32_t delay, const void* palette);
/* Adds packed RGB24 pixels (rows from the top) of the canvas size at ZEP_CreateGIF as a frame,
 * reduced to 256 colours. 1 when the frame was added. */
ZEP_EXPORT int32_t ZEP_API ZEP_WriteGIF_RGB24(const void* pixels, int32_t width, int32_t height);
/* Finishes and closes the GIF (a GIF without frames is not kept); 1 when the file is complete. */
ZEP_EXPORT int32_t ZEP_API ZEP_CloseGIF(void);
/* Forgets the pictures collected for the next PDF. */
ZEP_EXPORT void ZEP_API ZEP_I2PDF_Reset(void);
/* Collects a picture file (any format the readers know) as the next page; 0 when the path is
 * no regular file. */
ZEP_EXPORT int32_t ZEP_API ZEP_I2PDF_AddImage(const char* path);
/* Writes a PDF of one page per collected picture at 96 dpi inside a 20-point border of grey
 * (196, 196, 196), deletes the collected files and forgets them. 1 on success; 0 when none were
 * collected, one cannot be read or the file cannot be written (the pictures are then kept on
 * disk but forgotten too). */
ZEP_EXPORT int32_t ZEP_API ZEP_I2PDF_MakePDF(const char* path);
/* The same as a slideshow: opens full screen, each page shown 4 seconds, then a 1-second box
 * transition to the next. */
ZEP_EXPORT int32_t ZEP_API ZEP_I2PDF_MakePDFSlideshow(const char* path);
/* Renames a file; 1 on success, 0 when it fails or the new name is taken. */
ZEP_EXPORT int32_t ZEP_API ZEP_RenameFile(const char* oldPath, const char* newPath);

/* ---- Fill, shape and selection tools ----------------------------------------------------
 * Click-and-drag tools on the current layer or the selection mask. Colours are channel values
 * 0..255 (low byte used); tolerances run to 50000 (every colour); levels and opacities are
 * 0..100. Each marks the whole canvas changed for the next undo record, except a fill or wand
 * point off the canvas, which does nothing at all. */

/* Bucket fill at (x, y): "Paint Non-connected", "Erase Non-connected", "Paint Connected",
 * "Erase Connected" (erasing paints on layer 1 and layers above 253), "Paint Alpha Connected"
 * (layers above 1), "Paint Alpha Non-Connected". */
ZEP_EXPORT void ZEP_API ZEP_IPLFloodFill(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, int32_t tolerance, const char* mode);
/* Every pixel of a canvas-sized RGBA32 picture whose canvas-sized flood-mask byte is 1 becomes (c0, c1, c2, c3). */
ZEP_EXPORT void ZEP_API ZEP_ColorRGBA32FromFloodMask(void* buffer, const void* floodMask, int32_t c0, int32_t c1, int32_t c2, int32_t c3);
/* Adds the pixels like the one at (x, y) to the mask: "Non-connected", "Color Range", "Luminance Range",
 * "Hue Range", "HSL Range", "Connected", "Alpha Connected", "Alpha Non-connected". */
ZEP_EXPORT void ZEP_API ZEP_IPLMaskWand(int32_t x, int32_t y, int32_t tolerance, int32_t level, const char* mode);
/* Filled rectangle merged into the current layer: columns x1 to x2 - 1 (x2 + 1 to x1 when x2 <= x1), rows min y to max y. */
ZEP_EXPORT void ZEP_API ZEP_IPLRectangle(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t opacity);
/* Filled, anti-aliased ellipse in the same box as the rectangle, radii at least 2. */
ZEP_EXPORT void ZEP_API ZEP_IPLEllipse(int32_t c0, int32_t c1, int32_t c2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t opacity);
/* Gradient of `count` colours (twelve bytes: four colours of c0, c1, c2) merged into the current
 * layer: 0 fades colour 1 in, 1 fades it out, 2-4 spread the colours; type "Linear" along the
 * points, any other radial about (x1, y1). A count outside 0..4 draws nothing. */
ZEP_EXPORT void ZEP_API ZEP_IPLGradient(const void* colours, int32_t count, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* type);
/* Elliptical and rectangular selections in the corners' box, combined into the mask as ZEP_CombineMask does (flag and mode). */
ZEP_EXPORT void ZEP_API ZEP_IPLMaskEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag, const char* mode);
ZEP_EXPORT void ZEP_API ZEP_IPLMaskRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level, int32_t flag, const char* mode);
/* Font dialogs for the text font and the text-brush font (through ZEP_HostSetFontChooser);
 * nonzero when a font was chosen, 0 when cancelled or without a chooser. */
ZEP_EXPORT int32_t ZEP_API ZEP_ChooseFont(void);
ZEP_EXPORT int32_t ZEP_API ZEP_ChooseTextBrushFont(void);
/* Draws UTF-8 text (else Windows-1252) in the text font with its top-left at (x, y) into the
 * current layer through the RGBA32 source buffer; transparent (low byte) lets the text bring
 * its own alpha onto transparent pixels. The four words are ignored. */
ZEP_EXPORT void ZEP_API ZEP_IPLText(int32_t c0, int32_t c1, int32_t c2, int32_t x, int32_t y, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4, const char* text, int32_t transparent);
/* Writes each character of the text in the text-brush font as <folder>/clip<i>.png (i from 0);
 * 1 when all were written (none for an empty text), else 0 with the reason in the last error. */
ZEP_EXPORT int32_t ZEP_API ZEP_BuildTextBrushClips(int32_t c0, int32_t c1, int32_t c2, const char* text, const char* folder);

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
/* The canvas width and height that canvas-sized buffers cover (0 before the first canvas);
 * 1 when both are above 0. Either pointer may be null. */
ZEP_EXPORT int32_t ZEP_API ZEP_HostGetCanvasSize(int32_t* width, int32_t* height);
/* Receives the engine's message boxes (text, caption) in place of the stderr default; null
 * restores the default. The default never waits. */
typedef void(ZEP_API* ZEP_MessageBoxHandler)(const char* text, const char* caption);
ZEP_EXPORT void ZEP_API ZEP_HostSetMessageBoxHandler(ZEP_MessageBoxHandler handler);
/* Posts an Escape press, from any thread; a filter's is_escape() reads and clears it. */
ZEP_EXPORT void ZEP_API ZEP_HostPostEscape(void);
/* Limits on each Lua filter run: millions of instructions (0: no limit, the default) and MiB
 * of Lua memory (0: half the physical memory, the default); a negative figure counts as 0. A
 * script past a limit stops with a "Lua Script Error". */
ZEP_EXPORT void ZEP_API ZEP_SetLuaLimits(int32_t megaInstructions, int32_t megabytes);
/* Stops the running Lua filter at its next check; callable from another thread. A cancel while
 * no filter runs does not touch the next run. */
ZEP_EXPORT void ZEP_API ZEP_CancelLuaFilter(void);

/* Linux host hook: the tablet driver library to load (null or empty: libzeptablet.so by the
 * system's library search). Closes an open tablet context. */
ZEP_EXPORT void ZEP_API ZEP_HostSetTabletDriverPath(const char* path);
/* Linux host hook: the screen size in pixels the tablet maps to (default: the framebuffer's,
 * else 1920 x 1080); a size not above 0 restores the default. Used by the next ZEP_InitTablet. */
ZEP_EXPORT void ZEP_API ZEP_HostSetTabletScreen(int32_t width, int32_t height);
/* Linux host hook: queues pen packets from the host's own toolkit events, each four 32-bit
 * fields (status with bit 16 for the eraser, x, y in screen pixels, pressure in
 * pressureMin..pressureMax), for ZEP_ReadTabletPackets; opens a tablet context when none is
 * open. Returns how many were queued (the queue holds 256); 0 when pressureMin = pressureMax. */
ZEP_EXPORT int32_t ZEP_API ZEP_HostPushTabletPackets(const void* packets, int32_t count, int32_t pressureMin,
                                                    int32_t pressureMax);
/* Linux host hook: the SANE library to load (null or empty: libsane.so.1). */
ZEP_EXPORT void ZEP_API ZEP_HostSetScannerLibraryPath(const char* path);
/* Linux host hook: picks a scanner for ZEP_TwainSelectSource among count listed devices
 * (name, vendor, model); returns the index, or a negative number to cancel. Null: the first. */
typedef int32_t(ZEP_API* ZEP_ScannerChooser)(int32_t count, const char* const* names, const char* const* vendors,
                                             const char* const* models);
ZEP_EXPORT void ZEP_API ZEP_HostSetScannerChooser(ZEP_ScannerChooser chooser);

/* Picks the codec of a new video at its first frame, in place of a compression dialog:
 * answers 0 uncompressed ("DIB ", the default without a chooser), 1 lossless FFV1, 2 motion
 * JPEG; any other answer cancels and the video then refuses every frame. Null removes it. */
typedef int32_t(ZEP_API* ZEP_VideoCodecChooser)(int32_t width, int32_t height);
ZEP_EXPORT void ZEP_API ZEP_HostSetVideoCodecChooser(ZEP_VideoCodecChooser chooser);

/* The font dialogs' stand-in: gets the owner window given to ZEP_CreateImage, the 60-byte
 * Windows logical-font record and its colour word (both to change), the flags (0x41: start from
 * the record; 1: from nothing, after a failure) and an error code to set when the dialog failed
 * (common-dialog codes); returns nonzero when a font was chosen. Null removes it. */
typedef int32_t(ZEP_API* ZEP_FontChooser)(void* owner, void* fontRecord, uint32_t* colour, int32_t flags, uint32_t* errorCode);
ZEP_EXPORT void ZEP_API ZEP_HostSetFontChooser(ZEP_FontChooser chooser);
/* Sets the text font (which 0) or the text-brush font (1) directly: face (null: the default),
 * height in pixels (below 0: em height; above 0: line cell height), weight (0 or 100-1000), italic; 0 for another which. */
ZEP_EXPORT int32_t ZEP_API ZEP_HostSetFont(int32_t which, const char* face, int32_t height, int32_t weight, int32_t italic);

#ifdef __cplusplus
}
#endif

#endif /* ZEPCORE_H */
