#include "core/alloc.h"

#include <cstdlib>

#include "core/guard.h"
#include "undo/undo.h"

namespace {
HeapFailureHook g_failure_hook;

// One attempt at the heap; an exception or a null result both count as no block.
void* try_alloc(size_t bytes) noexcept
{
    if (bytes > kLargestBlock)
        return nullptr;
    try {
        if (g_failure_hook && g_failure_hook(bytes))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

// Gives up history worth `kilobytes`. When that frees nothing (a request under 1 KiB asks for
// 0 KiB, and records holding only a mask copy are passed over) it gives up the oldest pixel
// record instead; false when even that frees nothing, which ends the retry loop.
bool give_up_history(uint32_t kilobytes)
{
    const int64_t before = undo_history_footprint();
    undo_reduce(static_cast<int32_t>(kilobytes));
    if (undo_history_footprint() != before)
        return true;
    undo_reduce(1);
    return undo_history_footprint() != before;
}

void* alloc_undo_reduce(int64_t bytes, uint32_t (*reduction)(uint64_t), const char* text)
{
    // A request no block can meet must not cost the history first.
    if (bytes < 0 || static_cast<uint64_t>(bytes) > kLargestBlock)
        return nullptr;
    const auto size = static_cast<size_t>(bytes);
    for (;;) {
        if (void* block = try_alloc(size))
            return block;
        if (!undo_has_steps())
            return nullptr;
        bool progressed = false;
        if (!guarded_inner(text, [&] { progressed = give_up_history(reduction(size)); }) || !progressed)
            return nullptr;
    }
}

uint32_t shift_kilobytes(uint64_t bytes) { return static_cast<uint32_t>(bytes >> 10); }
uint32_t divide_kilobytes(uint64_t bytes) { return static_cast<uint32_t>(bytes / 1024); }
} // namespace

void* heap_alloc(size_t bytes) noexcept { return try_alloc(bytes); }

void heap_free(void* block) noexcept { std::free(block); }

void set_heap_failure_hook(HeapFailureHook hook) { g_failure_hook = std::move(hook); }

uint8_t* x_NewCharUndoReduce(int64_t count)
{
    return static_cast<uint8_t*>(alloc_undo_reduce(count, shift_kilobytes, "x_NewCharUndoReduce Excpt"));
}

uint16_t* x_NewShortUndoReduce(int64_t count)
{
    if (count < 0 || count > INT64_MAX / 2)
        return nullptr;
    return static_cast<uint16_t*>(alloc_undo_reduce(count * 2, shift_kilobytes, "x_NewShortUndoReduce Excpt"));
}

void* host_alloc_undo_reduce(int64_t bytes)
{
    return alloc_undo_reduce(bytes, divide_kilobytes, "Alloc Excpt");
}
