// Metafiles: EMF through libemf2svg, WMF through libwmf's SVG output, both drawn by librsvg.
// Those converters are older C code, so the record structure is checked here first: every
// record inside the file, sizes that add up, an end record.
#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <cstdlib>
#include <memory>

#include "imaging/lib/codecs.h"
#include "imaging/lib/metafile.h"

namespace {
constexpr uint32_t kEmfHeader = 1, kEmfEof = 14;
// Our records plus everything a drawing program writes stay far below this.
constexpr uint64_t kMaxRecords = 1u << 20;

bool emf_records_hold(ByteSpan bytes)
{
    ByteCursor c(bytes);
    for (uint64_t n = 0; n < kMaxRecords; ++n) {
        const size_t start = c.pos;
        const uint32_t type = c.u32le(), size = c.u32le();
        if (!c.ok || size < 8 || size % 4 != 0 || (n == 0 && (type != kEmfHeader || size < 88)) ||
            (n > 0 && type == kEmfHeader) || !c.seek(uint64_t(start) + size))
            return false;
        if (type == kEmfEof)
            return true;
    }
    return false;
}

// Where a WMF record that carries a bitmap keeps its DIB, counted from the record's start.
size_t wmf_dib_offset(uint16_t function, uint32_t words)
{
    switch (function) {
    case 0x0F43: return 28; // StretchDIB
    case 0x0B41: return words > 14 ? 26 : 0; // DIBStretchBlt with a bitmap
    case 0x0940: return words > 11 ? 22 : 0; // DIBBitBlt with a bitmap
    case 0x0D33: return 24; // SetDIBitsToDevice
    case 0x0142: return 10; // DIBCreatePatternBrush
    default: return 0;
    }
}

// libwmf allocates a bitmap's pixels from its header before reading them: a bitmap larger
// than the metafile could hold, or than any picture the readers accept, is refused here.
bool wmf_bitmap_holds(ByteSpan record, size_t offset)
{
    ByteCursor c(record, offset);
    const uint32_t headerSize = c.u32le();
    int64_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0, colours = 0;
    if (headerSize == 12) {
        width = c.u16le();
        height = c.u16le();
        c.skip(2);
        bits = c.u16le();
    } else {
        width = int32_t(c.u32le());
        height = int32_t(c.u32le());
        c.skip(2);
        bits = c.u16le();
        compression = c.u32le();
        if (headerSize >= 36 && c.skip(12))
            colours = c.u32le();
    }
    height = height < 0 ? -height : height;
    // libwmf skips the bytes of a header longer than the basic one by its announced size less
    // the basic size: any size but the known ones would have it skip for ever.
    const bool knownHeader = headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                             headerSize == 64 || headerSize == 108 || headerSize == 124;
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!c.ok || !knownHeader || !picture_size_ok(width, height) || !knownDepth)
        return false;
    // Uncompressed rows must be in the record; compressed ones at least need a byte per row. The
    // colour table the header counts must be there too (entries of two bytes at least).
    const uint64_t rows = compression == 0 ? (uint64_t(width) * bits + 31) / 32 * 4 * uint64_t(height) : uint64_t(height);
    return offset + headerSize + uint64_t(colours) * 2 + rows <= record.size();
}

bool wmf_records_hold(ByteSpan bytes)
{
    ByteCursor c(bytes);
    if (c.u32le() == 0x9AC6CDD7)
        c.seek(22);
    else
        c.seek(0);
    const uint16_t kind = c.u16le(), headerWords = c.u16le();
    c.skip(8); // version, file size, object count
    // libwmf allocates the largest record's size up front: it must fit in the file.
    const uint32_t largestRecordWords = c.u32le();
    if (!c.ok || (kind != 1 && kind != 2) || headerWords != 9 || uint64_t(largestRecordWords) * 2 > bytes.size() ||
        !c.skip(2))
        return false;
    for (uint64_t n = 0; n < kMaxRecords; ++n) {
        const size_t start = c.pos;
        const uint32_t words = c.u32le();
        const uint16_t function = c.u16le();
        if (!c.ok || words < 3 || !c.seek(uint64_t(start) + uint64_t(words) * 2))
            return false;
        if (function == 0)
            return true;
        const size_t dib = wmf_dib_offset(function, words);
        if (dib && !wmf_bitmap_holds(bytes.subspan(start, size_t(words) * 2), dib))
            return false;
    }
    return false;
}

struct FreeDelete {
    void operator()(char* p) const { std::free(p); }
};

