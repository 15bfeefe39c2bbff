#pragma once
// A tiny uncompressed Bayer DNG built byte by byte, for the camera raw reader's tests and fuzz
// seeds: RGGB photosites, 16 bits each, white at 65535, a camera that sees linear sRGB.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dng_fixture {

struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data;
};

inline void le16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void le32(std::vector<uint8_t>& out, uint32_t v)
{
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

inline Entry shorts(uint16_t tag, std::vector<uint32_t> values)
{
    Entry e{tag, 3, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        le16(e.data, v);
    return e;
}
inline Entry longs(uint16_t tag, std::vector<uint32_t> values)
{
    Entry e{tag, 4, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        le32(e.data, v);
    return e;
}
inline Entry bytes(uint16_t tag, std::vector<uint8_t> values) { return {tag, 1, uint32_t(values.size()), values}; }
inline Entry text(uint16_t tag, const std::string& s)
{
    Entry e{tag, 2, uint32_t(s.size() + 1), std::vector<uint8_t>(s.begin(), s.end())};
    e.data.push_back(0);
    return e;
}
// Rationals over 10000 (type 10 signed, 5 unsigned).
inline Entry rationals(uint16_t tag, uint16_t type, std::vector<double> values)
{
    Entry e{tag, type, uint32_t(values.size()), {}};
    for (double v : values) {
        le32(e.data, uint32_t(int32_t(v * 10000 + (v < 0 ? -0.5 : 0.5))));
        le32(e.data, 10000);
    }
    return e;
}

// A width x height mosaic; `scene` gives each photosite's linear value 0..65535 for the colour
// it sees (0 red, 1 green, 2 blue) at (x, y).
inline std::vector<uint8_t> make_dng(int width, int height, const std::function<uint16_t(int x, int y, int colour)>& scene)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int colour = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            le16(pixels, scene(x, y, colour));
        }
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    std::vector<Entry> entries = {
        longs(254, {0}), longs(256, {w}), longs(257, {h}), shorts(258, {16}), shorts(259, {1}), shorts(262, {32803}),
        text(271, "Zep"), text(272, "Fixture"), longs(273, {0}), shorts(274, {1}), shorts(277, {1}), longs(278, {h}),
        longs(279, {uint32_t(pixels.size())}), shorts(284, {1}), shorts(33421, {2, 2}), bytes(33422, {0, 1, 1, 2}),
        bytes(50706, {1, 4, 0, 0}), text(50708, "Zep Fixture"), longs(50714, {0}), longs(50717, {65535}),
        // XYZ (D65) to linear sRGB: the camera's colours are sRGB's.
        rationals(50721, 10, {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570}),
        rationals(50728, 5, {1, 1, 1}), shorts(50778, {21}),
    };
    // Header, then the directory, then the values too long for an entry, then the pixels.
    const uint32_t directory = 8, directorySize = 2 + uint32_t(entries.size()) * 12 + 4;
    uint32_t extra = directory + directorySize;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    le32(out, directory);
    std::vector<uint8_t> values;
    uint32_t pixelOffset = extra;
    for (const Entry& e : entries)
        if (e.data.size() > 4)
            pixelOffset += uint32_t((e.data.size() + 1) & ~size_t(1));
    le16(out, uint32_t(entries.size()));
    for (Entry& e : entries) {
        if (e.tag == 273)
            e.data.clear(), le32(e.data, pixelOffset);
        le16(out, e.tag);
        le16(out, e.type);
        le32(out, e.count);
        if (e.data.size() <= 4) {
            std::vector<uint8_t> inline4 = e.data;
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            le32(out, extra + uint32_t(values.size()));
            values.insert(values.end(), e.data.begin(), e.data.end());
            if (values.size() & 1)
                values.push_back(0);
        }
    }
    le32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

} // namespace dng_fixture
