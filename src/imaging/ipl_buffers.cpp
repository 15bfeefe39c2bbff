#include "imaging/ipl_buffers.h"

#include "core/alloc.h"
#include "core/engine_state.h"

void free_ipl_buffer(IplBuffer& buffer)
{
    heap_free(buffer.data);
    buffer.data = nullptr;
    buffer.size = 0;
}

void free_effect_buffers()
{
    auto& ipl = engine().ipl;
    free_ipl_buffer(ipl.source32);
    free_ipl_buffer(ipl.destination32);
    free_ipl_buffer(ipl.source24);
    free_ipl_buffer(ipl.destination24);
}
