// Video, animated GIF and PDF export, checked with readers that are not ours: ffprobe and
// ffmpeg for the video, giflib's own whole-file reader for the GIF, poppler for the PDF.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "fixtures.h"

namespace {
// The standard output of a shell command.
std::string run(const std::string& command)
{
    // Reads the pipe in 4096-byte chunks until fread returns 0, so the whole output is kept
    // whatever its size. Only standard output is captured and pclose's status is dropped, so a
    // failed popen or a failing tool shows up only as empty or short output, which the checks then
    // see as missing fields.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Binary mode keeps every byte as written, which the searches for AVI and PDF markers need; a
// missing file gives an empty string.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// "key=value" lines as a map.
std::map<std::string, std::string> fields(const std::string& text)
{
    // Each line is split at its first '=', so a value may itself contain '='. Lines without '='
    // are skipped, and emplace keeps the first value when a key repeats. For example,
    // "r_frame_rate=25/1" gives the key "r_frame_rate" and the value "25/1".
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            out.emplace(line.substr(0, eq), line.substr(eq + 1));
    return out;
}

// A picture whose every pixel differs from its neighbours, so a flip or a channel swap shows.
std::vector<uint8_t> pattern_rgb(int32_t width, int32_t height, int32_t seed)
{
    // The uint8_t casts wrap each channel modulo 256. Red climbs 4 a column plus the seed, green 5
    // a row, and blue falls with both. For example, pixel (2,1) with seed 50 is R=58, G=5,
    // B=255-6-1=248, so a swap of red and blue changes the values.
    std::vector<uint8_t> out(size_t(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = out.data() + (size_t(y) * width + x) * 3;
            p[0] = uint8_t(x * 4 + seed);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(255 - x * 3 - y);
        }
    return out;
}

// A size mismatch returns 256, one above any possible byte difference, so even a tolerance of 255
// fails when a frame is missing or has the wrong size.
int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// TearDown closes any video or GIF a failed assertion left open and clears the codec chooser
// before the base teardown. Without it, the next test would start with a writer still open.
class MediaTest : public CanvasTest {
protected:
    // The checks that count directory entries see everything in here, so every file a test makes
    // is named through this directory.
    TempDir dir;

    void TearDown() override
    {
        ZEP_CloseAVI();
        ZEP_CloseGIF();
        ZEP_HostSetVideoCodecChooser(nullptr);
        CanvasTest::TearDown();
    }
};

// ---- Video ----

std::map<std::string, std::string> probe_video(const std::string& path)
{
    // -count_frames decodes the whole stream to fill nb_read_frames, and default=nw=1 prints bare
    // key=value lines for fields(). Only the first video stream is probed.
    return fields(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=codec_name,codec_tag_string,width,height,nb_read_frames,r_frame_rate:format=duration "
                      "-of default=nw=1 '" +
                      path + "'"));
}

// Every frame of a video decoded by ffmpeg as packed RGB24, one after another.
std::vector<uint8_t> video_frames(const std::string& path)
{
    // ffmpeg writes the frames back to back, top row first, with no headers. Its errors are
    // discarded, so a failed decode gives a short buffer that max_difference scores as 256.
    const std::string out = run("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return {out.begin(), out.end()};
}

// The chooser is a plain function pointer, so its answer and its call count live in globals. Each
// case resets both before use.
int32_t g_codecAnswer = 0;
int g_codecQuestions = 0;
int32_t answer_codec(int32_t, int32_t)
{
    ++g_codecQuestions;
    return g_codecAnswer;
}

TEST_F(MediaTest, VideoFramesReadBackWithTheirPeriodAndCodec)
{
    struct Case {
        // -99 means no chooser is installed for the case.
        int32_t answer; // -99: no chooser
        const char* codec;
        const char* tag;
        int tolerance;
    };
    // With no chooser the frames stay uncompressed with an all-zero tag. Answer 1 gives lossless
    // FFV1, so no difference is allowed. Answer 2 gives lossy MJPEG, which may be off by up to 12
    // per byte.
    const Case cases[] = {{-99, "rawvideo", "[0][0][0][0]", 0}, {1, "ffv1", "FFV1", 0}, {2, "mjpeg", "MJPG", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        g_codecAnswer = c.answer;
        g_codecQuestions = 0;
        ZEP_HostSetVideoCodecChooser(c.answer == -99 ? nullptr : answer_codec);
        const std::string path = dir.file("movie.avi");
        // A period of 40 ms is 25 frames a second, which is why r_frame_rate is 25/1, and three
        // frames last 3 × 0.04 = 0.12 s.
        ASSERT_EQ(ZEP_CreateAVI(path.c_str(), 40), 1);
        for (int32_t f = 0; f < 3; ++f)
            ASSERT_EQ(ZEP_WriteAVI_RGB24(pattern_rgb(kWidth, kHeight, f * 50).data(), kWidth, kHeight), 1);
        EXPECT_FALSE(std::filesystem::exists(path)) << "the name is taken only when the file is complete";
        EXPECT_EQ(ZEP_CloseAVI(), 0);
        // Three frames but one question: the chooser is asked once per video, not once per frame.
        EXPECT_EQ(g_codecQuestions, c.answer == -99 ? 0 : 1);

        auto info = probe_video(path);
        EXPECT_EQ(info["codec_name"], c.codec);
        EXPECT_EQ(info["codec_tag_string"], c.tag);
        EXPECT_EQ(info["width"], "64");
        EXPECT_EQ(info["height"], "48");
        EXPECT_EQ(info["nb_read_frames"], "3");
        EXPECT_EQ(info["r_frame_rate"], "25/1");
        EXPECT_NEAR(std::stod(info["duration"]), 0.12, 1e-6);
        std::vector<uint8_t> expected;
        for (int32_t f = 0; f < 3; ++f) {
            const std::vector<uint8_t> frame = pattern_rgb(kWidth, kHeight, f * 50);
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
        // All three frames are compared as one buffer, so a frame that is dropped, repeated or out
        // of order also fails.
        EXPECT_LE(max_difference(video_frames(path), expected), c.tolerance);
        // Uncompressed frames are bottom-up bitmaps (a positive height) under the handler "DIB ".
        const std::string bytes = file_text(path);
        // The file's raw bytes are searched for the stream type "vids" followed at once by the
        // handler. The handler is present only in the case without a chooser.
        EXPECT_EQ(bytes.find("vidsDIB ") != std::string::npos, c.answer == -99);
        // Removing the file lets the next case reuse the name. Otherwise the check that the name
        // does not exist before closing would fail from the second case on.
        std::filesystem::remove(path);
    }
}

TEST_F(MediaTest, VideoFramesFromBitmapFilesKeepTheFirstFramesSize)
{
    // An odd width, so the bitmap's rows carry padding.
    const std::vector<uint8_t> frame = pattern_rgb(5, 3, 7), other = pattern_rgb(6, 3, 7);
    const std::string bmp = dir.file("frame.bmp"), wide = dir.file("wide.bmp"), png = dir.file("frame.png");
    // At 5 pixels wide a row is 15 bytes, which a BMP pads to 16, so the reader must strip one
    // byte per row.
    ASSERT_EQ(ZEP_WriteToFileRGB24(frame.data(), 5, 3, bmp.c_str(), ".bmp", 0), 1);
    ASSERT_EQ(ZEP_WriteToFileRGB24(other.data(), 6, 3, wide.c_str(), ".bmp", 0), 1);
    ASSERT_EQ(ZEP_WriteToFileRGB24(frame.data(), 5, 3, png.c_str(), ".png", 0), 1);
    const std::string path = dir.file("bitmaps.avi");
    // A period of 100 ms gives the 10/1 frame rate checked below.
    ASSERT_EQ(ZEP_CreateAVI(path.c_str(), 100), 1);
    EXPECT_EQ(ZEP_WriteAVI(png.c_str()), 0) << "only a bitmap file is a frame";
    EXPECT_EQ(ZEP_WriteAVI(dir.file("missing.bmp").c_str()), 0);
    EXPECT_EQ(ZEP_WriteAVI(bmp.c_str()), 1);
    // The first accepted frame, 5 pixels wide, fixes the video's size, so the 6-wide bitmap is
    // turned away.
    EXPECT_EQ(ZEP_WriteAVI(wide.c_str()), 0) << "a frame of another size";
    EXPECT_EQ(ZEP_WriteAVI(bmp.c_str()), 1) << "refusals do not stop the video";
    ZEP_CloseAVI();
    auto info = probe_video(path);
    EXPECT_EQ(info["width"], "5");
    // Only the two calls at 163 and 165 succeeded, so only two frames exist.
    EXPECT_EQ(info["nb_read_frames"], "2");
    EXPECT_EQ(info["r_frame_rate"], "10/1");
    std::vector<uint8_t> both = frame;
    both.insert(both.end(), frame.begin(), frame.end());
    // Exact equality shows the row padding was dropped and the bottom-up BMP rows came back top
    // row first.
    EXPECT_EQ(video_frames(path), both);
}

TEST_F(MediaTest, VideoRefusesFramesItCannotTake)
{
    const std::vector<uint8_t> frame = pattern_rgb(kWidth, kHeight, 0);
    const std::string path = dir.file("refused.avi"), first = dir.file("first.avi");
    EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth, kHeight), 0) << "no video open";
    for (int32_t period : {0, -40, INT32_MIN}) {
        // The error is cleared first so the message checked next can only come from this
        // CreateAVI.
        ZEP_SetLastError("");
        EXPECT_EQ(ZEP_CreateAVI(path.c_str(), period), 0);
        EXPECT_STREQ(ZEP_GetLastError(), "CreateAVI: the frame period must be above 0 milliseconds");
        // A refused CreateAVI leaves no video open, so writing fails too.
        EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth, kHeight), 0);
    }
    EXPECT_EQ(ZEP_CreateAVI(dir.file("no/such/dir.avi").c_str(), 40), 0);

    // Opening a second video completes the first.
    ASSERT_EQ(ZEP_CreateAVI(first.c_str(), 40), 1);
    EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth - 1, kHeight), 0) << "one pixel narrower than the canvas";
    EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth, kHeight), 1);
    ASSERT_EQ(ZEP_CreateAVI(path.c_str(), 40), 1);
    // The first video is probed only after the second CreateAVI, which shows that call finalised
    // it with its one frame.
    EXPECT_EQ(probe_video(first)["nb_read_frames"], "1");

    // A cancelled codec choice refuses this and every later frame; closing keeps no file.
    g_codecAnswer = -1;
    ZEP_HostSetVideoCodecChooser(answer_codec);
    EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth, kHeight), 0);
    ZEP_HostSetVideoCodecChooser(nullptr);
    // With the chooser removed, the video stays refused instead of falling back to uncompressed
    // frames.
    EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth, kHeight), 0);
    EXPECT_EQ(ZEP_CloseAVI(), 0);
    EXPECT_EQ(ZEP_WriteAVI_RGB24(frame.data(), kWidth, kHeight), 0) << "after closing";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        left.push_back(entry.path().filename().string());
    // refused.avi received no frame, and closing it left nothing behind.
    EXPECT_EQ(left, std::vector<std::string>{"first.avi"}) << "no temporary and no empty video left";
}

