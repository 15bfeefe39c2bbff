#include "platform/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// After the standard headers: Xlib's macros (None, Status, Bool) would rename parts of them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
using Clock = std::chrono::steady_clock;
using Forms = std::vector<ClipboardForm>;
using SharedForms = std::shared_ptr<const Forms>;

// A reader waits this long for the owner's answer, and again for each INCR chunk.
constexpr auto kAnswerWait = std::chrono::seconds(3);
// An offer waits this long for the owner thread to confirm the ownership.
constexpr auto kOfferWait = std::chrono::seconds(3);
// The owner drops an INCR transfer whose requestor stays quiet this long.
constexpr auto kTransferIdle = std::chrono::seconds(10);
// Blocks above one chunk go by INCR.
constexpr size_t kLargestChunk = 256 * 1024;

// ---- Errors on our own connections ----
// Xlib's default handlers end the process. Errors on our connections (a requestor window that
// went away, a server that went away) are survived; others go to whichever handler was there
// before.
std::mutex g_oursLock;
std::vector<Display*> g_ours;
XErrorHandler g_previousHandler = nullptr;

bool is_ours(Display* d)
{
    std::lock_guard lock(g_oursLock);
    return std::find(g_ours.begin(), g_ours.end(), d) != g_ours.end();
}

int ignore_our_errors(Display* d, XErrorEvent* e)
{
    if (is_ours(d))
        return 0;
    return g_previousHandler ? g_previousHandler(d, e) : 0;
}

// A lost server: Xlib's handler would end the process. On our connections the handler returns,
// and the exit handler marks the connection broken instead.
XIOErrorHandler g_previousIoHandler = nullptr;
int survive_our_io_errors(Display* d)
{
    if (!is_ours(d) && g_previousIoHandler)
        return g_previousIoHandler(d);
    return 0;
}
void mark_broken(Display*, void* broken) { *static_cast<bool*>(broken) = true; }

// One connection of ours, closed with it.
struct Connection {
    Display* d = nullptr;
    bool broken = false;

