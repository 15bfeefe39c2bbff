#include "brush/dab_render.h"

#include <algorithm>
#include <climits>

#include "brush/dab_span.h"
#include "brush/mix_modes.h"
#include "core/engine_state.h"
#include "core/parallel.h"
#include "core/rng.h"
#include "layers/pixel_exchange.h"
#include "undo/undo.h"

namespace {
constexpr uint32_t kFull = 65535;
constexpr int32_t kParallelRowsAbove = 35;
constexpr uint32_t kBlobAlpha = 8191; // blob lock: alphas at or below this count as empty
constexpr uint32_t kBlobFloor = 9216; // the lowest alpha a blob-locked eraser leaves
constexpr int32_t kGritOffsets = 25;
// Colour offsets this wide already saturate every channel; holding them here keeps the
// products in 32 bits.
constexpr int32_t kVaryLimit = 1 << 20;

uint32_t clamp16(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kFull)); }
int32_t saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
uint32_t share(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 256)); }

// 256 x (range / 2 - draw mod range): the offset a colour variation adds.
int32_t vary_offset(int32_t range, int32_t draw) { return 256 * (range / 2 - draw % range); }

// A per-pixel noise table, usable when it holds a row's worth of bytes past any start.
struct Noise {
    const uint8_t* table = nullptr;
    int32_t amount = 0;
};

Noise usable_noise(const NoiseTable& table, int32_t amount, int32_t starts, int32_t row)
{
    if (amount < 1 || !table.data || starts < 1 || int64_t(table.length) < int64_t(starts) + row)
        return {};
    return {table.data, std::min(amount, kVaryLimit)};
}

// Lightness noise from one noise byte: towards white above the middle, towards black below.
struct Lightness {
    bool up;
    float t;
    uint32_t apply(uint32_t v) const
    {
        const float r = up ? float(v) + t * float(kFull - v) : float(v) - t * float(v);
        return static_cast<uint32_t>(std::clamp(r, 0.0f, 65535.0f));
    }
};

Lightness lightness_of(uint8_t n, int32_t amount)
{
    const float L = float((n % amount) + 128 - (amount >> 1)) * 0.00390625f;
    return L > 0.5f ? Lightness{true, (L - 0.5f) * 2.0f} : Lightness{false, (0.5f - L) * 2.0f};
}

// What every dab samples: placement, shape, grit, texture and the noise tables.
struct DabShape {
    int64_t x0 = 0, y0 = 0;
    int32_t n = 0; // drawn edge
    int32_t size = 0, half = 0;
    bool sharedRows = false;            // two drawn rows may sample one shape row
    int32_t index[kSampleIndexEntries]; // shape row or column of each drawn row or column
    const uint16_t* shape = nullptr;
    int64_t shapeStride = 0;
    const uint8_t* grit = nullptr;
    int64_t gritStride = 0;
    int32_t densityLimit = 0;
    bool scaleAlpha = false;
    uint32_t alphaScale = 0;
    bool rotate = false;
    float sin = 0, cos = 0;
    bool solid = false;
    const uint8_t* texture = nullptr; // canvas-sized, row stride the canvas width
    int64_t canvasWidth = 0;
    Noise colourNoise, lumNoise;
    int32_t noiseStarts = 0;
};

// The grit pattern a dab reads, or null without its dab buffer. An offset left from a larger
// brush buffer is dropped rather than read past the buffer.
const uint8_t* grit_for(const ToolState& tool, int32_t size, int64_t stride)
{
    const uint8_t* buffer = tool.gritBuffer >= 0 && tool.gritBuffer < kDabBuffers ? engine().dabs.buffers[tool.gritBuffer] : nullptr;
    if (!buffer)
        return nullptr;
    const int64_t bytes = (stride + kGritOffsets) * (stride + kGritOffsets);
    const int64_t last = int64_t(tool.gritOffset) + (size - 1) * stride + size - 1;
    return tool.gritOffset >= 0 && last < bytes ? buffer + tool.gritOffset : buffer;
}

