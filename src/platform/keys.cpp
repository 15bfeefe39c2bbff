/*
 * One atomic flag is set by each posted press and taken by the query.
 */
#include "platform/keys.h"

#include <atomic>

namespace {
std::atomic<bool> g_escapePressed{false};
}

void post_escape_press() { g_escapePressed.store(true); }

// exchange reads and clears the flag in one step, so a press posted between the read and the clear
// is not lost.
bool escape_pressed_since_last_query() { return g_escapePressed.exchange(false); }
