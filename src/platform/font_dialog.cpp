/*
 * Keeps one process-wide chooser pointer and forwards each run to it. Without a chooser the run
 * returns 0 and never touches the record or the colour.
 */
#include "platform/font_dialog.h"

namespace {
FontChooser g_chooser = nullptr;
}

void set_font_chooser(FontChooser chooser) { g_chooser = chooser; }

bool font_chooser_installed() { return g_chooser != nullptr; }

int32_t run_font_chooser(void* owner, void* record, uint32_t* colour, int32_t flags, uint32_t& errorCode)
{
    // The code is cleared before the call, so a chooser only has to set it when the dialog fails.
    errorCode = 0;
    return g_chooser ? g_chooser(owner, record, colour, flags, &errorCode) : 0;
}
