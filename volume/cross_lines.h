#pragma once
// The geometry of the orthogonal reslices: the two perpendicular lines through a point that run from
// edge to edge of an image, and where the axial cursor and the current frame fall on the two
// reslice images. Plain arithmetic, so the series and its tests share one copy.
//
// Angles are degrees, clockwise on the screen (y grows downwards): angle 0 runs left to right,
// angle 90 top to bottom.

#include "volume/image_point.h"

#include <cstdint>

struct CrossLine {
    MCPoint start;
    MCPoint end;
    constexpr bool operator==(const CrossLine&) const = default;
};

struct CrossLinePair {
    CrossLine a;  // through (x, y) in the direction of the angle
    CrossLine b;  // through (x, y) in the direction of the angle plus 90
};

// The two lines through (x, y) (clamped into the image first) at the angle and perpendicular to it,
// each from edge to edge of a width x height image; every end point lies inside the image. The
// angle is first brought into [0, 360), so 360 and 450 behave as 0 and 90, -90 as 270. A width or
// height below 1 counts as 1.
CrossLinePair ComputeCrossLines(int32_t width, int32_t height, int32_t x, int32_t y, double angle);

// The length of a cross line as the reslices measure it: [sqrt((x1-x0+1)^2 + (y1-y0+1)^2)].
int32_t CrossLineLength(const CrossLine& line);

// v + 0.5 truncated toward zero, in 64 bits; NaN gives 0 and values beyond +-2^62 are held there.
int64_t RoundSize64(double v);

// The rows of a reslice of frameCount frames at the slice ratio: [frameCount x ratio], at least 1
// and at most kMaxOrthoResliceRows. The cross lines on the reslice images are rasterised over that
// height, so an absurd ratio (a garbage Slice Thickness) must not ask for billions of path points;
// no real stack comes near the limit.
inline constexpr int32_t kMaxOrthoResliceRows = 1 << 20;
int32_t OrthoResliceHeight(uint32_t frameCount, double ratio);
// The row of the current frame in such a reslice: [currentFrame x ratio], at most INT32_MAX.
int32_t OrthoCursorRow(uint32_t currentFrame, double ratio);

// Everything SetOrthoMpr computes before the workers start, for an axial image of width x height.
struct OrthoLayout {
    CrossLinePair lines[3];  // on the axial frame, on reslice image 0, on reslice image 1
    int32_t cursor[6] = {};  // axial x, y; reslice 0 x, row; reslice 1 x, row
    int32_t resliceHeight = 1;
};
OrthoLayout PlanOrthoMpr(int32_t width, int32_t height, uint32_t frameCount, uint32_t currentFrame,
                         double ratio, int32_t x, int32_t y, const double angles[3]);

// The cursor on a reslice image: length x axial / extent in integer arithmetic (extent >= 1),
// held within the 32-bit range.
int32_t OrthoCursorAlong(int32_t length, int32_t axial, int32_t extent);
