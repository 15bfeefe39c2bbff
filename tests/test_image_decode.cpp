// Our readers: each format round-trips a small asymmetric picture written by ImageMagick (a
// second, independent codec), and hostile files fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/lib/codecs.h"
#include "imaging/lib/decode.h"
#include "imaging/lib/magick_wand.h"

namespace {

// 7 x 5, no two rows or columns alike, a few colours (so palette formats keep them exactly),
// alpha 0, 128 and 255.
RgbaImage sample_picture(bool alpha)
{
    RgbaImage p;
    p.width = 7;
    p.height = 5;
    static constexpr uint8_t kColours[6][3] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {250, 250, 250}, {30, 30, 30}, {200, 120, 40}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The (x > y) term splits the picture along its diagonal so no row or column repeats
            // another: (1, 0) takes colour 4, (0, 1) colour 2.
            const auto& c = kColours[(x * 3 + y * 2 + (x > y)) % 6];
            // Only pixel (0, 0) is clear and the last column's bottom two rows are half; opaque
            // pictures are 255 throughout.
            const uint8_t a = !alpha ? 255 : x == 0 && y == 0 ? 0 : x == 6 && y > 2 ? 128 : 255;
            p.pixels.push_back({{c[0], c[1], c[2], a}});
        }
    return p;
}

struct Encoding {
    const char* name;
    const char* format;
    CompressionType compression;
    bool alpha;
    int depth;       // 16: the picture goes in at 16 bits with low bytes unlike the high ones
    int tolerance;   // lossy formats
    size_t tail;     // trailing bytes a reader may stop before (end chunk, trailer, footer, tag values)
    ColorspaceType space;
};

std::vector<uint8_t> encode(const RgbaImage& picture, const Encoding& e)
{
    WandPtr wand = new_wand();
    bool ok;
    // Each 8-bit value c becomes c << 8 | (255 - c): 200 gives 0xC837, so a reader keeping the
    // high byte gets 200 back and one taking the low byte gets 55.
    if (e.depth == 16) {
        std::vector<uint16_t> wide;
        for (const Rgba32Pixel& p : picture.pixels)
            for (uint8_t c : p.c)
                wide.push_back(uint16_t(c << 8 | (255 - c)));
        // Four 16-bit channels, 8 bytes per pixel.
        ok = constitute_rgba(wand.get(), packed_image(wide.data(), picture.width, picture.height, 8));
        MagickSetImageDepth(wand.get(), 16);
    } else {
        ok = constitute_rgba(wand.get(), packed_image(const_cast<Rgba32Pixel*>(picture.pixels.data()), picture.width, picture.height, 4));
    }
    EXPECT_TRUE(ok);
    // Opaque cases drop the alpha channel, so the writer stores colour only.
    if (!e.alpha)
        MagickSetImageAlphaChannel(wand.get(), DeactivateAlphaChannel);
    // CMYK cases convert before the format is set and the file written.
    if (e.space != sRGBColorspace)
        MagickTransformImageColorspace(wand.get(), e.space);
    MagickSetImageFormat(wand.get(), e.format);
    // Without it ImageMagick writes TGA rows top first yet marks them bottom first.
    MagickSetImageOrientation(wand.get(), TopLeftOrientation);
    MagickSetImageCompression(wand.get(), e.compression);
    // Highest quality for JPEG data, in JPEG and TIFF files alike; the cases still allow 40 per
    // channel.
    if (e.compression == JPEGCompression)
        MagickSetImageCompressionQuality(wand.get(), 100);
    size_t length = 0;
    // The blob is copied into the vector and then released with ImageMagick's own call.
    unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
    std::vector<uint8_t> bytes(blob, blob + length);
    MagickRelinquishMemory(blob);
    return bytes;
}

