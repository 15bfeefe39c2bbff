// Calls every export of zepcore.h as a careless or hostile host would: one hostile argument at a
// time with the others sensible, then every argument hostile at once, in each engine state a
// host meets (a canvas in use, after growing or shrinking it without recreating its layers,
// after deleting it, before creating one). Each call runs in a child process of its own with a
// time limit, so a fault, a sanitizer report, a hang or (under AddressSanitizer) a request for
// more than 1 GiB fails the sweep and names the call.
//
//   zepsweep [--only EXPORT] [--state NAME] [--jobs N] [--limit SECONDS]
#include <fcntl.h>
#include <omp.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "sweep.h"

#if defined(__SANITIZE_ADDRESS__)
// Requests beyond 1 GiB fail the call instead of being refused quietly.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024:allocator_may_return_null=0:detect_leaks=0";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif

namespace {
// ---- What a hostile host passes ----

const int64_t kHostileIntegers[] = {0, -1, 1, INT32_MIN, INT32_MAX, 1 << 30, 65535, 65536, 271, 272};
const double kHostileReals[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), 1e30};
constexpr int kHostileTexts = 7; // null, empty, 100 KB, invalid UTF-8, missing file, directory, /dev/zero
// Pointers: null, a buffer of the contract's size, and for untyped buffers the same at an odd
// address (a typed pointer such as int32_t* is aligned by the host's own language rules).
constexpr int kHostilePointers = 3;

enum class Kind { Integer, Real, Text, Pointer };

Kind kind_of(const std::string& type)
{
    if (type == "const char*")
        return Kind::Text;
    if (type.back() == '*')
        return Kind::Pointer;
    if (type == "float" || type == "double")
        return Kind::Real;
    return Kind::Integer;
}

bool untyped(const std::string& type) { return type == "void*" || type == "const void*"; }

int hostile_count(const SweptParameter& parameter)
{
    switch (kind_of(parameter.type)) {
    case Kind::Integer: return int(std::size(kHostileIntegers));
    case Kind::Real: return int(std::size(kHostileReals));
    case Kind::Text: return kHostileTexts;
    case Kind::Pointer: return untyped(parameter.type) ? kHostilePointers : kHostilePointers - 1;
    }
    return 0;
}

// Bytes a pointer parameter points at when no contract sizes it: its pointee.
int64_t pointee_size(const std::string& type)
{
    if (type.find("**") != std::string::npos)
        return sizeof(void*);
    if (type.find("int32_t") != std::string::npos || type.find("float") != std::string::npos)
        return 4;
    if (type.find("double") != std::string::npos || type.find("int64_t") != std::string::npos)
        return 8;
    if (type.find("int16_t") != std::string::npos)
        return 2;
    return 1;
}

bool name_has(const char* name, const char* part) { return std::string(name).find(part) != std::string::npos; }

// What a careful host would pass for the arguments the case leaves alone.
int64_t sensible_integer(const char* name)
{
    const std::string n = name;
    if (name_has(name, "tride"))
        return 1024; // wider than any swept canvas row
    if (n == "width" || n == "height" || n == "w" || n == "h" || n == "sourceWidth")
        return 8;
    if (n == "x" || n == "y" || n == "left" || n == "top")
        return 2;
    if (n == "right" || n == "bottom")
        return 9;
    if (n == "count")
        return 16;
    if (n == "length" || n == "size")
        return 64;
    if (n == "capacity")
        return 1 << 16;
    if (n == "opacity" || n == "percent")
        return 50;
    if (n == "level")
        return 6;
    return 1;
}

double sensible_real(const char*) { return 1.0; }

// ---- Engine states ----

constexpr int32_t kWidth = 64, kHeight = 48, kMaxBrush = 32;
int g_owner; // the host's window handle: the engine only keeps it

struct SweepState {
    const char* name;
    int64_t canvasWidth, canvasHeight; // what a host would size canvas buffers by
    void (*build)();
};

