// The display of a 1920 × 1080 view over ten visible layers, at 1:1, zoomed in by 2 and zoomed
// out by 2.0, against writing the same 1920 × 1080 × 3 output bytes (memset) in the same run.
// Layer content: "mixed" (Normal, Multiply, Screen, Overlay and Alpha Normal, partly
// transparent), "opaque" (every layer Normal, mostly opaque) and "worst" (every layer half
// transparent, the modes mixed).
//
// Repaints: "afresh" changes a pixel of the bottom layer before each frame, so every layer is
// composited again; "stroke" changes one 32 × 32 dab on the current (top) layer and shows the
// same view; "pan" shows the view moved by 64 canvas pixels from the frame before. Only the
// renders after a first, untimed one are timed.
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
enum Repaint { kAfresh, kStroke, kPan };
constexpr int32_t kDab = 32, kPanStep = 64;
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

// The change made before frame `frame` of a repaint, outside the timing; the rectangle to show
// starts at (x, y).
void change_before_frame(int repaint, int64_t frame, int32_t w, int32_t h, int32_t& x, int32_t& y)
{
    static std::vector<uint8_t> dab(size_t(kDab) * kDab * 4);
    const auto shade = uint8_t(frame * 37);
    std::fill(dab.begin(), dab.end(), shade);
    switch (repaint) {
    case kAfresh: ZEP_LoadRGBA32Into(dab.data(), 4, 1, int32_t(frame % 64), 0, 1, 1); break;
    case kStroke: {
        const int32_t cx = int32_t(frame * 97 % std::max(w - kDab, 1));
        const int32_t cy = int32_t(frame * 61 % std::max(h - kDab, 1));
        ZEP_LoadRGBA32Layer(dab.data(), kDab * 4, kLayers, cx, cy, kDab, kDab, 0);
        break;
    }
    case kPan: {
        // Back and forth across the canvas, a step at a time.
        const int32_t room = std::max((kCanvasW - w) / kPanStep, 1);
        const int64_t step = frame % (2 * room);
        x = int32_t(step < room ? step : 2 * room - step) * kPanStep;
        y = 0;
        break;
    }
    }
}

// Arguments: content, zoom (1: 1:1, 2: in by 2, -2: out by 2.0), repaint.
void BM_Render(benchmark::State& state)
{
    Scene& s = scene();
    s.fill(int(state.range(0)));
    const auto zoom = int32_t(state.range(1));
    const auto repaint = int(state.range(2));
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
    int32_t x = 0, y = 0;
    // An untimed first frame: a repaint follows a frame already shown.
    ZEP_Render(s.out.data(), kViewW * 3, x, y, w, h);
    for (auto _ : state) {
        change_before_frame(repaint, frames, w, h, x, y);
        const auto t0 = std::chrono::steady_clock::now();
        ZEP_Render(s.out.data(), kViewW * 3, x, y, w, h);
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
    ->ArgNames({"content", "zoom", "repaint"})
    ->ArgsProduct({{kMixed, kOpaque, kWorst}, {1, 2, -2}, {kAfresh}})
    ->ArgsProduct({{kMixed, kWorst}, {1, -2}, {kStroke}})
    ->ArgsProduct({{kMixed, kWorst}, {1, 2}, {kPan}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
