// The display: every shown canvas pixel composited once from the visible layers, finished with
// the overlays and written as 24-bit pixels for the host's canvas window.
#include "compose/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "compose/alpha_modes.h"
#include "compose/merge.h"
#include "compose/merge_lanes.h"
#include "core/engine_state.h"
#include "core/parallel.h"
#include "layers/layer_table.h"

namespace {

constexpr int32_t kOpaque = 65535;
constexpr int32_t kBackgroundLayer = 1;

// One entry of the display list, with what compositing reads of it, fixed for the call.
struct ListedLayer {
    const LayerSlot* slot;
    Extent walk;
    MergeSettings st;
    bool background;    // layer 1 at the bottom of the list: always opaque on screen
    bool paintPosition; // the stroke is laid into this layer's pixel first
    bool maskedByNext;  // the next entry is a layer mask over this one
    bool mayCover;      // Normal and without the stroke: an opaque pixel hides all beneath it
    bool adjusted;      // the background, the paint position or masked: the pixel is not read as it is
    int32_t blend;      // the blend its pixels take, or kAnyBlend where they say
};

// The stroke in progress, laid into the layer at the paint position.
struct Stroke {
    const LayerSlot* slot = nullptr;
    Extent walk{};
    int32_t strength = 255;
    MergeSettings st;
};

struct DisplayList {
    std::vector<ListedLayer> layers;
    Stroke stroke;
    int32_t paintAt = -1; // the entry of the current layer, or the nearest listed beneath it
};

// The display lays every layer as the single-pixel merge does.
MergeSettings pixel_merge_settings(int32_t mode, int32_t opacity, bool keepDstAlpha)
{
    MergeSettings st = merge_settings(mode, opacity, 255, keepDstAlpha, false);
    st.switchedBlendDecidesClear = true;
    return st;
}

// Layers 1 to 271 that are there, visible and not a texture source, bottom to top. The stroke
// goes into the last of them at or below the current layer, so a hidden current layer shows
// it on the nearest listed layer beneath.
DisplayList list_layers()
{
    const EngineState& e = engine_read();
    const LayerTable& table = e.layers;
    DisplayList list;
    list.layers.reserve(kLayerCount);
    for (int32_t n = kBackgroundLayer; n < kLayerCount; ++n) {
        const LayerSlot& slot = table.slots[n];
        if (!slot.pixels || !slot.visible || slot.mode == kTextureSourceMode)
            continue;
        if (uint32_t(n) <= table.currentNumber)
            list.paintAt = int32_t(list.layers.size());
        list.layers.push_back({&slot, walkable_extent(slot), pixel_merge_settings(slot.mode, slot.opacity, false),
                               n == kBackgroundLayer, false, false, false, false, kBlendNormal});
    }
    const LayerSlot& paint = table.paint;
    if (paint.pixels && list.paintAt >= 0) {
        const LayerSlot& host = *list.layers[size_t(list.paintAt)].slot;
        list.layers[size_t(list.paintAt)].paintPosition = true;
        list.stroke = {&paint, walkable_extent(paint), std::min<int32_t>(paint.strength, 255),
                       pixel_merge_settings(paint.mode, paint.opacity, host.lockAlpha || e.brushModes.alphaLocked)};
    }
    for (size_t k = 0; k < list.layers.size(); ++k) {
        ListedLayer& layer = list.layers[k];
        layer.maskedByNext = !layer.background && k + 1 < list.layers.size() &&
                             list.layers[k + 1].slot->mode == kLayerMaskMode;
        layer.mayCover = layer.st.mode == kBlendNormal && !layer.paintPosition;
        layer.adjusted = layer.background || layer.paintPosition || layer.maskedByNext;
        layer.blend = batch_blend(layer.st);
    }
    return list;
}

// A layer's pixels in the canvas row being shown; null where the row lies outside the layer.
struct LayerRow {
    const uint16_t* pixels = nullptr;
    int32_t width = 0;

