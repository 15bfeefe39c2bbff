#include "undo/undo.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "imaging/lib/overlay.h"
#include "layers/layer_table.h"
#include "platform/system_info.h"

namespace {
constexpr int32_t kPixelBytes = sizeof(Rgba64Pixel);
constexpr int32_t kMaskBytes = sizeof(uint16_t);

// Kilobytes of history as the budget counts them: 8 bytes a pixel, 2 a mask value, each
// copy truncated on its own.
int64_t pixel_copy_kilobytes(int64_t area) { return area * kPixelBytes / 1024; }
int64_t mask_copy_kilobytes(int64_t area) { return area * kMaskBytes / 1024; }

int64_t record_kilobytes(const UndoRecord& r)
{
    return (r.pixels ? pixel_copy_kilobytes(r.area()) : 0) + (r.mask ? mask_copy_kilobytes(r.area()) : 0);
}

void add_memory(int64_t kilobytes)
{
    auto& u = engine().undo;
    u.memoryInUse = static_cast<int32_t>(std::clamp<int64_t>(u.memoryInUse + kilobytes, 0, INT32_MAX));
}

void subtract_memory(int64_t kilobytes) { add_memory(-kilobytes); }

void release_copies(UndoRecord& r)
{
    heap_free(r.pixels);
    heap_free(r.mask);
    r.pixels = nullptr;
    r.mask = nullptr;
}

// Gives a record up: its memory leaves the count, its copies the heap.
void discard_record(UndoRecord& r, uint8_t maskFlag)
{
    subtract_memory(record_kilobytes(r));
    undo_free_record(r, maskFlag);
}

int32_t levels_in_table() { return std::clamp(engine().undo.levels, 0, kUndoRecords); }

uint8_t mask_active() { return engine().selection.active; }

struct Rect {
    int32_t left, top, width, height;
};

Rect record_rect(const UndoRecord& r) { return {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1}; }

// Canvas-sized planes and the layer, each as an image for the overlay copies.
ImageView canvas_plane(void* plane, int32_t bytesPerPixel)
{
    const auto& c = engine().canvas;
    return plane ? packed_image(plane, c.width, c.height, bytesPerPixel) : ImageView{};
}

ImageView layer_view(const LayerSlot* slot)
{
    return slot ? packed_image(slot->pixels, slot->width, slot->height, kPixelBytes) : ImageView{};
}

// The rectangle of `from` onto the same place of `to`; both address canvas positions, and the
// copy stays inside each, so a layer of another size is read and written only where it is.
void copy_same_place(const ImageView& from, const ImageView& to, const Rect& r)
{
    overlay_image(sub_image(from, r.left, r.top, r.width, r.height), to, r.left, r.top);
}

// A record copy (the packed rectangle) from or onto a plane at the rectangle's place.
void copy_into_record(const ImageView& plane, const ImageView& copy, const Rect& r)
{
    overlay_image(plane, copy, -r.left, -r.top);
}

void copy_from_record(const ImageView& copy, const ImageView& plane, const Rect& r)
{
    overlay_image(copy, plane, r.left, r.top);
}

// Undo and redo in one: the record's copy goes onto the target, the back buffer's rectangle
// (the state being left) into the record, and the target as restored into the back buffer.
// The record then holds what the opposite direction brings back.
void swap_with_record(void* copy, const ImageView& target, void* backPlane, int32_t bytesPerPixel, const Rect& r)
{
    const ImageView record = packed_image(copy, r.width, r.height, bytesPerPixel);
    const ImageView back = canvas_plane(backPlane, bytesPerPixel);
    copy_from_record(record, target, r);
    copy_into_record(back, record, r);
    copy_same_place(target, back, r);
}

// Makes the record's layer current (which refreshes the back buffer from it); null when the
// layer is gone, so its pixels are never written into another layer.
const LayerSlot* select_record_layer(int32_t layer)
{
    const LayerSlot* slot = existing_layer(layer);
    if (slot && uint32_t(layer) != engine().layers.currentNumber)
        set_layer(layer);
    return slot;
}

bool swap_pixels(UndoRecord& record, int32_t layer)
{
    const LayerSlot* slot = record.pixels ? select_record_layer(layer) : nullptr;
    if (slot)
        swap_with_record(record.pixels, layer_view(slot), engine().undo.backBuffer.pixels, kPixelBytes,
                         record_rect(record));
    return slot != nullptr;
}

void swap_mask(UndoRecord& record)
{
    auto& e = engine();
    if (record.mask)
        swap_with_record(record.mask, canvas_plane(e.selection.plane, kMaskBytes), e.undo.backBuffer.mask,
                         kMaskBytes, record_rect(record));
}

void apply_record(int32_t index)
{
    auto& u = engine().undo;
    swap_pixels(u.records[index], u.layerOf[index]);
    swap_mask(u.records[index]);
}

// Copies obtained for a new record: released again unless the record takes them.
struct NewCopies {
    Rgba64Pixel* pixels = nullptr;
    uint16_t* mask = nullptr;
    int64_t area = 0;

