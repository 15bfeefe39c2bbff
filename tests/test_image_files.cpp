// Image files through the exports: the staging picture, the readers' failures, resolutions.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compose/layer_merge.h"
#include "dng_fixture.h"
#include "fixtures.h"
#include "imaging/lib/magick_wand.h"
#include "imaging/lib/read_image.h"
#include "imaging/lib/resample.h"
#include "zepcore.h"

namespace {

// One directory is shared by every test here, and file names are reused across tests. Each test
// therefore writes a file before reading it. Names such as "missing.png", "none.png" and
// "missing.dng" are relied on never being written.
const TempDir g_files;

std::string temp_path(const std::string& name) { return (g_files.path / name).string(); }

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any reader opens the path. A failed open or write is not reported.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A w x h picture whose every pixel differs, with alpha in the last row.
std::vector<uint8_t> sample_rgba(int w, int h)
{
    // Four bytes per pixel, rows from top to bottom. For widths up to 9 and heights up to 7, no
    // channel wraps past 255, so a flipped or mirrored read shows up as a mismatch. The alpha of
    // 100 on the last row lets transparency, and its loss, be seen.
    std::vector<uint8_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.insert(p.end(), {uint8_t(x * 30), uint8_t(y * 40), uint8_t(x * 7 + y), uint8_t(y == h - 1 ? 100 : 255)});
    return p;
}

// Encodes through ImageMagick with a resolution (0: none) in the given units.
std::vector<uint8_t> magick_file(const std::vector<uint8_t>& rgba, int w, int h, const char* format, double resolution = 0,
                                 ResolutionType units = PixelsPerInchResolution)
{
    WandPtr wand = new_wand();
    // A failed constitute is recorded as a test failure, but encoding still goes on, so the caller
    // gets whatever blob follows.
    EXPECT_TRUE(constitute_rgba(wand.get(), packed_image(const_cast<uint8_t*>(rgba.data()), w, h, 4)));
    MagickSetImageFormat(wand.get(), format);
    // A top-left orientation keeps readers that honour an orientation tag from turning the sample.
    MagickSetImageOrientation(wand.get(), TopLeftOrientation);
    // A resolution of 0 or less leaves the units and density unset. This gives files with no
    // resolution at all, which the png_none case needs.
    if (resolution > 0) {
        MagickSetImageUnits(wand.get(), units);
        MagickSetImageResolution(wand.get(), resolution, resolution);
    }
    size_t length = 0;
    // The blob belongs to ImageMagick: it is copied into the vector and then handed back with
    // MagickRelinquishMemory.
    unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
    std::vector<uint8_t> bytes(blob, blob + length);
    MagickRelinquishMemory(blob);
    return bytes;
}

std::vector<uint8_t> staged_rgba32()
{
    // The buffer is sized from the staged picture's own dimensions. Comparing the result with an
    // expected vector therefore also checks the width times height.
    std::vector<uint8_t> out(size_t(ZEP_GetNewRGBAWidth()) * ZEP_GetNewRGBAHeight() * 4);
    ZEP_GetNewRGBA32(out.data());
    return out;
}

class ImageFilesTest : public ::testing::Test {
protected:
    // The staged picture is program-wide state, so each test drops it. Otherwise its width would
    // carry into the next test's checks.
    void TearDown() override { ZEP_DeleteNewRGBA(); }
};

// Stages a 5 x 3 PNG and checks every read-out of it: RGBA32, packed RGB24, BGR24 with a row
// stride, the transparency flag, and the empty state after deletion.
TEST_F(ImageFilesTest, ReadStagesThePictureAndEveryReadOutAgrees)
{
    const std::vector<uint8_t> rgba = sample_rgba(5, 3);
    const std::string path = temp_path("staged.png");
    write_file(path, magick_file(rgba, 5, 3, "PNG"));
    ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 5);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 3);
    // PNG is lossless, so the staged bytes must equal the sample exactly, including the alpha of
    // 100 on the last row.
    EXPECT_EQ(staged_rgba32(), rgba);
    // A single row with alpha 100 is enough for the whole picture to count as transparent.
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 1);

    std::vector<uint8_t> rgb(5 * 3 * 3);
    // RGB24 packs three bytes per pixel with no padding and drops alpha, so 15 pixels fill exactly
    // 45 bytes.
    ZEP_GetNewRGBA24(rgb.data());
    // Rows 16 bytes apart: the padding is not written and each triplet is reversed.
    std::vector<uint8_t> bgr(16 * 3, 0xEE);
    // A row needs 5 x 3 = 15 bytes, so with a stride of 16 the byte at offset 15 of each row is
    // padding. Pixel i lands at row i / 5 times 16 plus column i % 5 times 3, and its channel c
    // comes from RGBA channel 2 - c.
    ZEP_GetNewBGR24(bgr.data(), 16);
    for (int i = 0; i < 15; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rgb[size_t(i) * 3 + c], rgba[size_t(i) * 4 + c]);
            EXPECT_EQ(bgr[size_t(i / 5) * 16 + size_t(i % 5) * 3 + c], rgba[size_t(i) * 4 + 2 - c]);
        }
    EXPECT_EQ(bgr[15], 0xEE);
    // A stride that would overlap rows writes nothing.
    std::vector<uint8_t> untouched(64, 0xEE);
    // 14 is less than the 15 bytes a row needs, so rows would overlap. The call must leave all 64
    // bytes at 0xEE.
    ZEP_GetNewBGR24(untouched.data(), 14);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));

    ZEP_DeleteNewRGBA();
    // After deletion, width, height and the transparency flag all read 0.
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 0);
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 0);
}

