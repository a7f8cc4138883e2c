// Panoramic curves: building and editing segments, paraxials, live paraxials, crossings, copies and
// the curve container.

#include "volume/curve_geometry.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<int> ParaxialIds(const MCCurve& c)
{
    std::vector<int> ids;
    for (int i = 0; i < c.m_Paraxials.GetCount(); ++i)
        ids.push_back(c.m_Paraxials.GetAt(i)->m_nId);
    return ids;
}

std::vector<MCPoint> Ends(const MCCurve& c)
{
    std::vector<MCPoint> ends;
    for (int i = 0; i < c.GetSegmentCount(); ++i) {
        ends.push_back(c.GetSegment(i)->GetStart());
        ends.push_back(c.GetSegment(i)->GetEnd());
    }
    return ends;
}

// A horizontal curve of three segments (0,50)-(29,50), (30,50)-(59,50), (60,50)-(89,50) with one
// paraxial per segment at the first pixel, and one free paraxial (id -1).
void ThreeSegments(MCCurve& c)
{
    EXPECT_TRUE(c.Start({0, 50}, {29, 50}));
    EXPECT_TRUE(c.AddPoint({59, 50}));
    EXPECT_TRUE(c.AddPoint({89, 50}));
    for (int i = 0; i < 3; ++i)
        c.GenerateParaxials(c.GetSegment(i), 100, 100, 100, 10);
    const MCLine free({5, 5}, {5, 20});
    c.m_Paraxials.AddCopy(&free);
}

TEST(CurveGeometry, StartAndAddPoint)
{
    MCCurve c;
    EXPECT_FALSE(c.AddPoint({5, 5}));  // nothing to continue
    EXPECT_FALSE(c.Start({-1, 10}, {10, 10}));
    EXPECT_EQ(c.GetSegmentCount(), 0);
    ASSERT_TRUE(c.Start({0, 10}, {10, 10}));
    ASSERT_TRUE(c.AddPoint({20, 10}));
    EXPECT_EQ(c.GetSegment(1)->GetStart(), MCPoint(11, 10));  // one pixel after the last end
    EXPECT_EQ(c.GetSegment(1)->GetEnd(), MCPoint(20, 10));
    ASSERT_TRUE(c.AddPoint({21, 10}));  // a neighbour: the one-point segment (21,10)-(21,10)
    EXPECT_EQ(c.GetSegment(2)->GetStart(), MCPoint(21, 10));
    EXPECT_EQ(c.GetSegment(2)->GetPathCount(), 1u);
    EXPECT_FALSE(c.AddPoint({30, -1}));
    EXPECT_EQ(c.GetPixelCount(), 11u + 10u + 1u);  // no pixel repeated at the joints
    MCPoint p;
    ASSERT_TRUE(c.GetPixel(11, p));
    EXPECT_EQ(p, MCPoint(11, 10));
    ASSERT_TRUE(c.GetPixel(21, p));
    EXPECT_EQ(p, MCPoint(21, 10));
    EXPECT_FALSE(c.GetPixel(22, p));

    MCCurve d;
    ASSERT_TRUE(d.Start({0, 10}, {10, 10}));
    ASSERT_TRUE(d.AddPoint({11, 10}));
    EXPECT_EQ(d.GetSegment(1)->GetStart(), MCPoint(11, 10));
    EXPECT_EQ(d.GetSegment(1)->GetEnd(), MCPoint(11, 10));
}