    const uint16_t* at(int32_t sx) const { return pixels && sx < width ? pixels + 4 * int64_t(sx) : nullptr; }
};

LayerRow layer_row(const LayerSlot* slot, Extent walk, int32_t sy)
{
    if (!slot || !slot->pixels || sy >= walk.height)
        return {};
    return {reinterpret_cast<const uint16_t*>(slot->pixels) + int64_t(sy) * slot->rowLength, walk.width};
}

// The canvas row as every list entry, the stroke and the tracing image see it.
struct CanvasRow {
    LayerRow layers[kLayerCount];
    LayerRow stroke;
    LayerRow trace;
    const uint16_t* mask = nullptr;
    int32_t y = 0;
};

void lay_stroke(const Stroke& stroke, const LayerRow& row, int32_t sx, int32_t s[4])
{
    const uint16_t* p = row.at(sx);
    if (!p)
        return;
    const int32_t paint[4] = {p[0], p[1], p[2], ((stroke.strength + 1) * p[3]) >> 8};
    merge_pixel_channels(stroke.st, paint, s);
}

// Entry k's pixel as the blend takes it: the background made opaque, the stroke laid in and
// the layer mask above applied. False where the entry shows nothing at this pixel.
bool adjusted_source(const DisplayList& list, size_t k, const CanvasRow& row, int32_t sx, int32_t s[4])
{
    const ListedLayer& layer = list.layers[k];
    const uint16_t* p = row.layers[k].at(sx);
    if (!p)
        return false;
    for (int i = 0; i < 4; ++i)
        s[i] = p[i];
    if (layer.background)
        s[3] = kOpaque;
    else if (s[3] == 0 && layer.st.mode < kFirstAlphaMode && !layer.paintPosition)
        return false;
    if (layer.paintPosition)
        lay_stroke(list.stroke, row.stroke, sx, s);
    if (layer.maskedByNext)
        if (const uint16_t* m = row.layers[k + 1].at(sx))
            s[3] = masked_alpha(m, s[3]);
    return true;
}

// The same for every entry; most layers' pixels are taken as they are, without a call.
inline bool layer_source(const DisplayList& list, size_t k, const CanvasRow& row, int32_t sx, int32_t s[4])
{
    const ListedLayer& layer = list.layers[k];
    if (layer.adjusted)
        return adjusted_source(list, k, row, sx, s);
    const uint16_t* p = row.layers[k].at(sx);
    if (!p)
        return false;
    for (int i = 0; i < 4; ++i)
        s[i] = p[i];
    // Not short-circuited: whether the alpha is 0 changes from pixel to pixel.
    return (s[3] != 0) | (layer.st.mode >= kFirstAlphaMode);
}

// Up to a block of shown pixels of one canvas row, composited together layer by layer so that
// the pixels that need the blend go through it in lanes.
struct PixelBlock {
    static constexpr int32_t kCapacity = CompositeBlock::kCapacity;
    int32_t count = 0;
    int32_t x[kCapacity];      // canvas column
    int32_t column[kCapacity]; // destination column
    uint64_t startsAt[kLayerCount + 1]; // by list entry: the pixels whose compositing starts there
    CompositeBlock composite;
};

// An opaque Normal pixel gives the same composite whatever lies beneath it, as long as the
// composite beneath is not empty: alpha 65535 always qualifies, alpha from 65280 up does above
// an opaque Normal background (which leaves the composite's alpha never 0 again). Each pixel's
// compositing starts above the topmost such pixel among the entries [from, to), with the
// composite it leaves, or at `from` with the composite the block holds. Found an entry at a
// time from the top, for the pixels not yet covered; whether a pixel covers changes from pixel
// to pixel, so it is not branched on. Returns the pixels that start at `from`.
uint64_t find_starts(const DisplayList& list, const CanvasRow& row, PixelBlock& g, size_t from, size_t to)
{
    const size_t layers = list.layers.size();
    std::fill(g.startsAt + from, g.startsAt + to + 1, 0);
    uint64_t open = g.count == 64 ? ~uint64_t(0) : (uint64_t(1) << g.count) - 1;
    const bool normalBackground = layers > 0 && list.layers[0].background && list.layers[0].st.mode == kBlendNormal;
    CompositeBlock& b = g.composite;
    uint64_t covered = 0;
    for (size_t k = to; k-- > from && open != 0;) {
        const ListedLayer& layer = list.layers[k];
        if (!layer.mayCover)
            continue;
        uint64_t covers = 0;
        for (uint64_t left = open; left != 0; left &= left - 1) {
            const int32_t j = std::countr_zero(left);
            int32_t s[4] = {}; // taken through the steps even where the entry shows nothing
            const bool shows = layer_source(list, k, row, g.x[j], s);
            const SourceTerms src = source_terms(layer.st, kBlendNormal, s, s[3]);
            const bool backgroundBeneath = k > 0 && normalBackground && g.x[j] < row.layers[0].width;
            for (int c = 0; c < 3; ++c)
                b.c[c][j] = src.c[c];
            covers |= uint64_t(shows & ((src.a == kOpaque) | ((src.a >= kColourFull) & backgroundBeneath))) << j;
        }
        g.startsAt[k + 1] = covers;
        covered |= covers;
        open &= ~covers;
    }
    g.startsAt[from] = open;
    for (uint64_t left = covered; left != 0; left &= left - 1) {
        const int32_t j = std::countr_zero(left);
        for (int c = 0; c < 3; ++c)
            b.d[c][j] = b.c[c][j];
        b.d[3][j] = kOpaque;
    }
    return open;
}

// Pixel j of the block under a layer's source, as the single-pixel merge lays it, except that
// an opaque Normal pixel makes the composite fully opaque, so that it hides the checkerboard.
// Leaves in the block's source either the terms for the blend or the composite the pixel is
// to take, and returns which: the outcome changes from pixel to pixel with the layer's alpha,
// so it is not branched on.
template <int32_t Mode>
inline Settled mark_source(const MergeSettings& st, const SourceTerms& src, CompositeBlock& b, int32_t j)
{
    const Settled how = settle_source(st, Mode, src, b.d[3][j] == 0);
    const bool cleared = how == Settled::Cleared;
    for (int k = 0; k < 3; ++k)
        b.c[k][j] = cleared ? 0 : src.c[k];
    b.a[j] = cleared ? 0 : how == Settled::OpaqueNormal ? kOpaque : src.a;
    b.blend[j] = src.blend;
    return how;
}

// Entry k over the block's pixels that take it (bit j of `live` for pixel j). Each mode gets
// a pass of its own, so that the alpha-mode stage and the settling fold at compile time.
template <int32_t Mode>
void lay_layer(const DisplayList& list, size_t k, const CanvasRow& row, uint64_t live, PixelBlock& g)
{
    const MergeSettings& st = list.layers[k].st;
    CompositeBlock& b = g.composite;
    uint64_t blend = 0, laid = 0;
    for (; live != 0; live &= live - 1) {
        const int32_t j = std::countr_zero(live);
        int32_t s[4] = {}; // taken through the steps even where the entry shows nothing
        const bool shows = layer_source(list, k, row, g.x[j], s);
        const Settled how = mark_source<Mode>(st, source_terms(st, Mode, s, s[3]), b, j);
        blend |= uint64_t(shows & (how == Settled::NeedsBlend)) << j;
        laid |= uint64_t(shows & (how != Settled::NeedsBlend) & (how != Settled::Unchanged)) << j;
    }
    b.needsBlend = blend;
    if (blend)
        blend_composite(b, list.layers[k].blend);
    for (; laid != 0; laid &= laid - 1) {
        const int32_t j = std::countr_zero(laid);
        for (int c = 0; c < 3; ++c)
            b.d[c][j] = b.c[c][j];
        b.d[3][j] = b.a[j];
    }
}

using LayerPass = void (*)(const DisplayList&, size_t, const CanvasRow&, uint64_t, PixelBlock&);

template <size_t... Mode>
constexpr std::array<LayerPass, sizeof...(Mode)> layer_passes(std::index_sequence<Mode...>)
{
    return {&lay_layer<int32_t(Mode)>...};
}
constexpr auto kLayerPasses = layer_passes(std::make_index_sequence<kLastMode + 1>());

// Entries [from, to) over the block, once `find_starts` has run on them.
void lay_entries(const DisplayList& list, const CanvasRow& row, PixelBlock& g, size_t from, size_t to)
{
    uint64_t live = 0;
    for (size_t k = from; k < to; ++k) {
        live |= g.startsAt[k];
        if (live)
            kLayerPasses[size_t(list.layers[k].st.mode)](list, k, row, live, g);
    }
}

// Entries [0, to) over the block, from an empty composite.
void composite(const DisplayList& list, const CanvasRow& row, PixelBlock& g, size_t to)
{
    CompositeBlock& b = g.composite;
    for (int c = 0; c < 4; ++c)
        std::fill(b.d[c], b.d[c] + g.count, 0.0);
    find_starts(list, row, g, 0, to);
    lay_entries(list, row, g, 0, to);
}

// What is drawn over the composite.
struct Overlays {
    const LayerSlot* trace = nullptr; // set only while tracing is on and the image is there
    Extent traceWalk{};
    uint32_t checker[2] = {};      // by cell parity: even, odd
    const uint16_t* mask = nullptr; // set only while the selection is active and shown
    int32_t maskRowLength = 0;
    bool halfTint = false; // unselected areas tinted by at most half
    uint32_t tint[2][3] = {};       // by cell parity, in channel order
    bool oneToOne = false;          // fully selected pixels go out untinted
};

Overlays overlays(bool oneToOne)
{
    const EngineState& e = engine_read();
    Overlays o;
    const LayerSlot* trace = e.tracing.layer;
    if (e.tracing.mode && trace && trace->pixels) {
        o.trace = trace;
        o.traceWalk = walkable_extent(*trace);
    }
    o.checker[0] = e.merge.checkerLight;
    o.checker[1] = e.merge.checkerDark;
    if (e.selection.active && e.selection.display && e.selection.plane) {
        o.mask = e.selection.plane;
        o.maskRowLength = e.canvas.width;
    }
    // Colour A (the first three options) tints the odd cells, colour B the even ones.
    const int32_t* options = e.maskDisplay.values;
    for (int k = 0; k < 3; ++k) {
        o.tint[0][k] = uint32_t(options[3 + k]);
        o.tint[1][k] = uint32_t(options[k]);
    }
    o.halfTint = options[6] == 0;
    o.oneToOne = oneToOne;
    return o;
}

// Tracing, checkerboard and selection tint over the composite of canvas pixel (sx, sy), then
// the three bytes in reversed channel order. Unsigned 32-bit arithmetic throughout.
void finish_pixel(const Overlays& o, const PixelBlock& g, int32_t j, const CanvasRow& row, uint8_t* out)
{
    const int32_t sx = g.x[j];
    uint32_t C[3];
    for (int k = 0; k < 3; ++k)
        C[k] = static_cast<uint32_t>(g.composite.d[k][j]);
    const auto A = static_cast<uint32_t>(g.composite.d[3][j]);
    if (const uint16_t* t = row.trace.at(sx))
        for (int k = 0; k < 3; ++k)
            C[k] = (3 * C[k] + t[k]) >> 2;
    const int parity = ((sx >> 5) + (row.y >> 5)) & 1;
    if (A < kOpaque) {
        const uint32_t t = (o.checker[parity] * (kOpaque - A)) >> 8;
        for (int k = 0; k < 3; ++k)
            C[k] = (((A * C[k]) >> 8) + t) >> 8;
    }
    if (row.mask) {
        uint32_t m = row.mask[sx];
        if (!(o.oneToOne && m == kOpaque)) {
            if (o.halfTint)
                m = (m >> 1) + 32767;
            const uint32_t u = (kOpaque - m) & 0xFFFF;
            for (int k = 0; k < 3; ++k)
                out[2 - k] = static_cast<uint8_t>((((m * C[k]) >> 8) + ((u * o.tint[parity][k]) >> 8)) >> 16);
            return;
        }
    }
    for (int k = 0; k < 3; ++k)
        out[2 - k] = static_cast<uint8_t>(C[k] >> 8);
}

enum class Zoom { OneToOne, In, Out, None };

struct Geometry {
    Zoom zoom;
    int32_t in;
    float out;
};

// A zoom-in factor below 1 and a zoom-out factor that is not a number show nothing.
Geometry view_geometry(const ViewState& view)
{
    const float in = float(view.zoomIn);
    if (view.zoomOut == in)
        return {Zoom::OneToOne, 1, 1.0f};
    if (view.zoomOut < in)
        return {view.zoomIn >= 1 ? Zoom::In : Zoom::None, view.zoomIn, 0.0f};
    if (view.zoomOut > in)
        return {Zoom::Out, 0, view.zoomOut};
    return {Zoom::None, 0, 0.0f};
}

// The canvas column (or row) each destination column (or row) shows, along one axis of the
// clipped rectangle [start, start + length). Never past the canvas, whatever the zoom.
std::vector<int32_t> shown_positions(const Geometry& g, int32_t start, int32_t length, int32_t viewLength,
                                     int32_t canvasLength)
{
    int64_t count = 0;
    switch (g.zoom) {
    case Zoom::OneToOne: count = length; break;
    case Zoom::In: count = int64_t(g.in) * length; break;
    case Zoom::Out: {
        const double last = std::trunc(double(float(start) + float(length) / g.out - 1.0f));
        count = last - start + 1 >= viewLength ? viewLength : int64_t(std::max(last - start + 1, 0.0));
        break;
    }
    case Zoom::None: break;
    }
    std::vector<int32_t> shown(size_t(std::clamp<int64_t>(count, 0, std::max(viewLength, 0))));
    float F = 0; // zoom out: point sampling with the single-precision accumulator
    int64_t at = start;
    for (size_t i = 0; i < shown.size(); ++i) {
        switch (g.zoom) {
        case Zoom::In: shown[i] = start + int32_t(int64_t(i) / g.in); break;
        case Zoom::Out: {
            shown[i] = int32_t(std::min<int64_t>(at, canvasLength - 1));
            F += g.out;
            const float step = std::trunc(F);
            F -= step;
            // A step past the canvas (or not a number) ends at its edge.
            at = step < float(canvasLength - at) ? at + int64_t(step) : canvasLength;
            break;
        }
        default: shown[i] = start + int32_t(i); break;
        }
    }
    return shown;
}

// Destination rows that show the same canvas row: composited once, copied to the rest.
struct RowRun {
    int32_t canvasRow;
    int32_t firstRow;
    int32_t rows;
};

std::vector<RowRun> row_runs(const std::vector<int32_t>& shownRows)
{
    std::vector<RowRun> runs;
    for (size_t j = 0; j < shownRows.size(); ++j) {
        if (j > 0 && shownRows[j] == shownRows[j - 1])
            ++runs.back().rows;
        else
            runs.push_back({shownRows[j], int32_t(j), 1});
    }
    return runs;
}

// The unrounded composite of the entries beneath the paint position, kept between calls for the
// canvas pixels last shown, so that a repaint composites only the entries from there up. It
// holds at most kLowerPixels pixels, 33 bytes each (about 69 MB), in one of two buffers: a
// moved view's composite is built in the other from what the first holds, and they change
// places, so at most twice that is held. A larger view is shown without it.
constexpr int64_t kLowerPixels = int64_t(1) << 21; // a full HD view

// What the kept composite was made from, entry by entry. A change to any of it, to a layer it
// names, or anything else taken through engine() drops the composite.
struct LowerEntry {
    int32_t layer;
    const void* pixels;
    int32_t width, height;
    int32_t mode, opacity;
    bool background, maskedByNext;
    bool operator==(const LowerEntry&) const = default;
};

struct LowerComposite {
    std::vector<LowerEntry> entries;
    std::vector<int32_t> columns, rows; // canvas positions held, ascending
    std::vector<double> values;         // by row, then column: four channels
    std::vector<uint8_t> known;         // by row, then column: composited yet