// The harness's own fill, so pixels, masks and host buffers hold varied values.
uint32_t next_random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void fill_random(uint8_t* bytes, int64_t count, uint32_t seed)
{
    for (int64_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(next_random(seed));
}

void build_canvas_in_use()
{
    ZEP_SetRandomSeed(7);
    ZEP_CreateImage(&g_owner, kWidth, kHeight, kMaxBrush, 0);
    ZEP_SetUndoLevels(10);
    ZEP_SetUndoMB(64);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const char* modes[] = {"Normal", "Normal", "Multiply", "Screen", "Layer Mask"};
    for (int32_t layer = 1; layer <= 4; ++layer) {
        ZEP_CreateLayer(layer, kWidth, kHeight);
        ZEP_SetLayerOptions(layer, 1, layer == 3, 100 - 10 * layer, modes[layer]);
        fill_random(pixels.data(), int64_t(pixels.size()), uint32_t(layer));
        ZEP_LoadRGBA32Layer(pixels.data(), kWidth * 4, layer, 0, 0, kWidth, kHeight, 0);
    }
    ZEP_CreateLayer(5, 30, 20); // a layer of its own size
    ZEP_SetLayer(2);
    ZEP_CreatePaintLayer(80, 200, "Normal");
    ZEP_SetPaintLayerExtents(4, 4, 40, 30);
    std::vector<uint8_t> mask(size_t(kWidth) * kHeight * 2);
    fill_random(mask.data(), int64_t(mask.size()), 99);
    ZEP_SetMaskData16(mask.data());
    ZEP_ClearMasked(10, 200, 30, 255);
    ZEP_SaveUndoBuffer(1, 1);
    ZEP_SetViewSize(kWidth, kHeight);
    ZEP_SetScale(1, 1.0f);
    ZEP_CalcSpline3(0, 0, 10, 20, 30, 5, 0);
    // The working buffers an effect, a tool or a filter script finds allocated.
    ZEP_IPLInit(0);
    ZEP_IPLAllocSrcBuffer32();
    ZEP_IPLAllocDstBuffer32();
    ZEP_IPLAllocSrcBuffer24();
    ZEP_IPLAllocDstBuffer24();
    ZEP_ToolAllocSrcBuffer32();
    ZEP_ToolAllocDstBuffer32();
    ZEP_IPLAllocWrkBuffer(0);
}

void build_grown()
{
    build_canvas_in_use();
    ZEP_NewSize(&g_owner, 96, 72, kMaxBrush, 0);
}

void build_shrunk()
{
    build_canvas_in_use();
    ZEP_NewSize(&g_owner, 40, 24, kMaxBrush, 0);
}

void build_deleted()
{
    build_canvas_in_use();
    ZEP_DeleteImage();
}

void build_nothing() {}

const SweepState kStates[] = {
    {"in use", kWidth, kHeight, build_canvas_in_use},
    {"grown", 96, 72, build_grown},
    {"shrunk", 40, 24, build_shrunk},
    {"deleted", kWidth, kHeight, build_deleted},
    {"never created", kWidth, kHeight, build_nothing},
};

// ---- Cases ----

constexpr int kSensible = -1;

struct SweepCase {
    const SweptExport* entry;
    const SweepState* state;
    std::vector<int> choice; // per parameter: kSensible or an index into its kind's hostile values
};

const BufferContract* contract_for(const SweptExport& entry, const char* parameter)
{
    for (const auto& c : buffer_contracts())
        if (std::strcmp(c.exportName, entry.name) == 0 && std::strcmp(c.parameter, parameter) == 0)
            return &c;
    return nullptr;
}

std::string describe_integer(int64_t v)
{
    if (v == INT32_MIN)
        return "INT32_MIN";
    if (v == INT32_MAX)
        return "INT32_MAX";
    return std::to_string(v);
}

const char* describe_text(int index)
{
    static const char* names[kHostileTexts] = {"null", "\"\"", "100 KB text", "invalid UTF-8", "missing file", "directory", "/dev/zero"};
    return names[index];
}

// The argument slots of a case, with the buffers they point at; built in the child.
struct CallSetup {
    SweepArgs args;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::string text100k, invalidUtf8, missing, directory;
    bool possible = true; // false when a contract asks for a buffer no host could have
    std::string description;
};

constexpr int64_t kLargestHostBuffer = int64_t(256) << 20;

void set_up_call(const SweepCase& c, CallSetup& s)
{
    const auto& params = c.entry->parameters;
    s.args.slots.resize(params.size());
    s.text100k.assign(100 * 1024, 'a');
    s.invalidUtf8 = "\xff\xfe\xc0\x80 \xed\xa0\x80";
    s.missing = "no-such-folder/no-such-file.png";
    s.directory = ".";
    // Numbers first: buffer sizes follow them.
    for (size_t i = 0; i < params.size(); ++i) {
        const Kind kind = kind_of(params[i].type);
        const int pick = c.choice[i];
        if (kind == Kind::Integer)
            s.args.slots[i].integer = pick == kSensible ? sensible_integer(params[i].name) : kHostileIntegers[pick];
        else if (kind == Kind::Real)
            s.args.slots[i].real = pick == kSensible ? sensible_real(params[i].name) : kHostileReals[pick];
    }
    const CallContext context{c.state->canvasWidth, c.state->canvasHeight, kWidth, kWidth, kHeight, *c.entry, s.args};
    std::string description = std::string(c.entry->name) + "(";
    for (size_t i = 0; i < params.size(); ++i) {
        const Kind kind = kind_of(params[i].type);
        const int pick = c.choice[i];
        auto& slot = s.args.slots[i];
        std::string shown;
        if (kind == Kind::Integer) {
            shown = describe_integer(slot.integer);
        } else if (kind == Kind::Real) {
            shown = std::to_string(slot.real);
        } else if (kind == Kind::Text) {
            const char* texts[kHostileTexts] = {nullptr, "", s.text100k.c_str(), s.invalidUtf8.c_str(),
                                                s.missing.c_str(), s.directory.c_str(), "/dev/zero"};
            slot.pointer = pick == kSensible ? "Normal" : texts[pick];
            shown = pick == kSensible ? "\"Normal\"" : describe_text(pick);
        } else if (pick == 0) {
            shown = "null";
        } else if (takes_engine_block(c.entry->name, params[i].name)) {
            slot.pointer = ZEP_Alloc(16);
            shown = "engine block";
        } else {
            const BufferContract* contract = contract_for(*c.entry, params[i].name);
            const HostBuffer buffer = contract ? contract->size(context) : HostBuffer(pointee_size(params[i].type));
            const int64_t bytes = buffer.bytes;
            if (bytes < 0 || bytes > kLargestHostBuffer) {
                s.possible = false;
                shown = bytes < 0 ? std::string("impossible buffer") : "buffer of " + std::to_string(bytes) + " bytes";
            } else {
                // A host buffer may start at any byte: the odd case starts one byte into a block
                // one byte longer, so the sanitizer still guards every byte past its end.
                const int64_t skew = pick == 2 ? 1 : 0;
                s.buffers.emplace_back(new uint8_t[size_t(bytes + skew)]);
                fill_random(s.buffers.back().get(), bytes + skew, uint32_t(i) * 7919u + uint32_t(bytes));
                slot.pointer = s.buffers.back().get() + skew + buffer.offset;
                shown = "buffer[" + std::to_string(bytes) + "]" + (skew ? " at an odd address" : "");
            }
        }
        description += std::string(i ? ", " : "") + params[i].name + "=" + shown;
    }
    s.description = description + ") in state \"" + c.state->name + "\"";
}

// Every hostile maximum brush size above 10000 is held to 10000 and builds the same 2 GB of
// brush buffers; INT32_MAX stands for them all, which keeps the canvas builders' share of the
// sweep's time from dominating it.
bool repeats_largest_brush(const SweptExport& entry, const std::vector<int>& choice)
{
    for (size_t i = 0; i < choice.size(); ++i) {
        if (choice[i] == kSensible || std::string(entry.parameters[i].name) != "maxBrush")
            continue;
        const int64_t value = kHostileIntegers[choice[i]];
        if (value > 10000 && value != INT32_MAX)
            return true;
    }
    return false;
}

std::vector<SweepCase> cases_for(const SweptExport& entry, const SweepState& state)
{
    std::vector<SweepCase> cases;
    const size_t n = entry.parameters.size();
    cases.push_back({&entry, &state, std::vector<int>(n, kSensible)});
    int widest = 0;
    for (size_t i = 0; i < n; ++i) {
        const int count = hostile_count(entry.parameters[i]);
        widest = std::max(widest, count);
        for (int v = 0; v < count; ++v) {
            std::vector<int> choice(n, kSensible);
            choice[i] = v;
            if (!repeats_largest_brush(entry, choice))
                cases.push_back({&entry, &state, choice});
        }
    }
    if (n > 1)
        for (int v = 0; v < widest; ++v) {
            std::vector<int> choice(n);
            for (size_t i = 0; i < n; ++i)
                choice[i] = v % hostile_count(entry.parameters[i]);
            if (!repeats_largest_brush(entry, choice))
                cases.push_back({&entry, &state, choice});
        }
    return cases;
}

// ---- Running the cases, each in a child ----

struct Options {
    std::string only, state;
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    int limitSeconds = 60;
};

[[noreturn]] void run_child(const SweepCase& c, int outputFd, int limitSeconds)
{
    dup2(outputFd, STDOUT_FILENO);
    dup2(outputFd, STDERR_FILENO);
    alarm(unsigned(limitSeconds));
    CallSetup setup;
    set_up_call(c, setup);
    if (setup.possible)
        c.entry->call(setup.args);
    _exit(setup.possible ? 0 : 3);
}

std::string read_output(int fd)
{
    std::string text(8192, '\0');
    const ssize_t n = pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

struct Slot {
    pid_t pid = 0;
    int outputFd = -1;
    const SweepCase* job = nullptr;
};

struct Tally {
    int64_t calls = 0, impossible = 0, failed = 0;
};

void reap(Slot& slot, int status, Tally& tally)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        ++tally.impossible;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        CallSetup setup;
        set_up_call(*slot.job, setup);
        std::string why = WIFSIGNALED(status) ? (WTERMSIG(status) == SIGALRM ? "hung past the time limit"
                                                                             : std::string("killed by signal ") + strsignal(WTERMSIG(status)))
                                              : "exited with status " + std::to_string(WEXITSTATUS(status));
        std::printf("FAILED %s: %s\n%s\n", setup.description.c_str(), why.c_str(), read_output(slot.outputFd).c_str());
        std::fflush(stdout);
        ++tally.failed;
    }
    ++tally.calls;
    slot.pid = 0;
}

