#pragma once
// The timed loop every libvips peer shares: run one step on the input and force it to the end
// by writing the result to memory (libvips is lazy: an unwritten image costs nothing).
#include <vips/vips.h>

#include <benchmark/benchmark.h>

template <typename Step>
void time_vips_step(benchmark::State& state, VipsImage* in, const Step& step)
{
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (step(in, &out) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t size = 0;
        g_free(vips_image_write_to_memory(out, &size));
        g_object_unref(out);
    }
}
