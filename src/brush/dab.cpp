#include "brush/dab.h"

#include "core/alloc.h"
#include "core/engine_state.h"

void allocate_dab_buffers(int32_t maxBrush)
{
    free_dab_buffers();
    const int64_t side = int64_t(maxBrush < 0 ? 0 : maxBrush) + 25;
    for (auto& buffer : engine().dabs.buffers)
        buffer = x_NewCharUndoReduce(side * side);
}

void free_dab_buffers()
{
    for (auto& buffer : engine().dabs.buffers) {
        heap_free(buffer);
        buffer = nullptr;
    }
}