// Stages a good 4 x 4 picture first, so that every failed read afterwards can be checked against
// it.
TEST_F(ImageFilesTest, AFailedReadKeepsTheStagedPictureAndSaysWhy)
{
    const std::vector<uint8_t> rgba = sample_rgba(4, 4);
    const std::string good = temp_path("good.png");
    const std::vector<uint8_t> png = magick_file(rgba, 4, 4, "PNG");
    write_file(good, png);
    ASSERT_EQ(ZEP_ReadFromFile(good.c_str()), 1);

    const std::string cut = temp_path("cut.png");
    // Only the first half of a valid PNG is kept, so the signature is recognised but the data ends
    // early.
    write_file(cut, std::vector<uint8_t>(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)));
    const std::string text = temp_path("text.png");
    // Plain text with no picture signature gives the unknown-type message rather than a PNG error.
    write_file(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {cut, "ReadFromFile: truncated PNG data"},
        {text, "ReadFromFile: unknown file type"},
        {temp_path("missing.png"), "ReadFromFile: the file does not open"},
        {g_files.path.string(), "ReadFromFile: the file does not open"},
    };
    // Each case must return 0, set its own message, and leave the staged 4 x 4 picture byte for
    // byte as it was. The fourth case passes the directory itself, which reports the same message
    // as a missing file.
    for (const auto& c : cases) {
        EXPECT_EQ(ZEP_ReadFromFile(c.path.c_str()), 0) << c.path;
        EXPECT_STREQ(ZEP_GetLastError(), c.error);
        EXPECT_EQ(ZEP_GetNewRGBAWidth(), 4);
        EXPECT_EQ(staged_rgba32(), rgba);
    }
    // A null path also returns 0 and keeps the staged picture. Its message is not checked.
    EXPECT_EQ(ZEP_ReadFromFile(nullptr), 0);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 4);
}

// These readers write straight into the caller's buffer, and only when the requested size matches
// the file exactly.
TEST_F(ImageFilesTest, BufferReadersWriteOnlyAnExactSize)
{
    const std::vector<uint8_t> rgba = sample_rgba(6, 2);
    const std::string path = temp_path("exact.tga");
    write_file(path, magick_file(rgba, 6, 2, "TGA"));
    const struct {
        int w, h, result;
    } cases[] = {{6, 2, 1}, {7, 2, 0}, {6, 1, 0}, {5, 2, 0}, {-6, -2, 0}};
    for (const auto& c : cases) {
        // Fresh 0xEE buffers for each case, so that a failure can prove nothing at all was
        // written.
        std::vector<uint8_t> out4(6 * 2 * 4, 0xEE), out3(6 * 2 * 3, 0xEE);
        EXPECT_EQ(ZEP_ReadFromFileRGBA32(out4.data(), c.w, c.h, path.c_str()), c.result);
        EXPECT_EQ(ZEP_ReadFromFileRGB24(out3.data(), c.w, c.h, path.c_str()), c.result);
        if (c.result) {
            EXPECT_EQ(out4, rgba);
            for (size_t i = 0; i < 12; ++i)
                EXPECT_EQ(0, std::memcmp(&out3[i * 3], &rgba[i * 4], 3));
        } else {
            EXPECT_EQ(out4, std::vector<uint8_t>(out4.size(), 0xEE));
            EXPECT_EQ(out3, std::vector<uint8_t>(out3.size(), 0xEE));
        }
    }
    // The last failing call, RGB24 with -6 x -2, sets the message, which names both the file's
    // size and the requested one.
    EXPECT_STREQ(ZEP_GetLastError(), "ReadFromFileRGB24: the picture is 6 x 2, not -6 x -2");
    // Width 0 shows the buffer readers never staged the picture they read.
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
}

TEST_F(ImageFilesTest, ResolutionsSnapToTheStandardValues)
{
    const std::vector<uint8_t> rgba = sample_rgba(2, 2);
    // A PSD whose resolution block says 300 pixels per inch and shows it in centimetres.
    std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3,
                                0, 0, 0, 0, 0, 0, 0, 28, '8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16,
                                0x01, 0x2C, 0, 0, 0, 2, 0, 2, 0x01, 0x2C, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    // Worked numbers: 118.11 pixels per centimetre times 2.54 is 300.0 dpi, and 59.055 times 2.54
    // is 150 dpi. A TIFF at 240 and a GIF at 300 are expected back as 72, the same value given for
    // a file with no resolution.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t dpi;
    } cases[] = {
        {"jpeg300.jpg", magick_file(rgba, 2, 2, "JPEG", 300), 300},
        {"png11811.png", magick_file(rgba, 2, 2, "PNG", 118.11, PixelsPerCentimeterResolution), 300},
        {"bmp96.bmp", magick_file(rgba, 2, 2, "BMP3", 96), 96},
        {"tiff240.tif", magick_file(rgba, 2, 2, "TIFF", 240), 72},
        {"tiff_cm.tif", magick_file(rgba, 2, 2, "TIFF", 59.055, PixelsPerCentimeterResolution), 150},
        {"psd300.psd", psd, 300},
        {"png_none.png", magick_file(rgba, 2, 2, "PNG"), 72},
        {"gif.gif", magick_file(rgba, 2, 2, "GIF", 300), 72},
    };
    for (const auto& c : cases) {
        const std::string path = temp_path(c.name);
        write_file(path, c.bytes);
        EXPECT_EQ(ZEP_GetDPIFromFile(path.c_str()), c.dpi) << c.name;
    }
    // A missing file and a null path give 72 as well, so a caller cannot tell a failure from a
    // file with no resolution.
    EXPECT_EQ(ZEP_GetDPIFromFile(temp_path("no such file").c_str()), 72);
    EXPECT_EQ(ZEP_GetDPIFromFile(nullptr), 72);
}

TEST_F(ImageFilesTest, PngDimensionsOnlyForPng)
{
    const std::vector<uint8_t> rgba = sample_rgba(9, 4);
    const std::string png = temp_path("dims.png"), jpg = temp_path("dims.jpg");
    write_file(png, magick_file(rgba, 9, 4, "PNG"));
    write_file(jpg, magick_file(rgba, 9, 4, "JPEG"));
    // The PNG gives its true 9 x 4. A JPEG and a missing file both give 0.
    EXPECT_EQ(ZEP_GetWidthFromPNG(png.c_str()), 9);
    EXPECT_EQ(ZEP_GetHeightFromPNG(png.c_str()), 4);
    EXPECT_EQ(ZEP_GetWidthFromPNG(jpg.c_str()), 0);
    EXPECT_EQ(ZEP_GetHeightFromPNG(temp_path("none.png").c_str()), 0);
}

