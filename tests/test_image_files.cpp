// Image files through the exports: the staging picture, the readers' failures, resolutions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imaging/lib/magick_wand.h"
#include "zepcore.h"

namespace {

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "zep_files_" + name; }

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A w x h picture whose every pixel differs, with alpha in the last row.
std::vector<uint8_t> sample_rgba(int w, int h)
{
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
    EXPECT_TRUE(constitute_rgba(wand.get(), packed_image(const_cast<uint8_t*>(rgba.data()), w, h, 4)));
    MagickSetImageFormat(wand.get(), format);
    MagickSetImageOrientation(wand.get(), TopLeftOrientation);
    if (resolution > 0) {
        MagickSetImageUnits(wand.get(), units);
        MagickSetImageResolution(wand.get(), resolution, resolution);
    }
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
    std::vector<uint8_t> bytes(blob, blob + length);
    MagickRelinquishMemory(blob);
    return bytes;
}

std::vector<uint8_t> staged_rgba32()
{
    std::vector<uint8_t> out(size_t(ZEP_GetNewRGBAWidth()) * ZEP_GetNewRGBAHeight() * 4);
    ZEP_GetNewRGBA32(out.data());
    return out;
}

class ImageFilesTest : public ::testing::Test {
protected:
    void TearDown() override { ZEP_DeleteNewRGBA(); }
};

TEST_F(ImageFilesTest, ReadStagesThePictureAndEveryReadOutAgrees)
{
    const std::vector<uint8_t> rgba = sample_rgba(5, 3);
    const std::string path = temp_path("staged.png");
    write_file(path, magick_file(rgba, 5, 3, "PNG"));
    ASSERT_EQ(ZEP_ReadFromFile(path.c_str()), 1);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 5);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 3);
    EXPECT_EQ(staged_rgba32(), rgba);
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 1);

    std::vector<uint8_t> rgb(5 * 3 * 3);
    ZEP_GetNewRGBA24(rgb.data());
    // Rows 16 bytes apart: the padding is not written and each triplet is reversed.
    std::vector<uint8_t> bgr(16 * 3, 0xEE);
    ZEP_GetNewBGR24(bgr.data(), 16);
    for (int i = 0; i < 15; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rgb[size_t(i) * 3 + c], rgba[size_t(i) * 4 + c]);
            EXPECT_EQ(bgr[size_t(i / 5) * 16 + size_t(i % 5) * 3 + c], rgba[size_t(i) * 4 + 2 - c]);
        }
    EXPECT_EQ(bgr[15], 0xEE);
    // A stride that would overlap rows writes nothing.
    std::vector<uint8_t> untouched(64, 0xEE);
    ZEP_GetNewBGR24(untouched.data(), 14);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));

    ZEP_DeleteNewRGBA();
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 0);
    EXPECT_EQ(ZEP_IsNewRGBA32Transparent(), 0);
}

TEST_F(ImageFilesTest, AFailedReadKeepsTheStagedPictureAndSaysWhy)
{
    const std::vector<uint8_t> rgba = sample_rgba(4, 4);
    const std::string good = temp_path("good.png");
    const std::vector<uint8_t> png = magick_file(rgba, 4, 4, "PNG");
    write_file(good, png);
    ASSERT_EQ(ZEP_ReadFromFile(good.c_str()), 1);

    const std::string cut = temp_path("cut.png");
    write_file(cut, std::vector<uint8_t>(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)));
    const std::string text = temp_path("text.png");
    write_file(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {cut, "ReadFromFile: truncated PNG data"},
        {text, "ReadFromFile: unknown file type"},
        {temp_path("missing.png"), "ReadFromFile: the file does not open"},
        {::testing::TempDir(), "ReadFromFile: the file does not open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZEP_ReadFromFile(c.path.c_str()), 0) << c.path;
        EXPECT_STREQ(ZEP_GetLastError(), c.error);
        EXPECT_EQ(ZEP_GetNewRGBAWidth(), 4);
        EXPECT_EQ(staged_rgba32(), rgba);
    }
    EXPECT_EQ(ZEP_ReadFromFile(nullptr), 0);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 4);
}

TEST_F(ImageFilesTest, BufferReadersWriteOnlyAnExactSize)
{
    const std::vector<uint8_t> rgba = sample_rgba(6, 2);
    const std::string path = temp_path("exact.tga");
    write_file(path, magick_file(rgba, 6, 2, "TGA"));
    const struct {
        int w, h, result;
    } cases[] = {{6, 2, 1}, {7, 2, 0}, {6, 1, 0}, {5, 2, 0}, {-6, -2, 0}};
    for (const auto& c : cases) {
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
    EXPECT_STREQ(ZEP_GetLastError(), "ReadFromFileRGB24: the picture is 6 x 2, not -6 x -2");
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 0);
}

TEST_F(ImageFilesTest, ResolutionsSnapToTheStandardValues)
{
    const std::vector<uint8_t> rgba = sample_rgba(2, 2);
    // A PSD whose resolution block says 300 pixels per inch and shows it in centimetres.
    std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3,
                                0, 0, 0, 0, 0, 0, 0, 28, '8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16,
                                0x01, 0x2C, 0, 0, 0, 2, 0, 2, 0x01, 0x2C, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3};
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
    EXPECT_EQ(ZEP_GetDPIFromFile(temp_path("no such file").c_str()), 72);
    EXPECT_EQ(ZEP_GetDPIFromFile(nullptr), 72);
}

TEST_F(ImageFilesTest, PngDimensionsOnlyForPng)
{
    const std::vector<uint8_t> rgba = sample_rgba(9, 4);
    const std::string png = temp_path("dims.png"), jpg = temp_path("dims.jpg");
    write_file(png, magick_file(rgba, 9, 4, "PNG"));
    write_file(jpg, magick_file(rgba, 9, 4, "JPEG"));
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
    ASSERT_EQ(ZEP_ReadFromFileRAW(tga.c_str()), 1);
    EXPECT_EQ(ZEP_GetNewRGBAHeight(), 5);
    // Names ImageMagick would read as commands, coders or frame selectors are only file names.
    const std::string marker = temp_path("import_marker");
    std::remove(marker.c_str());
    for (const std::string& name : {"|touch " + marker, "png:" + tga, tga + "[0]"}) {
        EXPECT_EQ(ZEP_ImportFromFile(name.c_str()), 0) << name;
        EXPECT_STREQ(ZEP_GetLastError(), "ImportFromFile: the file does not open");
    }
    EXPECT_EQ(std::fopen(marker.c_str(), "r"), nullptr);
    // A text file named as a picture format ImageMagick is not allowed to guess.
    const std::string svg = temp_path("import.svg");
    write_file(svg, {'<', 's', 'v', 'g', '/', '>'});
    EXPECT_EQ(ZEP_ImportFromFile(svg.c_str()), 0);
    EXPECT_EQ(ZEP_GetNewRGBAWidth(), 3);
}

class StagingLayerTest : public CurrentLayerTest {
protected:
    void TearDown() override
    {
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
    ZEP_SetInNewRGBA();
    const Rgba64Pixel p = get_pixel(kLayer, 2, 1);
    EXPECT_EQ(p.c[0], rgba[5 * 4] << 8);
    EXPECT_EQ(p.c[3], 100 << 8);
    EXPECT_EQ(get_pixel(kLayer, 3, 0).c[0], get_pixel(kLayer, 10, 10).c[0]);
}

} // namespace
