// 4096 x 4096 PNG and JPEG written and read through the exports, each against plain libpng /
// libjpeg-turbo calls with the same settings on the same picture in the same run (PNG: 8-bit
// RGB, zlib level 6, libpng's adaptive filters; JPEG: quality 97, 4:4:4, accurate integer DCT;
// reading both into RGBA). Prints each time as a ratio to its plain call and the file sizes.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "zepcore.h"

#include "ratio_reporter.h"

namespace {
// Width and height of every picture in this file. An RGB row is kSide * 3 bytes and an RGBA row
// kSide * 4, so the RGB picture is 4096 * 4096 * 3 = 50,331,648 bytes.
constexpr int32_t kSide = 4096;

// A photograph-like picture: smooth gradients with a little deterministic grain.
const std::vector<uint8_t>& picture()
{
    // A function-local static: the first call builds the picture, and every later call returns the
    // same buffer.
    static const std::vector<uint8_t> rgb = [] {
        std::vector<uint8_t> p(size_t(kSide) * kSide * 3);
        // A fixed seed gives the same picture, and so the same file sizes, on every run.
        uint32_t state = 12345;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                // A 32-bit linear congruential step. Unsigned wraparound keeps the overflow
                // defined.
                state = state * 214013 + 2531011;
                // Takes bits 16 to 18 of the state (0..7) and centres them, so grain is in -3..+4.
                // For example, 5 gives +2.
                const int grain = int(state >> 16 & 7) - 3;
                uint8_t* o = &p[(size_t(y) * kSide + x) * 3];
                // Red rises by one every 16 columns, from 0 at x = 0 to 255 at x = 4095. The clamp
                // keeps x = 0 with grain -3 at 0 instead of letting it wrap to 253.
                o[0] = uint8_t(std::clamp(x / 16 + grain, 0, 255));
                o[1] = uint8_t(std::clamp(y / 16 + grain, 0, 255));
                // Blue follows the diagonal: (x + y) / 32 runs from 0 to 8190 / 32 = 255.
                o[2] = uint8_t(std::clamp((x + y) / 32 + grain, 0, 255));
            }
        return p;
    }();
    return rgb;
}