    double* at(int64_t row, int64_t column) { return &values[size_t((row * int64_t(columns.size()) + column) * 4)]; }
    uint8_t& is_known(int64_t row, int64_t column) { return known[size_t(row * int64_t(columns.size()) + column)]; }
};

LowerComposite g_lower, g_spare;
bool g_keepLower = true;

// The entries the composite may be kept for: those beneath the paint position, less an entry
// whose layer mask is the paint position or above (painting it changes what lies beneath).
size_t lower_depth(const DisplayList& list)
{
    if (list.paintAt < 0)
        return 0;
    auto depth = size_t(list.paintAt);
    while (depth > 0 && list.layers[depth - 1].maskedByNext)
        --depth;
    return depth;
}

std::vector<LowerEntry> lower_entries(const DisplayList& list, size_t depth)
{
    const LayerSlot* first = engine_read().layers.slots;
    std::vector<LowerEntry> entries;
    for (size_t k = 0; k < depth; ++k) {
        const ListedLayer& l = list.layers[k];
        entries.push_back({int32_t(l.slot - first), l.slot->pixels, l.walk.width, l.walk.height, l.st.mode,
                           l.st.opacity, l.background, l.maskedByNext});
    }
    return entries;
}

// Drops the kept composite when anything it was made from may have changed.
void check_lower(const std::vector<LowerEntry>& entries)
{
    const StateChanges changes = take_state_changes();
    bool same = !changes.any && entries == g_lower.entries;
    for (const LowerEntry& e : entries)
        same = same && !changes.layer(e.layer);
    if (!same) {
        g_lower.entries = entries;
        g_lower.columns.clear();
        g_lower.rows.clear();
    }
}

// For each of `shown` (ascending), its index in `held` (ascending), or -1.
std::vector<int64_t> held_indices(const std::vector<int32_t>& shown, const std::vector<int32_t>& held)
{
    std::vector<int64_t> at(shown.size(), -1);
    size_t h = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        while (h < held.size() && held[h] < shown[i])
            ++h;
        if (h < held.size() && held[h] == shown[i])
            at[i] = int64_t(h);
    }
    return at;
}

