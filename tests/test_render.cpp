// The display: geometry, compositing, overlays and clipping of ZEP_Render.
#include <array>
#include <functional>
#include <random>
#include <vector>

#include "fixtures.h"

#include "compose/merge.h"
#include "compose/render.h"

namespace {

using Bytes = std::array<int, 3>; // as written: channel 2, channel 1, channel 0

constexpr uint16_t kWhite = 65280;
constexpr uint8_t kUntouched = 0xAB;
constexpr int32_t kStride = 3 * 200 + 7; // room for zoomed rows, and a gap that must stay untouched

class RenderTest : public CanvasTest {
protected:
    std::vector<uint8_t> out_;

    void SetUp() override
    {
        CanvasTest::SetUp();
        add_layer(1, "Normal");
        ZEP_SetLayer(1);
        ZEP_SetViewSize(kWidth, kHeight);
    }

    static void add_layer(int32_t layer, const char* mode, int32_t opacity = 100, int32_t width = kWidth,
                          int32_t height = kHeight)
    {
        ASSERT_EQ(ZEP_CreateLayer(layer, width, height), 1);
        ZEP_SetLayerOptions(layer, 1, 0, opacity, mode);
    }

    static void fill(int32_t layer, Rgba64Pixel p)
    {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(layer, x, y, p);
    }

    // Layer 1 with a colour that tells every canvas pixel apart.
    static void fill_coordinates()
    {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                put_pixel(1, x, y, {{uint16_t(x << 8), uint16_t(y << 8), 0x7700, 0}});
    }

    void render(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        out_.assign(size_t(kStride) * 200, kUntouched);
        ZEP_Render(out_.data(), kStride, x, y, w, h);
    }

    Bytes at(int32_t i, int32_t j) const
    {
        const uint8_t* p = &out_[size_t(j) * kStride + 3 * size_t(i)];
        return {p[0], p[1], p[2]};
    }

