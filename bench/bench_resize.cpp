// ZEP_IPLResize on a whole document of one layer: 4096 → 1024 with "Lanczos3" and 1024 → 4096
// with "Bicubic", beside MagickWand's MagickResizeImage with the same kernels and, when libvips
// is installed, vips_resize (peer_vips_resize.cpp), which is the baseline of the ratios.
#include <omp.h>

#include <string>

#include "resize_bench.h"
#include "ratio_reporter.h"

#include "zepcore.h"

#include "imaging/lib/magick_wand.h"

namespace {

using namespace resize_bench;

// A canvas of the picture's size holding it as layer 1; rebuilt outside the timing after each
// resize, which replaces the layer.
void load_layer(int32_t side)
{
    // Static, so every rebuild passes the same owner address to ZEP_CreateImage.
    static int owner;
    ZEP_CreateImage(&owner, side, side, 16, 0);
    ZEP_CreateLayer(1, side, side);
    // The row stride is always kSide * 4 bytes, so a 1024 load takes the top-left 1024 × 1024
    // corner of the 4096 picture, the same area the libvips peer extracts.
    ZEP_LoadRGBA32Layer(picture().data(), kSide * 4, 1, 0, 0, side, side, 0);
}

void run_engine(benchmark::State& state, int32_t from, int32_t to, const char* filter)
{
    // state.range(0) is the Arg(1) given in main, so the engine runs on one OpenMP thread.
    omp_set_num_threads(int(state.range(0)));
    load_layer(from);
    for (auto _ : state) {
        // The resize replaces layer 1 with a to × to layer, so the next iteration would start from
        // the wrong size unless the layer is reloaded.
        ZEP_IPLResize(to, to, filter);
        state.PauseTiming();
        load_layer(from);
        state.ResumeTiming();
    }
    ZEP_DeleteImage();
    // Throughput is counted in input pixels: 16,777,216 per resize going down from 4096, and
    // 1,048,576 going up from 1024.
    count_input(state, int64_t(from) * from);
}

void run_magick(benchmark::State& state, int32_t from, int32_t to, FilterTypes filter)
{
    // Caps MagickWand's threads at the same Arg(1) as the engine rows.
    MagickSetResourceLimit(ThreadResource, MagickSizeType(state.range(0)));
    const ImageView source = packed_image(const_cast<Rgba32Pixel*>(picture().data()), from, from, 4);
    // Overrides the packed stride with the full picture row, so a 1024 source is the same top-left
    // corner the engine loads.
    const ImageView input{source.pixels, from, from, 4, int64_t(kSide) * 4};
    std::vector<Rgba32Pixel> out(size_t(to) * size_t(to));
    const WandPtr base = new_wand();
    if (!constitute_rgba(base.get(), input)) {
        state.SkipWithError("MagickWand did not take the picture");
        return;
    }
    for (auto _ : state) {
        // Each iteration resizes a fresh clone of the constituted picture, so every resize starts
        // from the from-size image; the clone's cost is inside the timing.
        const WandPtr wand(CloneMagickWand(base.get()));
        // Exporting to out makes each row produce RGBA pixels in memory, like the engine and
        // libvips rows.
        if (MagickResizeImage(wand.get(), size_t(to), size_t(to), filter, 1.0) != MagickTrue ||
            !export_rgba(wand.get(), packed_image(out.data(), to, to, 4)))
            state.SkipWithError("MagickResizeImage failed");
    }
    count_input(state, int64_t(from) * from);
}

} // namespace

int main(int argc, char** argv)
{
    magick_wand_start();
    const auto add = [](const char* name, auto body) {
        // Every row is single-threaded and runs for at least one second, with process CPU time
        // measured.
        benchmark::RegisterBenchmark(name, body)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    add("Engine_Lanczos3_4096to1024", [](benchmark::State& s) { run_engine(s, kSide, kSmall, "Lanczos3"); });
    add("Engine_Bicubic_1024to4096", [](benchmark::State& s) { run_engine(s, kSmall, kSide, "Bicubic"); });
    add("Magick_Lanczos_4096to1024", [](benchmark::State& s) { run_magick(s, kSide, kSmall, LanczosFilter); });
    add("Magick_Catrom_1024to4096", [](benchmark::State& s) { run_magick(s, kSmall, kSide, CatromFilter); });
    // Each pair divides a row's time by the libvips row registered in peer_vips_resize.cpp; Catrom
    // and Bicubic are both set against libvips' cubic kernel.
    return run_with_ratios(argc, argv,
                           {{"Engine_Lanczos3_4096to1024", "Vips_Lanczos3_4096to1024"},
                            {"Magick_Lanczos_4096to1024", "Vips_Lanczos3_4096to1024"},
                            {"Engine_Bicubic_1024to4096", "Vips_Cubic_1024to4096"},
                            {"Magick_Catrom_1024to4096", "Vips_Cubic_1024to4096"}});
}
