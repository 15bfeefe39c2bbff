#pragma once

// Closes a recording file a script left open, without a closing record.
void close_recording();
