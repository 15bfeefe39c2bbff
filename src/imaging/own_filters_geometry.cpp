// Geometry filters: mirrors, tiles, the reflection, the border rings and the fader. Rows and
// columns are taken from the read buffer; a row or column outside it reads as transparent.
#include <algorithm>
#include <cstdlib>

#include "core/engine_state.h"
#include "imaging/own_filter_access.h"
#include "imaging/own_filter_list.h"
#include "layers/layer_table.h"

namespace own_filters {

namespace {

int32_t inside_or_minus_one(int64_t v, int32_t size) { return v >= 0 && v < size ? static_cast<int32_t>(v) : -1; }

void copy_row(const OwnFilterContext& c, int32_t to, int64_t from)
{
    const int32_t y = inside_or_minus_one(from, c.height);
    for (int32_t x = 0; x < c.width; ++x)
        write_pixel(c, x, to, read_pixel(c, x, y));
}

void copy_column(const OwnFilterContext& c, int32_t to, int64_t from)
{
    const int32_t x = inside_or_minus_one(from, c.width);
    for (int32_t y = 0; y < c.height; ++y)
        write_pixel(c, to, y, read_pixel(c, x, y));
}

// The current layer's data box (inclusive), or the whole buffer when there is no current
// layer. With `differFromTopLeft` a layer with an opaque corner counts the pixels that
// differ from it. An empty box has left > right.
DataExtents layer_box(const OwnFilterContext& c, bool differFromTopLeft)
{
    DataExtents box{0, 0, c.width - 1, c.height - 1};
    find_data_extents(static_cast<int32_t>(engine().layers.currentNumber), differFromTopLeft, box);
    return box;
}

bool box_empty(const DataExtents& b) { return b.left > b.right || b.top > b.bottom; }

// Every pixel from the read-buffer pixel that `from(x, y)` names, then a commit.
template <typename From>
void remap_and_commit(const OwnFilterContext& c, From&& from)
{
    for_each_pixel(c, [&](int32_t x, int32_t y) {
        const auto [sx, sy] = from(x, y);
        write_pixel(c, x, y, read_pixel(c, sx, sy));
    });
    commit(c);
}

} // namespace

void mirror(OwnFilterContext& c)
{
    const int32_t w = c.width, h = c.height;
    // The top and left stages read at most the last row or column: at amount 1 on an even
    // size the first mirrored line would otherwise come from just past the edge.
    if (c.amount[0] != 0) {
        const int64_t d = h - int64_t(trunc_int(c.amount[0] * (h / 2)));
        for (int64_t i = h - 1; i >= std::max<int64_t>(d + 1, 0); --i)
            copy_row(c, int32_t(i), 2 * d - i);
        commit(c);
    }
    if (c.amount[1] != 0) {
        const int64_t n = trunc_int(c.amount[1] * (h / 2));
        for (int64_t i = 0; i < std::min<int64_t>(n, h); ++i)
            copy_row(c, int32_t(i), std::min<int64_t>(2 * n - i, h - 1));
        commit(c);
    }
    if (c.amount[2] != 0) {
        const int64_t e = w - int64_t(trunc_int(c.amount[2] * (w / 2)));
        for (int64_t i = w - 1; i >= std::max<int64_t>(e + 1, 0); --i)
            copy_column(c, int32_t(i), 2 * e - i);
        commit(c);
    }
    if (c.amount[3] != 0) {
        const int64_t n = trunc_int(c.amount[3] * (w / 2));
        for (int64_t i = 0; i < std::min<int64_t>(n, w); ++i)
            copy_column(c, int32_t(i), std::min<int64_t>(2 * n - i, w - 1));
        commit(c);
    }
}

void gallery_wrap_mirror_auto(OwnFilterContext& c)
{
    const DataExtents b = layer_box(c, true);
    if (box_empty(b))
        return;
    for (int32_t y = std::max(b.bottom + 1, 0); y < c.height; ++y)
        copy_row(c, y, 2 * int64_t(b.bottom) - y);
    commit(c);
    for (int32_t y = 0; y < std::min(b.top, c.height); ++y)
        copy_row(c, y, 2 * int64_t(b.top) - y);
    commit(c);
    for (int32_t x = std::max(b.right + 1, 0); x < c.width; ++x)
        copy_column(c, x, 2 * int64_t(b.right) - x);
    commit(c);
    for (int32_t x = 0; x < std::min(b.left, c.width); ++x)
        copy_column(c, x, 2 * int64_t(b.left) - x);
}

void auto_tile(OwnFilterContext& c)
{
    const DataExtents b = layer_box(c, true);
    if (box_empty(b))
        return;
    const int32_t tw = b.right - b.left + 1, th = b.bottom - b.top + 1;
    const int32_t ox = tw - b.left % tw, oy = b.top % th;
    remap_and_commit(c, [&](int32_t x, int32_t y) {
        return std::pair{b.left + (x + ox) % tw, b.top + (y + th - oy) % th};
    });
}

void auto_mirror(OwnFilterContext& c)
{
    const DataExtents b = layer_box(c, true);
    if (box_empty(b))
        return;
    const int32_t tw = b.right - b.left + 1, th = b.bottom - b.top + 1;
    remap_and_commit(c, [&](int32_t x, int32_t y) {
        return std::pair{b.left + std::abs((b.left - x) % tw), b.top + std::abs((b.top - y) % th)};
    });
}

void reflection(OwnFilterContext& c)
{
    const int32_t w = c.width, h = c.height;
    // The fade runs in steps of height / 16 rows: a shorter buffer has no reflection.
    if (h / 16 == 0)
        return;
    const int32_t h0 = std::max(0, trunc_int((1 - c.amount[0]) * (h - 1)));
    const double fadeStep = c.amount[1] * c.amount[2] / (h / 16);
    const double sourceStep = c.amount[3] * 4;
    // The lowest row of column x from row `from` down whose alpha passes `above`, or -1.
    const auto lowest_row = [&](int32_t x, int32_t from, int32_t above) {
        for (int32_t y = h - 1; y >= from; --y)
            if (read_pixel(c, x, y).c[3] > above)
                return y;
        return -1;
    };
    int32_t shared = -1;
    if (c.flag[0] == 1) {
        for (int32_t x = 0; x < w; ++x)
            shared = std::max(shared, lowest_row(x, 0, 253));
        if (shared < 0)
            shared = h0 - 1;
    }
    for (int32_t x = 0; x < w; ++x) {
        int32_t s;
        if (c.flag[0] == 1)
            s = shared;
        else if (c.flag[1] == 1 || h0 >= h - 1)
            s = h0 - 1;
        else if (const int32_t y = lowest_row(x, h0, 0); y >= 0)
            s = y;
        else
            s = h0 - 1;
        s = std::max(s, 0);
        if (s >= h - 1)
            continue;
        double f = s - 1, opacity = c.amount[1];
        for (int32_t y = s; y < h; ++y) {
            Rgba32Pixel p = read_pixel(c, x, trunc_int(f));
            p.c[3] = clamp_byte(trunc_int(p.c[3] * opacity));
            write_pixel(c, x, y, p);
            f -= sourceStep;
            opacity -= fadeStep;
        }
    }
}

void borderize(OwnFilterContext& c)
{
    const int32_t w = c.width, h = c.height;
    const int32_t shorter = std::min(w, h);
    // Rings past the middle would be inside out.
    const int32_t rings = std::min(trunc_int(shorter / 2 * c.amount[1]), (shorter + 1) / 2);
    const double f = c.amount[0];
    for (int32_t k = 0; k < rings; ++k) {
        int32_t sx, sy;
        if (f < 0.25) {
            sx = trunc_int(f * 4 * w);
            sy = k;
        } else if (f < 0.5) {
            sx = w - k - 1;
            sy = trunc_int((f - 0.25) * 4 * h);
        } else if (f < 0.75) {
            sx = trunc_int(w - w * (f - 0.5) * 4);
            sy = h - k - 1;
        } else {
            sx = k;
            sy = trunc_int(h - h * (f - 0.75) * 4);
        }
        const Rgba32Pixel p = read_pixel(c, sx, sy);
        for (int32_t x = k; x <= w - k - 1; ++x) {
            write_rgb(c, x, k, p.c[0], p.c[1], p.c[2]);
            write_rgb(c, x, h - k - 1, p.c[0], p.c[1], p.c[2]);
        }
        for (int32_t y = k; y <= h - k - 1; ++y) {
            write_rgb(c, k, y, p.c[0], p.c[1], p.c[2]);
            write_rgb(c, w - k - 1, y, p.c[0], p.c[1], p.c[2]);
        }
    }
}

void fader(OwnFilterContext& c)
{
    const DataExtents b = c.flag[0] == 1 ? layer_box(c, false) : DataExtents{0, 0, c.width - 1, c.height - 1};
    // The factors run from one edge of the box to the other: a box one column wide or one row
    // high (or empty) has no run.
    if (b.right - b.left < 1 || b.bottom - b.top < 1)
        return;
    const double left = c.amount[2] * 2, right = c.amount[3] * 2, top = c.amount[0] * 2, bottom = c.amount[1] * 2;
    const bool saturation = c.flag[1] != 0, lightness = c.flag[2] != 0, alpha = c.flag[3] != 0;
    for (int32_t y = std::max(b.top, 0); y <= std::min(b.bottom, c.height - 1); ++y) {
        const double vertical = top + (bottom - top) * (y - b.top) / (b.bottom - b.top);
        for (int32_t x = std::max(b.left, 0); x <= std::min(b.right, c.width - 1); ++x) {
            const double factor = (left + (right - left) * (x - b.left) / (b.right - b.left)) * vertical;
            if (saturation || lightness) {
                const Hsl before = read_hsl(c, x, y);
                Hsl hsl = before;
                if (saturation)
                    hsl.saturation *= factor;
                if (lightness)
                    hsl.lightness *= factor;
                update_hsl(c, x, y, before, hsl);
            }
            if (alpha)
                write_alpha(c, x, y, trunc_int(factor * read_pixel(c, x, y).c[3]));
        }
    }
}

} // namespace own_filters
