/*
 * Tests the DC drawing wrapper by painting into white QImage canvases and reading the pixels back.
 * The helpers turn a canvas into facts: at reads one pixel as a ColorRef, inked lists every
 * non-white pixel in row order, and inkBox bounds them. The tests pin down the drawing
 * conventions: lines and rectangles leave out their end pixel or right and bottom edge, raster
 * operations touch each pixel once, text is placed by its top-left corner or rotated about its
 * origin, arcs run counter-clockwise, blits repeat pixels, and ColorRef keeps red in the low byte.
 * Most tests close the DC in an inner block before reading the image.
 */
#include "framework/dc.h"
#include "framework/support/qt_app.h"

#include <QImage>
#include <set>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// All three channels are 0xFF, so this is white whatever the byte order.
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kRed = rgb(255, 0, 0);

QImage canvas(int w = 40, int h = 40)
{
    fwtest::app();
    QImage img(w, h, QImage::Format_RGB32);
    // Starting from all white is what lets inked count only what the DC drew.
    img.fill(Qt::white);
    return img;
}

// Goes through QColor so the result compares directly with rgb() values, which keep red in the low
// byte.
ColorRef at(const QImage& img, int x, int y) { return fromQColor(QColor(img.pixel(x, y))); }

// Pixels that are not white, as "x,y" in row order.
std::vector<QPoint> inked(const QImage& img)
{
    // Scans y in the outer loop, so points come out row by row, left to right.
    std::vector<QPoint> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) != kWhite)
                out.emplace_back(x, y);
    return out;
}

QRect inkBox(const QImage& img)
{
    // Starts null; uniting a null QRect with a pixel yields that pixel, so an untouched canvas
    // gives an empty box.
    QRect box;
    for (const QPoint& p : inked(img))
        box |= QRect(p, QSize(1, 1));
    return box;
}

TEST(DcLines, LineToLeavesTheEndPixelOut)
{
    struct Case {
        QPoint a, b;
        int count;
    };
    // The count is the longer axis length: (2,5) to (12,5) inks x 2 to 11, so 10; (1,1) to (21,6)
    // has dx 20, so 20; a zero-length line inks nothing.
    const std::vector<Case> cases = {
        {{2, 5}, {12, 5}, 10}, {{12, 5}, {2, 5}, 10}, {{5, 2}, {5, 9}, 7}, {{3, 3}, {10, 10}, 7},
        {{10, 3}, {3, 10}, 7}, {{1, 1}, {21, 6}, 20}, {{4, 4}, {4, 4}, 0},
    };
    for (const Case& c : cases) {
        QImage img = canvas();
        {
            DC dc(&img);
            dc.SelectPen({Pen::Solid, 1, kRed});
            dc.MoveTo(c.a);
            dc.LineTo(c.b);
            // LineTo moves the current position to the end point even though that pixel is not
            // drawn.
            EXPECT_EQ(dc.GetCurrentPosition(), c.b);
        }
        const auto px = inked(img);
        EXPECT_EQ(int(px.size()), c.count)
            << c.a.x() << "," << c.a.y() << " -> " << c.b.x() << "," << c.b.y();
        // The end pixel stays white in every case, including the reversed and diagonal ones.
        EXPECT_EQ(at(img, c.b.x(), c.b.y()), kWhite);
        // The start pixel is checked only where something is drawn, because the zero-length case
        // inks nothing.
        if (c.count > 0) {
            EXPECT_EQ(at(img, c.a.x(), c.a.y()), kRed);
        }
    }
}