// ---- Animated GIF ----

struct GifClose {
    // Used as the unique_ptr deleter, so every return path closes the reader; the error-code
    // output is not wanted.
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifPtr = std::unique_ptr<GifFileType, GifClose>;

// DGifSlurp reads every image and extension block into memory. If that fails the pointer is reset,
// which closes the file, so callers get null for both open and read failures.
GifPtr slurp_gif(const std::string& path)
{
    int code = 0;
    GifPtr gif(DGifOpenFileName(path.c_str(), &code));
    if (gif && DGifSlurp(gif.get()) != GIF_OK)
        gif.reset();
    return gif;
}

// Frame `index` of a slurped GIF as packed RGB24 through its own palette.
std::vector<uint8_t> gif_frame_rgb(const GifFileType* gif, int index)
{
    // A frame's own colour map is preferred, falling back to the global one. Each raster byte is a
    // palette index, read row by row.
    const SavedImage& frame = gif->SavedImages[index];
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    std::vector<uint8_t> out;
    for (int i = 0; i < frame.ImageDesc.Width * frame.ImageDesc.Height; ++i) {
        const GifColorType c = map->Colors[frame.RasterBits[i]];
        out.insert(out.end(), {c.Red, c.Green, c.Blue});
    }
    return out;
}

// The loop stops at once when the sizes differ. A size mismatch or an empty input scores 256,
// above any real mean.
double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && a.size() == b.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.size() == b.size() && !a.empty() ? sum / a.size() : 256;
}

