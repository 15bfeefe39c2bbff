// The vector generators of the effect-script engine, drawn anti-aliased with cairo into a
// drawing of their own that is then laid over the picture under the blend slot. Every shape's
// draws come from the seed and its own number, so a seed repeats the picture.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "imaging/lib/script_effects.h"

namespace {
constexpr double kTurn = 2.0 * std::numbers::pi;

// The slots each vector generator reads beyond its own shape slots.
struct ShapeSlots {
    int32_t colour;
    int32_t blend;
    int32_t variation;   // brightness variation in percent
    int32_t ownColours;  // -1 when the generator has no such switch
    int32_t ownOpacity;  // -1 likewise
};

// A cairo surface as large as the picture; cairo's ARGB32 is premultiplied blue, green, red,
// alpha in memory on this machine, the picture order of the scripts.
struct Canvas {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface{nullptr, cairo_surface_destroy};
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr{nullptr, cairo_destroy};
    bool ok = false;

    explicit Canvas(const ImageView& image)
    {
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return;
        cr.reset(cairo_create(surface.get()));
        ok = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
        cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    }

    // The drawing laid over the picture.
    void finish(const ImageView& image, int32_t blend)
    {
        cairo_surface_flush(surface.get());
        const uint8_t* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        std::vector<uint8_t> drawing(size_t(image.width) * size_t(image.height) * 4);
        for (int32_t y = 0; y < image.height; ++y)
            std::memcpy(drawing.data() + size_t(y) * size_t(image.width) * 4, data + size_t(y) * size_t(stride),
                        size_t(image.width) * 4);
        blend_drawing(image, drawing, blend);
    }
};

// A count from a slot, held so that the pixels the shapes may cover and the path points they
// take stay within a budget, and to one shape for every four pixels of the picture: wild
// sliders make a dense picture, never an endless one.
int64_t held_count(const ImageView& image, double slot, double pixelsEach, double pointsEach = 1.0)
{
    const double area = double(image.width) * image.height;
    const double kPixelBudget = double(int64_t(1) << 26), kPointBudget = std::clamp(area * 4, 4096.0, double(1 << 18));
    const double shapes = std::clamp(area / 4.0, 64.0, 20000.0);
    const double most = std::clamp(std::min(kPixelBudget / std::max(1.0, pixelsEach), kPointBudget / std::max(1.0, pointsEach)),
                                   1.0, shapes);
    return int64_t(std::clamp(real(slot), 0.0, most));
}

double fraction(const ScriptEffect& fx, int32_t slot, double low = 0.0, double high = 1.0)
{
    return std::clamp(real(fx.values[size_t(slot)]) * 0.01, low, high);
}

// A length slot in tenths of a percent of `side` (0..1000), at least half a pixel.
double length_of(const ScriptEffect& fx, int32_t slot, double side)
{
    return std::max(0.5, std::clamp(real(fx.values[size_t(slot)]), 0.0, 1000.0) * 0.001 * side);
}

// Picks the shape's paint: the slot colour (or a seeded hue), darkened by up to the variation,
// at full or seeded opacity.
void paint(cairo_t* cr, const ScriptEffect& fx, const ShapeSlots& slots, ShapeDraws& d)
{
    const ScriptColour base = colour_slots(fx, slots.colour);
    double rgb[3] = {base.c[2] / 255.0, base.c[1] / 255.0, base.c[0] / 255.0};
    const double hue = d.next(), dark = d.next(), opacity = d.next();
    if (slots.ownColours >= 0 && whole(fx.values[size_t(slots.ownColours)]) != 0) {
        const double h = hue * 6.0;
        for (int c = 0; c < 3; ++c) {
            const double k = std::fmod(h + (c == 0 ? 5 : c == 1 ? 3 : 1), 6.0);
            rgb[c] = std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
        }
    }
    const double keep = 1.0 - (slots.variation >= 0 ? fraction(fx, slots.variation) : 0.0) * dark;
    const bool seededOpacity = slots.ownOpacity >= 0 && whole(fx.values[size_t(slots.ownOpacity)]) != 0;
    cairo_set_source_rgba(cr, rgb[0] * keep, rgb[1] * keep, rgb[2] * keep, seededOpacity ? 0.25 + 0.75 * opacity : 1.0);
}

// Fills the current path, or strokes it `outline` pixels wide when that is above 0.
void fill_or_stroke(cairo_t* cr, double outline)
{
    if (outline > 0) {
        cairo_set_line_width(cr, outline);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

// A tree: a trunk from its base straight up, forking into two branches `levels` times, each
// level shorter and thinner, the forks spread by `spread` radians with a seeded lean.
void branch(cairo_t* cr, ShapeDraws& d, double x, double y, double angle, double length, double width, double spread,
            int32_t levels)
{
    const double x1 = x + length * std::cos(angle), y1 = y - length * std::sin(angle);
    cairo_set_line_width(cr, std::max(0.5, width));
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    if (levels <= 1)
        return;
    for (const double side : {-1.0, 1.0}) {
        const double lean = d.between(-0.25, 0.25) * spread;
        branch(cr, d, x1, y1, angle + side * spread * 0.5 + lean, length * d.between(0.6, 0.8), width * 0.7, spread,
               levels - 1);
    }
}
} // namespace

// Lines: slot 4 lines, slot 5 long (tenths of a percent of the longer side, each 50..100 % of
// it), at slot 6 degrees varied by slot 18 percent of a half turn, slot 7 pixels wide.
void draw_lines(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{8, 14, 17, 15, 16};
    const double side = std::max(image.width, image.height);
    const double length = length_of(fx, 5, side), width = std::clamp(real(fx.values[7]), 0.5, side);
    const double angle = std::fmod(real(fx.values[6]), 360.0) * kTurn / 360.0, spread = fraction(fx, 18) * std::numbers::pi;
    const int64_t count = held_count(image, fx.values[4], length * width);
    cairo_t* cr = canvas.cr.get();
    cairo_set_line_width(cr, width);
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        const double x = d.between(0, image.width), y = d.between(0, image.height);
        const double a = angle + d.between(-spread, spread), l = length * d.between(0.5, 1.0);
        cairo_move_to(cr, x - 0.5 * l * std::cos(a), y + 0.5 * l * std::sin(a));
        cairo_line_to(cr, x + 0.5 * l * std::cos(a), y - 0.5 * l * std::sin(a));
        cairo_stroke(cr);
    }
    canvas.finish(image, whole(fx.values[14]));
}

// Circles: slot 4 circles of radius up to slot 5 tenths of a percent of the shorter side, the
// radius varied down by slot 18 percent; filled, or outlined slot 7 pixels wide.
void draw_circles(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{8, 14, 17, 15, 16};
    const double radius = length_of(fx, 5, std::min(image.width, image.height));
    const double outline = std::clamp(real(fx.values[7]), 0.0, radius * 2);
    const int64_t count = held_count(image, fx.values[4], kTurn * radius * radius);
    cairo_t* cr = canvas.cr.get();
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        const double x = d.between(0, image.width), y = d.between(0, image.height);
        const double r = radius * (1.0 - fraction(fx, 18) * d.next());
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, std::max(0.5, r), 0, kTurn);
        fill_or_stroke(cr, outline);
    }
    canvas.finish(image, whole(fx.values[14]));
}

