// Working buffers: the imaging libraries' start and stop, and the 8-bit copies of the current
// layer that image operations read and write.
#include "zepcore.h"

#include "core/engine_state.h"
#include "core/guard.h"
#include "exports/arguments.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/magick_wand.h"

namespace {
// Every export below works on this one buffer set held in the engine state.
IplBuffers& ipl() { return engine().ipl; }
} // namespace

extern "C" {

// ---- Library set-up ----

// Our imaging library keeps no state of its own; MagickWand's environment is all there is to start.
ZEP_EXPORT void ZEP_API ZEP_IPLInit(int32_t)
{
    // The argument is ignored.
    guarded_void("IPLInit Excpt", [] { magick_wand_start(); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLExit(void)
{
    guarded_void("IPLExit Excpt", [] { magick_wand_stop(); });
}

// ---- Work buffers ----

ZEP_EXPORT void* ZEP_API ZEP_IPLAllocWrkBuffer(int32_t index)
{
    // Null comes back when index names no work buffer or the guarded body fails; work buffers are
    // always sized with kIplBytes32.
    return guarded<void*>("IPLAllocWrkBuffer32 Excpt", nullptr, [&]() -> void* {
        IplBuffer* buffer = work_buffer(index);
        return buffer ? allocate_ipl_buffer(*buffer, kIplBytes32) : nullptr;
    });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFreeWrkBuffer32(int32_t index)
{
    guarded_void("IPLFreeWrkBuffer32 Excpt", [&] {
        // An index that names no work buffer is ignored.
        if (IplBuffer* buffer = work_buffer(index))
            free_ipl_buffer(*buffer);
    });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFreeAllWrkBuffer32(void)
{
    guarded_void("IPLFreeAllWrkBuffer32 Excpt", [] {
        // Walks the whole work array, allocated or not, passing each to free_ipl_buffer.
        for (IplBuffer& buffer : ipl().work)
            free_ipl_buffer(buffer);
    });
}

// ---- Tool buffers ----

ZEP_EXPORT void ZEP_API ZEP_ToolAllocSrcBuffer32(void)
{
    // Source buffers are allocated through allocate_source_buffer and destination buffers through
    // allocate_ipl_buffer; only source32 has a refill call.
    guarded_void("ToolAllocSrcBuffer32 Excpt", [] { allocate_source_buffer(ipl().toolSource, kIplBytes32); });
}

ZEP_EXPORT void ZEP_API ZEP_ToolFreeSrcBuffer32(void)
{
    guarded_void("ToolFreeSrcBuffer32 Excpt", [] { free_ipl_buffer(ipl().toolSource); });
}

ZEP_EXPORT void ZEP_API ZEP_ToolAllocDstBuffer32(void)
{
    guarded_void("ToolAllocDstBuffer32 Excpt", [] { allocate_ipl_buffer(ipl().toolDestination, kIplBytes32); });
}

ZEP_EXPORT void ZEP_API ZEP_ToolFreeDstBuffer32(void)
{
    guarded_void("ToolFreeDstBuffer32 Excpt", [] { free_ipl_buffer(ipl().toolDestination); });
}

// ---- Effect buffers, 32-bit ----

ZEP_EXPORT void ZEP_API ZEP_IPLAllocSrcBuffer32(void)
{
    guarded_void("IPLAllocSrcBuffer32 Excpt", [] { allocate_source_buffer(ipl().source32, kIplBytes32); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFreeSrcBuffer32(void)
{
    guarded_void("IPLFreeSrcBuffer32 Excpt", [] { free_ipl_buffer(ipl().source32); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLUpdateSrcBuffer32(void)
{
    // Refills source32 with the same bytes-per-pixel it was allocated with.
    guarded_void("IPLUpdateSrcBuffer32 Excpt", [] { refill_source_buffer(ipl().source32, kIplBytes32); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLSetSrcBuffer32(const void* data)
{
    // data must hold as many bytes as source32 spans; set_ipl_buffer32 reads them from the host.
    guarded_void("IPLSetSrcBuffer32 Excpt", [&] { set_ipl_buffer32(ipl().source32, bytes(data)); });
}

ZEP_EXPORT void ZEP_API ZEP_ApplyMaskToAlpha_IPLSrcRGBA(void)
{
    // Only the 32-bit source takes the mask; the 24-bit buffers have no mask, refill or set calls.
    guarded_void("ApplyMaskToAlpha_IPLSrcRGBA Excpt", [] { apply_mask_to_source32(); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLAllocDstBuffer32(void)
{
    guarded_void("IPLAllocDstBuffer32 Excpt", [] { allocate_ipl_buffer(ipl().destination32, kIplBytes32); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLSetDstBuffer32(const void* data)
{
    guarded_void("IPLSetDstBuffer32 Excpt", [&] { set_ipl_buffer32(ipl().destination32, bytes(data)); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFreeDstBuffer32(void)
{
    guarded_void("IPLFreeDstBuffer32 Excpt", [] { free_ipl_buffer(ipl().destination32); });
}

// ---- Effect buffers, 24-bit ----

ZEP_EXPORT void ZEP_API ZEP_IPLAllocSrcBuffer24(void)
{
    guarded_void("IPLAllocSrcBuffer24 Excpt", [] { allocate_source_buffer(ipl().source24, kIplBytes24); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFreeSrcBuffer24(void)
{
    guarded_void("IPLFreeSrcBuffer24 Excpt", [] { free_ipl_buffer(ipl().source24); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLAllocDstBuffer24(void)
{
    guarded_void("IPLAllocDstBuffer24 Excpt", [] { allocate_ipl_buffer(ipl().destination24, kIplBytes24); });
}

ZEP_EXPORT void ZEP_API ZEP_IPLFreeDstBuffer24(void)
{
    guarded_void("IPLFreeDstBuffer24 Excpt", [] { free_ipl_buffer(ipl().destination24); });
}

} // extern "C"