// tail lets the cut test skip endings a reader may not need: PNG's 12-byte IEND chunk, TGA's
// 26-byte footer, GIF's one-byte trailer and 80 bytes of TIFF tag values.
const Encoding kEncodings[] = {
    {"png", "PNG", UndefinedCompression, true, 8, 0, 12, sRGBColorspace},
    {"png16", "PNG", UndefinedCompression, true, 16, 0, 12, sRGBColorspace},
    {"png_opaque", "PNG24", UndefinedCompression, false, 8, 0, 12, sRGBColorspace},
    {"jpeg", "JPEG", JPEGCompression, false, 8, 40, 0, sRGBColorspace},
    {"tiff", "TIFF", NoCompression, true, 8, 0, 80, sRGBColorspace},
    {"tiff16_lzw", "TIFF", LZWCompression, true, 16, 0, 80, sRGBColorspace},
    {"tiff_opaque_zip", "TIFF", ZipCompression, false, 8, 0, 80, sRGBColorspace},
    {"tiff_jpeg_ycbcr", "TIFF", JPEGCompression, false, 8, 40, 80, sRGBColorspace},
    {"tiff_cmyk", "TIFF", NoCompression, false, 8, 0, 80, CMYKColorspace},
    {"jpeg_cmyk", "JPEG", JPEGCompression, false, 8, 40, 0, CMYKColorspace},
    {"gif", "GIF", UndefinedCompression, false, 8, 0, 1, sRGBColorspace},
    {"bmp24", "BMP3", NoCompression, false, 8, 0, 0, sRGBColorspace},
    {"bmp32", "BMP", NoCompression, true, 8, 0, 0, sRGBColorspace},
    {"tga", "TGA", NoCompression, true, 8, 0, 26, sRGBColorspace},
    {"tga_rle", "TGA", RLECompression, true, 8, 0, 26, sRGBColorspace},
    {"tga_opaque", "TGA", NoCompression, false, 8, 0, 26, sRGBColorspace},
    {"pcx", "PCX", RLECompression, true, 8, 0, 0, sRGBColorspace},
    {"pcx_opaque", "PCX", RLECompression, false, 8, 0, 0, sRGBColorspace},
    {"psd_rle", "PSD", RLECompression, true, 8, 0, 0, sRGBColorspace},
    {"psd_raw", "PSD", NoCompression, false, 8, 0, 0, sRGBColorspace},
    {"psd16", "PSD", RLECompression, true, 16, 0, 0, sRGBColorspace},
};

class DecodeRoundTrip : public ::testing::TestWithParam<Encoding> {};

TEST_P(DecodeRoundTrip, GivesThePictureBackUpright)
{
    const Encoding& e = GetParam();
    const RgbaImage picture = sample_picture(e.alpha);
    const std::vector<uint8_t> file = encode(picture, e);
    RgbaImage decoded;
    std::string error;
    ASSERT_TRUE(decode_image(file, decoded, error)) << error;
    ASSERT_EQ(decoded.width, picture.width);
    ASSERT_EQ(decoded.height, picture.height);
    // Pixels are compared in order, so a reader that flipped rows would fail even at the right
    // size.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(decoded.pixels[i].c[c], picture.pixels[i].c[c], e.tolerance) << "pixel " << i << " channel " << c;
}

// Every cut before the end of the picture's data fails; none reads outside the bytes (ASan).
TEST_P(DecodeRoundTrip, EveryCutFileFails)
{
    const Encoding& e = GetParam();
    const std::vector<uint8_t> file = encode(sample_picture(e.alpha), e);
    // Every length from 0 up to the file's size less tail, less one: a PNG of N bytes is cut at 0
    // through N - 13.
    for (size_t length = 0; length + e.tail < file.size(); ++length) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + length);
        RgbaImage decoded;
        // A sentinel width that a failing decode must leave unchanged.
        decoded.width = -1;
        std::string error;
        ASSERT_FALSE(decode_image(cut, decoded, error)) << "cut at " << length << " of " << file.size();
        EXPECT_EQ(decoded.width, -1);
        EXPECT_FALSE(error.empty());
    }
}

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeRoundTrip, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

