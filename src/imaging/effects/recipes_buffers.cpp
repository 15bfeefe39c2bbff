// The buffer effects: the current layer kept in, swapped with, loaded from and merged from one
// of the four work buffers, chosen by optionA.
#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/saturate.h"
#include "imaging/effects/recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/ipl_buffers.h"

namespace {
// Work buffer optionA, (re)allocated at the canvas size; null for another optionA or when
// memory runs out.
Rgba32Pixel* chosen_work_buffer(const EffectCall& c)
{
    IplBuffer* buffer = work_buffer(c.optionA);
    return buffer ? reinterpret_cast<Rgba32Pixel*>(allocate_ipl_buffer(*buffer, kIplBytes32)) : nullptr;
}

size_t canvas_bytes(const EffectCall& c) { return size_t(c.width) * size_t(c.height) * kIplBytes32; }
} // namespace

void copy_to_buffer(const EffectCall& c)
{
    if (chosen_work_buffer(c))
        refill_source_buffer(*work_buffer(c.optionA), kIplBytes32);
}

void swap_with_buffer(const EffectCall& c)
{
    Rgba32Pixel* work = chosen_work_buffer(c);
    if (!work)
        return;
    std::memcpy(c.destination, work, canvas_bytes(c));
    refill_source_buffer(*work_buffer(c.optionA), kIplBytes32);
    load(c, c.destination);
}

void load_from_buffer(const EffectCall& c)
{
    if (const Rgba32Pixel* work = chosen_work_buffer(c))
        load(c, work);
}

// The weighting by mask and texture goes into a copy: weighting the stored picture in place
// would fade it a little more with every merge under a partial selection.
void merge_from_buffer(const EffectCall& c)
{
    const Rgba32Pixel* work = chosen_work_buffer(c);
    if (!work)
        return;
    HeapBlock<Rgba32Pixel> copy(reinterpret_cast<Rgba32Pixel*>(x_NewCharUndoReduce(int64_t(canvas_bytes(c)))));
    if (!copy)
        return;
    std::memcpy(copy.get(), work, canvas_bytes(c));
    merge(c, copy.get(), c.optionB, saturating_int(c.s1 * 2.559));
}
