#include "core/last_error.h"

#include <cstring>

#include "core/engine_state.h"

void set_last_error(const char* text)
{
    if (!text)
        return;
    char* dst = engine().lastError;
    // strncpy's zero padding is the rule: the rest of the first 511 bytes becomes 0.
    std::strncpy(dst, text, kLastErrorSize - 1);
}

const char* last_error() { return engine().lastError; }
