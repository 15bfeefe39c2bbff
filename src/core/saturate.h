#pragma once
#include <algorithm>
#include <cstdint>

// Floating point to integer as the engine converts everywhere (truncation toward zero), held to
// the 32-bit range so no slider, however wild, converts out of range: NaN counts as 0 and a
// value past either end as that end.
inline int32_t saturating_int(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The same, then held to [low, high].
inline int32_t bounded_int(double value, int32_t low, int32_t high)
{
    return std::clamp(saturating_int(value), low, high);
}

// Double to single precision without leaving float's range (a conversion past it is undefined):
// NaN stays NaN, anything beyond the largest float becomes that float.
inline float saturating_float(double value)
{
    if (!(value == value))
        return static_cast<float>(value);
    return static_cast<float>(std::clamp(value, -3.4028234663852886e38, 3.4028234663852886e38));
}
