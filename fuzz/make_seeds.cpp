// Writes small pictures through our own writers into <folder>/<reader>/ as fuzzing seeds.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dng_fixture.h"
#include "imaging/lib/image_writer.h"

// Returns 2 for a wrong argument count and 1 at the first failed write, so a partial seed folder
// always ends with an error.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::vector<uint8_t> pixels;
    // Thirty pixels of a 6 × 5 picture with differing channels; the first row (i < 6) has alpha
    // 128, so seeds whose format keeps alpha carry a half-transparent row.
    for (int i = 0; i < 6 * 5; ++i)
        pixels.insert(pixels.end(), {uint8_t(i * 8), uint8_t(255 - i * 5), uint8_t(i % 3 * 100), uint8_t(i < 6 ? 128 : 255)});
    std::vector<uint8_t> rgb;
    // The same pixels with alpha dropped, three bytes each, for formats written from RGB.
    for (size_t i = 0; i < pixels.size(); i += 4)
        rgb.insert(rgb.end(), pixels.begin() + long(i), pixels.begin() + long(i) + 3);
    const ImageView rgba = packed_image(pixels.data(), 6, 5, 4), rgbView = packed_image(rgb.data(), 6, 5, 3);
    // The image member is a reference to rgba or rgbView, both of which outlive the table, so no
    // picture is copied per seed.
    const struct {
        const char* reader;
        const char* name;
        FileFormat format;
        const ImageView& image;
    } seeds[] = {
        {"bmp", "seed.bmp", FileFormat::Bmp, rgbView}, {"tga", "seed.tga", FileFormat::Tga, rgba},
        {"pcx", "seed.pcx", FileFormat::Pcx, rgbView}, {"psd", "seed.psd", FileFormat::Psd, rgba},
        {"decode", "seed.png", FileFormat::Png, rgba}, {"decode", "seed.jpg", FileFormat::Jpeg, rgbView},
        {"decode", "seed.tif", FileFormat::Tiff, rgba}, {"decode", "seed.bmp", FileFormat::Bmp, rgbView},
        {"decode", "seed.tga", FileFormat::Tga, rgba}, {"decode", "seed.pcx", FileFormat::Pcx, rgbView},
        {"decode", "seed.psd", FileFormat::Psd, rgbView}, {"metafile", "seed.emf", FileFormat::Emf, rgbView},
        {"metafile", "seed.wmf", FileFormat::Wmf, rgbView},
    };
    for (const auto& s : seeds) {
        std::filesystem::create_directories(root / s.reader);
        std::string error;
        if (!write_image_file((root / s.reader / s.name).c_str(), s.format, s.image, 300, 90, error)) {
            std::fprintf(stderr, "make_seeds: %s: %s\n", s.name, error.c_str());
            return 1;
        }
    }
    std::filesystem::create_directories(root / "raw");
    const std::vector<uint8_t> dng =
        dng_fixture::make_dng(24, 24, [](int x, int y, int colour) { return uint16_t((x * 997 + y * 131 + colour * 7001) % 60000); });
    std::FILE* raw = std::fopen((root / "raw" / "seed.dng").c_str(), "wb");
    // fclose is checked too, so a write that fails only on flushing still counts as a failure.
    if (!raw || std::fwrite(dng.data(), 1, dng.size(), raw) != dng.size() || std::fclose(raw) != 0)
        return 1;
    std::string error;
    std::filesystem::create_directories(root / "decode");
    // The GIF seed goes through its own writer from the RGB picture rather than through
    // write_image_file.
    return write_gif_file((root / "decode" / "seed.gif").c_str(), rgbView, error) ? 0 : 1;
}
