/*
 * Checks the canvas geometry commands through the ZEP_ entry points: crop, turns, flips, document
 * and page resize, seam carving, pan, buffer blur and the point push. GeometryTest paints layers
 * 1, 3 and 200 so that every pixel records its column, row and layer. After any command, the pixel
 * found at a spot tells where it came from. moved_pixels and undo_canvas_invalidated confirm that
 * refused or failed commands leave every layer and the undo region untouched. Several tests
 * recompute the expected result with the resampling library or a small model and compare every
 * pixel.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"

#include "core/alloc.h"
#include "imaging/geometry.h"
#include "imaging/lib/resample.h"
#include "undo/undo.h"

namespace {

// Widens 8-bit channel values to the 16-bit layer format by shifting them into the high byte, so
// 255 becomes 65280.
Rgba64Pixel px(int32_t c0, int32_t c1, int32_t c2, int32_t a)
{
    return {{uint16_t(c0 << 8), uint16_t(c1 << 8), uint16_t(c2 << 8), uint16_t(a << 8)}};
}

// Compares all four 16-bit channels bytewise.
bool same(const Rgba64Pixel& a, const Rgba64Pixel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class GeometryTest : public CanvasTest {
protected:
    // Layers 1 and 3, and layer 200, made after the last change of options (which is what set
    // the remembered highest layer), each pixel telling its position and layer.
    static constexpr int32_t kLayers[] = {1, 3, 200};

    // Order matters: layer 200 is created after the options call on layer 3. Undo's dirty region
    // and the last error are cleared last, so each test sees only what its own command sets.
    void SetUp() override
    {
        CanvasTest::SetUp();
        paint_positions(1);
        paint_positions(3);
        ZEP_SetLayerOptions(3, 1, 0, 100, nullptr);
        paint_positions(200);
        ZEP_SetLayer(3);
        undo_set_dirty_empty();
        ZEP_SetLastError("");
    }
    // Restores layer 3's options changed by the locked-alpha test. Frees the 32-bit working
    // buffers that pan and push allocate.
    void TearDown() override
    {
        ZEP_SetLayerOptions(3, 1, 0, 100, nullptr);
        ZEP_IPLFreeSrcBuffer32();
        ZEP_IPLFreeDstBuffer32();
        CanvasTest::TearDown();
    }

    // Channel 0 is the column, channel 1 the row and channel 2 the layer. Alpha 255 - x also
    // varies by column, so a mirror that moves alpha shows in the alpha channel too.
    static Rgba64Pixel position(int32_t layer, int32_t x, int32_t y) { return px(x, y, layer, 255 - x); }
    static void paint_positions(int32_t layer)
    {
        ZEP_CreateLayer(layer, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(layer, x, y, position(layer, x, y));
    }
    // Reads the engine's layer table directly, without going through an entry point.
    static const LayerSlot& slot(int32_t layer) { return engine().layers.slots[layer]; }
    // True only when undo's dirty rectangle spans the whole canvas, as a whole-canvas geometry
    // change leaves it.
    static bool undo_canvas_invalidated()
    {
        const auto& u = engine().undo;
        return u.dirtyLeft == 0 && u.dirtyTop == 0 && u.dirtyRight == kWidth - 1 && u.dirtyBottom == kHeight - 1;
    }
    // Every pixel of every test layer still where SetUp put it.
    static int moved_pixels()
    {
        int moved = 0;
        for (int32_t layer : kLayers) {
            if (slot(layer).width != kWidth || slot(layer).height != kHeight)
                return -1;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    moved += !same(get_pixel(layer, x, y), position(layer, x, y));
        }
        return moved;
    }
};

// ---- Exact permutations: crop, turns, flips ----

struct Permutation {
    // Name used for the instantiated test.
    const char* name;
    // The command under test, run with no arguments.
    void (*run)();
    int32_t width, height;               // the layers' new size
    std::pair<int, int> (*from)(int, int); // new position -> old position
};

// Crop(10, 5, 30, 40) leaves 20 × 35, so its right and bottom edges are exclusive. After
// RotateLeft the new (x, y) holds the old (63 - y, x): the old top-right corner becomes the new
// top-left.
const Permutation kPermutations[] = {
    {"Crop", [] { ZEP_IPLCrop(10, 5, 30, 40); }, 20, 35, [](int x, int y) { return std::pair{x + 10, y + 5}; }},
    {"RotateLeft", ZEP_IPLRotateLeft, 48, 64, [](int x, int y) { return std::pair{63 - y, x}; }},
    {"RotateRight", ZEP_IPLRotateRight, 48, 64, [](int x, int y) { return std::pair{y, 47 - x}; }},
    {"FlipHorizontal", ZEP_IPLFlipHorizontal, 64, 48, [](int x, int y) { return std::pair{63 - x, y}; }},
    {"FlipVertical", ZEP_IPLFlipVertical, 64, 48, [](int x, int y) { return std::pair{x, 47 - y}; }},
};

class PermutationTest : public GeometryTest, public ::testing::WithParamInterface<Permutation> {};

// Runs the command once, then checks the new size and the source of every pixel on all three
// layers. It finally checks that undo was told the whole canvas changed.
TEST_P(PermutationTest, MovesEveryPixelExactlyOnEveryLayerAndInvalidatesUndo)
{
    const Permutation& p = GetParam();
    p.run();
    for (int32_t layer : kLayers) {
        ASSERT_EQ(slot(layer).width, p.width) << "layer " << layer;
        ASSERT_EQ(slot(layer).height, p.height) << "layer " << layer;
        int wrong = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const auto [ox, oy] = p.from(x, y);
                wrong += !same(get_pixel(layer, x, y), position(layer, ox, oy));
            }
        EXPECT_EQ(wrong, 0) << "layer " << layer;
    }
    EXPECT_TRUE(undo_canvas_invalidated());
}

// Names each instance after its command so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Geometry, PermutationTest, ::testing::ValuesIn(kPermutations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryTest, FlipUnderLockedAlphaMirrorsTheColoursOnly)
{
    // The third argument 1 locks layer 3's alpha, as the checks below show. The colours mirror but
    // the alpha stays in place.
    ZEP_SetLayerOptions(3, 1, 1, 100, nullptr);
    ZEP_IPLFlipHorizontal();
    for (int32_t x : {0, 17, 63}) {
        const Rgba64Pixel p = get_pixel(3, x, 9), mirrored = position(3, 63 - x, 9);
        EXPECT_EQ(p.c[0], mirrored.c[0]);
        EXPECT_EQ(p.c[1], mirrored.c[1]);
        EXPECT_EQ(p.c[3], position(3, x, 9).c[3]) << "alpha stays where it was";
    }
    EXPECT_EQ(get_pixel(1, 0, 0).c[3], position(1, 63, 0).c[3]) << "unlocked layers mirror alpha too";
}

// A layer larger than the canvas is read and mirrored over its part on the canvas only; the
// rest keeps its pixels. (Run under the address sanitizer this also shows no read past a block.)
TEST_F(GeometryTest, LayerLargerThanTheCanvasIsWalkedOverTheCanvasOnly)
{
    // Layer 5 is 16 columns and 8 rows larger than the canvas.
    ASSERT_EQ(ZEP_CreateLayer(5, kWidth + 16, kHeight + 8), 1);
    const LayerSlot& big = slot(5);
    for (int32_t y = 0; y < big.height; ++y)
        for (int32_t x = 0; x < big.width; ++x)
            put_pixel(5, x, y, px(x, y, 5, 255));
    ZEP_IPLFlipHorizontal();
    // Column 0 now holds canvas column 63. Column 70, outside the canvas, keeps its own pixel.
    EXPECT_TRUE(same(get_pixel(5, 0, 3), px(63, 3, 5, 255)));
    EXPECT_TRUE(same(get_pixel(5, 70, 3), px(70, 3, 5, 255)));
    // After the turn, the layer takes the turned canvas size, so the overhang is not kept.
    ZEP_IPLRotateRight();
    EXPECT_EQ(slot(5).width, kHeight);
    EXPECT_EQ(slot(5).height, kWidth);
}

// ---- Page ----

struct AnchorCase {
    const char* anchor;
    int32_t newWidth, newHeight;
    PageOffset expected;
};

TEST(PageOffset, NineAnchorsAndTheCentreForAnythingElse)
{
    // The old size is 64 × 48. The centre offset for 100 × 80 is (36 / 2, 32 / 2) = (18, 16). For
    // 165 wide, 101 / 2 gives 50. For 61 × 45, -3 / 2 gives -1, so halves round toward zero. "BR"
    // on 40 × 30 gives (40 - 64, 30 - 48). Unknown, empty and null anchors fall back to the
    // centre.
    const AnchorCase cases[] = {
        {"MC", 165, 48, {50, 0}},   {"TL", 100, 80, {0, 0}},      {"TC", 100, 80, {18, 0}},
        {"TR", 100, 80, {36, 0}},   {"ML", 100, 80, {0, 16}},     {"MR", 100, 80, {36, 16}},
        {"BL", 100, 80, {0, 32}},   {"BC", 100, 80, {18, 32}},    {"BR", 40, 30, {-24, -18}},
        {"MC", 61, 45, {-1, -1}},   {"mc", 100, 80, {18, 16}},    {"", 100, 80, {18, 16}},
        {"TLX", 100, 80, {18, 16}}, {nullptr, 100, 80, {18, 16}},
    };
    for (const AnchorCase& c : cases) {
        const PageOffset at = page_offset(c.anchor, 64, 48, c.newWidth, c.newHeight);
        EXPECT_EQ(at.x, c.expected.x) << (c.anchor ? c.anchor : "null") << " " << c.newWidth;
        EXPECT_EQ(at.y, c.expected.y) << (c.anchor ? c.anchor : "null") << " " << c.newHeight;
    }
}

TEST_F(GeometryTest, ResizePageFillsTheNewAreaPerLayerAndPlacesThePicture)
{
    // Layer 254 is made for this test only; it receives a different fill from the other layers.
    ZEP_CreateLayer(254, kWidth, kHeight);
    // "BR" places the old picture at offset (10, 4). The new strip on the left and top is filled
    // per layer.
    ZEP_IPLResizePage(kWidth + 10, kHeight + 4, "BR", 10, 20, 30);
    for (int32_t layer : {1, 3, 200, 254}) {
        ASSERT_EQ(slot(layer).width, kWidth + 10);
        ASSERT_EQ(slot(layer).height, kHeight + 4);
    }
    // Layer 1 takes the given colour opaque, layers 3 and 200 turn transparent, and layer 254
    // turns opaque white.
    EXPECT_TRUE(same(get_pixel(1, 0, 0), px(10, 20, 30, 255)));
    EXPECT_TRUE(same(get_pixel(3, 9, 50), px(0, 0, 0, 0)));
    EXPECT_TRUE(same(get_pixel(200, 73, 3), px(0, 0, 0, 0)));
    EXPECT_TRUE(same(get_pixel(254, 5, 5), px(255, 255, 255, 255)));
    // A pixel moves by the offset: (7, 9) lands at (17, 13).
    EXPECT_TRUE(same(get_pixel(3, 10 + 7, 4 + 9), position(3, 7, 9)));
    EXPECT_TRUE(same(get_pixel(1, 73, 51), position(1, 63, 47)));

    // Shrinking with "BR" keeps the bottom-right part.
    ZEP_NewSize(&owner_, kWidth + 10, kHeight + 4, kMaxBrush, 0);
    ZEP_IPLResizePage(20, 10, "BR", 0, 0, 0);
    EXPECT_EQ(slot(3).width, 20);
    EXPECT_TRUE(same(get_pixel(3, 19, 9), position(3, 63, 47)));
    // Shrinking 74 × 52 to 20 × 10 from "BR" shifts by (-54, -42). Layer pixel (54, 42) held
    // original (44, 38) after the first shift of (10, 4).
    EXPECT_TRUE(same(get_pixel(3, 0, 0), position(3, 44, 38)));
}

// ---- Refusals and failures leave every layer as it was ----

TEST_F(GeometryTest, RefusedSizesAndRectanglesChangeNothingAndSayWhy)
{
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"resize width 0", [] { ZEP_IPLResize(0, 10, "Box"); }},
        {"resize huge", [] { ZEP_IPLResize(INT32_MAX, INT32_MAX, "Box"); }},
        {"resize side 10001", [] { ZEP_IPLResize(10001, 2, "Box"); }},
        {"resize negative", [] { ZEP_IPLResize(-64, 48, "Box"); }},
        {"page huge", [] { ZEP_IPLResizePage(70000, 70000, "MC", 0, 0, 0); }},
        {"seam other height", [] { ZEP_IPLSeamCarvingRGBA(40, 40, 0); }},
        {"crop inverted", [] { ZEP_IPLCrop(30, 5, 10, 40); }},
        {"crop empty", [] { ZEP_IPLCrop(10, 10, 10, 40); }},
        {"crop past the canvas", [] { ZEP_IPLCrop(0, 0, 65, 48); }},
        {"crop negative", [] { ZEP_IPLCrop(-1, 0, 10, 10); }},
        {"crop wrapping", [] { ZEP_IPLCrop(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }},
    };
    // Each case starts with an empty error. It must leave every pixel and size alone, set a
    // message, and leave the undo region as SetUp left it.
    for (const auto& c : cases) {
        ZEP_SetLastError("");
        c.run();
        EXPECT_EQ(moved_pixels(), 0) << c.name;
        EXPECT_STRNE(ZEP_GetLastError(), "") << c.name;
        EXPECT_FALSE(undo_canvas_invalidated()) << c.name;
    }
}

TEST_F(GeometryTest, LayerWhoseNewPixelsCannotBeHadKeepsItsOldOnes)
{
    // Only the new layers' 16-bit buffers (8 bytes a pixel) fail; the 8-bit blocks are had.
    set_heap_failure_hook([](size_t bytes) { return bytes == size_t(32) * 24 * 8; });
    ZEP_IPLResize(32, 24, "Box");
    EXPECT_EQ(moved_pixels(), 0);
    // Without the temporary blocks nothing at all is touched.
    set_heap_failure_hook([](size_t bytes) { return bytes == size_t(kWidth) * kHeight * 4; });
    ZEP_IPLRotateLeft();
    ZEP_IPLFlipVertical();
    EXPECT_EQ(moved_pixels(), 0);
}

// ---- Resampling kernels through the document resize ----

const char* const kFilterNames[] = {"Area Average", "Nearest Neighbor", "Bilinear", "Bicubic", "Box", "Triangle",
                                    "Hamming", "Gaussian", "Bell", "B-Spline", "Cubic 1", "Cubic 2", "Lanczos3",
                                    "Sinc", "Hermite", "Hanning", "Catrom", "Adaptive", "Mitchell", "no such filter"};

// Shrinks to 23 × 17 and enlarges to 150 × 101 with every name, including an unknown one. A
// uniform colour with alpha 77 must come back exactly. Any kernel whose weights did not add to
// one, or any drift in alpha, would show.
TEST_F(GeometryTest, EveryFilterKeepsAUniformPictureUniformBothWays)
{
    for (const char* name : kFilterNames)
        for (const auto& [w, h] : {std::pair{23, 17}, std::pair{150, 101}}) {
            // Layer 3 is recreated at canvas size each round because the previous resize changed
            // its size.
            ZEP_CreateLayer(3, kWidth, kHeight);
            ZEP_ClearLayer(3, 40, 120, 200, 77);
            ZEP_IPLResize(w, h, name);
            ASSERT_EQ(slot(3).width, w) << name;
            ASSERT_EQ(slot(3).height, h) << name;
            int wrong = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    wrong += !same(get_pixel(3, x, y), px(40, 120, 200, 77));
            EXPECT_EQ(wrong, 0) << name << " to " << w << " x " << h;
        }
}

// Names that stand for the same kernel give the same picture; the fallback is Lanczos3.
TEST_F(GeometryTest, FilterNamesSharingAKernelAgree)
{
    // Repaints layer 3 at canvas size before each resize, so each call starts from the same
    // picture. It copies the 41 × 29 result out.
    const auto resized = [&](const char* name) {
        paint_positions(3);
        ZEP_IPLResize(41, 29, name);
        return std::vector<Rgba64Pixel>(slot(3).pixels, slot(3).pixels + 41 * 29);
    };
    const auto lanczos = resized("Lanczos3"), nearest = resized("Nearest Neighbor"), catrom = resized("Catrom");
    // Byte counts are size × 8, the size of one 16-bit RGBA pixel. The lowercase name must give
    // the same picture as "Lanczos3".
    EXPECT_EQ(std::memcmp(lanczos.data(), resized("lanczos3").data(), lanczos.size() * 8), 0);
    EXPECT_EQ(std::memcmp(nearest.data(), resized("Bilinear").data(), nearest.size() * 8), 0);
    EXPECT_EQ(std::memcmp(catrom.data(), resized("Bicubic").data(), catrom.size() * 8), 0);
    // Box must differ from Lanczos3; this shows the comparisons can tell kernels apart at all.
    EXPECT_NE(std::memcmp(lanczos.data(), resized("Box").data(), lanczos.size() * 8), 0);
}

// Each name resamples with the kernel it names, both ways: the layers hold exactly what that
// kernel makes of the 8-bit picture.
TEST_F(GeometryTest, EachFilterNameUsesItsKernel)
{
    using enum ResampleFilter;
    // Which library call makes the expected picture. Kernel uses resize_filtered with the listed
    // kernel, Plain uses resize_plain and Area uses decimate_image. "Gauss" and null expect the
    // Lanczos3 fallback.
    enum Other { Kernel, Plain, Area };
    const struct {
        const char* name;
        Other other;
        ResampleFilter kernel;
    } cases[] = {
        {"Area Average", Area, Box},  {"Nearest Neighbor", Plain, Box}, {"Bilinear", Plain, Box},
        {"Bicubic", Kernel, CatmullRom}, {"Box", Kernel, Box},        {"Triangle", Kernel, Triangle},
        {"Hamming", Kernel, Hamming}, {"Gaussian", Kernel, Gaussian}, {"Bell", Kernel, Bell},
        {"B-Spline", Kernel, BSpline}, {"Cubic 1", Kernel, Cubic1},   {"Cubic 2", Kernel, Cubic2},
        {"Lanczos3", Kernel, Lanczos3}, {"Sinc", Kernel, Sinc},       {"Hermite", Kernel, Hermite},
        {"Hanning", Kernel, Hanning}, {"Catrom", Kernel, CatmullRom}, {"Gauss", Kernel, Lanczos3},
        {nullptr, Kernel, Lanczos3},
    };
    // Noise, so no two kernels agree (ramps come out the same through most of them); alpha
    // stays well above 0, where a load would clear the colours.
    std::vector<uint8_t> noise(size_t(kWidth) * kHeight * 4);
    // Multiplicative hash noise. Every alpha byte gets its top bit set, so alpha is at least 128.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 2654435761u) >> 13) | (i % 4 == 3 ? 0x80 : 0);
    const ImageView picture = packed_image(noise.data(), kWidth, kHeight, 4);
    // Only layer 3 is compared, so layers 1 and 200 are removed.
    ZEP_DeleteLayer(1);
    ZEP_DeleteLayer(200);
    for (const auto& c : cases)
        for (const auto& [w, h] : {std::pair{23, 17}, std::pair{100, 61}}) {
            ZEP_CreateLayer(3, kWidth, kHeight);
            ZEP_LoadRGBA32Layer(noise.data(), kWidth * 4, 3, 0, 0, kWidth, kHeight, 0);
            ZEP_IPLResize(w, h, c.name);
            std::vector<uint8_t> want(size_t(w) * h * 4);
            const ImageView expected = packed_image(want.data(), w, h, 4);
            // The expected 8-bit picture is made straight from the library, with no layer
            // involved.
            ASSERT_TRUE(c.other == Plain  ? resize_plain(picture, expected)
                        : c.other == Area ? decimate_image(picture, expected)
                                          : resize_filtered(picture, expected, c.kernel));
            ASSERT_EQ(slot(3).width, w);
            int wrong = 0;
            for (int32_t i = 0; i < w * h * 4; ++i)
                wrong += slot(3).pixels[i / 4].c[i % 4] != uint16_t(want[size_t(i)] << 8);
            EXPECT_EQ(wrong, 0) << (c.name ? c.name : "null") << " to " << w << " x " << h;
        }
}

TEST_F(GeometryTest, BoxHalvingAveragesPairs)
{
    // Halving makes each new pixel the mean of a 2 × 2 block of original pixels.
    ZEP_IPLResize(kWidth / 2, kHeight / 2, "Box");
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{13, 7}, std::pair{31, 23}}) {
        // Channel 0 is the column (2x and 2x + 1: mean 2x + 0.5, rounded up), channel 1 the row.
        const Rgba64Pixel p = get_pixel(3, x, y);
        EXPECT_EQ(p.c[0] >> 8, 2 * x + 1);
        EXPECT_EQ(p.c[1] >> 8, 2 * y + 1);
        // Channel 2 holds the layer number, 3, on every pixel, so its mean stays 3.
        EXPECT_EQ(p.c[2] >> 8, 3);
        EXPECT_EQ(p.c[3] >> 8, 255 - 2 * x - 1 + 1) << "alpha 255 - 2x and 254 - 2x average up";
    }
}

// ---- Seam carving ----

TEST_F(GeometryTest, SeamCarvingChangesTheWidthOnlyAndSparesTheSelection)
{
    // A flat grey picture with a dark block; the block is selected, so seams pass beside it.
    ZEP_ClearLayer(3, 128, 128, 128, 255);
    // A dark block 10 columns wide, rows 10 to 29, on opaque grey.
    for (int32_t y = 10; y < 30; ++y)
        for (int32_t x = 20; x < 30; ++x)
            put_pixel(3, x, y, px(0, 0, 0, 255));
    // The selection is one 16-bit value a pixel, 65535 where selected. Columns 20 to 29 are
    // selected in every row.
    uint16_t* mask = engine().selection.plane;
    std::fill_n(mask, kWidth * kHeight, 0);
    engine().selection.active = 1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 20; x < 30; ++x)
            mask[y * kWidth + x] = 65535;
    ZEP_IPLSeamCarvingRGBA(40, kHeight, 0);
    ASSERT_EQ(slot(3).width, 40);
    ASSERT_EQ(slot(3).height, kHeight);
    int dark = 0;
    for (int32_t x = 0; x < 40; ++x)
        dark += get_pixel(3, x, 20).c[0] == 0;
    // All ten dark columns survive narrowing from 64 to 40 in row 20.
    EXPECT_EQ(dark, 10);
    ZEP_IPLSeamCarvingRGBA(70, kHeight, 0);
    EXPECT_EQ(slot(3).width, 70);
    ZEP_IPLSeamCarvingRGBA(150, kHeight, 0); // more than twice as wide: the carver goes in steps
    EXPECT_EQ(slot(3).width, 150);
}

// Flat grey columns 20-43 amid noise: the carver's cheapest seams run through the flat band,
// unless the band is selected.
TEST_F(GeometryTest, SelectionSteersTheSeams)
{
    // Columns 20 to 43 are opaque grey 128; every other colour byte is hash noise and every alpha
    // is 255.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < picture.size(); ++i) {
        const int32_t x = int32_t(i / 4 % kWidth);
        picture[i] = i % 4 == 3 ? 255 : x >= 20 && x < 44 ? 128 : uint8_t((i * 2654435761u) >> 11);
    }
    uint16_t* mask = engine().selection.plane;
    for (int32_t i = 0; i < kWidth * kHeight; ++i)
        mask[i] = i % kWidth >= 20 && i % kWidth < 44 ? 65535 : 0;
    // Narrowing 64 to 44 removes 20 columns. With the band selected, all 24 grey columns remain,
    // so all 20 removed columns are noise. Without it, fewer than 12 grey columns may remain.
    for (const bool selected : {false, true}) {
        ZEP_CreateLayer(3, kWidth, kHeight);
        ZEP_LoadRGBA32Layer(picture.data(), kWidth * 4, 3, 0, 0, kWidth, kHeight, 0);
        engine().selection.active = selected;
        ZEP_IPLSeamCarvingRGBA(44, kHeight, 0);
        ASSERT_EQ(slot(3).width, 44);
        int grey = 0;
        for (int32_t x = 0; x < 44; ++x)
            grey += same(get_pixel(3, x, 30), px(128, 128, 128, 255));
        if (selected) {
            EXPECT_EQ(grey, 24);
        } else {
            EXPECT_LT(grey, 12);
        }
    }
}

// The carver cannot take a picture one pixel high or wide: such a canvas is carved all the same.
TEST_F(GeometryTest, SeamCarvingOneRowOrColumn)
{
    // The canvas becomes one row. The three widths run 64 → 40, 40 → 70 and 70 → 1 in turn.
    ZEP_NewSize(&owner_, kWidth, 1, kMaxBrush, 0);
    for (const int32_t newWidth : {40, 70, 1}) {
        ZEP_IPLSeamCarvingRGBA(newWidth, 1, 0);
        ASSERT_EQ(slot(3).width, newWidth);
        ASSERT_EQ(slot(3).height, 1);
        // Narrowed: pixels of the row in their order (channel 0 is the column they came from);
        // widened: the row's colours in order, the seams added between them.
        for (int32_t x = 0; x < newWidth; ++x) {
            // Checks only narrowed rows: each remaining pixel must be an unchanged original,
            // identified by its channel 0.
            if (newWidth < 64) {
                EXPECT_TRUE(same(get_pixel(3, x, 0), position(3, get_pixel(3, x, 0).c[0] >> 8, 0))) << x;
            }
            if (x > 0) {
                // Channel 0 never decreases along the row, so carving keeps the left-to-right
                // order.
                EXPECT_LE(get_pixel(3, x - 1, 0).c[0], get_pixel(3, x, 0).c[0]) << x;
            }
        }
        // The canvas follows the layer so the next carve starts from the current width.
        ZEP_NewSize(&owner_, newWidth, 1, kMaxBrush, 0);
    }

    // One column widened: every row repeats its one pixel.
    ZEP_NewSize(&owner_, 1, kHeight, kMaxBrush, 0);
    paint_positions(3);
    // Widens a 1 × 48 column to 5: each row must repeat its only pixel.
    ZEP_IPLSeamCarvingRGBA(5, kHeight, 0);
    ASSERT_EQ(slot(3).width, 5);
    int wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < 5; ++x)
            wrong += !same(get_pixel(3, x, y), position(3, 0, y));
    EXPECT_EQ(wrong, 0);
}

// ---- Pan, blur, push ----

TEST_F(GeometryTest, PanLeavesATransparentStripOrWrapsByMode)
{
    // Pan works on the 32-bit working buffers, so both are allocated first.
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    const auto* dst = reinterpret_cast<const Rgba32Pixel*>(engine().ipl.destination32.data);
    // Shift 10 right in mode 0, with fill 1, 2, 3, 4. Columns 0 to 9 of the copy are transparent,
    // and column 25 holds source column 15.
    ZEP_IPLPan(10, 0, 0, 1, 2, 3, 4, 0);
    for (int32_t x : {0, 9})
        EXPECT_EQ(dst[5 * kWidth + x].c[3], 0) << x;
    EXPECT_EQ(dst[5 * kWidth + 10].c[0], 0);
    EXPECT_EQ(dst[5 * kWidth + 25].c[0], 15);
    // Merged back: the layer shows the shifted copy, and its old pixels under the strip.
    EXPECT_EQ(get_pixel(3, 25, 5).c[0] >> 8, 15);
    EXPECT_TRUE(same(get_pixel(3, 9, 5), position(3, 9, 5)));

    // Refreshes the source buffer from the merged layer before the second pan.
    ZEP_IPLUpdateSrcBuffer32();
    const int32_t wrapped = get_pixel(3, 2, 5).c[0] >> 8;
    // Shift 4 left, wrapped. Destination column 62 reads source column (62 + 4) mod 64 = 2.
    ZEP_IPLPan(-4, 0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(dst[5 * kWidth + 62].c[0], wrapped) << "wrapped round";
}

// The shifted copy, pixel for pixel: mode 0 transparent where nothing lands, 1 wrapped round,
// 2 the edge pixel repeated, 3 the fill colour; offsets far past the canvas too.
TEST_F(GeometryTest, PanModesAgainstAModel)
{
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    const auto* src = reinterpret_cast<const Rgba32Pixel*>(engine().ipl.source32.data);
    const auto* dst = reinterpret_cast<const Rgba32Pixel*>(engine().ipl.destination32.data);
    const Rgba32Pixel fill{{1, 2, 3, 4}};
    const struct {
        int32_t dx, dy, mode;
    } cases[] = {
        {10, 0, 0}, {-7, 5, 0}, {INT32_MAX, 0, 0}, {3, -70, 1}, {-100, 13, 1}, {INT32_MIN, INT32_MAX, 1},
        {5, 9, 2},  {-9, -2, 2}, {INT32_MAX, INT32_MIN, 2},   {6, 6, 3},    {-64, 0, 3},  {0, 0, 3},
    };
    for (const auto& c : cases) {
        ZEP_IPLPan(c.dx, c.dy, c.mode, 1, 2, 3, 4, 0);
        int wrong = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Differences are formed in 64 bits, as offsets of INT32_MIN or INT32_MAX would
                // overflow 32-bit arithmetic.
                int64_t sx = int64_t(x) - c.dx, sy = int64_t(y) - c.dy;
                Rgba32Pixel want{};
                // Whether the unshifted source lies on the canvas is judged before wrapping or
                // clamping changes sx and sy.
                const bool inside = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight;
                if (c.mode == 1) {
                    // The double remainder is never negative. For example, sx = -3 gives (-3 + 64)
                    // mod 64 = 61, and sy = 70 gives 22.
                    sx = (sx % kWidth + kWidth) % kWidth, sy = (sy % kHeight + kHeight) % kHeight;
                } else if (c.mode == 2) {
                    sx = std::clamp<int64_t>(sx, 0, kWidth - 1), sy = std::clamp<int64_t>(sy, 0, kHeight - 1);
                }
                // In mode 0, pixels outside the canvas keep the zero-initialised want, which is
                // transparent black.
                if (inside || c.mode == 1 || c.mode == 2)
                    want = src[sy * kWidth + sx];
                else if (c.mode == 3)
                    want = fill;
                wrong += std::memcmp(&dst[y * kWidth + x], &want, 4) != 0;
            }
        EXPECT_EQ(wrong, 0) << c.dx << ", " << c.dy << " mode " << c.mode;
    }
}

TEST(BlurMoreBuffer, RadiusAndStrength)
{
    // A 9 × 9 black RGB picture with one red value of 90 at the centre.
    std::vector<uint8_t> rgb(9 * 9 * 3, 0);
    rgb[(4 * 9 + 4) * 3] = 90;
    const std::vector<uint8_t> dot = rgb;
    // The radius argument is in fifths: 4 / 5 truncates to 0.
    ZEP_BlurMoreBufferRGB24(rgb.data(), 9, 9, 4, 100); // radius 4 / 5 = 0: a copy
    EXPECT_EQ(rgb, dot);
    ZEP_BlurMoreBufferRGB24(rgb.data(), 9, 9, 5, 0); // strength 0 keeps the original
    EXPECT_EQ(rgb, dot);
    // A 3 × 3 mean of one 90 gives 10 on the centre and its neighbours. Row 2 is two rows above
    // the centre, so it stays 0.
    ZEP_BlurMoreBufferRGB24(rgb.data(), 9, 9, 5, 100); // radius 1: the 3 x 3 mean
    EXPECT_EQ(rgb[(3 * 9 + 5) * 3], 10);
    EXPECT_EQ(rgb[(4 * 9 + 4) * 3], 10);
    EXPECT_EQ(rgb[(2 * 9 + 4) * 3], 0);
    // A null buffer must return without touching anything.
    ZEP_BlurMoreBufferRGB24(nullptr, 9, 9, 5, 100);
    // A size whose byte count would not fit 64 bits is refused before it is formed.
    const std::vector<uint8_t> before = rgb;
    ZEP_BlurMoreBufferRGB24(rgb.data(), INT32_MAX, INT32_MAX, 5, 100);
    EXPECT_EQ(rgb, before);
}

// The blur is the mean of the (2r + 1)^2 pixels around each one (edges repeated), rounded,
// then mixed over the original by the strength (held to 0..100 %), rounded.
TEST(BlurMoreBuffer, AgainstAModel)
{
    const struct {
        int32_t width, height, radiusTimes5, strengthPercent;
    } cases[] = {{9, 7, 10, 37}, {13, 5, 14, 100}, {4, 11, 25, 250}, {20, 20, 7, -20}, {6, 6, 100, 60}};
    for (const auto& c : cases) {
        const int32_t w = c.width, h = c.height, r = c.radiusTimes5 / 5;
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = uint8_t((i * 2654435761u) >> 9);
        const std::vector<uint8_t> before = rgb;
        ZEP_BlurMoreBufferRGB24(rgb.data(), w, h, c.radiusTimes5, c.strengthPercent);
        const double weight = std::clamp(c.strengthPercent * 0.01, 0.0, 1.0);
        double worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t ch = 0; ch < 3; ++ch) {
                    const auto at = [&](int32_t px, int32_t py) {
                        // Coordinates are clamped, so edge pixels repeat beyond the border.
                        return before[(size_t(std::clamp(py, 0, h - 1)) * w + size_t(std::clamp(px, 0, w - 1))) * 3 + size_t(ch)];
                    };
                    double sum = 0;
                    for (int32_t dy = -r; dy <= r; ++dy)
                        for (int32_t dx = -r; dx <= r; ++dx)
                            sum += at(x + dx, y + dy);
                    // The mean is rounded before mixing. For an original of 100, a mean of 40 and
                    // strength 37 %, the expected value is 77.8, and the 0.5 tolerance allows its
                    // final rounding to 78.
                    const double mean = std::round(sum / ((2 * r + 1) * (2 * r + 1))), original = at(x, y);
                    worst = std::max(worst, std::fabs(rgb[(size_t(y) * w + size_t(x)) * 3 + size_t(ch)] -
                                                      (original + weight * (mean - original))));
                }
        EXPECT_LE(worst, 0.5) << w << " x " << h << " radius " << r << " strength " << c.strengthPercent;
    }
}

TEST_F(GeometryTest, PushMovesWhatIsUnderTheFirstPointTowardTheSecond)
{
    ZEP_WarpPointToPoint(20, 20, 30, 20, 0);
    EXPECT_EQ(moved_pixels(), 0) << "without the working buffers nothing happens";
    EXPECT_FALSE(undo_canvas_invalidated());

    // A 7 × 7 red block centred on (20, 20) on opaque white.
    ZEP_ClearLayer(3, 255, 255, 255, 255);
    for (int32_t y = 17; y <= 23; ++y)
        for (int32_t x = 17; x <= 23; ++x)
            put_pixel(3, x, y, px(200, 0, 0, 255));
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    // Dragging 10 to the right gives a radius of 20. At x = 26, f = 364 / 464 and f² ≈ 0.62, so
    // the pixel reads about x = 19.8, which is red. At x = 20, f² = 0.64, so it reads 13.6, which
    // is white.
    ZEP_WarpPointToPoint(20, 20, 30, 20, 0);
    EXPECT_TRUE(same(get_pixel(3, 26, 20), px(200, 0, 0, 255)));
    EXPECT_TRUE(same(get_pixel(3, 20, 20), px(255, 255, 255, 255)));
    EXPECT_TRUE(same(get_pixel(3, 50, 40), px(255, 255, 255, 255)));
    EXPECT_TRUE(undo_canvas_invalidated());
}

// The push of a ramp (channel 0 four times the column, channel 1 five times the row) reads
// every pixel p from p - f^2 (to - from), f = (r^2 - |p - from|^2) / (r^2 - |p - from|^2 +
// |to - from|^2) within r = twice the drag of `from`; the ramp shows where each pixel was read.
TEST_F(GeometryTest, PushAgainstAModel)
{
    // 4 × 63 = 252 and 5 × 47 = 235 both fit a byte, so the ramp never wraps.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            put_pixel(3, x, y, px(4 * x, 5 * y, 9, 255));
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    const struct {
        int32_t x1, y1, x2, y2;
    } cases[] = {{20, 20, 30, 26}, {40, 10, 33, 30}, {2, 45, -6, 47}};
    for (const auto& c : cases) {
        // Each case starts by copying the restored ramp into the source buffer. It also keeps a
        // copy of the layer to put back afterwards.
        ZEP_IPLUpdateSrcBuffer32();
        std::vector<Rgba64Pixel> before(slot(3).pixels, slot(3).pixels + kWidth * kHeight);
        ZEP_WarpPointToPoint(c.x1, c.y1, c.x2, c.y2, 0);
        const double dx = c.x2 - c.x1, dy = c.y2 - c.y1, drag2 = dx * dx + dy * dy, r2 = 4 * drag2;
        double worst = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const double ox = x - c.x1, oy = y - c.y1, inside = r2 - (ox * ox + oy * oy);
                // Outside the radius f is 0, so the pixel reads itself.
                const double f = inside > 0 ? inside / (inside + drag2) : 0;
                // Read positions are held to the canvas, as the push does at its edges.
                const double ux = std::clamp(x - f * f * dx, 0.0, kWidth - 1.0), uy = std::clamp(y - f * f * dy, 0.0, kHeight - 1.0);
                const Rgba64Pixel p = get_pixel(3, x, y);
                worst = std::max({worst, std::fabs((p.c[0] >> 8) - 4 * ux), std::fabs((p.c[1] >> 8) - 5 * uy)});
            }
        // The ramp is compared in 8-bit levels, and one level of slack covers the push's
        // interpolation and rounding.
        EXPECT_LE(worst, 1.0) << c.x1 << ", " << c.y1 << " to " << c.x2 << ", " << c.y2;
        // Puts the ramp back, so each case is measured against the same picture.
        std::copy(before.begin(), before.end(), slot(3).pixels);
    }
}

} // namespace