// Fills the shape part of a dab at (x, y); false when there is nothing to sample.
bool prepare_shape(DabShape& dab, int32_t x, int32_t y)
{
    auto& e = engine();
    const ToolState& tool = e.tool;
    const int32_t limit = brush_size_limit();
    if (!e.brushShape.shape || tool.size < 1 || limit < 1)
        return false;
    // A size left from a larger canvas is held to what the buffers hold now.
    dab.size = std::min(tool.size, limit);
    dab.sharedRows = dab.size < tool.size;
    dab.n = std::min({tool.drawCount, dab.size, kSampleIndexEntries - 1});
    if (dab.n < 1)
        return false;
    for (int32_t i = 0; i < dab.n; ++i)
        dab.index[i] = std::clamp(tool.sampleIndex[i], 0, dab.size - 1);
    dab.half = dab.size / 2;
    dab.x0 = int64_t(x) - dab.n / 2;
    dab.y0 = int64_t(y) - dab.n / 2;
    dab.shape = e.brushShape.shape;
    dab.shapeStride = e.canvas.maxBrush;
    if (tool.gritCellSize != 0) {
        dab.grit = grit_for(tool, dab.size, e.canvas.maxBrush);
        if (!dab.grit)
            return false;
        dab.gritStride = e.canvas.maxBrush;
        dab.densityLimit = tool.densityLimit;
    }
    dab.scaleAlpha = tool.alpha < 100;
    dab.alphaScale = static_cast<uint32_t>(std::clamp(tool.alphaScale, 0, 128));
    dab.rotate = e.brushModes.rotateBrushMode == 1;
    dab.sin = tool.rotateSin;
    dab.cos = tool.rotateCos;
    dab.solid = e.brushModes.solidBrushMode != 0;
    dab.texture = e.brushShape.texture;
    dab.canvasWidth = e.canvas.width;
    dab.noiseStarts = e.canvas.maxBrush;
    dab.colourNoise = usable_noise(e.pixelVariation.colour, e.pixelVariation.colourAmount, dab.noiseStarts, dab.n);
    dab.lumNoise = usable_noise(e.pixelVariation.luminance, e.pixelVariation.luminanceAmount, dab.noiseStarts, dab.n);
    return true;
}

// Both dabs take a new grit pattern once the countdown has run out.
void select_grit_pattern()
{
    ToolState& tool = engine().tool;
    if (tool.gritCellSize == 0 || tool.gritCountdown >= 1)
        return;
    int32_t i = rng_next() % kDabBuffers;
    while (i == tool.gritBuffer)
        i = rng_next() % kDabBuffers;
    const int32_t row = rng_next() % kGritOffsets;
    const int32_t column = rng_next() % kGritOffsets;
    tool.gritBuffer = i;
    tool.gritOffset = saturate32(int64_t(row) * std::max(engine().canvas.maxBrush, 0) + column);
    tool.gritCountdown = tool.gritInterval;
}

// The per-row reading positions.
struct RowCursor {
    int32_t shapeRow = 0;
    const uint8_t* colourNoise = nullptr;
    const uint8_t* lumNoise = nullptr;
    const uint8_t* texture = nullptr; // at canvas x = 0 of the row
};

void place_noise(const DabShape& dab, RowCursor& row)
{
    if (dab.colourNoise.table)
        row.colourNoise = dab.colourNoise.table + rng_next() % dab.noiseStarts;
    if (dab.lumNoise.table)
        row.lumNoise = dab.lumNoise.table + rng_next() % dab.noiseStarts;
}

// The shape position drawn pixel (column j, row) samples, turned when rotation is on; a turned
// position off the shape keeps the unturned one.
void sample_position(const DabShape& dab, const RowCursor& row, int32_t j, int32_t& sx, int32_t& sy)
{
    sx = dab.index[j];
    sy = row.shapeRow;
    if (!dab.rotate)
        return;
    const float dx = float(sx - dab.half), dy = float(sy - dab.half);
    const int32_t u = static_cast<int32_t>(dx * dab.cos - dy * dab.sin) + dab.half;
    const int32_t v = static_cast<int32_t>(dx * dab.sin + dy * dab.cos) + dab.half;
    if (u >= 0 && u < dab.size && v >= 0 && v < dab.size) {
        sx = u;
        sy = v;
    }
}

// The shape's coverage at a sample, 0 when the grit leaves the pixel out.
uint32_t shape_coverage(const DabShape& dab, int32_t sx, int32_t sy)
{
    if (dab.grit && dab.grit[sy * dab.gritStride + sx] > dab.densityLimit)
        return 0;
    uint32_t s = dab.shape[sy * dab.shapeStride + sx];
    if (dab.scaleAlpha)
        s = (s * dab.alphaScale) >> 7;
    return s;
}