TEST(CurveGeometry, GenerateParaxials)
{
    struct Case {
        int step;
        std::vector<int> xs;  // x of each paraxial's centre pixel, in order
    };
    std::vector<int> every(25);
    for (int i = 0; i < 25; ++i)
        every[size_t(i)] = i;
    const Case cases[] = {
        {10, {0, 10, 20}},
        {0, every},  // a step below 1 counts as 1
        {-3, every},
        {25, {0}},
    };
    for (const Case& c : cases) {
        MCCurve curve;
        ASSERT_TRUE(curve.Start({0, 50}, {24, 50}));
        ASSERT_TRUE(curve.AddPoint({40, 50}));
        ASSERT_EQ(curve.GetSegment(0)->GetPathCount(), 25u);
        curve.GenerateParaxials(curve.GetSegment(1), 100, 100, 5, 10);
        curve.GenerateParaxials(curve.GetSegment(0), 100, 100, c.step, 10);
        std::vector<int> xs;
        for (int i = 0; i < curve.m_Paraxials.GetCount(); ++i) {
            const MCLine* p = curve.m_Paraxials.GetAt(i);
            if (p->m_nId != 0)
                continue;
            EXPECT_EQ(p->m_y0, 40);
            EXPECT_EQ(p->m_y1, 60);
            EXPECT_EQ(p->m_x0, p->m_x1);
            xs.push_back(p->m_x0);
        }
        EXPECT_EQ(xs, c.xs) << c.step;
        EXPECT_EQ(curve.m_Paraxials.GetCurrentIndex(), curve.m_Paraxials.GetCount() - 1);
        EXPECT_TRUE(curve.FindSegmentParaxial(curve.GetSegment(1)));
    }
    // Equal end points: none, and the old ones are gone.
    MCCurve dot;
    ASSERT_TRUE(dot.Start({5, 5}, {5, 5}));
    const MCLine old({1, 1}, {1, 9});
    dot.m_Paraxials.AddCopy(&old);
    dot.m_Paraxials.GetAt(0)->m_nId = 0;
    dot.GenerateParaxials(dot.GetSegment(0), 100, 100, 1, 10);
    EXPECT_EQ(dot.m_Paraxials.GetCount(), 0);
    EXPECT_FALSE(dot.FindSegmentParaxial(dot.GetSegment(0)));
    // Near the top border the paraxials are clipped onto it.
    MCCurve top;
    ASSERT_TRUE(top.Start({10, 3}, {30, 3}));
    top.GenerateParaxials(top.GetSegment(0), 100, 100, 10, 8);
    ASSERT_EQ(top.m_Paraxials.GetCount(), 3);
    EXPECT_EQ(top.m_Paraxials.GetAt(0)->GetStart(), MCPoint(10, 0));
    EXPECT_EQ(top.m_Paraxials.GetAt(0)->GetEnd(), MCPoint(10, 11));
}

TEST(CurveGeometry, CircleParaxialsAreRadial)
{
    MCCurve c;
    ASSERT_TRUE(c.SetFirstSegment(*MCLine::MakeCircle({50, 50}, 20, 99, 99)));
    c.GenerateParaxials(c.GetSegment(0), 100, 100, 1000, 5);
    ASSERT_EQ(c.m_Paraxials.GetCount(), 1);
    // At the top point: from outside the circle towards the centre.
    EXPECT_EQ(c.m_Paraxials.GetAt(0)->GetStart(), MCPoint(50, 25));
    EXPECT_EQ(c.m_Paraxials.GetAt(0)->GetEnd(), MCPoint(50, 35));
}