// Every file goes in the system temp directory. The path is rebuilt on each call.
std::string path(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

bool plain_png_write(const char* file, const uint8_t* rgb)
{
    FILE* f = std::fopen(file, "wb");
    // No error or warning handlers are given, so libpng reports a fatal error by longjmp to the
    // buffer set just below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng jumps back after an error. The structs are then freed,
    // the file is closed and false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // 8 bits per channel, three channels and no interlacing, which matches the rgb rows of kSide *
    // 3 bytes.
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    // The header must be written before any row.
    png_write_info(png, info);
    for (int32_t y = 0; y < kSide; ++y)
        png_write_row(png, rgb + size_t(y) * kSide * 3);
    // Writes the trailing chunks once all kSide rows are in.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are flushed at fclose, so its result decides success.
    return std::fclose(f) == 0;
}

bool plain_png_read(const char* file, uint8_t* rgba)
{
    FILE* f = std::fopen(file, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // The header must be read before the transforms below are chosen.
    png_read_info(png, info);
    // These four transforms turn any PNG into 8-bit RGBA: palette and low bit depths are expanded,
    // 16-bit samples are cut to 8, gray becomes RGB, and an opaque 0xFF alpha is added after RGB
    // when none is present.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Applies the transforms, so each row read below comes out as 4 bytes per pixel.
    png_read_update_info(png, info);
    // Assumes a kSide x kSide picture. The caller's buffer must hold 4096 * 4096 * 4 bytes (64
    // MiB).
    for (int32_t y = 0; y < kSide; ++y)
        png_read_row(png, rgba + size_t(y) * kSide * 4, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

void plain_jpeg_write(const char* file, const uint8_t* rgb)
{
    FILE* f = std::fopen(file, "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // With the standard error manager and no longjmp, a fatal libjpeg error ends the process
    // instead of returning.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Must come after in_color_space is set, because jpeg_set_defaults reads it to choose the JPEG
    // colour space.
    jpeg_set_defaults(&c);
    // TRUE limits the quantisation table entries to baseline 8-bit values.
    jpeg_set_quality(&c, 97, TRUE);
    c.dct_method = JDCT_ISLOW;
    // The defaults subsample chroma by 2 in each direction. Factors of 1 on every component give
    // 4:4:4.
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // TRUE writes a complete set of tables into the file.
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // JSAMPROW is non-const, hence the cast. The compressor only reads input rows.
        JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(c.next_scanline) * kSide * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void plain_jpeg_read(const char* file, uint8_t* rgba)
{
    FILE* f = std::fopen(file, "rb");
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // A libjpeg-turbo extension colour space: 4 bytes per pixel, with alpha set to 0xFF.
    d.out_color_space = JCS_EXT_RGBA;
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        // The row address comes from output_scanline, which each read advances by one.
        JSAMPROW row = rgba + size_t(d.output_scanline) * kSide * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
}

void BM_png_write_ours(benchmark::State& state)
{
    for (auto _ : state)
        ZEP_WriteToFileRGB24(picture().data(), kSide, kSide, path("zep_bench_ours.png").c_str(), ".png", 0);
}
void BM_png_write_plain(benchmark::State& state)
{
    for (auto _ : state)
        plain_png_write(path("zep_bench_plain.png").c_str(), picture().data());
}
void BM_png_read_ours(benchmark::State& state)
{
    // Reads the file the plain writer made, so both readers decode identical bytes.
    for (auto _ : state)
        ZEP_ReadFromFile(path("zep_bench_plain.png").c_str());
    ZEP_DeleteNewRGBA();
}
void BM_png_read_plain(benchmark::State& state)
{
    // The buffer is allocated once outside the loop, so only decoding is timed.
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (auto _ : state)
        plain_png_read(path("zep_bench_plain.png").c_str(), rgba.data());
}
void BM_jpeg_write_ours(benchmark::State& state)
{
    for (auto _ : state)
        ZEP_WriteToFileRGB24(picture().data(), kSide, kSide, path("zep_bench_ours.jpg").c_str(), ".jpg", 0);
}
void BM_jpeg_write_plain(benchmark::State& state)
{
    for (auto _ : state)
        plain_jpeg_write(path("zep_bench_plain.jpg").c_str(), picture().data());
}
void BM_jpeg_read_ours(benchmark::State& state)
{
    for (auto _ : state)
        ZEP_ReadFromFile(path("zep_bench_plain.jpg").c_str());
    ZEP_DeleteNewRGBA();
}
void BM_jpeg_read_plain(benchmark::State& state)
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (auto _ : state)
        plain_jpeg_read(path("zep_bench_plain.jpg").c_str(), rgba.data());
}

// Writers first, so the readers find their files.
BENCHMARK(BM_png_write_ours)->Unit(benchmark::kMillisecond)->Iterations(3);
// Registration order is run order. Writes are repeated 3 times and everything else 5 times.
BENCHMARK(BM_png_write_plain)->Unit(benchmark::kMillisecond)->Iterations(3);
// The PNG readers need zep_bench_plain.png, which BM_png_write_plain leaves behind.
BENCHMARK(BM_png_read_ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_png_read_plain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_jpeg_write_ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_jpeg_write_plain)->Unit(benchmark::kMillisecond)->Iterations(5);
// Both JPEG readers decode the file BM_jpeg_write_plain wrote.
BENCHMARK(BM_jpeg_read_ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_jpeg_read_plain)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv before the run.
    benchmark::Initialize(&argc, argv);
    // Each pair is (ours, plain), matched by benchmark name.
    RatioReporter reporter({{"BM_png_write_ours", "BM_png_write_plain"},
                            {"BM_png_read_ours", "BM_png_read_plain"},
                            {"BM_jpeg_write_ours", "BM_jpeg_write_plain"},
                            {"BM_jpeg_read_ours", "BM_jpeg_read_plain"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    // After the run, prints the size of each of the four files and then removes it.
    for (const char* name : {"zep_bench_ours.png", "zep_bench_plain.png", "zep_bench_ours.jpg", "zep_bench_plain.jpg"}) {
        // The error_code overloads keep a missing file from throwing. file_size then returns
        // uintmax_t(-1), which is printed as is.
        std::error_code ec;
        std::printf("%s: %ju bytes\n", name, uintmax_t(std::filesystem::file_size(path(name), ec)));
        std::filesystem::remove(path(name), ec);
    }
}