// Rectangles: slot 4 rectangles of slot 5 x slot 6 (tenths of a percent of the width and
// height), varied down by slot 18 percent; filled, or outlined slot 7 pixels wide.
void draw_rectangles(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{8, 14, 17, 15, 16};
    const double rw = length_of(fx, 5, image.width), rh = length_of(fx, 6, image.height);
    const double outline = std::clamp(real(fx.values[7]), 0.0, std::max(rw, rh));
    const int64_t count = held_count(image, fx.values[4], rw * rh);
    cairo_t* cr = canvas.cr.get();
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        const double x = d.between(0, image.width), y = d.between(0, image.height);
        const double w = rw * (1.0 - fraction(fx, 18) * d.next()), h = rh * (1.0 - fraction(fx, 18) * d.next());
        cairo_rectangle(cr, x - w / 2, y - h / 2, w, h);
        fill_or_stroke(cr, outline);
    }
    canvas.finish(image, whole(fx.values[14]));
}

// Splines: slot 4 smooth curves through slot 5 points (2..64) scattered over slot 7 tenths of
// a percent of the longer side (varied down by slot 18 percent), slot 8 pixels wide.
void draw_splines(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{9, 15, 17, 16, -1};
    const int32_t points = whole_in(fx.values[5], 2, 64);
    const double extent = length_of(fx, 7, std::max(image.width, image.height));
    const double width = std::clamp(real(fx.values[8]), 0.5, extent);
    const int64_t count = held_count(image, fx.values[4], extent * width * points, points * 8.0);
    cairo_t* cr = canvas.cr.get();
    cairo_set_line_width(cr, width);
    std::vector<double> px(size_t(points) + 2), py(size_t(points) + 2);
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        const double cx = d.between(0, image.width), cy = d.between(0, image.height);
        const double reach = extent * (1.0 - fraction(fx, 18) * d.next()) * 0.5;
        for (int32_t i = 1; i <= points; ++i)
            px[size_t(i)] = cx + d.between(-reach, reach), py[size_t(i)] = cy + d.between(-reach, reach);
        // Mirrored end neighbours, then Catmull-Rom segments as cubic Béziers.
        px[0] = 2 * px[1] - px[2], py[0] = 2 * py[1] - py[2];
        px[size_t(points) + 1] = 2 * px[size_t(points)] - px[size_t(points) - 1];
        py[size_t(points) + 1] = 2 * py[size_t(points)] - py[size_t(points) - 1];
        cairo_move_to(cr, px[1], py[1]);
        for (size_t i = 1; i < size_t(points); ++i)
            cairo_curve_to(cr, px[i] + (px[i + 1] - px[i - 1]) / 6, py[i] + (py[i + 1] - py[i - 1]) / 6,
                           px[i + 1] - (px[i + 2] - px[i]) / 6, py[i + 1] - (py[i + 2] - py[i]) / 6, px[i + 1], py[i + 1]);
        cairo_stroke(cr);
    }
    canvas.finish(image, whole(fx.values[15]));
}