bool emf_to_svg(ByteSpan bytes, int32_t width, int32_t height, std::string& svg)
{
    // No namespace prefix: the converter copies a prefix into a string it never frees, so each
    // drawing would leak it; plain element names need no copy.
    generatorOptions options{};
    options.svgDelimiter = true;
    options.imgWidth = width;
    options.imgHeight = height;
    char* out = nullptr;
    size_t length = 0;
    // The converter takes a writable buffer; it gets its own copy.
    std::string contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const int ok = emf2svg(contents.data(), contents.size(), &out, &length, &options);
    std::unique_ptr<char, FreeDelete> owned(out);
    if (!ok || !out || length == 0)
        return false;
    svg.assign(out, length);
    return true;
}

struct WmfDelete {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

bool wmf_to_svg(ByteSpan bytes, int32_t width, int32_t height, std::string& svg)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI* created = nullptr;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    const wmf_error_t made = wmf_api_create(&created, flags, &options);
    std::unique_ptr<wmfAPI, WmfDelete> api(created);
    if (made != wmf_E_None || !api)
        return false;
    // libwmf reads from a buffer it is handed as writable; it gets its own copy.
    std::vector<uint8_t> contents(bytes.begin(), bytes.end());
    wmf_svg_t* device = WMF_SVG_GetData(api.get());
    device->out = wmf_stream_create(api.get(), nullptr);
    device->flags |= WMF_SVG_INLINE_IMAGES;
    wmfD_Rect bounds{};
    if (!device->out || wmf_mem_open(api.get(), contents.data(), long(contents.size())) != wmf_E_None ||
        wmf_scan(api.get(), 0, &bounds) != wmf_E_None)
        return false;
    device->bbox = bounds;
    device->width = unsigned(width);
    device->height = unsigned(height);
    const bool played = wmf_play(api.get(), 0, &bounds) == wmf_E_None;
    char* out = nullptr;
    unsigned long length = 0;
    // The stream's text belongs to the library and goes with it.
    wmf_stream_destroy(api.get(), device->out, &out, &length);
    if (!played || !out || length == 0)
        return false;
    svg.assign(out, length);
    // libwmf's SVG uses xlink:href for its pictures without declaring the namespace, which an
    // XML parser refuses.
    const size_t root = svg.find("<svg ");
    if (root == std::string::npos)
        return false;
    if (svg.find("xmlns:xlink") == std::string::npos)
        svg.insert(root + 5, "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
    return true;
}

struct HandleDelete {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceDelete {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDelete {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Draws an SVG stretched over a width x height picture filled with the background first.
bool draw_svg(const std::string& svg, int32_t width, int32_t height, uint32_t background, RgbaImage& picture,
              std::string& error)
{
    GError* failure = nullptr;
    std::unique_ptr<RsvgHandle, HandleDelete> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &failure));
    if (failure)
        g_error_free(failure);
    if (!handle) {
        error = "unreadable metafile";
        return false;
    }
    std::unique_ptr<cairo_surface_t, SurfaceDelete> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "out of memory";
        return false;
    }
    std::unique_ptr<cairo_t, CairoDelete> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), (background & 0xFF) / 255.0, (background >> 8 & 0xFF) / 255.0,
                         (background >> 16 & 0xFF) / 255.0);
    cairo_paint(cr.get());
    double w = 0, h = 0;
    RsvgRectangle viewport{0, 0, double(width), double(height)};
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h) && w > 0 && h > 0) {
        cairo_scale(cr.get(), width / w, height / h);
        viewport = {0, 0, w, h};
    }
    const bool drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &failure);
    if (failure)
        g_error_free(failure);
    if (!drawn) {
        error = "unreadable metafile";
        return false;
    }
    cairo_surface_flush(surface.get());
    if (!start_picture(picture, width, height, "metafile", error))
        return false;
    const uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Opaque everywhere (the background was painted first), so no premultiplication to undo.
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t argb = row[x];
            picture.pixels[size_t(y) * size_t(width) + size_t(x)] = {
                {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 255}};
        }
    }
    return true;
}
} // namespace

bool render_metafile(ByteSpan bytes, int32_t width, int32_t height, uint32_t background, RgbaImage& image,
                     std::string& error)
{
    if (!picture_size_ok(width, height) || width > kMaxMetafileSide || height > kMaxMetafileSide) {
        error = "no room to draw the metafile";
        return false;
    }
    const FileType type = guess_file_type(bytes);
    std::string svg;
    bool converted = false;
    if (type == FileType::Emf)
        converted = emf_records_hold(bytes) && emf_to_svg(bytes, width, height, svg);
    else if (type == FileType::Wmf)
        converted = wmf_records_hold(bytes) && wmf_to_svg(bytes, width, height, svg);
    else {
        error = "not a metafile";
        return false;
    }
    if (!converted) {
        error = type == FileType::Emf ? "bad EMF data" : "bad WMF data";
        return false;
    }
    RgbaImage drawn;
    if (!draw_svg(svg, width, height, background, drawn, error))
        return false;
    image = std::move(drawn);
    return true;
}