uint32_t textured(const RowCursor& row, int64_t x, uint32_t s)
{
    if (!row.texture)
        return s;
    const uint32_t t = row.texture[x];
    return t < 255 ? (t * s) >> 8 : s;
}

// ---- The layer dab ----

// The rest of a layer dab's set-up.
struct LayerDab : DabShape {
    Rgba64Pixel* dst = nullptr;
    int64_t dstStride = 0;
    int32_t dstWidth = 0, dstHeight = 0;
    int32_t firstInside = 0, endInside = 0; // drawn columns over the destination
    const uint16_t* mask = nullptr;         // while the selection is active
    uint32_t dabColor[4] = {};
    bool primaryOn = false;
    uint32_t primary[4] = {};
    uint32_t primaryKeep = 0;
    Rgba64Pixel* pickup = nullptr;
    int64_t pickupStride = 0;
    bool blending = false, remix = false, directWrite = false, erase = false, imageBrush = false;
    int32_t mode = kNormalMixMode;
    uint32_t blendStrength = 0, blendKeep = 0, mixAmount = 0, mixKeep = 0;
    bool writeColour = false, writeAlpha = false, blobLocked = false;
    uint32_t alphaLevel = 0; // 0: the combined alpha
    const ToolState* tool = nullptr;
    bool plain = false; // runs over the destination go through the plain span loop
};

struct LayerRow : RowCursor {
    Rgba64Pixel* dst = nullptr;     // at canvas x = 0 of the row
    const uint16_t* mask = nullptr; // likewise
};

// The source colour of a pixel, and the coverage an image brush scales.
void source_colour(const LayerDab& dab, LayerRow& row, int32_t sx, int32_t sy, uint32_t& s, uint32_t c[4])
{
    if (dab.blending) {
        const Rgba64Pixel& p = dab.pickup[sy * dab.pickupStride + sx];
        for (int k = 0; k < 4; ++k)
            c[k] = p.c[k];
        if (dab.imageBrush && c[3] < kFull) {
            s = (s * c[3]) >> 16;
            c[3] = kFull;
            if (s == 0)
                s = 1;
        }
        if (row.colourNoise) {
            const int32_t j = vary_offset(dab.colourNoise.amount, *row.colourNoise++);
            for (int k = 0; k < 3; ++k)
                c[k] = clamp16(int64_t(c[k]) + j);
        }
        if (row.lumNoise) {
            const Lightness l = lightness_of(*row.lumNoise++, dab.lumNoise.amount);
            for (int k = 0; k < 3; ++k)
                c[k] = l.apply(c[k]);
        }
        if (dab.primaryOn)
            for (int k = 0; k < 4; ++k)
                c[k] = std::min(kFull, (c[k] * dab.primaryKeep + dab.primary[k]) >> 8);
        return;
    }
    for (int k = 0; k < 4; ++k)
        c[k] = dab.dabColor[k];
    if (row.colourNoise) {
        const int32_t j = vary_offset(dab.colourNoise.amount, *row.colourNoise++);
        for (int k = 0; k < 4; ++k)
            c[k] = clamp16(int64_t(c[k]) + j);
    }
    if (row.lumNoise) {
        const Lightness l = lightness_of(*row.lumNoise++, dab.lumNoise.amount);
        for (int k = 0; k < 3; ++k)
            c[k] = l.apply(dab.dabColor[k]);
    }
}

