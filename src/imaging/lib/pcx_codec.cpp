// PCX: our own reader. Runs may cross the ends of lines, so a run is carried from one line to
// the next; nothing is written beyond a line.
#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {
struct PcxHeader {
    uint8_t encoding, bits, planes;
    int64_t width, height;
    uint16_t lineBytes;
    const uint8_t* egaPalette;
};

// Reads the packed lines one after another, from raw bytes or runs.
struct PcxLines {
    ByteCursor cursor;
    bool rle;
    uint8_t runValue = 0;
    uint32_t runLeft = 0;

    bool read(uint8_t* out, size_t count)
    {
        if (!rle)
            return cursor.copy(out, count);
        for (size_t i = 0; i < count; ++i) {
            if (runLeft == 0) {
                const uint8_t b = cursor.u8();
                if ((b & 0xC0) == 0xC0) {
                    runLeft = b & 0x3F;
                    runValue = cursor.u8();
                } else {
                    runLeft = 1;
                    runValue = b;
                }
                if (!cursor.ok)
                    return false;
                if (runLeft == 0) {
                    --i;
                    continue;
                }
            }
            out[i] = runValue;
            --runLeft;
        }
        return true;
    }
};

void palette_entry(const uint8_t* p, Rgba32Pixel& out) { out = {{p[0], p[1], p[2], 255}}; }
} // namespace

bool decode_pcx(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    ByteCursor c(bytes, 1);
    c.skip(1);
    PcxHeader h{};
    h.encoding = c.u8();
    h.bits = c.u8();
    const int64_t xMin = c.u16le(), yMin = c.u16le(), xMax = c.u16le(), yMax = c.u16le();
    c.seek(16);
    h.egaPalette = c.take(48);
    c.seek(65);
    h.planes = c.u8();
    h.lineBytes = c.u16le();
    if (!c.ok || !c.seek(128)) {
        error = "truncated PCX data";
        return false;
    }
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    const bool layoutOk = (h.planes == 1 && (h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8)) ||
                          (h.bits == 1 && h.planes == 4) || (h.bits == 8 && (h.planes == 3 || h.planes == 4));
    if (!layoutOk || h.encoding > 1) {
        error = "unsupported PCX layout";
        return false;
    }
    const uint64_t needed = (uint64_t(std::max<int64_t>(h.width, 0)) * h.bits + 7) / 8;
    if (!picture_size_ok(h.width, h.height) || h.lineBytes < needed || h.lineBytes > needed + 16) {
        error = "bad PCX size";
        return false;
    }
    const size_t lineBytes = size_t(h.lineBytes) * h.planes;
    // A run pair gives at most 63 bytes: a file too short for its size stops before allocating.
    const uint64_t total = uint64_t(lineBytes) * uint64_t(h.height);
    if (h.encoding == 0 ? !c.has(total) : c.remaining() < (total + 62) / 63) {
        error = "truncated PCX data";
        return false;
    }
    // Colours: 256-entry palette after a 0x0C marker at the end for 8-bit pictures (grey
    // without one), the header's 16 entries for the others, black and white for 1 bit.
    Rgba32Pixel palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {{uint8_t(i), uint8_t(i), uint8_t(i), 255}};
    if (h.bits == 8 && h.planes == 1 && bytes.size() >= 128 + 769 && bytes[bytes.size() - 769] == 0x0C)
        for (int i = 0; i < 256; ++i)
            palette_entry(bytes.data() + bytes.size() - 768 + i * 3, palette[i]);
    else if (h.bits == 1 && h.planes == 1)
        palette[1] = {{255, 255, 255, 255}};
    else if (h.planes == 4 || h.bits < 8)
        for (int i = 0; i < 16; ++i)
            palette_entry(h.egaPalette + i * 3, palette[i]);
    if (!start_picture(image, h.width, h.height, "PCX", error))
        return false;
    PcxLines lines{ByteCursor(bytes, 128), h.encoding == 1};
    std::vector<uint8_t> line(lineBytes);
    for (int64_t y = 0; y < h.height; ++y) {
        if (!lines.read(line.data(), line.size())) {
            error = "truncated PCX data";
            return false;
        }
        Rgba32Pixel* out = image.pixels.data() + size_t(y) * size_t(image.width);
        const uint8_t* plane[4] = {line.data(), line.data() + h.lineBytes, line.data() + 2 * h.lineBytes, line.data() + 3 * h.lineBytes};
        for (int64_t x = 0; x < h.width; ++x) {
            if (h.bits == 8 && h.planes >= 3) {
                out[x] = {{plane[0][x], plane[1][x], plane[2][x], h.planes == 4 ? plane[3][x] : uint8_t(255)}};
            } else if (h.planes == 4) {
                int index = 0;
                for (int p = 0; p < 4; ++p)
                    index |= (plane[p][x / 8] >> (7 - x % 8) & 1) << p;
                out[x] = palette[index];
            } else {
                const int perByte = 8 / h.bits;
                out[x] = palette[plane[0][x / perByte] >> ((perByte - 1 - x % perByte) * h.bits) & ((1 << h.bits) - 1)];
            }
        }
    }
    return true;
}

namespace {
// One plane of a line as runs: a byte below 0xC0 alone stands for itself, anything else is a
// count byte (0xC0 + 1..63) and the value.
void pack_pcx_plane(const uint8_t* row, int32_t stride, int32_t count, int32_t padded, std::vector<uint8_t>& out)
{
    int32_t x = 0;
    while (x < padded) {
        const uint8_t v = x < count ? row[int64_t(x) * stride] : 0;
        int32_t run = 1;
        while (x + run < padded && run < 63 && (x + run < count ? row[int64_t(x + run) * stride] : 0) == v)
            ++run;
        if (run > 1 || v >= 0xC0)
            out.push_back(uint8_t(0xC0 | run));
        out.push_back(v);
        x += run;
    }
}
} // namespace

// Version 5, 8 bits, three colour planes, run-length lines of an even byte count.
bool start_pcx_writer(LineWriter& writer, std::string& error)
{
    const WriteSettings& s = writer.settings;
    const uint32_t lineBytes = (uint32_t(s.width) + 1) & ~1u;
    const uint32_t dpi = s.dpi > 0 && s.dpi <= 65535 ? uint32_t(s.dpi) : 0;
    std::vector<uint8_t> header{0x0A, 5, 1, 8};
    for (uint32_t v : {0u, 0u, uint32_t(s.width - 1), uint32_t(s.height - 1), dpi, dpi})
        put_le16(header, v);
    header.resize(65, 0);
    header.push_back(3);
    put_le16(header, lineBytes);
    put_le16(header, 1);
    header.resize(128, 0);
    writer.put = [lineBytes](LineWriter& w, const uint8_t* row, std::string& e) {
        w.scratch.clear();
        for (int plane = 0; plane < 3; ++plane)
            pack_pcx_plane(row + plane, 3, w.settings.width, int32_t(lineBytes), w.scratch);
        return write_bytes(w.file, w.scratch.data(), w.scratch.size(), e);
    };
    writer.finish = [](LineWriter&, std::string&) { return true; };
    return write_bytes(writer.file, header.data(), header.size(), error);
}
