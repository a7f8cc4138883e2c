// Rulers, annotation items and the overlay merge, probed pixel by pixel on black surfaces at points
// computed from the drawing rules; text sizes come from the fonts' metrics, never from glyph shapes.

#include "volume/overlay_drawing.h"

#include "dicom/dicom_header.h"
#include "dicom/support/data_sets.h"
#include "framework/dc.h"
#include "framework/numeric.h"
#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using fw::rnd;

// Checks the overlay drawing routines by painting into black RGB32 surfaces through fw::DC and
// counting lit pixels in boxes worked out from the expected layout. Text boxes come from
// QFontMetrics, using either a fixed Arial 10 or the font an annotation's own face, weight and
// label size give. Annotation items are built bare, with every field the drawing reads set by the
// helper. The fixture starts the GUI application before each test because measuring and drawing
// text need it. The merge tests build bottom-up DIBs with a known byte pattern and compare their
// raw bytes before and after.
QImage Surface(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// Coordinates outside the image count as unlit, so probe boxes may run past the edges without
// checks; the mask drops the top byte so only the colour channels decide.
bool Lit(const QImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return false;
    return (img.pixel(x, y) & 0x00FFFFFFu) != 0;
}

// Lit pixels inside [x0, x1) x [y0, y1).
int LitIn(const QImage& img, int x0, int y0, int x1, int y1)
{
    int n = 0;
    // The box is half-open; an empty or inverted box gives 0 because the loops never run.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += Lit(img, x, y);
    return n;
}

// Width is the horizontal advance, not the ink bounds, and height is the font's full line height,
// so a box built from it spans the whole text cell and not just the glyphs.
QSize Extent(const fw::LogFont& lf, const QString& text)
{
    const QFontMetrics fm(fw::makeFont(lf));
    return QSize(fm.horizontalAdvance(text), fm.height());
}

fw::LogFont Arial10(int weight)
{
    // The ruler expectations use weight 400 for numbers and 600 for the unit label.
    fw::LogFont lf;
    lf.faceName = QStringLiteral("Arial");
    lf.height = -10;
    lf.weight = weight;
    return lf;
}

// An item with no options behind it: every field set here.
std::unique_ptr<MCAnnotation> Item(int type, std::vector<MCPoint> points, MCPoint offset = {})
{
    auto item = std::make_unique<MCAnnotation>(nullptr);
    item->m_nType = type;
    item->m_Points = std::move(points);
    item->m_ptOffset = offset;
    // ItemFontOf turns this size into the font height, so label boxes measured in the tests use
    // the same font the drawing does.
    item->m_nLabelSize = 12;
    item->m_nLineWidth = 1;
    item->m_Color = {0, 255, 255, 0};  // yellow
    item->m_pFont = std::make_unique<MCAnnotationFont>();
    item->m_pFont->faceName = QStringLiteral("Arial");
    item->m_pFont->weight = 400;
    return item;
}

fw::LogFont ItemFontOf(const MCAnnotation& item)
{
    // Font height is the negated label size; face and weight come from the item's font record.
    fw::LogFont lf;
    lf.faceName = item.m_pFont->faceName;
    lf.height = -item.m_nLabelSize;
    lf.weight = item.m_pFont->weight;
    return lf;
}

class OverlayDrawing : public ::testing::Test {
protected:
    // QFontMetrics and text painting need a live application object.
    void SetUp() override { fwtest::app(); }
};

// ---- horizontal ruler ----

struct HorizontalCase {
    // Pixel spacing passed to the ruler; ticks is how many ticks fit into the 100 pixels, and
    // numbers lists the tick indices that carry a label.
    double spacing;
    const char* unit;
    int ticks;
    std::vector<int> numbers;
};

TEST_F(OverlayDrawing, HorizontalRulerTicksNumbersAndUnit)
{
    // xEnd is inclusive, so 10..109 spans 100 pixels.
    const int xStart = 10, xEnd = 109, y = 40;  // 100 pixels
    for (const HorizontalCase& c :
         {HorizontalCase{0.3, "mm", 30, {0, 10, 20}}, HorizontalCase{1.0, "cm", 10, {0}}}) {
        SCOPED_TRACE(c.spacing);
        QImage img = Surface(140, 80);
        {
            fw::DC dc(&img);
            dc.SetBkMode(fw::Transparent);
            DrawHorizontalRuler(dc, xStart, xEnd, y, c.spacing, fw::rgb(0, 255, 0));
        }
        // One tick per u units of pixel distance: 0.3 gives u = 0.3 and ticks at i / 0.3 pixels
        // (0, 3, 7, 10, ..., 97), 30 of them before passing x = 109; 1.0 gives u = 0.1 and ticks
        // every 10 pixels, 10 of them.
        const double u = c.spacing < 0.5 ? c.spacing : c.spacing / 10;
        std::vector<int> tickX;
        for (int i = 0; i < c.ticks; ++i)
            tickX.push_back(xStart + rnd(i / u));
        // Row y + 2 holds every tick and nothing else; the tick colour is the ruler's.
        for (int x = 0; x < img.width(); ++x) {
            const bool tick = std::find(tickX.begin(), tickX.end(), x) != tickX.end();
            EXPECT_EQ(Lit(img, x, y + 2), tick) << "x " << x;
        }
        // The tick's start row carries exactly the ruler colour passed in.
        EXPECT_EQ(img.pixel(tickX[1], y), qRgb(0, 255, 0));
        for (int i = 0; i < c.ticks; ++i) {
            // Ticks run down from row y: 15 pixels at every tenth, 10 at every fifth, 5 otherwise;
            // checking the last lit row and the first dark one pins the exact length.
            const int len = i % 10 == 0 ? 15 : i % 5 == 0 ? 10 : 5;
            EXPECT_TRUE(Lit(img, tickX[size_t(i)], y + len - 1)) << i;
            EXPECT_FALSE(Lit(img, tickX[size_t(i)], y + len)) << i;
        }
        // Numbers below the ticks, each centred on its tick and kept inside the ruler.
        const fw::LogFont numberFont = Arial10(400);
        // Sums the pixels found in the number boxes, so the final comparison proves nothing else
        // is lit from row y + 17 downwards.
        int expectedLit = 0;
        for (int number : c.numbers) {
            const QSize e = Extent(numberFont, QString::number(number));
            int left = tickX[size_t(number)] - e.width() / 2;
            // Number 0, centred on xStart, would otherwise start half its width left of the ruler.
            left = std::max(left, xStart);
            const int inBox = LitIn(img, left, y + 17, left + e.width(), y + 17 + e.height());
            EXPECT_GT(inBox, 0) << number;
            expectedLit += inBox;
        }
        EXPECT_EQ(LitIn(img, 0, y + 17, img.width(), img.height()), expectedLit);
        // The unit just above the row at xStart, in the unit font.
        QImage unit = Surface(140, 80);
        {
            fw::DC dc(&unit);
            dc.SetBkMode(fw::Transparent);
            dc.SelectFont(Arial10(600));
            dc.SetTextColor(fw::rgb(0, 255, 0));
            const QString text = QString::fromLatin1(c.unit);
            // Draws the expected unit label on its own surface, one pixel above the row its text
            // height ends on, for the comparison below.
            dc.TextOut(xStart, y - Extent(Arial10(600), text).height() - 1, text);
        }
        EXPECT_GT(LitIn(unit, 0, 0, 140, y), 0);
        // Pixel equality above row y proves the ruler drew only the unit there, in this exact
        // place, colour and font.
        EXPECT_EQ(img.copy(0, 0, 140, y), unit.copy(0, 0, 140, y));
    }
}

TEST_F(OverlayDrawing, HorizontalRulerNumberNearTheEndEndsAtTheEnd)
{
    // 70 pixels at 0.3: 21 units, the number 20 at x = 10 + 67 would pass x end.
    const int xStart = 10, xEnd = 79, y = 30;
    QImage img = Surface(120, 70);
    {
        fw::DC dc(&img);
        dc.SetBkMode(fw::Transparent);
        DrawHorizontalRuler(dc, xStart, xEnd, y, 0.3, fw::rgb(255, 255, 255));
    }
    const QSize e = Extent(Arial10(400), QStringLiteral("20"));
    // Premise check: rnd(20 / 0.3) = 67, so a label centred at x = 77 would end past x = 79 once
    // wider than a few pixels.
    ASSERT_GT(xStart + rnd(20 / 0.3) - e.width() / 2 + e.width(), xEnd);
    // The label for 20 is found inside a box ending at xEnd, and nothing is lit at or right of
    // xEnd nor left of xStart.
    EXPECT_GT(LitIn(img, xEnd - e.width(), y + 17, xEnd, y + 17 + e.height()), 0);
    EXPECT_EQ(LitIn(img, xEnd, 0, img.width(), img.height()), 0);
    EXPECT_EQ(LitIn(img, 0, 0, xStart, img.height()), 0);
}

TEST_F(OverlayDrawing, HorizontalRulerRestoresTheDC)
{
    QImage img = Surface(60, 60);
    fw::DC dc(&img);
    const fw::Pen pen{fw::Pen::Dash, 3, fw::rgb(1, 2, 3)};
    fw::LogFont font;
    font.faceName = QStringLiteral("Courier");
    dc.SelectPen(pen);
    dc.SelectFont(font);
    dc.SetTextColor(fw::rgb(9, 8, 7));
    // Whatever the two ruler routines select while drawing, the checks below need the pen, font
    // and text colour back as the test set them.
    DrawHorizontalRuler(dc, 0, 50, 20, 0.3, fw::rgb(0, 255, 0));
    DrawRuler(dc, 30, 50, 0.3);
    EXPECT_EQ(dc.pen(), pen);
    EXPECT_EQ(dc.font(), font);
    EXPECT_EQ(dc.GetTextColor(), fw::rgb(9, 8, 7));
}

TEST_F(OverlayDrawing, RulerWithAnUnusableSpacingDrawsItsUnitOnly)
{
    for (double spacing : {0.0, -1.0, std::nan(""), 1e300}) {
        SCOPED_TRACE(spacing);
        QImage img = Surface(120, 80);
        {
            fw::DC dc(&img);
            dc.SetBkMode(fw::Transparent);
            DrawHorizontalRuler(dc, 10, 109, 40, spacing, fw::rgb(0, 255, 0));
            DrawRuler(dc, 60, 30, spacing);
        }
        // NaN fails every comparison, so this branch takes 0, -1 and NaN, which must leave the
        // tick rows and below dark; 1e300 rounds every tick onto x = 10, so the 15-pixel tick
        // reaches row 54.
        if (!(spacing > 1e299))
            EXPECT_EQ(LitIn(img, 0, 40, 120, 80), 0);
        else  // every unit on the first pixel: one tick and one number there, drawn in bounded time
            EXPECT_TRUE(Lit(img, 10, 40 + 14));
    }
}

// ---- vertical ruler ----

TEST_F(OverlayDrawing, VerticalRulerTicksAndNumbers)
{
    struct Case {
        // step is the pixel distance between ticks, ticks how many fit into 100 rows, and the flag
        // says whether labels 10 and 20 also appear.
        double spacing;
        int step;
        int ticks;
        bool numbersAt40And80;
    };
    const int x = 60, n = 100;
    // At 0.25 a tick every 4 rows gives 25 ticks (rows 0..96), labels at rows 0, 40 and 80; at 0.5
    // a tick every 20 rows gives 5 ticks.
    for (const Case& c : {Case{0.25, 4, 25, true}, Case{0.5, 20, 5, false}}) {
        SCOPED_TRACE(c.spacing);
        QImage img = Surface(100, 110);
        {
            fw::DC dc(&img);
            dc.SetBkMode(fw::Transparent);
            DrawRuler(dc, x, n, c.spacing);
        }
        // Column x - 1 holds every tick and nothing else; the pixel x itself is left out.
        for (int y = 0; y < img.height(); ++y) {
            const bool tick = y % c.step == 0 && y / c.step < c.ticks;
            EXPECT_EQ(Lit(img, x - 1, y), tick) << "y " << y;
            // Column x itself may hold ink only in the top 20 rows, where the unit label sits.
            EXPECT_FALSE(Lit(img, x, y) && y > 20) << "y " << y;  // right of x only the unit label
        }
        // The vertical ruler takes no colour argument; its ticks are always this yellow-green.
        EXPECT_EQ(img.pixel(x - 1, 0), qRgb(0x80, 0xFF, 0x00));
        for (int i = 0; i < c.ticks; ++i) {
            const int len = i % 10 == 0 ? 15 : i % 5 == 0 ? 10 : 5;
            // Ticks grow leftwards from x: x - len is lit and x - len - 1 is dark.
            EXPECT_TRUE(Lit(img, x - len, i * c.step)) << i;
            EXPECT_FALSE(Lit(img, x - len - 1, i * c.step)) << i;
        }
        // Numbers turned to run downwards, left of column x - 17, at rows 0, 40, 80 (clamped to 0).
        const fw::LogFont font = Arial10(400);
        std::vector<int> numbers{0};
        if (c.numbersAt40And80)
            numbers = {0, 10, 20};
        int inBoxes = 0;
        for (int number : numbers) {
            const QSize e = Extent(font, QString::number(number));
            // Turned text swaps the box: its height along x is the text height, its length along y
            // the advance width, centred on the tick row and clamped to row 0 for label 0.
            const int row = number * c.step;
            const int top = std::max(0, row - e.width() / 2);
            const int lit = LitIn(img, x - 17 - e.height(), top, x - 16, top + e.width() + 1);
            EXPECT_GT(lit, 0) << number;
            inBoxes += lit;
        }
        // Every lit pixel left of column x - 16 belongs to one of the number boxes.
        EXPECT_EQ(LitIn(img, 0, 0, x - 16, img.height()), inBoxes);
        // The unit label lies right of x, at the top.
        const QSize unit = Extent(Arial10(600), QStringLiteral("mm"));
        // The unit label is also turned, so its box is the text height wide and the advance width
        // tall.
        EXPECT_GT(LitIn(img, x, 0, x + unit.height() + 2, unit.width() + 1), 0);
    }
}

// ---- items ----

TEST_F(OverlayDrawing, ArrowWithEqualPointsHasItsHeadBaseFourteenRight)
{
    const auto arrow = Item(MCAnnotation::Arrow, {{40, 50}, {40, 50}}, {5, 0});
    QImage img = Surface(120, 100);
    {
        fw::DC dc(&img);
        DrawAnnotationArrow(dc, *arrow, 10, 0);
    }
    const int tx = 55, ty = 50;  // 40 + 5 + 10
    // With both points equal the head still opens to the right: its base corners lie 13 right and
    // 7 up or down, it is filled 7 right of the tip, and it reaches neither 16 right nor 10 up.
    EXPECT_TRUE(Lit(img, tx + 13, ty - 7));
    EXPECT_TRUE(Lit(img, tx + 13, ty + 7));
    EXPECT_TRUE(Lit(img, tx + 7, ty));
    EXPECT_FALSE(Lit(img, tx + 16, ty));
    EXPECT_FALSE(Lit(img, tx + 13, ty - 10));
    // Nothing lies more than two pixels left of the tip.
    EXPECT_EQ(LitIn(img, 0, 0, tx - 3, img.height()), 0);
    EXPECT_EQ(img.pixel(tx + 7, ty), qRgb(255, 255, 0));
}

TEST_F(OverlayDrawing, ArrowShaftIsFourWideAndItsHeadPointsAtPointZero)
{
    const auto arrow = Item(MCAnnotation::Arrow, {{20, 40}, {100, 40}});
    QImage img = Surface(120, 80);
    {
        fw::DC dc(&img);
        DrawAnnotationArrow(dc, *arrow, 0, 0);
    }
    // The shaft covers rows 39 to 41 at x = 70 but not row 44.
    EXPECT_TRUE(Lit(img, 70, 39) && Lit(img, 70, 40) && Lit(img, 70, 41));
    EXPECT_FALSE(Lit(img, 70, 44));
    EXPECT_TRUE(Lit(img, 33, 33));  // the head, 16 wide at its base 14 right of the tip
    EXPECT_FALSE(Lit(img, 40, 33));
}

struct DistanceGeometry {
    // Label width and height in pixels.
    int w, h;
};

DistanceGeometry LabelSize(const MCAnnotation& item, const QString& label)
{
    const QSize e = Extent(ItemFontOf(item), label);
    return {e.width(), e.height()};
}

TEST_F(OverlayDrawing, DistanceGetsAGapOnlyWhenLongerThanItsLabelPlusFour)
{
    // Starting label, only used to get a first length; the assertion below makes sure the label is
    // wide enough for the extras tried.
    const QString probeLabel = QStringLiteral(" 100.00mm ");
    const DistanceGeometry g0 = LabelSize(*Item(MCAnnotation::Distance, {}), probeLabel);
    ASSERT_GT(g0.w, 20);
    for (int extra : {4, 5, 40}) {
        SCOPED_TRACE(extra);
        const int ax = 20, y = 60;
        // The label's width depends on the length it shows; search the length that gives this extra.
        int length = g0.w + extra;
        auto item = Item(MCAnnotation::Distance, {{ax, y}, {ax + length, y}});
        const MCPixelSpacing spacing;
        // The length is recomputed from the measured label so that length minus label width is
        // exactly extra; the assertion checks that the label for the new length has as many
        // characters as the one measured.
        const QString label = DistanceLabel(spacing, {ax, y}, {ax + length, y});
        const DistanceGeometry g = LabelSize(*item, label);
        length = g.w + extra;
        item->m_Points[1] = {ax + length, y};
        ASSERT_EQ(DistanceLabel(spacing, {ax, y}, {ax + length, y}).size(), label.size());
        QImage img = Surface(ax + length + 20, 120);
        {
            fw::DC dc(&img);
            dc.SetBkMode(fw::Transparent);
            DrawAnnotationDistance(spacing, dc, *item, 0, 0);
        }
        // Half the text height, rounded, offsets the label from the line.
        const int halfH = rnd(g.h * 0.5);
        // With no room for a gap the line stays unbroken and the label goes below it.
        if (extra <= 4) {
            for (int x = ax; x < ax + length; ++x)
                EXPECT_TRUE(Lit(img, x, y)) << x;
            // Half a text height below the line, centred on its middle.
            const int qx = rnd(ax + (length - g.w) / 2.0);
            EXPECT_GT(LitIn(img, qx, y + halfH, qx + g.w, y + halfH + g.h), 0);
            // Everything from four rows below the line downwards is the label.
            EXPECT_EQ(LitIn(img, 0, y + 4, img.width(), img.height()),
                      LitIn(img, qx, y + halfH, qx + g.w, y + halfH + g.h));
        } else {
            // The gap is centred on the label: with extra 40 it starts 20 pixels from each end;
            // with extra 5 integer division gives 2.
            const int gap = (length - g.w) / 2;
            const int g1 = ax + gap, g2 = ax + length - gap;
            // Only with a wide gap are the label's blank ends probed at the gap edges.
            if (extra > 10) {
                EXPECT_TRUE(Lit(img, g1 - 1, y));
                EXPECT_FALSE(Lit(img, g1, y));  // the leading blank of the label
                EXPECT_TRUE(Lit(img, g2, y));
                EXPECT_FALSE(Lit(img, g2 - 1, y));  // the trailing blank
            }
            // The label in the gap, centred across the line; nothing else beside the line between
            // the end squares.
            const int inLabel = LitIn(img, g1, y - halfH, g1 + g.w, y - halfH + g.h);
            EXPECT_GT(LitIn(img, g1, y - halfH, g1 + g.w, y - 3), 0);
            // Between the end squares, all ink off the line is inside the label's row band.
            EXPECT_EQ(LitIn(img, ax + 3, 0, ax + length - 3, img.height()),
                      LitIn(img, ax + 3, y - halfH, ax + length - 3, y - halfH + g.h));
            // Outside the line's six-row band, every lit pixel lies in the label box.
            EXPECT_EQ(LitIn(img, 0, 0, img.width(), img.height()) - LitIn(img, 0, y - 3, img.width(), y + 3),
                      LitIn(img, g1, y - halfH, g1 + g.w, y - halfH + g.h) -
                          LitIn(img, g1, y - 3, g1 + g.w, y + 3));
            EXPECT_GT(inLabel, 0);
        }
        // End squares: one-pixel frames from -3 to +2.
        EXPECT_TRUE(Lit(img, ax - 3, y - 3));
        EXPECT_TRUE(Lit(img, ax + 2, y + 2));
        EXPECT_FALSE(Lit(img, ax + 3, y + 3));
        EXPECT_FALSE(Lit(img, ax - 2, y - 2));
    }
}

TEST_F(OverlayDrawing, DistanceDrawnRightToLeftPutsItsLabelFromTheGapsLeftEnd)
{
    const int y = 60, left = 20, right = 220;
    auto item = Item(MCAnnotation::Distance, {{right, y}, {left, y}});
    const QString label = DistanceLabel({}, {right, y}, {left, y});
    // Without a spacing the length is 200 pixels, still shown with mm.
    EXPECT_EQ(label, QStringLiteral(" 200.00mm "));  // no spacing: the pixel length
    const DistanceGeometry g = LabelSize(*item, label);
    QImage img = Surface(260, 120);
    {
        fw::DC dc(&img);
        dc.SetBkMode(fw::Transparent);
        DrawAnnotationDistance({}, dc, *item, 0, 0);
    }
    const int gap = (200 - g.w) / 2;
    // Drawn from right to left, the label starts at the left end of the gap, nearer the second
    // point.
    const int g2 = left + gap;  // the gap end nearer to the second point
    // cos(pi) is -1 for a line pointing left, so top = y - rnd(g.h * 0.5) and the label box
    // straddles the line.
    const int top = y + rnd((g.h * 0.5) * std::cos(M_PI));
    const int inLabel = LitIn(img, g2, top, g2 + g.w, top + g.h);
    EXPECT_GT(inLabel, 0);
    // Off the line's row and away from the end squares, every lit pixel is the label's.
    auto offRow = [&](int x0, int y0, int x1, int y1) {
        // Counts lit pixels in the box minus those on the line's own row.
        return LitIn(img, x0, y0, x1, y1) - LitIn(img, x0, std::max(y0, y), x1, std::min(y1, y + 1));
    };
    EXPECT_EQ(offRow(left + 4, 0, right - 3, img.height()), offRow(g2, top, g2 + g.w, top + g.h));
    // The line piece toward the second point starts exactly at the gap end and not one pixel right
    // of it.
    EXPECT_TRUE(Lit(img, g2, y));  // the piece from the gap to the second point starts there
    EXPECT_FALSE(Lit(img, g2 + 1, y));
}

TEST_F(OverlayDrawing, DistanceMeasuresColumnsWithTheColumnSpacingAndRowsWithTheRowSpacing)
{
    // Pixel Spacing 0.5 \ 0.25: rows 0.5 mm apart, columns 0.25 mm apart.
    const MCPixelSpacing s = MCPixelSpacing::FromRowColumn(0.5, 0.25);
    // 40 columns at 0.25 mm give 10 mm; 40 rows at 0.5 mm give 20 mm.
    EXPECT_EQ(DistanceLabel(s, {0, 0}, {40, 0}), QStringLiteral(" 10.00mm "));
    EXPECT_EQ(DistanceLabel(s, {0, 0}, {0, 40}), QStringLiteral(" 20.00mm "));
    // Without a spacing a length is the pixels' and says so; a spacing with one value 0 or missing
    // is none, not one measured across and one down.
    const MCPixelSpacing unknown{1.0, 1.0, false};
    EXPECT_EQ(MCPixelSpacing::FromHeader(nullptr), unknown);
    for (const char* value : {"0\\0", "0.5\\0", "0\\0.5"}) {
        SCOPED_TRACE(value);
        // Row spacing is the value before the backslash, column spacing the one after it.
        const double row = std::atof(value), column = std::atof(std::strchr(value, '\\') + 1);
        const MCPixelSpacing half = MCPixelSpacing::FromRowColumn(row, column);
        EXPECT_EQ(half, unknown);
        // A 30 by 40 step is 50 pixels long, shown with px when no spacing applies.
        EXPECT_EQ(DistanceLabel(half, {0, 0}, {30, 40}), QStringLiteral(" 50.00px "));
        CDicomHeader given;
        // Pixel Spacing (0028,0030) as a DS value with row spacing first.
        given.AppendTag(kt::Tag(0x0028, 0x0030, "DS", value));
        given.Fill(given.GetTags());
        EXPECT_EQ(MCPixelSpacing::FromHeader(&given), unknown);
    }
    // A false third argument gives the unknown spacing whatever the values are.
    EXPECT_EQ(MCPixelSpacing::FromRowColumn(0.5, 1.0, false), unknown);
    EXPECT_EQ(DistanceLabel(MCPixelSpacing::FromHeader(nullptr), {0, 0}, {30, 40}),
              QStringLiteral(" 50.00px "));
    CDicomHeader header;
    EXPECT_EQ(MCPixelSpacing::FromHeader(&header), unknown);
    header.AppendTag(kt::Tag(0x0028, 0x0030, "DS", "0.5\\0.25"));
    header.Fill(header.GetTags());
    // The header's row 0.5 and column 0.25 come out as {0.25, 0.5}, so the braced form lists the
    // column spacing first.
    EXPECT_EQ(MCPixelSpacing::FromHeader(&header), (MCPixelSpacing{0.25, 0.5}));
    // The paraxial dialog's name draws the same.
    auto item = Item(MCAnnotation::Distance, {{10, 30}, {90, 50}}, {3, 4});
    QImage a = Surface(120, 90), b = Surface(120, 90);
    {
        fw::DC da(&a), db(&b);
        da.SetBkMode(fw::Transparent);
        db.SetBkMode(fw::Transparent);
        DrawAnnotationDistance(s, da, *item, 5, 6);
        DrawDistanceMeasurement(s, db, *item, 5, 6);
    }
    // Both routines must give the same image.
    EXPECT_EQ(a, b);
    // End square corner: point plus item offset plus draw offset minus 3, that is (15, 37).
    EXPECT_TRUE(Lit(a, 10 + 3 + 5 - 3, 30 + 4 + 6 - 3));
}

TEST_F(OverlayDrawing, AngleArcSpansTheSmallerAngleAndNeedsDistinctRadialPoints)
{
    const int vx = 100, vy = 100;
    auto leg = [&](double deg) {
        const double r = deg * M_PI / 180;
        // A point 60 pixels from the vertex at deg degrees, counted anticlockwise on screen, so y
        // decreases upwards.
        return MCPoint(vx + rnd(60 * std::cos(r)), vy - rnd(60 * std::sin(r)));
    };
    {
        // Arms at 10 and 350 degrees: a 20-degree arc through 0.
        auto item = Item(MCAnnotation::Angle, {{vx, vy}, leg(10), leg(350)});
        QImage img = Surface(200, 200);
        {
            fw::DC dc(&img);
            dc.SetBkMode(fw::Transparent);
            DrawAnnotationAngle(dc, *item, 0, 0);
        }
        // The arc crosses the 0-degree ray about 30 pixels from the vertex.
        EXPECT_GT(LitIn(img, vx + 27, vy, vx + 32, vy + 1), 0);  // on the circle at 0 degrees
        // Left of and above or below the arc's short span, only the vertex neighbourhood is lit,
        // so the arc did not take the 340-degree way round.
        EXPECT_EQ(LitIn(img, vx - 32, vy - 32, vx + 20, vy + 32),
                  0 + LitIn(img, vx, vy - 5, vx + 20, vy + 5));
        // No arc at 90 degrees.
        EXPECT_FALSE(Lit(img, vx, vy - 29));
        // Squares at the arm ends, none at the vertex.
        EXPECT_TRUE(Lit(img, leg(10).x - 3, leg(10).y - 3));
        EXPECT_FALSE(Lit(img, vx - 3, vy - 3));
    }
    {
        // Arms 0.3 degrees apart have the same radial point: no arc at all (not a full circle).
        auto item = Item(MCAnnotation::Angle, {{vx, vy}, {vx + 90, vy}, {vx + 90, vy + 1}}, {0, 0});
        QImage img = Surface(200, 200);
        {
            fw::DC dc(&img);
            DrawAngleMeasurement(dc, *item, 0, 0);
        }
        // Apart from the rows along the near-horizontal arms, nothing is lit left of vx + 20, so
        // neither an arc nor a circle was drawn.
        EXPECT_EQ(LitIn(img, 0, 0, vx + 20, img.height()) - LitIn(img, vx, vy - 1, vx + 20, vy + 2), 0);
    }
}

TEST_F(OverlayDrawing, AngleShiftsItsPointsButPlacesItsTextAtTheMoveOffset)
{
    auto item = Item(MCAnnotation::Angle, {{50, 50}, {90, 50}, {50, 10}}, {20, 120});
    item->m_strText = QStringLiteral("90.00");
    const QSize e = Extent(ItemFontOf(*item), *item->m_strText);
    QImage img = Surface(200, 200);
    {
        fw::DC dc(&img);
        dc.SetBkMode(fw::Transparent);
        DrawAnnotationAngle(dc, *item, 7, 3);
    }
    // Points move by the draw offset (7, 3) only: the vertex at (57, 53) sends its horizontal leg
    // through x = 77.
    EXPECT_TRUE(Lit(img, 57 + 20, 53));  // leg from the shifted vertex, without the move offset
    EXPECT_FALSE(Lit(img, 77 + 20, 173));
    // The text sits at the item's move offset plus the draw offset: (20 + 7, 120 + 3).
    const int inText = LitIn(img, 27, 123, 27 + e.width(), 123 + e.height());
    EXPECT_GT(inText, 0);
    // Below row 100 only the text is lit.
    EXPECT_EQ(LitIn(img, 0, 100, img.width(), img.height()), inText);
}

TEST_F(OverlayDrawing, TextItemKeepsItsLinesAndIsClippedToItsRectangle)
{
    auto item = Item(MCAnnotation::Text, {});
    item->m_strText = QStringLiteral("AB\nCD");
    const QSize e = Extent(ItemFontOf(*item), QStringLiteral("AB"));
    QImage img = Surface(100, 100);
    {
        fw::DC dc(&img);
        dc.SetBkMode(fw::Transparent);
        DrawAnnotationText(dc, *item, fw::Rect(10, 10, 90, 90));
    }
    // The second line sits one text height below the first.
    EXPECT_GT(LitIn(img, 10, 10, 10 + e.width(), 10 + e.height()), 0);
    EXPECT_GT(LitIn(img, 10, 10 + e.height(), 10 + e.width(), 10 + 2 * e.height()), 0);

    QImage clipped = Surface(100, 100);
    {
        fw::DC dc(&clipped);
        dc.SetBkMode(fw::Transparent);
        // A rectangle 4 pixels wide cuts the text off.
        DrawAnnotationText(dc, *item, fw::Rect(10, 10, 14, 10 + e.height()));
    }
    EXPECT_GT(LitIn(clipped, 10, 10, 14, 10 + e.height()), 0);
    // Nothing outside the rectangle is lit.
    EXPECT_EQ(LitIn(clipped, 0, 0, 100, 100), LitIn(clipped, 10, 10, 14, 10 + e.height()));
}

// ---- merge ----

// A 32-bit DIB whose pixel (x, y from the top) holds B = x, G = y, R = 7 and a fourth byte 0x5A.
std::unique_ptr<MCBitmap> Patterned(int bits, int w, int h)
{
    unsigned char* d = bits == 32 ? MCBitmap::CreateDib32(w, h) : MCBitmap::CreateDib24(w, h);
    auto bmp = std::make_unique<MCBitmap>(d);
    const int n = bits / 8;
    // Rows are padded to the stride.
    const uint32_t stride = MCBitmap::GetDibStride(d);
    for (int y = 0; y < h; ++y) {
        // DIB rows are stored bottom-up, so image row y lives at stored row h - 1 - y.
        unsigned char* row = bmp->GetBits() + uint64_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            row[x * n] = uint8_t(x);
            row[x * n + 1] = uint8_t(y);
            row[x * n + 2] = 7;
            // Only the 32-bit layout has the fourth byte.
            if (n == 4)
                row[x * n + 3] = 0x5A;
        }
    }
    return bmp;
}

