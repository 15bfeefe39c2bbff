#pragma once
// The row writers behind image_writer.h, one per format, sharing one record.
#include <functional>
#include <memory>
#include <vector>

#include "imaging/lib/image_writer.h"

struct LineWriter {
    FILE* file = nullptr;
    WriteSettings settings;
    int32_t rowsWritten = 0;
    std::vector<uint8_t> scratch;
    // The library's own state, released with it.
    std::shared_ptr<void> codec;
    std::function<bool(LineWriter&, const uint8_t*, std::string&)> put;
    std::function<bool(LineWriter&, std::string&)> finish;
};

bool start_bmp_writer(LineWriter& writer, std::string& error);
bool start_png_writer(LineWriter& writer, std::string& error);
bool start_jpeg_writer(LineWriter& writer, std::string& error);
bool start_tga_writer(LineWriter& writer, std::string& error);
bool start_tiff_writer(LineWriter& writer, std::string& error);
bool start_pcx_writer(LineWriter& writer, std::string& error);
bool start_psd_writer(LineWriter& writer, std::string& error);
bool start_emf_writer(LineWriter& writer, std::string& error);
bool start_wmf_writer(LineWriter& writer, std::string& error);

// Device-independent bitmaps (BMP files and the metafiles' picture records): 24-bit rows,
// bottom row first, each padded to four bytes.
uint32_t dib_stride(int32_t width);
// The 40-byte header that opens a DIB.
void put_dib_info_header(std::vector<uint8_t>& out, int32_t width, int32_t height, uint32_t pixelsPerMetre);
// Makes the writer's rows DIB rows (blue, green, red, padded).
void start_dib_rows(LineWriter& writer);

// Little- and big-endian numbers into a byte vector.
inline void put_le16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void put_le32(std::vector<uint8_t>& out, uint32_t v)
{
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}
inline void put_be16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void put_be32(std::vector<uint8_t>& out, uint32_t v)
{
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}
// Writes the bytes whole or says the file failed.
bool write_bytes(FILE* file, const void* data, size_t size, std::string& error);
