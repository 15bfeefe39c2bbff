#include "platform/system_info.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
// /proc files give kilobytes after a "Name:" label.
uint64_t read_kb_field(const char* path, const char* label)
{
    std::ifstream in(path);
    std::string line;
    const size_t len = std::strlen(label);
    while (std::getline(in, line)) {
        if (line.compare(0, len, label) == 0) {
            std::istringstream fields(line.substr(len));
            uint64_t kb = 0;
            fields >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

// A 64-bit process without an address-space limit has a 128 TiB user half.
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;
} // namespace

MemoryStatus memory_status()
{
    MemoryStatus s;
    s.totalPhysical = read_kb_field("/proc/meminfo", "MemTotal:");
    s.availPhysical = read_kb_field("/proc/meminfo", "MemAvailable:");
    s.totalPageFile = read_kb_field("/proc/meminfo", "CommitLimit:");
    const uint64_t committed = read_kb_field("/proc/meminfo", "Committed_AS:");
    s.availPageFile = s.totalPageFile > committed ? s.totalPageFile - committed : 0;
    rlimit limit{};
    s.totalVirtual = kUserAddressSpace;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < s.totalVirtual)
        s.totalVirtual = limit.rlim_cur;
    const uint64_t used = read_kb_field("/proc/self/status", "VmSize:");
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
