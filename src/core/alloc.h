#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The general heap. Every engine buffer comes from here, so a test can make it fail. No block
// is larger than 1 GiB: the largest buffer the engine needs, a 16-bit RGBA plane of the
// largest canvas, is 800 MB, so a larger request is a size gone wrong and gets no block.
constexpr size_t kLargestBlock = size_t(1) << 30;
void* heap_alloc(size_t bytes) noexcept;
void heap_free(void* block) noexcept;

// A temporary block from the engine's heap, released on every path out of an operation.
struct HeapFree {
    void operator()(void* block) const noexcept { heap_free(block); }
};
template <typename T>
using HeapBlock = std::unique_ptr<T, HeapFree>;

// Test seam: when set, a request for which the hook returns true fails as if memory ran out.
using HeapFailureHook = std::function<bool(size_t bytes)>;
void set_heap_failure_hook(HeapFailureHook hook);

// Guarded allocators: while memory runs out and undo history exists, give up history and
// retry. They stop when giving up history frees nothing, so they never loop forever.
uint8_t* x_NewCharUndoReduce(int64_t count);
uint16_t* x_NewShortUndoReduce(int64_t count);

// The host's allocator: the same loop with a reduction of size / 1024 kilobytes.
void* host_alloc_undo_reduce(int64_t bytes);
