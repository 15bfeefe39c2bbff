#include "platform/system_info.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace {
// Reads the "Name:  N kB" lines of a /proc file in one pass; `fields` maps each label to where
// its byte count goes (left 0 when the label is missing).
void read_kb_fields(const char* path, std::initializer_list<std::pair<const char*, uint64_t*>> fields)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& [label, out] : fields) {
            const size_t len = std::strlen(label);
            if (line.compare(0, len, label) == 0) {
                std::istringstream value(line.substr(len));
                uint64_t kb = 0;
                value >> kb;
                *out = kb * 1024;
            }
        }
    }
}

// A 64-bit process without an address-space limit has a 128 TiB user half.
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;
} // namespace

MemoryStatus memory_status()
{
    MemoryStatus s;
    uint64_t committed = 0, used = 0;
    read_kb_fields("/proc/meminfo", {{"MemTotal:", &s.totalPhysical},
                                     {"MemAvailable:", &s.availPhysical},
                                     {"CommitLimit:", &s.totalPageFile},
                                     {"Committed_AS:", &committed}});
    s.availPageFile = s.totalPageFile > committed ? s.totalPageFile - committed : 0;
    rlimit limit{};
    s.totalVirtual = kUserAddressSpace;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < s.totalVirtual)
        s.totalVirtual = limit.rlim_cur;
    read_kb_fields("/proc/self/status", {{"VmSize:", &used}});
    s.availVirtual = s.totalVirtual > used ? s.totalVirtual - used : 0;
    return s;
}

// Colours are 0x00BBGGRR as the host expects them.
uint32_t system_color_button_face() { return 0x00F0F0F0; }
uint32_t system_color_button_text() { return 0x00000000; }
int32_t system_caption_height() { return 23; }
int32_t system_small_caption_height() { return 19; }
int32_t system_fixed_frame_height() { return 3; }
int32_t system_sizing_frame_width() { return 4; }

std::string system_directory() { return "/usr/share"; }

ScreenSize primary_screen_size()
{
    std::ifstream in("/sys/class/graphics/fb0/virtual_size");
    int64_t width = 0, height = 0;
    char comma = 0;
    if (in >> width >> comma >> height && comma == ',' && width > 0 && height > 0 && width <= 1 << 16 && height <= 1 << 16)
        return {int32_t(width), int32_t(height)};
    return {1920, 1080};
}
