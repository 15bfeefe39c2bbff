#include "brush/shape.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/engine_state.h"
#include "core/guard.h"
#include "core/last_error.h"
#include "core/parallel.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/read_image.h"
#include "imaging/lib/resample.h"
#include "imaging/own_filters.h"

void allocate_shape_buffer(int32_t maxBrush)
{
    free_shape_buffer();
    const size_t side = maxBrush < 0 ? 0 : size_t(maxBrush);
    engine().brushShape.shape = static_cast<uint16_t*>(heap_alloc(side * side * sizeof(uint16_t)));
}

namespace {

enum class ShapeBuilder { Current, Original };

// What the last error says about a shape file that gave no shape.
// (Composed without allocating: it also reports running out of memory.)
void note_shape_failure(ShapeBuilder builder, const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s: shape file %s",
                  builder == ShapeBuilder::Current ? "SetBrushShape" : "SetBrushShape_ORIGINAL", what);
    set_last_error(text);
}

bool is_regular_file(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Takes over `width` x `height` pixels as the loaded shape, copied from `fill` into a block of
// the engine's heap; false when the block cannot be had.
template <typename Fill>
bool keep_loaded(const char* path, int32_t width, int32_t height, Fill&& fill)
{
    LoadedShape& loaded = engine().brushShape.loaded;
    auto* pixels = reinterpret_cast<Rgba32Pixel*>(x_NewCharUndoReduce(int64_t(width) * height * 4));
    if (!pixels)
        return false;
    fill(packed_image(pixels, width, height, 4));
    loaded.pixels = pixels;
    loaded.width = width;
    loaded.height = height;
    std::snprintf(loaded.path, sizeof loaded.path, "%s", path);
    return true;
}

// Renders an effect-script shape file; false when the file is not a script. A script that
// renders nothing (too large, no memory) still counts as tried.
bool load_script_shape(const char* path, ShapeBuilder builder)
{
    EffectScript script;
    if (!load_effect_script(path, script))
        return false;
    const int32_t w = script.header.width, h = script.header.height;
    if (int64_t(w) * h > kMaxShapePixels) {
        note_shape_failure(builder, "too large");
        return true;
    }
    keep_loaded(path, w, h, [&](const ImageView& image) {
        render_effect_script(script, image);
        swap_red_blue(image, image);
    });
    return true;
}

void load_picture_shape(const char* path, ShapeBuilder builder)
{
    RgbaImage picture;
    if (!read_image_rgba(path, picture)) {
        note_shape_failure(builder, "unreadable");
        return;
    }
    if (int64_t(picture.width) * picture.height > kMaxShapePixels) {
        note_shape_failure(builder, "too large");
        return;
    }
    keep_loaded(path, picture.width, picture.height, [&](const ImageView& image) {
        std::memcpy(image.pixels, picture.pixels.data(), picture.pixels.size() * sizeof(Rgba32Pixel));
    });
}

// Turns the loaded shape about its centre, keeping its size.
void rotate_loaded(int32_t angle)
{
    LoadedShape& loaded = engine().brushShape.loaded;
    EffectScript script;
    const int32_t effect = add_script_effect(script, kEffectRotate);
    if (effect >= 0) {
        set_script_effect_value(script, effect, 3, angle);
        set_script_effect_value(script, effect, 4, 100);
        run_effect_script(script, packed_image(loaded.pixels, loaded.width, loaded.height, 4));
    }
    loaded.angle = angle;
}

// Keeps the loaded shape when it came from this path at this angle; otherwise loads the file
// anew and turns it. Afterwards the loaded shape exists only when the file gave one.
void reuse_or_load(const char* path, int32_t angle, ShapeBuilder builder)
{
    LoadedShape& loaded = engine().brushShape.loaded;
    if (loaded.pixels && std::strcmp(loaded.path, path) == 0 && loaded.angle == angle)
        return;
    free_loaded_shape();
    // A path the record cannot hold could never be recognised again.
    if (std::strlen(path) >= sizeof loaded.path) {
        note_shape_failure(builder, "path too long");
        return;
    }
    if (!is_regular_file(path)) {
        note_shape_failure(builder, "missing");
        return;
    }
    if (builder == ShapeBuilder::Original || !load_script_shape(path, builder))
        load_picture_shape(path, builder);
    if (loaded.pixels)
        rotate_loaded(angle);
}

// The loaded shape at S x S into `sized`, by the builder's resampler.
bool resample_loaded(const ImageView& sized, ShapeBuilder builder)
{
    const auto& e = engine();
    const LoadedShape& loaded = e.brushShape.loaded;
    const int32_t w = loaded.width, h = loaded.height, s = sized.width;
    const ImageView source = packed_image(loaded.pixels, w, h, 4);
    ResampleFilter filter{};
    if (builder == ShapeBuilder::Original) {
        resample_filter_for_number(w >= 5 && h >= 5 && s >= 5 ? 8 : 17, filter);
        return resize_filtered(source, sized, filter);
    }
    const int32_t blur = e.tool.shapeBlur;
    if (blur > 0) {
        std::vector<Rgba32Pixel> work(loaded.pixels, loaded.pixels + int64_t(w) * h);
        OwnFilterRequest request;
        request.name = "Value Blur";
        request.keepDestination = 1;
        request.sliders[0] = 0;
        request.sliders[1] = int32_t(std::clamp<int64_t>((100 - int64_t(blur)) * 10, INT32_MIN, INT32_MAX));
        own_filter_brush_shape(request, loaded.pixels, work.data(), w, h);
        const ImageView blurred = packed_image(work.data(), w, h, 4);
        return s < w ? decimate_image(blurred, sized) : resize_plain(blurred, sized);
    }
    resample_filter_for_number(s < w ? 15 : 8, filter);
    return resize_filtered(source, sized, filter);
}

// The low 16 bits of a value truncated toward zero; NaN counts as 0 and values past the 64-bit
// range saturate first, so no scale makes the conversion undefined.
uint16_t low16_of_trunc(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return uint16_t(INT64_MAX);
    if (v <= -9.2e18)
        return uint16_t(INT64_MIN);
    return static_cast<uint16_t>(static_cast<int64_t>(v));
}

// Builds the S x S shape from the loaded shape: resampled, grey, scaled. False when the file
// gave nothing to build from or the resample failed.
bool build_from_loaded(int32_t s, int32_t b, ShapeBuilder builder)
{
    auto& e = engine();
    if (!e.brushShape.loaded.pixels)
        return false;
    std::vector<uint8_t> sized(size_t(s) * size_t(s) * 4), grey(size_t(s) * size_t(s));
    const bool resampled = resample_loaded(packed_image(sized.data(), s, s, 4), builder);
    e.tool.gritCountdown = e.tool.gritInterval;
    if (!resampled || !rgb_to_grey8(packed_image(sized.data(), s, s, 4), packed_image(grey.data(), s, s, 1)))
        return false;
    const float scale = e.tool.shapeScale;
    uint16_t* shape = e.brushShape.shape;
    for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x)
            shape[int64_t(y) * b + x] = low16_of_trunc(float(grey[size_t(y) * size_t(s) + size_t(x)] << 8) * scale);
    return true;
}

