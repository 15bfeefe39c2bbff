// The library effects on a 4096 x 4096 layer, each as a whole effect call (read the layer,
// filter, load back, mark for undo), beside the closest MagickWand or libvips call on the same
// picture in the same run. Each effect row is reported as a ratio to its peer (below 1: ours is
// faster).
//
//   bench_library_effects [--side=SIDE]  the ten slowest names and their peers
//   bench_library_effects --rank[=SIDE] --benchmark_filter=Call/
//                                        every name of the family once (on the picture's top-left
//                                        SIDE x SIDE corner when given), to find the ten slowest
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zepcore.h"

#include "imaging/lib/magick_wand.h"
#include "own_filters_bench.h"
#include "ratio_reporter.h"

// The side of the square every row works on: the whole picture, or (--side, --rank=SIDE) its
// top-left corner, for a quick run on a busy machine. The libvips peers read it too.
int32_t gLibraryBenchSide = own_filters_bench::kSide;

namespace {

using namespace own_filters_bench;


// The sliders a person leaves an effect at: the middle of every slider, seed 1, a warm colour.
void BM_Effect(benchmark::State& state, const char* name)
{
    omp_set_num_threads(kThreads);
    static int owner = 0;
    const int32_t side = gLibraryBenchSide;
    ZEP_CreateImage(&owner, side, side, 64, 0);
    ZEP_CreateLayer(1, side, side);
    ZEP_SetLayer(1);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    for (auto _ : state) {
        state.PauseTiming();
        ZEP_LoadRGBA32Layer(picture().data(), kSide * 4, 1, 0, 0, side, side, 0);
        state.ResumeTiming();
        ZEP_IPLImageProcess(0, name, 1, 500, 500, 500, 500, 500, 500, 0, 0, 0, 0, 0, 0, 0, 0, 200, 120, 40, "");
    }
    ZEP_IPLFreeSrcBuffer32();
    ZEP_IPLFreeDstBuffer32();
    ZEP_DeleteImage();
    count_pixels(state);
}

// A MagickWand step on a clone of the picture's wand.
void BM_Magick(benchmark::State& state, const std::function<MagickBooleanType(MagickWand*)>& step)
{
    const WandPtr wand = new_wand();
    const int32_t side = gLibraryBenchSide;
    const ImageView corner{reinterpret_cast<uint8_t*>(const_cast<Rgba32Pixel*>(picture().data())), side, side, 4, int64_t(kSide) * 4};
    if (!wand || !constitute_rgba(wand.get(), corner)) {
        state.SkipWithError("MagickWand did not take the picture");
        return;
    }
    SetMagickResourceLimit(ThreadResource, kThreads);
    for (auto _ : state) {
        const WandPtr copy(CloneMagickWand(wand.get()));
        if (step(copy.get()) != MagickTrue) {
            state.SkipWithError("MagickWand step failed");
            break;
        }
    }
    count_pixels(state);
}

// The blur, sharpen, tone, colour, noise and surface families.
const char* const kFamily[] = {
    "Oil Paint", "Stipple", "Blur", "Blur More", "Gaussian Blur", "Motion Blur", "Motion Blur 2", "Radial Blur",
    "Radial Blur 2", "Zoom Blur", "Zoom Blur 2", "Surface Blur", "Noise Reduction 2", "Haze Blur", "Denoise", "Despeckle",
    "Dust and Scratches", "Sharpen", "Sharpen More", "Unsharp Mask", "Adaptive Unsharp Mask", "Adaptive Sharpen",
    "Enhance Detail", "Feather", "Arithmetic Mean", "Midpoint", "Geometric Mean", "Harmonic Mean", "Maximum2", "Minimum2",
    "Median", "Deinterlace", "Brightness and Contrast", "Levels", "Normalize", "Tone Mapping", "Sigmoidal Contrast",
    "Darkness", "Gamma", "Histogram Equalize", "Histogram Stretch", "Histogram Equalize PHASED OUT",
    "Histogram Stretch PHASED OUT", "Brightness Histogram Stretch HSL", "Reduce Colors", "Adjust Color Balance",
    "Adjust HSL", "Adjust HSV", "Duotone", "Grayscale", "Vibrance", "Hyper Saturation", "Negative", "Posterize",
    "Solarize", "Threshold", "Tint", "Watercolor Tint", "HDRI", "Mask Generate HSL", "Reduce", "Horizontal Flip",
    "Vertical Flip", "Add Gaussian Noise", "Add Negative Exponential Noise", "Add Rayleigh Noise", "Add Uniform Noise",
    "Halftone", "Mosaic", "Color Noise", "Hugo Noise", "Perlin Noise", "Bevel", "Crackle", "Emboss", "Emboss4",
    "Fingerprint", "Gausy", "Glow Inner", "Glow Outer", "Scribble", "Edge2"};

// MagickWand peers at the sizes the effects' middle sliders ask: window radius 10 (statistics),
// oil paint radius 7, blur lengths of 10 pixels and 10 degrees, sigma 2 sharpening.
void register_magick_peers()
{
    const auto add = [](const char* name, std::function<MagickBooleanType(MagickWand*)> step) {
        benchmark::RegisterBenchmark(name, BM_Magick, std::move(step))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("MagickOilPaint_r7", [](MagickWand* w) { return MagickOilPaintImage(w, 7); });
    add("MagickMedian_21", [](MagickWand* w) { return MagickStatisticImage(w, MedianStatistic, 21, 21); });
    add("MagickMean_21", [](MagickWand* w) { return MagickStatisticImage(w, MeanStatistic, 21, 21); });
    add("MagickMotionBlur_10", [](MagickWand* w) { return MagickMotionBlurImage(w, 10, 5, 0); });
    add("MagickRotationalBlur_10", [](MagickWand* w) { return MagickRotationalBlurImage(w, 10); });
    add("MagickUnsharp_sigma2", [](MagickWand* w) { return MagickUnsharpMaskImage(w, 0, 2, 1, 0.05); });
    add("MagickAdaptiveBlur_50", [](MagickWand* w) { return MagickAdaptiveBlurImage(w, 50, 50); });
    add("MagickAdaptiveSharpen_50", [](MagickWand* w) { return MagickAdaptiveSharpenImage(w, 50, 50); });
    add("MagickSelectiveBlur_r10", [](MagickWand* w) { return MagickSelectiveBlurImage(w, 10, 5, 0.05 * QuantumRange); });
    add("MagickLocalContrast_r10", [](MagickWand* w) { return MagickLocalContrastImage(w, 10, 50); });
    add("MagickEnhance", [](MagickWand* w) { return MagickEnhanceImage(w); });
}

// The ten slowest names of a ranking run at the middle sliders, each with its closest peer (the
// dust filter's median has radius 50 there, the statistics radius 10).
struct SlowEffect {
    const char* name;
    const char* peer;
};
const SlowEffect kSlowest[] = {
    {"Oil Paint", "MagickOilPaint_r7"},
    {"Radial Blur", "MagickRotationalBlur_10"},
    {"Zoom Blur", "MagickMotionBlur_10"},
    {"Motion Blur", "MagickMotionBlur_10"},
    {"Dust and Scratches", "VipsMedian_101"},
    {"Median", "VipsMedian_21"},
    {"Geometric Mean", "MagickMean_21"},
    {"Harmonic Mean", "MagickMean_21"},
    {"Haze Blur", "MagickAdaptiveBlur_50"},
    {"Adaptive Sharpen", "MagickAdaptiveSharpen_50"},
};

void register_effect(const char* name)
{
    benchmark::RegisterBenchmark((std::string("Call/") + name).c_str(), BM_Effect, name)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    ZEP_IPLInit(0);
    bool rank = false;
    for (int k = 1; k < argc; ++k)
        if (std::strncmp(argv[k], "--rank", 6) == 0) {
            rank = true;
            if (argv[k][6] == '=')
                gLibraryBenchSide = std::clamp(std::atoi(argv[k] + 7), 16, kSide);
        } else if (std::strncmp(argv[k], "--side=", 7) == 0)
            gLibraryBenchSide = std::clamp(std::atoi(argv[k] + 7), 16, kSide);
    if (rank) {
        for (const char* name : kFamily)
            register_effect(name);
        const int status = run_with_ratios(argc, argv, {});
        ZEP_IPLExit();
        return status;
    }
    std::vector<RatioReporter::Ratio> ratios;
    for (const SlowEffect& effect : kSlowest) {
        register_effect(effect.name);
        ratios.emplace_back(std::string("Call/") + effect.name, effect.peer);
    }
    register_magick_peers();
    const int status = run_with_ratios(argc, argv, std::move(ratios));
    ZEP_IPLExit();
    return status;
}