    Connection() : d(XOpenDisplay(nullptr))
    {
        if (!d)
            return;
        XSetIOErrorExitHandler(d, mark_broken, &broken);
        std::lock_guard lock(g_oursLock);
        static const bool installed = [] {
            g_previousHandler = XSetErrorHandler(ignore_our_errors);
            g_previousIoHandler = XSetIOErrorHandler(survive_our_io_errors);
            return true;
        }();
        (void)installed;
        g_ours.push_back(d);
    }
    ~Connection()
    {
        if (!d)
            return;
        XCloseDisplay(d);
        std::lock_guard lock(g_oursLock);
        g_ours.erase(std::find(g_ours.begin(), g_ours.end(), d));
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

int millis_until(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<int64_t>(left, 0, 60000));
}

// Waits for an event `wanted` accepts, dropping the others; false at the deadline or when the
// connection breaks.
template <typename Wanted>
bool wait_for_event(Connection& c, Clock::time_point deadline, Wanted&& wanted, XEvent& event)
{
    for (;;) {
        while (!c.broken && XPending(c.d)) {
            XNextEvent(c.d, &event);
            if (wanted(event))
                return true;
        }
        const int wait = millis_until(deadline);
        if (c.broken || wait <= 0)
            return false;
        pollfd p{ConnectionNumber(c.d), POLLIN, 0};
        if (poll(&p, 1, wait) < 0 && errno != EINTR)
            return false;
    }
}

struct XFreeDelete {
    void operator()(unsigned char* data) const noexcept { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, XFreeDelete>;

struct PropertyRead {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    XData data;
};

bool get_property(Display* d, Window w, Atom property, long length, bool remove, PropertyRead& read)
{
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, w, property, 0, length, remove ? True : False, AnyPropertyType, &read.type,
                                          &read.format, &read.count, &read.after, &data);
    read.data.reset(data);
    return status == Success;
}

// Appends the property's bytes (8-bit items only) and deletes it; false past the size limit.
bool take_property_bytes(Display* d, Window w, Atom property, std::vector<uint8_t>& out, unsigned long& added)
{
    PropertyRead size;
    if (!get_property(d, w, property, 0, false, size) || size.after > kMaxClipboardBytes - out.size()) {
        XDeleteProperty(d, w, property);
        return false;
    }
    PropertyRead whole;
    if (!get_property(d, w, property, long((size.after + 3) / 4), true, whole) || (whole.count && whole.format != 8))
        return false;
    out.insert(out.end(), whole.data.get(), whole.data.get() + whole.count);
    added = whole.count;
    return true;
}

// Receives an INCR transfer: each chunk arrives as a new value of the property, which we delete
// to ask for the next; an empty chunk ends it.
bool receive_incremental(Connection& c, Window w, Atom property, std::vector<uint8_t>& out)
{
    for (;;) {
        XEvent e;
        const auto newValue = [&](const XEvent& ev) {
            return ev.type == PropertyNotify && ev.xproperty.window == w && ev.xproperty.atom == property &&
                   ev.xproperty.state == PropertyNewValue;
        };
        if (!wait_for_event(c, Clock::now() + kAnswerWait, newValue, e))
            return false;
        unsigned long added = 0;
        if (!take_property_bytes(c.d, w, property, out, added))
            return false;
        if (added == 0)
            return true;
    }
}

// Asks the selection's owner for one type and collects the answer.
bool convert(Connection& c, Window w, Atom clipboard, const std::string& type, std::vector<uint8_t>& bytes)
{
    const Atom target = XInternAtom(c.d, type.c_str(), False), property = XInternAtom(c.d, "ZEP_CLIPBOARD", False),
               incr = XInternAtom(c.d, "INCR", False);
    XDeleteProperty(c.d, w, property);
    XConvertSelection(c.d, clipboard, target, property, w, CurrentTime);
    XEvent e;
    const auto answer = [&](const XEvent& ev) {
        return ev.type == SelectionNotify && ev.xselection.requestor == w && ev.xselection.selection == clipboard;
    };
    if (!wait_for_event(c, Clock::now() + kAnswerWait, answer, e) || e.xselection.property == None)
        return false;
    PropertyRead head;
    if (!get_property(c.d, w, property, 1, false, head))
        return false;
    bytes.clear();
    if (head.type == incr) {
        // The announced size is only a lower bound; a block announced past the limit is refused
        // at once, one that grows past it on the way.
        const unsigned long announced = head.count == 1 && head.format == 32 ? *reinterpret_cast<unsigned long*>(head.data.get()) : 0;
        XDeleteProperty(c.d, w, property);
        XFlush(c.d);
        return announced <= kMaxClipboardBytes && receive_incremental(c, w, property, bytes);
    }
    unsigned long added = 0;
    return take_property_bytes(c.d, w, property, bytes, added);
}

// ---- The owner thread ----

struct OwnerState {
    std::mutex mutex;
    std::condition_variable answered;
    std::thread thread;
    int wake[2] = {-1, -1};
    std::string display;      // the display the owner serves
    bool running = false;     // the thread is serving
    bool stopping = false;    // asked to end
    SharedForms pending;      // the next offer
    uint64_t asked = 0, done = 0;
    bool owned = false;       // the last offer took the selection
    SharedForms inProcess;    // the clipboard without a display
};
OwnerState g_owner;

// One INCR answer under way.
struct Transfer {
    Window requestor;
    Atom property, type;
    SharedForms forms;
    size_t form = 0, offset = 0;
    Clock::time_point last;
};

struct Owner {
    Connection& c;
    Window window;
    Atom clipboard, targets, incr;
    size_t chunk;
    SharedForms serving;
    std::vector<Atom> types; // the atoms of serving's forms
    std::list<Transfer> transfers;
};

size_t chunk_size(Display* d)
{
    long most = XExtendedMaxRequestSize(d);
    if (most == 0)
        most = XMaxRequestSize(d);
    return std::min<size_t>(kLargestChunk, size_t(most) * 4 - 1024);
}

void answer_request(Owner& o, const XSelectionRequestEvent& r)
{
    Display* d = o.c.d;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    // Clients of the old convention give no property: the target names it.
    const Atom property = r.property == None ? r.target : r.property;
    if (r.selection == o.clipboard && o.serving) {
        const auto form = std::find(o.types.begin(), o.types.end(), r.target);
        if (r.target == o.targets) {
            std::vector<Atom> list{o.targets};
            list.insert(list.end(), o.types.begin(), o.types.end());
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            reply.property = property;
        } else if (form != o.types.end()) {
            const size_t index = size_t(form - o.types.begin());
            const std::vector<uint8_t>& bytes = (*o.serving)[index].bytes;
            if (bytes.size() <= o.chunk) {
                XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace, bytes.data(), int(bytes.size()));
            } else {
                XSelectInput(d, r.requestor, PropertyChangeMask);
                const long announced = long(bytes.size());
                XChangeProperty(d, r.requestor, property, o.incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&announced), 1);
                o.transfers.push_back({r.requestor, property, r.target, o.serving, index, 0, Clock::now()});
            }
            reply.property = property;
        }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

// The requestor deleted the property: the next chunk, and an empty one to end.
void continue_transfer(Owner& o, const XPropertyEvent& p)
{
    if (p.state != PropertyDelete)
        return;
    for (auto t = o.transfers.begin(); t != o.transfers.end(); ++t) {
        if (t->requestor != p.window || t->property != p.atom)
            continue;
        const std::vector<uint8_t>& bytes = (*t->forms)[t->form].bytes;
        const size_t n = std::min(o.chunk, bytes.size() - t->offset);
        XChangeProperty(o.c.d, t->requestor, t->property, t->type, 8, PropModeReplace, bytes.data() + t->offset, int(n));
        t->offset += n;
        t->last = Clock::now();
        if (n == 0)
            o.transfers.erase(t);
        return;
    }
}

void handle_event(Owner& o, const XEvent& e)
{
    if (e.type == SelectionRequest) {
        answer_request(o, e.xselectionrequest);
    } else if (e.type == PropertyNotify) {
        continue_transfer(o, e.xproperty);
    } else if (e.type == SelectionClear && e.xselectionclear.selection == o.clipboard &&
               XGetSelectionOwner(o.c.d, o.clipboard) != o.window) {
        // Another client took the selection (a clear from before our own later offer is stale).
        o.serving.reset();
        o.types.clear();
    }
}

// Takes the selection for the pending offer.
void take_offer(Owner& o, std::unique_lock<std::mutex>& lock)
{
    SharedForms next = std::move(g_owner.pending);
    const uint64_t ticket = g_owner.asked;
    lock.unlock();
    std::vector<Atom> types;
    for (const ClipboardForm& f : *next)
        types.push_back(XInternAtom(o.c.d, f.type.c_str(), False));
    XSetSelectionOwner(o.c.d, o.clipboard, o.window, CurrentTime);
    const bool owned = !o.c.broken && XGetSelectionOwner(o.c.d, o.clipboard) == o.window;
    o.serving = owned ? next : nullptr;
    o.types = owned ? types : std::vector<Atom>{};
    lock.lock();
    g_owner.done = ticket;
    g_owner.owned = owned;
    g_owner.answered.notify_all();
}

void run_owner(std::unique_ptr<Connection> connection)
{
    Connection& c = *connection;
    Display* d = c.d;
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Owner o{c, window, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "TARGETS", False), XInternAtom(d, "INCR", False),
            chunk_size(d), nullptr, {}, {}};
    for (;;) {
        while (!c.broken && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            handle_event(o, e);
        }
        XFlush(d);
        const auto now = Clock::now();
        o.transfers.remove_if([&](const Transfer& t) { return now - t.last > kTransferIdle; });
        if (c.broken)
            break;
        pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {g_owner.wake[0], POLLIN, 0}};
        if (poll(p, 2, o.transfers.empty() ? -1 : 1000) < 0 && errno != EINTR)
            break;
        if (p[1].revents) {
            char drain[64];
            while (read(g_owner.wake[0], drain, sizeof drain) > 0) {
            }
            std::unique_lock lock(g_owner.mutex);
            if (g_owner.stopping)
                break;
            if (g_owner.done != g_owner.asked)
                take_offer(o, lock);
        }
    }
    if (!c.broken)
        XDestroyWindow(d, window);
    connection.reset();
    std::lock_guard lock(g_owner.mutex);
    g_owner.running = false;
    g_owner.answered.notify_all();
}

