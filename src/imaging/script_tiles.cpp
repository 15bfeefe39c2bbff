/*
 * Builds RGBA tiles from effect-script files and lays them over pictures. A script is rendered
 * into a zeroed tile with red and blue swapped, may be resized bicubically within a pixel budget,
 * and is then overlaid repeatedly from a chosen start offset. Failures write the caller's label
 * and a reason to the last-error text.
 */
#include "imaging/script_tiles.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "core/last_error.h"
#include "core/rng.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/filters.h"
#include "imaging/lib/overlay.h"

namespace {
// The resize filter number of the bicubic kernel.
constexpr int32_t kBicubic = 17;
// This floor of 1,048,576 pixels lets small canvases still accept tiles up to that size.
constexpr int64_t kSmallestTileBudget = 1024 * 1024;

void fail(const char* who, const char* why) { set_last_error((std::string(who) + ": effect script " + why).c_str()); }
} // namespace

bool render_script_tile(const char* path, int32_t canvasWidth, int32_t canvasHeight, const char* who, ScriptTile& tile)
{
    EffectScript script;
    if (!load_effect_script(path, script)) {
        fail(who, "not readable");
        return false;
    }
    const int64_t pixels = int64_t(script.header.width) * script.header.height;
    // On an 800 x 600 canvas the floor wins, so a 1200 x 1000 script (1.2 million pixels) is too
    // large.
    if (pixels > std::max(int64_t(canvasWidth) * canvasHeight, kSmallestTileBudget)) {
        fail(who, "too large");
        return false;
    }
    tile.width = script.header.width;
    tile.height = script.header.height;
    tile.pixels.assign(size_t(pixels) * 4, 0);
    const ImageView view = tile.view();
    if (!render_effect_script(script, view)) {
        fail(who, "not readable");
        return false;
    }
    swap_red_blue(view, view);
    return true;
}

void scale_tile(ScriptTile& tile, double scale, int32_t minimumSide, int32_t canvasWidth, int32_t canvasHeight)
{
    const int32_t largest = std::max(canvasWidth, canvasHeight);
    const auto side = [&](int32_t own) {
        // A non-finite scale keeps the side; otherwise own 100 with scale 20 on an 800 x 600
        // canvas is clamped to 800.
        const double wanted = std::isfinite(scale) ? own * scale : double(own);
        return int32_t(std::clamp(wanted, double(minimumSide), double(std::max({own, largest, minimumSide}))));
    };
    int32_t w = side(tile.width), h = side(tile.height);
    const int64_t budget = std::max({int64_t(canvasWidth) * canvasHeight, kSmallestTileBudget,
                                     int64_t(tile.width) * tile.height});
    if (int64_t(w) * h > budget) {
        // Both sides shrink by one factor so the area meets the budget: 2000 x 2000 against
        // 1,048,576 shrinks by 0.512 to about 1024 x 1024.
        const double shrink = std::sqrt(double(budget) / (double(w) * h));
        w = std::max(minimumSide, int32_t(w * shrink));
        h = std::max(minimumSide, int32_t(h * shrink));
    }
    if (w == tile.width && h == tile.height)
        return;
    ScriptTile scaled;
    scaled.width = w;
    scaled.height = h;
    scaled.pixels.resize(size_t(w) * size_t(h) * 4);
    // A failed resize leaves the tile as it was.
    if (resize_numbered(tile.view(), scaled.view(), kBicubic))
        tile = std::move(scaled);
}

void tile_start(const ScriptTile& tile, bool random, int32_t& x0, int32_t& y0)
{
    x0 = y0 = 0;
    if (!random)
        return;
    // The generator is reseeded from the clock on every call, and the offsets are the negated
    // remainders by the tile's sides.
    rng_seed(static_cast<int32_t>(std::time(nullptr)));
    x0 = -(rng_next() % tile.width);
    y0 = -(rng_next() % tile.height);
}

void lay_tile(const ImageView& tile, const ImageView& picture, int32_t x0, int32_t y0)
{
    if (!tile.valid() || !picture.valid())
        return;
    // Copies go every tile width and height from (x0, y0) until they pass the picture's right and
    // bottom edges.
    for (int32_t y = y0; y < picture.height; y += tile.height)
        for (int32_t x = x0; x < picture.width; x += tile.width)
            overlay_image(tile, picture, x, y, 1.0);
}

void make_opaque(const ImageView& picture)
{
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* p = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x)
            p[x * 4 + 3] = 255;
    }
}
