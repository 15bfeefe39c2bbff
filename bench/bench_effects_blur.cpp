// Gaussian blur of a 4096 x 4096 RGBA picture: ours beside libvips' gaussblur and MagickWand's
// Gaussian blurs of the same picture in the same run. Each ours row is reported as a ratio to
// the libvips row of the same sigma (below 1: ours is faster).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "zepcore.h"

#include "imaging/lib/blur.h"
#include "imaging/lib/magick_wand.h"
#include "own_filters_bench.h"
#include "ratio_reporter.h"

namespace {

using namespace own_filters_bench;

void BM_OursGaussianBlur(benchmark::State& state, double sigma)
{
    omp_set_num_threads(kThreads);
    std::vector<Rgba32Pixel> out(static_cast<size_t>(kPixels));
    const ImageView in = packed_image(const_cast<Rgba32Pixel*>(picture().data()), kSide, kSide, 4);
    const ImageView to = packed_image(out.data(), kSide, kSide, 4);
    for (auto _ : state) {
        // The flag word the effect recipes pass: all four channels, speed before exactness.
        gaussian_blur(in, to, sigma, 271);
        benchmark::DoNotOptimize(out.data());
    }
    count_pixels(state);
}
BENCHMARK_CAPTURE(BM_OursGaussianBlur, sigma2, 2.0)->Name("Ours_sigma2")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OursGaussianBlur, sigma40, 40.0)->Name("Ours_sigma40")->UseRealTime()->Unit(benchmark::kMillisecond);

// The bilateral filter behind "Surface Blur" at its default sliders (radius 20, range 12.5) on
// the picture's colour.
void BM_OursBilateral(benchmark::State& state)
{
    omp_set_num_threads(kThreads);
    std::vector<uint8_t> in(static_cast<size_t>(kPixels) * 3), out(in.size());
    for (int64_t i = 0; i < kPixels; ++i)
        std::copy_n(picture()[size_t(i)].c, 3, in.data() + i * 3);
    for (auto _ : state) {
        bilateral_filter(packed_image(in.data(), kSide, kSide, 3), packed_image(out.data(), kSide, kSide, 3), 20, 0, 12.5,
                         263);
        benchmark::DoNotOptimize(out.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_OursBilateral)->Name("OursBilateral_r20")->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole effect call on a 4096 x 4096 layer: read the layer into the working buffer,
// premultiply, filter, load back through the selection, mark the canvas for undo.
struct EffectCallCase {
    const char* name;
    int32_t slider1, slider2;
};

void BM_WholeCall(benchmark::State& state, EffectCallCase k)
{
    omp_set_num_threads(kThreads);
    static int owner = 0;
    ZEP_CreateImage(&owner, kSide, kSide, 64, 0);
    ZEP_CreateLayer(1, kSide, kSide);
    ZEP_SetLayer(1);
    ZEP_LoadRGBA32(picture().data(), kSide * 4, 0);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    std::vector<Rgba32Pixel> before(static_cast<size_t>(kPixels)), after(before.size());
    ZEP_GetRGBA32(before.data(), kSide * 4);
    for (auto _ : state)
        ZEP_IPLImageProcess(0, k.name, 1, k.slider1, k.slider2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    ZEP_GetRGBA32(after.data(), kSide * 4);
    if (std::equal(before.begin(), before.end(), after.begin(),
                   [](const Rgba32Pixel& a, const Rgba32Pixel& b) { return std::equal(a.c, a.c + 4, b.c); }))
        state.SkipWithError("the effect left the layer unchanged (not registered?)");
    ZEP_DeleteImage();
    count_pixels(state);
}
// Gaussian Blur: sigma = s1 x 0.4 + 0.6, so slider 35 is sigma 2 and 985 sigma 40. Surface Blur:
// radius s1 x 0.2 = 20, range s2 x 0.25 = 12.5.
BENCHMARK_CAPTURE(BM_WholeCall, gaussian2, EffectCallCase{"Gaussian Blur", 35, 0})
    ->Name("Call_GaussianBlur_sigma2")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeCall, gaussian40, EffectCallCase{"Gaussian Blur", 985, 0})
    ->Name("Call_GaussianBlur_sigma40")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeCall, surface, EffectCallCase{"Surface Blur", 1000, 500})
    ->Name("Call_SurfaceBlur_r20")->UseRealTime()->Unit(benchmark::kMillisecond);

// MagickWand: the 2-D Gaussian (MagickGaussianBlurImage) and the separable one (MagickBlurImage),
// the picture constituted once, the blur run on a clone each time.
enum class MagickBlur { gaussian2d, separable };

void BM_Magick(benchmark::State& state, MagickBlur kind, double sigma)
{
    const WandPtr wand = new_wand();
    if (!wand || !constitute_rgba(wand.get(), packed_image(const_cast<Rgba32Pixel*>(picture().data()), kSide, kSide, 4))) {
        state.SkipWithError("MagickWand did not take the picture");
        return;
    }
    SetMagickResourceLimit(ThreadResource, kThreads);
    for (auto _ : state) {
        const WandPtr copy(CloneMagickWand(wand.get()));
        const MagickBooleanType ok = kind == MagickBlur::gaussian2d ? MagickGaussianBlurImage(copy.get(), 0, sigma)
                                                                    : MagickBlurImage(copy.get(), 0, sigma);
        if (ok != MagickTrue) {
            state.SkipWithError("MagickWand blur failed");
            break;
        }
    }
    count_pixels(state);
}
BENCHMARK_CAPTURE(BM_Magick, gaussian_sigma2, MagickBlur::gaussian2d, 2.0)
    ->Name("MagickGaussian2D_sigma2")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick, separable_sigma2, MagickBlur::separable, 2.0)
    ->Name("MagickBlur_sigma2")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick, separable_sigma40, MagickBlur::separable, 40.0)
    ->Name("MagickBlur_sigma40")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // MagickGaussianBlurImage at sigma 40 convolves a 241 x 241 kernel: hours on this picture,
    // so its sigma 40 row is the separable MagickBlurImage only.
    return run_with_ratios(argc, argv,
                           {{"Ours_sigma2", "VipsGaussBlur_sigma2"},
                            {"Ours_sigma40", "VipsGaussBlur_sigma40"},
                            {"Call_GaussianBlur_sigma2", "VipsGaussBlur_sigma2"},
                            {"Call_GaussianBlur_sigma40", "VipsGaussBlur_sigma40"},
                            {"MagickGaussian2D_sigma2", "Ours_sigma2"},
                            {"MagickBlur_sigma2", "Ours_sigma2"},
                            {"MagickBlur_sigma40", "Ours_sigma40"}});
}