// Mix modes up to 33: transparent destination, smudge, erase, normal and multiply. out[3] is
// the alpha. d is left as the pick-up write-back reads it.
void combine_basic(const LayerDab& dab, uint32_t s, const uint32_t c[4], uint32_t d[3], uint32_t dA, uint32_t out[4])
{
    if (dA == 0) {
        for (int k = 0; k < 3; ++k) {
            d[k] = 0;
            out[k] = c[k];
        }
        out[3] = (s * c[3]) >> 16;
        return;
    }
    if (dab.blending && dab.mode == kNormalMixMode) {
        const uint32_t i = 65536 - s;
        out[3] = (((i * dA) >> 8) + ((s * c[3]) >> 8)) >> 8;
        for (int k = 0; k < 3; ++k)
            out[k] = c[3] == 0 ? d[k] : (((i * d[k]) >> 8) + ((s * c[k]) >> 8)) >> 8;
        return;
    }
    if (dab.erase) {
        out[3] = ((kFull - s) * dA) >> 16;
        return;
    }
    if (dab.mode == kNormalMixMode) {
        const uint32_t a = (s * c[3]) >> 16;
        out[3] = (((kFull - dA) * a) >> 16) + dA;
        for (int k = 0; k < 3; ++k) {
            const uint32_t p = (a * c[k]) >> 16;
            const uint32_t q = (d[k] * dA) >> 16;
            out[k] = std::min(kFull, (((((kFull - a) * q) >> 16) << 16) + (p << 16)) / out[3]);
        }
        return;
    }
    const uint32_t a = (s * c[3]) / kFull;
    out[3] = ((kFull - dA) * a) / kFull + dA;
    for (int k = 0; k < 3; ++k) {
        const uint32_t p = (a * c[k]) >> 16;
        const uint32_t q = (d[k] * dA) >> 16;
        const uint32_t mixed = ((kFull - a) * q) / kFull + ((kFull - dA) * p) / kFull + (q * p) / kFull;
        out[k] = std::min(kFull, (std::min(kFull, mixed) * kFull) / out[3]);
    }
}

// Mix modes above 33: tint a partly transparent destination, apply the mode, weigh it by the
// mix amount, then by the coverage.
void combine_table(const LayerDab& dab, uint32_t s, uint32_t c[4], uint32_t d[3], uint32_t dA, uint32_t out[4])
{
    if (dA == 0) {
        for (int k = 0; k < 3; ++k)
            d[k] = c[k];
    } else if (dA < kFull) {
        const uint32_t g = std::min(kFull, 3 * (((kFull - dA) * s) >> 16));
        for (int k = 0; k < 3; ++k)
            d[k] = ((((kFull - g) * d[k]) >> 8) + ((g * c[k]) >> 8)) >> 8;
    }
    if (dab.erase)
        c[3] = 0;
    out[3] = c[3];
    const ToolState& tool = *dab.tool;
    const MixModeResult m = mix_mode_result(dab.mode, d, c, mix_lightness(c),
                                            MixModeExtras{tool.colorBanks, tool.color.c, tool.posterizeShift});
    switch (m.outcome) {
    case MixOutcome::Blend:
        for (int k = 0; k < 3; ++k)
            out[k] = std::min(kFull, (((c[k] * dab.mixKeep) >> 4) + ((m.r[k] * dab.mixAmount) >> 4)) >> 4);
        break;
    case MixOutcome::Direct:
        for (int k = 0; k < 3; ++k)
            out[k] = m.r[k];
        break;
    case MixOutcome::Keep:
        for (int k = 0; k < 3; ++k)
            out[k] = d[k];
        out[3] = dA;
        break;
    case MixOutcome::Grey:
        for (int k = 0; k < 3; ++k)
            out[k] = d[k] = m.r[k];
        out[3] = mix_lightness(c);
        break;
    }
    if (s < kFull) {
        for (int k = 0; k < 3; ++k)
            out[k] = std::min(kFull, ((((out[k] * s) >> 8) + (((65536 - s) * d[k]) >> 8)) >> 8) + 1);
        out[3] = (((out[3] * s) >> 8) + (((65536 - s) * dA) >> 8)) >> 8;
    }
}

// Remix: the canvas colour mixed back into the pick-up pixel.
void write_back(const LayerDab& dab, int32_t sx, int32_t sy, const uint32_t c[4], const uint32_t d[3], uint32_t dA)
{
    Rgba64Pixel& p = dab.pickup[sy * dab.pickupStride + sx];
    uint32_t b[4];
    if (c[3] == 0) {
        b[0] = d[0], b[1] = d[1], b[2] = d[2];
        b[3] = (dA * dab.blendKeep) >> 8;
    } else if (dA == 0) {
        b[0] = c[0], b[1] = c[1], b[2] = c[2];
        b[3] = (c[3] * dab.blendStrength) >> 8;
    } else {
        for (int k = 0; k < 3; ++k)
            b[k] = std::min(kFull, ((d[k] * dab.blendKeep + c[k] * dab.blendStrength) >> 8) + 1);
        b[3] = (c[3] * dab.blendStrength + dA * dab.blendKeep) >> 8;
    }
    for (int k = 0; k < 4; ++k)
        p.c[k] = static_cast<uint16_t>(std::min(kFull, b[k]));
}

