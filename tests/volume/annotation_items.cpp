// Annotation items: defaults from the options, hit tests, moving, label size and angle, text
// extent, copies.

#include "volume/annotation.h"
#include "volume/annotation_list.h"

#include "dicom/dicom_tag.h"
#include "framework/dc.h"
#include "options_scope.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

class AnnotationItems : public ::testing::Test {
protected:
    OptionsScope options;
};

TEST_F(AnnotationItems, DistanceIsHitAtItsEndThenThroughTheBandAfterAMove)
{
    MCAnnotationList list;
    list.SetImageSize(200, 100);
    MCAnnotation* d = list.AddDistance({10, 10}, {110, 10});
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_strText, QStringLiteral("100.00"));
    const int band = int(d->GetTextExtent().height() * 1.2);
    ASSERT_GE(band, 8);  // built from the label, not from a text height of 0

    EXPECT_TRUE(d->HitTest({108, 12}));  // the end (110, 10) is within 3
    EXPECT_TRUE(d->HitTest({60, 13}));   // along the segment, inside the band
    EXPECT_FALSE(d->HitTest({60, 10 + band}));

    ASSERT_TRUE(d->Offset(5, 0));
    // Now both ends lie more than 3 away: only the band can take the point.
    EXPECT_GT(std::abs(108 - (110 + 5)), 3);
    EXPECT_TRUE(d->HitTest({108, 12}));
    EXPECT_EQ(list.ItemAt({108, 12}), d);
    EXPECT_FALSE(d->HitTest({11, 10}));  // left of the shifted start, outside the shifted band
}

TEST_F(AnnotationItems, AngleIsHitAtItsUnshiftedVertexAndItsLabelOnlyWhereMoved)
{
    MCAnnotationList list;
    list.SetImageSize(300, 300);
    MCAnnotation* a = list.AddAngle({150, 150}, {200, 150}, {150, 100});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_strText, QStringLiteral("90.00\u00B0"));
    const QSize e = a->GetTextExtent();
    EXPECT_EQ(a->m_rcText, (MCRect{0, 0, e.width(), e.height()}));

    ASSERT_TRUE(a->Offset(20, 30));
    EXPECT_TRUE(a->HitTest({150, 150}));   // vertex, without the offset
    EXPECT_TRUE(a->HitTest({202, 148}));   // second point, without the offset
    EXPECT_FALSE(a->HitTest({170, 180}));  // the vertex shifted by the offset is not the item
    EXPECT_TRUE(a->HitTest({21, 31}));     // the label at the shifted box
    EXPECT_FALSE(a->HitTest({1, 1}));      // not at the unshifted box
}

TEST_F(AnnotationItems, OffsetStaysOnTheImage)
{
    struct Case {
        int dx, dy;
        bool accepted;
    };
    // A distance from (10, 10) to (110, 10) on an image 200 x 100.
    const Case cases[] = {
        {89, 0, true},                                   // end at x = 199
        {90, 0, false},                                  // end at x = width
        {-10, 0, true},                                  // start at x = 0
        {-11, 0, false},                                 // start at x = -1
        {0, 89, true},   {0, 90, false}, {0, 0, false},  // no step is no move
    };
    for (const Case& c : cases) {
        MCAnnotationList list;
        list.SetImageSize(200, 100);
        MCAnnotation* d = list.AddDistance({10, 10}, {110, 10});
        EXPECT_EQ(d->Offset(c.dx, c.dy), c.accepted) << c.dx << "," << c.dy;
        EXPECT_EQ(d->m_ptOffset, c.accepted ? MCPoint(c.dx, c.dy) : MCPoint(0, 0));
    }
    // A text item is held by its box: right + offset must stay below the width.
    MCAnnotation t(MCAnnotation::Text);
    t.m_nImageWidth = 100;
    t.m_nImageHeight = 50;
    t.m_rcText = {0, 0, 40, 10};
    EXPECT_FALSE(t.Offset(60, 0));
    EXPECT_TRUE(t.Offset(59, 39));
    EXPECT_EQ(t.m_ptOffset, MCPoint(59, 39));
}