// Four flat colours in quarters: few enough to come through the quantiser exactly.
std::vector<uint8_t> quarters_rgb(int32_t width, int32_t height)
{
    // These four colours are all a frame needs, so the quantiser can keep them exactly.
    static const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 128, 255}, {20, 200, 40}, {250, 250, 250}};
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The quarter index is (y*2/height)*2 + x*2/width: 0 top left, 1 top right, 2 bottom
            // left, 3 bottom right. With width 64, x=31 gives 62/64=0 and x=32 gives 1.
            const uint8_t* c = kColours[(y * 2 / height) * 2 + x * 2 / width];
            out.insert(out.end(), c, c + 3);
        }
    return out;
}

TEST_F(MediaTest, GifFramesReadBackWithTheirDelayAndLoop)
{
    const std::string path = dir.file("anim.gif");
    // 1024 bytes hold 256 four-byte entries, all black except entry 1; entry 1 takes bytes 4 to 7.
    std::vector<uint8_t> palette(1024, 0);
    palette[4 * 1 + 2] = 255; // global colour 1: red, given blue first
    // A delay of 250 ms is returned as 25, the GIF's unit of hundredths of a second.
    ASSERT_EQ(ZEP_CreateGIF(path.c_str(), 250, palette.data()), 25);
    const std::vector<std::vector<uint8_t>> frames = {pattern_rgb(kWidth, kHeight, 0), quarters_rgb(kWidth, kHeight),
                                                      pattern_rgb(kWidth, kHeight, 90)};
    for (const auto& frame : frames)
        ASSERT_EQ(ZEP_WriteGIF_RGB24(frame.data(), kWidth, kHeight), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The GIF reports a successful close as 1, where CloseAVI above gives 0.
    EXPECT_EQ(ZEP_CloseGIF(), 1);

    GifPtr gif = slurp_gif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SWidth, kWidth);
    EXPECT_EQ(gif->SHeight, kHeight);
    ASSERT_EQ(gif->ImageCount, 3);
    ASSERT_TRUE(gif->SColorMap);
    EXPECT_EQ(gif->SColorMap->Colors[1].Red, 255);
    // Red coming out as Red shows the blue-first palette bytes were reordered.
    EXPECT_EQ(gif->SColorMap->Colors[1].Blue, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GraphicsControlBlock control;
        // Each frame's delay and transparency are read from its graphic control extension.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 25);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(gif->SavedImages[i].ImageDesc.Width, kWidth);
        ASSERT_TRUE(gif->SavedImages[i].ImageDesc.ColorMap) << "each frame has its own colours";
        // The quarters frame must match exactly, while the patterned frames are only held to a
        // mean error below 6 after quantising.
        if (i == 1)
            EXPECT_EQ(gif_frame_rgb(gif.get(), i), frames[1]);
        else
            EXPECT_LT(mean_difference(gif_frame_rgb(gif.get(), i), frames[size_t(i)]), 6.0);
    }
    // giflib files the blocks before the first frame with that frame.
    bool loops = false;
    const SavedImage& first = gif->SavedImages[0];
    // The loop stops one block early so that block i + 1, the loop-count sub-block, always exists.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        // After the 11-byte "NETSCAPE2.0" application block, the 3-byte sub-block holds the loop
        // count from byte 1, low byte first. A count of 0 means loop forever; only the low byte is
        // checked here.
        loops |= b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 &&
                 first.ExtensionBlocks[i + 1].ByteCount == 3 && first.ExtensionBlocks[i + 1].Bytes[1] == 0;
    }
    EXPECT_TRUE(loops) << "an endless loop block";
}