    // Every byte outside the first `columns` × `rows` destination pixels is untouched.
    void expect_written_only(int32_t columns, int32_t rows) const
    {
        for (size_t b = 0; b < out_.size(); ++b) {
            const bool inside = int32_t(b / kStride) < rows && int32_t(b % kStride) < 3 * columns;
            ASSERT_TRUE(inside || out_[b] == kUntouched) << "byte " << b;
        }
    }
};

Bytes grey(int v) { return {v, v, v}; }
Bytes coordinates(int32_t x, int32_t y) { return {0x77, y, x}; }

// The single-pixel merge of one layer over an opaque destination, as 16-bit channels.
std::array<int32_t, 4> merged(std::array<int32_t, 4> s, std::array<int32_t, 4> d, int32_t mode)
{
    ZEP_MergePixel(&d[0], &d[1], &d[2], &d[3], s[0], s[1], s[2], s[3], mode, 256, 0);
    return d;
}

TEST_F(RenderTest, BackgroundShowsItsColoursWithoutCheckerEvenWhereItsAlphaIsZero)
{
    fill_coordinates();
    render(0, 0, kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(at(x, y), coordinates(x, y)) << x << "," << y;
    expect_written_only(kWidth, kHeight);
}

TEST_F(RenderTest, CheckerboardShowsThroughTransparency)
{
    ZEP_SetLayerOptions(1, 0, 0, 100, "Normal");
    add_layer(2, "Normal");
    put_pixel(2, 1, 0, {{kWhite, kWhite, kWhite, 32768}});
    put_pixel(2, 33, 0, {{kWhite, kWhite, kWhite, 32768}});
    render(0, 0, kWidth, kHeight);
    EXPECT_EQ(at(0, 0), grey(0xFF));  // even cell
    EXPECT_EQ(at(32, 0), grey(0x9F)); // odd cell
    EXPECT_EQ(at(0, 32), grey(0x9F));
    EXPECT_EQ(at(32, 32), grey(0xFF));
    // Half-transparent white: ((A × 65280) >> 8 + (K × (65535 − A)) >> 8) >> 8 per channel.
    EXPECT_EQ(at(1, 0), grey(65406 >> 8));
    EXPECT_EQ(at(33, 0), grey(53118 >> 8));

    EXPECT_EQ(ZEP_SetTransCheckerColor(0x1234, 0x5678), 0x1234);
    render(0, 0, kWidth, kHeight);
    EXPECT_EQ(at(0, 0), grey(0x56));
    EXPECT_EQ(at(32, 0), grey(0x12));
}

// One layer over the opaque background is exactly the single-pixel merge.
TEST_F(RenderTest, OneLayerOverTheBackgroundIsThePixelMerge)
{
    const std::array<int32_t, 4> background{20000, 40000, 60000, 65535};
    const std::array<int32_t, 4> source{kWhite, 30000, 5000, 40000};
    fill(1, {{20000, 40000, 60000, 0}}); // shown opaque whatever its alpha
    for (const char* mode : {"Normal", "Multiply", "Screen", "Overlay", "Difference", "Color", "Alpha Normal",
                             "Alpha Shader Texture2"}) {
        add_layer(2, mode);
        fill(2, {{uint16_t(source[0]), uint16_t(source[1]), uint16_t(source[2]), uint16_t(source[3])}});
        const std::array<int32_t, 4> m = merged(source, background, BlendModeFromName(mode));
        render(0, 0, 2, 2);
        EXPECT_EQ(at(1, 1), (Bytes{m[2] >> 8, m[1] >> 8, m[0] >> 8})) << mode;
    }
}

// Every mode over a varied opaque background, pixel by pixel, at every lane width the
// processor runs: neighbours that blend, settle without the blend or show nothing share the
// display's lane groups without disturbing each other.
TEST_F(RenderTest, EveryModeOverTheBackgroundIsThePixelMergeAtEveryPixel)
{
    uint32_t seed = 11;
    auto next = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
    auto pixel = [](const std::array<int32_t, 4>& p) {
        return Rgba64Pixel{{uint16_t(p[0]), uint16_t(p[1]), uint16_t(p[2]), uint16_t(p[3])}};
    };
    const uint16_t alphas[] = {0, 65535, 65280, 32768, 8191, 9215};
    std::vector<std::array<int32_t, 4>> background(kWidth * kHeight), source(kWidth * kHeight);
    add_layer(2, "Normal");
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
        background[i] = {next(), next(), next(), 65535};
        const uint16_t r = next();
        source[i] = {next(), next(), next(), r % 8 < 6 ? alphas[r % 8] : r};
        put_pixel(1, i % kWidth, i / kWidth, pixel(background[i]));
        put_pixel(2, i % kWidth, i / kWidth, pixel(source[i]));
    }
    const int32_t widest = blend_lane_width();
    for (int32_t lanes : {2, 4, 8}) {
        if (!set_blend_lane_width(lanes))
            continue;
        for (int32_t mode = 0; mode <= 54; ++mode) {
            if (mode == kTextureSourceMode)
                continue;
            engine().layers.slots[2].mode = mode;
            render(0, 0, kWidth, kHeight);
            for (int32_t i = 0; i < kWidth * kHeight; ++i) {
                const std::array<int32_t, 4> m = merged(source[i], background[i], mode);
                ASSERT_EQ(at(i % kWidth, i / kWidth), (Bytes{m[2] >> 8, m[1] >> 8, m[0] >> 8}))
                    << lanes << " lanes, mode " << mode << " pixel " << i;
            }
        }
    }
    set_blend_lane_width(widest);
}

// Between layers the composite keeps its fractions: a Dodge over a dark composite magnifies
// the fraction a truncated composite would have lost.
TEST_F(RenderTest, CompositeIsNotRoundedBetweenLayers)
{
    fill(1, {{200, 200, 200, 65535}});
    add_layer(2, "Normal");
    fill(2, {{0, 0, 0, 32768}});
    add_layer(3, "Dodge");
    fill(3, {{65000, 65000, 65000, 65535}});
    render(0, 0, 1, 1);
    EXPECT_EQ(at(0, 0), grey(91)); // 23313 on the 16-bit scale

    const auto rounded = merged({65000, 65000, 65000, 65535}, merged({0, 0, 0, 32768}, {200, 200, 200, 65535}, 0), 14);
    EXPECT_EQ(rounded[0] >> 8, 90) << "a composite rounded after each layer ends lower";
}

// An opaque Normal pixel over something makes the composite fully opaque; over nothing it keeps
// its own alpha, and the checkerboard shows faintly through it.
TEST_F(RenderTest, OpaqueNormalPixelHidesTheCheckerboardOnlyOverSomething)
{
    ZEP_SetLayerOptions(1, 0, 0, 100, "Normal");
    add_layer(2, "Normal");
    add_layer(3, "Normal");
    fill(3, {{kWhite, kWhite, kWhite, kWhite}});
    put_pixel(2, 32, 0, {{0, 0, 0, 32768}});
    render(0, 0, kWidth, 1);
    EXPECT_EQ(at(32, 0), grey(0xFF)); // over the half-transparent pixel
    EXPECT_EQ(at(33, 0), grey(0xFE)); // over nothing, odd cell
}

TEST_F(RenderTest, ZoomInRepeatsEachCanvasPixelAndStopsAtTheView)
{
    fill_coordinates();
    ZEP_SetScale(3, 1.0f);
    ZEP_SetViewSize(10, 7);
    render(5, 2, 6, 4);
    for (int32_t j = 0; j < 7; ++j)
        for (int32_t i = 0; i < 10; ++i)
            ASSERT_EQ(at(i, j), coordinates(5 + i / 3, 2 + j / 3)) << i << "," << j;
    expect_written_only(10, 7);
}

// A host may hand rows closer together than a row is long: each row is written whole, top to
// bottom, so the bytes left are those of the last row that reached them.
TEST_F(RenderTest, OverlappingRowsEndAsWrittenTopToBottom)
{
    fill_coordinates();
    ZEP_SetScale(3, 1.0f);
    constexpr int32_t x0 = 4, y0 = 7, w = 2, h = 2, columns = 3 * w, rows = 3 * h;
    constexpr size_t kMiddle = 64;
    for (const int32_t stride : {3, 0, -3, 9}) {
        std::vector<uint8_t> expected(2 * kMiddle, kUntouched);
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < columns; ++i) {
                const Bytes b = coordinates(x0 + i / 3, y0 + j / 3);
                for (int32_t c = 0; c < 3; ++c)
                    expected[size_t(int64_t(kMiddle) + j * stride + 3 * i + c)] = uint8_t(b[size_t(c)]);
            }
        std::vector<uint8_t> got(2 * kMiddle, kUntouched);
        ZEP_Render(got.data() + kMiddle, stride, x0, y0, w, h);
        EXPECT_EQ(got, expected) << "stride " << stride;
    }
}

