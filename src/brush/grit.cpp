#include "brush/grit.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/rng.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/overlay.h"
#include "imaging/lib/read_image.h"

namespace {
constexpr int32_t kTextureTile = 600;
constexpr int32_t kLastDabBuffer = kDabBuffers - 1;

// The dab buffers' row stride: the maximum brush size.
int32_t dab_stride() { return std::max(engine().canvas.maxBrush, 0); }

int64_t dab_buffer_bytes()
{
    const int64_t side = int64_t(dab_stride()) + 25;
    return side * side;
}

// The edge of the grit pattern: the brush size plus the 25-pixel margin that dab offsets use.
int32_t grit_extent() { return std::clamp(engine().tool.size, 0, dab_stride()) + 25; }

// A reading position in a grit table. A cell of many pixels can read past the table's end
// from a late start; it then wraps round to the start instead of leaving the table.
struct NoiseCursor {
    const NoiseTable& table;
    int64_t at;
    uint8_t next()
    {
        const int64_t i = ((at % table.length) + table.length) % table.length;
        ++at;
        return table.data[i];
    }
};

void fill_random_grit(uint8_t* buffer, const NoiseTable& cells, const NoiseTable& values)
{
    const ToolState& tool = engine().tool;
    const int64_t g = tool.gritCellSize, extent = grit_extent(), stride = dab_stride();
    std::memset(buffer, 255, size_t(dab_buffer_bytes()));
    for (int64_t y0 = 0; y0 < extent; y0 += g) {
        NoiseCursor p{cells, rng_next() * ((cells.length - 2 * g) / 32767)};
        NoiseCursor q{values, rng_next() * ((cells.length - g) / 32767)};
        for (int64_t x0 = 0; x0 < extent; x0 += g) {
            if (p.next() >= tool.gritCellThreshold)
                continue;
            const uint8_t v = q.next();
            // A byte of p is consumed only for pixels inside the pattern.
            for (int64_t y = y0; y < std::min(y0 + g, extent); ++y)
                for (int64_t x = x0; x < std::min(x0 + g, extent); ++x)
                    if (p.next() < tool.gritPixelThreshold)
                        buffer[y * stride + x] = v;
        }
    }
}

void select_last_pattern()
{
    ToolState& tool = engine().tool;
    tool.gritCountdown = tool.gritInterval;
    tool.gritBuffer = kLastDabBuffer;
    tool.gritOffset = 0;
}

// A random offset below `range`, or 0 (drawing nothing) when the range is empty.
int32_t random_offset(int32_t range) { return range > 0 ? rng_next() % range : 0; }

// Fills every dab buffer with 255 and copies into it the pattern-sized block of the grey
// picture at a random offset; the buffer counts as a B x B picture (B the maximum brush size).
void cut_grit_from(const ImageView& grey, int32_t rangeX, int32_t rangeY)
{
    const int32_t extent = grit_extent(), stride = dab_stride();
    for (uint8_t* buffer : engine().dabs.buffers) {
        if (buffer)
            std::memset(buffer, 255, size_t(dab_buffer_bytes()));
        const int32_t ox = random_offset(rangeX);
        const int32_t oy = random_offset(rangeY);
        if (buffer)
            overlay_image(sub_image(grey, ox, oy, extent, extent), packed_image(buffer, stride, stride, 1), 0, 0);
    }
    select_last_pattern();
}

// Renders the script, tiles it over a 600 x 600 picture and cuts the grit from its grey.
// False when the file is not a script; a script that then fails still counts as one.
bool grit_from_script(const char* path)
{
    EffectScript script;
    if (!load_effect_script(path, script))
        return false;
    const int32_t w = script.header.width, h = script.header.height;
    HeapBlock<uint8_t> rendered(x_NewCharUndoReduce(int64_t(w) * h * 4));
    HeapBlock<uint8_t> tile(x_NewCharUndoReduce(int64_t(kTextureTile) * kTextureTile * 4));
    if (!rendered || !tile)
        return true;
    const ImageView picture = packed_image(rendered.get(), w, h, 4);
    if (!render_effect_script(script, picture))
        return true;
    swap_red_blue(picture, picture);
    const ImageView tiled = packed_image(tile.get(), kTextureTile, kTextureTile, 4);
    for (int32_t x = 0; x < kTextureTile; x += w)
        for (int32_t y = 0; y < kTextureTile; y += h)
            overlay_image(picture, tiled, x, y);
    HeapBlock<uint8_t> grey(x_NewCharUndoReduce(int64_t(kTextureTile) * kTextureTile));
    if (!grey)
        return true;
    const ImageView greyView = packed_image(grey.get(), kTextureTile, kTextureTile, 1);
    rgb_to_grey8(tiled, greyView);
    const int32_t range = kTextureTile - grit_extent();
    cut_grit_from(greyView, range, range);
    return true;
}

void grit_from_image(const char* path)
{
    RgbaImage image;
    if (!read_image_rgba(path, image))
        return;
    const int32_t w = image.width, h = image.height;
    HeapBlock<uint8_t> grey(x_NewCharUndoReduce(int64_t(w) * h));
    if (!grey)
        return;
    const ImageView greyView = packed_image(grey.get(), w, h, 1);
    rgb_to_grey8(packed_image(image.pixels.data(), w, h, 4), greyView);
    image.pixels = {};
    cut_grit_from(greyView, w - grit_extent(), h - grit_extent());
}
} // namespace

void build_random_grit()
{
    auto& e = engine();
    if (e.tool.gritCellSize < 1 || !e.gritA.data || !e.gritB.data)
        return;
    for (uint8_t* buffer : e.dabs.buffers)
        if (buffer)
            fill_random_grit(buffer, e.gritA, e.gritB);
    select_last_pattern();
}

void build_texture_grit(const char* path)
{
    if (!path || std::strlen(path) < 2 || grit_extent() >= kTextureTile)
        return;
    if (!grit_from_script(path))
        grit_from_image(path);
}