Tally run_cases(const std::vector<SweepCase>& cases, const Options& options)
{
    Tally tally;
    std::fflush(stdout);
    std::vector<Slot> slots(size_t(options.jobs));
    for (auto& slot : slots)
        slot.outputFd = memfd_create("zepsweep-output", 0);
    size_t next = 0;
    int running = 0;
    while (next < cases.size() || running > 0) {
        for (auto& slot : slots) {
            if (slot.pid || next >= cases.size())
                continue;
            slot.job = &cases[next++];
            if (ftruncate(slot.outputFd, 0) != 0 || lseek(slot.outputFd, 0, SEEK_SET) < 0) {
                std::perror("zepsweep: output file");
                std::exit(2);
            }
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("zepsweep: fork");
                std::exit(2);
            }
            if (pid == 0)
                run_child(*slot.job, slot.outputFd, options.limitSeconds);
            slot.pid = pid;
            ++running;
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0)
            break;
        for (auto& slot : slots)
            if (slot.pid == done) {
                reap(slot, status, tally);
                --running;
            }
    }
    return tally;
}

// Threads of this process, from /proc: a process that has started any cannot fork safely.
int threads_running()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    int threads = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Threads: %d", &threads) == 1)
            break;
    std::fclose(status);
    return threads;
}

void add(Tally& total, const Tally& part)
{
    total.calls += part.calls;
    total.impossible += part.impossible;
    total.failed += part.failed;
}

