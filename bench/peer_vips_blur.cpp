// The peer: libvips' approximate Gaussian blur at sigma 50 on the same picture, forced to the
// end by writing the result to memory. Linked into bench_own_filters only when libvips is
// installed.
#include <vips/vips.h>

#include "own_filters_bench.h"

namespace {

using namespace own_filters_bench;

void BM_VipsGaussBlur_sigma50(benchmark::State& state)
{
    static const bool started = VIPS_INIT("bench_own_filters") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(kThreads);
    VipsImage* in = vips_image_new_from_memory(picture().data(), size_t(kPixels) * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, 50.0, "precision", VIPS_PRECISION_APPROXIMATE, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t size = 0;
        g_free(vips_image_write_to_memory(out, &size));
        g_object_unref(out);
    }
    g_object_unref(in);
    count_pixels(state);
}
BENCHMARK(BM_VipsGaussBlur_sigma50)->Name("VipsGaussBlur_sigma50")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
