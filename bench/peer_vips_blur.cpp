// The peer: libvips' approximate Gaussian blur at sigma 50 on the same picture, forced to the
// end by writing the result to memory. Linked into bench_own_filters only when libvips is
// installed.
#include "own_filters_bench.h"
#include "vips_peer.h"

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
    time_vips_step(state, in, [&](VipsImage* input, VipsImage** output) {
        return vips_gaussblur(input, output, 50.0, "precision", VIPS_PRECISION_APPROXIMATE, nullptr);
    });
    g_object_unref(in);
    count_pixels(state);
}
BENCHMARK(BM_VipsGaussBlur_sigma50)->Name("VipsGaussBlur_sigma50")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
