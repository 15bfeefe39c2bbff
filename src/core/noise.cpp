/*
 * Builds and frees the tables of random bytes. A table is rebuilt from the engine's current seed
 * only when its length, modulus or seed differ from the request, and a failed build leaves it
 * empty while the asked length is still returned.
 */
#include "core/noise.h"

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/rng.h"

int32_t make_noise_table(NoiseTable& table, int32_t modulus, int32_t length)
{
    const int32_t seed = engine().randomSeed;
    if (table.data && table.length == length && table.modulus == modulus && table.seed == seed)
        return length;
    guarded_inner("MakeRandArrayByte Excpt", [&] {
        heap_free(table.data);
        table.data = nullptr;
        table.length = 0;
        rng_seed(seed);
        // The generator is reseeded before this check, so the thread's sequence restarts from the
        // seed even when no table is built.
        if (length <= 0 || modulus == 0)
            return;
        auto* data = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(length)));
        if (!data)
            return;
        RngRun run = rng_take();
        for (int32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(run.next() % modulus);
        rng_give_back(run);
        table.data = data;
        table.length = length;
        table.modulus = modulus;
        table.seed = seed;
    });
    return length;
}

void free_noise_table(NoiseTable& table)
{
    guarded_inner("DeleteRandArrayBtye Excpt", [&] {
        heap_free(table.data);
        table.data = nullptr;
        table.length = 0;
    });
}