TEST_F(ImageFilesTest, ImportGoesThroughImageMagickWithoutPathTricks)
{
    const std::vector<uint8_t> rgba = sample_rgba(3, 5);
    // A TGA has no magic: the extension tells ImageMagick what it is.
    const std::string tga = temp_path("import.tga");
    write_file(tga, magick_file(rgba, 3, 5, "TGA"));
    ASSERT_EQ(ZEP_ImportFromFile(tga.c_str()), 1);
    EXPECT_EQ(staged_rgba32(), rgba);
    // ZEP_ReadFromFileRAW is expected to accept the same TGA and stage its five rows.
    ASSERT_EQ(ZEP_ReadFromFileRAW(tga.c_str()), 1);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 5);
    // Names ImageMagick would read as commands, coders or frame selectors are only file names.
    const std::string marker = temp_path("import_marker");
    // The marker is removed first, so the check after the loop sees only what these calls did.
    std::remove(marker.c_str());
    // A pipe command, a coder prefix and a frame selector. Each must fail exactly as a missing
    // file does.
    for (const std::string& name : {"|touch " + marker, "png:" + tga, tga + "[0]"}) {
        EXPECT_EQ(ZEP_ImportFromFile(name.c_str()), 0) << name;
        EXPECT_STREQ(ZEP_GetLastError(), "ImportFromFile: the file does not open");
    }
    // The marker's absence shows the pipe name ran no command.
    EXPECT_EQ(std::fopen(marker.c_str(), "r"), nullptr);
    // A text file named as a picture format ImageMagick is not allowed to guess.
    const std::string svg = temp_path("import.svg");
    write_file(svg, {'<', 's', 'v', 'g', '/', '>'});
    // The SVG is refused, and the 3-wide picture staged by the earlier import stays.
    EXPECT_EQ(ZEP_ImportFromFile(svg.c_str()), 0);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 3);
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file. A file that does not open gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What a second reader makes of a file.
std::vector<uint8_t> magick_rgba(const std::string& path, const char* ext)
{
    RgbaImage picture;
    std::string error;
    const std::vector<uint8_t> bytes = read_bytes(path);
    // The extension is passed along as a hint for the decoder. A decode failure is recorded but
    // still returns whatever pixels were filled.
    EXPECT_TRUE(magick_decode(bytes, ext, picture, error)) << error;
    const auto* p = reinterpret_cast<const uint8_t*>(picture.pixels.data());
    // Each element of pixels is taken as four bytes in RGBA order, hence the size times 4.
    return std::vector<uint8_t>(p, p + picture.pixels.size() * 4);
}

std::vector<uint8_t> drop_alpha(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> rgb;
    // Walks four bytes at a time and keeps the first three, so a partial last pixel would be
    // dropped.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i) + 3);
    return rgb;
}

struct WriterCase {
    const char* extension;
    // 3 sends the picture through the RGB24 writer with alpha dropped; 4 sends it through the
    // RGBA32 writer.
    int bytesPerPixel;
    // The largest allowed difference per channel, needed only for the lossy JPEG.
    int tolerance;
    int32_t dpiRead; // what the resolution reader makes of 300 dpi written
};

// Every writer: the picture comes back upright through our reader and through ImageMagick, and
// the resolution written is the one read.
TEST_F(ImageFilesTest, EveryWriterRoundTripsThroughBothReaders)
{
    // .PNG in upper case checks that extensions match without regard to case. PCX, GIF and TGA are
    // expected to read back 72 even though 300 is written.
    const WriterCase cases[] = {
        {".bmp", 3, 0, 300}, {".png", 3, 0, 300}, {".jpg", 3, 6, 300}, {".pcx", 3, 0, 72}, {".psd", 3, 0, 300},
        {".gif", 3, 0, 72},
        {".PNG", 4, 0, 300}, {".tga", 4, 0, 72},  {".tif", 4, 0, 300},
    };
    const std::vector<uint8_t> rgba = sample_rgba(7, 5);
    // Copied once; the alpha bytes are rewritten for each case, so a case never depends on the one
    // before.
    std::vector<uint8_t> expected = rgba;
    for (const WriterCase& c : cases) {
        const std::string path = temp_path(std::string("written") + c.extension);
        const int32_t ok = c.bytesPerPixel == 3 ? ZEP_WriteToFileRGB24(drop_alpha(rgba).data(), 7, 5, path.c_str(), c.extension, 300)
                                                : ZEP_WriteToFileRGBA32(rgba.data(), 7, 5, path.c_str(), c.extension, 300);
        ASSERT_EQ(ok, 1) << c.extension << ": " << ZEP_GetLastError();
        for (size_t i = 3; i < expected.size(); i += 4)
            expected[i] = c.bytesPerPixel == 4 ? rgba[i] : 255;
        ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1) << c.extension << ": " << ZEP_GetLastError();
        // Two independent readings: a flip shared by our writer and our reader would still show in
        // ImageMagick's.
        const std::vector<uint8_t> ours = staged_rgba32(), theirs = magick_rgba(path, c.extension);
        ASSERT_EQ(ours.size(), expected.size()) << c.extension;
        ASSERT_EQ(theirs.size(), expected.size()) << c.extension;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(ours[i], expected[i], c.tolerance) << c.extension << " byte " << i;
            EXPECT_NEAR(theirs[i], expected[i], c.tolerance) << c.extension << " byte " << i;
        }
        // Each file is written at 300, and the resolution reader's answer must match dpiRead.
        EXPECT_EQ(ZEP_GetDPIFromFile(path.c_str()), c.dpiRead) << c.extension;
    }
}

