// The peer: libvips compositing the same 16-bit RGBA layers (over and multiply). Linked into
// bench_merge only when libvips is installed.
#include "merge_bench.h"

#include <malloc.h>
#include <vips/vips.h>

namespace {

using namespace merge_bench;

VipsImage* rgba16_image(std::vector<Rgba64Pixel>& pixels)
{
    VipsImage* raw = vips_image_new_from_memory(pixels.data(), size_t(kLayerBytes), kSide, kSide, 4, VIPS_FORMAT_USHORT);
    VipsImage* tagged = nullptr;
    vips_copy(raw, &tagged, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr);
    g_object_unref(raw);
    return tagged;
}

void BM_VipsComposite2(benchmark::State& state)
{
    static const bool started = [] {
        // Keep the 128 MB results on the heap between iterations instead of fresh mappings.
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return VIPS_INIT("bench_merge") == 0;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const auto mode = static_cast<VipsBlendMode>(state.range(0));
    Layers& l = layers();
    VipsImage* base = rgba16_image(l.dst);
    VipsImage* overlay = rgba16_image(l.src);
    run_against_memcpy(state, [&](Layers&) {
        VipsImage* out = nullptr;
        if (vips_composite2(base, overlay, &out, mode, "compositing_space", VIPS_INTERPRETATION_RGB16, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        size_t size = 0;
        g_free(vips_image_write_to_memory(out, &size));
        g_object_unref(out);
    });
    g_object_unref(overlay);
    g_object_unref(base);
}
BENCHMARK(BM_VipsComposite2)
    ->ArgName("vips_mode")
    ->Arg(VIPS_BLEND_MODE_OVER)
    ->Arg(VIPS_BLEND_MODE_MULTIPLY)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
