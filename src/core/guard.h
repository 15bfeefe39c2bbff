#pragma once
#include <exception>
#include <new>
#include <utility>

#include "core/last_error.h"

// Runs an export body inside the exception guard: any exception (std::bad_alloc included)
// stores `text` as the last error and the export returns `failure`. Nothing is rolled back.
template <typename R, typename Body>
R guarded(const char* text, R failure, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        set_last_error(text);
        return failure;
    }
}

// The same for bodies without a result.
template <typename Body>
void guarded_void(const char* text, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        set_last_error(text);
    }
}

// Inner operations that fail on their own carry their own text and then carry on.
template <typename Body>
bool guarded_inner(const char* text, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        set_last_error(text);
        return false;
    }
}