std::vector<unsigned char> Bytes(const MCBitmap& b)
{
    // Copies the whole DIB, header included, so comparisons catch any change to either part.
    return std::vector<unsigned char>(b.GetDib(), b.GetDib() + b.GetSize());
}

TEST_F(OverlayDrawing, MergeCopiesNonBlackPixelsRowsFromTheTopAndKeepsTheFourthByte)
{
    for (QImage::Format f :
         {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(int(f));
        auto bmp = Patterned(32, 5, 4);
        const std::vector<unsigned char> before = Bytes(*bmp);
        QImage overlay(5, 4, f);
        overlay.fill(Qt::black);
        // Top row, fourth column; every other overlay pixel is black and must not be copied.
        overlay.setPixel(3, 0, qRgb(200, 100, 50));
        MergeOverlayBitmap(*bmp, overlay);
        const uint32_t stride = MCBitmap::GetDibStride(bmp->GetDib());
        const unsigned char* p = bmp->GetBits() + 3 * stride + 3 * 4;  // top row is the last one stored
        // Stored in blue, green, red order.
        EXPECT_EQ(p[0], 50);
        EXPECT_EQ(p[1], 100);
        EXPECT_EQ(p[2], 200);
        // The fourth byte is kept, not overwritten.
        EXPECT_EQ(p[3], 0x5A);
        // Everything else as it was.
        std::vector<unsigned char> after = Bytes(*bmp);
        const size_t at = size_t(p - bmp->GetDib());
        // Puts back the three changed bytes, so the comparison covers every other byte.
        std::copy(before.begin() + long(at), before.begin() + long(at) + 3, after.begin() + long(at));
        EXPECT_EQ(after, before);
    }
}

TEST_F(OverlayDrawing, MergeLeavesTheBitmapAloneForBlackOtherSizesOtherDepths)
{
    QImage black(5, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(5, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    struct Case {
        const char* what;
        int bits;
        QImage overlay;
    };
    // Overlays at depths other than 32 and 24 bits, which the merge must ignore.
    QImage indexed = white.convertToFormat(QImage::Format_Indexed8);
    QImage rgb16 = white.convertToFormat(QImage::Format_RGB16);
    const std::vector<Case> cases{
        {"black overlay", 32, black},  {"other size", 32, white.copy(0, 0, 4, 4)},
        {"24-bit bitmap", 24, white},  {"8-bit overlay", 32, indexed},
        {"16-bit overlay", 32, rgb16}, {"null overlay", 32, QImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bmp = Patterned(c.bits, 5, 4);
        const std::vector<unsigned char> before = Bytes(*bmp);
        MergeOverlayBitmap(*bmp, c.overlay);
        EXPECT_EQ(Bytes(*bmp), before);
    }
    // A bitmap with no DIB at all.
    MCBitmap empty(static_cast<unsigned char*>(nullptr));
    MergeOverlayBitmap(empty, white);  // no pixels: nothing to do, nothing read
    EXPECT_EQ(empty.GetSize(), 0u);
}

}  // namespace
