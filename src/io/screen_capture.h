#pragma once

// Stages the whole primary screen, opaque; false (the staged picture as it was) without a
// display.
bool capture_screen_to_staging();
// Captures and pastes the screen into the current layer at (0, 0), then empties the staging
// picture. False when nothing was pasted.
bool capture_screen_into_layer();