    bool complete(bool wantPixels, bool wantMask) const { return (!wantPixels || pixels) && (!wantMask || mask); }
    void obtain(bool wantPixels, bool wantMask)
    {
        if (wantPixels && !pixels && (pixels = static_cast<Rgba64Pixel*>(heap_alloc(size_t(area) * kPixelBytes))))
            add_memory(pixel_copy_kilobytes(area));
        if (wantMask && !mask && (mask = static_cast<uint16_t*>(heap_alloc(size_t(area) * kMaskBytes))))
            add_memory(mask_copy_kilobytes(area));
    }
    void release()
    {
        if (pixels)
            subtract_memory(pixel_copy_kilobytes(area));
        if (mask)
            subtract_memory(mask_copy_kilobytes(area));
        heap_free(pixels);
        heap_free(mask);
        pixels = nullptr;
        mask = nullptr;
    }
};

// Gives up records from the oldest until the new copies fit the budget, or until only the
// newest place is left, where the copies are tried whatever the budget says.
bool make_room(NewCopies& copies, bool wantPixels, bool wantMask)
{
    auto& u = engine().undo;
    const int64_t needed = copies.area * 10 / 1024;
    for (int32_t i = levels_in_table() - 1; i >= 0; --i) {
        if (u.records[i].in_use())
            discard_record(u.records[i], 0);
        if (i > 0 && u.memoryInUse + needed >= u.budget)
            continue;
        copies.obtain(wantPixels, wantMask);
        if (copies.complete(wantPixels, wantMask))
            return true;
    }
    return false;
}

// Shifts the history one place older and puts the new record in front.
void push_record(NewCopies& copies, const Rect& r)
{
    auto& e = engine();
    auto& u = e.undo;
    const int32_t levels = levels_in_table();
    if (u.records[levels - 1].in_use())
        discard_record(u.records[levels - 1], 0);
    for (int32_t i = levels - 1; i > 0; --i) {
        u.records[i] = u.records[i - 1];
        u.layerOf[i] = u.layerOf[i - 1];
    }
    UndoRecord& front = u.records[0];
    front.pixels = copies.pixels;
    front.mask = copies.mask;
    front.maskFlag = mask_active();
    front.left = r.left;
    front.top = r.top;
    front.right = r.left + r.width - 1;
    front.bottom = r.top + r.height - 1;
    u.layerOf[0] = static_cast<int32_t>(e.layers.currentNumber);
    copies = NewCopies{};
}
} // namespace

void undo_free_record(UndoRecord& record, uint8_t maskFlag)
{
    release_copies(record);
    record.maskFlag = maskFlag;
    record.left = record.top = record.right = record.bottom = 0;
}

void undo_free_back_buffer() { release_copies(engine().undo.backBuffer); }

bool undo_can_undo()
{
    const auto& u = engine().undo;
    return u.redoCount >= 0 && u.redoCount < levels_in_table() && u.records[u.redoCount].in_use();
}

bool undo_can_redo() { return engine().undo.redoCount != 0; }

bool undo_has_steps() { return undo_can_undo() || undo_can_redo(); }

