#pragma once
// Number rules shared by every layer.

#include <cstdint>

namespace fw {

// The program rounds as "v + 0.5, truncated toward zero" everywhere (not lround: negative values
// round differently). Keep every such rounding on this one helper.
inline int rnd(double v) { return static_cast<int>(v + 0.5); }

// a * b / c in 64 bits, rounded to the nearest integer with halves away from zero, as the system's
// conversions between points and device units round; -1 when c is 0 or the result leaves the int range.
inline int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t p = int64_t(a) * int64_t(b);
    const int64_t d = c < 0 ? -int64_t(c) : int64_t(c);
    const bool negative = (p < 0) != (c < 0);
    const int64_t q = ((p < 0 ? -p : p) + d / 2) / d;
    if (q > int64_t(INT32_MAX))
        return -1;
    return static_cast<int>(negative ? -q : q);
}

}  // namespace fw
