#pragma once
#include <cstddef>
#include <cstdint>

// Block compression (zlib). A block restores exactly to the bytes that were compressed.

// Compresses `size` bytes into `block` (room for `capacity` bytes) at `level` (0..9; anything
// else takes the library's default). Returns the block's length, 0 when it does not fit.
uint32_t deflate_buffer(const uint8_t* data, size_t size, uint8_t* block, size_t capacity, int32_t level);

// The room a block of `size` bytes may need in the worst case.
size_t deflate_bound(size_t size);

// Restores a block into `out` (room for `capacity` bytes). Returns the bytes restored, 0 when
// the block is damaged, short, or would not fit; never reads past `length` or writes past
// `capacity`.
uint32_t inflate_buffer(const uint8_t* block, size_t length, uint8_t* out, size_t capacity);