TEST(DcLines, SolidLinesInvertEachOfTheirPixelsOnce)
{
    // The pixels of a thin line: from a, one a step of the longer axis, rounded half up, b left out.
    auto expected = [](QPoint a, QPoint b) {
        std::set<std::pair<int, int>> px;
        // n is the step count along the longer axis, so each step moves one pixel on that axis.
        const int dx = b.x() - a.x(), dy = b.y() - a.y(), n = std::max(std::abs(dx), std::abs(dy));
        auto round = [n](int v) {
            const int q = 2 * v + n, d = 2 * n;
            // Computes floor(v / n + 1/2); C++ division truncates toward zero, so one is taken off
            // for negative q with a remainder. With n = 38 and v = -20: q = -2, q / d = 0,
            // remainder non-zero, giving -1.
            return q / d - (q % d != 0 && q < 0 ? 1 : 0);
        };
        for (int i = 0; i < n; ++i)
            px.emplace(a.x() + round(i * dx), a.y() + round(i * dy));
        return px;
    };
    const QPoint c(40, 30);
    std::vector<QPoint> ends;
    // Fifteen values of k on four sides give 60 end points that fan out in every direction from c,
    // both steep and shallow.
    for (int k = -35; k <= 35; k += 5)
        for (QPoint e : {QPoint(k, 28), QPoint(k, -28), QPoint(38, k / 2), QPoint(-38, k / 2)})
            ends.push_back(c + e);
    // A short line where the half-step rounds up: n = 2, and i = 1 gives round(1) = 4 / 4 = 1, so
    // the second pixel is (41, 31).
    ends.push_back(c + QPoint(2, 1));
    for (const QPoint e : ends) {
        QImage img = canvas(80, 60);
        {
            DC dc(&img);
            // R2_NOT ignores the pen colour; a pixel drawn twice would turn white again and drop
            // out of inked.
            dc.SetROP2(R2_NOT);
            dc.SelectPen({Pen::Solid, 1, kRed});
            dc.MoveTo(c);
            dc.LineTo(e);
        }
        std::set<std::pair<int, int>> seen;
        for (const QPoint& p : inked(img)) {
            EXPECT_EQ(at(img, p.x(), p.y()), 0u);  // white inverted once
            seen.emplace(p.x(), p.y());
        }
        EXPECT_EQ(seen, expected(c, e)) << e.x() << "," << e.y();
    }
    // A rectangle's outline under XOR: each pixel once, the corners too.
    QImage img = canvas();
    {
        DC dc(&img);
        dc.SetROP2(R2_XORPEN);
        dc.SelectPen({Pen::Solid, 1, kWhite});
        // A null brush leaves the interior white, so only the outline is counted.
        dc.SelectBrush(Brush::null());
        dc.Rectangle(Rect(3, 4, 30, 20));
    }
    // The outline spans x 3 to 29 (27 wide) and y 4 to 19 (16 high); top and bottom give 27 each,
    // and the sides give 16 - 2 = 14 each. A corner drawn twice would return to white and lower
    // the count.
    EXPECT_EQ(int(inked(img).size()), 2 * 27 + 2 * 14);
    for (const QPoint& p : inked(img))
        EXPECT_EQ(at(img, p.x(), p.y()), 0u);
}

TEST(DcLines, PolylineKeepsTheCurrentPositionAndJoinsSegments)
{
    QImage img = canvas();
    DC dc(&img);
    dc.SelectPen({Pen::Solid, 1, 0});
    dc.MoveTo(30, 30);
    dc.Polyline({{2, 2}, {10, 2}, {10, 8}});
    // Polyline neither reads nor moves the current position set by MoveTo.
    EXPECT_EQ(dc.GetCurrentPosition(), QPoint(30, 30));
    EXPECT_EQ(dc.GetPixel(10, 2), 0u);  // the joint is drawn by the second segment
    EXPECT_EQ(dc.GetPixel(10, 7), 0u);
    // The last point is left out, as with LineTo, so (10, 7) is the last pixel drawn.
    EXPECT_EQ(dc.GetPixel(10, 8), kWhite);
}

TEST(DcLines, DottedPenWithTransparentAndOpaqueGaps)
{
    // Both modes draw the same dots; they differ only in what fills the gaps.
    for (int mode : {Transparent, Opaque}) {
        QImage img = canvas();
        {
            DC dc(&img);
            dc.SelectPen({Pen::Dot, 1, 0});
            dc.SetBkMode(mode);
            dc.SetBkColor(kRed);
            dc.MoveTo(0, 0);
            dc.LineTo(12, 0);
        }
        // Three on, three off.
        for (int x = 0; x < 12; ++x) {
            // The pattern starts on at x = 0: x 0 to 2 on, 3 to 5 off, 6 to 8 on, 9 to 11 off.
            const bool on = (x / 3) % 2 == 0;
            // Gaps take the background colour only in Opaque mode; in Transparent mode the white
            // canvas shows through.
            EXPECT_EQ(at(img, x, 0), on ? 0u : (mode == Opaque ? kRed : kWhite)) << x << " mode " << mode;
        }
    }
}

