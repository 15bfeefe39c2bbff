// "Twirl", "Spin" and "Perspective" on a 4096 x 4096 layer beside MagickWand's swirl and
// perspective distortion of the same picture in the same run. The effect rows are the whole
// call (layer read, premultiply, map, un-premultiply, load through the selection); the library
// rows map the picture only, as MagickWand does. Ratios below 1: ours is faster.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "zepcore.h"

#include "imaging/lib/magick_wand.h"
#include "imaging/lib/quad_warp.h"
#include "imaging/lib/transform.h"
#include "own_filters_bench.h"
#include "ratio_reporter.h"

namespace {

using namespace own_filters_bench;

ImageView picture_view() { return packed_image(const_cast<Rgba32Pixel*>(picture().data()), kSide, kSide, 4); }

// Spin of 180 degrees over half the side about the middle: the turn MagickSwirlImage(180) makes
// (its radius is half the side, its fall-off (1 - d)^2 as ours).
constexpr int32_t kSpinRadius = kSide / 2, kSpinDegrees = 180;

// The perspective: top corners in by a fifth of the side each, the rest in place ("Perspective"
// with s1 = 30: (int)(4096 × 0.01 × 20) = 819).
constexpr double kInset = 819;

void BM_OursSpin(benchmark::State& state)
{
    omp_set_num_threads(kThreads);
    std::vector<Rgba32Pixel> out(static_cast<size_t>(kPixels));
    TransformSet set;
    add_spin_transform(set, kSide, kSide, kSpinRadius, kSpinDegrees, 0, 0);
    for (auto _ : state) {
        process_transforms(set, picture_view(), packed_image(out.data(), kSide, kSide, 4), kEdgeBackground, 0);
        benchmark::DoNotOptimize(out.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_OursSpin)->Name("OursSpin")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OursPerspective(benchmark::State& state)
{
    omp_set_num_threads(kThreads);
    std::vector<Rgba32Pixel> out(static_cast<size_t>(kPixels));
    const double last = kSide - 1;
    const Quad from = {TransformPoint{0, 0}, {last, 0}, {last, last}, {0, last}};
    const Quad to = {TransformPoint{kInset, 0}, {last - kInset, 0}, {last, last}, {0, last}};
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), Rgba32Pixel{});
        warp_quadrilateral(picture_view(), packed_image(out.data(), kSide, kSide, 4), from, to);
        benchmark::DoNotOptimize(out.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_OursPerspective)->Name("OursPerspective")->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole effect call on a 4096 x 4096 layer.
struct EffectCallCase {
    const char* name;
    int32_t sliders[6];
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
    const int32_t* s = k.sliders;
    for (auto _ : state)
        ZEP_IPLImageProcess(0, k.name, 1, s[0], s[1], s[2], s[3], s[4], s[5], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    ZEP_GetRGBA32(after.data(), kSide * 4);
    if (std::equal(before.begin(), before.end(), after.begin(),
                   [](const Rgba32Pixel& a, const Rgba32Pixel& b) { return std::equal(a.c, a.c + 4, b.c); }))
        state.SkipWithError("the effect left the layer unchanged (not registered?)");
    ZEP_DeleteImage();
    count_pixels(state);
}
// "Twirl": 180 degrees (s1 = 75: 75 × 7.2 − 360), the script's other slots at their middle.
// "Spin": radius 50 % of the side, s2 = 100: 100 × 3.6 − 180 = 180 degrees, centred.
BENCHMARK_CAPTURE(BM_WholeCall, twirl, EffectCallCase{"Twirl", {750, 500, 500, 0, 0, 0}})
    ->Name("Call_Twirl")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeCall, spin, EffectCallCase{"Spin", {500, 1000, 500, 500, 0, 0}})
    ->Name("Call_Spin")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeCall, perspective, EffectCallCase{"Perspective", {300, 500, 500, 500, 0, 0}})
    ->Name("Call_Perspective")->UseRealTime()->Unit(benchmark::kMillisecond);

// MagickWand on a clone of the constituted picture each time.
enum class MagickWarp { swirl, perspective };

void BM_Magick(benchmark::State& state, MagickWarp kind)
{
    const WandPtr wand = new_wand();
    if (!wand || !constitute_rgba(wand.get(), picture_view())) {
        state.SkipWithError("MagickWand did not take the picture");
        return;
    }
    SetMagickResourceLimit(ThreadResource, kThreads);
    const double last = kSide - 1;
    // Source x, y then destination x, y for each of the four corners.
    const double corners[16] = {0, 0, kInset, 0, last, 0, last - kInset, 0, last, last, last, last, 0, last, 0, last};
    for (auto _ : state) {
        const WandPtr copy(CloneMagickWand(wand.get()));
        const MagickBooleanType ok = kind == MagickWarp::swirl
                                         ? MagickSwirlImage(copy.get(), kSpinDegrees)
                                         : MagickDistortImage(copy.get(), PerspectiveDistortion, 16, corners, MagickFalse);
        if (ok != MagickTrue) {
            state.SkipWithError("MagickWand warp failed");
            break;
        }
    }
    count_pixels(state);
}
BENCHMARK_CAPTURE(BM_Magick, swirl, MagickWarp::swirl)
    ->Name("MagickSwirl")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick, perspective, MagickWarp::perspective)
    ->Name("MagickPerspective")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_with_ratios(argc, argv,
                           {{"OursSpin", "MagickSwirl"},
                            {"Call_Spin", "MagickSwirl"},
                            {"Call_Twirl", "MagickSwirl"},
                            {"OursPerspective", "MagickPerspective"},
                            {"Call_Perspective", "MagickPerspective"}});
}