int64_t undo_history_footprint()
{
    const auto& u = engine().undo;
    int64_t footprint = u.redoCount;
    for (const auto& r : u.records)
        footprint += (r.pixels ? 2 : 0) + (r.mask ? 1 : 0);
    return footprint;
}

int32_t undo_count()
{
    const auto& records = engine().undo.records;
    return static_cast<int32_t>(std::count_if(std::begin(records), std::end(records),
                                              [](const UndoRecord& r) { return r.in_use(); }));
}

void undo_drop_redo_steps()
{
    guarded_inner("RemoveAdandonedUndo Excpt", [] {
        auto& u = engine().undo;
        const int32_t r = std::clamp(u.redoCount, 0, kUndoRecords);
        if (r == 0)
            return;
        for (int32_t i = 0; i < r; ++i)
            discard_record(u.records[i], mask_active());
        const int32_t levels = levels_in_table();
        int32_t dst = 0;
        for (int32_t src = r; src < levels; ++src, ++dst) {
            u.records[dst] = u.records[src];
            u.layerOf[dst] = u.layerOf[src];
        }
        for (; dst < std::max(levels, r); ++dst) {
            u.records[dst] = UndoRecord{};
            u.layerOf[dst] = 0;
        }
        u.redoCount = 0;
    });
}

// A record counts what its copies added when they were made, so giving it up takes exactly
// that off the memory in use.
void undo_reduce(int32_t kilobytes)
{
    undo_drop_redo_steps();
    auto& u = engine().undo;
    int64_t total = 0;
    for (int32_t i = levels_in_table() - 1; i >= 0; --i) {
        UndoRecord& r = u.records[i];
        if (!r.pixels)
            continue;
        if (total >= kilobytes)
            break;
        total += record_kilobytes(r);
        discard_record(r, mask_active());
    }
}

void undo_set_dirty_empty()
{
    auto& e = engine();
    e.undo.dirtyLeft = e.canvas.width - 1;
    e.undo.dirtyTop = e.canvas.height - 1;
    e.undo.dirtyRight = 0;
    e.undo.dirtyBottom = 0;
}

void undo_set_dirty_whole_canvas()
{
    auto& e = engine();
    e.undo.dirtyLeft = 0;
    e.undo.dirtyTop = 0;
    e.undo.dirtyRight = e.canvas.width - 1;
    e.undo.dirtyBottom = e.canvas.height - 1;
}

void undo_grow_dirty(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto& u = engine().undo;
    u.dirtyLeft = std::min(u.dirtyLeft, left);
    u.dirtyTop = std::min(u.dirtyTop, top);
    u.dirtyRight = std::max(u.dirtyRight, right);
    u.dirtyBottom = std::max(u.dirtyBottom, bottom);
}

int32_t automatic_undo_budget(uint64_t freeBytes, int32_t memoryInUse, int32_t width, int32_t height)
{
    const int64_t freeKilobytes = static_cast<int64_t>(std::min<uint64_t>(freeBytes >> 10, INT64_MAX / 2));
    const auto x = static_cast<int64_t>(double(freeKilobytes) * 0.85 + memoryInUse);
    const int64_t c = int64_t(width) * height / 1024;
    int64_t budget = x - 20 * c;
    if (budget < 15 * c)
        budget = 15 * c;
    return static_cast<int32_t>(std::min<int64_t>(budget, INT32_MAX));
}

void undo_recompute_budget()
{
    auto& e = engine();
    auto& u = e.undo;
    if (!u.automaticBudget)
        return;
    const MemoryStatus m = memory_status();
    u.budget = automatic_undo_budget(std::min(m.availPhysical, m.availPageFile), u.memoryInUse, e.canvas.width,
                                     e.canvas.height);
}

int32_t undo_set_megabytes(int32_t megabytes)
{
    auto& u = engine().undo;
    if (megabytes > 0) {
        u.budget = static_cast<int32_t>(std::min<int64_t>(int64_t(megabytes) * 1024, INT32_MAX));
        u.automaticBudget = 0;
    } else {
        u.automaticBudget = 1;
        undo_recompute_budget();
    }
    return u.budget;
}

int32_t undo_set_levels(int32_t levels)
{
    undo_clear();
    engine().undo.levels = std::clamp(levels, 0, kUndoRecords);
    return engine().undo.levels;
}