TEST(DcRects, FrameAndFillStopBeforeRightAndBottom)
{
    QImage img = canvas();
    {
        DC dc(&img);
        dc.FrameRect(Rect(5, 6, 15, 12), Brush::solid(kRed));
    }
    // Rect takes left, top, right, bottom, so (5, 6, 15, 12) inks x 5 to 14 and y 6 to 11.
    EXPECT_EQ(inkBox(img), QRect(5, 6, 10, 6));
    EXPECT_EQ(at(img, 14, 11), kRed);
    EXPECT_EQ(at(img, 10, 9), kWhite);  // hollow
    // Ten pixels each for the top and bottom rows, and 6 - 2 = 4 for each side.
    EXPECT_EQ(int(inked(img).size()), 2 * 10 + 2 * 4);

    QImage f = canvas();
    {
        DC dc(&f);
        dc.FillSolidRect(Rect(5, 6, 15, 12), kRed);
        // Left equals right, so the width is zero.
        dc.FillSolidRect(Rect(20, 20, 20, 30), 0);  // empty: nothing
    }
    EXPECT_EQ(inkBox(f), QRect(5, 6, 10, 6));
    // 10 × 6 pixels, with the right and bottom edges left out.
    EXPECT_EQ(int(inked(f).size()), 60);

    // A square of half-size 3 around (20, 20) is 6 pixels wide.
    QImage s = canvas();
    {
        DC dc(&s);
        dc.FrameRect(Rect(20 - 3, 20 - 3, 20 + 3, 20 + 3), Brush::solid(0));
    }
    // Edges 17 and 23 ink 17 to 22, which is six pixels.
    EXPECT_EQ(inkBox(s), QRect(17, 17, 6, 6));
}

TEST(DcRects, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    QImage img = canvas();
    {
        DC dc(&img);
        dc.SelectPen({Pen::Solid, 1, 0});
        dc.SelectBrush(Brush::solid(kRed));
        // With a pen the outline reaches right - 1 and bottom - 1, here (9, 7), and the brush
        // fills inside it.
        dc.Rectangle(Rect(2, 2, 10, 8));
        dc.SelectPen({Pen::Null, 1, 0});
        // The copy below starts at (18, 18), so its box (2, 2, 9, 9) means image pixels 20 to 28:
        // nine, not ten.
        dc.Rectangle(Rect(20, 20, 30, 30));  // no pen: one pixel short right and bottom
    }
    EXPECT_EQ(at(img, 2, 2), 0u);
    EXPECT_EQ(at(img, 9, 7), 0u);
    EXPECT_EQ(at(img, 5, 5), kRed);
    EXPECT_EQ(at(img, 10, 8), kWhite);
    QImage sub = img.copy(18, 18, 22, 22);
    EXPECT_EQ(inkBox(sub), QRect(2, 2, 9, 9));
}

TEST(DcRops, NotTwiceRestoresThePicture)
{
    QImage img = canvas();
    {
        DC dc(&img);
        // Only the left half (x below 20) is filled, so the test line crosses both coloured and
        // white pixels.
        dc.FillSolidRect(Rect(0, 0, 20, 40), rgb(10, 200, 30));
    }
    const QImage before = img.copy();
    {
        DC dc(&img);
        dc.SetROP2(R2_NOT);
        dc.SelectPen({Pen::Solid, 1, kRed});  // the pen colour plays no part
        dc.MoveTo(5, 10);
        dc.LineTo(30, 10);
        // Each channel becomes 255 minus itself: 10, 200, 30 turn into 245, 55, 225.
        EXPECT_EQ(dc.GetPixel(5, 10), rgb(245, 55, 225));
        EXPECT_EQ(dc.GetPixel(25, 10), 0u);  // white inverted to black
        dc.MoveTo(5, 10);
        dc.LineTo(30, 10);
    }
    // A second identical NOT line restores every pixel it touched.
    EXPECT_EQ(img, before);
}