// Little byte builders for hand-made headers.
struct Bytes {
    std::vector<uint8_t> b;
    // Each builder appends and returns *this so calls chain; le ones write the low byte first, be
    // ones the high byte.
    Bytes& u8(unsigned v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& le16(unsigned v) { return u8(v & 255).u8(v >> 8 & 255); }
    Bytes& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes& be16(unsigned v) { return u8(v >> 8 & 255).u8(v & 255); }
    Bytes& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes& text(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); return *this; }
    Bytes& fill(size_t n, uint8_t v) { b.insert(b.end(), n, v); return *this; }
};

// A BMP with a 40-byte header; `palette` entries follow, then `pixels`.
Bytes bmp(int32_t width, int32_t height, int bits, uint32_t compression, uint32_t colours, const std::vector<uint8_t>& pixels)
{
    Bytes f;
    // Pixels start after the 14-byte file header, the 40-byte header and 4 bytes per palette
    // entry: 2 colours put them at 62.
    const uint32_t offset = 54 + colours * 4;
    // File size, reserved field, pixel offset.
    f.text("BM").le32(offset + uint32_t(pixels.size())).le32(0).le32(offset);
    // Header size, width, height, one plane, bits per pixel, compression and an image size of 0.
    f.le32(40).le32(uint32_t(width)).le32(uint32_t(height)).le16(1).le16(bits).le32(compression).le32(0);
    // 3780 pixels per metre each way, the number of palette colours, and 0 important colours.
    f.le32(3780).le32(3780).le32(colours).le32(0);
    for (uint32_t i = 0; i < colours; ++i)
        f.le32(i * 0x101010u);
    f.b.insert(f.b.end(), pixels.begin(), pixels.end());
    return f;
}

Bytes tga(int type, int width, int height, int bits, int mapLength, const std::vector<uint8_t>& rest)
{
    Bytes f;
    // ID length 0, a colour map only if mapLength is set, the image type, first map index 0, map
    // length and 24-bit map entries.
    f.u8(0).u8(mapLength ? 1 : 0).u8(type).le16(0).le16(mapLength).u8(mapLength ? 24 : 0);
    // Origin (0, 0), size, bits per pixel and descriptor 0x20, which marks rows as stored top
    // first.
    f.le32(0).le16(width).le16(height).u8(bits).u8(0x20);
    // Each map entry is three bytes of 90.
    f.fill(size_t(mapLength) * 3, 90);
    f.b.insert(f.b.end(), rest.begin(), rest.end());
    return f;
}

Bytes psd(uint16_t version, uint32_t width, uint32_t height, uint16_t depth, uint16_t mode, uint16_t compression,
          const std::vector<uint8_t>& data)
{
    Bytes f;
    // Signature, version, six reserved bytes, three channels, then height before width, depth and
    // colour mode.
    f.text("8BPS").be16(version).fill(6, 0).be16(3).be32(height).be32(width).be16(depth).be16(mode);
    // Empty colour-mode, resource and layer sections, then the compression method.
    f.be32(0).be32(0).be32(0).be16(compression);
    f.b.insert(f.b.end(), data.begin(), data.end());
    return f;
}