// The built-in round shape with its soft rim; the original builder samples at whole-pixel
// offsets from a whole-pixel centre instead of at pixel centres.
void build_round_shape(int32_t s, int32_t b, ShapeBuilder builder)
{
    const auto& e = engine();
    const ToolState& tool = e.tool;
    const double r = s * 0.5;
    const double rim = (tool.shapeSoftness / 255.0) * r;
    const double inner = r - rim;
    const double centre = builder == ShapeBuilder::Original ? double(s / 2) : r;
    const double offset = builder == ShapeBuilder::Original ? 0.0 : 0.5;
    uint16_t* shape = e.brushShape.shape;
    for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x) {
            const double dx = x + offset - centre, dy = y + offset - centre;
            const double dist = std::sqrt(dx * dx + dy * dy);
            if (dist > r)
                continue;
            double v = 65535;
            if (tool.shapeSoftness > 0 && dist > inner)
                v = std::clamp(65535 * (r - dist) / rim, 0.0, 65535.0);
            shape[int64_t(y) * b + x] = low16_of_trunc((tool.shapeInvert ? 65535 - v : v) * tool.shapeScale);
        }
}

void build_shape(const char* path, int32_t angle, ShapeBuilder builder)
{
    auto& e = engine();
    if (!e.brushShape.shape)
        return;
    const int32_t b = std::max(e.canvas.maxBrush, 0);
    const int32_t s = std::clamp(e.tool.size, 0, b);
    std::fill_n(e.brushShape.shape, int64_t(b) * b, uint16_t(0));
    bool built = false;
    if (path && path[0] && path[1]) {
        // Any failure in loading or resampling leaves the round shape; running out of memory
        // on the way means the picture was too large for what is free.
        try {
            reuse_or_load(path, angle, builder);
            built = build_from_loaded(s, b, builder);
        } catch (const std::bad_alloc&) {
            note_shape_failure(builder, "too large");
        } catch (...) {
            note_shape_failure(builder, "unreadable");
        }
    }
    if (!built)
        build_round_shape(s, b, builder);
}

} // namespace

void build_brush_shape(const char* path, int32_t angle)
{
    guarded_void("SetBrushShape Excpt", [&] { build_shape(path, angle, ShapeBuilder::Current); });
}

void build_brush_shape_original(const char* path, int32_t angle)
{
    guarded_void("SetBrushShape Excpt", [&] { build_shape(path, angle, ShapeBuilder::Original); });
}

void free_shape_buffer()
{
    heap_free(engine().brushShape.shape);
    engine().brushShape.shape = nullptr;
}

void free_loaded_shape()
{
    auto& loaded = engine().brushShape.loaded;
    heap_free(loaded.pixels);
    loaded.pixels = nullptr;
    loaded.width = loaded.height = 0;
}

bool create_texture(int32_t layer)
{
    return guarded("CreateTexture Excpt", false, [&] {
        auto& e = engine();
        const LayerSlot* slot = existing_layer(layer);
        if (!slot)
            return false;
        const int32_t w = e.canvas.width, h = e.canvas.height;
        if (!e.brushShape.texture)
            e.brushShape.texture = x_NewCharUndoReduce(int64_t(w) * h);
        uint8_t* plane = e.brushShape.texture;
        if (!plane)
            return false;
        const Extent ext = walkable_extent(*slot);
        // Canvas pixels the layer does not cover take the weakest texture value.
        parallel_rows(h, int64_t(w) * h, kCanvasParallelArea, [&](int32_t y) {
            uint8_t* out = plane + int64_t(y) * w;
            const int32_t covered = y < ext.height ? ext.width : 0;
            const Rgba64Pixel* row = slot->pixels + int64_t(y) * slot->width;
            for (int32_t x = 0; x < covered; ++x) {
                const int32_t t = (row[x].c[0] + row[x].c[1] + row[x].c[2]) / 768;
                out[x] = static_cast<uint8_t>(std::clamp(t, 4, 250));
            }
            std::fill(out + covered, out + w, uint8_t(4));
        });
        return true;
    });
}

void delete_texture()
{
    heap_free(engine().brushShape.texture);
    engine().brushShape.texture = nullptr;
}
