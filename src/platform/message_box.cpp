/*
 * Sends message boxes to an atomically stored handler, or to stderr when none is set. Null texts
 * are replaced before either path, so neither sees a null pointer.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<MessageBoxHandler> g_handler{nullptr};
}

void set_message_box_handler(MessageBoxHandler handler) { g_handler.store(handler); }

void show_message_box(const char* text, const char* caption)
{
    text = text ? text : "";
    caption = caption ? caption : "";
    if (const MessageBoxHandler handler = g_handler.load()) {
        handler(text, caption);
        return;
    }
    // The stderr form puts the caption first, in brackets, followed by the text.
    std::fprintf(stderr, "[%s] %s\n", caption, text);
}