TEST_F(RenderTest, ZoomOutSamplesWithTheAccumulator)
{
    fill_coordinates();
    struct Case {
        float s;
        std::vector<int32_t> columns;
    };
    const Case cases[] = {
        {2.0f, {3, 5, 7, 9, 11}},    // w = 10: columns up to trunc(3 + 10 / 2 − 1)
        {1.5f, {3, 4, 6, 7, 9, 10}}, // trunc(3 + 6.67 − 1) = 8 → six columns
    };
    for (const Case& c : cases) {
        ZEP_SetScale(1, c.s);
        render(3, 1, 10, 4);
        const auto n = int32_t(c.columns.size());
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(at(i, 0), coordinates(c.columns[size_t(i)], 1)) << c.s << " column " << i;
        EXPECT_EQ(at(1, 1), coordinates(c.columns[1], c.s == 2.0f ? 3 : 2)) << c.s;
        expect_written_only(n, 2);
    }
}

TEST_F(RenderTest, RectanglesAreClippedToTheCanvasAndTheView)
{
    fill_coordinates();
    struct Case {
        const char* what;
        int32_t x, y, w, h, viewW, viewH;
        int32_t columns, rows, firstX, firstY;
    };
    const Case cases[] = {
        {"negative corner raised to 0, size kept", -5, -3, 10, 6, kWidth, kHeight, 10, 6, 0, 0},
        {"past the right and bottom edges", 60, 40, 20, 20, kWidth, kHeight, 4, 8, 60, 40},
        {"view smaller than the rectangle", 2, 2, 30, 30, 5, 3, 5, 3, 2, 2},
        {"view larger than the canvas", 0, 0, 100, 100, 200, 200, kWidth, kHeight, 0, 0},
        {"outside the canvas", kWidth, 0, 5, 5, kWidth, kHeight, 0, 0, 0, 0},
        {"empty rectangle", 3, 3, 0, 5, kWidth, kHeight, 0, 0, 0, 0},
        {"no view size", 0, 0, 5, 5, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ZEP_SetViewSize(c.viewW, c.viewH);
        render(c.x, c.y, c.w, c.h);
        SCOPED_TRACE(c.what);
        expect_written_only(c.columns, c.rows);
        if (c.columns > 0) {
            EXPECT_EQ(at(0, 0), coordinates(c.firstX, c.firstY));
            EXPECT_EQ(at(c.columns - 1, c.rows - 1), coordinates(c.firstX + c.columns - 1, c.firstY + c.rows - 1));
        }
    }
}

TEST_F(RenderTest, NothingIsRenderedWithoutABufferCanvasOrCurrentLayer)
{
    ZEP_Render(nullptr, kStride, 0, 0, 4, 4);
    ZEP_DeleteLayer(1);
    render(0, 0, 4, 4);
    expect_written_only(0, 0);
    ZEP_DeleteImage();
    render(0, 0, 4, 4);
    expect_written_only(0, 0);
}

TEST_F(RenderTest, LayersSmallerThanTheCanvasShowOnlyWhereTheyReach)
{
    fill(1, {{0, 0, 0, 65535}});
    add_layer(2, "Normal", 100, 10, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 10; ++x)
            put_pixel(2, x, y, {{kWhite, kWhite, kWhite, 65535}});
    render(0, 0, kWidth, kHeight);
    EXPECT_EQ(at(9, 4), grey(0xFF));
    EXPECT_EQ(at(10, 4), grey(0));
    EXPECT_EQ(at(9, 5), grey(0));
}

TEST_F(RenderTest, StrokeShowsMergedIntoTheCurrentLayer)
{
    fill(1, {{0, 0, 0, 65535}});
    add_layer(2, "Normal");
    ZEP_SetLayer(2);
    put_pixel(2, 1, 0, {{0, 0, kWhite, 65535}});
    ZEP_CreatePaintLayer(100, 100, "Normal");
    const Rgba64Pixel red{{kWhite, 0, 0, 65535}};
    put_pixel(2, 0, 0, {{0, 0, 0, 0}});
    engine().layers.paint.pixels[0] = red;
    engine().layers.paint.pixels[1] = {{kWhite, 0, 0, 32768}};

    render(0, 0, 2, 1);
    EXPECT_EQ(at(0, 0), (Bytes{0, 0, 0xFF})) << "over a transparent pixel of the layer";
    const auto half = merged({kWhite, 0, 0, (256 * 32768) >> 8}, {0, 0, kWhite, 65535}, 0);
    EXPECT_EQ(at(1, 0), (Bytes{half[2] >> 8, half[1] >> 8, half[0] >> 8}));

    ZEP_SetLayerOptions(2, 1, 1, 100, "Normal"); // locked: the stroke cannot add alpha
    render(0, 0, 2, 1);
    EXPECT_EQ(at(0, 0), grey(0));
    EXPECT_EQ(at(1, 0), (Bytes{half[2] >> 8, half[1] >> 8, half[0] >> 8}));

    ZEP_SetLayerOptions(2, 0, 0, 100, "Normal"); // hidden: the stroke goes onto the layer below
    render(0, 0, 1, 1);
    EXPECT_EQ(at(0, 0), (Bytes{0, 0, 0xFF}));
}

TEST_F(RenderTest, LayerMaskAndTextureSourceLayers)
{
    fill(1, {{0, 0, 0, 65535}});
    add_layer(2, "Normal");
    fill(2, {{kWhite, kWhite, kWhite, 65535}});
    add_layer(3, "Normal");
    ZEP_SetLayerOptions(3, 0, 0, 100, "Normal"); // hidden, between the layer and its mask
    add_layer(4, "Layer Mask");
    fill(4, {{32768, 32768, 32768, 65535}});
    add_layer(5, "Texturize3");
    fill(5, {{0, kWhite, 0, 65535}});
    render(0, 0, 1, 1);
    const auto m = merged({kWhite, kWhite, kWhite, (32768 * 65535) >> 16}, {0, 0, 0, 65535}, 0);
    EXPECT_EQ(at(0, 0), grey(m[0] >> 8));
    EXPECT_NE(m[0] >> 8, 0xFF);
}

TEST_F(RenderTest, TracingImageIsMixedInAQuarter)
{
    fill(1, {{kWhite, 0, 0, 65535}});
    ASSERT_EQ(ZEP_CreateLayer(0, kWidth, kHeight), 1);
    put_pixel(0, 0, 0, {{0, 0, kWhite, 65535}});
    render(0, 0, 1, 1);
    EXPECT_EQ(at(0, 0), (Bytes{0, 0, 0xFF})) << "slot 0 is never composited";
    engine().tracing.mode = 1;
    render(0, 0, 1, 1);
    EXPECT_EQ(at(0, 0), (Bytes{(kWhite >> 2) >> 8, 0, ((3 * kWhite) >> 2) >> 8}));
}

TEST_F(RenderTest, SelectionTint)
{
    fill(1, {{0x8000, 0x8000, 0x8000, 65535}});
    EngineState& e = engine();
    e.selection.active = 1;
    e.selection.display = 1;
    e.selection.plane[0] = 0;       // unselected, even cell
    e.selection.plane[32] = 0;      // unselected, odd cell
    const int32_t tints[7] = {0, 0, kWhite, kWhite, 0, 0, 0}; // A blue (odd cells), B red (even cells), half strength
    std::copy(tints, tints + 7, e.maskDisplay.values);
    render(0, 0, kWidth, 1);
    // m = 32767, u = 32768: an even mix of the composite and the tint.
    EXPECT_EQ(at(0, 0), (Bytes{0x3F, 0x3F, 0xBF}));
    EXPECT_EQ(at(32, 0), (Bytes{0xBF, 0x3F, 0x3F}));
    EXPECT_EQ(at(1, 0), grey(0x80)) << "fully selected pixels are untinted at 1:1";

    e.maskDisplay.values[6] = 1; // full strength
    render(0, 0, kWidth, 1);
    EXPECT_EQ(at(0, 0), (Bytes{0, 0, 0xFE})) << "(65535 × 65280) >> 24 is just below 255";
    ZEP_SetScale(2, 1.0f);
    render(0, 0, kWidth, 1);
    EXPECT_EQ(at(2, 0), grey(0x7F)) << "zoomed, a fully selected pixel goes through the tint arithmetic";

    e.selection.display = 0;
    render(0, 0, 1, 1);
    EXPECT_EQ(at(0, 0), grey(0x80));
}

// Pixels are composited a row's group at a time and rows run in parallel; a pixel shown alone,
// or zoomed in, must come out the same.
TEST_F(RenderTest, PixelsComeOutTheSameAloneInGroupsAndZoomed)
{
    const char* modes[] = {"Normal", "Multiply", "Soft Light", "Alpha Shader Texture2", "Layer Mask", "Screen",
                           "Overlay", "Alpha Normal", "Normal"};
    const uint16_t alphas[] = {0, 32768, 65280, 65535};
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t n = 2; n < 11; ++n) {
        add_layer(n, modes[n - 2], n == 6 ? 70 : 100);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t r = next();
                const uint16_t a = (r >> 29) < 4 ? alphas[r >> 29] : uint16_t(r >> 8);
                put_pixel(n, x, y, {{uint16_t(next() >> 16), uint16_t(next() >> 16), uint16_t(next() >> 16), a}});
            }
    }
    ZEP_SetLayer(4);
    ZEP_CreatePaintLayer(80, 90, "Multiply");
    for (int32_t i = 0; i < kWidth * kHeight; i += 3)
        engine().layers.paint.pixels[i] = {{uint16_t(i * 37), 9000, 40000, uint16_t(i * 11)}};

    render(0, 0, kWidth, kHeight);
    const std::vector<uint8_t> whole = out_;
    for (int32_t y = 0; y < kHeight; y += 5)
        for (int32_t x = 0; x < kWidth; ++x) {
            render(x, y, 1, 1);
            const uint8_t* p = &whole[size_t(y) * kStride + 3 * size_t(x)];
            ASSERT_EQ(at(0, 0), (Bytes{p[0], p[1], p[2]})) << x << "," << y;
        }
    ZEP_SetScale(2, 1.0f);
    render(0, 0, kWidth, kHeight);
    for (int32_t y = 0; y < kHeight / 2; ++y)
        for (int32_t x = 0; x < kWidth / 2; ++x) {
            const uint8_t* p = &whole[size_t(y) * kStride + 3 * size_t(x)];
            ASSERT_EQ(at(2 * x + 1, 2 * y + 1), (Bytes{p[0], p[1], p[2]})) << x << "," << y;
        }
}

