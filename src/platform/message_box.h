#pragma once

// A modal message box with an OK button and no owner window. Linux has no such service for a
// library, so the box goes to a handler the host installs; without one its caption and text
// are written to stderr and the call returns at once: a filter never waits on a dialog.
using MessageBoxHandler = void (*)(const char* text, const char* caption);
// A null handler restores the stderr default.
void set_message_box_handler(MessageBoxHandler handler);
// Null texts show as empty.
void show_message_box(const char* text, const char* caption);
