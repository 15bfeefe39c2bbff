/*
 * Finds and recolours colour regions of RGB and RGBA images, matching colours by the squared
 * distance that within computes over bytes 0 to 2 of a pixel. replace_colour rewrites every
 * matching pixel in place, row by row. flood_fill zeroes a one-byte mark plane of the image's
 * size, has mark_connected_region fill it from the seed by scanline runs, then paints the marked
 * pixels. find_key_colour records every pixel's colour in a bit table of all 2^24 colours and
 * returns the lowest colour that is absent.
 */
#include "imaging/lib/region.h"

#include <cstring>
#include <vector>

namespace {
// Byte k of a colour word, for k from 0 to 3; for example byte_of(0x00332211, 1) is 0x22.
uint8_t byte_of(uint32_t word, int k) { return static_cast<uint8_t>(word >> (8 * k)); }

bool within(const uint8_t* pixel, const uint8_t (&target)[3], double limit)
{
    int64_t distance = 0;
    for (int k = 0; k < 3; ++k) {
        const int64_t d = int64_t(pixel[k]) - target[k];
        distance += d * d;
    }
    // The distance is summed exactly in 64-bit integers and only then compared as a double, so a
    // fractional limit works. With limit 2.5, a pixel that differs by 1 in two channels (distance
    // 2) matches, and one that differs by 2 in one channel (distance 4) does not.
    return double(distance) <= limit;
}
} // namespace

bool replace_colour(const ImageView& image, uint32_t target, uint32_t replacement, double limit, int32_t flags)
{
    if (!colour_image(image))
        return false;
    const uint8_t want[3] = {byte_of(target, 0), byte_of(target, 1), byte_of(target, 2)};
    // For three-byte pixels the flag is ignored, so the word's top byte is read only when alpha
    // can be written.
    const int channels = image.bytesPerPixel == 4 && (flags & kReplaceWritesAlpha) ? 4 : 3;
    // Passing the image as both views gives writable rows; the read-only row pointer goes unused.
    for_each_row_pair(image, image, [&](const uint8_t*, uint8_t* row) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t* p = row + int64_t(x) * image.bytesPerPixel;
            if (within(p, want, limit))
                for (int k = 0; k < channels; ++k)
                    p[k] = byte_of(replacement, k);
        }
    });
    return true;
}

bool mark_connected_region(const ImageView& image, int32_t x, int32_t y, double limit, const ImageView& region)
{
    if (!colour_image(image) || !region.valid() || region.bytesPerPixel != 1 || region.width != image.width ||
        region.height != image.height || x < 0 || y < 0 || x >= image.width || y >= image.height)
        return false;
    const auto pixel = [&](int32_t px, int32_t py) { return image.row(py) + int64_t(px) * image.bytesPerPixel; };
    const uint8_t* seed = pixel(x, y);
    // The seed's own colour is the target, so the seed always matches unless the limit is
    // negative. In that case the first pop marks nothing, and true is still returned.
    const uint8_t want[3] = {seed[0], seed[1], seed[2]};
    // Whole runs of a row are marked at once and only one seed per run of the rows above and
    // below waits on the stack: a plain region keeps a handful of seeds instead of half its
    // pixels.
    const auto open = [&](int32_t px, int32_t py) { return !region.row(py)[px] && within(pixel(px, py), want, limit); };
    std::vector<std::pair<int32_t, int32_t>> seeds{{x, y}};
    while (!seeds.empty()) {
        const auto [sx, sy] = seeds.back();
        seeds.pop_back();
        // A seed pushed earlier may since have been covered by another run's marks; skipping it
        // here keeps each pixel from being filled twice.
        if (!open(sx, sy))
            continue;
        int32_t left = sx, right = sx;
        while (left > 0 && open(left - 1, sy))
            --left;
        while (right + 1 < image.width && open(right + 1, sy))
            ++right;
        // The marks are one-byte flags, so the whole run from left to right is set with a single
        // memset.
        std::memset(region.row(sy) + left, 1, size_t(right - left + 1));
        for (const int32_t ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= image.height)
                continue;
            // Only the first open pixel of each stretch under the run is pushed. For a run from 2
            // to 9 with open pixels 3, 4, 5 and 8 in the next row, the seeds are (3, ny) and (8,
            // ny).
            bool inRun = false;
            for (int32_t px = left; px <= right; ++px) {
                const bool joins = open(px, ny);
                if (joins && !inRun)
                    seeds.emplace_back(px, ny);
                inRun = joins;
            }
        }
    }
    return true;
}

bool flood_fill(const ImageView& image, int32_t x, int32_t y, uint32_t colour, double limit)
{
    if (!colour_image(image))
        return false;
    // Zeroed here, as mark_connected_region requires of its plane.
    std::vector<uint8_t> marks(size_t(image.width) * size_t(image.height), 0);
    const ImageView region = packed_image(marks.data(), image.width, image.height, 1);
    if (!mark_connected_region(image, x, y, limit, region))
        return false;
    // Only colour bytes 0 to 2 are written, so a fourth byte keeps its value.
    for_each_row_pair(region, image, [&](const uint8_t* mark, uint8_t* row) {
        for (int32_t i = 0; i < image.width; ++i)
            if (mark[i])
                for (int k = 0; k < 3; ++k)
                    row[int64_t(i) * image.bytesPerPixel + k] = byte_of(colour, k);
    });
    return true;
}

bool find_key_colour(const ImageView& image, uint32_t& key)
{
    if (!colour_image(image))
        return false;
    // One bit per colour, indexed c0 | c1 << 8 | c2 << 16: the first clear bit is the key.
    std::vector<uint64_t> seen(size_t(1) << 18, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = row + int64_t(x) * image.bytesPerPixel;
            const uint32_t colour = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            // The word index is colour >> 6 and the bit is colour & 63. That needs 2^18 words of
            // 64 bits, 2 MiB in all.
            seen[colour >> 6] |= uint64_t(1) << (colour & 63);
        }
    }
    for (size_t word = 0; word < seen.size(); ++word)
        if (~seen[word]) {
            // The lowest clear bit of the first word that is not full gives the smallest absent
            // colour. If word 0 is full and word 1 lacks only bit 5, the key is 64 + 5 = 69.
            key = uint32_t(word << 6) + uint32_t(__builtin_ctzll(~seen[word]));
            return true;
        }
    // Every bit is set, which can only happen when the image has at least 2^24 pixels.
    return false;
}