TEST_F(ImageFilesTest, ResolutionsWrittenAndNone)
{
    const std::vector<uint8_t> rgb = drop_alpha(sample_rgba(4, 4));
    const struct {
        const char* extension;
        int32_t dpi, read;
    } cases[] = {{".bmp", 96, 96}, {".png", 96, 96}, {".jpg", 150, 150}, {".jpg", 0, 72}, {".png", -5, 72}, {".bmp", 0, 72}};
    for (const auto& c : cases) {
        // The dpi goes into the file name, so -5 gives "dpi-5.png" and no case overwrites another.
        const std::string path = temp_path(std::string("dpi") + std::to_string(c.dpi) + c.extension);
        ASSERT_EQ(ZEP_WriteToFileRGB24(rgb.data(), 4, 4, path.c_str(), c.extension, c.dpi), 1);
        EXPECT_EQ(ZEP_GetDPIFromFile(path.c_str()), c.read) << c.extension << " " << c.dpi;
    }
}

// BMP and PNG store pixels per metre, truncated from dpi x 39.3700787 (127 dpi gives 4999, not
// the rounded 5000); a dpi whose product no longer fits the 31-bit field writes no resolution.
TEST_F(ImageFilesTest, PixelsPerMetreAreTruncatedAndHugeDpiWritesNone)
{
    const std::vector<uint8_t> rgb = drop_alpha(sample_rgba(2, 2));
    // PNG stores numbers big-endian and BMP little-endian, hence one reader lambda for each.
    const auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    const auto le32 = [](const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; };
    // 54546084 times 39.3700787 is about 2147483619.9, which still fits under INT32_MAX of
    // 2147483647. 54546085 gives about 2147483659.2, which does not, so its expected value is 0.
    for (int32_t dpi : {1, 72, 127, 300, 32767, 65535, 54546084, 54546085, 1000000000, INT32_MAX}) {
        const double product = double(dpi) * 39.3700787;
        // The product is truncated through int64 rather than rounded, matching the 4999 for 127
        // dpi.
        const uint32_t expected = product <= double(INT32_MAX) ? uint32_t(int64_t(product)) : 0;
        const std::string bmp = temp_path("ppm.bmp"), png = temp_path("ppm.png");
        ASSERT_EQ(ZEP_WriteToFileRGB24(rgb.data(), 2, 2, bmp.c_str(), ".bmp", dpi), 1);
        ASSERT_EQ(ZEP_WriteToFileRGB24(rgb.data(), 2, 2, png.c_str(), ".png", dpi), 1);
        const std::vector<uint8_t> b = read_bytes(bmp), p = read_bytes(png);
        ASSERT_GE(b.size(), 54u);
        // Bytes 38 and 42 are the BMP header's horizontal and vertical pixels-per-metre fields,
        // and both must match. When nothing fits, both are 0.
        EXPECT_EQ(le32(&b[38]), expected) << dpi;
        EXPECT_EQ(le32(&b[42]), expected) << dpi;
        const std::string tag = "pHYs";
        // Finds the pHYs chunk type. The X and Y pixels-per-unit values follow the four-byte type
        // at +4 and +8.
        const auto at = std::search(p.begin(), p.end(), tag.begin(), tag.end());
        if (expected == 0) {
            // With no resolution to write, the PNG must carry no pHYs chunk at all.
            EXPECT_EQ(at, p.end()) << dpi;
        } else {
            ASSERT_NE(at, p.end()) << dpi;
            EXPECT_EQ(be32(&*(at + 4)), expected) << dpi;
            EXPECT_EQ(be32(&*(at + 8)), expected) << dpi;
        }
    }
}

// Each failed write must return 0, say why, and leave the three placeholder bytes at the path
// untouched.
TEST_F(ImageFilesTest, AFailedWriteLeavesTheOldFile)
{
    const std::vector<uint8_t> rgba = sample_rgba(3, 3);
    const std::string path = temp_path("keep.png");
    // A three-byte file that is not a picture. It must survive every failure below, unchanged.
    write_file(path, {1, 2, 3});
    const struct {
        const char* extension;
        int bytesPerPixel, width;
        const char* error;
    } cases[] = {
        {".gif2", 3, 3, "WriteToFileRGB24: no writer for \".gif2\""},
        {".tga", 3, 3, "WriteToFileRGB24: no writer for \".tga\""},
        {".jpg", 4, 3, "WriteToFileRGBA32: no writer for \".jpg\""},
        {nullptr, 4, 3, "WriteToFileRGBA32: no writer for \"\""},
        {".png", 4, 0, "WriteToFileRGBA32: no picture"},
        {".png", 4, 70000, "WriteToFileRGBA32: picture cannot be written in this format"},
    };
    for (const auto& c : cases) {
        // Every case writes a single row; only the width varies, and 0 and 70000 give their own
        // messages. A null extension is reported as "".
        const int32_t ok = c.bytesPerPixel == 3 ? ZEP_WriteToFileRGB24(rgba.data(), c.width, 1, path.c_str(), c.extension, 0)
                                                : ZEP_WriteToFileRGBA32(rgba.data(), c.width, 1, path.c_str(), c.extension, 0);
        EXPECT_EQ(ok, 0);
        EXPECT_STREQ(ZEP_GetLastError(), c.error);
        EXPECT_EQ(read_bytes(path), (std::vector<uint8_t>{1, 2, 3}));
    }
    // Paths that cannot be written: nothing is left behind.
    EXPECT_EQ(ZEP_WriteToFileRGBA32(rgba.data(), 3, 3, temp_path("no/such/dir.png").c_str(), ".png", 0), 0);
    EXPECT_EQ(ZEP_WriteToFileRGBA32(rgba.data(), 3, 3, g_files.path.string().c_str(), ".png", 0), 0);
    const std::string fifo = temp_path("fifo.png");
    // A FIFO at the target path is expected to be refused with "not a regular file".
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ZEP_WriteToFileRGBA32(rgba.data(), 3, 3, fifo.c_str(), ".png", 0), 0);
    EXPECT_STREQ(ZEP_GetLastError(), "WriteToFileRGBA32: not a regular file");
    // A write that runs out of room (the file-size limit standing in for a full disk).
    const std::vector<uint8_t> big = sample_rgba(64, 64);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit drops, to 200 bytes; the hard limit stays, so the old limit can be put
    // back.
    const rlimit small{200, old.rlim_max};
    // Exceeding the file-size limit raises SIGXFSZ, which by default ends the process. Ignoring it
    // makes the oversized write fail with an error instead.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // The 64 x 64 TIFF is meant to run past the 200-byte limit partway through writing.
    const int32_t full = ZEP_WriteToFileRGBA32(big.data(), 64, 64, path.c_str(), ".tif", 0);
    // The limit is restored before the handler, so no later write can raise the signal while it is
    // back at its default.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(read_bytes(path), (std::vector<uint8_t>{1, 2, 3}));
    size_t files = 0;
    // Any file whose name contains ".part" counts as a leftover of an interrupted write, and none
    // may remain.
    for (const auto& entry : std::filesystem::directory_iterator(g_files.path))
        files += entry.path().filename().string().find(".part") != std::string::npos;
    EXPECT_EQ(files, 0u);
}

