// "Box Blur" (radius 1 and 50, both edge modes) and "Value Blur" on a 4096 × 4096 picture, with
// MagickWand's Gaussian blur at sigma 50 in the same run and, when libvips is installed,
// its approximate gaussblur at sigma 50 (peer_vips_blur.cpp), which is the baseline of the ratios.
#include <omp.h>

#include <string>

#include "own_filters_bench.h"
#include "ratio_reporter.h"

#include "imaging/lib/magick_wand.h"
#include "imaging/own_filters.h"

namespace {

using namespace own_filters_bench;

// The filter from a fresh copy of the picture each time, as the effect entry runs it.
void run_own_filter(benchmark::State& state, const OwnFilterRequest& request)
{
    std::vector<Rgba32Pixel> source(picture()), destination(picture().size());
    for (auto _ : state) {
        own_filter_brush_shape(request, source.data(), destination.data(), kSide, kSide);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

OwnFilterRequest filter(const char* name, int32_t slider1, int32_t slider2, int32_t flag1)
{
    OwnFilterRequest r;
    r.name = name;
    r.sliders[0] = slider1;
    r.sliders[1] = slider2;
    r.flags[0] = flag1;
    return r;
}

// MagickWand's separable Gaussian (MagickBlurImage). Its 2-D MagickGaussianBlurImage convolves a
// full (6 sigma + 1)² kernel, about 90 000 taps per pixel at sigma 50: out of reach at this size.
void BM_MagickBlur_sigma50(benchmark::State& state)
{
    const auto& pic = picture();
    std::vector<Rgba32Pixel> out(pic.size());
    const ImageView source = packed_image(const_cast<Rgba32Pixel*>(pic.data()), kSide, kSide, 4);
    const ImageView result = packed_image(out.data(), kSide, kSide, 4);
    const WandPtr base = new_wand();
    if (!constitute_rgba(base.get(), source)) {
        state.SkipWithError("MagickWand did not take the picture");
        return;
    }
    for (auto _ : state) {
        const WandPtr wand(CloneMagickWand(base.get()));
        if (MagickBlurImage(wand.get(), 0.0, 50.0) != MagickTrue || !export_rgba(wand.get(), result))
            state.SkipWithError("MagickBlurImage failed");
    }
    count_pixels(state);
}

} // namespace

int main(int argc, char** argv)
{
    omp_set_num_threads(kThreads);
    magick_wand_start();
    MagickSetResourceLimit(ThreadResource, kThreads);
    const struct {
        const char* label;
        OwnFilterRequest request;
    } filters[] = {
        {"BoxBlur_r1_cut", filter("Box Blur", 0, 0, 0)},
        {"BoxBlur_r1_wrap", filter("Box Blur", 0, 0, 1)},
        {"BoxBlur_r50_cut", filter("Box Blur", 490, 0, 0)}, // radius (int)(0.49 × 100 + 1) = 50
        {"BoxBlur_r50_wrap", filter("Box Blur", 490, 0, 1)},
        {"ValueBlur_500_500", filter("Value Blur", 500, 500, 0)},
    };
    std::vector<std::string> measured;
    for (const auto& f : filters) {
        benchmark::RegisterBenchmark(f.label, [r = f.request](benchmark::State& s) { run_own_filter(s, r); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        measured.push_back(f.label);
    }
    benchmark::RegisterBenchmark("MagickBlur_sigma50", BM_MagickBlur_sigma50)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    measured.push_back("MagickBlur_sigma50");
    return run_with_ratios(argc, argv, "VipsGaussBlur_sigma50", measured);
}
