// The peer: libvips' Gaussian blur (approximate precision, its fast path) at the same sigmas on
// the same picture, forced to the end by writing the result to memory. Linked into
// bench_effects_blur only when libvips is installed.
#include "own_filters_bench.h"
#include "vips_peer.h"

namespace {

using namespace own_filters_bench;

void BM_VipsGaussBlur(benchmark::State& state, double sigma)
{
    static const bool started = VIPS_INIT("bench_effects_blur") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(kThreads);
    vips_cache_set_max(0);
    VipsImage* in = vips_image_new_from_memory(picture().data(), size_t(kPixels) * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    time_vips_step(state, in, [&](VipsImage* input, VipsImage** output) {
        return vips_gaussblur(input, output, sigma, "precision", VIPS_PRECISION_APPROXIMATE, nullptr);
    });
    g_object_unref(in);
    count_pixels(state);
}
BENCHMARK_CAPTURE(BM_VipsGaussBlur, sigma2, 2.0)->Name("VipsGaussBlur_sigma2")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VipsGaussBlur, sigma40, 40.0)->Name("VipsGaussBlur_sigma40")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