TEST_F(MediaTest, GifRefusesWhatItCannotWrite)
{
    const std::vector<uint8_t> frame = quarters_rgb(kWidth, kHeight);
    const std::string path = dir.file("refused.gif"), first = dir.file("first.gif");
    EXPECT_EQ(ZEP_WriteGIF_RGB24(frame.data(), kWidth, kHeight), 0) << "no GIF open";
    // Anything below 10 ms is refused with the same message; the last error is cleared each time.
    for (int32_t delay : {9, 0, -250, INT32_MIN}) {
        ZEP_SetLastError("");
        EXPECT_EQ(ZEP_CreateGIF(path.c_str(), delay, nullptr), 0);
        EXPECT_STREQ(ZEP_GetLastError(), "CreateGIF: the frame delay must be at least 10 milliseconds");
        EXPECT_EQ(ZEP_WriteGIF_RGB24(frame.data(), kWidth, kHeight), 0);
    }
    EXPECT_EQ(ZEP_CreateGIF(dir.file("no/such/dir.gif").c_str(), 100, nullptr), 0);

    // A delay of 100 ms is returned as 10 hundredths.
    ASSERT_EQ(ZEP_CreateGIF(first.c_str(), 100, nullptr), 10);
    EXPECT_EQ(ZEP_WriteGIF_RGB24(frame.data(), kWidth - 1, kHeight), 0);
    EXPECT_EQ(ZEP_WriteGIF_RGB24(frame.data(), kWidth, kHeight), 1);
    ASSERT_EQ(ZEP_CreateGIF(path.c_str(), 100, nullptr), 10) << "closes the first GIF complete";
    GifPtr gif = slurp_gif(first);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->ImageCount, 1);
    // A GIF with no frames is closed without writing a file and reports 0.
    EXPECT_EQ(ZEP_CloseGIF(), 0) << "no frame: no file";
    EXPECT_EQ(ZEP_CloseGIF(), 0);
    EXPECT_EQ(ZEP_WriteGIF_RGB24(frame.data(), kWidth, kHeight), 0) << "after closing";
    EXPECT_TRUE(std::filesystem::exists(first));
    // Only first.gif is left: neither refused.gif nor a temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// ---- PDF ----