TEST_F(AnnotationItems, UpdateFontSizeFollowsTheImageWidth)
{
    struct Case {
        int type, factor, width, expected;
    };
    const Case cases[] = {
        {1, 40, 40, 2},     // x = 1 lies in the pair (1, 2)
        {1, 40, 20, 10},    // x = 0.5 matches no pair: unchanged
        {1, 40, 80, 2},     // x = 2: the first pair that holds it
        {1, 40, 200, 6},    // x = 5 in (4, 6)
        {1, 40, 4000, 96},  // limited to 96
        {1, 0, 400, 15},    // factor 0: "AnnoHeight"
        {0, 40, 400, 15},   // size from the font: "AnnoHeight"
    };
    for (const Case& c : cases) {
        options->m_nFontSizeType = c.type;
        options->m_nFontSizeFactor = c.factor;
        options->m_AnnoFont.lfHeight = 15;
        MCAnnotation a(MCAnnotation::Text);
        ASSERT_EQ(a.m_nLabelSize, 10);
        a.m_nImageWidth = c.width;
        a.UpdateFontSize();
        EXPECT_EQ(a.m_nLabelSize, c.expected) << c.type << " " << c.factor << " " << c.width;
    }
}

TEST_F(AnnotationItems, LabelAngleNeverReadsUpsideDown)
{
    struct Case {
        MCPoint p0, p1;
        double expected;
    };
    const Case cases[] = {
        {{10, 50}, {100, 20}, 18.43494882292201},   // left to right, rising
        {{100, 50}, {10, 20}, -18.43494882292201},  // right to left: taken from the end back
        {{100, 20}, {10, 50}, 18.43494882292201},   // right to left, falling
        {{50, 10}, {50, 90}, -90.0},                // straight down stays -90
        {{50, 90}, {50, 10}, 90.0},
        {{90, 50}, {10, 50}, 0.0},  // 180 folds to 0
    };
    for (const Case& c : cases) {
        MCAnnotation d(MCAnnotation::Distance);
        d.SetPoint(0, c.p0);
        d.SetPoint(1, c.p1);
        ASSERT_TRUE(d.m_pFont);
        EXPECT_NEAR(d.m_pFont->angle, c.expected, 1e-9);
        EXPECT_GE(d.m_pFont->angle, -90.0);
        EXPECT_LE(d.m_pFont->angle, 90.0);
    }
}