// The destination write rules. `cap` is the selection value that limits the alpha, 65535 for none.
void write_destination(const LayerDab& dab, Rgba64Pixel& px, uint32_t dA, const uint32_t out[4], uint32_t cap)
{
    if (dab.erase) {
        if (!dab.blobLocked)
            px.c[3] = static_cast<uint16_t>(out[3]);
        else if (dA > kBlobAlpha)
            px.c[3] = static_cast<uint16_t>(std::max(out[3], kBlobFloor));
        return;
    }
    if (dab.writeColour)
        for (int k = 0; k < 3; ++k)
            px.c[k] = static_cast<uint16_t>(out[k]);
    if (!dab.writeAlpha || (dab.blobLocked && !(dA > kBlobAlpha && out[3] > kBlobAlpha)))
        return;
    const uint32_t a = dab.alphaLevel > 0 ? dab.alphaLevel : out[3];
    px.c[3] = static_cast<uint16_t>(std::min({a, cap, kFull}));
}

// One pixel of a layer dab; an outside pixel only computes and writes the pick-up buffer.
template <bool Outside>
void draw_pixel(const LayerDab& dab, LayerRow& row, int32_t j)
{
    int32_t sx, sy;
    sample_position(dab, row, j, sx, sy);
    uint32_t s = shape_coverage(dab, sx, sy);
    const int64_t x = dab.x0 + j;
    uint32_t cap = kFull;
    if constexpr (!Outside) {
        s = textured(row, x, s);
        if (row.mask) {
            const uint32_t m = row.mask[x];
            if (!dab.directWrite)
                cap = m;
            else if (m < kFull)
                s = (m * s) >> 16;
        }
    }
    if (s == 0)
        return;
    if (dab.solid)
        s = kFull;
    uint32_t c[4];
    source_colour(dab, row, sx, sy, s, c);
    uint32_t d[3] = {}, dA = 0;
    Rgba64Pixel* px = nullptr;
    if constexpr (!Outside) {
        px = row.dst + x;
        d[0] = px->c[0], d[1] = px->c[1], d[2] = px->c[2];
        dA = px->c[3];
    }
    uint32_t out[4];
    if (dab.mode <= 33)
        combine_basic(dab, s, c, d, dA, out);
    else
        combine_table(dab, s, c, d, dA, out);
    if (dab.remix)
        write_back(dab, sx, sy, c, d, dA);
    if constexpr (!Outside)
        write_destination(dab, *px, dA, out, cap);
}

PlainSpan plain_span(const LayerDab& dab, const LayerRow& row, int32_t first, int32_t end)
{
    PlainSpan span;
    const int64_t x = dab.x0 + first;
    span.shape = dab.shape + row.shapeRow * dab.shapeStride + first;
    span.dst = row.dst + x;
    span.mask = row.mask ? row.mask + x : nullptr;
    span.count = end - first;
    for (int k = 0; k < 4; ++k)
        span.c[k] = dab.dabColor[k];
    span.alphaScale = dab.scaleAlpha ? dab.alphaScale : 128;
    span.maskScales = dab.directWrite;
    span.solid = dab.solid;
    span.writeColour = dab.writeColour;
    span.writeAlpha = dab.writeAlpha;
    span.blobLocked = dab.blobLocked;
    span.alphaLevel = dab.alphaLevel;
    if (dab.blending) {
        span.pickup = dab.pickup + row.shapeRow * dab.pickupStride + first;
        if (dab.primaryOn) {
            for (int k = 0; k < 4; ++k)
                span.primary[k] = dab.primary[k];
            span.primaryKeep = dab.primaryKeep;
        }
        span.remix = dab.remix;
        span.blendStrength = dab.blendStrength;
        span.blendKeep = dab.blendKeep;
    }
    return span;
}

// A shape value of 0 draws nothing whatever else holds, so the zeros at either end of a round
// shape's row are left out of the run.
void draw_plain_run(const LayerDab& dab, const LayerRow& row, int32_t first, int32_t end)
{
    const uint16_t* shape = dab.shape + row.shapeRow * dab.shapeStride;
    while (first < end && shape[first] == 0)
        ++first;
    while (end > first && shape[end - 1] == 0)
        --end;
    if (first < end)
        draw_plain_span(plain_span(dab, row, first, end));
}

