#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The system clipboard: the X11 CLIPBOARD selection of the display DISPLAY names (XWayland on
// Wayland desktops). Pictures travel as typed byte blocks ("image/png", "image/bmp").
//
// An X11 selection is served by its owner, so an offer hands the blocks to a small owner of our
// own: a thread with its own connection that answers requests (TARGETS, each offered type, INCR
// for blocks larger than one request) until another client takes the selection. The host's
// thread only waits, briefly and boundedly, for the ownership to be confirmed. Without a
// display an in-process clipboard holds the blocks for the host alone.
struct ClipboardForm {
    std::string type;
    std::vector<uint8_t> bytes;
};

// Blocks larger than this are neither offered nor read: an owner announcing more is refused
// before anything is allocated for it.
constexpr uint64_t kMaxClipboardBytes = uint64_t(512) << 20;

// Offers the forms in place of whatever the clipboard held. False when the display refused the
// ownership (or the forms were empty or too large); the clipboard is then as it was.
bool offer_clipboard(std::vector<ClipboardForm> forms);

// Reads the first of `types` (in order of preference) that the clipboard holds, waiting at most
// a few seconds for an owner that does not answer. False when none could be had.
bool read_clipboard(const std::vector<std::string>& types, ClipboardForm& form);

// Ends the owner (the selection is given up) and forgets the in-process blocks; the library's
// teardown calls it, and the next offer starts a new owner.
void stop_clipboard_owner();