void close_wake_pipe()
{
    for (int& fd : g_owner.wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

// Starts the owner on a new connection; false without a display.
bool start_owner(const std::string& display)
{
    auto connection = std::make_unique<Connection>();
    if (!connection->d || pipe2(g_owner.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_owner.display = display;
    g_owner.running = true;
    g_owner.done = g_owner.asked;
    try {
        g_owner.thread = std::thread(run_owner, std::move(connection));
    } catch (...) {
        g_owner.running = false;
        close_wake_pipe();
        throw;
    }
    return true;
}

// Ends the owner at unload (the library's teardown), after everything above.
struct OwnerTeardown {
    ~OwnerTeardown() { stop_clipboard_owner(); }
} g_teardown;

std::string display_name()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}
} // namespace

void stop_clipboard_owner()
{
    std::unique_lock lock(g_owner.mutex);
    g_owner.inProcess.reset();
    if (!g_owner.thread.joinable())
        return;
    g_owner.stopping = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(g_owner.wake[1], &wake, 1);
    std::thread owner = std::move(g_owner.thread);
    lock.unlock();
    owner.join();
    lock.lock();
    g_owner.stopping = false;
    g_owner.pending.reset();
    close_wake_pipe();
}

bool offer_clipboard(std::vector<ClipboardForm> forms)
{
    if (forms.empty())
        return false;
    for (const ClipboardForm& f : forms)
        if (f.bytes.size() > kMaxClipboardBytes)
            return false;
    auto shared = std::make_shared<const Forms>(std::move(forms));
    const std::string display = display_name();
    {
        std::unique_lock lock(g_owner.mutex);
        const bool stale = g_owner.thread.joinable() && (!g_owner.running || g_owner.display != display);
        lock.unlock();
        if (stale)
            stop_clipboard_owner();
    }
    std::unique_lock lock(g_owner.mutex);
    if (!g_owner.thread.joinable() && !start_owner(display)) {
        close_wake_pipe();
        g_owner.inProcess = shared;
        return true;
    }
    g_owner.inProcess.reset();
    g_owner.pending = shared;
    const uint64_t ticket = ++g_owner.asked;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(g_owner.wake[1], &wake, 1);
    g_owner.answered.wait_for(lock, kOfferWait, [&] { return g_owner.done >= ticket || !g_owner.running; });
    return g_owner.done >= ticket && g_owner.owned;
}

bool read_clipboard(const std::vector<std::string>& types, ClipboardForm& form)
{
    Connection c;
    if (!c.d) {
        std::lock_guard lock(g_owner.mutex);
        if (!g_owner.inProcess)
            return false;
        for (const std::string& type : types)
            for (const ClipboardForm& f : *g_owner.inProcess)
                if (f.type == type) {
                    form = f;
                    return true;
                }
        return false;
    }
    const Atom clipboard = XInternAtom(c.d, "CLIPBOARD", False);
    if (XGetSelectionOwner(c.d, clipboard) == None)
        return false;
    const Window w = XCreateSimpleWindow(c.d, DefaultRootWindow(c.d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(c.d, w, PropertyChangeMask);
    bool got = false;
    for (const std::string& type : types) {
        if (convert(c, w, clipboard, type, form.bytes)) {
            form.type = type;
            got = true;
            break;
        }
    }
    if (!c.broken)
        XDestroyWindow(c.d, w);
    return got;
}