// A page rendered by poppler at 72 dpi (a pixel a point) as packed RGB24, with its size.
std::vector<uint8_t> render_page(const std::string& pdf, int page, int& width, int& height)
{
    // With -singlefile, pdftoppm writes the page to the prefix plus ".ppm" without a page number.
    // Using the PDF path as the prefix gives "doc.pdf.ppm".
    run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + pdf + "' '" + pdf +
        "'");
    std::ifstream in(pdf + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // This consumes the single whitespace byte that ends a PPM header before the binary pixels
    // begin.
    in.get();
    // Clamping at zero keeps a failed or odd header from asking for a huge or negative buffer.
    std::vector<uint8_t> pixels(size_t(std::max(0, width * height * 3)));
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    // Anything but a binary P6 file read in full gives an empty vector; maxValue is read but not
    // checked.
    return magic == "P6" && in ? pixels : std::vector<uint8_t>{};
}

TEST_F(MediaTest, PdfHasAPagePerPictureInsideAGreyBorder)
{
    // 96 x 48 pixels at 96 dpi are 72 x 36 points; with the border the page is 112 x 76.
    const std::vector<uint8_t> red(96 * 48 * 3, 0), quarters = quarters_rgb(64, 64);
    std::vector<uint8_t> redPixels = red;
    // Every third byte is the red channel, so the picture becomes pure red on black.
    for (size_t i = 0; i < redPixels.size(); i += 3)
        redPixels[i] = 255;
    const std::string first = dir.file("a.png"), second = dir.file("b.bmp"), pdf = dir.file("doc.pdf");
    ASSERT_EQ(ZEP_WriteToFileRGB24(redPixels.data(), 96, 48, first.c_str(), ".png", 0), 1);
    ASSERT_EQ(ZEP_WriteToFileRGB24(quarters.data(), 64, 64, second.c_str(), ".bmp", 0), 1);
    // Reset starts from an empty list, whatever earlier tests added.
    ZEP_I2PDF_Reset();
    EXPECT_EQ(ZEP_I2PDF_AddImage(dir.file("missing.png").c_str()), 0);
    ASSERT_EQ(ZEP_I2PDF_AddImage(first.c_str()), 1);
    ASSERT_EQ(ZEP_I2PDF_AddImage(second.c_str()), 1);
    ASSERT_EQ(ZEP_I2PDF_MakePDF(pdf.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(first)) << "the pictures are deleted once converted";
    EXPECT_FALSE(std::filesystem::exists(second));

    // sed turns the first colon and its padding into '=', so "Pages:   2" becomes "Pages=2". The
    // page-size keys keep pdfinfo's inner spaces, as in "Page    1 size".
    auto info = fields(run("pdfinfo -f 1 -l 2 '" + pdf + "' | sed 's/: */=/'"));
    EXPECT_EQ(info["Pages"], "2");
    EXPECT_EQ(info["Page    1 size"], "112 x 76 pts");
    // 64 pixels at 96 dpi are 48 points, plus the 40 points of border gives 88.
    EXPECT_EQ(info["Page    2 size"], "88 x 88 pts");
    int width = 0, height = 0;
    const std::vector<uint8_t> page = render_page(pdf, 1, width, height);
    ASSERT_EQ(width, 112);
    ASSERT_EQ(height, 76);
    const auto at = [&](int x, int y) { return std::vector<uint8_t>(&page[(y * width + x) * 3], &page[(y * width + x) * 3 + 3]); };
    // Page 1 is 40 points wider than its picture, 20 a side at a pixel a point, so (5,5) and the
    // right edge lie in the grey border.
    EXPECT_EQ(at(5, 5), (std::vector<uint8_t>{196, 196, 196}));
    EXPECT_EQ(at(width - 3, height / 2), (std::vector<uint8_t>{196, 196, 196}));
    EXPECT_EQ(at(width / 2, height / 2), (std::vector<uint8_t>{255, 0, 0}));
    // (22,22) lies just inside the picture, whose corner sits at (20,20).
    EXPECT_EQ(at(22, 22), (std::vector<uint8_t>{255, 0, 0}));

    // The list was forgotten: a second document has nothing to show.
    ZEP_SetLastError("");
    EXPECT_EQ(ZEP_I2PDF_MakePDF(dir.file("empty.pdf").c_str()), 0);
    EXPECT_STREQ(ZEP_GetLastError(), "MakePDF: no pictures were added");
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.pdf")));
}

TEST_F(MediaTest, PdfSlideshowAndUnreadablePictures)
{
    const std::vector<uint8_t> quarters = quarters_rgb(16, 16);
    // A .png name over plain text, so only reading the file can show it is not a picture.
    const std::string picture = dir.file("p.png"), text = dir.write("notes.png", "not a picture"), pdf = dir.file("show.pdf");
    ASSERT_EQ(ZEP_WriteToFileRGB24(quarters.data(), 16, 16, picture.c_str(), ".png", 0), 1);

    ZEP_I2PDF_AddImage(picture.c_str());
    ZEP_I2PDF_AddImage(text.c_str());
    ZEP_SetLastError("");
    EXPECT_EQ(ZEP_I2PDF_MakePDF(pdf.c_str()), 0);
    EXPECT_EQ(std::string(ZEP_GetLastError()), "MakePDF: the picture cannot be read: " + text);
    EXPECT_TRUE(std::filesystem::exists(picture)) << "nothing is deleted without a document";
    // The two entries are p.png and notes.png.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2) << "no document or temporary left";

    // One page below shows the failed MakePDF also emptied the list; otherwise notes.png would
    // still be in it and the call would fail again.
    ZEP_I2PDF_AddImage(picture.c_str());
    ASSERT_EQ(ZEP_I2PDF_MakePDFSlideshow(pdf.c_str()), 1);
    EXPECT_EQ(fields(run("pdfinfo '" + pdf + "' | sed 's/: */=/'"))["Pages"], "1");
    const std::string bytes = file_text(pdf);
    // These are PDF's full-screen page mode, page transition and page duration (in seconds)
    // entries.
    EXPECT_NE(bytes.find("/FullScreen"), std::string::npos);
    EXPECT_NE(bytes.find("/Trans"), std::string::npos);
    EXPECT_NE(bytes.find("/Dur 4"), std::string::npos);
}

TEST_F(MediaTest, RenameNeverReplacesAFile)
{
    const std::string a = dir.write("a.txt", "A"), b = dir.write("b.txt", "B"), c = dir.file("c.txt");
    // An existing target makes the rename fail and leaves both files unchanged.
    EXPECT_EQ(ZEP_RenameFile(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(file_text(a), "A");
    EXPECT_EQ(file_text(b), "B");
    EXPECT_EQ(ZEP_RenameFile(a.c_str(), c.c_str()), 1);
    EXPECT_EQ(file_text(c), "A");
    EXPECT_FALSE(std::filesystem::exists(a));
    // a.txt was moved away, so its name no longer exists.
    EXPECT_EQ(ZEP_RenameFile(a.c_str(), dir.file("d.txt").c_str()), 0) << "no such file";
    // A null name on either side is refused rather than used.
    EXPECT_EQ(ZEP_RenameFile(nullptr, c.c_str()), 0);
    EXPECT_EQ(ZEP_RenameFile(c.c_str(), nullptr), 0);
}
} // namespace
