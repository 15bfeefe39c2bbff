#include "undo/undo.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "layers/layer_table.h"
#include "platform/system_info.h"

namespace {
int32_t record_kilobytes(const UndoRecord& r)
{
    int64_t kb = 0;
    if (r.pixels)
        kb += r.area() * 8 / 1024;
    if (r.mask)
        kb += r.area() * 2 / 1024;
    return static_cast<int32_t>(kb);
}

void subtract_memory(int64_t kilobytes)
{
    auto& u = engine().undo;
    u.memoryInUse = static_cast<int32_t>(std::max<int64_t>(0, u.memoryInUse - kilobytes));
}

void release_copies(UndoRecord& r)
{
    heap_free(r.pixels);
    heap_free(r.mask);
    r.pixels = nullptr;
    r.mask = nullptr;
}
} // namespace

void undo_free_record(UndoRecord& record, uint8_t maskFlag)
{
    release_copies(record);
    record.maskFlag = maskFlag;
    record.left = record.top = record.right = record.bottom = 0;
}

void undo_free_back_buffer()
{
    release_copies(engine().undo.backBuffer);
}

bool undo_can_undo()
{
    const auto& u = engine().undo;
    return u.redoCount >= 0 && u.redoCount < u.levels && u.redoCount < kUndoRecords && u.records[u.redoCount].in_use();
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

void undo_drop_redo_steps()
{
    guarded_inner("RemoveAdandonedUndo Excpt", [] {
        auto& e = engine();
        auto& u = e.undo;
        const int32_t r = std::clamp(u.redoCount, 0, kUndoRecords);
        if (r == 0)
            return;
        for (int32_t i = 0; i < r; ++i) {
            subtract_memory(record_kilobytes(u.records[i]));
            undo_free_record(u.records[i], e.selection.active);
        }
        const int32_t levels = std::clamp(u.levels, 0, kUndoRecords);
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

void undo_reduce(int32_t kilobytes)
{
    undo_drop_redo_steps();
    auto& u = engine().undo;
    int64_t total = 0;
    for (int32_t i = std::clamp(u.levels, 0, kUndoRecords) - 1; i >= 0; --i) {
        UndoRecord& r = u.records[i];
        if (!r.pixels)
            continue;
        if (total >= kilobytes)
            break;
        const int64_t kb = r.area() * 10 / 1024;
        subtract_memory(kb);
        undo_free_record(r, engine().selection.active);
        total += kb;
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

void undo_recompute_budget()
{
    auto& e = engine();
    auto& u = e.undo;
    if (!u.automaticBudget)
        return;
    const MemoryStatus m = memory_status();
    const int64_t free_kb = int64_t(std::min(m.availPhysical, m.availPageFile) >> 10);
    const int64_t x = static_cast<int64_t>(free_kb * 0.85 + u.memoryInUse);
    const int64_t c = int64_t(e.canvas.width) * e.canvas.height / 1024;
    int64_t budget = x - 20 * c;
    if (budget < 15 * c)
        budget = 15 * c;
    u.budget = static_cast<int32_t>(std::min<int64_t>(budget, INT32_MAX));
}

void undo_clear()
{
    auto& e = engine();
    auto& u = e.undo;
    undo_set_dirty_empty();
    u.paused = 0;
    u.redoCount = 0;
    for (auto& r : u.records)
        undo_free_record(r, e.selection.active);
    u.memoryInUse = static_cast<int32_t>(int64_t(e.canvas.width) * e.canvas.height * 10 / 1024);
    undo_save_back_buffer(static_cast<int32_t>(e.layers.currentNumber));
    undo_recompute_budget();
}

void undo_save_back_buffer(int32_t layer)
{
    auto& e = engine();
    auto& back = e.undo.backBuffer;
    if (e.undo.paused)
        return;
    const int32_t w = e.canvas.width, h = e.canvas.height;
    if (const LayerSlot* slot = existing_layer(layer); slot && back.pixels) {
        const Extent ext = walkable_extent(*slot);
        for (int32_t y = 0; y < ext.height; ++y)
            std::memcpy(back.pixels + int64_t(y) * w, slot->pixels + int64_t(y) * slot->width,
                        size_t(ext.width) * sizeof(Rgba64Pixel));
    }
    if (e.selection.plane && back.mask)
        std::memcpy(back.mask, e.selection.plane, size_t(w) * size_t(h) * sizeof(uint16_t));
}