// A state is built once, in a process of its own, and every call of it forks from there. The
// engine's parallel loops run on one thread in the sweep: a process that has started worker
// threads cannot fork safely, and no swept call needs them.
Tally run_state(const SweepState& state, const std::vector<SweepCase>& cases, const Options& options)
{
    auto* shared = static_cast<Tally*>(mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("zepsweep: shared tally");
        std::exit(2);
    }
    *shared = Tally{};
    std::fflush(stdout);
    const pid_t builder = fork();
    if (builder == 0) {
        state.build();
        if (threads_running() != 1) {
            std::printf("zepsweep: building the state \"%s\" started threads; its calls cannot fork safely\n", state.name);
            _exit(1);
        }
        *shared = run_cases(cases, options);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(builder, &status, 0);
    Tally tally = *shared;
    munmap(shared, sizeof(Tally));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("FAILED building the state \"%s\" (status %d)\n", state.name, status);
        ++tally.failed;
    }
    return tally;
}

Options parse_options(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--only")
            o.only = argv[i + 1];
        else if (flag == "--state")
            o.state = argv[i + 1];
        else if (flag == "--jobs")
            o.jobs = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--limit")
            o.limitSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    return o;
}

// Files the hostile texts may create land in a folder of the sweep's own. The sensible text
// "Normal" is a blend mode's name and, there, also a file: a filter script that walks every
// pixel and then calls the script API with wild values, so an export that runs a script
// gets past opening it (one that reads an image gets a text file to reject).
std::string enter_scratch_folder()
{
    char scratch[] = "/tmp/zepsweep-XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        std::perror("zepsweep: scratch folder");
        std::exit(2);
    }
    FILE* script = std::fopen("Normal", "w");
    if (!script) {
        std::perror("zepsweep: sensible script");
        std::exit(2);
    }
    std::fputs("for y = bound_y0, bound_y1 do for x = bound_x0, bound_x1 do\n"
               "  set_rgba(x, y, get_rgba(x + 1, y - 1))\n"
               "end end\n"
               "set_rgb(1e300, 0/0, 1, 1, 1) set_rgba(-1, 2^40, 0/0, 1/0, -1/0, 2)\n"
               "flush() merge(99, 0.5) merge(0/0, -1)\n",
               script);
    std::fclose(script);
    return scratch;
}
} // namespace