void undo_clear()
{
    auto& e = engine();
    auto& u = e.undo;
    undo_set_dirty_empty();
    u.paused = 0;
    u.redoCount = 0;
    for (auto& r : u.records)
        undo_free_record(r, mask_active());
    u.memoryInUse = static_cast<int32_t>(int64_t(e.canvas.width) * e.canvas.height * 10 / 1024);
    undo_save_back_buffer(static_cast<int32_t>(e.layers.currentNumber));
    undo_recompute_budget();
}

void undo_save_back_buffer(int32_t layer)
{
    auto& e = engine();
    const auto& back = e.undo.backBuffer;
    if (e.undo.paused)
        return;
    if (const LayerSlot* slot = existing_layer(layer))
        overlay_image(layer_view(slot), canvas_plane(back.pixels, kPixelBytes), 0, 0);
    overlay_image(canvas_plane(e.selection.plane, kMaskBytes), canvas_plane(back.mask, kMaskBytes), 0, 0);
}

void undo_save(bool pixels, bool mask)
{
    auto& e = engine();
    auto& u = e.undo;
    if (u.paused)
        return;
    const int32_t width = e.canvas.width, height = e.canvas.height;
    u.dirtyLeft = std::max(u.dirtyLeft, 0);
    u.dirtyTop = std::max(u.dirtyTop, 0);
    u.dirtyRight = std::min(u.dirtyRight, width - 1);
    u.dirtyBottom = std::min(u.dirtyBottom, height - 1);
    undo_drop_redo_steps();
    // A rectangle one column or row thin (or empty) stands for "anything may have changed".
    const bool thin = u.dirtyRight <= u.dirtyLeft || u.dirtyBottom <= u.dirtyTop;
    const Rect r = thin ? Rect{0, 0, width, height}
                        : Rect{u.dirtyLeft, u.dirtyTop, u.dirtyRight - u.dirtyLeft + 1, u.dirtyBottom - u.dirtyTop + 1};
    if (r.width < 1 || r.height < 1)
        return;
    undo_recompute_budget();

    // Only what the back buffer holds can be recorded: it is the state before the edit.
    const bool wantPixels = pixels && u.backBuffer.pixels;
    const bool wantMask = mask && u.backBuffer.mask;
    if (wantPixels || wantMask) {
        NewCopies copies{nullptr, nullptr, int64_t(r.width) * r.height};
        if (make_room(copies, wantPixels, wantMask)) {
            if (copies.pixels)
                copy_into_record(canvas_plane(u.backBuffer.pixels, kPixelBytes),
                                 packed_image(copies.pixels, r.width, r.height, kPixelBytes), r);
            if (copies.mask)
                copy_into_record(canvas_plane(u.backBuffer.mask, kMaskBytes),
                                 packed_image(copies.mask, r.width, r.height, kMaskBytes), r);
            push_record(copies, r);
        } else
            copies.release();
    }

    if (pixels)
        copy_same_place(layer_view(existing_layer(static_cast<int32_t>(e.layers.currentNumber))),
                        canvas_plane(u.backBuffer.pixels, kPixelBytes), r);
    if (mask)
        copy_same_place(canvas_plane(e.selection.plane, kMaskBytes), canvas_plane(u.backBuffer.mask, kMaskBytes), r);
    undo_set_dirty_empty();
}

void undo_step_back()
{
    auto& u = engine().undo;
    if (u.paused || !undo_can_undo())
        return;
    const int32_t r = u.redoCount;
    apply_record(r);
    u.redoCount = r + 1;
}

void undo_step_forward()
{
    auto& u = engine().undo;
    if (u.paused || u.redoCount <= 0 || u.redoCount > kUndoRecords)
        return;
    u.redoCount -= 1;
    apply_record(u.redoCount);
}

int32_t undo_start_fade()
{
    auto& u = engine().undo;
    const int32_t r = u.redoCount;
    if (r <= 0 || r >= kUndoRecords)
        return 0;
    return swap_pixels(u.records[r], u.layerOf[r]) ? 1 : 0;
}