// How this call uses the kept composite: `to` is where the shown pixels' composites are read
// and written, by the frame's distinct canvas rows and columns; when the view has moved, `to`
// is new and starts from what `from` holds.
struct LowerUse {
    size_t depth = 0; // 0: not kept
    LowerComposite* to = nullptr;
    const LowerComposite* from = nullptr;
    std::vector<int64_t> toRow, toColumn, fromRow, fromColumn;
};

struct Frame {
    uint8_t* dst;
    int64_t stride;
    const DisplayList& list;
    const Overlays& overlays;
    const std::vector<int32_t>& columns;
    LowerUse& lower;
};

// Takes over into the new composite what the one before holds for this row.
void carry_lower_row(LowerUse& u, size_t run)
{
    if (!u.from || u.fromRow[run] < 0)
        return;
    const LowerComposite& from = *u.from;
    const int64_t columns = int64_t(from.columns.size());
    const size_t shown = u.fromColumn.size();
    // A run of columns held side by side in both goes over at once, known or not.
    for (size_t i = 0; i < shown;) {
        if (u.fromColumn[i] < 0) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < shown && u.fromColumn[end] == u.fromColumn[end - 1] + 1 && u.toColumn[end] == u.toColumn[end - 1] + 1)
            ++end;
        const auto cell = size_t(u.fromRow[run] * columns + u.fromColumn[i]);
        std::copy_n(&from.values[cell * 4], 4 * (end - i), u.to->at(u.toRow[run], u.toColumn[i]));
        std::copy_n(&from.known[cell], end - i, &u.to->is_known(u.toRow[run], u.toColumn[i]));
        i = end;
    }
}