// The plain dab: nothing per pixel but the shape, the selection, the destination and, when
// smudging, the pick-up pixel.
bool is_plain(const LayerDab& dab)
{
    if (dab.mode != kNormalMixMode || dab.erase || dab.imageBrush || dab.rotate || dab.grit || dab.texture ||
        dab.colourNoise.table || dab.lumNoise.table)
        return false;
    for (int32_t i = 0; i < dab.n; ++i)
        if (dab.index[i] != i)
            return false;
    return true;
}

void draw_layer_row(const LayerDab& dab, int32_t i)
{
    const int64_t y = dab.y0 + i;
    const bool inside = y >= 0 && y < dab.dstHeight;
    // Off the destination a row only matters for what it writes back into the pick-up buffer.
    if (!inside && !dab.remix)
        return;
    LayerRow row;
    row.shapeRow = dab.index[i];
    place_noise(dab, row);
    int32_t first = dab.n, end = dab.n;
    if (inside) {
        row.dst = dab.dst + y * dab.dstStride;
        row.texture = dab.texture ? dab.texture + y * dab.canvasWidth : nullptr;
        row.mask = dab.mask ? dab.mask + y * dab.canvasWidth : nullptr;
        first = dab.firstInside;
        end = dab.endInside;
    }
    if (dab.remix)
        for (int32_t j = 0; j < first; ++j)
            draw_pixel<true>(dab, row, j);
    if (dab.plain)
        draw_plain_run(dab, row, first, end);
    else
        for (int32_t j = first; j < end; ++j)
            draw_pixel<false>(dab, row, j);
    if (dab.remix)
        for (int32_t j = end; j < dab.n; ++j)
            draw_pixel<true>(dab, row, j);
}

// The layer dab's set-up beyond the shape: colour, pick-up buffer, destination, write rules.
bool prepare_layer_dab(LayerDab& dab, LayerSlot& target, bool paintLayer)
{
    auto& e = engine();
    const ToolState& tool = e.tool;
    const BrushModeFlags& modes = e.brushModes;
    dab.tool = &tool;
    dab.blending = tool.blendStrength != 0 && !tool.tempDisableBlend;
    dab.erase = tool.eraseModeOn != 0;
    dab.imageBrush = modes.imageBrushMode != 0;
    dab.directWrite = dab.blending || dab.erase || !paintLayer;
    dab.remix = dab.blending && tool.blendRemix != 0;
    dab.mode = tool.mixMode <= 33 || is_mix_table_mode(tool.mixMode) ? tool.mixMode : kNormalMixMode;
    dab.blendStrength = share(tool.blendStrength);
    dab.blendKeep = share(tool.blendKeep);
    dab.mixAmount = share(tool.mixAmount);
    dab.mixKeep = share(tool.mixKeep);

    for (int k = 0; k < 4; ++k)
        dab.dabColor[k] = tool.color.c[k];
    if (tool.colorVary >= 1) {
        const int32_t j = vary_offset(std::min(tool.colorVary, kVaryLimit), rng_next());
        for (int k = 0; k < 4; ++k)
            dab.dabColor[k] = clamp16(int64_t(dab.dabColor[k]) + j);
    }
    if (dab.erase)
        dab.dabColor[0] = dab.dabColor[1] = dab.dabColor[2] = kFull, dab.dabColor[3] = 0;
    select_grit_pattern();
    if (tool.blendPrimaryColorStrength > 0) {
        dab.primaryOn = true;
        dab.primaryKeep = share(tool.primaryKeep);
        for (int k = 0; k < 4; ++k)
            dab.primary[k] = share(tool.blendPrimaryColorStrength) * dab.dabColor[k];
    }

    if (dab.blending) {
        const BlendBuffers& bb = e.blendBuffers;
        const LayerSlot* buffer = bb.selected >= 0 && bb.selected < kBlendBuffers ? &bb.buffers[bb.selected] : nullptr;
        if (!buffer || !buffer->pixels || buffer->rowLength / 4 < dab.size)
            return false;
        dab.pickup = buffer->pixels;
        dab.pickupStride = buffer->rowLength / 4;
    }

    const Extent extent = walkable_extent(target);
    dab.dst = target.pixels;
    dab.dstStride = target.width;
    dab.dstWidth = extent.width;
    dab.dstHeight = extent.height;
    dab.firstInside = static_cast<int32_t>(std::clamp<int64_t>(-dab.x0, 0, dab.n));
    dab.endInside = static_cast<int32_t>(std::clamp<int64_t>(dab.dstWidth - dab.x0, dab.firstInside, dab.n));
    const MaskView mask = mask_view();
    if (e.selection.active && !mask.empty())
        dab.mask = mask.plane;

    const LayerSlot* current = current_layer();
    dab.writeColour = modes.colorLocked == 0;
    dab.writeAlpha = paintLayer || (current && !current->lockAlpha && modes.alphaLocked == 0 &&
                                    e.layers.currentNumber >= 2);
    dab.blobLocked = modes.blobLocked != 0;
    dab.alphaLevel = static_cast<uint32_t>(std::clamp<int64_t>(modes.alphaLevel, 0, kFull));
    dab.plain = is_plain(dab);
    return true;
}