int main(int argc, char** argv)
{
    omp_set_num_threads(1);
    const Options options = parse_options(argc, argv);
    const std::string scratch = enter_scratch_folder();
    std::vector<SweepCase> cases;
    int exports = 0;
    for (const auto& entry : swept_exports()) {
        if (!options.only.empty() && options.only != entry.name)
            continue;
        ++exports;
        for (const auto& state : kStates)
            if (options.state.empty() || options.state == state.name) {
                auto more = cases_for(entry, state);
                cases.insert(cases.end(), more.begin(), more.end());
            }
    }
    std::printf("zepsweep: %d exports, %zu calls, %d at a time\n", exports, cases.size(), options.jobs);
    std::fflush(stdout);
    Tally total;
    for (const auto& state : kStates) {
        std::vector<SweepCase> mine;
        std::copy_if(cases.begin(), cases.end(), std::back_inserter(mine), [&](const SweepCase& c) { return c.state == &state; });
        if (!mine.empty())
            add(total, run_state(state, mine, options));
    }
    std::printf("zepsweep: %" PRId64 " calls, %" PRId64 " failed, %" PRId64 " skipped (no host could pass the buffer)\n",
                total.calls, total.failed, total.impossible);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return total.failed == 0 && exports > 0 ? 0 : 1;
}