TEST(CurveGeometry, EditsRenumberTheParaxials)
{
    {
        MCCurve c;
        ThreeSegments(c);
        ASSERT_EQ(ParaxialIds(c), (std::vector<int>{0, 1, 2, -1}));
        c.InsertPoint(c.GetSegment(0));
        EXPECT_EQ(c.GetSegmentCount(), 4);
        EXPECT_EQ(c.GetSegment(0)->GetEnd(), MCPoint(14, 50));
        EXPECT_EQ(c.GetSegment(1)->GetStart(), MCPoint(14, 50));  // the two share M
        EXPECT_EQ(c.GetSegment(1)->GetEnd(), MCPoint(29, 50));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{2, 3, -1}));
    }
    {
        MCCurve c;
        ThreeSegments(c);
        c.DeletePoint(c.GetSegment(0), 0);  // start of segment 0: segment 0 goes
        EXPECT_EQ(c.GetSegmentCount(), 2);
        EXPECT_EQ(c.GetSegment(0)->GetStart(), MCPoint(30, 50));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{0, 1, -1}));
    }
    {
        MCCurve c;
        ThreeSegments(c);
        c.DeletePoint(c.GetSegment(1), 0);  // start of segment 1: segment 0 reaches its end
        EXPECT_EQ(Ends(c), (std::vector<MCPoint>{{0, 50}, {59, 50}, {60, 50}, {89, 50}}));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{1, -1}));
    }
    {
        MCCurve c;
        ThreeSegments(c);
        c.DeletePoint(c.GetSegment(0), 1);  // end of segment 0: it takes segment 1's end
        EXPECT_EQ(Ends(c), (std::vector<MCPoint>{{0, 50}, {59, 50}, {60, 50}, {89, 50}}));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{1, -1}));
        c.DeletePoint(c.GetSegment(1), 1);  // end of the last segment: it goes
        EXPECT_EQ(c.GetSegmentCount(), 1);
        c.DeletePoint(c.GetSegment(0), 7);  // neither end: nothing
        EXPECT_EQ(c.GetSegmentCount(), 1);
    }
    {
        MCCurve c;
        ThreeSegments(c);
        c.MovePoint(c.GetSegment(1), 1, {60, 70});
        EXPECT_EQ(Ends(c), (std::vector<MCPoint>{{0, 50}, {29, 50}, {30, 50}, {60, 70}, {60, 70}, {89, 50}}));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{0, -1}));
        c.MovePoint(c.GetSegment(1), 0, {30, 40});
        EXPECT_EQ(c.GetSegment(0)->GetEnd(), MCPoint(30, 40));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{-1}));
    }
    {
        MCCurve c;
        ThreeSegments(c);
        c.RemoveLastSegment();
        EXPECT_EQ(c.GetSegmentCount(), 2);
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{0, 1, -1}));
        c.DeleteSegmentParaxials(c.GetSegment(0));
        EXPECT_EQ(ParaxialIds(c), (std::vector<int>{1, -1}));
        c.m_nOffsetX = 3;
        c.RemoveLastSegment();
        c.RemoveLastSegment();  // the only one: everything goes
        EXPECT_EQ(c.GetSegmentCount(), 0);
        EXPECT_EQ(c.m_Paraxials.GetCount(), 0);
        EXPECT_EQ(c.m_nOffsetX, 0);
    }
    // A segment too short for a midpoint only loses its paraxials.
    MCCurve s;
    ASSERT_TRUE(s.Start({0, 0}, {1, 0}));
    s.GenerateParaxials(s.GetSegment(0), 100, 100, 1, 5);
    ASSERT_EQ(s.m_Paraxials.GetCount(), 1);
    s.InsertPoint(s.GetSegment(0));
    EXPECT_EQ(s.GetSegmentCount(), 1);
    EXPECT_EQ(s.m_Paraxials.GetCount(), 0);
}

TEST(CurveGeometry, ACircleRasterisedStraightBecomesAStraightSegment)
{
    auto circle = MCLine::MakeCircle({50, 50}, 20, 99, 99);
    for (const char* edit : {"move", "insert", "delete"}) {
        MCCurve c;
        ASSERT_TRUE(c.SetFirstSegment(*circle));
        ASSERT_TRUE(c.AddPoint({80, 30}));
        ASSERT_EQ(c.GetSegment(0)->m_nKind, MCLine::Circle);
        const std::string e = edit;
        if (e == "move")
            c.MovePoint(c.GetSegment(1), 0, {60, 20});  // moves the circle's second end too
        else if (e == "insert")
            c.InsertPoint(c.GetSegment(0));
        else
            c.DeletePoint(c.GetSegment(0), 1);
        const MCLine& s = *c.GetSegment(0);
        EXPECT_EQ(s.m_nKind, MCLine::Straight) << e;
        EXPECT_EQ(s.m_nRadius, 0) << e;
        EXPECT_EQ(s.GetPath()[0], s.GetStart()) << e;  // a straight path from its start
        EXPECT_EQ(s.GetPathCount(),
                  uint32_t(std::max(std::abs(s.m_x1 - s.m_x0), std::abs(s.m_y1 - s.m_y0)) + 1))
            << e;
    }
}

