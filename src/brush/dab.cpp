#include "brush/dab.h"

#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"

void allocate_dab_buffers(int32_t maxBrush)
{
    free_dab_buffers();
    const int64_t side = int64_t(maxBrush < 0 ? 0 : maxBrush) + 25;
    // Until the tool builds grit, every pattern is blank (no cell anywhere), so a dab drawn
    // before that reads defined bytes.
    for (auto& buffer : engine().dabs.buffers)
        if ((buffer = x_NewCharUndoReduce(side * side)))
            std::memset(buffer, 255, size_t(side * side));
}

void free_dab_buffers()
{
    for (auto& buffer : engine().dabs.buffers) {
        heap_free(buffer);
        buffer = nullptr;
    }
}
