/*
 * Drives SANE through entry points resolved at run time into one process-wide SaneLibrary record.
 * Each public call builds a SaneSession, which loads the library when needed and brackets the work
 * between init and exit. scan_page opens a SaneDevice inside that session, picks the mode, and
 * reads frames one at a time into the caller's vector. set_scanner_library clears the record, so
 * the next session loads from the new path. The device must be closed before the session exits;
 * the declaration order of the locals in scan_page gives that.
 */
#include "platform/scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>

#include "platform/dynlib.h"

namespace {
constexpr const char* kDefaultLibrary = "libsane.so.1";

// Holds the handle and every resolved entry point. library stays null until all the entry points
// resolve, and loaded() uses that as its test for done.
struct SaneLibrary {
    std::string path;
    void* library = nullptr;
    decltype(&sane_init) init = nullptr;
    decltype(&sane_exit) exit = nullptr;
    decltype(&sane_get_devices) getDevices = nullptr;
    decltype(&sane_open) open = nullptr;
    decltype(&sane_close) close = nullptr;
    decltype(&sane_get_option_descriptor) optionDescriptor = nullptr;
    decltype(&sane_control_option) controlOption = nullptr;
    decltype(&sane_start) start = nullptr;
    decltype(&sane_get_parameters) getParameters = nullptr;
    decltype(&sane_read) read = nullptr;
    decltype(&sane_cancel) cancel = nullptr;
};

// A function-local static, so the record exists on first use whatever the initialisation order.
SaneLibrary& sane()
{
    static SaneLibrary library;
    return library;
}

template <typename Function>
bool resolve(void* library, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(dynlib_symbol(library, name));
    return out != nullptr;
}

// The library with every entry point, loading it when not done yet; null when any is missing
// (the next call tries again).
SaneLibrary* loaded()
{
    SaneLibrary& s = sane();
    if (s.library)
        return &s;
    void* library = dynlib_open(s.path.empty() ? kDefaultLibrary : s.path.c_str());
    if (!library)
        return nullptr;
    // Symbols are resolved straight into s. On a failure some fields may already be set, but
    // library stays null, so the record still counts as unloaded and the handle is closed.
    if (!(resolve(library, "sane_init", s.init) && resolve(library, "sane_exit", s.exit) &&
          resolve(library, "sane_get_devices", s.getDevices) && resolve(library, "sane_open", s.open) &&
          resolve(library, "sane_close", s.close) &&
          resolve(library, "sane_get_option_descriptor", s.optionDescriptor) &&
          resolve(library, "sane_control_option", s.controlOption) && resolve(library, "sane_start", s.start) &&
          resolve(library, "sane_get_parameters", s.getParameters) && resolve(library, "sane_read", s.read) &&
          resolve(library, "sane_cancel", s.cancel))) {
        dynlib_close(library);
        return nullptr;
    }
    s.library = library;
    return &s;
}

// SANE started for the length of one engine call.
class SaneSession {
public:
    // A failed init makes the session false. The destructor therefore calls exit only after a
    // successful init; the version it reports is not checked.
    SaneSession() : lib_(loaded())
    {
        SANE_Int version = 0;
        if (lib_ && lib_->init(&version, nullptr) != SANE_STATUS_GOOD)
            lib_ = nullptr;
    }
    ~SaneSession()
    {
        if (lib_)
            lib_->exit();
    }
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;
    // Callers test the session first, because the arrow of a false session yields null.
    SaneLibrary* operator->() const { return lib_; }
    explicit operator bool() const { return lib_ != nullptr; }

private:
    SaneLibrary* lib_;
};

// An open device, closed (and its scan cancelled) on every path out.
class SaneDevice {
public:
    // Holds the session by reference, so the device must not outlive it. A failed open leaves the
    // handle null, and the destructor then does nothing.
    SaneDevice(const SaneSession& session, const std::string& name) : session_(session)
    {
        if (session_->open(name.c_str(), &handle_) != SANE_STATUS_GOOD)
            handle_ = nullptr;
    }
    ~SaneDevice()
    {
        if (handle_) {
            // Cancelling before closing ends any scan still running when a read fails part-way.
            session_->cancel(handle_);
            session_->close(handle_);
        }
    }
    SaneDevice(const SaneDevice&) = delete;
    SaneDevice& operator=(const SaneDevice&) = delete;
    SANE_Handle handle() const { return handle_; }

private:
    const SaneSession& session_;
    SANE_Handle handle_ = nullptr;
};

// Name, vendor and model may be null in SANE's device list; they become empty strings here.
const char* text(SANE_String_Const s) { return s ? s : ""; }

// Sets the scan mode when the device lists it among its choices; a device without the mode
// scans in its own.
void choose_mode(const SaneSession& session, SANE_Handle handle, const char* mode)
{
    // Option 0 holds the option count in SANE, so the search starts at 1. It ends when the
    // descriptor comes back null.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = session->optionDescriptor(handle, i);
        if (!option)
            return;
        if (!option->name || std::strcmp(option->name, SANE_NAME_SCAN_MODE) != 0 || option->type != SANE_TYPE_STRING ||
            option->constraint_type != SANE_CONSTRAINT_STRING_LIST || !SANE_OPTION_IS_SETTABLE(option->cap))
            continue;
        for (const SANE_String_Const* choice = option->constraint.string_list; choice && *choice; ++choice) {
            if (std::strcmp(*choice, mode) != 0)
                continue;
            // The buffer is the option's declared size or the mode plus its terminator, whichever
            // is larger, and is zero-filled so the string ends with NUL. For example, size 32 and
            // "Color" give 32 bytes with 5 copied.
            std::vector<char> value(size_t(std::max<SANE_Int>(option->size, SANE_Int(std::strlen(mode) + 1))), 0);
            std::memcpy(value.data(), mode, std::strlen(mode));
            SANE_Int info = 0;
            // The status and info are ignored. A refused set leaves the device in its own mode.
            session->controlOption(handle, i, SANE_ACTION_SET_VALUE, value.data(), &info);
            return;
        }
        // Only the first scan-mode option that passes the checks is tried. When its list lacks the
        // mode, the search stops there.
        return;
    }
}

