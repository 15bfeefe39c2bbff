// What happens when the library is loaded into a process: the hidden window comes up and
// reports its display changes to the engine.
#include "core/engine_state.h"
#include "platform/window.h"

namespace {
void note_display_changed() { engine().displayChanged = 1; }

// Runs when the library is loaded into a process, and only then.
__attribute__((constructor)) void on_library_load()
{
    auto& e = engine();
    set_display_change_handler(note_display_changed);
    create_hidden_window();
    e.platform.module = reinterpret_cast<void*>(&on_library_load);
    e.platform.hiddenWindow = &hidden_window();
}
} // namespace
