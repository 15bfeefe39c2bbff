#pragma once

// The one way the engine reports failures: a 512-byte text whose byte 511 is never written,
// so it is always terminated. The engine never clears it; a later success leaves it in place.
constexpr int kLastErrorSize = 512;

void set_last_error(const char* text);
const char* last_error();