TEST(DcText, TextOutPlacesTheTopLeftCorner)
{
    QImage img = canvas(120, 60);
    QSize ext;
    TextMetrics tm{};
    {
        DC dc(&img);
        LogFont lf;
        lf.height = -20;
        lf.faceName = QStringLiteral("DejaVu Sans");
        dc.SelectFont(lf);
        dc.SetBkMode(Transparent);
        dc.TextOut(10, 15, QStringLiteral("HH"));
        ext = dc.GetTextExtent(QStringLiteral("HH"));
        tm = dc.GetTextMetrics();
    }
    const QRect ink = inkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 10);
    // A margin of a few pixels allows for the glyph's left side bearing.
    EXPECT_LE(ink.left(), 13);
    // A capital's top lies below the cell top and its foot on the baseline (y + ascent).
    EXPECT_GE(ink.top(), 15);
    // The ink's last row is the one just above the baseline, which lies ascent pixels below the
    // given top.
    EXPECT_EQ(ink.bottom(), 15 + tm.ascent - 1);
    EXPECT_LE(ink.right(), 10 + ext.width());
    // The extent height is the full cell, ascent plus descent.
    EXPECT_EQ(ext.height(), tm.ascent + tm.descent);
}

TEST(DcText, OpaqueTextFillsItsCell)
{
    QImage img = canvas(120, 60);
    QSize ext;
    {
        DC dc(&img);
        dc.SetBkColor(kRed);
        // SetBkMode is not called, so this test relies on the DC starting in opaque mode, where
        // the whole cell is painted in the background colour.
        dc.TextOut(5, 5, QStringLiteral("ab"));
        ext = dc.GetTextExtent(QStringLiteral("ab"));
    }
    EXPECT_EQ(inkBox(img), QRect(QPoint(5, 5), ext));
}

TEST(DcText, EscapementTurnsAboutTheOrigin)
{
    // 270 degrees: the text runs downwards from its origin, its cell to the left of it.
    QImage img = canvas(80, 120);
    QSize ext;
    {
        DC dc(&img);
        LogFont lf;
        lf.height = -10;
        // Escapement counts tenths of a degree, so 2700 is 270 degrees.
        lf.escapement = 2700;
        dc.SelectFont(lf);
        dc.SetBkColor(kRed);
        dc.TextOut(40, 10, QStringLiteral("1234"));
        ext = dc.GetTextExtent(QStringLiteral("1234"));
    }
    const QRect ink = inkBox(img);
    EXPECT_EQ(ink.top(), 10);
    // Width and height swap when the cell is rotated; one pixel is allowed for rounding.
    EXPECT_NEAR(ink.height(), ext.width(), 1);
    EXPECT_NEAR(ink.width(), ext.height(), 1);
    EXPECT_LE(ink.right(), 40);
    EXPECT_GE(ink.left(), 40 - ext.height() - 1);
}