// The block composited with the kept composite of the entries beneath `depth`: pixels that
// nothing from there up covers start from it, composited first where it is not known yet.
void composite_over_lower(const Frame& f, const CanvasRow& row, int64_t lowerRow, const int32_t* distinct,
                          PixelBlock& g)
{
    const DisplayList& list = f.list;
    LowerComposite& lower = *f.lower.to;
    const size_t depth = f.lower.depth;
    const uint64_t open = find_starts(list, row, g, depth, list.layers.size());
    uint64_t unknown = 0;
    for (uint64_t left = open; left != 0; left &= left - 1) {
        const int32_t j = std::countr_zero(left);
        unknown |= uint64_t(!lower.is_known(lowerRow, f.lower.toColumn[size_t(distinct[j])])) << j;
    }
    if (unknown) {
        // Set up only here: a repaint mostly finds every pixel known.
        PixelBlock missing;
        int32_t missingOf[PixelBlock::kCapacity];
        for (uint64_t left = unknown; left != 0; left &= left - 1) {
            const int32_t j = std::countr_zero(left);
            missingOf[missing.count] = j;
            missing.x[missing.count++] = g.x[j];
        }
        composite(list, row, missing, depth);
        for (int32_t m = 0; m < missing.count; ++m) {
            const int64_t column = f.lower.toColumn[size_t(distinct[missingOf[m]])];
            double* cell = lower.at(lowerRow, column);
            for (int c = 0; c < 4; ++c)
                cell[c] = missing.composite.d[c][m];
            lower.is_known(lowerRow, column) = 1;
        }
    }
    for (uint64_t left = open; left != 0; left &= left - 1) {
        const int32_t j = std::countr_zero(left);
        const double* cell = lower.at(lowerRow, f.lower.toColumn[size_t(distinct[j])]);
        for (int c = 0; c < 4; ++c)
            g.composite.d[c][j] = cell[c];
    }
    lay_entries(list, row, g, depth, list.layers.size());
}