Bytes pcx(int width, int height, int lineBytes, const std::vector<uint8_t>& data)
{
    Bytes f;
    // Maker 10, version 5, run-length encoding, 8 bits, the box as inclusive corners, 72 by 72
    // dots per inch and a blank 16-colour palette.
    f.u8(10).u8(5).u8(1).u8(8).le16(0).le16(0).le16(width - 1).le16(height - 1).le16(72).le16(72).fill(48, 0);
    // Reserved byte, three colour planes, bytes per line in each plane, then padding to 128 bytes.
    f.u8(0).u8(3).le16(lineBytes).fill(60, 0);
    f.b.insert(f.b.end(), data.begin(), data.end());
    return f;
}

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(DecodeBadFiles, FailWithAReasonAndLeaveThePictureAlone)
{
    // Each file fails for one reason in its bytes: bmp_short_rows holds 47 of the 48 bytes four
    // rows of 4 pixels need, bmp_rle_truncated_literal asks for 6 literal bytes with 2 left,
    // tga_rle_overrun repeats 6 pixels into a 4-pixel image, psd_raw_short gives 11 of 12 bytes,
    // and psd_rle_short_for_its_size holds only the row-length table, 16384 rows times 3 channels
    // times 2 bytes.
    const std::vector<BadFile> files = {
        {"bmp_huge", bmp(100000, 100000, 24, 0, 0, std::vector<uint8_t>(64, 1)).b},
        {"bmp_area", bmp(65535, 65535, 8, 0, 2, std::vector<uint8_t>(64, 0)).b},
        {"bmp_most_negative_height", bmp(2, INT32_MIN, 24, 0, 0, std::vector<uint8_t>(64, 1)).b},
        {"bmp_short_rows", bmp(4, 4, 24, 0, 0, std::vector<uint8_t>(47, 1)).b},
        {"bmp_palette_index", bmp(4, 1, 8, 0, 2, {0, 1, 5, 0}).b},
        {"bmp_rle_palette_index", bmp(4, 1, 8, 1, 2, {4, 7, 0, 1}).b},
        {"bmp_rle_truncated_literal", bmp(8, 1, 8, 1, 2, {0, 6, 1, 1}).b},
        {"bmp_jpeg_inside", bmp(4, 4, 0, 4, 0, std::vector<uint8_t>(64, 1)).b},
        {"tga_rle_overrun", tga(10, 2, 2, 24, 0, {0x85, 1, 2, 3}).b},
        {"tga_map_index", tga(1, 2, 1, 8, 4, {1, 9}).b},
        {"tga_truncated_rle", tga(10, 2, 2, 24, 0, {0x01, 1, 2, 3}).b},
        {"psd_large_document", psd(2, 2, 2, 8, 3, 0, std::vector<uint8_t>(12, 0)).b},
        {"psd_huge", psd(1, 70000, 70000, 8, 3, 0, std::vector<uint8_t>(12, 0)).b},
        {"psd_lab", psd(1, 2, 2, 8, 9, 0, std::vector<uint8_t>(12, 0)).b},
        {"psd_raw_short", psd(1, 2, 2, 8, 3, 0, std::vector<uint8_t>(11, 0)).b},
        // Each of the six rows says 2 bytes, but the first run repeats 5 into a 2-byte row.
        {"psd_run_overrun", psd(1, 2, 1, 8, 3, 1, {0, 2, 0, 2, 0, 2, 0xFC, 1, 0xFF, 1, 0xFF, 1}).b},
        {"psd_run_past_count", psd(1, 2, 1, 8, 3, 1, {0, 1, 0, 2, 0, 2, 0xFF, 1, 0xFF, 1, 0xFF, 1}).b},
        {"pcx_huge", pcx(65535, 65535, 65535, std::vector<uint8_t>(64, 1)).b},
        {"pcx_line_too_short", pcx(8, 1, 4, std::vector<uint8_t>(64, 1)).b},
        {"pcx_rle_short_for_its_size", pcx(16384, 16384, 16384, std::vector<uint8_t>(64, 1)).b},
        {"psd_rle_short_for_its_size", psd(1, 16384, 16384, 8, 3, 1, std::vector<uint8_t>(16384 * 6, 0)).b},
        {"png_only_signature", Bytes().text("\x89PNG\r\n\x1a\n").b},
        {"gif_only_header", Bytes().text("GIF89a").le16(1).le16(1).u8(0x80).u8(0).u8(0).fill(6, 0).b},
        {"unknown", Bytes().text("hello, this is not a picture at all").b},
        {"empty", {}},
    };
    // Width 3 is a sentinel: a failed decode must leave it and the empty pixel list as they were.
    for (const BadFile& f : files) {
        RgbaImage picture;
        picture.width = 3;
        std::string error;
        EXPECT_FALSE(decode_image(f.bytes, picture, error)) << f.name;
        EXPECT_FALSE(error.empty()) << f.name;
        EXPECT_EQ(picture.width, 3) << f.name;
        EXPECT_TRUE(picture.pixels.empty()) << f.name;
    }
}

