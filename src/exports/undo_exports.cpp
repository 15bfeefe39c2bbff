// Undo and redo of rectangles within a memory budget.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "undo/undo.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_SaveUndoBuffer(int32_t savePixels, int32_t saveMask)
{
    // Only the low byte of each word decides: 256 counts as false, and 1 or 257 count as true.
    guarded_void("SaveUndoBuf Excpt",
                 [&] { undo_save(static_cast<uint8_t>(savePixels) != 0, static_cast<uint8_t>(saveMask) != 0); });
}

ZEP_EXPORT void ZEP_API ZEP_SaveUndoBackBuffer(int32_t layer)
{
    guarded_void("SaveUndoBackBuffer Excpt", [&] { undo_save_back_buffer(layer); });
}

ZEP_EXPORT void ZEP_API ZEP_Undo(void)
{
    guarded_void("Undo Excpt", [] { undo_step_back(); });
}

ZEP_EXPORT void ZEP_API ZEP_Redo(void)
{
    guarded_void("Redo Excpt", [] { undo_step_forward(); });
}

// The boolean answers are turned into 1 or 0 for the C caller.
ZEP_EXPORT int32_t ZEP_API ZEP_CanUndo(void) { return undo_can_undo() ? 1 : 0; }

ZEP_EXPORT int32_t ZEP_API ZEP_CanRedo(void) { return undo_can_redo() ? 1 : 0; }

ZEP_EXPORT int32_t ZEP_API ZEP_GetUndoCount(void) { return undo_count(); }

// Reads redoCount straight from engine state, while the undo count goes through undo_count.
ZEP_EXPORT int32_t ZEP_API ZEP_GetRedoCount(void) { return engine().undo.redoCount; }

ZEP_EXPORT void ZEP_API ZEP_ClearUndo(void)
{
    guarded_void("ClearUndo Excpt", [] { undo_clear(); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetUndoLevels(int32_t levels)
{
    return guarded("SetUndoLevels Excpt", 0, [&] { return undo_set_levels(levels); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetUndoMB(int32_t megabytes) { return undo_set_megabytes(megabytes); }

ZEP_EXPORT void ZEP_API ZEP_ReduceUndo(int32_t kilobytes)
{
    guarded_void("ReduceUndo Excpt", [&] { undo_reduce(kilobytes); });
}

// Pause and resume only set a flag, so they do not nest: two pauses followed by one resume leave
// undo running.
ZEP_EXPORT void ZEP_API ZEP_PauseUndo(void) { engine().undo.paused = 1; }

ZEP_EXPORT void ZEP_API ZEP_ResumeUndo(void) { engine().undo.paused = 0; }

ZEP_EXPORT void ZEP_API ZEP_InvalidateDirtyUndoCanvas(void) { undo_set_dirty_whole_canvas(); }

ZEP_EXPORT int32_t ZEP_API ZEP_StartFade(void)
{
    return guarded("StartFade Excpt", 0, [] { return undo_start_fade(); });
}

// Does nothing; no closing step follows ZEP_StartFade.
ZEP_EXPORT void ZEP_API ZEP_EndFade(void) {}

} // extern "C"
