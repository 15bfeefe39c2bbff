// PSD: our own reader of the composite picture (8- or 16-bit grey, RGB or CMYK, raw or
// PackBits). Large-document files and other modes are refused by name.
#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {
enum : uint16_t { kGrey = 1, kRgb = 3, kCmyk = 4 };

// pixelsPerInch stays 0 unless a resolution resource is found.
struct PsdHeader {
    uint16_t version, channels, depth, mode;
    uint32_t height, width;
    double pixelsPerInch = 0;
};

// The header and the sections before the pixels; the cursor is left at the image data.
bool read_sections(ByteCursor& c, PsdHeader& h, std::string& error)
{
    c.skip(4);
    h.version = c.u16be();
    // The six bytes after the version are reserved.
    c.skip(6);
    h.channels = c.u16be();
    h.height = c.u32be();
    h.width = c.u32be();
    h.depth = c.u16be();
    h.mode = c.u16be();
    c.skip(c.u32be());
    const uint32_t resourceLength = c.u32be();
    const size_t resourceEnd = c.pos + resourceLength;
    // A second cursor over the resource section alone, cut at the section's end or the data's end,
    // whichever comes first. c jumps over the whole section on its own.
    ByteCursor r(c.data.first(std::min(resourceEnd, c.size())), c.pos);
    c.skip(resourceLength);
    // Twelve bytes is the least a resource can take: signature, id, a two-byte empty name and the
    // size. Any other signature ends the walk without failing the read.
    while (r.remaining() >= 12) {
        if (r.u32be() != 0x3842494D) // "8BIM"
            break;
        const uint16_t id = r.u16be();
        // A Pascal name, its length byte included, padded to an even size.
        const uint8_t nameLength = r.u8();
        // Length 0 skips 1 pad byte (2 bytes in all); length 3 skips 3 (4 in all).
        r.skip((nameLength + 2u) / 2 * 2 - 1);
        const uint32_t size = r.u32be();
        const size_t next = r.pos + size + (size & 1);
        // Resolution info: the horizontal value is always pixels per inch in 16.16 fixed point;
        // the unit beside it only says how the file is shown.
        if (id == 0x03ED && size >= 4)
            h.pixelsPerInch = ByteCursor(r.data, r.pos).u32be() / 65536.0;
        // The resolution is read through a separate cursor, so r still sits at the data start. A
        // failed seek ends the walk, keeping what was found.
        if (!r.seek(next))
            break;
    }
    // Skips the layer and mask section; the composite image data follows.
    c.skip(c.u32be());
    // The cursor's ok flag is checked once, after all the reads above, before any field is used.
    if (!c.ok) {
        error = "truncated PSD data";
        return false;
    }
    if (h.version == 2) {
        error = "large-document (PSB) files are not supported";
        return false;
    }
    if (h.version != 1 || h.channels < 1 || h.channels > 56) {
        error = "bad PSD header";
        return false;
    }
    if (h.depth != 8 && h.depth != 16) {
        error = "unsupported PSD depth";
        return false;
    }
    if (h.mode != kGrey && h.mode != kRgb && h.mode != kCmyk) {
        error = "unsupported PSD colour mode";
        return false;
    }
    return true;
}

// One PackBits row of exactly `out.size()` bytes from `in`.
bool unpack_row(ByteCursor in, std::span<uint8_t> out)
{
    // `in` is taken by value, so the caller's cursor does not move; bytes left once the row is
    // full are ignored.
    size_t n = 0;
    while (n < out.size()) {
        const int8_t code = int8_t(in.u8());
        if (!in.ok)
            return false;
        if (code == -128)
            continue;
        // A code from 0 to 127 copies code + 1 literal bytes; a code from -1 to -127 repeats the
        // next byte 1 - code times (-3 gives 4 copies).
        const size_t count = code >= 0 ? size_t(code) + 1 : size_t(1 - code);
        // A run that would overrun the row fails it rather than being cut short.
        if (count > out.size() - n)
            return false;
        if (code >= 0) {
            if (!in.copy(out.data() + n, count))
                return false;
        } else {
            const uint8_t v = in.u8();
            if (!in.ok)
                return false;
            std::fill_n(out.data() + n, count, v);
        }
        n += count;
    }
    return true;
}
} // namespace

