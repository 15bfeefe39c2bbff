// BMP: our own reader. Every offset, palette index and run goes through the byte cursor or an
// explicit bound, so no file can reach outside its bytes or the picture.
#include <bit>

#include "imaging/lib/codecs.h"
#include "imaging/lib/writers.h"

namespace {
// Compression codes as stored in the info header; kAlphaBitfields adds a fourth mask, for alpha,
// to the three colour masks of kBitfields.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// Filled by read_header: height is kept as a magnitude with topDown holding its sign, and
// headerSize is enlarged when masks follow a 40-byte header, so paletteOffset lands after them.
struct BmpHeader {
    uint32_t dataOffset = 0, headerSize = 0, compression = kRgb, colours = 0;
    int64_t width = 0, height = 0;
    uint16_t bits = 0;
    bool topDown = false;
    int32_t xPerMetre = 0;
    uint32_t masks[4] = {};
    size_t paletteOffset = 0;
};

bool read_header(ByteSpan bytes, BmpHeader& h)
{
    // The cursor starts at byte 10, past the signature, file size and reserved words; a read past
    // the end clears c.ok, which read_header returns once instead of checking every field.
    ByteCursor c(bytes, 10);
    h.dataOffset = c.u32le();
    h.headerSize = c.u32le();
    // A 12-byte core header has 16-bit unsigned width and height and no compression, colour count
    // or resolution, so those keep their defaults (kRgb, 0, 0).
    if (h.headerSize == 12) {
        h.width = c.u16le();
        h.height = c.u16le();
        c.skip(2);
        h.bits = c.u16le();
    } else {
        h.width = c.i32le();
        const int32_t height = c.i32le();
        c.skip(2);
        h.bits = c.u16le();
        h.compression = c.u32le();
        c.skip(4);
        h.xPerMetre = c.i32le();
        c.skip(4);
        h.colours = c.u32le();
        c.skip(4);
        // A negative height marks rows stored top row first; negating in 64 bits keeps INT32_MIN
        // from overflowing.
        h.topDown = height < 0;
        h.height = height < 0 ? -int64_t(height) : height;
        // Masks follow a 40-byte header when the compression names them; larger headers hold them.
        const bool masksFollow = h.headerSize == 40 && (h.compression == kBitfields || h.compression == kAlphaBitfields);
        if (h.headerSize >= 52 || masksFollow) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = c.u32le();
            if (h.headerSize >= 56 || (masksFollow && h.compression == kAlphaBitfields))
                h.masks[3] = c.u32le();
        }
        // Counting the masks as header bytes moves the palette past them: a 40-byte header with
        // kBitfields becomes 52, so paletteOffset is 66.
        if (masksFollow)
            h.headerSize += h.compression == kAlphaBitfields ? 16 : 12;
    }
    h.paletteOffset = 14 + size_t(h.headerSize);
    return c.ok;
}

// One channel out of a bit-field pixel, scaled to 8 bits.
uint8_t field(uint32_t value, uint32_t mask)
{
    // A zero mask gives 0 for that channel, and spares countr_zero returning 32 and a zero
    // divisor.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const uint64_t top = (uint64_t(1) << std::popcount(mask)) - 1;
    // The field is scaled from its own width to 0-255: for mask 0x7C00 the shift is 10 and top is
    // 31, so a field of 31 gives 255 and a field of 16 gives 16 * 255 / 31 = 131.
    return uint8_t(((value & mask) >> shift) * 255 / top);
}

bool read_palette(ByteSpan bytes, const BmpHeader& h, std::vector<Rgba32Pixel>& palette, std::string& error)
{
    // Only called for 1, 4 or 8 bits, so most is 2, 16 or 256; a colour count of 0 means the full
    // palette.
    const uint32_t most = 1u << h.bits;
    const uint32_t count = h.colours == 0 ? most : h.colours;
    if (count > 256) {
        error = "bad BMP palette";
        return false;
    }
    // Core headers store 3-byte BGR entries, the others 4-byte BGRX; each is reordered to RGBA
    // with opaque alpha.
    const int entry = h.headerSize == 12 ? 3 : 4;
    ByteCursor c(bytes, h.paletteOffset);
    const uint8_t* p = c.take(uint64_t(count) * entry);
    if (!p) {
        error = "truncated BMP data";
        return false;
    }
    palette.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        palette[i] = {{p[i * entry + 2], p[i * entry + 1], p[i * entry], 255}};
    return true;
}