// The undo dirty rectangle and the paint layer's extents take in the dab's square.
void grow_dirty_areas(const LayerDab& dab, LayerSlot* paint)
{
    const auto& canvas = engine().canvas;
    const int64_t x1 = dab.x0 + dab.n, y1 = dab.y0 + dab.n;
    undo_grow_dirty(saturate32(dab.x0), saturate32(dab.y0), saturate32(x1), saturate32(y1));
    if (!paint)
        return;
    int64_t left = std::min<int64_t>(paint->left, dab.x0), top = std::min<int64_t>(paint->top, dab.y0);
    int64_t right = std::max<int64_t>(paint->right, x1), bottom = std::max<int64_t>(paint->bottom, y1);
    if (dab.x0 < 0 || dab.y0 < 0 || x1 >= canvas.width || y1 >= canvas.height) {
        left = std::max<int64_t>(left, 0);
        top = std::max<int64_t>(top, 0);
        right = std::min<int64_t>(right, canvas.width);
        bottom = std::min<int64_t>(bottom, canvas.height);
    }
    paint->left = saturate32(left);
    paint->top = saturate32(top);
    paint->right = saturate32(right);
    paint->bottom = saturate32(bottom);
}

void clear_one_dab_flags()
{
    ToolState& tool = engine().tool;
    tool.tempDisableBlend = 0;
    tool.maskMakerOn = 0;
    tool.eraseModeOn = 0;
}

// ---- The mask dab ----

struct MaskDab : DabShape {
    uint16_t* mask = nullptr;
    uint32_t value = 0; // V
    bool primaryOn = false;
    uint32_t primary = 0, primaryKeep = 0;
    uint16_t* pickup = nullptr; // single values, row stride 4 x the pick-up buffer's edge
    int64_t pickupStride = 0;
    bool blending = false, remix = false;
    uint32_t blendStrength = 0, blendKeep = 0;
};

// The value a mask dab lays down at a pixel, before the coverage mix.
uint32_t mask_source(const MaskDab& dab, RowCursor& row, int32_t sx, int32_t sy)
{
    uint32_t q = dab.blending ? dab.pickup[sy * dab.pickupStride + sx] : dab.value;
    if (row.colourNoise)
        q = clamp16(int64_t(q) + vary_offset(dab.colourNoise.amount, *row.colourNoise++));
    if (row.lumNoise)
        q = lightness_of(*row.lumNoise++, dab.lumNoise.amount).apply(dab.blending ? q : dab.value);
    if (dab.blending && dab.primaryOn)
        q = std::min(kFull, (q * dab.primaryKeep + dab.primary) >> 8);
    return q;
}

void draw_mask_row(const MaskDab& dab, int64_t y, int64_t xs, int64_t xe)
{
    RowCursor row;
    row.shapeRow = dab.index[y - dab.y0];
    place_noise(dab, row);
    row.texture = dab.texture ? dab.texture + y * dab.canvasWidth : nullptr;
    uint16_t* maskRow = dab.mask + y * dab.canvasWidth;
    for (int64_t x = xs; x < xe; ++x) {
        int32_t sx, sy;
        sample_position(dab, row, static_cast<int32_t>(x - dab.x0), sx, sy);
        uint32_t s = textured(row, x, shape_coverage(dab, sx, sy));
        if (s == 0)
            continue;
        if (dab.solid)
            s = kFull;
        const uint32_t q = mask_source(dab, row, sx, sy);
        const uint32_t m = maskRow[x];
        maskRow[x] = static_cast<uint16_t>((((65536 - s) * m >> 8) + ((s * q) >> 8)) >> 8);
        if (dab.remix)
            dab.pickup[sy * dab.pickupStride + sx] =
                static_cast<uint16_t>(std::min(kFull, ((dab.blendKeep * m + dab.blendStrength * q) >> 8) + 1));
    }
}
} // namespace