bool decode_psd(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    ByteCursor c(bytes);
    PsdHeader h{};
    if (!read_sections(c, h, error))
        return false;
    const int colours = h.mode == kGrey ? 1 : h.mode == kRgb ? 3 : 4;
    if (h.channels < colours) {
        error = "bad PSD header";
        return false;
    }
    // Only the first channel past the colours is read, as alpha; any further channels are not
    // read.
    const bool alpha = h.channels > colours;
    const int used = colours + (alpha ? 1 : 0);
    const uint16_t compression = c.u16be();
    if (!c.ok || compression > 1) {
        error = compression > 1 ? "unsupported PSD compression" : "truncated PSD data";
        return false;
    }
    if (!picture_size_ok(h.width, h.height)) {
        error = "bad PSD size";
        return false;
    }
    const size_t bytesPerSample = h.depth / 8;
    const size_t rowBytes = size_t(h.width) * bytesPerSample;
    // The PackBits count table has one entry for each row of every channel, used or not.
    const uint64_t rows = uint64_t(h.channels) * h.height;
    const uint8_t* counts = nullptr;
    // A PackBits row needs at least two bytes for every 128 it gives.
    const uint64_t leastPacked = uint64_t(used) * h.height * ((rowBytes + 127) / 128) * 2;
    // Raw data for all used planes is checked before any pixel is written. For PackBits, the count
    // table is taken and a lower bound on the packed data is checked.
    if (compression == 0 ? !c.has(uint64_t(used) * h.height * rowBytes)
                         : !(counts = c.take(rows * 2)) || !c.has(leastPacked)) {
        error = "truncated PSD data";
        return false;
    }
    if (!start_picture(image, h.width, h.height, "PSD", error))
        return false;
    std::vector<uint8_t> row(rowBytes), black(h.mode == kCmyk ? image.pixels.size() : 0);
    // Packed rows follow one another in table order, channel by channel, so the offset only moves
    // forward by each row's count.
    uint64_t packedOffset = c.pos;
    for (int ch = 0; ch < used; ++ch) {
        for (uint32_t y = 0; y < h.height; ++y) {
            const uint8_t* samples;
            if (compression == 0) {
                samples = c.take(rowBytes);
            } else {
                const size_t index = (size_t(ch) * h.height + y) * 2;
                const uint32_t length = uint32_t(counts[index]) << 8 | counts[index + 1];
                // Each row decodes from a cursor bounded by its own count, so it cannot read into
                // the next row.
                if (packedOffset + length > bytes.size() ||
                    !unpack_row(ByteCursor(bytes.first(size_t(packedOffset + length)), size_t(packedOffset)), row)) {
                    error = "bad PSD run data";
                    return false;
                }
                packedOffset += length;
                samples = row.data();
            }
            // The K plane is held apart until the loop ends, because it scales the other three
            // inks.
            if (h.mode == kCmyk && ch == 3) {
                for (uint32_t x = 0; x < h.width; ++x)
                    black[size_t(y) * h.width + x] = samples[x * bytesPerSample];
                continue;
            }
            Rgba32Pixel* out = image.pixels.data() + size_t(y) * h.width;
            // Colour channel i goes to byte i and alpha to byte 3. Of a 16-bit sample, only the
            // first byte, the big-endian high byte, is kept.
            const int target = ch < colours ? ch : 3;
            for (uint32_t x = 0; x < h.width; ++x)
                out[x].c[target] = samples[x * bytesPerSample];
        }
    }
    // CMYK scales each of the first three bytes by K / 255, rounded: 200 with K 128 gives (25600 +
    // 127) / 255 = 100.
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        Rgba32Pixel& p = image.pixels[i];
        if (h.mode == kGrey) {
            p.c[1] = p.c[2] = p.c[0];
        } else if (h.mode == kCmyk) {
            // Inks are stored as 255 - amount.
            for (int k = 0; k < 3; ++k)
                p.c[k] = uint8_t((p.c[k] * unsigned(black[i]) + 127) / 255);
        }
    }
    return true;
}