void render_run(const Frame& f, const RowRun& run, size_t runIndex)
{
    const int32_t sy = run.canvasRow;
    CanvasRow row;
    row.y = sy;
    for (size_t k = 0; k < f.list.layers.size(); ++k)
        row.layers[k] = layer_row(f.list.layers[k].slot, f.list.layers[k].walk, sy);
    row.stroke = layer_row(f.list.stroke.slot, f.list.stroke.walk, sy);
    row.trace = layer_row(f.overlays.trace, f.overlays.traceWalk, sy);
    if (f.overlays.mask)
        row.mask = f.overlays.mask + int64_t(sy) * f.overlays.maskRowLength;

    uint8_t* out = f.dst + run.firstRow * f.stride;
    const std::vector<int32_t>& columns = f.columns;
    const bool kept = f.lower.depth > 0;
    if (kept)
        carry_lower_row(f.lower, runIndex);
    PixelBlock g;
    int32_t distinct[PixelBlock::kCapacity]; // by block pixel: the index of its canvas column among the shown ones
    auto flush = [&] {
        if (kept)
            composite_over_lower(f, row, f.lower.toRow[runIndex], distinct, g);
        else
            composite(f.list, row, g, f.list.layers.size());
        for (int32_t j = 0; j < g.count; ++j)
            finish_pixel(f.overlays, g, j, row, out + 3 * int64_t(g.column[j]));
        g.count = 0;
    };
    // Each shown canvas pixel is composited once; zoomed in, its copies follow.
    int32_t shownColumns = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0 && columns[i] == columns[i - 1])
            continue;
        g.x[g.count] = columns[i];
        g.column[g.count] = int32_t(i);
        distinct[g.count] = shownColumns++;
        if (++g.count == PixelBlock::kCapacity)
            flush();
    }
    if (g.count)
        flush();
    for (size_t i = 1; i < columns.size(); ++i)
        if (columns[i] == columns[i - 1])
            std::memcpy(out + 3 * i, out + 3 * (i - 1), 3);
    // From the row just written: where rows overlap, only it still holds the whole row.
    for (int32_t r = 1; r < run.rows; ++r)
        std::memmove(out + r * f.stride, out + (r - 1) * f.stride, 3 * columns.size());
}

