// The libvips peers of the library effects, on the same picture, forced to the end by writing
// the result to memory. Linked into bench_library_effects only when libvips is installed.

#include <functional>

#include "own_filters_bench.h"
#include "vips_peer.h"

// The side of the square that every row works on; the crop fails if it is larger than kSide.
extern int32_t gLibraryBenchSide;

namespace {

using namespace own_filters_bench;

using VipsStep = std::function<int(VipsImage* in, VipsImage** out)>;

void BM_Vips(benchmark::State& state, const VipsStep& step)
{
    // Static: libvips is started once per process, and every later row reuses the result.
    static const bool started = VIPS_INIT("bench_library_effects") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(kThreads);
    // A cache size of zero stops libvips from handing back an earlier iteration's result.
    vips_cache_set_max(0);
    VipsImage* whole = vips_image_new_from_memory(picture().data(), size_t(kPixels) * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    VipsImage* in = nullptr;
    // On failure, the whole image is released and the error text from libvips becomes the skip
    // message.
    if (vips_crop(whole, &in, 0, 0, gLibraryBenchSide, gLibraryBenchSide, nullptr) != 0) {
        g_object_unref(whole);
        state.SkipWithError(vips_error_buffer());
        return;
    }
    // The crop is the input passed to step; generator rows ignore it.
    time_vips_step(state, in, step);
    // The crop is released before the whole image it was cut from.
    g_object_unref(in);
    g_object_unref(whole);
    count_pixels(state);
}

// The same grey plane the Canny of "Edge2" starts from, then Canny at its middle sigma.
int canny(VipsImage* in, VipsImage** out)
{
    VipsImage* grey = nullptr;
    // If the conversion to grey fails, || skips Canny, so the status is 0 on success and 1 on any
    // failure.
    const int status = vips_colourspace(in, &grey, VIPS_INTERPRETATION_B_W, nullptr) ||
                       vips_canny(grey, out, "sigma", 1.5, "precision", VIPS_PRECISION_INTEGER, nullptr);
    // Grey is released only if the conversion produced it.
    if (grey)
        g_object_unref(grey);
    return status;
}

} // namespace

// A median over a 21-pixel window; the next row uses 101 to show how the cost grows with the
// window.
BENCHMARK_CAPTURE(BM_Vips, median, [](VipsImage* in, VipsImage** out) { return vips_median(in, out, 21, nullptr); })
    ->Name("VipsMedian_21")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vips, median101, [](VipsImage* in, VipsImage** out) { return vips_median(in, out, 101, nullptr); })
    ->Name("VipsMedian_101")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vips, gauss, [](VipsImage* in, VipsImage** out) {
    return vips_gaussblur(in, out, 10.0, "precision", VIPS_PRECISION_APPROXIMATE, nullptr);
})->Name("VipsGaussBlur_sigma10")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vips, canny, canny)->Name("VipsCanny")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Generates a side × side uchar noise image with 512-pixel cells, without reading the input.
BENCHMARK_CAPTURE(BM_Vips, perlin, [](VipsImage*, VipsImage** out) { return vips_perlin(out, gLibraryBenchSide, gLibraryBenchSide, "cell_size", 512, "uchar", TRUE, nullptr); })
    ->Name("VipsPerlin")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Worley noise of the same size with 50-pixel cells.
BENCHMARK_CAPTURE(BM_Vips, worley, [](VipsImage*, VipsImage** out) { return vips_worley(out, gLibraryBenchSide, gLibraryBenchSide, "cell_size", 50, nullptr); })
    ->Name("VipsWorley_50")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