// Relies on SANE numbering gray through blue in a row, with the same numbers ScanFrameFormat uses,
// so the format is copied straight across.
bool known_format(SANE_Frame format) { return format >= SANE_FRAME_GRAY && format <= SANE_FRAME_BLUE; }

// Reads one frame to its end; false on a device error or past the byte limit.
bool read_frame(const SaneSession& session, SANE_Handle handle, int64_t byteLimit, ScanFrame& frame)
{
    // Each read fills up to 32 KiB on the stack, and each good chunk is appended to the frame.
    SANE_Byte chunk[32768];
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status = session->read(handle, chunk, sizeof chunk, &length);
        if (status == SANE_STATUS_EOF)
            return true;
        // A length outside 0 to the chunk size is treated as a device error rather than copied.
        if (status != SANE_STATUS_GOOD || length < 0 || length > SANE_Int(sizeof chunk))
            return false;
        // The limit is checked before appending. With 100 bytes held, a 50-byte chunk and a limit
        // of 120, 150 > 120 returns false and the chunk is dropped.
        if (int64_t(frame.bytes.size()) + length > byteLimit)
            return false;
        frame.bytes.insert(frame.bytes.end(), chunk, chunk + length);
    }
}
} // namespace

void set_scanner_library(const char* path)
{
    SaneLibrary& s = sane();
    dynlib_close(s.library);
    // Resetting the record clears every entry point along with the handle, so loaded() reloads
    // from the new path at the next session.
    s = SaneLibrary{};
    s.path = path ? path : "";
}

bool list_scanners(std::vector<ScannerDevice>& devices)
{
    devices.clear();
    SaneSession session;
    const SANE_Device** list = nullptr;
    // SANE_FALSE for local-only asks SANE to list network devices as well.
    if (!session || session->getDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return false;
    for (; *list; ++list)
        devices.push_back({text((*list)->name), text((*list)->vendor), text((*list)->model)});
    return true;
}

bool scan_page(const std::string& device, const char* mode, int64_t byteLimit, std::vector<ScanFrame>& frames)
{
    frames.clear();
    SaneSession session;
    if (!session)
        return false;
    // Declared after the session, so it is destroyed first: the device is cancelled and closed
    // before exit runs.
    SaneDevice open(session, device);
    if (!open.handle())
        return false;
    choose_mode(session, open.handle(), mode);
    // Frames follow one another until the device says the last is done (three for a scanner
    // that passes once per colour).
    for (int frameCount = 0; frameCount < 3; ++frameCount) {
        // Each frame needs its own start, and its parameters are read only after that start.
        SANE_Parameters p{};
        if (session->start(open.handle()) != SANE_STATUS_GOOD ||
            session->getParameters(open.handle(), &p) != SANE_STATUS_GOOD || !known_format(p.format))
            return false;
        // The frame is appended before it is read, so after a failure the vector also holds the
        // partial frame.
        ScanFrame& frame = frames.emplace_back();
        frame.format = p.format;
        frame.bytesPerLine = p.bytes_per_line;
        frame.pixelsPerLine = p.pixels_per_line;
        frame.lines = p.lines;
        frame.depth = p.depth;
        if (!read_frame(session, open.handle(), byteLimit, frame))
            return false;
        if (p.last_frame)
            return true;
    }
    // A device that has not flagged its last frame after three frames fails the page.
    return false;
}