// A canvas with two layers, where layer 2 carries an asymmetric mark, so that a flipped or
// mirrored page save shows.
class PageSaveTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        ASSERT_EQ(ZEP_CreateLayer(1, kWidth, kHeight), 1);
        ASSERT_EQ(ZEP_CreateLayer(2, kWidth, kHeight), 1);
        ZEP_SetLayerOptions(2, 1, 0, 100, nullptr);
        // An asymmetric mark: a half-transparent block near the top-left, an opaque column near the right.
        for (int y = 2; y < 9; ++y)
            for (int x = 3; x < 20; ++x)
                put_pixel(2, x, y, {{uint16_t(x * 3000), 20000, uint16_t(y * 7000), 40000}});
        for (int y = 0; y < kHeight; ++y)
            put_pixel(2, kWidth - 3, y, {{65280, 0, 0, 65535}});
    }
    void TearDown() override
    {
        ZEP_DeleteNewRGBA();
        CanvasTest::TearDown();
    }

    // The canvas flattened whole and written in one go: what every page save must equal.
    std::vector<uint8_t> flattened(int bytesPerPixel)
    {
        // The whole canvas is merged into 16-bit pixels. Each channel then keeps its high byte,
        // and with 3 bytes per pixel alpha is dropped.
        std::vector<Rgba64Pixel> whole(size_t(kWidth) * kHeight);
        merge_rect(whole.data(), 0, 0, kWidth, kHeight);
        std::vector<uint8_t> out;
        for (const Rgba64Pixel& p : whole)
            for (int c = 0; c < bytesPerPixel; ++c)
                out.push_back(uint8_t(p.c[c] >> 8));
        return out;
    }
};

TEST_F(PageSaveTest, PagesEqualTheFlattenedPictureWrittenWhole)
{
    const struct {
        const char* extension;
        int bytesPerPixel;
    } cases[] = {{".bmp", 3}, {".png", 3}, {".jpg", 3}, {".png", 4}, {".TGA", 4}, {".tif", 4}};
    for (const auto& c : cases) {
        const std::string page = temp_path(std::string("page") + std::to_string(c.bytesPerPixel) + c.extension);
        const std::string whole = temp_path(std::string("whole") + std::to_string(c.bytesPerPixel) + c.extension);
        const std::vector<uint8_t> pixels = flattened(c.bytesPerPixel);
        const int32_t saved = c.bytesPerPixel == 3 ? ZEP_SavePageToFileRGB24(page.c_str(), c.extension, 300)
                                                   : ZEP_SavePageToFileRGB32(page.c_str(), c.extension, 300);
        ASSERT_EQ(saved, 1) << c.extension << ": " << ZEP_GetLastError();
        const int32_t written = c.bytesPerPixel == 3 ? ZEP_WriteToFileRGB24(pixels.data(), kWidth, kHeight, whole.c_str(), c.extension, 300)
                                                     : ZEP_WriteToFileRGBA32(pixels.data(), kWidth, kHeight, whole.c_str(), c.extension, 300);
        ASSERT_EQ(written, 1);
        // A page save must be byte for byte the same file as writing the flattened picture whole,
        // at the same 300 dpi.
        EXPECT_EQ(read_bytes(page), read_bytes(whole)) << c.extension;
        // And it reads back upright: the red column stays on the right.
        ASSERT_EQ(ZEP_ReadFromFile(page.c_str()), 1);
        const std::vector<uint8_t> back = staged_rgba32();
        // The red channel of pixel (kWidth - 3, 0): near 255 only if the page was not mirrored or
        // flipped.
        EXPECT_NEAR(back[size_t(kWidth - 3) * 4], 255, 3) << c.extension;
        // The green channel of pixel (3, 3), inside the half-transparent block, compared with the
        // flattened value within 4.
        EXPECT_NEAR(back[size_t(3 * kWidth + 3) * 4 + 1], pixels[size_t(3 * kWidth + 3) * size_t(c.bytesPerPixel) + 1], 4) << c.extension;
    }
}

TEST_F(PageSaveTest, PagesAfterANewSizeStayWithinTheLayers)
{
    // The layers keep their size; the page covers the larger canvas without reading past them.
    ZEP_NewSize(&owner_, kWidth + 20, kHeight + 10, kMaxBrush, 0);
    const std::string path = temp_path("grown.png");
    ASSERT_EQ(ZEP_SavePageToFileRGB32(path.c_str(), ".png", 0), 1) << ZEP_GetLastError();
    ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1);
    // The saved page takes the new canvas width, even though the layers are narrower.
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), kWidth + 20);
    EXPECT_EQ(ZEP_SavePageToFileRGB24(path.c_str(), ".tif", 0), 0);
    // This message carries the "ZEP_" prefix, unlike the writers' messages.
    EXPECT_STREQ(ZEP_GetLastError(), "ZEP_SavePageToFileRGB24: no writer for \".tif\"");
}

struct PictureSize {
    int32_t width, height;
};