TEST_F(AnnotationItems, NewItemsTakeTheOptionsColoursInItsByteOrder)
{
    options->m_crAnnoColor = fw::rgb(255, 0, 0);
    options->m_crDistColor = fw::rgb(0, 0, 255);
    options->m_crAngleColor = fw::rgb(0, 128, 0);
    options->m_nLineWidth = 2;
    options->m_MeasFont.lfFaceName = QStringLiteral("Liberation Sans");

    const MCAnnotation text(MCAnnotation::Text), arrow(MCAnnotation::Arrow), dist(MCAnnotation::Distance),
        angle(MCAnnotation::Angle);
    EXPECT_EQ(text.m_Color, (MCColorBytes{0, 0, 255, 0}));  // red stays red
    EXPECT_EQ(ColorRefFromColorBytes(text.m_Color), fw::rgb(255, 0, 0));
    EXPECT_EQ(arrow.m_Color, text.m_Color);
    EXPECT_EQ(dist.m_Color, (MCColorBytes{255, 0, 0, 0}));
    EXPECT_EQ(angle.m_Color, (MCColorBytes{0, 128, 0, 0}));

    EXPECT_EQ(arrow.GetPointCount(), 2);
    EXPECT_EQ(arrow.m_nLineWidth, 3);
    EXPECT_FALSE(arrow.m_pFont);
    EXPECT_EQ(arrow.m_nLabelSize, 0);
    EXPECT_EQ(dist.m_nLineWidth, 2);
    EXPECT_EQ(angle.GetPointCount(), 3);
    EXPECT_EQ(text.GetPointCount(), 0);
    EXPECT_EQ(text.m_nLineWidth, 0);
    ASSERT_TRUE(dist.m_pFont);
    EXPECT_EQ(dist.m_pFont->faceName, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(dist.m_pFont->weight, 400);
    EXPECT_EQ(dist.m_nLabelSize, 10);
    EXPECT_FALSE(text.m_strText.has_value());
}

TEST_F(AnnotationItems, TextExtentIsThatOfTheDrawingFont)
{
    MCAnnotation a(MCAnnotation::Text);
    EXPECT_EQ(a.GetTextExtent(), QSize(0, 0));  // no text
    a.SetText(QStringLiteral("12.50 mm"));
    a.m_pFont->faceName = QStringLiteral("Liberation Sans");
    a.m_pFont->italic = 1;
    a.m_pFont->weight = 800;
    for (int size : {10, 24, 48}) {
        a.m_nLabelSize = size;
        fw::LogFont lf;
        lf.faceName = QStringLiteral("Liberation Sans");
        lf.height = -size;
        lf.weight = 800;
        lf.italic = true;
        const QFontMetrics fm(fw::makeFont(lf));
        EXPECT_EQ(a.GetTextExtent(), QSize(fm.horizontalAdvance(QStringLiteral("12.50 mm")), fm.height()));
    }
    a.m_nLabelSize = 10;
    const QSize small = a.GetTextExtent();
    a.m_nLabelSize = 40;
    EXPECT_GT(a.GetTextExtent().height(), small.height());
    // An empty text has a height but no width; an arrow measures nothing.
    a.SetText(QString());
    EXPECT_EQ(a.GetTextExtent().width(), 0);
    EXPECT_GT(a.GetTextExtent().height(), 0);
    MCAnnotation arrow(MCAnnotation::Arrow);
    arrow.m_strText = QStringLiteral("x");
    EXPECT_EQ(arrow.GetTextExtent(), QSize(0, 0));
}

TEST_F(AnnotationItems, CopiesKeepIdsAndEveryDistinction)
{
    MCAnnotation a(MCAnnotation::Distance);
    MCAnnotation b(MCAnnotation::Distance);
    EXPECT_GT(b.m_nId, a.m_nId);
    a.SetPoint(0, {1, 2});
    a.SetPoint(1, {30, 2});
    a.m_strText = QString("");  // empty text, not no text
    CDicomTag name(0x0010, 0x0010);
    ASSERT_TRUE(name.SetValue("Doe^John", 8));
    a.LinkHeaderTag(name);

    const MCAnnotation copy(&a);
    EXPECT_EQ(copy.m_nId, a.m_nId);
    EXPECT_EQ(copy.m_Points, a.m_Points);
    ASSERT_TRUE(copy.m_strText.has_value());
    EXPECT_TRUE(copy.m_strText->isEmpty());
    ASSERT_TRUE(copy.m_pFont);
    EXPECT_NE(copy.m_pFont.get(), a.m_pFont.get());
    EXPECT_EQ(*copy.m_pFont, *a.m_pFont);
    ASSERT_TRUE(copy.m_pHeaderTag);
    EXPECT_TRUE(copy.m_bHeaderLinked);
    EXPECT_EQ(copy.m_pHeaderTag->GetKey(), name.GetKey());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(copy.m_pHeaderTag->GetBytes()), 8), "Doe^John");

    // Assign copies everything but the id.
    b.Assign(a);
    EXPECT_NE(b.m_nId, a.m_nId);
    EXPECT_EQ(b.m_Points, a.m_Points);
    EXPECT_TRUE(b.m_bHeaderLinked && b.m_pHeaderTag);
    b.Assign(b);  // to itself: unchanged
    EXPECT_EQ(b.m_Points, a.m_Points);

    // Free keeps only the id; a null source makes an empty item.
    const int32_t id = b.m_nId;
    b.Free();
    EXPECT_EQ(b.m_nId, id);
    EXPECT_EQ(b.m_nType, 0);
    EXPECT_FALSE(b.m_pFont || b.m_strText || b.m_pHeaderTag);
    EXPECT_EQ(b.GetPointCount(), 0);
    const MCAnnotation empty(static_cast<const MCAnnotation*>(nullptr));
    EXPECT_EQ(empty.m_nId, 0);
    EXPECT_EQ(empty.m_nType, 0);
}

TEST_F(AnnotationItems, SetFontAndSetTextKeepTheirRules)
{
    MCAnnotation a(MCAnnotation::Text);
    a.m_nLabelSize = 33;
    a.SetFont(QString(QStringLiteral("Face") + QChar(0) + QStringLiteral("tail")), 12.5, 65280);
    EXPECT_EQ(a.m_pFont->faceName, QStringLiteral("Face"));
    EXPECT_EQ(a.m_pFont->angle, 12.5);
    EXPECT_EQ(a.m_pFont->weight, 400);
    EXPECT_EQ(a.m_nLabelSize, 10);
    EXPECT_EQ(a.m_Color, (MCColorBytes{0, 255, 0, 0}));
    a.SetFont(QString(300, QChar('a')), 0, 0);
    EXPECT_EQ(a.m_pFont->faceName.size(), 255);

    a.SetText(QStringLiteral("one"));
    a.SetText(std::nullopt);  // no text: unchanged
    EXPECT_EQ(a.m_strText, QStringLiteral("one"));
}

}  // namespace