TEST(CurveGeometry, FindCrossing)
{
    MCPoint pixel{-7, -7};
    MCCurve empty;
    const MCLine across({15, 0}, {15, 20});
    EXPECT_EQ(empty.FindCrossing(across, pixel), -1);
    EXPECT_EQ(pixel, MCPoint(-7, -7));

    MCCurve c;
    ASSERT_TRUE(c.Start({0, 10}, {9, 10}));
    ASSERT_TRUE(c.AddPoint({19, 10}));
    EXPECT_EQ(c.FindCrossing(across, pixel), 15);
    EXPECT_EQ(pixel, MCPoint(15, 10));
    EXPECT_EQ(c.FindCrossing(MCLine({15, 10}, {15, 10}), pixel), -1);  // one point never meets
    EXPECT_EQ(c.FindCrossing(MCLine({15, -1}, {15, 20}), pixel), -1);  // nor does no path

    struct Case {
        double scale0, scale1;
        int column;
    };
    const Case cases[] = {
        {1.0, 2.0, 10 + 10},  // 10 columns for segment 0, then j = 5 x 2
        {2.0, 2.0, 20 + 10},          {1.5, 1.0, 15 + 5},
        {0.0, 1.0, 10 + 5},  // a scale that is not positive and finite counts as 1.0
        {std::nan(""), 3.0, 10 + 15},
    };
    for (const Case& k : cases) {
        c.GetSegment(0)->m_dHorizontalScale = k.scale0;
        c.GetSegment(1)->m_dHorizontalScale = k.scale1;
        EXPECT_EQ(c.FindCrossing(across, pixel), k.column) << k.scale0 << " " << k.scale1;
        EXPECT_EQ(pixel, MCPoint(15, 10));
    }

    // Two diagonals that share no pixel meet where a curve pixel lies within 1 of both line pixels.
    MCCurve d;
    ASSERT_TRUE(d.Start({0, 0}, {9, 9}));
    EXPECT_EQ(d.FindCrossing(MCLine({0, 9}, {9, 0}), pixel), 4);
    EXPECT_EQ(pixel, MCPoint(4, 4));
    EXPECT_EQ(d.FindCrossing(MCLine({20, 0}, {20, 9}), pixel), -1);
}

TEST(CurveGeometry, LiveParaxials)
{
    MCCurve none;
    MCPoint pixel{-7, -7};
    none.ResetLiveParaxial(100, 100, 10);
    EXPECT_FALSE(none.m_pLiveParaxial);
    EXPECT_FALSE(none.MoveLiveParaxial(pixel, {3, 3}, 100, 100, 10));
    EXPECT_EQ(pixel, MCPoint(-7, -7));
    EXPECT_FALSE(none.m_pLiveParaxial);

    // (0,10) to (3,3): y leads, x stays 0 for the first two pixels. For the point (0,0) the
    // Euclidean nearest pixel is (3,3), but no later pixel is as close in x as (0,9): it wins.
    MCCurve c;
    ASSERT_TRUE(c.Start({0, 10}, {3, 3}));
    ASSERT_TRUE(c.AddPoint({30, 3}));
    ASSERT_TRUE(c.MoveLiveParaxial(pixel, {0, 0}, 100, 100, 5));
    EXPECT_EQ(pixel, MCPoint(0, 9));
    ASSERT_TRUE(c.m_pLiveParaxial);
    EXPECT_EQ(c.m_pLiveParaxial->m_nId, 0);
    // Each pixel no farther in x and y takes over; the id is the chosen pixel's segment.
    ASSERT_TRUE(c.MoveLiveParaxial(pixel, {20, 0}, 100, 100, 5));
    EXPECT_EQ(pixel, MCPoint(20, 3));
    EXPECT_EQ(c.m_pLiveParaxial->m_nId, 1);
    EXPECT_EQ(c.m_pLiveParaxial->GetStart(), MCPoint(20, 0));  // clipped at the top
    EXPECT_EQ(c.m_pLiveParaxial->GetEnd(), MCPoint(20, 8));

    c.ResetLiveParaxial(100, 100, 5);
    ASSERT_TRUE(c.m_pLiveParaxial);
    EXPECT_EQ(c.m_pLiveParaxial->m_nId, 0);
    // Across the first segment's direction (66.8 degrees) at its first pixel, clipped at the left.
    EXPECT_EQ(c.m_pLiveParaxial->GetStart(), MCPoint(0, 10));
    EXPECT_EQ(c.m_pLiveParaxial->GetEnd(), MCPoint(4, 11));

    // The angular one: a line dragged down across a horizontal curve.
    MCCurve h;
    ASSERT_TRUE(h.Start({0, 50}, {40, 50}));
    ASSERT_TRUE(h.AddPoint({99, 50}));
    h.SetAngularLiveParaxial({60, 20}, {60, 60}, 100, 100);
    ASSERT_TRUE(h.m_pAngularLiveParaxial);
    EXPECT_EQ(h.m_pAngularLiveParaxial->GetStart(), MCPoint(60, 60));
    EXPECT_EQ(h.m_pAngularLiveParaxial->GetEnd(), MCPoint(60, 39));  // 21 pixels back along the line
    EXPECT_EQ(h.m_pAngularLiveParaxial->m_nId, 1);
    h.SetAngularLiveParaxial({60, 10}, {60, 20}, 100, 100);  // does not reach the curve
    EXPECT_FALSE(h.m_pAngularLiveParaxial);
}