TEST_F(RenderTest, ViewSettersReturnTheirValueAndOffsetsChangeNothing)
{
    fill_coordinates();
    EXPECT_EQ(ZEP_SetScale(4, 0.5f), 4);
    EXPECT_EQ(ZEP_SetViewSize(kWidth, kHeight), kWidth);
    ZEP_SetScale(1, 1.0f);
    render(0, 0, kWidth, kHeight);
    const std::vector<uint8_t> before = out_;
    EXPECT_EQ(ZEP_SetOffset(17, 9), 17);
    EXPECT_EQ(ZEP_SetAOI(1, 2, 3, 4), 4);
    render(0, 0, kWidth, kHeight);
    EXPECT_EQ(out_, before);
}

// The display keeps the composite beneath the current layer between calls. Random edits
// through every family of exports that changes what is shown, each followed by a view moved or
// cut at random: every frame must be the one composited afresh.
TEST_F(RenderTest, KeptCompositeAgreesWithAFreshOneOverRandomEdits)
{
    std::mt19937 rng(2024);
    auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    const char* modes[] = {"Normal", "Multiply", "Layer Mask", "Screen", "Alpha Normal", "Overlay", "Normal",
                           "Soft Light", "Alpha Shader Texture2"};
    const uint16_t alphas[] = {0, 32768, 65280, 65535};
    auto random_pixels = [&](int32_t layer) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint16_t a = pick(3) ? alphas[pick(4)] : uint16_t(rng());
                put_pixel(layer, x, y, {{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), a}});
            }
    };
    for (int32_t n = 1; n <= 8; ++n) {
        if (n > 1)
            add_layer(n, modes[n - 1]);
        random_pixels(n);
    }
    ASSERT_EQ(ZEP_CreateLayer(0, kWidth, kHeight), 1);
    random_pixels(0);
    ZEP_SetLayer(6);
    ZEP_CreatePaintLayer(80, 90, "Multiply");

    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4), grey(size_t(kWidth) * kHeight * 3), rle(4096);
    std::vector<Rgba64Pixel> wide(size_t(kWidth) * kHeight);
    auto refill = [&] {
        for (uint8_t& b : rgba)
            b = pick(4) ? uint8_t(rng()) : uint8_t(255 * pick(2));
        for (size_t i = 0; i < grey.size(); i += 3)
            grey[i] = grey[i + 1] = grey[i + 2] = uint8_t(pick(3) ? 255 * pick(2) : rng());
        for (Rgba64Pixel& p : wide)
            p = {{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alphas[pick(4)]}};
    };
    // Half the time the current layer, as a stroke would; else 0 (the tracing image) to 8, and
    // one past them. Read without taking the engine, which would count as a change.
    auto layer = [&] { return pick(2) ? int32_t(engine_read().layers.currentNumber) : pick(10); };
    const std::vector<std::function<void()>> edits = {
        // Pixels, by rectangle, by row and whole.
        [&] { ZEP_LoadRGBA32Layer(rgba.data(), kWidth * 4, layer(), pick(kWidth) - 8, pick(kHeight) - 8, 1 + pick(30), 1 + pick(30), pick(2)); },
        [&] { ZEP_LoadRGBA32Into(rgba.data(), kWidth * 4, layer(), pick(kWidth), pick(kHeight), 1 + pick(20), 1 + pick(20)); },
        [&] { ZEP_SetRGBA64Layer(wide.data(), kWidth * 8, layer()); },
        [&] {
            const int32_t from = 1 + pick(8);
            if (ZEP_GetRGBA32LayerLineRLE(rle.data(), from, pick(kHeight)) > 0)
                ZEP_PutRGBA32LayerLineRLE(rle.data(), layer(), pick(kHeight));
        },
        [&] { ZEP_ClearLayer(layer(), pick(256), pick(256), pick(256), pick(2) * 255); },
        // Alpha.
        [&] { ZEP_SetLayerAlpha(layer(), pick(2) ? 0 : 65535); },
        [&] { ZEP_InvertAlpha(layer()); },
        [&] { ZEP_NormalizeLayerAlpha(layer()); },
        [&] { ZEP_CreateBlobFromImage(layer(), pick(2)); },
        // Merges.
        [&] { ZEP_MergeLayer(1 + pick(8), 1 + pick(8)); },
        [&] { ZEP_MergeRGBA32Layer(rgba.data(), layer(), pick(55), 50 + pick(200)); },
        [&] { ZEP_MergePaintLayer(layer()); },
        // Layers and their options.
        [&] { ZEP_SetLayerOptions(1 + pick(8), pick(4) != 0, pick(2), 20 + pick(81), modes[pick(9)]); },
        [&] { ZEP_SetLayer(1 + pick(8)); },
        [&] { ZEP_SwapLayers(1 + pick(8), 1 + pick(8)); },
        [&] { ZEP_SetAlphaLayerOpacity(pick(101)); },
        [&] {
            const int32_t n = 2 + pick(7);
            if (pick(2)) {
                ZEP_DeleteLayer(n);
            } else {
                ZEP_CreateLayer(n, kWidth - pick(2) * 9, kHeight);
                ZEP_SetLayerOptions(n, 1, 0, 100, modes[pick(9)]);
            }
        },
        // The paint layer.
        [&] { ZEP_CreatePaintLayer(20 + pick(81), pick(101), modes[pick(9)]); },
        [&] {
            if (LayerSlot& paint = engine().layers.paint; paint.pixels)
                for (int32_t i = 0; i < 40; ++i)
                    paint.pixels[pick(kWidth * kHeight)] = {{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alphas[pick(4)]}};
        },
        [&] { ZEP_ClearPaintLayer(); },
        [&] { ZEP_DeletePaintLayer(); },
        // The selection, tracing and undo.
        [&] { ZEP_LoadMask(grey.data(), kWidth * 3, kWidth, kHeight); },
        [&] { ZEP_EnableMask(pick(2)); },
        [&] { ZEP_DisplayMask(pick(2)); },
        [&] { ZEP_CreateImageFromMask(); },
        [&] { ZEP_CreateAlphaFromMask(pick(3)); },
        [&] { ZEP_SetTracingMode(pick(2)); },
        [&] { ZEP_SaveUndoBuffer(1, pick(2)); },
        [&] { ZEP_Undo(); },
        [&] { ZEP_Redo(); },
        // The view.
        [&] {
            const std::pair<int32_t, float> scales[] = {{1, 1.0f}, {2, 1.0f}, {1, 2.0f}, {1, 1.5f}, {3, 1.0f}};
            const auto& [in, out] = scales[pick(5)];
            ZEP_SetScale(in, out);
        },
    };

    std::vector<uint8_t> fresh;
    for (int32_t step = 0; step < 400; ++step) {
        refill();
        const size_t edit = size_t(pick(int32_t(edits.size())));
        if (step % 3 != 0) // every third step shows the same again: only the view moves
            edits[edit]();
        const int32_t x = pick(3) ? pick(12) : 0, y = pick(3) ? pick(12) : 0;
        const int32_t w = kWidth - x - (pick(3) ? 0 : pick(20)), h = kHeight - y - (pick(3) ? 0 : pick(20));
        keep_display_composite(false);
        render(x, y, w, h);
        fresh = out_;
        keep_display_composite(true);
        render(x, y, w, h);
        ASSERT_EQ(out_, fresh) << "step " << step << ", edit " << edit;
    }
}

