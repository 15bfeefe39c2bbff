// The peer: vips_resize on the same pictures (lanczos3 down, cubic up), forced to the end by
// writing the result to memory. Linked into bench_resize only when libvips is installed.
#include "resize_bench.h"
#include "vips_peer.h"

namespace {

using namespace resize_bench;

void run_vips(benchmark::State& state, int32_t from, double scale, VipsKernel kernel)
{
    static const bool started = VIPS_INIT("bench_resize") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(int(state.range(0)));
    VipsImage* whole = vips_image_new_from_memory(picture().data(), size_t(kPixels) * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    VipsImage* in = nullptr;
    if (vips_extract_area(whole, &in, 0, 0, from, from, nullptr) != 0) {
        state.SkipWithError(vips_error_buffer());
        g_object_unref(whole);
        return;
    }
    time_vips_step(state, in, [&](VipsImage* input, VipsImage** output) {
        return vips_resize(input, output, scale, "kernel", kernel, nullptr);
    });
    g_object_unref(in);
    g_object_unref(whole);
    count_input(state, int64_t(from) * from);
}

void BM_VipsLanczos3(benchmark::State& state) { run_vips(state, kSide, 0.25, VIPS_KERNEL_LANCZOS3); }
void BM_VipsCubic(benchmark::State& state) { run_vips(state, kSmall, 4.0, VIPS_KERNEL_CUBIC); }

BENCHMARK(BM_VipsLanczos3)->Name("Vips_Lanczos3_4096to1024")->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VipsCubic)->Name("Vips_Cubic_1024to4096")->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
