/*
 * Draws the view's cursors as 32 x 32 text pictures and registers each one with fw::registerCursor
 * together with its hot spot. Every picture starts fully transparent, and the drawing helpers drop
 * any point outside the grid. Each builder calls Halo last, so the white ring follows the finished
 * black shape. A static flag makes RegisterViewCursors register everything only on its first call.
 */
#include "views/view_cursors.h"

#include "framework/input.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// A 32 x 32 picture: '#' black, '.' white, blank transparent. Shapes are drawn in black; Halo() then
// rings every black pixel with white so the cursor shows on dark and light images alike.
class Picture {
public:
    // Each of the 32 rows starts as 32 blanks, that is, fully transparent.
    Picture() { m_Rows.fill(QString(32, u' ')); }

    void Set(int x, int y, QChar c = u'#')
    {
        // Points off the grid are dropped silently, so shapes may run past the edges without harm
        // to the array.
        if (x >= 0 && y >= 0 && x < 32 && y < 32)
            m_Rows[size_t(y)][x] = c;
    }
    void Line(int x0, int y0, int x1, int y1)
    {
        // This is an integer Bresenham line. dy is kept negative so that one error term serves
        // both axes, and both endpoints are drawn.
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Set(x0, y0);
            if (x0 == x1 && y0 == y1)
                return;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    void Box(int l, int t, int r, int b, bool filled)
    {
        // The bounds are inclusive: Box(0, 5, 15, 12, false) draws a 16 x 8 outline.
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (filled || y == t || y == b || x == l || x == r)
                    Set(x, y);
    }
    // Ring of radius r around (cx, cy); `fill` paints the inside white, `leftHalf` black on the left.
    void Circle(int cx, int cy, int r, bool fillWhite, bool leftHalf = false)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // Pixels within 0.6 of the radius form a ring about one pixel thick.
                if (std::fabs(d - r) < 0.6)
                    Set(x, y);
                else if (d < r && leftHalf && x <= cx)
                    Set(x, y);
                else if (d < r && fillWhite)
                    Set(x, y, u'.');
            }
    }
    void Halo()
    {
        // Reads come from the untouched rows and writes go to the copy, so newly whitened pixels
        // do not spread the ring further. Only blank cells among the eight neighbours of a black
        // cell change.
        std::array<QString, 32> out = m_Rows;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (m_Rows[size_t(y)][x] != u' ')
                    continue;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int u = x + i, v = y + j;
                        if (u >= 0 && v >= 0 && u < 32 && v < 32 && m_Rows[size_t(v)][u] == u'#')
                            out[size_t(y)][x] = u'.';
                    }
            }
        m_Rows = out;
    }
    QStringList Rows() const { return QStringList(m_Rows.begin(), m_Rows.end()); }

private:
    std::array<QString, 32> m_Rows;
};

// A magnifier whose glass is centred on the hot spot (6, 5): sign 0 none, 1 plus, -1 minus.
Picture Magnifier(int sign)
{
    Picture p;
    // The glass is filled white so that the image does not show through it. The three lines next
    // to each other form a handle three pixels wide.
    p.Circle(6, 5, 5, true);
    for (int i = 0; i < 3; ++i)
        p.Line(10 + i, 9, 16 + i, 15);
    if (sign != 0)
        p.Line(4, 5, 8, 5);
    if (sign > 0)
        p.Line(6, 3, 6, 7);
    p.Halo();
    return p;
}

Picture Eraser(bool filled)
{
    Picture p;
    // The body is solid black or an outline; the lines after it draw the top face and the right
    // side in perspective.
    p.Box(0, 5, 15, 12, filled);
    p.Line(0, 5, 4, 1);
    p.Line(4, 1, 19, 1);
    p.Line(19, 1, 15, 5);
    p.Line(19, 1, 19, 8);
    p.Line(19, 8, 15, 12);
    p.Halo();
    return p;
}

Picture PointingHand()
{
    Picture p;
    p.Box(5, 0, 7, 12, false);  // index finger, its tip at the hot spot (6, 0)
    p.Box(8, 6, 10, 12, false);
    p.Box(11, 7, 13, 12, false);
    p.Box(14, 8, 16, 13, false);
    p.Line(5, 12, 2, 9);  // thumb
    p.Line(2, 9, 1, 11);
    p.Line(1, 11, 5, 18);
    p.Box(5, 13, 16, 20, false);
    p.Halo();
    return p;
}

