// TGA: our own reader. The header is validated by the type guess; here every run is held to
// the pixels that remain and every colour-map index to the map.
#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {
// The header fields kept for decoding; read_header skips the x and y origins.
struct TgaHeader {
    uint8_t idLength, mapType, imageType, mapBits, bits, descriptor;
    uint16_t mapFirst, mapLength, width, height;
};

// Reads the 18-byte header in file order; a short buffer shows up afterwards through c.ok.
TgaHeader read_header(ByteCursor& c)
{
    TgaHeader h{};
    h.idLength = c.u8();
    h.mapType = c.u8();
    h.imageType = c.u8();
    h.mapFirst = c.u16le();
    h.mapLength = c.u16le();
    h.mapBits = c.u8();
    c.skip(4);
    h.width = c.u16le();
    h.height = c.u16le();
    h.bits = c.u8();
    h.descriptor = c.u8();
    return h;
}

// One stored pixel: 8-bit grey, 16-bit grey + alpha, 15/16-bit 5-5-5 (top bit alpha when the
// descriptor counts an alpha bit), 24-bit BGR, 32-bit BGRA.
Rgba32Pixel colour(const uint8_t* p, int bits, bool grey, bool oneBitAlpha)
{
    if (grey)
        return bits == 8 ? Rgba32Pixel{{p[0], p[0], p[0], 255}} : Rgba32Pixel{{p[0], p[0], p[0], p[1]}};
    if (bits == 15 || bits == 16) {
        const unsigned v = p[0] | p[1] << 8;
        // Expands 5 bits to 8: 31 gives 255, 16 gives 16 × 255 / 31 = 131.
        const auto five = [](unsigned x) { return uint8_t((x & 31) * 255 / 31); };
        // A clear top bit makes the pixel transparent only when an alpha bit is declared;
        // otherwise it is opaque.
        return {{five(v >> 10), five(v >> 5), five(v), uint8_t(oneBitAlpha && !(v & 0x8000) ? 0 : 255)}};
    }
    return {{p[2], p[1], p[0], bits == 32 ? p[3] : uint8_t(255)}};
}
} // namespace

