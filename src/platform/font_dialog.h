#pragma once
#include <cstdint>

// The font dialog. Linux has no dialog a library can show, so the choice goes to a chooser the
// host installs. It receives the owner window given at canvas creation, the 60-byte font record
// and its colour word (both to read and to change), the dialog flags (0x41: screen fonts,
// start from the record; 1: screen fonts only) and an error code to set when the dialog itself
// failed (the common-dialog codes); it returns nonzero when a font was chosen, 0 when not.
using FontChooser = int32_t (*)(void* owner, void* record, uint32_t* colour, int32_t flags, uint32_t* errorCode);

// A null chooser removes it.
void set_font_chooser(FontChooser chooser);
bool font_chooser_installed();
// 0 without a chooser, with `errorCode` 0.
int32_t run_font_chooser(void* owner, void* record, uint32_t* colour, int32_t flags, uint32_t& errorCode);