// TGA has no magic, so its reader is also fed straight: layouts whose pixels or map entries are
// too small for the colour they claim are refused before a pixel is read.
TEST(DecodeBadFiles, TgaLayoutsTooSmallForTheirColours)
{
    Bytes mapOf8Bits;
    // A colour-mapped 2 x 1 TGA whose two map entries are a single byte each, followed by two map
    // bytes of 7 and two indices of 0.
    mapOf8Bits.u8(0).u8(1).u8(1).le16(0).le16(2).u8(8).le32(0).le16(2).le16(1).u8(8).u8(0x20).fill(2, 7).fill(2, 0);
    const std::vector<BadFile> files = {
        {"truecolour_8_bits", tga(2, 2, 1, 8, 0, {1, 2}).b},
        {"truecolour_8_bits_rle", tga(10, 2, 2, 8, 0, {0x83, 1}).b},
        {"grey_15_bits", tga(3, 1, 1, 15, 0, {1, 2}).b},
        {"map_entries_of_8_bits", mapOf8Bits.b},
    };
    for (const BadFile& f : files) {
        RgbaImage picture;
        std::string error;
        EXPECT_FALSE(decode_tga(f.bytes, picture, error)) << f.name;
        EXPECT_FALSE(error.empty()) << f.name;
    }
}

TEST(DecodeBadFiles, ReasonsNameTheFault)
{
    RgbaImage picture;
    std::string error;
    // The same error string is reused; each failing call is expected to overwrite it with its own
    // reason.
    decode_image(psd(2, 2, 2, 8, 3, 0, std::vector<uint8_t>(12, 0)).b, picture, error);
    EXPECT_EQ(error, "large-document (PSB) files are not supported");
    decode_image(bmp(4, 1, 8, 0, 2, {0, 1, 5, 0}).b, picture, error);
    EXPECT_EQ(error, "BMP palette index out of range");
    std::vector<uint8_t> png = encode(sample_picture(false), kEncodings[0]);
    // Half of a valid PNG.
    png.resize(png.size() / 2);
    decode_image(png, picture, error);
    EXPECT_EQ(error, "truncated PNG data");
}