Rgba32Pixel* row_of(RgbaImage& image, const BmpHeader& h, int64_t fileRow)
{
    // Bottom-up files store the lowest picture row first, so file row 0 maps to image row height -
    // 1 unless topDown.
    const int64_t y = h.topDown ? fileRow : image.height - 1 - fileRow;
    return image.pixels.data() + size_t(y) * size_t(image.width);
}

bool decode_rle(ByteSpan bytes, const BmpHeader& h, const std::vector<Rgba32Pixel>& palette, RgbaImage& image, std::string& error)
{
    // Pixels the stream skips over or never reaches stay transparent black.
    for (Rgba32Pixel& p : image.pixels)
        p = {{0, 0, 0, 0}};
    const bool four = h.compression == kRle4;
    ByteCursor c(bytes, h.dataOffset);
    int64_t x = 0, row = 0;
    // put checks every index against the palette but writes only inside the picture; x still
    // advances, so pixels past the right edge are dropped rather than wrapped to the next row.
    const auto put = [&](uint32_t index) {
        if (index >= palette.size())
            return false;
        if (x < image.width && row < image.height)
            row_of(image, h, row)[x] = palette[index];
        ++x;
        return true;
    };
    while (row < image.height) {
        // Each step is a byte pair: a nonzero count repeats value; a zero count is an escape whose
        // value selects end of line (0), end of bitmap (1), a delta move (2), or an absolute run
        // of that many pixels.
        const uint8_t count = c.u8(), value = c.u8();
        if (!c.ok) {
            error = "truncated BMP data";
            return false;
        }
        bool inRange = true;
        if (count > 0) {
            for (int i = 0; i < count && inRange; ++i)
                inRange = put(four ? (i & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            // End of bitmap ends decoding early and returns success; rows not yet written stay
            // transparent.
            break;
        } else if (value == 2) {
            // The delta moves right and down by unsigned byte amounts; put ignores positions
            // outside the picture and the loop stops once row reaches the height.
            x += c.u8();
            row += c.u8();
        } else {
            // Absolute runs occupy an even number of bytes: an RLE4 run of 5 pixels needs 3 bytes
            // and reads 4, an RLE8 run of 3 reads 4.
            const uint64_t length = four ? (value + 1) / 2 : value;
            const uint8_t* run = c.take((length + 1) & ~uint64_t(1));
            if (!run) {
                error = "truncated BMP data";
                return false;
            }
            for (int i = 0; i < value && inRange; ++i)
                inRange = put(four ? (i & 1 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]);
        }
        if (!inRange) {
            error = "BMP palette index out of range";
            return false;
        }
    }
    return true;
}

bool decode_plain(ByteSpan bytes, const BmpHeader& h, const std::vector<Rgba32Pixel>& palette, RgbaImage& image, std::string& error)
{
    // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, so (72 + 31) / 32 * 4
    // = 12 bytes.
    const uint64_t stride = (uint64_t(image.width) * h.bits + 31) / 32 * 4;
    ByteCursor c(bytes, h.dataOffset);
    const uint8_t* data = c.take(stride * uint64_t(image.height));
    if (!data) {
        error = "truncated BMP data";
        return false;
    }
    uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    // Without bit fields, 16-bit pixels are 5-5-5 with no alpha, and 32-bit pixels are B, G, R, A
    // bytes read as one little-endian word.
    if (h.compression == kRgb && h.bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    if (h.compression == kRgb && h.bits == 32)
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
    bool anyAlpha = false;
    for (int64_t row = 0; row < image.height; ++row) {
        const uint8_t* in = data + stride * uint64_t(row);
        Rgba32Pixel* out = row_of(image, h, row);
        for (int64_t x = 0; x < image.width; ++x) {
            if (h.bits <= 8) {
                const int perByte = 8 / h.bits;
                // The leftmost pixel sits in the high bits of its byte: at 4 bits, x = 0 shifts by
                // 4 and x = 1 by 0; at 1 bit, x = 0 is bit 7.
                const uint32_t index = in[x / perByte] >> ((perByte - 1 - x % perByte) * h.bits) & ((1u << h.bits) - 1);
                if (index >= palette.size()) {
                    error = "BMP palette index out of range";
                    return false;
                }
                out[x] = palette[index];
            } else if (h.bits == 24) {
                out[x] = {{in[x * 3 + 2], in[x * 3 + 1], in[x * 3], 255}};
            } else {
                const uint32_t v = h.bits == 16 ? uint32_t(in[x * 2] | in[x * 2 + 1] << 8)
                                                : uint32_t(in[x * 4] | in[x * 4 + 1] << 8 | in[x * 4 + 2] << 16 | uint32_t(in[x * 4 + 3]) << 24);
                out[x] = {{field(v, masks[0]), field(v, masks[1]), field(v, masks[2]), masks[3] ? field(v, masks[3]) : uint8_t(255)}};
                // Tracked only on bit-field pixels, the only path where a masks[3] can be nonzero.
                anyAlpha = anyAlpha || out[x].c[3] != 0;
            }
        }
    }
    // Many writers leave the fourth byte 0: a picture whose alpha is 0 everywhere is opaque.
    if (masks[3] && !anyAlpha)
        for (Rgba32Pixel& p : image.pixels)
            p.c[3] = 255;
    return true;
}
} // namespace

bool decode_bmp(ByteSpan bytes, RgbaImage& image, std::string& error)
{
    BmpHeader h;
    if (!read_header(bytes, h)) {
        error = "truncated BMP data";
        return false;
    }
    // RLE8 also counts as paletted because it needs 8 bits; RLE4 needs 4.
    const bool paletted = h.bits == 1 || h.bits == 4 || h.bits == 8;
    const bool layoutOk = (h.compression == kRgb && (paletted || h.bits == 16 || h.bits == 24 || h.bits == 32)) ||
                          (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4) ||
                          ((h.compression == kBitfields || h.compression == kAlphaBitfields) && (h.bits == 16 || h.bits == 32));
    if (!layoutOk) {
        error = "unsupported BMP layout";
        return false;
    }
    if (!picture_size_ok(h.width, h.height)) {
        error = "bad BMP size";
        return false;
    }
    std::vector<Rgba32Pixel> palette;
    if (paletted && !read_palette(bytes, h, palette, error))
        return false;
    // Uncompressed rows must all be in the file before anything is allocated.
    if (h.compression != kRle8 && h.compression != kRle4 &&
        uint64_t(h.dataOffset) + (uint64_t(h.width) * h.bits + 31) / 32 * 4 * uint64_t(h.height) > bytes.size()) {
        error = "truncated BMP data";
        return false;
    }
    if (!start_picture(image, h.width, h.height, "BMP", error))
        return false;
    if (h.compression == kRle8 || h.compression == kRle4)
        return decode_rle(bytes, h, palette, image, error);
    return decode_plain(bytes, h, palette, image, error);
}

bool bmp_file_info(ByteSpan bytes, PictureInfo& info)
{
    BmpHeader h;
    if (!read_header(bytes, h))
        return false;
    // Only the header is read here, with no layout or size check, so the size is clamped to what
    // int32_t holds.
    info.width = int32_t(std::min<int64_t>(h.width, INT32_MAX));
    info.height = int32_t(std::min<int64_t>(h.height, INT32_MAX));
    // Only a positive horizontal resolution is reported; the vertical one is never read.
    if (h.xPerMetre > 0) {
        info.resolution = h.xPerMetre;
        info.unit = kPerMetre;
    }
    return true;
}

// 24-bit, bottom row first, rows padded to 4 bytes; the resolution in pixels per metre.
uint32_t dib_stride(int32_t width) { return (uint32_t(width) * 3 + 3) & ~3u; }

namespace {
// The 40-byte info header: size, width, height, one plane, bits, compression 0, pixel byte count,
// the same resolution both ways, and zero palette counts; a positive height declares bottom-up
// rows.
void put_info_header(std::vector<uint8_t>& out, int32_t width, int32_t height, uint16_t bits, uint32_t pixelBytes,
                     uint32_t pixelsPerMetre)
{
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        put_le32(out, v);
    put_le16(out, 1);
    put_le16(out, bits);
    for (uint32_t v : {0u, pixelBytes, pixelsPerMetre, pixelsPerMetre, 0u, 0u})
        put_le32(out, v);
}

// The file header and the info header of a BMP whose pixels take pixelBytes.
void put_bmp_headers(std::vector<uint8_t>& out, int32_t width, int32_t height, uint16_t bits, uint32_t pixelBytes,
                     uint32_t pixelsPerMetre)
{
    out.insert(out.end(), {'B', 'M'});
    // File size and pixel data offset both count the 14-byte file header plus the 40-byte info
    // header; no palette lies between.
    put_le32(out, 54 + pixelBytes);
    put_le32(out, 0);
    put_le32(out, 54);
    put_info_header(out, width, height, bits, pixelBytes, pixelsPerMetre);
}
} // namespace

void put_dib_info_header(std::vector<uint8_t>& out, int32_t width, int32_t height, uint32_t pixelsPerMetre)
{
    put_info_header(out, width, height, 24, dib_stride(width) * uint32_t(height), pixelsPerMetre);
}

// Each RGB row is reordered to BGR in scratch, sized to the padded stride so its pad bytes stay
// zero from assign and are written with every row.
void start_dib_rows(LineWriter& writer)
{
    writer.scratch.assign(dib_stride(writer.settings.width), 0);
    writer.put = [](LineWriter& w, const uint8_t* row, std::string& e) {
        for (int32_t x = 0; x < w.settings.width; ++x) {
            w.scratch[size_t(x) * 3] = row[x * 3 + 2];
            w.scratch[size_t(x) * 3 + 1] = row[x * 3 + 1];
            w.scratch[size_t(x) * 3 + 2] = row[x * 3];
        }
        return write_bytes(w.file, w.scratch.data(), w.scratch.size(), e);
    };
}

// put is set before the header is written; finish has nothing to add, since each row is already
// written padded.
bool start_bmp_writer(LineWriter& writer, std::string& error)
{
    const WriteSettings& s = writer.settings;
    std::vector<uint8_t> header;
    put_bmp_headers(header, s.width, s.height, 24, dib_stride(s.width) * uint32_t(s.height), dpi_to_pixels_per_metre(s.dpi));
    start_dib_rows(writer);
    writer.finish = [](LineWriter&, std::string&) { return true; };
    return write_bytes(writer.file, header.data(), header.size(), error);
}

bool encode_bmp32(const ImageView& image, std::vector<uint8_t>& out)
{
    // Rejected images leave out untouched; only 4-byte pixels are taken.
    if (!image.valid() || image.bytesPerPixel != 4 || int64_t(image.width) * image.height > kMaxReadPixels)
        return false;
    const uint32_t pixelBytes = uint32_t(image.width) * uint32_t(image.height) * 4;
    out.clear();
    out.reserve(54 + size_t(pixelBytes));
    put_bmp_headers(out, image.width, image.height, 32, pixelBytes, 0);
    out.resize(54 + size_t(pixelBytes));
    uint8_t* to = out.data() + 54;
    // Rows go out last row first to match the positive height in the header, and RGBA is reordered
    // to the BGRA bytes that decode_plain reads with its default 32-bit masks.
    for (int32_t y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, row += 4, to += 4) {
            to[0] = row[2];
            to[1] = row[1];
            to[2] = row[0];
            to[3] = row[3];
        }
    }
    return true;
}