Picture TextBeam()
{
    Picture p;
    // The stem runs down x 2 between serifs at rows 0 and 16, and the crossbar at row 8 marks the
    // hot spot (2, 8).
    p.Line(2, 1, 2, 15);
    p.Line(0, 0, 1, 0);
    p.Line(3, 0, 4, 0);
    p.Line(0, 16, 1, 16);
    p.Line(3, 16, 4, 16);
    p.Line(1, 8, 3, 8);
    p.Halo();
    return p;
}

Picture ContrastSun()
{
    Picture p;
    // The disc is black on its left half and white on its right.
    p.Circle(15, 15, 6, true, true);
    for (int k = 0; k < 8; ++k) {
        // There are eight rays at 45-degree steps from radius 9 to radius 12. Example: k 0 gives
        // (24, 15) to (27, 15).
        const double a = k * 3.14159265358979 / 4;
        p.Line(15 + int(std::lround(9 * std::cos(a))), 15 + int(std::lround(9 * std::sin(a))),
               15 + int(std::lround(12 * std::cos(a))), 15 + int(std::lround(12 * std::sin(a))));
    }
    p.Halo();
    return p;
}

Picture OpenHand()
{
    Picture p;
    p.Box(4, 3, 6, 12, false);
    p.Box(7, 1, 9, 12, false);
    p.Box(10, 2, 12, 12, false);
    p.Box(13, 4, 15, 13, false);
    p.Line(3, 13, 0, 10);  // thumb
    p.Line(0, 10, 0, 12);
    p.Line(0, 12, 4, 19);
    p.Box(4, 12, 15, 20, false);
    p.Halo();
    return p;
}

Picture MoveArrows()
{
    Picture p;
    p.Line(15, 3, 15, 27);
    p.Line(3, 15, 27, 15);
    // Each arrowhead widens by one pixel on each side per row, reaching 9 pixels across at i 4.
    for (int i = 1; i <= 4; ++i) {
        p.Line(15 - i, 3 + i, 15 + i, 3 + i);
        p.Line(15 - i, 27 - i, 15 + i, 27 - i);
        p.Line(3 + i, 15 - i, 3 + i, 15 + i);
        p.Line(27 - i, 15 - i, 27 - i, 15 + i);
    }
    p.Halo();
    return p;
}

Picture Rotation()
{
    Picture p;
    // There are 300 points at one-degree steps from 30 to 329 degrees. y is subtracted so the
    // angles run counterclockwise on screen, and the arrowhead sits in the gap that is left.
    for (int k = 0; k < 300; ++k) {
        const double a = (30 + k) * 3.14159265358979 / 180;
        p.Set(15 + int(std::lround(9 * std::cos(a))), 15 - int(std::lround(9 * std::sin(a))));
    }
    p.Line(24, 10, 24, 16);
    p.Line(24, 16, 18, 16);
    p.Halo();
    return p;
}

}  // namespace

void RegisterViewCursors()
{
    // A second call returns before anything is registered again.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each hot spot is an x and y in its picture, such as the pointing hand's fingertip at (6, 0).
    fw::registerCursor(kCursorPointingHand, PointingHand().Rows(), 6, 0);
    fw::registerCursor(kCursorZoomInGlass, Magnifier(1).Rows(), 6, 5);
    fw::registerCursor(kCursorZoomOutGlass, Magnifier(-1).Rows(), 6, 5);
    fw::registerCursor(kCursorEraser, Eraser(false).Rows(), 0, 5);
    fw::registerCursor(kCursorEraserFilled, Eraser(true).Rows(), 0, 5);
    fw::registerCursor(kCursorMagnifier, Magnifier(0).Rows(), 6, 5);
    fw::registerCursor(kCursorTextBeam, TextBeam().Rows(), 2, 8);
    fw::registerCursor(kCursorContrast, ContrastSun().Rows(), 15, 15);
    fw::registerCursor(kCursorOpenHand, OpenHand().Rows(), 8, 12);
    fw::registerCursor(kCursorMoveArrows, MoveArrows().Rows(), 15, 15);
    fw::registerCursor(kCursorRotate, Rotation().Rows(), 15, 15);
}