// Worms: slot 4 wandering strokes slot 5 tenths of a percent of the longer side long, turning
// by up to slot 6 x 0.03 degrees a pixel, slot 7 pixels wide.
void draw_worms(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{8, 14, 16, 15, -1};
    const double length = length_of(fx, 5, std::max(image.width, image.height));
    const double curl = std::clamp(real(fx.values[6]), 0.0, 1000.0) * 0.03 * kTurn / 360.0;
    const double width = std::clamp(real(fx.values[7]), 0.5, length);
    constexpr double kStep = 2.0;
    const int64_t count = held_count(image, fx.values[4], length * width, length / kStep);
    cairo_t* cr = canvas.cr.get();
    cairo_set_line_width(cr, width);
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        double x = d.between(0, image.width), y = d.between(0, image.height), a = d.between(0, kTurn), turn = 0;
        cairo_move_to(cr, x, y);
        for (double walked = 0; walked < length; walked += kStep) {
            turn = std::clamp(turn + d.between(-0.5, 0.5) * curl, -curl, curl);
            a += turn * kStep;
            x += kStep * std::cos(a), y += kStep * std::sin(a);
            cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
    canvas.finish(image, whole(fx.values[14]));
}

// Trees: slot 4 trees standing on seeded points, slot 5 tenths of a percent of the height tall,
// forking slot 6 times (1..10) at slot 19 x 0.9 degrees, trunks slot 8 pixels wide.
void draw_trees(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{9, 15, 17, 16, -1};
    const double height = length_of(fx, 5, image.height);
    const int32_t levels = whole_in(fx.values[6], 1, 10);
    const double spread = std::clamp(real(fx.values[19]), 0.0, 100.0) * 0.9 * kTurn / 360.0;
    const double width = std::clamp(real(fx.values[8]), 0.5, height);
    const int64_t count = held_count(image, fx.values[4], height * width * levels * 4.0, double(int64_t(1) << levels));
    cairo_t* cr = canvas.cr.get();
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        const double x = d.between(0, image.width), y = d.between(0, image.height) + height * 0.5;
        branch(cr, d, x, y, std::numbers::pi / 2 + d.between(-0.1, 0.1), height * 0.35, width, spread, levels);
    }
    canvas.finish(image, whole(fx.values[15]));
}

// Fibers: slot 4 strands for every 10 pixels of width, slot 5 tenths of a percent of the
// height long, waving slot 6 pixels to the side, leaning by up to slot 12 percent of a
// quarter turn, slot 7 fifths of a pixel wide.
void draw_fibers(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{8, 16, 11, -1, -1};
    const double length = length_of(fx, 5, image.height);
    const double wave = std::clamp(real(fx.values[6]), 0.0, double(image.width));
    const double lean = fraction(fx, 12) * std::numbers::pi / 2;
    const double width = std::clamp(real(fx.values[7]) * 0.2, 0.3, double(image.width));
    const int64_t count = held_count(image, std::clamp(real(fx.values[4]), 0.0, 1e6) * image.width / 10.0, length * width, length / 4);
    cairo_t* cr = canvas.cr.get();
    cairo_set_line_width(cr, width);
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        const double x = d.between(0, image.width), y = d.between(-length * 0.5, image.height);
        const double a = std::numbers::pi / 2 + d.between(-lean, lean), phase = d.between(0, kTurn);
        const double waves = d.between(0.5, 2.0);
        const double ux = std::cos(a), uy = std::sin(a);
        cairo_move_to(cr, x, y);
        for (double t = 4; t <= length; t += 4) {
            const double side = wave * std::sin(phase + kTurn * waves * t / length);
            cairo_line_to(cr, x + t * ux - side * uy, y + t * uy + side * ux);
        }
        cairo_stroke(cr);
    }
    canvas.finish(image, whole(fx.values[16]));
}

// Points: slot 4 round dots of radius slot 5 pixels, varied down by slot 14 percent.
void draw_points(const ScriptEffect& fx, const ImageView& image)
{
    Canvas canvas(image);
    if (!canvas.ok)
        return;
    const ShapeSlots slots{6, 12, -1, 13, -1};
    const double radius = std::clamp(real(fx.values[5]), 0.5, double(std::max(image.width, image.height)));
    const int64_t count = held_count(image, fx.values[4], kTurn * radius * radius);
    cairo_t* cr = canvas.cr.get();
    for (int64_t k = 0; k < count; ++k) {
        ShapeDraws d{whole(fx.values[3]), uint32_t(k)};
        paint(cr, fx, slots, d);
        cairo_new_sub_path(cr);
        cairo_arc(cr, d.between(0, image.width), d.between(0, image.height),
                  std::max(0.5, radius * (1.0 - fraction(fx, 14) * d.next())), 0, kTurn);
        cairo_fill(cr);
    }
    canvas.finish(image, whole(fx.values[12]));
}