// Sets up the kept composite for the shown canvas rows and columns; false where it is not kept.
bool use_lower(const DisplayList& list, const std::vector<int32_t>& rows, const std::vector<int32_t>& columns,
               LowerUse& u)
{
    const size_t depth = lower_depth(list);
    check_lower(lower_entries(list, depth));
    const int64_t pixels = int64_t(rows.size()) * int64_t(columns.size());
    if (depth == 0 || pixels > kLowerPixels)
        return false;
    u.depth = depth;
    u.fromRow = held_indices(rows, g_lower.rows);
    u.fromColumn = held_indices(columns, g_lower.columns);
    auto held = [](const std::vector<int64_t>& at) { return std::find(at.begin(), at.end(), -1) == at.end(); };
    if (held(u.fromRow) && held(u.fromColumn)) {
        u.to = &g_lower;
        u.toRow = std::move(u.fromRow);
        u.toColumn = std::move(u.fromColumn);
        return true;
    }
    LowerComposite& to = g_spare;
    to.entries = g_lower.entries;
    to.rows = rows;
    to.columns = columns;
    to.values.resize(size_t(pixels) * 4);
    to.known.assign(size_t(pixels), 0);
    u.to = &to;
    u.from = &g_lower;
    u.toRow.resize(rows.size());
    u.toColumn.resize(columns.size());
    std::iota(u.toRow.begin(), u.toRow.end(), 0);
    std::iota(u.toColumn.begin(), u.toColumn.end(), 0);
    return true;
}

} // namespace

