// A frame rendered for export and print: the copy, the toggles, each drawer's pixels at computed
// points, the label font, and the corner texts.

#include "views/frame_overlays.h"

#include "dicom/dicom_header.h"
#include "dicom/support/data_sets.h"
#include "framework/numeric.h"
#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"
#include "views/frame_drawing.h"
#include "volume/curve_geometry.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using fw::rnd;

// A pixel counts as lit when any colour channel is nonzero; coordinates outside the image count as
// unlit, so probes near the edges need no range checks.
bool Lit(const QImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return false;
    // QImage::pixel returns ARGB and Format_RGB32 reads back with alpha 0xFF, so the mask drops
    // alpha; without it even black pixels would count as lit.
    return (img.pixel(x, y) & 0x00FFFFFFu) != 0;
}

// Counts lit pixels in the half-open box [x0, x1) x [y0, y1).
int LitIn(const QImage& img, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += Lit(img, x, y);
    return n;
}

QImage Black(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// An annotation of the given kind and points, moved by offset, with a 14-pixel label and a
// normal-weight font.
std::unique_ptr<MCAnnotation> Item(int type, std::vector<MCPoint> points, MCPoint offset = {})
{
    auto item = std::make_unique<MCAnnotation>(nullptr);
    item->m_nType = type;
    item->m_Points = std::move(points);
    item->m_ptOffset = offset;
    item->m_nLabelSize = 14;
    item->m_nLineWidth = 5;          // not used by the rendering
    item->m_Color = {255, 0, 0, 0};  // blue
    item->m_pFont = std::make_unique<MCAnnotationFont>();
    item->m_pFont->faceName = QStringLiteral("Arial");
    item->m_pFont->weight = 400;
    return item;
}

using Items = std::vector<std::unique_ptr<MCAnnotation>>;

// Paints through f onto a fresh black canvas and ends the painter before returning, so the
// returned image holds the finished drawing.
template <class F>
QImage Draw(int w, int h, F&& f)
{
    QImage img = Black(w, h);
    QPainter g(&img);
    f(g);
    g.end();
    return img;
}

class FrameOverlays : public ::testing::Test {
protected:
    void SetUp() override { fwtest::app(); }
};

TEST_F(FrameOverlays, LabelFontFollowsTheItemsRecord)
{
    auto item = Item(MCAnnotation::Text, {});
    item->m_nLabelSize = 23;
    item->m_pFont->faceName = QStringLiteral("NoSuchFaceAnywhere");
    item->m_pFont->weight = 800;
    item->m_pFont->italic = 1;
    // The font comes from the item's record: label size as pixel size, weight 800 as Bold, a
    // nonzero italic field as italic; QFontInfo shows that an unknown face resolves to another
    // family.
    const QFont f = RenderLabelFont(*item);
    const QFontInfo info(f);
    EXPECT_EQ(f.pixelSize(), 23);
    EXPECT_NE(info.family(), QStringLiteral("NoSuchFaceAnywhere"));
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_FALSE(f.underline());
    item->m_pFont->weight = 400;
    EXPECT_EQ(RenderLabelFont(*item).weight(), QFont::Normal);
    EXPECT_TRUE(HasRenderLabel(*item));
    item->m_nLabelSize = 0;
    EXPECT_FALSE(HasRenderLabel(*item));
}

TEST_F(FrameOverlays, TextsAtTheMoveOffsetUnclippedAndNoneBelowLabelSizeOne)
{
    Items items;
    items.push_back(Item(MCAnnotation::Text, {}, {30, 40}));
    items.back()->m_strText = QStringLiteral("Mesial\nDistal");
    items.push_back(nullptr);
    items.push_back(Item(MCAnnotation::Text, {}, {10, 10}));  // no text: skipped
    const QFontMetricsF fm(RenderLabelFont(*items[0]));
    // Measured in the item's label font: w is the width of the first line and h the line height,
    // so the lines stack at y 40 and y 40 + h.
    const int w = rnd(fm.horizontalAdvance(QStringLiteral("Mesial"))), h = rnd(fm.height());
    const QImage img = Draw(200, 120, [&](QPainter& g) { RenderTexts(g, items); });
    const int first = LitIn(img, 30, 40, 30 + w + 1, 40 + h);
    const int second = LitIn(img, 30, 40 + h, 30 + w + 1, 40 + 2 * h);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    // Every lit pixel lies in the two line boxes, so the textless item at (10, 10) draws nothing.
    EXPECT_EQ(LitIn(img, 0, 0, 200, 120), first + second);

    items[0]->m_nLabelSize = 0;
    EXPECT_EQ(Draw(200, 120, [&](QPainter& g) { RenderTexts(g, items); }), Black(200, 120));
}

TEST_F(FrameOverlays, ArrowAtItsMovedPlaceWithItsHeadFourteenLong)
{
    Items items;
    // Points (20, 50) to (100, 50) moved by (30, 10) are drawn from (50, 60) to (130, 60), so
    // (100, 60) lies on the shaft.
    items.push_back(Item(MCAnnotation::Arrow, {{20, 50}, {100, 50}}, {30, 10}));
    items.push_back(Item(MCAnnotation::Arrow, {{40, 100}, {40, 100}}));  // equal points: head to the right
    items.push_back(Item(MCAnnotation::Distance, {{0, 0}, {0, 0}}));     // another kind: not an arrow
    const QImage img = Draw(200, 140, [&](QPainter& g) { RenderArrows(g, items); });
    EXPECT_EQ(img.pixel(100, 60), qRgb(0, 0, 255));
    EXPECT_TRUE(Lit(img, 100, 58) && Lit(img, 100, 61));  // four wide
    EXPECT_FALSE(Lit(img, 100, 64));
    EXPECT_TRUE(Lit(img, 62, 53));   // the head at the moved tip (50, 60)
    EXPECT_FALSE(Lit(img, 47, 60));  // nothing before the tip
    EXPECT_FALSE(Lit(img, 25, 50));  // nothing at the unmoved place
    // With equal points the head opens rightward from (40, 100): points 13 across and 7 up or down
    // lie on its sides, while 16 across lies past its 14-pixel length.
    EXPECT_TRUE(Lit(img, 40 + 13, 100 - 7));
    EXPECT_TRUE(Lit(img, 40 + 13, 100 + 7));
    EXPECT_FALSE(Lit(img, 40 + 16, 100));
    EXPECT_FALSE(Lit(img, 1, 1));
}

TEST_F(FrameOverlays, DistanceReadsLeftToRightWhicheverWayItWasDrawn)
{
    const MCPixelSpacing spacing = MCPixelSpacing::FromRowColumn(0.5, 0.25);
    Items forward, backward;
    forward.push_back(Item(MCAnnotation::Distance, {{20, 80}, {220, 60}}, {5, 5}));
    backward.push_back(Item(MCAnnotation::Distance, {{220, 60}, {20, 80}}, {5, 5}));
    const QImage a = Draw(260, 140, [&](QPainter& g) { RenderDistances(g, forward, spacing); });
    const QImage b = Draw(260, 140, [&](QPainter& g) { RenderDistances(g, backward, spacing); });
    // Both orders give the same pixels, so the ends are put in left-to-right order before drawing.
    EXPECT_EQ(a, b);
    // End rectangles 7 wide from -3: 8 pixels a side, whatever the item's line width.
    EXPECT_TRUE(Lit(a, 25 - 3, 85 - 3));
    EXPECT_TRUE(Lit(a, 25 + 4, 85 + 4));
    EXPECT_FALSE(Lit(a, 25 + 5, 85 + 5));
    // One step inside the lit corner is unlit: the end rectangles are outlines, not filled.
    EXPECT_FALSE(Lit(a, 25 - 2, 85 - 2));
}

TEST_F(FrameOverlays, HorizontalDistanceHasItsLabelInTheGap)
{
    Items items;
    items.push_back(Item(MCAnnotation::Distance, {{20, 60}, {220, 60}}));
    // With the default spacing a 200-pixel line reads 200.00mm, and the label carries a blank on
    // each side.
    const QString label = QStringLiteral(" 200.00mm ");
    const QFontMetricsF fm(RenderLabelFont(*items[0]));
    const int w = rnd(fm.horizontalAdvance(label)), h = rnd(fm.height());
    const QImage img = Draw(260, 120, [&](QPainter& g) { RenderDistances(g, items, MCPixelSpacing{}); });
    // The label's width is cut out of the line, centred: if w were 100, the gap would be 50 at
    // each end, so the line would stop at x 70 and resume at 170.
    const int gap = (200 - w) / 2;
    const int g1 = 20 + gap, g2 = 220 - gap;
    // The line reaches to within two pixels of each gap edge, and the label's blanks keep the
    // pixel just inside the gap unlit.
    EXPECT_TRUE(Lit(img, g1 - 2, 60));
    EXPECT_FALSE(Lit(img, g1 + 1, 60));  // leading blank of the label
    EXPECT_TRUE(Lit(img, g2 + 1, 60));
    EXPECT_FALSE(Lit(img, g2 - 2, 60));  // trailing blank
    // The label box is centred on the line: its top is half a line height above y 60.
    const int top = 60 - rnd(h * 0.5);
    const int inLabel = LitIn(img, g1, top, g2, top + h);
    EXPECT_GT(inLabel, 0);
    // Within the gap's columns every lit pixel is inside the label box, so the line does not run
    // under the label.
    EXPECT_EQ(LitIn(img, g1, 0, g2, 120), inLabel);

    items[0]->m_nLabelSize = 0;  // no label: the line whole, nothing else
    const QImage bare = Draw(260, 120, [&](QPainter& g) { RenderDistances(g, items, MCPixelSpacing{}); });
    EXPECT_TRUE(Lit(bare, 120, 60));
    // Between x 30 and 210 everything lit is on row 60: a one-pixel line, with the end rectangles
    // outside those columns.
    EXPECT_EQ(LitIn(bare, 30, 0, 210, 120), LitIn(bare, 30, 60, 210, 61));
}

TEST_F(FrameOverlays, AngleArcThroughZeroAndNoneForCoincidingRadialPoints)
{
    const int vx = 100, vy = 100;
    // A point 60 pixels from the vertex at the given angle; y is subtracted because image rows
    // grow downward.
    auto leg = [&](double deg) {
        const double r = deg * M_PI / 180;
        return MCPoint(vx + rnd(60 * std::cos(r)), vy - rnd(60 * std::sin(r)));
    };
    Items items;
    // Legs at 10 and 350 degrees are 20 degrees apart across 0, and the text is moved to (10,
    // 180).
    items.push_back(Item(MCAnnotation::Angle, {{vx, vy}, leg(10), leg(350)}, {10, 180}));
    items[0]->m_strText = QStringLiteral("20.00");
    const QImage img = Draw(220, 220, [&](QPainter& g) { RenderAngles(g, items); });
    EXPECT_GT(LitIn(img, vx + 28, vy, vx + 32, vy + 1), 0);  // the arc crosses 0 degrees
    EXPECT_EQ(LitIn(img, 0, 0, vx + 20, vy - 5), 0);         // not the long way round
    EXPECT_EQ(LitIn(img, 0, vy + 5, vx + 20, 175), 0);
    EXPECT_GT(LitIn(img, 10, 180, 60, 200), 0);  // the text at the move offset

    Items straight;
    // The two radial points lie one pixel apart, 90 pixels out on the same side of the vertex.
    straight.push_back(Item(MCAnnotation::Angle, {{vx, vy}, {vx + 90, vy}, {vx + 90, vy + 1}}));
    const QImage none = Draw(220, 220, [&](QPainter& g) { RenderAngles(g, straight); });
    // Lit pixels left of x 120, minus those in the three rows around the legs, must be none: no
    // arc is drawn.
    EXPECT_EQ(LitIn(none, 0, 0, vx + 20, 220) - LitIn(none, vx, vy - 1, vx + 20, vy + 2), 0);
}

TEST_F(FrameOverlays, CurvesFollowCircleAndSegmentsAndParaxialsOfTheCurrentCurve)
{
    MCCurve curve;
    // A circle of radius 40 about (120, 100), within 199 x 199 bounds, as the first segment.
    ASSERT_TRUE(curve.SetFirstSegment(*MCLine::MakeCircle({120, 100}, 40, 199, 199)));
    ASSERT_TRUE(curve.AddPoint({20, 60}));  // a straight segment from the circle's top point
    ASSERT_TRUE(curve.m_Paraxials.AddLine({50, 5}, {50, 35}));
    MCCurveArray curves;
    ASSERT_TRUE(curves.AddCopy(&curve));
    const MCLine* circle = curves.GetAt(0)->GetSegment(0);
    ASSERT_EQ(circle->m_nKind, MCLine::Circle);
    ASSERT_GE(circle->GetPathCount(), 100u);

    const QImage img = Draw(200, 200, [&](QPainter& g) {
        RenderCurves(g, curves);
        RenderParaxialLines(g, curves);
    });
    const QRgb curveColor = qRgb(255, 64, 255), paraxialColor = qRgb(255, 128, 0);
    EXPECT_EQ(img.pixel(70, 60), curveColor);  // on the straight segment
    EXPECT_EQ(img.pixel(50, 30), paraxialColor);
    for (const MCPoint& p : circle->Path())
        ASSERT_EQ(img.pixel(p.x, p.y), curveColor) << p.x << "," << p.y;
    EXPECT_FALSE(Lit(img, 120, 80));  // between the circle's end points (centre and top): no chord

    // With no current curve, RenderParaxialLines draws nothing: paraxials are drawn for the
    // current curve.
    curves.SetCurrentIndex(-1);
    const QImage noCurrent = Draw(200, 200, [&](QPainter& g) { RenderParaxialLines(g, curves); });
    EXPECT_EQ(noCurrent, Black(200, 200));
}

std::unique_ptr<CDicomHeader> Header()
{
    auto h = std::make_unique<CDicomHeader>();
    h->AppendTag(kt::Tag(0x0008, 0x0060, "CS", "CT"));
    h->AppendTag(kt::Tag(0x0010, 0x0010, "PN", "Doe^Jane"));
    h->AppendTag(kt::Tag(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0 "));
    h->Fill(h->GetTags());
    return h;
}

TEST_F(FrameOverlays, FrameRenderingCopiesDrawsWhatTheTogglesSayAndLeavesTheSourceAlone)
{
    QImage frame(240, 200, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qRgb(x / 2, y / 2, 40));
    const QImage original = frame.copy();

    EXPECT_EQ(RenderFrameImage({}), nullptr);
    MCFrameRenderSources none;
    QImage empty;
    none.frameBitmap = &empty;
    EXPECT_EQ(RenderFrameImage(none), nullptr);

    Items items;
    items.push_back(Item(MCAnnotation::Arrow, {{20, 50}, {100, 50}}, {30, 10}));
    items.push_back(Item(MCAnnotation::Distance, {{20, 150}, {200, 150}}));
    MCCurve curve;
    ASSERT_TRUE(curve.Start({10, 190}, {200, 190}));
    MCCurveArray curves;
    ASSERT_TRUE(curves.AddCopy(&curve));
    const auto header = Header();

    MCFrameRenderSources s;
    s.frameBitmap = &frame;
    s.frameIndex = 0;
    s.header = header.get();
    s.windowCentre = 40;
    s.windowWidth = 400;
    s.annotations = items;
    s.curves = &curves;
    // Every toggle off: the frame as it is.
    auto plain = RenderFrameImage(s);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->format(), QImage::Format_RGB32);
    EXPECT_EQ(*plain, original);

    s.showTextsAndArrows = true;
    // Texts and arrows on: the arrow's shaft at (100, 60) turns blue.
    auto arrows = RenderFrameImage(s);
    EXPECT_EQ(arrows->pixel(100, 60), qRgb(0, 0, 255));
    EXPECT_EQ(arrows->pixel(100, 150), original.pixel(100, 150));  // measurements still off
    EXPECT_EQ(frame, original);                                    // the cached picture untouched

    s.showMeasurements = true;
    s.showCurves = true;
    auto all = RenderFrameImage(s);
    // Measurements on: the distance at row 150 is drawn; curves on: the curve at row 190 is drawn.
    EXPECT_EQ(all->pixel(30, 150), qRgb(0, 0, 255));
    EXPECT_EQ(all->pixel(100, 190), qRgb(255, 64, 255));

    // Corner texts: the same as drawing them over the copy at the image's own size.
    s.showAnnotations = true;
    auto texts = RenderFrameImage(s);
    QImage manual = original.copy();
    {
        QPainter g(&manual);
        // Corner texts go first, at frame 0 over a 240 x 200 destination at zoom 1, and later
        // layers paint over earlier ones, so the call order matters for the compared pixels.
        DrawImageTexts(&g, 0, header.get(), 40, 400, 0, 0, 240, 200, 1.0);
        RenderTexts(g, items);
        RenderArrows(g, items);
        RenderDistances(g, items, MCPixelSpacing{});
        RenderAngles(g, items);
        RenderCurves(g, curves);
        RenderParaxialLines(g, curves);
    }
    EXPECT_EQ(*texts, manual);
    EXPECT_NE(*texts, *all);

    // As a 24-bit bitmap: the same pixels, bottom-up.
    auto bmp = RenderedFrameBitmap(texts.get());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->GetBitCount(), 24);
    EXPECT_EQ(bmp->GetWidth(), 240u);
    // DIB rows run bottom-up, so image row 60 is DIB row 200 - 1 - 60 = 139; each pixel takes 3
    // bytes, so x 100 starts at byte 300 of that row.
    const unsigned char* p =
        bmp->GetBits() + uint64_t(200 - 1 - 60) * MCBitmap::GetDibStride(bmp->GetDib()) + 100 * 3;
    // The bytes go blue, green, red, so the blue shaft pixel qRgb(0, 0, 255) reads 255, 0, 0.
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(RenderedFrameBitmap(nullptr), nullptr);
    EXPECT_EQ(RenderedFrameBitmap(&empty), nullptr);
}

}  // namespace
