#pragma once
// The hostile-argument sweep: every export of zepcore.h called with one hostile argument at a
// time, then with all of them at once, in several engine states, each call in its own child.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "zepcore.h"

// One argument as the harness holds it before the call converts it to the parameter's type.
struct ArgSlot {
    int64_t integer = 0;
    double real = 0;
    const void* pointer = nullptr;
};

struct SweepArgs {
    std::vector<ArgSlot> slots;

    template <typename T>
    T as(size_t i) const
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(const_cast<void*>(slots[i].pointer));
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(slots[i].real);
        else
            return static_cast<T>(slots[i].integer);
    }
};

// A text result must be readable to its end; other results carry nothing to check.
inline void check_result(const char* text)
{
    if (text)
        (void)std::strlen(text);
}
template <typename T>
void check_result(T)
{
}

struct SweptParameter {
    const char* type;
    const char* name;
};

struct SweptExport {
    const char* name;
    std::vector<SweptParameter> parameters;
    void (*call)(const SweepArgs&);
};

// Generated from the header.
const std::vector<SweptExport>& swept_exports();

// What a buffer argument's size may depend on: the canvas and view the host set up, and the
// other arguments of the same call (read by parameter name).
struct CallContext {
    int64_t canvasWidth, canvasHeight;
    int64_t layerWidth; // every layer of the swept states has this width
    int64_t viewWidth, viewHeight;
    const SweptExport& entry;
    const SweepArgs& args;

    int64_t arg(const char* name) const;
};

// A buffer the contract lets the host size for a pointer argument: its bytes (negative when
// no host could have it) and where in it the pointer goes (past the start for rows that run
// upwards from the pointer, as a bottom-up display bitmap's do).
struct HostBuffer {
    int64_t bytes;
    int64_t offset = 0;
    HostBuffer(int64_t bytes, int64_t offset = 0) : bytes(bytes), offset(offset) {}
};
using BufferSize = std::function<HostBuffer(const CallContext&)>;

struct BufferContract {
    const char* exportName;
    const char* parameter;
    BufferSize size;
};

// The one table of host-sized buffers. A pointer parameter not listed gets a buffer of its
// pointee's size (one byte for void*), a text parameter the hostile texts.
const std::vector<BufferContract>& buffer_contracts();

// A block the export takes ownership of must come from the engine's own allocator.
bool takes_engine_block(const char* exportName, const char* parameter);