PictureSize read_size(const std::string& path)
{
    // A failed read reports 0 x 0, so a missing output shows up as a size mismatch rather than a
    // stale size.
    if (ZEP_ReadFromFile(path.c_str()) != 1)
        return {0, 0};
    return {ZEP_GetNewRGBAWidth(), ZEP_GetNewRGBAHeight()};
}

// Checks thumbnail and web-picture sizes, the 72 dpi of every output, the white fill for
// transparency, and the size errors.
TEST_F(ImageFilesTest, ThumbnailsAndWebPicturesTakeTheirSizes)
{
    const std::string wide = temp_path("wide.png"), tall = temp_path("tall.png");
    std::vector<uint8_t> pixels = sample_rgba(1000, 500);
    // The top-left corner fully transparent: white in a thumbnail.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            std::memset(&pixels[size_t(y * 1000 + x) * 4], 0, 4);
    ASSERT_EQ(ZEP_WriteToFileRGBA32(pixels.data(), 1000, 500, wide.c_str(), ".png", 0), 1);
    // The same 500000 pixels written as 500 x 1000, which gives a tall source.
    ASSERT_EQ(ZEP_WriteToFileRGBA32(pixels.data(), 500, 1000, tall.c_str(), ".png", 0), 1);
    const struct {
        const std::string& source;
        // For a thumbnail, a is the longer side of the result. For a web picture, a and b are the
        // box width and height.
        int32_t a, b; // size, or the web picture's box
        bool web;
        PictureSize expected;
    } cases[] = {
        {wide, 100, 0, false, {100, 50}},  {tall, 100, 0, false, {50, 100}},  {wide, 2000, 0, false, {2000, 1000}},
        {wide, 1, 0, false, {1, 1}},       {wide, 4000, 3000, true, {1000, 500}}, {wide, 100, 100, true, {100, 50}},
        {wide, 400, 100, true, {200, 100}}, {tall, 100, 1000, true, {100, 200}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // n numbers the outputs, so small0.bmp is the 100-wide thumbnail of the wide source with
        // its transparent corner.
        const std::string out = temp_path("small" + std::to_string(n++) + (c.web ? ".jpg" : ".bmp"));
        // Success is 0 here, unlike the readers and writers, which return 1.
        EXPECT_EQ(c.web ? ZEP_MakeWebPic(c.source.c_str(), out.c_str(), c.a, c.b) : ZEP_MakeThumbnail(c.source.c_str(), out.c_str(), c.a), 0);
        const PictureSize size = read_size(out);
        EXPECT_EQ(size.width, c.expected.width) << out;
        EXPECT_EQ(size.height, c.expected.height) << out;
        EXPECT_EQ(ZEP_GetDPIFromFile(out.c_str()), 72);
    }
    const std::string thumb = temp_path("small0.bmp");
    ASSERT_EQ(ZEP_ReadFromFile(thumb.c_str()), 1);
    // The red channel of the top-left pixel is 255, where the source pixel was all zeros.
    EXPECT_EQ(staged_rgba32()[0], 255);

    const std::string none = temp_path("none.bmp");
    ZEP_MakeThumbnail(wide.c_str(), none.c_str(), 0);
    // The thumbnail's message reads "MakeThumbnails", in the plural.
    EXPECT_STREQ(ZEP_GetLastError(), "MakeThumbnails: size out of range");
    ZEP_MakeWebPic(temp_path("missing.png").c_str(), none.c_str(), 10, 10);
    EXPECT_STREQ(ZEP_GetLastError(), "MakeWebPic: the file does not open");
    ZEP_MakeWebPic(wide.c_str(), none.c_str(), -1, 10);
    EXPECT_STREQ(ZEP_GetLastError(), "MakeWebPic: size out of range");
    // No error path creates the output file.
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(ImageFilesTest, ResizedStagedPictureUsesTheGentlerKernelWhenTiny)
{
    const std::vector<uint8_t> rgba = sample_rgba(9, 7);
    const std::string path = temp_path("resize.png");
    ASSERT_EQ(ZEP_WriteToFileRGBA32(rgba.data(), 9, 7, path.c_str(), ".png", 0), 1);
    // Stages the 9 x 7 picture; each case then resizes it against the shared resampler.
    ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1);
    const struct {
        int32_t w, h;
        ResampleFilter filter;
    } cases[] = {{4, 4, ResampleFilter::Triangle}, {20, 3, ResampleFilter::Triangle}, {5, 5, ResampleFilter::CatmullRom},
                 {30, 11, ResampleFilter::CatmullRom}};
    for (const auto& c : cases) {
        std::vector<uint8_t> expected(size_t(c.w) * c.h * 4), got(size_t(c.w) * c.h * 3, 0xEE);
        // The expected result is the RGBA resize of the original sample, with alpha dropped
        // afterwards, and it must match exactly.
        ASSERT_TRUE(resize_filtered(packed_image(const_cast<uint8_t*>(rgba.data()), 9, 7, 4), packed_image(expected.data(), c.w, c.h, 4), c.filter));
        ZEP_GetResizedNewRGBA24(got.data(), c.w, c.h);
        EXPECT_EQ(got, drop_alpha(expected)) << c.w << " x " << c.h;
    }
    std::vector<uint8_t> untouched(12, 0xEE);
    // A zero width and negative sizes must leave all 12 bytes at 0xEE.
    ZEP_GetResizedNewRGBA24(untouched.data(), 0, 4);
    ZEP_GetResizedNewRGBA24(untouched.data(), -2, -2);
    EXPECT_EQ(untouched, std::vector<uint8_t>(12, 0xEE));
}

class StagingLayerTest : public CurrentLayerTest {
protected:
    void TearDown() override
    {
        // Also drops the staged picture, which the base TearDown does not touch.
        ZEP_DeleteNewRGBA();
        CurrentLayerTest::TearDown();
    }
};

TEST_F(StagingLayerTest, SetInLoadsTheStagedPictureAtTheCorner)
{
    const std::vector<uint8_t> rgba = sample_rgba(3, 2);
    const std::string path = temp_path("layer.bmp");
    write_file(path, magick_file(rgba, 3, 2, "BMP"));
    ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1);
    // Copies the staged picture into the current layer, with its top-left at (0, 0).
    ZEP_SetInNewRGBA();
    const Rgba64Pixel p = get_pixel(kLayer, 2, 1);
    // Pixel (2, 1) is index 1 x 3 + 2 = 5 of the 3 x 2 sample. Its 8-bit red becomes 16-bit by a
    // shift of 8, and the alpha of 100 on its last row becomes 100 << 8.
    EXPECT_EQ(p.c[0], rgba[5 * 4] << 8);
    EXPECT_EQ(p.c[3], 100 << 8);
    // (3, 0) lies just past the 3-wide picture, so it must match an untouched pixel far away.
    EXPECT_EQ(get_pixel(kLayer, 3, 0).c[0], get_pixel(kLayer, 10, 10).c[0]);
}

} // namespace

