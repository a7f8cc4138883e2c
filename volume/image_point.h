#pragma once
// A pixel position on an image, x the column and y the row (y grows downwards), and the small
// rectangle the annotation labels use. Pixel paths are plain arrays of MCPoint: two i32 per point,
// x first, no padding, so the reslicing can walk them as contiguous integer pairs.

#include <QPoint>
#include <cstddef>
#include <cstdint>

struct MCPoint {
    int32_t x = 0;
    int32_t y = 0;

    constexpr MCPoint() = default;
    constexpr MCPoint(int32_t px, int32_t py) : x(px), y(py) {}
    constexpr MCPoint(QPoint p) : x(p.x()), y(p.y()) {}
    QPoint toQPoint() const { return QPoint(x, y); }
    constexpr bool operator==(const MCPoint&) const = default;
};
static_assert(sizeof(MCPoint) == 8 && offsetof(MCPoint, x) == 0 && offsetof(MCPoint, y) == 4);

// left, top, right, bottom in pixels.
struct MCRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    constexpr bool operator==(const MCRect&) const = default;
};

// Truncation toward zero into the i32 range: values beyond it are held at its ends and a NaN gives 0,
// so coordinates computed from far-off points never overflow the integer conversion.
inline int32_t TruncToI32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
