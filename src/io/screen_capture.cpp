/*
 * Copies a screen capture into the staging picture at the screen's size. The layer variant pastes
 * that picture at (0, 0) and then empties staging, whether or not the paste worked.
 */
#include "io/screen_capture.h"

#include <cstring>

#include "core/engine_state.h"
#include "io/paste.h"
#include "io/staging.h"
#include "platform/screen.h"

bool capture_screen_to_staging()
{
    ScreenPicture screen;
    if (!capture_screen(screen) || !create_staging(screen.width, screen.height))
        return false;
    std::memcpy(engine().staging.pixels, screen.rgba.data(), screen.rgba.size());
    return true;
}

bool capture_screen_into_layer()
{
    const bool pasted = capture_screen_to_staging() && paste_staged_picture(0, 0, false);
    delete_staging();
    return pasted;
}