// Camera raw: a Bayer DNG made here, developed by LibRaw into the staging picture.
TEST_F(ImageFilesTest, CameraRawDevelopsIntoTheStagingPicture)
{
    // Left half a strong red, right half a dark grey. LibRaw takes no picture below 22 a side.
    const std::vector<uint8_t> dng = dng_fixture::make_dng(32, 32, [](int x, int, int colour) -> uint16_t {
        // Colour 0 is strong only in the left half; the right half is 6000 on every colour.
        return x < 16 ? (colour == 0 ? 40000 : 3000) : 6000;
    });
    const std::string path = temp_path("fixture.dng");
    write_file(path, dng);
    ASSERT_EQ(ZEP_ReadFromFileRAW_OLD(path.c_str()), 1) << ZEP_GetLastError();
    ASSERT_EQ(ZEP_GetNewRGBAWidth(), 32);
    ASSERT_EQ(ZEP_GetNewRGBAHeight(), 32);
    // A developed raw picture carries no transparency.
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 0);
    const std::vector<uint8_t> staged = staged_rgba32();
    // Rows 4 to 27 and columns 6 and 25 keep away from the edges and from the boundary at 16,
    // where developing mixes neighbours.
    for (int y = 4; y < 28; ++y) {
        const uint8_t* red = &staged[size_t(y * 32 + 6) * 4];
        const uint8_t* grey = &staged[size_t(y * 32 + 25) * 4];
        // Red must beat green and blue by more than 60. Grey's channels must agree within 12, and
        // grey must be darker than the red.
        EXPECT_GT(red[0], red[1] + 60) << "row " << y;
        EXPECT_GT(red[0], red[2] + 60) << "row " << y;
        EXPECT_NEAR(grey[0], grey[1], 12) << "row " << y;
        EXPECT_NEAR(grey[2], grey[1], 12) << "row " << y;
        EXPECT_LT(grey[1], red[0]) << "row " << y;
    }

    // Files LibRaw cannot develop: 0, the staged picture kept, a text saying why.
    const std::string text = temp_path("text.dng"), cut = temp_path("cut.dng");
    write_file(text, {'n', 'o', 't', ' ', 'r', 'a', 'w'});
    // The text file is tried first and the missing one last, so the message after the loop is the
    // missing file's. The text file is read again below to see its own message.
    for (const std::string& bad : {text, temp_path("missing.dng")}) {
        EXPECT_EQ(ZEP_ReadFromFileRAW_OLD(bad.c_str()), 0) << bad;
        EXPECT_EQ(staged_rgba32(), staged);
    }
    EXPECT_STREQ(ZEP_GetLastError(), "ReadFromFileRAW_OLD: the file does not open");
    EXPECT_EQ(ZEP_ReadFromFileRAW_OLD(text.c_str()), 0);
    EXPECT_STREQ(ZEP_GetLastError(), "ReadFromFileRAW_OLD: not a camera raw file");
    // Cut anywhere, including inside the directory: never a half-filled or resized picture.
    for (size_t length : {size_t(8), size_t(60), size_t(200), dng.size() / 2, dng.size() - 1}) {
        write_file(cut, std::vector<uint8_t>(dng.begin(), dng.begin() + std::ptrdiff_t(length)));
        // A cut file may fail or develop, but it must never change the staged picture partway or
        // leave any size other than 32 x 32.
        if (ZEP_ReadFromFileRAW_OLD(cut.c_str()) == 0)
            EXPECT_EQ(staged_rgba32(), staged) << length;
        else
            EXPECT_EQ(ZEP_GetNewRGBAWidth() * ZEP_GetNewRGBAHeight(), 32 * 32) << length;
    }
}

class MetafileTest : public CanvasTest {
protected:
    void TearDown() override
    {
        ZEP_DeleteNewRGBA();
        CanvasTest::TearDown();
    }
};

// 8 x 8 blocks of different colours: drawing at the same size must keep each block's colour.
std::vector<uint8_t> block_picture(int w, int h)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {uint8_t(x / 8 * 36), uint8_t(y / 8 * 50), uint8_t((x / 8 + y / 8) % 3 * 120)});
    return rgb;
}

TEST_F(MetafileTest, WhatWeWriteWeReadBackAtTheCanvasSize)
{
    const std::vector<uint8_t> rgb = block_picture(kWidth, kHeight);
    const struct {
        const char* extension;
        std::vector<uint8_t> magic;
        size_t magicAt;
    } cases[] = {{".emf", {' ', 'E', 'M', 'F'}, 40}, {".WMF", {0xD7, 0xCD, 0xC6, 0x9A}, 0}};
    for (const auto& c : cases) {
        const std::string path = temp_path(std::string("picture") + c.extension);
        ASSERT_EQ(ZEP_WriteToFileRGB24(rgb.data(), kWidth, kHeight, path.c_str(), c.extension, 0), 1) << ZEP_GetLastError();
        const std::vector<uint8_t> bytes = read_bytes(path);
        // The file must reach past the signature before the bytes are compared.
        ASSERT_GT(bytes.size(), c.magicAt + 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(c.magicAt), bytes.begin() + std::ptrdiff_t(c.magicAt) + 4),
                  c.magic)
            << c.extension;
        ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1) << c.extension << ": " << ZEP_GetLastError();
        ASSERT_EQ(ZEP_GetNewRGBAWidth(), kWidth);
        ASSERT_EQ(ZEP_GetNewRGBAHeight(), kHeight);
        EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 0);
        const std::vector<uint8_t> staged = staged_rgba32();
        int far = 0;
        // Counts channels more than 8 away from the source. Any such channel fails the case.
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            for (int k = 0; k < 3; ++k)
                far += std::abs(int(staged[i * 4 + k]) - int(rgb[i * 3 + k])) > 8;
        EXPECT_EQ(far, 0) << c.extension;

        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        // The buffer reader must give exactly what staging gave for the same metafile.
        ASSERT_EQ(ZEP_ReadFromFileRGBA32(out.data(), kWidth, kHeight, path.c_str()), 1);
        EXPECT_EQ(out, staged);
    }
}

