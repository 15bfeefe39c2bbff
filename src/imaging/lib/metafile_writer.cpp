// Metafiles that carry one picture: EMF with one stretched-DIB record, and a placeable WMF with
// one StretchDIB record. The picture's rows follow the headers as DIB rows, bottom row first.
#include "imaging/lib/writers.h"

namespace {
constexpr uint32_t kSourceCopy = 0x00CC0020;
// The reference device the EMF header names: 1024 x 768 pixels at 96 dpi.
constexpr int32_t kDevicePixels[2] = {1024, 768}, kDeviceMillimetres[2] = {271, 203};

int32_t hundredths_of_mm(int32_t pixels) { return int32_t(int64_t(pixels) * 2540 / 96); }

bool write_emf_tail(LineWriter& writer, std::string& error)
{
    std::vector<uint8_t> eof;
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
        put_le32(eof, v);
    return write_bytes(writer.file, eof.data(), eof.size(), error);
}

bool write_wmf_tail(LineWriter& writer, std::string& error)
{
    std::vector<uint8_t> eof;
    put_le32(eof, 3);
    put_le16(eof, 0);
    return write_bytes(writer.file, eof.data(), eof.size(), error);
}
} // namespace

bool start_emf_writer(LineWriter& writer, std::string& error)
{
    const int32_t w = writer.settings.width, h = writer.settings.height;
    const uint32_t bits = dib_stride(w) * uint32_t(h);
    constexpr uint32_t kHeaderSize = 88, kRecordHead = 80, kInfoSize = 40, kEofSize = 20;
    const uint32_t recordSize = kRecordHead + kInfoSize + bits;
    std::vector<uint8_t> out;
    // EMR_HEADER: bounds in device pixels, frame in hundredths of a millimetre. The bounds are
    // inclusive, but the converter we read with takes right - left as the width, so they reach one
    // pixel past the picture (harmless to readers that clip to them).
    for (uint32_t v : {1u, kHeaderSize, 0u, 0u, uint32_t(w), uint32_t(h), 0u, 0u, uint32_t(hundredths_of_mm(w)),
                       uint32_t(hundredths_of_mm(h)), 0x464D4520u, 0x10000u, kHeaderSize + recordSize + kEofSize, 3u})
        put_le32(out, v);
    put_le16(out, 1); // handles: the reserved one
    put_le16(out, 0);
    for (uint32_t v : {0u, 0u, 0u, uint32_t(kDevicePixels[0]), uint32_t(kDevicePixels[1]), uint32_t(kDeviceMillimetres[0]),
                       uint32_t(kDeviceMillimetres[1])})
        put_le32(out, v);
    // EMR_STRETCHDIBITS: the whole picture to (0, 0, w, h).
    for (uint32_t v : {81u, recordSize, 0u, 0u, uint32_t(w), uint32_t(h), 0u, 0u, 0u, 0u, uint32_t(w), uint32_t(h),
                       kRecordHead, kInfoSize, kRecordHead + kInfoSize, bits, 0u, kSourceCopy, uint32_t(w), uint32_t(h)})
        put_le32(out, v);
    put_dib_info_header(out, w, h, 0);
    start_dib_rows(writer);
    writer.finish = write_emf_tail;
    return write_bytes(writer.file, out.data(), out.size(), error);
}

bool start_wmf_writer(LineWriter& writer, std::string& error)
{
    const int32_t w = writer.settings.width, h = writer.settings.height;
    // The placeable header and the picture's own coordinates are 16-bit.
    if (w > 32767 || h > 32767) {
        error = "picture too large for a WMF";
        return false;
    }
    const uint32_t bits = dib_stride(w) * uint32_t(h);
    // Sizes in 16-bit words: the record header is 3, StretchDIB's fixed part 11 more.
    const uint32_t recordWords = (6 + 22 + 40 + bits) / 2, windowWords = 5, eofWords = 3;
    const uint32_t totalWords = 9 + 2 * windowWords + recordWords + eofWords;
    std::vector<uint8_t> out;
    put_le32(out, 0x9AC6CDD7);
    const uint16_t placeable[] = {0, 0, 0, uint16_t(w), uint16_t(h), 96, 0, 0};
    uint16_t checksum = 0xCDD7 ^ 0x9AC6;
    for (uint16_t v : placeable)
        checksum ^= v;
    for (uint16_t v : placeable)
        put_le16(out, v);
    put_le16(out, checksum);
    // The metafile header: in memory, nine words, version 3.0.
    for (uint32_t v : {1u, 9u, 0x300u})
        put_le16(out, v);
    put_le32(out, totalWords);
    put_le16(out, 0);
    put_le32(out, recordWords);
    put_le16(out, 0);
    // Window origin and extent, so readers without the placeable header see the same frame.
    for (uint32_t function : {0x020Bu, 0x020Cu}) {
        put_le32(out, windowWords);
        put_le16(out, function);
        put_le16(out, function == 0x020B ? 0 : uint32_t(h));
        put_le16(out, function == 0x020B ? 0 : uint32_t(w));
    }
    // StretchDIB: source copy of the whole picture to (0, 0, w, h).
    put_le32(out, recordWords);
    put_le16(out, 0x0F43);
    put_le32(out, kSourceCopy);
    for (uint32_t v : {0u, uint32_t(h), uint32_t(w), 0u, 0u, uint32_t(h), uint32_t(w), 0u, 0u})
        put_le16(out, v);
    put_dib_info_header(out, w, h, 0);
    start_dib_rows(writer);
    writer.finish = write_wmf_tail;
    return write_bytes(writer.file, out.data(), out.size(), error);
}
