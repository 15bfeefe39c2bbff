/*
 * Tests an imaging library: compressed blocks, overlays, channel conversions, grey drawing,
 * Gaussian blur, resampling, PNG writing and rotation. Each test checks results against
 * hand-worked values or an independent model, and checks that rejected calls change nothing. The
 * helpers at the top build seeded random or repetitive bytes and detect stray writes. An inflate
 * target and the row padding of each `TestImage` are both filled with the `kGuard` byte, so any
 * write outside the bounds shows up. `model_resample` recomputes resampling in doubles from the
 * kernel definitions to check the fixed-point code. `read_png` reads written files back through
 * libpng without transforms, so the stored bytes can be compared directly.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/compress.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/draw.h"
#include "imaging/lib/image.h"
#include "imaging/lib/overlay.h"
#include "imaging/lib/png_codec.h"
#include "imaging/lib/read_image.h"
#include "imaging/lib/resample.h"
#include "imaging/lib/rotate.h"

namespace {

// Sentinel byte placed after an inflate target and in the three padding bytes at the end of each
// `TestImage` row. Any other value found there afterwards means the code under test wrote outside
// its bounds.
constexpr uint8_t kGuard = 0xA5;
// Length of the guard region after the inflate capacity. Writes that run this far or less past the
// end are caught rather than landing in unrelated memory.
constexpr size_t kGuardBytes = 64;

// Seeded `mt19937`, so the same seed gives the same bytes on every run. Each byte keeps only the
// low 8 bits of a 32-bit output.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

std::vector<uint8_t> repetitive_bytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i / 7) % 5 * 40);
    return v;
}

// Allocates the worst-case size from `deflate_bound`, deflates at level 6, then trims to the
// returned length. If deflate returns 0, the block comes back empty, which callers check.
std::vector<uint8_t> compress(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block(deflate_bound(data.size()));
    const uint32_t length = deflate_buffer(data.data(), data.size(), block.data(), block.size(), 6);
    block.resize(length);
    return block;
}

// Restores into `capacity` bytes followed by a guard region; fails the test if the guard moved.
uint32_t inflate_guarded(const std::vector<uint8_t>& block, size_t length, size_t capacity, std::vector<uint8_t>* restored = nullptr)
{
    // Only `capacity` bytes are offered to `inflate_buffer`, but the vector is `kGuardBytes`
    // longer. An overrun therefore lands in the guard, not in the heap.
    std::vector<uint8_t> out(capacity + kGuardBytes, kGuard);
    const uint32_t n = inflate_buffer(block.data(), length, out.data(), capacity);
    for (size_t i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "write past capacity at " << i;
    // Copies only the first `capacity` bytes, so the guard region never appears in `restored`.
    if (restored)
        restored->assign(out.begin(), out.begin() + capacity);
    return n;
}

} // namespace

TEST(ImagingCompress, BlocksRestoreExactly)
{
    // Random bytes barely compress and repetitive bytes compress well, so both the stored-like
    // path and the heavily matched path are exercised. The capacity equals the original size
    // exactly, so any extra output would hit the guard.
    for (const auto& data : {random_bytes(10000, 1), repetitive_bytes(10000)}) {
        const auto block = compress(data);
        ASSERT_GT(block.size(), 0u);
        std::vector<uint8_t> restored;
        EXPECT_EQ(inflate_guarded(block, block.size(), data.size(), &restored), data.size());
        EXPECT_EQ(restored, data);
    }
    // 10000 repetitive bytes must shrink below a tenth of their size.
    EXPECT_LT(compress(repetitive_bytes(10000)).size(), 1000u);
}

TEST(ImagingCompress, DamagedShortOrOversizedBlocksAreRejected)
{
    const auto data = random_bytes(5000, 2);
    const auto block = compress(data);
    // A flipped byte in the header, the body or the closing checksum.
    for (size_t at : {size_t(0), size_t(1), block.size() / 2, block.size() - 1}) {
        auto damaged = block;
        damaged[at] ^= 0xFF;
        EXPECT_EQ(inflate_guarded(damaged, damaged.size(), data.size()), 0u) << "flipped byte " << at;
    }
    // Truncated input, from a single byte up to one byte short, must also be rejected.
    for (size_t length : {size_t(1), block.size() / 2, block.size() - 1})
        EXPECT_EQ(inflate_guarded(block, length, data.size()), 0u) << "cut to " << length;
    // A capacity one byte below the true size is rejected with 0, and the guard confirms nothing
    // was written past that smaller capacity.
    EXPECT_EQ(inflate_guarded(block, block.size(), data.size() - 1), 0u);
    // A null input with a nonzero length returns 0.
    EXPECT_EQ(inflate_buffer(nullptr, block.size(), std::vector<uint8_t>(10).data(), 10), 0u);

    // 100 bytes are far too few for 5000 random bytes, so deflate reports failure as 0 rather than
    // a truncated length.
    std::vector<uint8_t> small(100);
    EXPECT_EQ(deflate_buffer(data.data(), data.size(), small.data(), small.size(), 6), 0u);
}

namespace {

// A padded image whose row padding holds a sentinel, so stray writes show up. Copies own their
// bytes, so a copy keeps the pixels as they were.
struct TestImage {
    std::vector<uint8_t> bytes;
    int32_t width, height, bpp;
    int64_t stride;

    // The stride is `w * bpp + 3`, so three padding bytes follow each row, starting at `pixel(w,
    // y)`. For example, w = 7 and bpp = 4 give a stride of 31, with padding at bytes 28..30 of
    // each row. Pixels come from the seed and the padding is set to `kGuard`.
    TestImage(int32_t w, int32_t h, int32_t bytesPerPixel, uint32_t seed)
        : width(w), height(h), bpp(bytesPerPixel), stride(int64_t(w) * bytesPerPixel + 3)
    {
        bytes = random_bytes(size_t(stride * h), seed);
        for (int32_t y = 0; y < h; ++y)
            std::memset(pixel(w, y), kGuard, 3);
    }
    ImageView view() { return {bytes.data(), width, height, bpp, stride}; }
    // `x == width` addresses the first padding byte of the row, which the tests use to check the
    // guard.
    uint8_t* pixel(int32_t x, int32_t y) { return bytes.data() + y * stride + x * bpp; }
    const uint8_t* pixel(int32_t x, int32_t y) const { return bytes.data() + y * stride + x * bpp; }
};

// Compares `got` byte by byte with each value in `want`, reporting the failing index. Only
// `want.size()` bytes are read from `got`.
void expect_pixels(const uint8_t* got, std::initializer_list<int> want)
{
    size_t k = 0;
    for (int v : want) {
        EXPECT_EQ(got[k], v) << "byte " << k;
        ++k;
    }
}

} // namespace

TEST(ImagingOverlay, OpaqueCopyIsExactAndClippedBothWays)
{
    struct Case {
        int32_t srcW, srcH, x, y;
    };
    // Destination is 7 x 5: inside, negative, straddling the far edges, wholly outside, and a
    // source larger than the destination on every side.
    const Case cases[] = {{4, 3, 2, 1}, {4, 3, -3, -2}, {4, 3, 5, 3}, {4, 3, 7, 0}, {4, 3, 0, 5}, {4, 3, -4, 0},
                          {4, 3, -100, 2}, {11, 9, -2, -3}, {4, 3, INT32_MAX, INT32_MIN}};
    // Covers 8-bit and 16-bit grey, RGB, and 8-bit and 16-bit RGBA.
    for (int32_t bpp : {1, 2, 3, 4, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "bpp " << bpp << " at " << c.x << "," << c.y << " src " << c.srcW << "x" << c.srcH);
            TestImage src(c.srcW, c.srcH, bpp, 10);
            const TestImage before(7, 5, bpp, 20);
            // Forms without alpha ignore the coverage flag; on alpha forms it mixes (see below).
            for (bool coverage : {false, true}) {
                // On the alpha forms (4 and 8 bytes) coverage mixes by source alpha, so an exact
                // copy is only expected without it.
                if (coverage && (bpp == 4 || bpp == 8))
                    continue;
                // A fresh copy of the untouched destination for each run, so the earlier run's
                // result cannot hide a fault.
                TestImage dst = before;
                ASSERT_TRUE(overlay_image(src.view(), dst.view(), c.x, c.y, 1.0, coverage));
                for (int32_t y = 0; y < 5; ++y) {
                    for (int32_t x = 0; x < 7; ++x) {
                        // Computed in 64 bits so that offsets such as `INT32_MAX` do not overflow
                        // when mapping a destination pixel back to the source.
                        const int64_t sx = int64_t(x) - c.x, sy = int64_t(y) - c.y;
                        // A destination pixel takes the source pixel only where the shifted source
                        // covers it. Everywhere else it must keep its old value.
                        const bool covered = sx >= 0 && sx < c.srcW && sy >= 0 && sy < c.srcH;
                        const uint8_t* want = covered ? src.pixel(int32_t(sx), int32_t(sy)) : before.pixel(x, y);
                        ASSERT_EQ(std::memcmp(dst.pixel(x, y), want, size_t(bpp)), 0) << "pixel " << x << "," << y;
                    }
                    // The three padding bytes after each destination row must be untouched.
                    ASSERT_EQ(std::memcmp(dst.pixel(7, y), before.pixel(7, y), 3), 0) << "padding of row " << y;
                }
            }
        }
    }
}

TEST(ImagingOverlay, SourceSharingTheDestinationReadsUnchangedPixels)
{
    // Large enough for rows to run in parallel.
    TestImage image(50, 40, 4, 30);
    const TestImage before = image;
    // The source is the top-left 49 x 39 of the same buffer and is placed one pixel down and
    // right. Each destination pixel must equal the old pixel up and to the left, so the overlay
    // must never read source rows or pixels it has already overwritten, even when rows run in
    // parallel. Row 0 and column 0 lie outside the destination area and are not checked.
    ASSERT_TRUE(overlay_image(sub_image(image.view(), 0, 0, 49, 39), image.view(), 1, 1));
    for (int32_t y = 1; y < 40; ++y)
        for (int32_t x = 1; x < 50; ++x)
            ASSERT_EQ(std::memcmp(image.pixel(x, y), before.pixel(x - 1, y - 1), 4), 0) << x << "," << y;
}

TEST(ImagingOverlay, MixingRules)
{
    struct Case {
        int32_t bpp;
        double opacity;
        bool coverage;
        std::vector<uint16_t> s, d, want;
    };
    const Case cases[] = {
        // Linear opacity: (s * w + d * (256 - w) + 128) >> 8, w = 128 at one half.
        {3, 0.5, false, {200, 0, 255}, {100, 255, 0}, {150, 128, 128}},
        {2, 0.5, false, {65535}, {0}, {32768}},
        {4, 0.0, false, {200, 0, 255, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // Alpha coverage: opaque source replaces, transparent source leaves, half mixes.
        {4, 1.0, true, {200, 100, 0, 255}, {1, 2, 3, 4}, {200, 100, 0, 255}},
        {4, 1.0, true, {200, 100, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {4, 1.0, true, {200, 100, 0, 128}, {0, 100, 255, 255}, {100, 100, 127, 255}},
        {4, 1.0, true, {200, 100, 0, 128}, {0, 0, 0, 0}, {200, 100, 0, 128}}, // onto nothing: colour kept
        {4, 1.0, true, {200, 100, 0, 128}, {0, 0, 0, 128}, {134, 67, 0, 192}},
        {4, 0.5, true, {200, 100, 0, 255}, {0, 100, 255, 255}, {100, 100, 127, 255}},
        {8, 1.0, true, {65535, 0, 0, 32768}, {0, 0, 0, 65535}, {32768, 0, 0, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " opacity " << c.opacity << " coverage " << c.coverage);
        // Bytes per channel: 2 for the 16-bit forms (bpp 2 and 8), 1 otherwise. Each 16-bit value
        // is stored in host order.
        const size_t cb = c.bpp == 2 || c.bpp == 8 ? 2 : 1;
        std::vector<uint8_t> s(size_t(c.bpp)), d(size_t(c.bpp));
        for (size_t k = 0; k < c.s.size(); ++k) {
            std::memcpy(s.data() + k * cb, &c.s[k], cb);
            std::memcpy(d.data() + k * cb, &c.d[k], cb);
        }
        // Single-pixel packed images, so each case checks one mixing computation in isolation.
        ASSERT_TRUE(overlay_image(packed_image(s.data(), 1, 1, c.bpp), packed_image(d.data(), 1, 1, c.bpp), 0, 0, c.opacity, c.coverage));
        for (size_t k = 0; k < c.want.size(); ++k) {
            uint16_t got = 0;
            std::memcpy(&got, d.data() + k * cb, cb);
            EXPECT_EQ(got, c.want[k]) << "channel " << k;
        }
    }
}

TEST(ImagingOverlay, BadArgumentsWriteNothing)
{
    TestImage src(4, 3, 4, 40), dst(7, 5, 4, 50);
    const auto before = dst.bytes;
    // Each view is broken in one way. A null pixel pointer. A stride of 15, below the 16 bytes a
    // 4-pixel RGBA row needs. A form differing from the destination's. A pixel size of 5, which no
    // form uses, passed as both source and destination.
    ImageView nullSource = src.view(), shortStride = src.view(), otherForm = src.view(), unknownForm = dst.view();
    nullSource.pixels = nullptr;
    shortStride.stride = 15;
    otherForm.bytesPerPixel = 3;
    unknownForm.bytesPerPixel = 5;
    EXPECT_FALSE(overlay_image(nullSource, dst.view(), 0, 0));
    EXPECT_FALSE(overlay_image(shortStride, dst.view(), 0, 0));
    EXPECT_FALSE(overlay_image(otherForm, dst.view(), 0, 0));
    EXPECT_FALSE(overlay_image(unknownForm, unknownForm, 0, 0));
    // A NaN opacity is refused rather than producing undefined mixes.
    EXPECT_FALSE(overlay_image(src.view(), dst.view(), 0, 0, std::nan("")));
    // None of the refused calls may write to the destination.
    EXPECT_EQ(dst.bytes, before);
}

TEST(ImagingConvert, SwapGreyAndAlphaOnKnownPixels)
{
    uint8_t rgba[] = {10, 20, 30, 40, 255, 0, 0, 7};
    uint8_t bgra[8] = {};
    // Only bytes 0 and 2 trade places; green and alpha stay.
    ASSERT_TRUE(swap_red_blue(packed_image(rgba, 2, 1, 4), packed_image(bgra, 2, 1, 4)));
    expect_pixels(bgra, {30, 20, 10, 40, 0, 0, 255, 7});
    // Source and destination are the same view. Swapping in place must work, and swapping twice
    // restores the input.
    ASSERT_TRUE(swap_red_blue(packed_image(bgra, 2, 1, 4), packed_image(bgra, 2, 1, 4)));
    EXPECT_EQ(std::memcmp(bgra, rgba, 8), 0);

    uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0};
    uint8_t bgr[15] = {};
    ASSERT_TRUE(swap_red_blue(packed_image(rgb, 5, 1, 3), packed_image(bgr, 5, 1, 3)));
    expect_pixels(bgr, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0});

    // (77 R + 150 G + 29 B + 128) >> 8
    uint8_t grey[5] = {};
    ASSERT_TRUE(rgb_to_grey8(packed_image(rgb, 5, 1, 3), packed_image(grey, 5, 1, 1)));
    // Worked values: red (77 * 255 + 128) >> 8 = 77. Green (150 * 255 + 128) >> 8 = 149. Blue (29
    // * 255 + 128) >> 8 = 29. White (256 * 255 + 128) >> 8 = 255.
    expect_pixels(grey, {77, 149, 29, 255, 0});
    // A 4-byte source is accepted; its fourth byte is ignored. (77 * 10 + 150 * 20 + 29 * 30 +
    // 128) >> 8 = 4768 >> 8 = 18.
    ASSERT_TRUE(rgb_to_grey8(packed_image(rgba, 2, 1, 4), packed_image(grey, 2, 1, 1)));
    expect_pixels(grey, {18, 77});

    uint8_t out[8] = {};
    // Only the first two RGB pixels are used, and each gains an alpha of 255.
    ASSERT_TRUE(rgb_to_rgba(packed_image(rgb, 2, 1, 3), packed_image(out, 2, 1, 4)));
    expect_pixels(out, {255, 0, 0, 255, 0, 255, 0, 255});
}

TEST(ImagingConvert, MismatchedOrSharedBuffersAreRejected)
{
    uint8_t rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t out[16] = {};
    const auto four = packed_image(rgba, 2, 2, 4);
    EXPECT_FALSE(swap_red_blue(four, packed_image(out, 2, 1, 4)));               // size differs
    EXPECT_FALSE(swap_red_blue(four, packed_image(out, 2, 2, 3)));               // form differs
    // The destination starts 4 bytes into the source, so the two overlap without being the same
    // buffer. That is refused even though swapping exactly in place is allowed.
    EXPECT_FALSE(swap_red_blue(four, packed_image(rgba + 4, 2, 2, 4)));          // shifted overlap
    EXPECT_FALSE(rgb_to_grey8(four, packed_image(rgba, 2, 2, 1)));               // grey in place
    // A 2-byte-per-pixel source is not an RGB form, so it cannot be converted to grey.
    EXPECT_FALSE(rgb_to_grey8(packed_image(rgba, 2, 2, 2), packed_image(out, 2, 2, 1)));
    EXPECT_FALSE(rgb_to_rgba(four, packed_image(out, 2, 2, 4)));                 // needs 3-byte source
    EXPECT_FALSE(rgb_to_rgba(packed_image(nullptr, 2, 2, 3), packed_image(out, 2, 2, 4)));
    // `out` still all zero proves that none of the refused calls wrote anything.
    for (uint8_t b : out)
        EXPECT_EQ(b, 0);
    // The source must also be untouched, including after the refused in-place grey conversion.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rgba[i], i + 1);
}

TEST(ImagingConvert, ChannelsOutToPlanesAndBack)
{
    uint8_t rgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
    uint8_t plane[2] = {};
    // Channel 3 is alpha in RGBA, so the plane receives 40 and 80.
    ASSERT_TRUE(extract_channel(packed_image(rgba, 2, 1, 4), 3, packed_image(plane, 2, 1, 1)));
    expect_pixels(plane, {40, 80});
    ASSERT_TRUE(insert_channel(packed_image(plane, 2, 1, 1), packed_image(rgba, 2, 1, 4), 0));
    expect_pixels(rgba, {40, 20, 30, 40, 80, 60, 70, 80}); // the other channels stay
    // Channel 4 does not exist in a 4-byte form, so it is refused.
    EXPECT_FALSE(extract_channel(packed_image(rgba, 2, 1, 4), 4, packed_image(plane, 2, 1, 1)));
    EXPECT_FALSE(insert_channel(packed_image(plane, 2, 1, 1), packed_image(rgba, 2, 1, 4), -1));
    // The plane argument must be a 1-byte grey image.
    EXPECT_FALSE(insert_channel(packed_image(rgba, 2, 1, 4), packed_image(rgba, 2, 1, 4), 0)); // plane must be grey
    // A plane one byte into the source overlaps it, so the call is refused.
    EXPECT_FALSE(extract_channel(packed_image(rgba, 2, 1, 4), 0, packed_image(rgba + 1, 2, 1, 1))); // shared memory
    // The refused calls above leave the RGBA pixels as the successful insert left them.
    expect_pixels(rgba, {40, 20, 30, 40, 80, 60, 70, 80});
}

namespace {
// A plane drawn as text rows: '.' is 0, a digit d is d.
std::vector<std::string> plane_rows(const std::vector<uint8_t>& plane, int32_t width)
{
    std::vector<std::string> rows;
    // The row count is `plane.size() / width`, so the plane must hold whole rows.
    for (size_t y = 0; y * size_t(width) < plane.size(); ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = plane[y * size_t(width) + size_t(x)];
            row += v ? char('0' + v) : '.';
        }
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST(ImagingDraw, RectangleAndEllipseFillTheirPixelsClipped)
{
    std::vector<uint8_t> rect(5 * 4, 0);
    // Columns -2..2 clip to 0..2 and rows 1..9 clip to 1..3. The result shows that both corners
    // are included in the fill.
    ASSERT_TRUE(fill_rect_grey8(packed_image(rect.data(), 5, 4, 1), -2, 1, 2, 9, 7));
    EXPECT_EQ(plane_rows(rect, 5), (std::vector<std::string>{".....", "777..", "777..", "777.."}));

    std::vector<uint8_t> ellipse(7 * 7, 0);
    // Centre (3, 3), horizontal radius 3, vertical radius 2. Row 3 spans all 7 columns. Rows 1 and
    // 5, at the vertical radius, keep only the centre column. Rows 0 and 6 lie outside.
    ASSERT_TRUE(fill_ellipse_grey8(packed_image(ellipse.data(), 7, 7, 1), 3, 3, 3, 2, 9));
    EXPECT_EQ(plane_rows(ellipse, 7),
              (std::vector<std::string>{".......", "...9...", ".99999.", "9999999", ".99999.", "...9...", "......."}));

    // Far outside, or covering everything with huge radii.
    std::vector<uint8_t> plane(4 * 3, 0);
    const ImageView view = packed_image(plane.data(), 4, 3, 1);
    // A rectangle wholly outside the plane is not an error; it draws nothing.
    EXPECT_TRUE(fill_rect_grey8(view, 10, 10, 20, 20, 1));
    EXPECT_TRUE(fill_ellipse_grey8(view, -1e300, 0, 5, 5, 1));
    EXPECT_EQ(plane, std::vector<uint8_t>(12, 0));
    // Radii of 1e300 must cover every pixel without overflow in the inside test.
    EXPECT_TRUE(fill_ellipse_grey8(view, 0, 0, 1e300, 1e300, 3));
    EXPECT_EQ(plane, std::vector<uint8_t>(12, 3));

    std::vector<uint8_t> rgba(16, 0);
    // Only 1-byte grey images are drawn on.
    EXPECT_FALSE(fill_rect_grey8(packed_image(rgba.data(), 2, 2, 4), 0, 0, 1, 1, 5));
    // A zero, negative or NaN radius is refused. So is an infinite centre on the next line.
    for (double bad : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(fill_ellipse_grey8(view, 1, 1, bad, 2, 5));
    EXPECT_FALSE(fill_ellipse_grey8(view, INFINITY, 1, 2, 2, 5));
    // The refused calls leave both planes as the last successful fill left them.
    EXPECT_EQ(rgba, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(plane, std::vector<uint8_t>(12, 3));
}

TEST(ImagingBlur, GaussianKeepsFlatPlanesAndSpreadsAStepBySigma)
{
    // Both ways of blurring: the sampled kernel and the three boxes.
    for (double sigma : {2.0, 12.0}) {
        std::vector<uint8_t> flat(40 * 30, 77), out(flat.size(), 0);
        ASSERT_TRUE(gaussian_blur_grey8(packed_image(flat.data(), 40, 30, 1), packed_image(out.data(), 40, 30, 1), sigma));
        // Weights that sum to one keep a flat plane exactly at 77, edges included.
        EXPECT_EQ(out, flat) << sigma;

        // A step from 0 to 255 between columns 99 and 100 rises from 16 % to 84 % over 2 sigma.
        constexpr int32_t kWidth = 200;
        std::vector<uint8_t> step(kWidth * 3, 0);
        for (size_t i = 0; i < step.size(); ++i)
            step[i] = i % kWidth >= 100 ? 255 : 0;
        const ImageView view = packed_image(step.data(), kWidth, 3, 1);
        // The blur runs in place, with source and destination the same view.
        ASSERT_TRUE(gaussian_blur_grey8(view, view, sigma)); // in place
        // Row 1 of 3, the middle row.
        const uint8_t* row = step.data() + kWidth;
        // Returns the first column whose value reaches `level`, or `kWidth` if none does.
        const auto first_at_least = [&](double level) {
            int32_t x = 0;
            while (x < kWidth && row[x] < level)
                ++x;
            return x;
        };
        // For a Gaussian, 15.87 % and 84.13 % of a step lie at minus and plus one sigma, so the
        // rise between them spans 2 sigma. 1.5 pixels of slack allow for rounding and the discrete
        // kernel.
        EXPECT_NEAR(first_at_least(0.8413 * 255) - first_at_least(0.1587 * 255), 2 * sigma, 1.5) << sigma;
        // A blurred step is antisymmetric about the edge, so pixels mirrored across it sum to 255
        // within 1. This holds out to 3 sigma: 6 pixels for sigma 2, 36 for sigma 12.
        for (int32_t k = 0; k < 3 * sigma; ++k)
            EXPECT_NEAR(row[99 - k] + row[100 + k], 255, 1) << sigma << " at " << k;
    }

    std::vector<uint8_t> a(16, 9), b(16, 0), c(25, 0), rgba(64, 0);
    const ImageView va = packed_image(a.data(), 4, 4, 1);
    // Zero, negative, NaN and infinite sigmas are refused.
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)})
        EXPECT_FALSE(gaussian_blur_grey8(va, packed_image(b.data(), 4, 4, 1), bad));
    // The source and destination sizes must match.
    EXPECT_FALSE(gaussian_blur_grey8(va, packed_image(c.data(), 5, 5, 1), 1.0));
    // RGBA is refused; only grey planes are blurred.
    EXPECT_FALSE(gaussian_blur_grey8(packed_image(rgba.data(), 4, 4, 4), packed_image(rgba.data(), 4, 4, 4), 1.0));
    EXPECT_EQ(b, std::vector<uint8_t>(16, 0));
    // A sigma far past the plane is held to the maximum and still finishes at once.
    EXPECT_TRUE(gaussian_blur_grey8(va, packed_image(b.data(), 4, 4, 1), 1e12));
    // A flat plane of 9 stays 9 whatever the sigma.
    EXPECT_EQ(b, a);
}

namespace {

constexpr ResampleFilter kAllFilters[] = {
    ResampleFilter::Box,     ResampleFilter::Triangle, ResampleFilter::CatmullRom, ResampleFilter::Mitchell,
    ResampleFilter::Lanczos3, ResampleFilter::AreaAverage, ResampleFilter::Hamming, ResampleFilter::Hanning,
    ResampleFilter::Gaussian, ResampleFilter::Bell,     ResampleFilter::BSpline,    ResampleFilter::Cubic1,
    ResampleFilter::Cubic2,  ResampleFilter::Sinc,     ResampleFilter::Hermite};

// The three entry points, each over the same checks.
std::vector<std::pair<std::string, std::function<bool(const ImageView&, const ImageView&)>>> all_resamplers()
{
    // 15 filtered variants, then decimate and plain: 17 entries. Each filter is named by its enum
    // value.
    std::vector<std::pair<std::string, std::function<bool(const ImageView&, const ImageView&)>>> all;
    for (ResampleFilter f : kAllFilters)
        all.emplace_back("filter " + std::to_string(int(f)),
                         [f](const ImageView& s, const ImageView& d) { return resize_filtered(s, d, f); });
    all.emplace_back("decimate", decimate_image);
    all.emplace_back("plain", resize_plain);
    return all;
}

} // namespace

TEST(ImagingResample, KernelValues)
{
    const struct {
        ResampleFilter filter;
        double x, want;
    } cases[] = {
        {ResampleFilter::CatmullRom, 0, 1},        {ResampleFilter::CatmullRom, 0.5, 0.5625},
        {ResampleFilter::CatmullRom, -0.5, 0.5625}, {ResampleFilter::CatmullRom, 1, 0},
        {ResampleFilter::CatmullRom, 1.5, -0.0625}, {ResampleFilter::CatmullRom, 2, 0},
        {ResampleFilter::Mitchell, 0, 8.0 / 9},     {ResampleFilter::Mitchell, 1, 1.0 / 18},
        {ResampleFilter::Mitchell, 2, 0},           {ResampleFilter::Lanczos3, 0, 1},
        {ResampleFilter::Lanczos3, 1, 0},           {ResampleFilter::Lanczos3, -2, 0},
        {ResampleFilter::Lanczos3, 0.5, 0.6079271}, {ResampleFilter::Lanczos3, 3, 0},
        {ResampleFilter::Triangle, 0.25, 0.75},     {ResampleFilter::Triangle, -1, 0},
        {ResampleFilter::Box, -0.5, 1},             {ResampleFilter::Box, 0.5, 0},
    };
    // Worked value: Catmull-Rom at 0.5 is ((12 - 3) * 0.125 + (-18 + 3) * 0.25 + 6) / 6 = 0.5625.
    // Lanczos3 at 0.5 is sinc(0.5) * sinc(1/6), about 0.63662 * 0.95493 = 0.60793. Box takes 1 at
    // -0.5 and 0 at 0.5, so its interval is half-open.
    for (const auto& c : cases)
        EXPECT_NEAR(resample_kernel(c.filter, c.x), c.want, 1e-6) << int(c.filter) << " at " << c.x;
    // Just past `resample_support`, every kernel must be exactly zero, so the support bounds how
    // many taps are built.
    for (ResampleFilter f : kAllFilters)
        EXPECT_EQ(resample_kernel(f, resample_support(f) + 1e-9), 0) << int(f);
}

TEST(ImagingResample, TapsAreNormalisedAndInsideTheSource)
{
    // Covers enlarging, shrinking, a single source pixel, a single destination pixel and equal
    // lengths.
    const std::pair<int32_t, int32_t> lengths[] = {{7, 3}, {3, 7}, {100, 13}, {1, 9}, {9, 1}, {2, 3}, {5, 5}};
    for (ResampleFilter f : kAllFilters)
        for (bool widen : {true, false})
            for (auto [s, d] : lengths) {
                const auto taps = resample_taps(s, d, f, widen);
                ASSERT_EQ(taps.size(), size_t(d));
                for (const auto& t : taps) {
                    int32_t sum = 0;
                    for (int32_t w : t.weights)
                        sum += w;
                    // Integer weights must sum exactly to `kResampleOne`, so rounding never
                    // brightens or darkens a flat area.
                    EXPECT_EQ(sum, kResampleOne) << int(f) << " " << s << "->" << d;
                    EXPECT_GE(t.first, 0);
                    // The taps never reach outside the source; edge handling is folded into the
                    // weights.
                    EXPECT_LE(t.first + int32_t(t.weights.size()), s);
                    if (s == d) {
                        // At equal lengths each destination pixel takes exactly one source pixel
                        // with full weight, so the copy is exact.
                        EXPECT_EQ(t.weights, std::vector<int32_t>{kResampleOne});
                    }
                }
            }
    // Halving by area: pairs of halves; by three to one, one third each.
    EXPECT_EQ(resample_taps(4, 2, ResampleFilter::AreaAverage)[1].weights, (std::vector<int32_t>{8192, 8192}));
    EXPECT_EQ(resample_taps(4, 2, ResampleFilter::AreaAverage)[1].first, 2);
    // A third of 16384 is not whole, so the three weights may differ by 1, but the outer two match
    // within 1.
    const auto thirds = resample_taps(3, 1, ResampleFilter::AreaAverage)[0].weights;
    ASSERT_EQ(thirds.size(), 3u);
    EXPECT_LE(std::abs(thirds[0] - thirds[2]), 1);
    // An empty source gives no taps.
    EXPECT_TRUE(resample_taps(0, 3, ResampleFilter::Box).empty());
}

TEST(ImagingResample, FlatPicturesStayFlatAndSameSizeCopiesExactly)
{
    for (int32_t bpp : {1, 3, 4, 8})
        for (const auto& [name, run] : all_resamplers()) {
            // One colour with extreme and middle channel values, for every size change.
            const std::vector<uint8_t> colour = {255, 0, 131, 7, 255, 255, 0, 200};
            // The size changes mix shrinking and enlarging on each axis, plus 40 x 1 to 1 x 1.
            for (auto [w, h, nw, nh] : {std::array{13, 7, 5, 11}, {3, 3, 17, 2}, {40, 1, 1, 1}}) {
                // The destination is prefilled with 0x5A, so any byte left unwritten fails the
                // flatness check.
                std::vector<uint8_t> src(size_t(w * h * bpp)), dst(size_t(nw * nh * bpp), 0x5A);
                for (size_t i = 0; i < src.size(); ++i)
                    src[i] = colour[i % size_t(bpp)];
                ASSERT_TRUE(run(packed_image(src.data(), w, h, bpp), packed_image(dst.data(), nw, nh, bpp))) << name;
                for (size_t i = 0; i < dst.size(); ++i)
                    ASSERT_EQ(dst[i], colour[i % size_t(bpp)]) << name << " bpp " << bpp << " byte " << i;
            }
            // Same size: exact, padding of the destination rows untouched (odd strides too).
            TestImage src(9, 6, bpp, 11), dst(9, 6, bpp, 12);
            ASSERT_TRUE(run(src.view(), dst.view())) << name;
            for (int32_t y = 0; y < 6; ++y) {
                EXPECT_EQ(std::memcmp(src.pixel(0, y), dst.pixel(0, y), size_t(9 * bpp)), 0) << name << " row " << y;
                // Only the first padding byte of each destination row is checked against the
                // guard.
                EXPECT_EQ(dst.pixel(9, y)[0], kGuard);
            }
        }
}

TEST(ImagingResample, KnownValuesIn8And16Bits)
{
    // With `wide`, the values go into all four 16-bit channels of a one-row RGBA64 image and
    // channel 1 is read back. Otherwise they run down a one-column 8-bit grey image. Together
    // these test both axes and both depths.
    const auto run1d = [](auto resize, std::vector<uint16_t> in, int32_t n, bool wide) {
        std::vector<uint16_t> out;
        if (wide) {
            std::vector<uint16_t> s(in.size() * 4), d(size_t(n) * 4);
            for (size_t i = 0; i < in.size(); ++i)
                s[i * 4] = s[i * 4 + 1] = s[i * 4 + 2] = s[i * 4 + 3] = in[i];
            EXPECT_TRUE(resize(packed_image(s.data(), int32_t(in.size()), 1, 8), packed_image(d.data(), n, 1, 8)));
            for (int32_t i = 0; i < n; ++i)
                out.push_back(d[size_t(i) * 4 + 1]);
        } else {
            std::vector<uint8_t> s(in.begin(), in.end());
            std::vector<uint8_t> d(static_cast<size_t>(n));
            EXPECT_TRUE(resize(packed_image(s.data(), 1, int32_t(in.size()), 1), packed_image(d.data(), 1, n, 1)));
            out.assign(d.begin(), d.end());
        }
        return out;
    };
    using V = std::vector<uint16_t>;
    const auto catmull = [](const ImageView& s, const ImageView& d) { return resize_filtered(s, d, ResampleFilter::CatmullRom); };
    // 8-bit along a column, 16-bit along a row.
    EXPECT_EQ(run1d(resize_plain, V{0, 200}, 4, false), (V{0, 50, 150, 200}));
    // Same positions: 1000 + 0.25 * 2001 = 1500.25 rounds to 1500, and 1000 + 0.75 * 2001 =
    // 2500.75 rounds to 2501.
    EXPECT_EQ(run1d(resize_plain, V{1000, 3001}, 4, true), (V{1000, 1500, 2501, 3001}));
    // Plain resizing does not widen its kernel when shrinking. Each destination centre falls
    // midway between two source pixels: (10 + 20) / 2 = 15 and (100 + 200) / 2 = 150.
    EXPECT_EQ(run1d(resize_plain, V{10, 20, 100, 200}, 2, false), (V{15, 150}));
    // Decimation averages whole blocks: (0 + 100) / 2 = 50 and (200 + 50) / 2 = 125.
    EXPECT_EQ(run1d(decimate_image, V{0, 100, 200, 50}, 2, false), (V{50, 125}));
    // Six to two averages blocks of three: (0 + 99 + 200) / 3 = 99.67 rounds to 100.
    EXPECT_EQ(run1d(decimate_image, V{0, 99, 200, 65535, 65535, 65535}, 2, true), (V{100, 65535}));
    // Doubling a step with Catmull-Rom rings on both sides of it; 8 bits clamp the ring at 0 and 255.
    EXPECT_EQ(run1d(catmull, V{0, 0, 255, 255}, 8, false), (V{0, 0, 0, 52, 203, 255, 255, 255}));
    EXPECT_EQ(run1d(catmull, V{1000, 1000, 2000, 2000}, 8, true), (V{1000, 977, 930, 1203, 1797, 2070, 2023, 2000}));
}

namespace {

// A real-valued resample along one axis, written from the kernels' definitions: destination
// pixel i is centred at (i + 0.5) s / d in the source; kernels are widened by s / d on
// shrinking (not for the plain resize); taps past an edge count for the edge pixel; the area
// average takes exact overlaps. Weights are normalised to sum to one.
std::vector<double> model_resample(const std::vector<double>& in, int32_t d, ResampleFilter f, bool widen)
{
    // Kernels written straight from their formulas, independent of the library's
    // `resample_kernel`.
    const auto kernel = [f](double x) {
        const double a = std::fabs(x);
        // The two-parameter cubic family: B = 0, C = 0.5 gives Catmull-Rom and B = C = 1/3 gives
        // Mitchell, as the switch below selects.
        const auto cubic = [a](double b, double c) {
            if (a < 1)
                return ((12 - 9 * b - 6 * c) * a * a * a + (-18 + 12 * b + 6 * c) * a * a + (6 - 2 * b)) / 6;
            if (a < 2)
                return ((-b - 6 * c) * a * a * a + (6 * b + 30 * c) * a * a + (-12 * b - 48 * c) * a + (8 * b + 24 * c)) / 6;
            return 0.0;
        };
        const auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t); };
        switch (f) {
        case ResampleFilter::Box:
            return x >= -0.5 && x < 0.5 ? 1.0 : 0.0;
        case ResampleFilter::Triangle:
            return std::max(0.0, 1 - a);
        case ResampleFilter::CatmullRom:
            return cubic(0, 0.5);
        case ResampleFilter::Mitchell:
            return cubic(1.0 / 3, 1.0 / 3);
        case ResampleFilter::Lanczos3:
            return a < 3 ? sinc(x) * sinc(x / 3) : 0.0;
        case ResampleFilter::Hamming:
            return a < 3 ? sinc(x) * (0.54 + 0.46 * std::cos(std::numbers::pi * x / 3)) : 0.0;
        case ResampleFilter::Hanning:
            return a < 3 ? sinc(x) * (0.5 + 0.5 * std::cos(std::numbers::pi * x / 3)) : 0.0;
        case ResampleFilter::Gaussian:
            return a < 1.5 ? std::exp(-2 * x * x) : 0.0;
        case ResampleFilter::Bell: // the quadratic B-spline
            return a < 0.5 ? 0.75 - a * a : a < 1.5 ? (a - 1.5) * (a - 1.5) / 2 : 0.0;
        case ResampleFilter::BSpline: // the cubic B-spline
            return a < 1 ? a * a * a / 2 - a * a + 2.0 / 3 : a < 2 ? (2 - a) * (2 - a) * (2 - a) / 6 : 0.0;
        case ResampleFilter::Cubic1:
            return cubic(0, 1);
        case ResampleFilter::Cubic2:
            return cubic(0, 0.75);
        case ResampleFilter::Sinc:
            return a < 4 ? sinc(x) : 0.0;
        case ResampleFilter::Hermite:
            return a < 1 ? (2 * a - 3) * a * a + 1 : 0.0;
        default:
            return 0.0;
        }
    };
    const int32_t s = int32_t(in.size());
    std::vector<double> out(size_t(d), 0.0);
    for (int32_t i = 0; i < d; ++i) {
        double sum = 0, total = 0;
        // At equal lengths the model copies, matching the single full-weight tap the library uses.
        if (s == d) {
            sum = in[size_t(i)], total = 1;
        } else if (f == ResampleFilter::AreaAverage) {
            // Destination pixel i covers source span [lo, hi). For example, s = 4, d = 2, i = 1
            // gives [2, 4), so pixels 2 and 3 each take weight 1.
            const double lo = double(i) * s / d, hi = double(i + 1) * s / d;
            for (int32_t j = int32_t(lo); j < s && j < hi; ++j) {
                const double w = std::min(hi, j + 1.0) - std::max(lo, double(j));
                sum += w * in[size_t(j)], total += w;
            }
        } else {
            // For 100 to 13 the kernel stretches by 100 / 13 = 7.69, and destination 0 is centred
            // at 3.85 in source units.
            const double stretch = widen ? std::max(1.0, double(s) / d) : 1.0, centre = (i + 0.5) * s / d;
            // The range reaches 4 stretched units each way plus one pixel, enough for the widest
            // support (Sinc, 4).
            for (int64_t j = int64_t(centre - 4 * stretch) - 1; j <= int64_t(centre + 4 * stretch) + 1; ++j) {
                const double w = kernel((j + 0.5 - centre) / stretch);
                // Taps past either edge read the edge pixel through the clamped index. Their
                // weight still counts in `total`.
                sum += w * in[size_t(std::clamp<int64_t>(j, 0, s - 1))], total += w;
            }
        }
        // Dividing by the weight sum normalises, so a flat input always gives back its own value.
        out[size_t(i)] = sum / total;
    }
    return out;
}

} // namespace

// Large shrinks spread a destination pixel over thousands of source pixels: the fixed-point
// weights must still average them, not favour one. Every kernel against the real-valued model,
// 8-bit within one step, 16-bit within half an 8-bit step, along rows and columns.
TEST(ImagingResample, MatchesARealValuedModelAtAnyRatio)
{
    std::mt19937 rng(77);
    // 4000 to 7 and 12000 to 3 put thousands of taps on each destination pixel, and 5 to 1000
    // enlarges 200-fold.
    const std::pair<int32_t, int32_t> lengths[] = {{7, 3}, {3, 7}, {100, 13}, {4000, 7}, {12000, 3}, {5, 1000}, {200, 199}};
    for (const auto& [s, d] : lengths)
        for (int32_t pattern = 0; pattern < 3; ++pattern) {
            // Noise; one dark pixel at the start, then white; alternating extremes.
            std::vector<uint16_t> in16(size_t(s) * 4);
            std::vector<uint8_t> in8(static_cast<size_t>(s));
            std::vector<double> real16(static_cast<size_t>(s)), real8(static_cast<size_t>(s));
            for (int32_t j = 0; j < s; ++j) {
                const uint16_t v = pattern == 0 ? uint16_t(rng()) : pattern == 1 ? (j == 0 ? 0 : 65535) : (j % 2 ? 65535 : 0);
                std::fill_n(&in16[size_t(j) * 4], 4, v);
                // The 8-bit input is the high byte of the 16-bit value, and the model uses that
                // same byte.
                in8[size_t(j)] = uint8_t(v >> 8);
                real16[size_t(j)] = v, real8[size_t(j)] = v >> 8;
            }
            // One pass per filter, plus a final pass for the plain resize, which the model treats
            // as an unwidened Triangle.
            for (int32_t kind = 0; kind < int32_t(std::size(kAllFilters)) + 1; ++kind) {
                const bool plain = kind == int32_t(std::size(kAllFilters));
                const ResampleFilter f = plain ? ResampleFilter::Triangle : kAllFilters[kind];
                // Sums over thousands of taps are one code for every kernel: the first six hold
                // them to the model; the others show their shapes at the smaller ratios.
                if (s > 1000 && kind >= 6 && !plain)
                    continue;
                // The 16-bit test runs along a row and the 8-bit test down a column.
                const auto run = [&](const ImageView& a, const ImageView& b) {
                    return plain ? resize_plain(a, b) : resize_filtered(a, b, f);
                };
                std::vector<uint16_t> out16(size_t(d) * 4);
                std::vector<uint8_t> out8(static_cast<size_t>(d));
                ASSERT_TRUE(run(packed_image(in16.data(), s, 1, 8), packed_image(out16.data(), d, 1, 8)));
                ASSERT_TRUE(run(packed_image(in8.data(), 1, s, 1), packed_image(out8.data(), 1, d, 1)));
                const auto want16 = model_resample(real16, d, f, !plain), want8 = model_resample(real8, d, f, !plain);
                double worst16 = 0, worst8 = 0;
                for (int32_t i = 0; i < d; ++i) {
                    // Ringing kernels can take the model outside the sample range, while the
                    // library saturates, so the model is clamped before comparing. Channel 2 is
                    // read; all four channels hold the same value.
                    worst16 = std::max(worst16, std::fabs(out16[size_t(i) * 4 + 2] - std::clamp(want16[size_t(i)], 0.0, 65535.0)));
                    worst8 = std::max(worst8, std::fabs(out8[size_t(i)] - std::clamp(want8[size_t(i)], 0.0, 255.0)));
                }
                EXPECT_LE(worst8, 1.0) << s << "->" << d << " pattern " << pattern << " kernel " << (plain ? "plain" : std::to_string(int(f)));
                // 128 is half of one 8-bit step in 16-bit units.
                EXPECT_LE(worst16, 128.0) << s << "->" << d << " pattern " << pattern << " kernel " << (plain ? "plain" : std::to_string(int(f)));
            }
        }
}

TEST(ImagingResample, BadImagesAreRejected)
{
    std::vector<uint8_t> a(64, 1), b(64, 0);
    const ImageView rgba = packed_image(a.data(), 4, 4, 4);
    for (const auto& [name, run] : all_resamplers()) {
        // The source and destination forms must match.
        EXPECT_FALSE(run(rgba, packed_image(b.data(), 2, 2, 8))) << name;       // differing forms
        // The 2-byte form is refused even when both sides use it.
        EXPECT_FALSE(run(packed_image(a.data(), 4, 4, 2), packed_image(b.data(), 2, 2, 2))) << name;
        // A destination overlapping the source buffer is refused.
        EXPECT_FALSE(run(rgba, packed_image(a.data() + 4, 2, 2, 4))) << name;  // shared memory
        EXPECT_FALSE(run(rgba, packed_image(nullptr, 2, 2, 4))) << name;
        // A zero-width destination is refused.
        EXPECT_FALSE(run(rgba, packed_image(b.data(), 0, 2, 4))) << name;
    }
    // None of the 85 refused calls wrote to `b`.
    EXPECT_EQ(b, std::vector<uint8_t>(64, 0));

    const std::pair<int32_t, ResampleFilter> numbers[] = {
        {8, ResampleFilter::Lanczos3}, {15, ResampleFilter::AreaAverage}, {17, ResampleFilter::CatmullRom}};
    for (auto [n, want] : numbers) {
        ResampleFilter f = ResampleFilter::Box;
        // Numbers 8, 15 and 17 map to the filters shown; 9 maps to none.
        EXPECT_TRUE(resample_filter_for_number(n, f));
        EXPECT_EQ(f, want) << n;
    }
    ResampleFilter f = ResampleFilter::Box;
    EXPECT_FALSE(resample_filter_for_number(9, f));
}

namespace {

// What a PNG file holds, read back with libpng as it stands (16-bit samples stay big-endian).
struct PngFile {
    // `unit` starts at -1 because `png_get_pHYs` leaves its outputs alone when the file has no
    // pHYs chunk. A -1 afterwards therefore means no chunk.
    uint32_t width = 0, height = 0, pixelsPerMetreX = 0, pixelsPerMetreY = 0;
    int bitDepth = 0, colourType = 0, unit = -1;
    bool gamma = false;
    std::vector<uint8_t> bytes; // rows packed
};

// libpng's longjmp lands in this frame, which holds nothing with a destructor.
bool read_png_rows(FILE* file, PngFile* out, std::vector<uint8_t>* bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With null error callbacks, libpng reports errors by longjmp to this point. The read
    // structures are freed here and the read fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // The identity transform keeps the stored layout: 16-bit samples stay big-endian and nothing
    // is expanded or stripped.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    out->colourType = png_get_color_type(png, info);
    png_get_pHYs(png, info, &out->pixelsPerMetreX, &out->pixelsPerMetreY, &out->unit);
    // True if any colour-space chunk (gAMA, sRGB or iCCP) was written.
    out->gamma = png_get_valid(png, info, PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP) != 0;
    const size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    bytes->resize(rowBytes * out->height);
    // Rows are copied back to back, without padding, into `bytes`.
    for (uint32_t y = 0; y < out->height; ++y)
        std::memcpy(bytes->data() + y * rowBytes, rows[y], rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool read_png(const std::string& path, PngFile& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    const bool ok = read_png_rows(file, &out, &bytes);
    // The file is closed whether or not the read succeeded.
    std::fclose(file);
    out.bytes = std::move(bytes);
    return ok;
}

} // namespace

TEST(ImagingPng, WritesEachFormWithItsPhysicalSize)
{
    TempDir dir;
    // 72 per inch is 72 / 0.0254 = 2834.6 per metre, which rounds to 2835. NaN maps to 0.
    EXPECT_EQ(png_pixels_per_metre(72), 2835u);
    EXPECT_EQ(png_pixels_per_metre(std::nan("")), 0u);

    // 8-bit RGBA through a padded view; RGBA64 in host order comes out big-endian; grey and RGB.
    TestImage rgba(3, 2, 4, 21);
    std::vector<uint16_t> wide = {0x1234, 0xABCD, 0, 65535, 1, 2, 3, 0x8000};
    std::vector<uint8_t> grey = {0, 128, 255, 7}, rgb = {1, 2, 3, 4, 5, 6};
    const struct {
        ImageView image;
        uint32_t ppm;
        int depth, colourType;
        std::vector<uint8_t> want;
    } cases[] = {
        {rgba.view(), 2835, 8, PNG_COLOR_TYPE_RGB_ALPHA, {}},
        {packed_image(wide.data(), 2, 1, 8), 0, 16, PNG_COLOR_TYPE_RGB_ALPHA,
         {0x12, 0x34, 0xAB, 0xCD, 0, 0, 0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 0x80, 0}},
        {packed_image(grey.data(), 2, 2, 1), 3937, 8, PNG_COLOR_TYPE_GRAY, grey},
        {packed_image(rgb.data(), 1, 2, 3), 0, 8, PNG_COLOR_TYPE_RGB, rgb},
    };
    for (const auto& c : cases) {
        std::string message = "unchanged";
        const std::string path = dir.file("out.png");
        // On success the message is not touched.
        ASSERT_TRUE(write_png(path.c_str(), c.image, c.ppm, &message));
        EXPECT_EQ(message, "unchanged");
        PngFile png;
        ASSERT_TRUE(read_png(path, png));
        EXPECT_EQ(png.width, uint32_t(c.image.width));
        EXPECT_EQ(png.height, uint32_t(c.image.height));
        EXPECT_EQ(png.bitDepth, c.depth);
        EXPECT_EQ(png.colourType, c.colourType);
        EXPECT_FALSE(png.gamma);
        // A nonzero density is stored in metres on both axes. Zero writes no pHYs chunk.
        if (c.ppm) {
            EXPECT_EQ(png.pixelsPerMetreX, c.ppm);
            EXPECT_EQ(png.pixelsPerMetreY, c.ppm);
            EXPECT_EQ(png.unit, PNG_RESOLUTION_METER);
        } else {
            EXPECT_EQ(png.unit, -1) << "no pHYs chunk";
        }
        std::vector<uint8_t> want = c.want;
        // An empty `want` marks the padded RGBA case. The pixel bytes of its two rows are gathered
        // here, stopping at the padding.
        if (want.empty())
            for (int32_t y = 0; y < 2; ++y)
                want.insert(want.end(), rgba.pixel(0, y), rgba.pixel(3, y));
        EXPECT_EQ(png.bytes, want) << c.depth << " " << c.colourType;
    }
    // The image reader takes the file back to the same RGBA.
    ASSERT_TRUE(write_png(dir.file("rgba.png").c_str(), rgba.view(), 0));
    RgbaImage back;
    ASSERT_TRUE(read_image_rgba(dir.file("rgba.png").c_str(), back));
    ASSERT_EQ(back.width, 3);
    // The 12 bytes compared are the three RGBA pixels of the source's row 1.
    EXPECT_EQ(std::memcmp(back.pixels.data() + 3, rgba.pixel(0, 1), 12), 0);
}

TEST(ImagingPng, FailuresSayWhyAndLeaveNoFile)
{
    TempDir dir;
    // Enough memory for a 1000001 x 1 RGBA image, so the oversized case reads real pixels.
    std::vector<uint8_t> pixels(4 * 1000001, 9);
    const ImageView small = packed_image(pixels.data(), 4, 4, 4);
    const std::string path = dir.file("bad.png");
    const struct {
        const char* path;
        ImageView image;
        uint32_t ppm;
        const char* says; // part of the message
    } cases[] = {
        {nullptr, small, 0, "name"},
        {path.c_str(), packed_image(pixels.data(), 4, 4, 2), 0, "PNG"},
        {path.c_str(), packed_image(pixels.data(), 0, 4, 4), 0, "PNG"},
        {path.c_str(), small, 0x80000000u, "physical"},
        {"/nonexistent-dir/x.png", small, 0, "No such file"},
        // libpng refuses the header; its own words come back.
        {path.c_str(), packed_image(pixels.data(), 1000001, 1, 4), 0, "IHDR"},
    };
    // Each failure must return false, explain itself and leave no output file behind.
    for (const auto& c : cases) {
        std::string message;
        EXPECT_FALSE(write_png(c.path, c.image, c.ppm, &message)) << c.says;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.says;
    }
    // A failed write over an existing file leaves that file as it was.
    ASSERT_TRUE(write_png(path.c_str(), small, 0));
    const auto before = std::filesystem::file_size(path);
    std::string message;
    // A width above libpng's default limit of 1000000 makes libpng reject the header.
    EXPECT_FALSE(write_png(path.c_str(), packed_image(pixels.data(), 1000001, 1, 4), 0, &message));
    EXPECT_NE(message.find("IHDR"), std::string::npos) << message;
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), before);
    // The directory holds only the original file, so nothing written during the failed attempt
    // remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no temporary left";
    // A device is refused with a reason and left alone.
    if (std::filesystem::exists("/dev/full")) {
        std::vector<uint8_t> noise(256 * 256 * 4);
        std::mt19937 rng(5);
        for (auto& b : noise)
            b = uint8_t(rng());
        std::string message;
        EXPECT_FALSE(write_png("/dev/full", packed_image(noise.data(), 256, 256, 4), 0, &message));
        EXPECT_FALSE(message.empty());
        // The device must still exist after the refused write.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

// The fast RGBA paths (paired taps in the rows, 32-bit sums in the columns) against the rule
// written out pixel by pixel from the taps: rows rounded to 8 fraction bits, then columns rounded
// and held to 0..255. Every kernel, shrinking and enlarging, random pixels.
TEST(ImagingResample, RgbaFastPathsMatchThePerPixelRule)
{
    const int32_t sw = 37, sh = 23;
    std::vector<uint8_t> in(size_t(sw) * sh * 4);
    uint32_t seed = 7;
    for (uint8_t& v : in)
        v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int32_t f = int32_t(ResampleFilter::Box); f <= int32_t(ResampleFilter::Hermite); ++f)
        for (const auto& [dw, dh] : {std::pair{11, 50}, std::pair{80, 9}}) {
            const auto filter = ResampleFilter(f);
            std::vector<uint8_t> out(size_t(dw) * dh * 4);
            ASSERT_TRUE(resize_filtered(packed_image(in.data(), sw, sh, 4), packed_image(out.data(), dw, dh, 4), filter));
            // Each destination column and row gets its taps. The expected value is then computed
            // directly from these weights.
            const auto across = resample_taps(sw, dw, filter), down = resample_taps(sh, dh, filter);
            int wrong = 0;
            for (int32_t y = 0; y < dh; ++y)
                for (int32_t x = 0; x < dw; ++x)
                    for (int32_t c = 0; c < 4; ++c) {
                        int64_t column = 0;
                        for (size_t k = 0; k < down[y].weights.size(); ++k) {
                            int64_t row = 0;
                            const int32_t sy = down[y].first + int32_t(k);
                            for (size_t j = 0; j < across[x].weights.size(); ++j)
                                row += int64_t(across[x].weights[j]) * in[(size_t(sy) * sw + across[x].first + j) * 4 + c];
                            // Weights are 14-bit fixed point, since `kResampleOne` is 16384.
                            // Rounding the row sum with +32 >> 6 leaves 8 fraction bits.
                            column += down[y].weights[k] * ((row + 32) >> 6);
                        }
                        // The column weights add another 14 bits, giving 22 fraction bits in all.
                        // Adding 2^21 before >> 22 rounds to nearest, and the result is held to
                        // 0..255.
                        const int64_t want = std::clamp<int64_t>((column + (1 << 21)) >> 22, 0, 255);
                        wrong += out[(size_t(y) * dw + x) * 4 + c] != want;
                    }
            EXPECT_EQ(wrong, 0) << "filter " << f << " to " << dw << " x " << dh;
        }
}

namespace {
// Free rotation: the turned size, quarter turns moving pixels exactly (counter-clockwise on
// screen for positive angles) both smooth and not, and a nearest-pixel resample.
TEST(Rotation, SizesAndQuarterTurns)
{
    // Pi over two rounded through float, as a caller passing a float angle would send it. Quarter
    // turns must still come out exact.
    const double quarter = double(float(std::numbers::pi / 2));
    const struct {
        int32_t w, h;
        double radians;
        int32_t rw, rh;
    } sizes[] = {{300, 100, 0, 300, 100}, {300, 100, quarter, 100, 300}, {300, 100, -quarter, 100, 300},
                 {300, 100, std::numbers::pi, 300, 100}, {100, 100, std::numbers::pi / 4, 142, 142}, {1, 1, 1.0, 2, 2}};
    for (const auto& s : sizes) {
        int32_t rw = 0, rh = 0;
        ASSERT_TRUE(rotated_pixel_size(s.w, s.h, s.radians, rw, rh));
        EXPECT_EQ(std::pair(rw, rh), std::pair(s.rw, s.rh)) << s.w << " x " << s.h << " by " << s.radians;
    }
    int32_t rw = 0, rh = 0;
    // A NaN angle, a zero side and a result too large (65535 square turned by 0.5) are refused.
    EXPECT_FALSE(rotated_pixel_size(3, 2, std::nan(""), rw, rh));
    EXPECT_FALSE(rotated_pixel_size(0, 2, 1.0, rw, rh));
    EXPECT_FALSE(rotated_pixel_size(65535, 65535, 0.5, rw, rh));

    // a b c / d e f turned a quarter counter-clockwise is c f / b e / a d.
    std::vector<uint8_t> source(3 * 2 * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i / 4 * 10 + 1);
    for (const bool smooth : {false, true}) {
        std::vector<uint8_t> turned(2 * 3 * 4, 0xEE);
        ASSERT_TRUE(rotate_image(packed_image(source.data(), 3, 2, 4), packed_image(turned.data(), 2, 3, 4), quarter, smooth));
        // c f / b e / a d in row order: 21, 51, 11, 41, 1, 31.
        const uint8_t want[6] = {21, 51, 11, 41, 1, 31};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(turned[size_t(i) * 4], want[i]) << "smooth " << smooth << " pixel " << i;
    }
    std::vector<uint8_t> wider(4 * 4 * 4, 0xEE);
    // Angle zero into a larger 4 x 4 destination. The picture is centred: the source centre (1.5,
    // 1) meets the destination centre (2, 2), a shift of 0.5 and 1.
    ASSERT_TRUE(rotate_image(packed_image(source.data(), 3, 2, 4), packed_image(wider.data(), 4, 4, 4), 0, false));
    // The destination was prefilled with 0xEE, so a 0 shows that pixels outside the picture were
    // written as transparent black.
    EXPECT_EQ(wider[0], 0) << "outside the turned picture: transparent black";
    EXPECT_EQ(wider[(1 * 4 + 3) * 4], 0);
    EXPECT_EQ(wider[(1 * 4 + 0) * 4], 1) << "centres meet: a 3 x 2 picture fills columns 0..2, rows 1..2";
    // Destination (2, 2) maps to source (2, 1), which is f = 51.
    EXPECT_EQ(wider[(2 * 4 + 2) * 4], 51);

    // Nearest-pixel resample: 4 -> 2 takes the pixels under the destination centres, 1 and 3.
    const uint8_t row[4] = {10, 20, 30, 40};
    uint8_t half[2] = {};
    // Destination centres fall at source positions 1 and 3, inside pixels 1 and 3.
    ASSERT_TRUE(resample_nearest(packed_image(const_cast<uint8_t*>(row), 4, 1, 1), packed_image(half, 2, 1, 1)));
    EXPECT_EQ(half[0], 20);
    EXPECT_EQ(half[1], 40);
}
} // namespace