void keep_display_composite(bool keep) { g_keepLower = keep; }

void drop_display_composite()
{
    g_lower = LowerComposite{};
    g_spare = LowerComposite{};
}

void render(uint8_t* dst, int32_t dstStride, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const EngineState& e = engine_read();
    const CanvasGeometry& canvas = e.canvas;
    if (!dst || !e.layers.current || !e.layers.current->pixels || canvas.width <= 0 || canvas.height <= 0)
        return;
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (int64_t(x) + w > canvas.width)
        w = canvas.width - x;
    if (int64_t(y) + h > canvas.height)
        h = canvas.height - y;
    if (w <= 0 || h <= 0)
        return;

    const Geometry g = view_geometry(e.view);
    const std::vector<int32_t> columns = shown_positions(g, x, w, e.view.width, canvas.width);
    const std::vector<int32_t> rows = shown_positions(g, y, h, e.view.height, canvas.height);
    if (columns.empty() || rows.empty())
        return;
    const DisplayList list = list_layers();
    const Overlays over = overlays(g.zoom == Zoom::OneToOne);
    const std::vector<RowRun> runs = row_runs(rows);
    std::vector<int32_t> distinctRows(runs.size()), distinctColumns = columns;
    for (size_t r = 0; r < runs.size(); ++r)
        distinctRows[r] = runs[r].canvasRow;
    distinctColumns.erase(std::unique(distinctColumns.begin(), distinctColumns.end()), distinctColumns.end());
    LowerUse lower;
    try {
        if (!g_keepLower || !use_lower(list, distinctRows, distinctColumns, lower))
            lower = LowerUse{};
    } catch (const std::bad_alloc&) {
        // Shown without the kept composite, which no longer holds anything.
        drop_display_composite();
        lower = LowerUse{};
    }
    const Frame frame{dst, dstStride, list, over, columns, lower};
    auto body = [&](int32_t r) { render_run(frame, runs[size_t(r)], size_t(r)); };
    // Rows that overlap in the host's buffer are written one after another, top to bottom.
    const bool rowsApart = std::abs(int64_t(dstStride)) >= 3 * int64_t(columns.size());
    const int64_t area = int64_t(columns.size()) * int64_t(rows.size());
    if (rowsApart)
        parallel_rows(int32_t(runs.size()), area, kCanvasParallelArea, body);
    else
        for (int32_t r = 0; r < int32_t(runs.size()); ++r)
            body(r);
    if (lower.from)
        std::swap(g_lower, g_spare);
}
