#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

using ByteSpan = std::span<const uint8_t>;

// Reads numbers and blocks out of a file's bytes without ever leaving them. A read past the end
// gives zeros and clears `ok` for good, so a reader checks once after a group of reads instead
// of before each one.
struct ByteCursor {
    ByteSpan data;
    size_t pos = 0;
    bool ok = true;

    explicit ByteCursor(ByteSpan bytes, size_t start = 0) : data(bytes), pos(start), ok(start <= bytes.size()) {}

    size_t size() const { return data.size(); }
    size_t remaining() const { return ok && pos <= data.size() ? data.size() - pos : 0; }
    bool has(uint64_t count) const { return ok && count <= remaining(); }

    // The next `count` bytes, or null (and not ok) when fewer are left.
    const uint8_t* take(uint64_t count)
    {
        if (!has(count)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = data.data() + pos;
        pos += size_t(count);
        return p;
    }
    bool skip(uint64_t count) { return take(count) != nullptr || count == 0; }
    bool seek(uint64_t offset)
    {
        if (!ok || offset > data.size())
            return ok = false;
        pos = size_t(offset);
        return true;
    }
    bool copy(void* out, uint64_t count)
    {
        const uint8_t* p = take(count);
        if (p)
            std::memcpy(out, p, size_t(count));
        return p != nullptr;
    }

    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16le()
    {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] | p[1] << 8) : 0;
    }
    uint16_t u16be()
    {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] << 8 | p[1]) : 0;
    }
    uint32_t u32le()
    {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
    }
    uint32_t u32be()
    {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]) : 0;
    }
    int32_t i32le() { return int32_t(u32le()); }
};
