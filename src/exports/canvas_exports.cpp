// Canvas lifecycle, windows, system queries and host memory services.
#include <cmath>
#include <cstring>

#include "zepcore.h"

#include "core/alloc.h"
#include "core/canvas.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/rng.h"
#include "imaging/magick.h"
#include "platform/dynlib.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "undo/undo.h"

namespace {
// Drops the low 20 bits, then keeps 32: 16 GiB (2^34 bytes) gives 16384.
int32_t mebibytes(uint64_t bytes) { return static_cast<int32_t>(static_cast<uint32_t>(bytes >> 20)); }

using CompositionQuery = int32_t (*)(int32_t* enabled);
} // namespace

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_CreateImage(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved)
{
    guarded_void("CreateImage Excpt", [&] { create_image(owner, width, height, maxBrush, reserved); });
}

ZEP_EXPORT void ZEP_API ZEP_NewSize(void* owner, int32_t width, int32_t height, int32_t maxBrush, int32_t reserved)
{
    guarded_void("NewSize Excpt", [&] { new_size(owner, width, height, maxBrush, reserved); });
}

ZEP_EXPORT void ZEP_API ZEP_DeleteImage(void)
{
    guarded_void("DeleteImage Excpt", [] { delete_image(); });
}

ZEP_EXPORT void ZEP_API ZEP_SetRandomSeed(int32_t seed)
{
    // The seed is kept in the engine state and also restarts the generator, so the same seed
    // repeats the same sequence.
    engine().randomSeed = seed;
    rng_seed(seed);
}

ZEP_EXPORT void ZEP_API ZEP_SetStartDir(const char* text)
{
    // The length must be below kStartDirSize so the terminator fits; null or too long text keeps
    // the previous directory.
    if (text && std::strlen(text) < kStartDirSize)
        std::strcpy(engine().startDir, text);
}

ZEP_EXPORT void ZEP_API ZEP_SetGrid(int32_t)
{
    // The argument is ignored and the call blurs the current layer.
    guarded_void("SetGrid Excpt", [] { blur_current_layer(); });
}

// Both calls are accepted and do nothing.
ZEP_EXPORT void ZEP_API ZEP_UpdateFade(int32_t) {}

ZEP_EXPORT void ZEP_API ZEP_SetGridSpacing(int32_t) {}

ZEP_EXPORT int32_t ZEP_API ZEP_IsDisplayChanged(void)
{
    auto& e = engine();
    if (!e.displayChanged)
        return 0;
    // Read-and-clear: after one change the first call returns 1 and later calls return 0 until the
    // flag is set again.
    e.displayChanged = 0;
    return 1;
}

ZEP_EXPORT int32_t ZEP_API ZEP_SetWindowRedraw(void* window, int32_t flag)
{
    return static_cast<int32_t>(send_set_redraw(window, static_cast<uint8_t>(flag)));
}

ZEP_EXPORT int32_t ZEP_API ZEP_RedrawWindow(void* window) { return redraw_window(window); }

ZEP_EXPORT int32_t ZEP_API ZEP_SetWindowBasePos(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    void* owner = engine().canvas.owner;
    WindowRect placement{};
    // The placement is fetched only to check that the owner window can be read; its values are not
    // used.
    if (!get_window_normal_rect(owner, placement))
        return 0;
    // The last pixel inside; the edge of the integer range wraps as 32-bit window rectangles do.
    const auto last = [](int32_t edge) { return static_cast<int32_t>(int64_t(edge) - 1); };
    // right and bottom are exclusive edges turned into last pixels: right 800 becomes 799.
    return set_window_normal_rect(owner, {left, top, last(right), last(bottom)}) ? 1 : 0;
}

ZEP_EXPORT int32_t ZEP_API ZEP_IsCompositionEnabled(void)
{
    // The library is loaded on each call and closed before returning; without it, or without the
    // entry point, the answer is 0.
    void* library = dynlib_open("dwmapi.dll");
    if (!library)
        return 0;
    int32_t enabled = 0;
    int32_t result = 0;
    if (auto query = reinterpret_cast<CompositionQuery>(dynlib_symbol(library, "DwmIsCompositionEnabled")))
        result = (query(&enabled) >= 0 && enabled) ? 1 : 0;
    dynlib_close(library);
    return result;
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowBackgroundColor(void) { return static_cast<int32_t>(system_color_button_face()); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowTextColor(void) { return static_cast<int32_t>(system_color_button_text()); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowCaptionSize(void) { return system_caption_height(); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowSmallCaptionSize(void) { return system_small_caption_height(); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowFixedFrameSize(void) { return system_fixed_frame_height(); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetWindowSizedFrameSize(void) { return system_sizing_frame_width(); }

ZEP_EXPORT const char* ZEP_API ZEP_GetDirInfo(void)
{
    static char directory[261];
    // The static buffer starts zeroed and strncpy never writes its last byte, so paths over 260
    // characters are cut yet stay terminated; each call overwrites the previous result.
    std::strncpy(directory, system_directory().c_str(), sizeof directory - 1);
    return directory;
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalPhyMemory(void) { return mebibytes(memory_status().totalPhysical); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetAvailPhyMemory(void) { return mebibytes(memory_status().availPhysical); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalPgMemory(void) { return mebibytes(memory_status().totalPageFile); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetAvailPgMemory(void) { return mebibytes(memory_status().availPageFile); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalVirMemory(void) { return mebibytes(memory_status().totalVirtual); }
ZEP_EXPORT int32_t ZEP_API ZEP_GetAvailVirMemory(void) { return mebibytes(memory_status().availVirtual); }

ZEP_EXPORT int32_t ZEP_API ZEP_GetTotalUndoMemory(void)
{
    // The budget is recomputed before it is read, in kibibytes; the current usage below is
    // reported without a recompute.
    undo_recompute_budget();
    return engine().undo.budget / 1024;
}

ZEP_EXPORT int32_t ZEP_API ZEP_GetCurrentUndoMemory(void) { return engine().undo.memoryInUse / 1024; }

ZEP_EXPORT void* ZEP_API ZEP_Alloc(int32_t size)
{
    // size is passed unchanged; a failure inside the guard returns null.
    return guarded<void*>("Alloc Excpt", nullptr, [&] { return host_alloc_undo_reduce(size); });
}

ZEP_EXPORT void ZEP_API ZEP_Free(void* block) { heap_free(block); }

ZEP_EXPORT void ZEP_API ZEP_Memcpy(void* destination, const void* source, int32_t count)
{
    // A null pointer or a count of zero or less copies nothing.
    if (destination && source && count > 0)
        std::memcpy(destination, source, size_t(count));
}

ZEP_EXPORT void* ZEP_API BankAdrs(void* pointer) { return pointer; }

// Negative values are moved down by one before truncating: -2.5 becomes -3.
ZEP_EXPORT float ZEP_API ZEP_Floor(float x) { return x >= 0.0f ? std::trunc(x) : std::trunc(x - 1.0f); }

} // extern "C"