TEST(DcText, DrawTextAlignsAndMeasures)
{
    QImage img = canvas(200, 60);
    DC dc(&img);
    dc.SetBkColor(kRed);
    const QSize ext = dc.GetTextExtent(QStringLiteral("Wide"));
    Rect calc(10, 10, 10, 10);
    // With DT_CALCRECT nothing is drawn; the rect keeps its top-left and grows to the text size,
    // and the height is returned.
    const int h = dc.DrawText(QStringLiteral("Wide"), calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, ext.height());
    EXPECT_EQ(calc, Rect(10, 10, 10 + ext.width(), 10 + ext.height()));
    Rect two(0, 0, 0, 0);
    dc.DrawText(QStringLiteral("a\nb"), two, DT_CALCRECT);
    // Each line break adds one line height.
    EXPECT_EQ(two.height(), 2 * ext.height());

    Rect box(0, 0, 200, 60);
    dc.DrawText(QStringLiteral("Wide"), box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    const QRect ink = inkBox(img);
    // Right alignment puts the last inked column at box right - 1. The red cell's width equals one
    // extent, which also shows the DT_CALCRECT calls drew nothing.
    EXPECT_EQ(ink.right(), 199);
    EXPECT_EQ(ink.width(), ext.width());
    EXPECT_NEAR(ink.top(), (60 - ext.height()) / 2, 1);
}

TEST(DcShapes, ArcRunsCounterClockwiseFromStartToEnd)
{
    // Around (20, 20), radius 10: from the point at 0 degrees to the one at 90 degrees is the
    // upper-right quarter only.
    QImage img = canvas();
    {
        DC dc(&img);
        dc.SelectPen({Pen::Solid, 1, 0});
        // The box gives centre (20, 20) and radius 10. (40, 20) points along 0 degrees and (20, 0)
        // straight up along 90 degrees; counter-clockwise on screen runs from the right to the
        // top.
        dc.Arc(Rect(10, 10, 30, 30), QPoint(40, 20), QPoint(20, 0));
    }
    const QRect ink = inkBox(img);
    EXPECT_GE(ink.left(), 19);
    EXPECT_LE(ink.bottom(), 21);
    EXPECT_GE(ink.right(), 28);
    EXPECT_LE(ink.top(), 11);
}

TEST(DcShapes, PolygonFillsInsideAndOutlines)
{
    QImage img = canvas();
    {
        DC dc(&img);
        dc.SelectPen({Pen::Solid, 1, 0});
        dc.SelectBrush(Brush::solid(kRed));
        dc.Polygon({{5, 5}, {25, 5}, {25, 25}, {5, 25}});
    }
    EXPECT_EQ(at(img, 15, 15), kRed);
    EXPECT_EQ(at(img, 5, 5), 0u);
    EXPECT_EQ(at(img, 25, 25), 0u);
    // Unlike Rectangle, the polygon's outline includes its last vertex, so x and y both run from 5
    // to 25 inclusive (21 pixels).
    EXPECT_EQ(inkBox(img), QRect(5, 5, 21, 21));
}

TEST(DcShapes, EllipseStaysInsideItsBox)
{
    QImage img = canvas();
    {
        DC dc(&img);
        dc.SelectPen({Pen::Solid, 1, 0});
        dc.SelectBrush(Brush::solid(kRed));
        dc.Ellipse(Rect(10, 12, 30, 28));
    }
    // The ellipse stays inside the box, right and bottom excluded: x 10 to 29 and y 12 to 27.
    EXPECT_EQ(inkBox(img), QRect(10, 12, 20, 16));
    EXPECT_EQ(at(img, 20, 20), kRed);
    EXPECT_EQ(at(img, 10, 12), kWhite);  // the corners stay outside
}

TEST(DcBlits, StretchBltRepeatsPixelsWithoutSmoothing)
{
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 0, 255));
    QImage img = canvas(8, 2);
    {
        DC dc(&img);
        // Each source pixel becomes a 4 × 2 block; row 1 shows the vertical repeat, and the colour
        // change at x = 4 shows no blending.
        dc.StretchBlt(Rect(0, 0, 8, 2), src, Rect(0, 0, 2, 1));
    }
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(at(img, x, 1), x < 4 ? kRed : rgb(0, 0, 255)) << x;
}

TEST(Colors, ColorRefIsBlueGreenRed)
{
    // A ColorRef packs colours as 0x00BBGGRR, so red 0x80 lands in the lowest byte.
    EXPECT_EQ(rgb(0x80, 0xFF, 0), 0x00FF80u);
    const QColor c = toQColor(0x00FF80);
    EXPECT_EQ(c, QColor(0x80, 0xFF, 0x00));
    EXPECT_EQ(fromQColor(QColor(1, 2, 3)), 0x030201u);
    EXPECT_EQ(getR(0x030201), 1);
    EXPECT_EQ(getB(0x030201), 3);
}

}  // namespace