bool decode_tga(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    ByteCursor c(bytes);
    const TgaHeader h = read_header(c);
    const int base = h.imageType & 7;
    const bool rle = h.imageType & 8, mapped = base == 1, grey = base == 3;
    // The descriptor's low four bits count the alpha bits per pixel.
    const bool oneBitAlpha = (h.descriptor & 15) >= 1;
    // Colour pixels and map entries hold at least 15 bits; grey is 8 or 16 bits; indices 8.
    const auto colourBits = [](int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; };
    if (!c.ok || base < 1 || base > 3 || (mapped && h.bits != 8) || (h.mapType == 1 && !colourBits(h.mapBits)) ||
        (grey && h.bits != 8 && h.bits != 16) || (base == 2 && !colourBits(h.bits))) {
        error = "unsupported TGA layout";
        return false;
    }
    c.skip(h.idLength);
    std::vector<Rgba32Pixel> map;
    if (h.mapType == 1) {
        // Entries take whole bytes: 15 or 16 bits take 2, 24 take 3.
        const int entry = (h.mapBits + 7) / 8;
        const uint8_t* p = c.take(uint64_t(h.mapLength) * entry);
        if (!p) {
            error = "truncated TGA data";
            return false;
        }
        map.resize(h.mapLength);
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = colour(p + i * entry, h.mapBits, false, h.mapBits == 16);
    }
    const int pixelBytes = (h.bits + 7) / 8;
    const uint64_t count = uint64_t(h.width) * h.height;
    // Uncompressed data is checked whole before the picture is allocated; run-length data can only
    // be checked packet by packet.
    if (!rle && !c.has(count * pixelBytes)) {
        error = "truncated TGA data";
        return false;
    }
    if (!start_picture(image, h.width, h.height, "TGA", error))
        return false;
    const auto pixel = [&](const uint8_t* p, Rgba32Pixel& out) {
        if (!mapped) {
            out = colour(p, h.bits, grey, oneBitAlpha);
            return true;
        }
        // Indices count from mapFirst: with mapFirst 16 and 100 entries, 20 reads map[4], while 10
        // and 116 fail.
        if (p[0] < h.mapFirst || p[0] - h.mapFirst >= int(map.size()))
            return false;
        out = map[size_t(p[0] - h.mapFirst)];
        return true;
    };
    // Pixels are decoded in file order, then placed by the origin bits.
    std::vector<Rgba32Pixel>& file = image.pixels;
    bool anyAlpha = false;
    for (uint64_t i = 0; i < count;) {
        uint64_t run = 1;
        bool repeat = false;
        if (rle) {
            const uint8_t packet = c.u8();
            // The low seven bits hold the run length less one, so a packet carries 1 to 128
            // pixels; the top bit marks one pixel repeated rather than literal pixels.
            run = (packet & 127) + 1u;
            repeat = packet & 128;
            if (run > count - i) {
                error = "TGA run overruns the picture";
                return false;
            }
        }
        for (uint64_t k = 0; k < run; ++k, ++i) {
            // A repeat packet reads its pixel once, at k = 0; the others copy the pixel before.
            const uint8_t* p = repeat && k > 0 ? nullptr : c.take(pixelBytes);
            if (repeat && k > 0) {
                file[i] = file[i - 1];
                continue;
            }
            if (!p) {
                error = "truncated TGA data";
                return false;
            }
            if (!pixel(p, file[i])) {
                error = "TGA colour index out of range";
                return false;
            }
            anyAlpha = anyAlpha || file[i].c[3] != 0;
        }
    }
    // A file whose alpha is zero throughout is read as having no alpha, so every pixel becomes
    // opaque.
    if (!anyAlpha)
        for (Rgba32Pixel& p : file)
            p.c[3] = 255;
    const bool rightToLeft = h.descriptor & 0x10, topDown = h.descriptor & 0x20;
    const size_t w = h.width;
    if (!topDown)
        for (size_t y = 0; y < h.height / 2u; ++y)
            std::swap_ranges(file.begin() + y * w, file.begin() + (y + 1) * w, file.begin() + (h.height - 1 - y) * w);
    if (rightToLeft)
        for (size_t y = 0; y < h.height; ++y)
            std::reverse(file.begin() + y * w, file.begin() + (y + 1) * w);
    return true;
}

// Uncompressed true colour, 24 or 32 bits, top-left origin so rows go from the top.
bool start_tga_writer(LineWriter& writer, std::string& error)
{
    const WriteSettings& s = writer.settings;
    const bool alpha = s.bytesPerPixel == 4;
    // No image ID, no colour map, image type 2 (uncompressed true colour), then a zero colour-map
    // spec and origin; width and height follow.
    std::vector<uint8_t> header{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_le16(header, uint32_t(s.width));
    put_le16(header, uint32_t(s.height));
    header.push_back(alpha ? 32 : 24);
    // 0x20 puts the origin at the top left; 0x28 also counts eight alpha bits.
    header.push_back(alpha ? 0x28 : 0x20);
    writer.scratch.assign(size_t(s.width) * s.bytesPerPixel, 0);
    writer.put = [](LineWriter& w, const uint8_t* row, std::string& e) {
        const int32_t bpp = w.settings.bytesPerPixel;
        // Reorders each RGB pixel into the BGR the file stores, alpha kept last.
        for (size_t i = 0; i < w.scratch.size(); i += size_t(bpp)) {
            w.scratch[i] = row[i + 2];
            w.scratch[i + 1] = row[i + 1];
            w.scratch[i + 2] = row[i];
            if (bpp == 4)
                w.scratch[i + 3] = row[i + 3];
        }
        return write_bytes(w.file, w.scratch.data(), w.scratch.size(), e);
    };
    // Nothing follows the last row, so finishing writes nothing.
    writer.finish = [](LineWriter&, std::string&) { return true; };
    return write_bytes(writer.file, header.data(), header.size(), error);
}
