#pragma once

// The Escape key's asynchronous state. A library on Linux sees no keyboard, so the host posts
// each press through a host hook (from any thread); the query reads and clears it, as the low
// bit of the system's key state says "pressed since the previous query".
void post_escape_press();
bool escape_pressed_since_last_query();
