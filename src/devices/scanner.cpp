/*
 * Scans one page and assembles the device's frames into the staging picture. select_scanner stores
 * the name of the chosen device. acquire_scan uses that name, or else the first device listed, and
 * then scans, assembles and stages, each step only after the one before succeeds. assemble_scan
 * checks every frame against the first frame's width and line count and needs red, green and blue
 * covered before it builds anything.
 */
#include "devices/scanner.h"

#include <cstring>

#include "core/engine_state.h"
#include "io/staging.h"

namespace {
ScannerState& scanner() { return engine().scanner; }

constexpr const char* kDefaultMode = "Color";
// The most a page may bring: the largest picture the engine reads, at 16-bit colour.
constexpr int64_t kMaxScanBytes = kMaxReadPixels * 6;

int32_t samples_per_pixel(int32_t format) { return format == kFrameRgb ? 3 : 1; }

// The 8-bit value of sample `index` of a line: 16-bit samples (in the machine's byte order) keep
// their high byte; in a one-bit grey line a set bit is black, in a colour line full intensity.
uint8_t sample(const uint8_t* line, int64_t index, int32_t depth, bool grey)
{
    if (depth == 8)
        return line[index];
    if (depth == 16) {
        uint16_t v;
        std::memcpy(&v, line + index * 2, 2);
        return uint8_t(v >> 8);
    }
    // Bits run from the most significant bit of each byte: index 9 is bit 6 of byte 1.
    const bool set = (line[index >> 3] >> (7 - (index & 7))) & 1;
    return set != grey ? 255 : 0;
}

// The lines a frame holds, or -1 when its bytes do not make up whole announced lines.
int64_t frame_lines(const ScanFrame& f)
{
    // Rounded up to whole bytes: 10 RGB pixels at depth 1 need (30 + 7) / 8 = 4 bytes. With a
    // positive width and a valid depth this is at least 1, so a line that passes the check below
    // is never 0 bytes long and the modulo further down cannot divide by zero.
    const int64_t needed = (int64_t(f.pixelsPerLine) * samples_per_pixel(f.format) * f.depth + 7) / 8;
    if (f.pixelsPerLine <= 0 || f.bytesPerLine < needed || (f.depth != 1 && f.depth != 8 && f.depth != 16))
        return -1;
    const int64_t size = int64_t(f.bytes.size());
    // A known line count must match the byte count exactly; an unknown one (negative) is derived
    // from the bytes.
    if (f.lines >= 0)
        return size == int64_t(f.lines) * f.bytesPerLine ? f.lines : -1;
    return size % f.bytesPerLine == 0 ? size / f.bytesPerLine : -1;
}

// Writes the frame's channels into the picture.
void add_frame(const ScanFrame& f, RgbaImage& picture)
{
    const bool grey = f.format == kFrameGray;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* line = f.bytes.data() + int64_t(y) * f.bytesPerLine;
        Rgba32Pixel* out = picture.pixels.data() + int64_t(y) * picture.width;
        for (int32_t x = 0; x < picture.width; ++x) {
            switch (f.format) {
            case kFrameGray:
                out[x].c[0] = out[x].c[1] = out[x].c[2] = sample(line, x, f.depth, grey);
                break;
            case kFrameRgb:
                for (int c = 0; c < 3; ++c)
                    out[x].c[c] = sample(line, int64_t(x) * 3 + c, f.depth, grey);
                break;
            default:
                // A single-channel frame writes only the channel at its format's distance from
                // kFrameRed.
                out[x].c[f.format - kFrameRed] = sample(line, x, f.depth, grey);
            }
        }
    }
}

// The channels (bits 0, 1, 2) a frame fills.
int channels_of(int32_t format)
{
    // Grey and RGB fill all three bits; three single-channel frames for red, green and blue
    // together give 7.
    return format == kFrameGray || format == kFrameRgb ? 7 : 1 << (format - kFrameRed);
}
} // namespace

bool assemble_scan(const std::vector<ScanFrame>& frames, RgbaImage& picture)
{
    if (frames.empty())
        return false;
    const int32_t width = frames[0].pixelsPerLine;
    // A bad first frame gives -1 here; later frames that also give -1 pass the loop, but the
    // height check after it rejects them.
    const int64_t height = frame_lines(frames[0]);
    int covered = 0;
    for (const ScanFrame& f : frames) {
        if (f.format < kFrameGray || f.format > kFrameBlue || f.pixelsPerLine != width || frame_lines(f) != height)
            return false;
        covered |= channels_of(f.format);
    }
    if (height <= 0 || covered != 7 || width > kMaxReadSide || height > kMaxReadSide ||
        int64_t(width) * height > kMaxReadPixels)
        return false;
    RgbaImage built;
    built.width = width;
    built.height = int32_t(height);
    built.pixels.assign(size_t(int64_t(width) * height), Rgba32Pixel{{0, 0, 0, 255}});
    // Frames are applied in list order, so when two frames fill the same channel the later one
    // wins.
    for (const ScanFrame& f : frames)
        add_frame(f, built);
    // The picture is built in a local and moved in only here, after every check has passed.
    picture = std::move(built);
    return true;
}

bool scanner_available()
{
    std::vector<ScannerDevice> devices;
    return list_scanners(devices) && !devices.empty();
}

bool select_scanner()
{
    std::vector<ScannerDevice> devices;
    if (!list_scanners(devices) || devices.empty())
        return false;
    size_t chosen = 0;
    // Without a chooser the first listed device is taken. An index outside the list cancels, and
    // the earlier selection stays.
    if (ScannerChooser chooser = scanner().chooser) {
        // The name pointers come from strings in devices, which lives until after the chooser
        // returns.
        std::vector<const char*> names, vendors, models;
        for (const ScannerDevice& d : devices) {
            names.push_back(d.name.c_str());
            vendors.push_back(d.vendor.c_str());
            models.push_back(d.model.c_str());
        }
        const int32_t index = chooser(int32_t(devices.size()), names.data(), vendors.data(), models.data());
        if (index < 0 || size_t(index) >= devices.size())
            return false;
        chosen = size_t(index);
    }
    scanner().selected = devices[chosen].name;
    return true;
}

bool acquire_scan(const char* mode)
{
    std::string device = scanner().selected;
    // With nothing selected, the list is fetched anew on each call and its first device is used.
    if (device.empty()) {
        std::vector<ScannerDevice> devices;
        if (!list_scanners(devices) || devices.empty())
            return false;
        device = devices[0].name;
    }
    std::vector<ScanFrame> frames;
    RgbaImage picture;
    return scan_page(device, mode ? mode : kDefaultMode, kMaxScanBytes, frames) && assemble_scan(frames, picture) &&
           stage_picture(picture);
}

void set_scanner_chooser(ScannerChooser chooser) { scanner().chooser = chooser; }