void draw_dab_grit_mask(int32_t x, int32_t y)
{
    auto& e = engine();
    ToolState& tool = e.tool;
    MaskDab dab;
    // Dark colours select, light ones deselect; a colour lighter than 65280 deselects fully.
    const int64_t grey = (int64_t(tool.color.c[0]) + tool.color.c[1] + tool.color.c[2]) / 3;
    int64_t v = grey <= 255 ? int64_t(kFull) : std::max<int64_t>(0, 65280 - grey);
    if (tool.colorVary >= 1)
        v = clamp16(v + vary_offset(std::min(tool.colorVary, kVaryLimit), rng_next()));
    if (tool.eraseModeOn)
        v = kFull;
    dab.value = static_cast<uint32_t>(v);
    select_grit_pattern();
    if (tool.blendPrimaryColorStrength > 0) {
        dab.primaryOn = true;
        dab.primary = share(tool.blendPrimaryColorStrength) * dab.value;
        dab.primaryKeep = share(tool.primaryKeep);
    }
    dab.blending = tool.blendStrength != 0 && !tool.tempDisableBlend;
    dab.remix = dab.blending && tool.blendRemix != 0;
    dab.blendStrength = share(tool.blendStrength);
    dab.blendKeep = share(tool.blendKeep);
    tool.tempDisableBlend = 0;

    const MaskView mask = mask_view();
    if (mask.empty() || !prepare_shape(dab, x, y))
        return;
    if (dab.blending) {
        const BlendBuffers& bb = e.blendBuffers;
        const LayerSlot* buffer = bb.selected >= 0 && bb.selected < kBlendBuffers ? &bb.buffers[bb.selected] : nullptr;
        if (!buffer || !buffer->pixels || buffer->rowLength / 4 < dab.size)
            return;
        dab.pickup = reinterpret_cast<uint16_t*>(buffer->pixels);
        dab.pickupStride = buffer->rowLength;
    }
    dab.mask = mask.plane;
    const int64_t xs = std::max<int64_t>(dab.x0, 0), ys = std::max<int64_t>(dab.y0, 0);
    const int64_t xe = std::min<int64_t>(dab.x0 + dab.n, mask.width), ye = std::min<int64_t>(dab.y0 + dab.n, mask.height);
    if (xs >= xe || ys >= ye)
        return;
    undo_grow_dirty(int32_t(xs), int32_t(ys), int32_t(xe), int32_t(ye));
    for (int64_t row = ys; row < ye; ++row)
        draw_mask_row(dab, row, xs, xe);
}

void draw_dab_grit(int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2)
{
    auto& e = engine();
    ToolState& tool = e.tool;
    const auto high = [](int32_t c) { return static_cast<uint16_t>(c & 65280); };
    tool.color = {{high(c0), high(c1), high(c2), uint16_t(kFull)}};
    if (tool.maskMakerOn) {
        draw_dab_grit_mask(x, y);
        return;
    }
    LayerSlot* paint = e.layers.paint.pixels ? &e.layers.paint : nullptr;
    LayerSlot* target = paint ? paint : current_layer();
    LayerDab dab;
    const bool shaped = prepare_shape(dab, x, y);
    if (shaped && target && prepare_layer_dab(dab, *target, paint != nullptr)) {
        grow_dirty_areas(dab, paint);
        // Rows that may share a pick-up pixel (a turned dab writing back) are drawn in order on
        // this thread, so no pick-up pixel is read by one row while another writes it.
        const bool serial = dab.remix && (dab.rotate || dab.sharedRows);
        parallel_rows(dab.n, serial ? 0 : dab.n, kParallelRowsAbove, [&](int32_t i) { draw_layer_row(dab, i); });
    }
    clear_one_dab_flags();
}
