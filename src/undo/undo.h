#pragma once
#include <cstdint>

#include "core/pixel_types.h"

constexpr int kUndoRecords = 500;

// A rectangle of a layer (and of the selection mask) as it was before an edit.
struct UndoRecord {
    Rgba64Pixel* pixels = nullptr; // owned, may be null
    uint16_t* mask = nullptr;      // owned, may be null
    uint8_t maskFlag = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // inclusive
    bool in_use() const { return pixels || mask; }
    int64_t area() const { return int64_t(right - left + 1) * (bottom - top + 1); }
};

struct UndoState {
    uint8_t paused = 0;
    UndoRecord backBuffer;            // canvas-sized copy of the current layer and of the mask
    UndoRecord records[kUndoRecords]; // index 0 is the newest
    int32_t layerOf[kUndoRecords] = {};
    int32_t levels = 0;
    int32_t redoCount = 0;
    int32_t budget = 0; // kilobytes
    uint8_t automaticBudget = 0;
    int32_t memoryInUse = 0; // kilobytes, never below 0
    int32_t dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;
};

bool undo_can_undo();
bool undo_can_redo();
// An undo or a redo step exists: what the guarded allocators may give up.
bool undo_has_steps();
// A figure that changes whenever history is given up: the allocators' progress check.
int64_t undo_history_footprint();

void undo_reduce(int32_t kilobytes);
void undo_drop_redo_steps();
void undo_clear();
void undo_save_back_buffer(int32_t layer);
void undo_recompute_budget();
void undo_set_dirty_empty();
void undo_free_record(UndoRecord& record, uint8_t maskFlag);
void undo_free_back_buffer();