TEST_F(MetafileTest, AnEmptyMetafileShowsTheBrushColour)
{
    const std::vector<uint8_t> rgb = block_picture(8, 8);
    const std::string path = temp_path("empty.emf");
    ASSERT_EQ(ZEP_WriteToFileRGB24(rgb.data(), 8, 8, path.c_str(), ".emf", 0), 1);
    // Keep the header and the end record only, with the header's totals to match.
    std::vector<uint8_t> bytes = read_bytes(path);
    // Only the first 88 bytes and the last 20 are kept.
    std::vector<uint8_t> empty(bytes.begin(), bytes.begin() + 88);
    empty.insert(empty.end(), bytes.end() - 20, bytes.end());
    // The new length is 88 + 20 = 108, which fits the low byte, so the upper three bytes are
    // zeroed.
    empty[48] = uint8_t(empty.size());
    empty[49] = empty[50] = empty[51] = 0;
    // The record count becomes two, matching the two records left.
    empty[52] = 2;
    write_file(path, empty);
    // The expected fill is 0x12, 0x80, 0xC0. 0x12FF gives 0x12 rather than 0x13, so each channel
    // keeps its high byte.
    ZEP_SetColor16(0x12FF, 0x8000, 0xC0C0);
    ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1) << ZEP_GetLastError();
    const std::vector<uint8_t> staged = staged_rgba32();
    for (size_t i = 0; i < staged.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(staged.begin() + std::ptrdiff_t(i), staged.begin() + std::ptrdiff_t(i) + 4),
                  (std::vector<uint8_t>{0x12, 0x80, 0xC0, 255}))
            << i / 4;
}

// Cut or garbled metafiles: 0, the staged picture as it was, a text saying why.
TEST_F(MetafileTest, GarbledMetafilesChangeNothing)
{
    const std::vector<uint8_t> rgb = block_picture(16, 8);
    for (const char* extension : {".emf", ".wmf"}) {
        const std::string path = temp_path(std::string("whole") + extension);
        ASSERT_EQ(ZEP_WriteToFileRGB24(rgb.data(), 16, 8, path.c_str(), extension, 0), 1);
        const std::vector<uint8_t> whole = read_bytes(path);
        ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1);
        const std::vector<uint8_t> staged = staged_rgba32();
        std::vector<std::vector<uint8_t>> bad;
        // Cut lengths from inside the header up to one byte short of the whole file.
        for (size_t length : {size_t(44), size_t(60), size_t(100), whole.size() / 2, whole.size() - 1})
            bad.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        // The picture record's size running past the end, and the end record's size cut to nothing.
        std::vector<uint8_t> overrun = whole, noEnd = whole;
        // The offset this code treats as the picture record differs between EMF and WMF.
        const size_t pictureRecord = extension[1] == 'e' ? 88 : 22 + 18 + 20;
        overrun[pictureRecord + (extension[1] == 'e' ? 4 : 0) + 2] = 0x7F;
        noEnd[noEnd.size() - (extension[1] == 'e' ? 16 : 6)] = 0;
        bad.push_back(overrun);
        bad.push_back(noEnd);
        // A bitmap taller than its record holds (the fuzzer's out-of-memory case for libwmf).
        if (extension[1] == 'w') {
            std::vector<uint8_t> tall = whole;
            tall[pictureRecord + 28 + 8] = 0x30;
            tall[pictureRecord + 28 + 9] = 0x75;
            bad.push_back(tall);
            // A colour table far longer than the record (libwmf spent seconds on it).
            std::vector<uint8_t> colours = whole;
            std::fill_n(colours.begin() + std::ptrdiff_t(pictureRecord + 28 + 32), 4, 0xFF);
            bad.push_back(colours);
            // A largest record of 2.3 GB, which libwmf allocated before reading a record.
            std::vector<uint8_t> largest = whole;
            const uint8_t words[] = {0x54, 0x00, 0x01, 0x46};
            std::copy_n(words, 4, largest.begin() + 22 + 12);
            bad.push_back(largest);
            // A bitmap header of a size no bitmap has (libwmf skipped bytes for ever).
            std::vector<uint8_t> oddHeader = whole;
            oddHeader[pictureRecord + 28] = 34;
            bad.push_back(oddHeader);
        }
        // The expected message names the format as EMF or WMF, taken from the extension's second
        // letter.
        const std::string error = std::string("ReadFromFile: bad ") + (extension[1] == 'e' ? "EMF" : "WMF") + " data";
        for (size_t i = 0; i < bad.size(); ++i) {
            const std::string cut = temp_path(std::string("bad") + extension);
            write_file(cut, bad[i]);
            EXPECT_EQ(ZEP_ReadFromFile(cut.c_str()), 0) << extension << " case " << i;
            EXPECT_EQ(staged_rgba32(), staged) << extension << " case " << i;
            // The message is compared only when guess_file_type still recognises the bytes. A cut
            // that no longer looks like a metafile may get a different message, while the return
            // value and the kept picture are still checked.
            if (guess_file_type(bad[i]) != FileType::Unknown) {
                EXPECT_EQ(ZEP_GetLastError(), error) << extension << " case " << i;
            }
        }
    }
}