bool psd_file_info(ByteSpan bytes, PictureInfo& info)
{
    ByteCursor c(bytes);
    PsdHeader h{};
    std::string error;
    if (!read_sections(c, h, error))
        return false;
    // Sizes above INT32_MAX are clamped, not refused. Only the sections are read; compression and
    // pixels are not checked.
    info.width = int32_t(std::min<uint32_t>(h.width, INT32_MAX));
    info.height = int32_t(std::min<uint32_t>(h.height, INT32_MAX));
    if (h.pixelsPerInch > 0) {
        info.resolution = h.pixelsPerInch;
        info.unit = kPerInch;
    }
    return true;
}

// RGB (and alpha) planes, uncompressed: each row's samples go straight to their place in the
// planes, so nothing beyond one row is held. The resolution block stores pixels per inch.
bool start_psd_writer(LineWriter& writer, std::string& error)
{
    const WriteSettings& s = writer.settings;
    std::vector<uint8_t> header{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    // Channel count equals bytes per pixel, followed by 8-bit depth, RGB mode and an empty colour
    // mode section.
    put_be16(header, uint32_t(s.bytesPerPixel));
    put_be32(header, uint32_t(s.height));
    put_be32(header, uint32_t(s.width));
    put_be16(header, 8);
    put_be16(header, kRgb);
    put_be32(header, 0);
    // Outside 1 to 32767 dpi, the resource section is left empty.
    if (s.dpi > 0 && s.dpi <= 32767) {
        // The 28 bytes are signature 4, id 2, empty name padded to 2, size 4, and 16 of data.
        put_be32(header, 28);
        header.insert(header.end(), {'8', 'B', 'I', 'M'});
        put_be16(header, 0x03ED);
        put_be16(header, 0);
        put_be32(header, 16);
        // Horizontal, then vertical: a 16.16 resolution, unit 1 and display unit 1.
        for (int axis = 0; axis < 2; ++axis) {
            put_be32(header, uint32_t(s.dpi) << 16);
            put_be16(header, 1);
            put_be16(header, 1);
        }
    } else {
        put_be32(header, 0);
    }
    // An empty layer and mask section, then compression 0 (raw); the planes start at base.
    put_be32(header, 0);
    put_be16(header, 0);
    const long base = long(header.size());
    writer.scratch.assign(size_t(s.width), 0);
    writer.put = [base](LineWriter& w, const uint8_t* row, std::string& e) {
        const WriteSettings& ws = w.settings;
        for (int32_t ch = 0; ch < ws.bytesPerPixel; ++ch) {
            for (int32_t x = 0; x < ws.width; ++x)
                w.scratch[size_t(x)] = row[int64_t(x) * ws.bytesPerPixel + ch];
            // Planes lie one after another, each height × width bytes. For example, width 10,
            // height 5, channel 1, row 2 starts at base + (5 + 2) × 10 = base + 70.
            const off_t at = off_t(base) + (off_t(ch) * ws.height + w.rowsWritten) * ws.width;
            if (fseeko(w.file, at, SEEK_SET) != 0 || !write_bytes(w.file, w.scratch.data(), w.scratch.size(), e)) {
                e = "write failed";
                return false;
            }
        }
        return true;
    };
    // Nothing is left to do at the end, because every byte was written at its final place.
    writer.finish = [](LineWriter&, std::string&) { return true; };
    return write_bytes(writer.file, header.data(), header.size(), error);
}
