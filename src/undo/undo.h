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
    int32_t dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0; // inclusive
};

bool undo_can_undo();
bool undo_can_redo();
// An undo or a redo step exists: what the guarded allocators may give up.
bool undo_has_steps();
// A figure that changes whenever history is given up: the allocators' progress check.
int64_t undo_history_footprint();
// Records in use among all 500, redo steps included.
int32_t undo_count();

void undo_reduce(int32_t kilobytes);
void undo_drop_redo_steps();
void undo_clear();
void undo_save_back_buffer(int32_t layer);
void undo_free_record(UndoRecord& record, uint8_t maskFlag);
void undo_free_back_buffer();

// Budget, in kilobytes: the free memory less room for twenty canvas copies, and never below
// fifteen canvas copies (a canvas copy counting width × height / 1024).
int32_t automatic_undo_budget(uint64_t freeBytes, int32_t memoryInUse, int32_t width, int32_t height);
void undo_recompute_budget();
// Not 0: a fixed budget of that many mebibytes; 0 (or below): the automatic budget. Returns it.
int32_t undo_set_megabytes(int32_t megabytes);
// Clears the history, then keeps at most `levels` records (0..500); returns the number kept.
int32_t undo_set_levels(int32_t levels);

// The dirty rectangle: what changed since the last save.
void undo_set_dirty_empty();
void undo_set_dirty_whole_canvas();
void undo_grow_dirty(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Records the dirty rectangle of the current layer (pixels) and of the mask, then refreshes it
// in the back buffer.
void undo_save(bool pixels, bool mask);
void undo_step_back();
void undo_step_forward();
// Swaps the pixels of the next undo record (the one below the redo steps) with its layer
// without moving through the history; 1 when it did, else 0.
int32_t undo_start_fade();
