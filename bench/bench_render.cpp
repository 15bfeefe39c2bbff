// The display of a 1920 × 1080 view over ten visible layers, at 1:1, zoomed in by 2 and zoomed
// out by 2.0, against writing the same 1920 × 1080 × 3 output bytes (memset) in the same run.
// Layer content: "mixed" (Normal, Multiply, Screen, Overlay and Alpha Normal, partly
// transparent), "opaque" (every layer Normal, mostly opaque) and "worst" (every layer half
// transparent, the modes mixed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "zepcore.h"

#include "core/engine_state.h"

namespace {

constexpr int32_t kViewW = 1920, kViewH = 1080;
// Zoomed out by 2 the view covers twice the canvas in each direction.
constexpr int32_t kCanvasW = 2 * kViewW, kCanvasH = 2 * kViewH;
constexpr int32_t kLayers = 10;
constexpr size_t kOutBytes = size_t(kViewW) * kViewH * 3;

enum Content { kMixed, kOpaque, kWorst };
const char* const kMixedModes[] = {"Normal", "Multiply", "Screen", "Overlay", "Alpha Normal"};

struct Scene {
    int owner = 0;
    int content = -1;
    std::vector<uint8_t> out = std::vector<uint8_t>(kOutBytes);

    Scene()
    {
        ZEP_CreateImage(&owner, kCanvasW, kCanvasH, 32, 0);
        for (int32_t n = 1; n <= kLayers; ++n)
            ZEP_CreateLayer(n, kCanvasW, kCanvasH);
        ZEP_SetLayer(kLayers);
        ZEP_SetViewSize(kViewW, kViewH);
    }
    ~Scene() { ZEP_DeleteImage(); }

    void fill(int c)
    {
        if (content == c)
            return;
        content = c;
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int32_t n = 1; n <= kLayers; ++n) {
            ZEP_SetLayerOptions(n, 1, 0, 100, c == kOpaque ? "Normal" : kMixedModes[(n - 1) % 5]);
            Rgba64Pixel* p = engine().layers.slots[n].pixels;
            for (int64_t i = 0; i < int64_t(kCanvasW) * kCanvasH; ++i) {
                // The high bits: the generator's low bits repeat every few pixels.
                const uint32_t r = next();
                const uint32_t quarter = r >> 30;
                uint16_t alpha = 32768;
                if (c == kOpaque)
                    alpha = (r >> 28) == 0 ? uint16_t(r) : 65535; // one in sixteen not opaque
                else if (c == kMixed)
                    alpha = quarter == 0 ? 0 : quarter == 1 ? 65535 : uint16_t(r);
                p[i] = {{uint16_t(next() >> 16), uint16_t(next() >> 16), uint16_t(next() >> 16), alpha}};
            }
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

double seconds_of(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of five writes of the output bytes.
double memset_seconds(std::vector<uint8_t>& out)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memset(out.data(), i, kOutBytes);
        benchmark::ClobberMemory();
        best = std::min(best, seconds_of(t0));
    }
    return best;
}

void BM_MemsetOutput(benchmark::State& state)
{
    std::vector<uint8_t>& out = scene().out;
    for (auto _ : state) {
        std::memset(out.data(), 1, kOutBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutBytes));
}
BENCHMARK(BM_MemsetOutput)->Unit(benchmark::kMillisecond);

// Arguments: content, zoom (1: 1:1, 2: in by 2, -2: out by 2.0).
void BM_Render(benchmark::State& state)
{
    Scene& s = scene();
    s.fill(int(state.range(0)));
    const auto zoom = int32_t(state.range(1));
    int32_t w = kViewW, h = kViewH;
    if (zoom == 2) {
        ZEP_SetScale(2, 1.0f);
        w /= 2;
        h /= 2;
    } else if (zoom == -2) {
        ZEP_SetScale(1, 2.0f);
        w *= 2;
        h *= 2;
    } else {
        ZEP_SetScale(1, 1.0f);
    }
    const double baseline = memset_seconds(s.out);
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ZEP_Render(s.out.data(), kViewW * 3, 0, 0, w, h);
        benchmark::ClobberMemory();
        const double t = seconds_of(t0);
        state.SetIterationTime(t);
        total += t;
        ++frames;
    }
    state.counters["fps"] = double(frames) / total;
    state.counters["x_memset"] = total / double(frames) / baseline;
    state.counters["memset_ms"] = baseline * 1e3;
}
BENCHMARK(BM_Render)
    ->ArgNames({"content", "zoom"})
    ->ArgsProduct({{kMixed, kOpaque, kWorst}, {1, 2, -2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
