/*
 * Run-length codes 16-bit channel values by their high bytes for the host, and moves single layer
 * rows through the RGBA form. encode_runs compares each value with the first value of the current
 * run and emits the run when the high bytes differ or it reaches 255; decode_runs widens each
 * stored byte and repeats it. The layer-row entry points find the row through layer_row, bounded
 * by walkable_extent.
 */
#include "layers/rle.h"

#include <algorithm>
#include <cstring>

#include "core/host_memory.h"
#include "layers/layer_table.h"

namespace {
// Lengths are stored in one byte, so a run holds at most 255 values.
constexpr int32_t kLongestRun = 255;

// One codec for both formats: a value is `N` consecutive 16-bit channels.
// The host's 16-bit values may sit at any address: they are read through load_host.
uint16_t channel(const uint8_t* value, int k) { return load_host<uint16_t>(value + 2 * k); }

template <int N>
bool same_high_bytes(const uint8_t* a, const uint8_t* b)
{
    for (int k = 0; k < N; ++k)
        if ((channel(a, k) >> 8) != (channel(b, k) >> 8))
            return false;
    return true;
}

template <int N>
int32_t encode_runs(const void* source, uint8_t* dst, int32_t count)
{
    const auto* src = static_cast<const uint8_t*>(source);
    if (!src || !dst || count <= 0)
        return 0;
    uint8_t* out = dst;
    const uint8_t* run = src;
    int32_t length = 1;
    auto write_run = [&] {
        *out++ = static_cast<uint8_t>(length);
        for (int k = 0; k < N; ++k)
            *out++ = static_cast<uint8_t>(channel(run, k) >> 8);
    };
    for (int32_t i = 1; i < count; ++i) {
        const uint8_t* value = src + int64_t(i) * 2 * N;
        // A uniform 600-value line gives runs of 255, 255 and 90; values are compared with the
        // run's first value, so low bytes never split a run.
        if (length < kLongestRun && same_high_bytes<N>(value, run)) {
            ++length;
        } else {
            write_run();
            run = value;
            length = 1;
        }
    }
    // The run in progress is never written inside the loop.
    write_run();
    return static_cast<int32_t>(out - dst);
}

template <int N>
void decode_runs(const uint8_t* src, void* destination, int32_t count)
{
    auto* dst = static_cast<uint8_t*>(destination);
    if (!src || !dst)
        return;
    int32_t written = 0;
    for (int32_t runs = 0; runs < count && written < count; ++runs, src += 1 + N) {
        const int32_t length = std::min<int32_t>(src[0], count - written);
        uint16_t value[N];
        for (int k = 0; k < N; ++k)
            value[k] = static_cast<uint16_t>(src[1 + k] << 8);
        for (int32_t i = 0; i < length; ++i, ++written)
            std::memcpy(dst + int64_t(written) * 2 * N, value, sizeof value);
    }
}

// The row of a layer a line addresses, and how many pixels of it lie on the canvas.
Rgba64Pixel* layer_row(int32_t layer, int32_t row, int32_t& pixels)
{
    LayerSlot* slot = existing_layer(layer);
    if (!slot)
        return nullptr;
    const Extent e = walkable_extent(*slot);
    if (row < 0 || row >= e.height || e.width <= 0)
        return nullptr;
    pixels = e.width;
    // The row start uses the layer's full width as row length, while pixels is the narrower
    // canvas-covered width.
    return slot->pixels + int64_t(row) * slot->width;
}
} // namespace

int32_t rle_encode_rgba(const void* src, uint8_t* dst, int32_t count) { return encode_runs<4>(src, dst, count); }

void rle_decode_rgba(const uint8_t* src, void* dst, int32_t count) { decode_runs<4>(src, dst, count); }

int32_t rle_encode_grey(const void* src, uint8_t* dst, int32_t count) { return encode_runs<1>(src, dst, count); }

void rle_decode_grey(const uint8_t* src, void* dst, int32_t count) { decode_runs<1>(src, dst, count); }

int32_t get_layer_line_rle(uint8_t* dst, int32_t layer, int32_t row)
{
    int32_t pixels = 0;
    const Rgba64Pixel* line = layer_row(layer, row, pixels);
    // A missing row or a null dst gives 0 bytes.
    return line && dst ? rle_encode_rgba(line, dst, pixels) : 0;
}

void put_layer_line_rle(const uint8_t* src, int32_t layer, int32_t row)
{
    int32_t pixels = 0;
    if (Rgba64Pixel* line = layer_row(layer, row, pixels))
        rle_decode_rgba(src, line, pixels);
}
