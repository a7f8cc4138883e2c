/*
 * Computes two crossing lines through a cursor point at a given rotation, clipped to the image
 * border, and uses them to lay out an orthogonal multiplanar reslice. PlanOrthoMpr draws the cross
 * on the axial image and takes each line's length as the width of a reslice. Each reslice's height
 * is the frame count times a ratio. PlanOrthoMpr then places the cursor in each reslice and draws
 * that reslice's own cross at its own angle. Every rounding goes through RoundSize64, so huge
 * tangents clamp instead of overflowing.
 */
#include "volume/cross_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kHold = 4611686018427387904.0;  // 2^62

// A coordinate rounded and then held within lo..hi, without passing through an int that could
// overflow (an angle near 90 makes the tangent huge).
int32_t RoundInto(double v, int32_t lo, int32_t hi)
{
    const int64_t r = RoundSize64(v);
    return int32_t(std::clamp<int64_t>(r, lo, hi));
}

}  // namespace

int64_t RoundSize64(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    // 0.5 is added and the cast truncates toward zero, so 2.5 gives 3 and -2.6 gives -2; kHold
    // keeps the value inside the int64 range.
    return int64_t(std::clamp(v + 0.5, -kHold, kHold));
}

CrossLinePair ComputeCrossLines(int32_t width, int32_t height, int32_t x, int32_t y, double f)
{
    const int32_t w = std::max(width, 1);
    const int32_t h = std::max(height, 1);
    const int32_t xc = std::clamp(x, 0, w - 1);
    const int32_t yc = std::clamp(y, 0, h - 1);
    MCPoint p0{0, yc}, p1{w - 1, yc}, p2{xc, 0}, p3{xc, h - 1};

    // Every angle into [0, 360): 360 would otherwise take the tilted path with tan(90).
    if (!std::isfinite(f)) {
        f = 0;
    }
    // A negative angle wraps, e.g. -30 becomes 330.
    f = std::fmod(f, 360.0);
    if (f < 0) {
        f += 360.0;
    }
    if (f >= 360.0) {
        f = 0;
    }
    // Folds the angle into one quarter turn, e.g. 330 becomes 60; the quadrant later decides which
    // points make up which line.
    const double u = f >= 270 ? f - 270 : f >= 180 ? f - 180 : f >= 90 ? f - 90 : f;

    if (f != 0 && f != 90 && f != 180 && f != 270) {
        const double t = std::tan(u * kDegToRad);
        const double xd = xc, yd = yc, wd = w, hd = h;
        // This is where the tilted line meets x = 0; if that lies above the image, the line meets
        // the top edge instead. For a 100 x 100 image, cursor (50, 50) and 45 degrees, the lines
        // come out as (0, 0)-(99, 99) and (99, 0)-(0, 99).
        const int64_t y0 = RoundSize64(yd - xd * t);
        if (y0 < 0) {
            p0 = {RoundInto(std::fabs(double(y0) * xd) / (xd * t), 0, w - 1), 0};
        } else {
            p0 = {0, int32_t(std::min<int64_t>(y0, h - 1))};
        }
        const int64_t y1 = RoundSize64(yd + (wd - xd) * t);
        if (y1 > h - 1) {
            p1 = {RoundInto(wd - double(RoundSize64((double(y1) - hd) * (wd - xd) / ((wd - xd) * t))), 0,
                            w - 1),
                  h - 1};
        } else {
            p1 = {w - 1, int32_t(std::max<int64_t>(y1, 0))};
        }
        const int64_t x2 = RoundSize64(xd + yd * t);
        if (x2 > w - 1) {
            p2 = {w - 1, RoundInto((double(x2) - wd) * yd / (yd * t), 0, h - 1)};
        } else {
            p2 = {int32_t(std::max<int64_t>(x2, 0)), 0};
        }
        const int64_t x3 = RoundSize64(xd - (hd - yd) * t);
        if (x3 < 0) {
            p3 = {0, RoundInto(hd + double(RoundSize64((hd - yd) * double(x3) / ((hd - yd) * t))), 0, h - 1)};
        } else {
            p3 = {int32_t(std::min<int64_t>(x3, w - 1)), h - 1};
        }
    }

    // Each quarter turn hands the roles on: from 90 degrees the former vertical line becomes line
    // a, and the endpoint order is swapped per quadrant.
    if (f < 90) {
        return {{p0, p1}, {p2, p3}};
    }
    if (f < 180) {
        return {{p2, p3}, {p1, p0}};
    }
    if (f < 270) {
        return {{p1, p0}, {p3, p2}};
    }
    return {{p3, p2}, {p0, p1}};
}

int32_t CrossLineLength(const CrossLine& line)
{
    // Both spans count pixels inclusively, so (0, 0)-(99, 99) gives sqrt(100^2 + 100^2), about
    // 141.
    const double dx = double(line.end.x) - line.start.x + 1;
    const double dy = double(line.end.y) - line.start.y + 1;
    return int32_t(
        std::min<int64_t>(RoundSize64(std::sqrt(dx * dx + dy * dy)), std::numeric_limits<int32_t>::max()));
}

int32_t OrthoResliceHeight(uint32_t frameCount, double ratio)
{
    // E.g. 120 frames at ratio 2.5 give 300 rows; no frames still give 1 row.
    return int32_t(std::clamp<int64_t>(RoundSize64(double(frameCount) * ratio), 1, kMaxOrthoResliceRows));
}

int32_t OrthoCursorRow(uint32_t currentFrame, double ratio)
{
    return int32_t(std::clamp<int64_t>(RoundSize64(double(currentFrame) * ratio),
                                       std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int32_t OrthoCursorAlong(int32_t length, int32_t axial, int32_t extent)
{
    // Scales the cursor from the image extent to the line length in 64 bits, truncating: length
    // 141, cursor 50 and extent 100 give 70; an extent of 0 divides by 1.
    const int64_t q = int64_t(length) * axial / std::max(extent, 1);
    return int32_t(
        std::clamp<int64_t>(q, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

OrthoLayout PlanOrthoMpr(int32_t width, int32_t height, uint32_t frameCount, uint32_t currentFrame,
                         double ratio, int32_t x, int32_t y, const double angles[3])
{
    OrthoLayout out;
    out.resliceHeight = OrthoResliceHeight(frameCount, ratio);
    const int32_t row = OrthoCursorRow(currentFrame, ratio);
    out.lines[0] = ComputeCrossLines(width, height, x, y, angles[0]);
    out.cursor[0] = x;
    out.cursor[1] = y;
    const int32_t n = CrossLineLength(out.lines[0].a);
    const int32_t s = CrossLineLength(out.lines[0].b);
    // Each reslice is as wide as its line and as tall as resliceHeight, with the cursor on the
    // current frame's row.
    out.cursor[2] = OrthoCursorAlong(n, x, width);
    out.cursor[3] = row;
    out.cursor[4] = OrthoCursorAlong(s, y, height);
    out.cursor[5] = row;
    out.lines[1] = ComputeCrossLines(n, out.resliceHeight, out.cursor[2], row, angles[1]);
    out.lines[2] = ComputeCrossLines(s, out.resliceHeight, out.cursor[4], row, angles[2]);
    return out;
}
