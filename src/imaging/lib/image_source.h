#pragma once
#include <cstdint>
#include <vector>

#include "imaging/lib/byte_cursor.h"

// The bytes of one image file, read whole from a path or borrowed from memory. Files larger
// than this are refused: no picture the readers accept needs more.
constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 30;

struct ImageSource {
    std::vector<uint8_t> owned;
    ByteSpan bytes;
};

// Reads a regular file whole. False when it does not open, is not a regular file, is empty or
// is too large; `source` is then empty.
bool open_file_source(const char* path, ImageSource& source);
// Borrows bytes the caller keeps alive while the source is used.
ImageSource memory_source(const void* data, uint64_t size);