// Painting the current layer keeps the composite beneath it, except where the current layer is
// a layer mask: then the layer beneath shows through what is painted.
TEST_F(RenderTest, PaintingTheCurrentLayerKeepsOnlyWhatItDoesNotReach)
{
    fill(1, {{kWhite, kWhite, kWhite, 65535}});
    add_layer(2, "Multiply");
    fill(2, {{kWhite, 0, 0, 65535}});
    for (const char* mode : {"Normal", "Layer Mask"}) {
        add_layer(3, mode);
        fill(3, {{0, 0, kWhite, 0}});
        ZEP_SetLayer(3);
        render(0, 0, kWidth, kHeight);
        std::vector<uint8_t> dab(8 * 8 * 4, 0); // opaque black: as a mask, hides layer 2
        for (size_t i = 3; i < dab.size(); i += 4)
            dab[i] = 255;
        ZEP_LoadRGBA32Layer(dab.data(), 8 * 4, 3, 4, 4, 8, 8, 0);
        render(0, 0, kWidth, kHeight);
        const std::vector<uint8_t> kept = out_;
        keep_display_composite(false);
        render(0, 0, kWidth, kHeight);
        keep_display_composite(true);
        EXPECT_EQ(kept, out_) << mode;
        EXPECT_NE(at(5, 5), at(20, 20)) << mode;
    }
}

// The display only reads: showing the canvas, with the stroke, the tracing image and the
// selection, counts as no change, so a repaint keeps the composite beneath the current layer.
TEST_F(RenderTest, ShowingTheCanvasChangesNothing)
{
    add_layer(2, "Multiply");
    add_layer(3, "Layer Mask");
    ZEP_SetLayer(3);
    ZEP_CreatePaintLayer(80, 90, "Normal");
    ASSERT_EQ(ZEP_CreateLayer(0, kWidth, kHeight), 1);
    ZEP_SetTracingMode(1);
    const std::vector<uint8_t> grey(size_t(kWidth) * kHeight * 3, 128);
    ZEP_LoadMask(grey.data(), kWidth * 3, kWidth, kHeight);
    ZEP_EnableMask(1);
    ZEP_DisplayMask(1);
    render(0, 0, kWidth, kHeight);
    take_state_changes();
    render(0, 0, kWidth, kHeight);
    EXPECT_FALSE(take_state_changes().any);
}

} // namespace
