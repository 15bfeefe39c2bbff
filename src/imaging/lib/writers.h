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