TEST(DecodeOwnReaders, LayoutsTheWritersRarelyMake)
{
    // 32-bit BMP whose fourth bytes are all 0: opaque. Rows bottom first.
    RgbaImage p;
    std::string error;
    // Rows bottom first, so the file's second pixel (blue 4, green 5, red 6) is the top one; with
    // every fourth byte 0 the reader makes it opaque.
    ASSERT_TRUE(decode_image(bmp(1, 2, 32, 0, 0, {1, 2, 3, 0, 4, 5, 6, 0}).b, p, error)) << error;
    EXPECT_EQ(p.pixels[0].c[0], 6);
    EXPECT_EQ(p.pixels[1].c[2], 1);
    EXPECT_EQ(p.pixels[0].c[3], 255);
    // RLE8: a run of 3 of index 1, a literal of index 0, end of bitmap.
    ASSERT_TRUE(decode_image(bmp(4, 1, 8, 1, 2, {3, 1, 0, 3, 0, 0, 0, 0, 0, 1}).b, p, error)) << error;
    // bmp() gives palette entry 1 the grey 0x101010, so the run reads 0x10 and index 0 reads 0.
    EXPECT_EQ(p.pixels[2].c[0], 0x10);
    EXPECT_EQ(p.pixels[3].c[0], 0);
    // TGA grey, run-length, bottom-up (descriptor 0): a repeat packet of 2 then a raw one of 2.
    Bytes grey = tga(11, 2, 2, 8, 0, {0x81, 7, 0x01, 8, 9});
    // Byte 17 is the descriptor; 0 puts the first stored row at the bottom, so the raw 8, 9 become
    // the top row and the repeated 7 the bottom.
    grey.b[17] = 0;
    ASSERT_TRUE(decode_image(grey.b, p, error)) << error;
    EXPECT_EQ(p.pixels[0].c[0], 8);
    EXPECT_EQ(p.pixels[3].c[1], 7);
    // PSD 16-bit CMYK raw: ink stored as 255 - amount, high bytes kept.
    Bytes cmyk;
    // One pixel, four channels, 16 bits, mode 4 (CMYK), empty sections, raw data.
    cmyk.text("8BPS").be16(1).fill(6, 0).be16(4).be32(1).be32(1).be16(16).be16(4).be32(0).be32(0).be32(0).be16(0);
    // The four planes in order, whose high bytes are 0xFF, 0x00, 0xFF and 0x80; red 128 and green
    // 0 come from those high bytes, and with no alpha channel alpha is 255.
    cmyk.be16(0xFF01).be16(0x0002).be16(0xFF03).be16(0x8004);
    ASSERT_TRUE(decode_image(cmyk.b, p, error)) << error;
    EXPECT_EQ(p.pixels[0].c[0], 128);
    EXPECT_EQ(p.pixels[0].c[1], 0);
    EXPECT_EQ(p.pixels[0].c[3], 255);
}

TEST(DecodeInfo, ResolutionsAsTheFilesStoreThem)
{
    PictureInfo info;
    // bmp() writes 3780 per metre, and the value is returned as stored, with no conversion to
    // inches.
    ASSERT_TRUE(read_image_info(bmp(2, 2, 24, 0, 0, std::vector<uint8_t>(16, 0)).b, info));
    EXPECT_EQ(info.type, FileType::Bmp);
    EXPECT_EQ(info.unit, kPerMetre);
    EXPECT_EQ(info.resolution, 3780);
    // A PSD's resolution block stores pixels per inch (16.16) whatever display unit it names.
    Bytes f;
    // A 1 x 1 RGB PSD with a 28-byte resource section.
    f.text("8BPS").be16(1).fill(6, 0).be16(3).be32(1).be32(1).be16(8).be16(3).be32(0);
    // One resolution block: id 0x03ED, empty name, 16 bytes holding 300 in 16.16 fixed point with
    // unit 2, across and then down.
    f.be32(28).text("8BIM").be16(0x03ED).be16(0).be32(16).be32(300u << 16).be16(2).be16(2).be32(300u << 16).be16(2).be16(2);
    // Empty layer section, raw compression, and the three bytes of the single pixel.
    f.be32(0).be16(0).fill(3, 9);
    ASSERT_TRUE(read_image_info(f.b, info));
    EXPECT_EQ(info.type, FileType::Psd);
    EXPECT_EQ(info.unit, kPerInch);
    EXPECT_EQ(info.resolution, 300);
    // With the 12 bytes its 2 x 2 24-bit pixels need, the header is taken as a TGA.
    EXPECT_EQ(read_image_info(tga(2, 2, 2, 24, 0, std::vector<uint8_t>(12, 0)).b, info), true);
    EXPECT_EQ(info.type, FileType::Tga);
    // A TGA header whose pixels are not in the file is no TGA.
    EXPECT_EQ(guess_file_type(tga(2, 200, 200, 24, 0, std::vector<uint8_t>(12, 0)).b), FileType::Unknown);
}

} // namespace