TEST(CurveGeometry, CopiesRebuildLaterSegments)
{
    MCCurve src;
    ASSERT_TRUE(src.Start({0, 0}, {10, 0}));
    ASSERT_TRUE(src.AddPoint({20, 0}));
    src.MovePoint(src.GetSegment(1), 0, {10, 0});  // the joint is now shared
    ASSERT_EQ(src.GetSegment(1)->GetStart(), MCPoint(10, 0));
    src.AppendSegment(MCLine::MakeCircle({40, 40}, 5, 99, 99));  // as the line file loads a circle
    src.GenerateParaxials(src.GetSegment(0), 100, 100, 5, 3);
    src.m_Annotations.SetImageSize(50, 50);
    src.m_Annotations.AddText(QStringLiteral("panoramic"));
    src.ResetLiveParaxial(100, 100, 5);

    const MCCurve copy(src);
    ASSERT_EQ(copy.GetSegmentCount(), 3);
    EXPECT_EQ(copy.GetSegment(1)->GetStart(), MCPoint(11, 0));  // one pixel after the previous end
    EXPECT_EQ(copy.GetSegment(1)->GetEnd(), MCPoint(20, 0));
    EXPECT_EQ(copy.GetSegment(2)->m_nKind, MCLine::Straight);  // the circle turns straight
    EXPECT_EQ(copy.GetSegment(2)->GetStart(), MCPoint(21, 1));
    EXPECT_EQ(copy.GetSegment(2)->GetEnd(), MCPoint(40, 35));  // to the circle's second end point
    EXPECT_EQ(ParaxialIds(copy), ParaxialIds(src));
    EXPECT_EQ(copy.m_Paraxials.GetAt(0)->GetPathCount(), src.m_Paraxials.GetAt(0)->GetPathCount());
    ASSERT_TRUE(copy.m_pLiveParaxial);
    EXPECT_EQ(copy.m_pLiveParaxial->GetStart(), src.m_pLiveParaxial->GetStart());
    EXPECT_EQ(copy.m_Annotations.GetSnapshotCount(), 0);

    MCCurve target;
    ASSERT_TRUE(target.Start({5, 5}, {9, 9}));
    target.CopyFrom(src);
    EXPECT_EQ(target.GetSegmentCount(), 3);
    EXPECT_FALSE(target.m_pLiveParaxial);  // CopyFrom leaves the live paraxials

    // From a curve without segments: the target keeps its segments and gains the paraxials.
    MCCurve bare;
    const MCLine p({1, 1}, {1, 9});
    bare.m_Paraxials.AddCopy(&p);
    MCCurve kept;
    ASSERT_TRUE(kept.Start({5, 5}, {9, 9}));
    kept.CopyFrom(bare);
    EXPECT_EQ(kept.GetSegmentCount(), 1);
    EXPECT_EQ(kept.m_Paraxials.GetCount(), 1);
}

TEST(CurveGeometry, CurveArray)
{
    MCCurveArray curves;
    EXPECT_FALSE(curves.AddCopy(nullptr));
    MCCurve c;
    ASSERT_TRUE(c.Start({0, 0}, {10, 0}));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(curves.AddCopy(&c));
    EXPECT_EQ(curves.GetCurrentIndex(), 2);
    curves.RemoveAt(2);
    EXPECT_EQ(curves.GetCurrentIndex(), 1);
    curves.SetCurrentIndex(0);
    curves.RemoveAt(0);
    EXPECT_EQ(curves.GetCurrentIndex(), 0);
    EXPECT_EQ(curves.GetCount(), 1);

    // A later segment with an unset end cannot be rebuilt: the copy is refused.
    MCCurve broken;
    ASSERT_TRUE(broken.Start({0, 0}, {10, 0}));
    broken.AppendSegment(std::make_unique<MCLine>(MCPoint(11, 0), MCPoint(-1, 5)));
    EXPECT_FALSE(curves.AddCopy(&broken));
    EXPECT_EQ(curves.GetCount(), 1);
    curves.RemoveAll();
    EXPECT_EQ(curves.GetCurrentIndex(), -1);
    EXPECT_EQ(curves.GetCurrent(), nullptr);
}

}  // namespace
