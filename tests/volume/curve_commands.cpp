// The plain parts of the curve commands: which point a click selects, which segment a hand-drawn
// paraxial belongs to, when each command is enabled and how the navigation steps move.

#include "volume/curve_commands.h"

#include "volume/options_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Three segments (0,50)-(29,50), (30,50)-(59,50), (60,50)-(89,50).
void threeSegments(MCCurve& c)
{
    ASSERT_TRUE(c.Start({0, 50}, {29, 50}));
    ASSERT_TRUE(c.AddPoint({59, 50}));
    ASSERT_TRUE(c.AddPoint({89, 50}));
}

TEST(CurveCommands, SelectedPoint)
{
    MCCurve c;
    threeSegments(c);
    struct Row {
        MCPoint click;
        bool found;
        int segment, which;
    };
    const Row rows[] = {
        {{0, 50}, true, 0, 0},    // the curve's first point
        {{3, 47}, true, 0, 0},    // 3 off on both axes still selects
        {{4, 50}, false, -1, 0},  // 4 off does not
        {{29, 50}, true, 0, 1},   // a joint selects the end of the earlier segment
        {{31, 52}, true, 0, 1},   // also near the later segment's start (30,50)
        {{33, 50}, true, 1, 0},   // only the later start is within 3
        {{59, 53}, true, 1, 1},  {{89, 50}, true, 2, 1}, {{45, 50}, false, -1, 0},  // the middle of a segment
    };
    for (const Row& r : rows) {
        CurvePointHit hit;
        EXPECT_EQ(FindSelectedCurvePoint(c, r.click, hit), r.found) << r.click.x << "," << r.click.y;
        if (r.found) {
            EXPECT_EQ(hit.segment, r.segment) << r.click.x << "," << r.click.y;
            EXPECT_EQ(hit.which, r.which) << r.click.x << "," << r.click.y;
        }
    }
    CurvePointHit hit;
    EXPECT_FALSE(FindSelectedCurvePoint(MCCurve(), {0, 0}, hit));
}

TEST(CurveCommands, HandDrawnParaxialTakesTheSegmentItCrosses)
{
    MCCurve c;
    threeSegments(c);
    EXPECT_EQ(ParaxialSegmentId(c, MCLine({45, 30}, {45, 70})), 1);
    EXPECT_EQ(ParaxialSegmentId(c, MCLine({10, 30}, {10, 70})), 0);
    EXPECT_EQ(ParaxialSegmentId(c, MCLine({80, 70}, {70, 30})), 2);
    EXPECT_EQ(ParaxialSegmentId(c, MCLine({10, 0}, {10, 40})), -1);   // does not reach the curve
    EXPECT_EQ(ParaxialSegmentId(c, MCLine({-1, 30}, {10, 70})), -1);  // no path
    EXPECT_EQ(ParaxialSegmentId(MCCurve(), MCLine({0, 0}, {9, 9})), -1);
}

TEST(CurveCommands, EnablingRules)
{
    MCCurveArray curves;
    MCCurve straight, circleFirst;
    threeSegments(straight);
    straight.GenerateParaxials(straight.GetSegment(0), 100, 100, 10, 5);  // 3 paraxials
    circleFirst.AppendSegment(MCLine::MakeCircle({50, 50}, 10, 99, 99));
    curves.AddCopy(&straight);
    curves.AddCopy(&circleFirst);
    curves.AddCopy(&straight);  // current: index 2, last paraxial current

    CurveCommandState editable;
    editable.hasDocument = true;
    editable.hasImage = true;
    editable.panoramicLineTool = true;
    editable.curves = &curves;

    struct Row {
        const char* name;
        CurveCommandState state;
        std::vector<int> enabled;
    };
    std::vector<Row> rows;
    rows.push_back(
        {"editable, last curve current",
         editable,
         {ID_DELETE_SELECTED_POINT, ID_INSERT_POINT, ID_CONTINUE_PANORAMIC, ID_DUPLICATE_PANORAMIC,
          ID_GENERATE_PARAXIALS, ID_SAVE_MPR_LINES, ID_LOAD_MPR_LINES, ID_PANORAMIC_DELETE,
          ID_PANORAMIC_DELETE_ALL, ID_PANORAMIC_FIRST, ID_PANORAMIC_PREVIOUS, ID_PARAXIAL_DELETE,
          ID_PARAXIAL_DELETE_ALL, ID_PARAXIAL_FIRST, ID_PARAXIAL_PREVIOUS, ID_PARAXIAL_PROPERTIES}});
    CurveCommandState withParaxials = editable;
    withParaxials.segmentHasParaxials = true;
    rows.push_back({"segment with paraxials",
                    withParaxials,
                    {ID_DELETE_SELECTED_POINT, ID_INSERT_POINT, ID_CONTINUE_PANORAMIC, ID_DUPLICATE_PANORAMIC,
                     ID_DELETE_SEGMENT_PARAXIALS, ID_GENERATE_PARAXIALS, ID_SAVE_MPR_LINES, ID_LOAD_MPR_LINES,
                     ID_PANORAMIC_DELETE, ID_PANORAMIC_DELETE_ALL, ID_PANORAMIC_FIRST, ID_PANORAMIC_PREVIOUS,
                     ID_PARAXIAL_DELETE, ID_PARAXIAL_DELETE_ALL, ID_PARAXIAL_FIRST, ID_PARAXIAL_PREVIOUS,
                     ID_PARAXIAL_PROPERTIES}});
    // The edit-lines tool: of the context menu only Duplicate stays.
    CurveCommandState editLines = withParaxials;
    editLines.panoramicLineTool = false;
    rows.push_back(
        {"edit-lines tool",
         editLines,
         {ID_DUPLICATE_PANORAMIC, ID_SAVE_MPR_LINES, ID_LOAD_MPR_LINES, ID_PANORAMIC_DELETE,
          ID_PANORAMIC_DELETE_ALL, ID_PANORAMIC_FIRST, ID_PANORAMIC_PREVIOUS, ID_PARAXIAL_DELETE,
          ID_PARAXIAL_DELETE_ALL, ID_PARAXIAL_FIRST, ID_PARAXIAL_PREVIOUS, ID_PARAXIAL_PROPERTIES}});
    CurveCommandState drawing = editable;
    drawing.drawingCurve = true;
    rows.push_back({"while drawing", drawing, rows[2].enabled});
    CurveCommandState otherPane = editable;
    otherPane.activePane = 2;
    rows.push_back({"panoramic pane active", otherPane, rows[2].enabled});
    CurveCommandState noSeries;
    rows.push_back({"no document", noSeries, {}});
    CurveCommandState noImage = editable;
    noImage.hasImage = false;
    noImage.curves = nullptr;
    rows.push_back({"document without series",
                    noImage,
                    {ID_DELETE_SELECTED_POINT, ID_GENERATE_PARAXIALS, ID_PARAXIAL_PROPERTIES}});
    for (const Row& r : rows) {
        std::vector<int> enabled;
        for (int id = 32860; id <= 32920; ++id)
            if (IsCurveCommandEnabled(id, r.state))
                enabled.push_back(id);
        EXPECT_EQ(enabled, r.enabled) << r.name;
    }

    // The circle-first curve: no Insert, no Continue; the first of three: Next and Last, no Previous.
    curves.SetCurrentIndex(1);
    EXPECT_FALSE(IsCurveCommandEnabled(ID_INSERT_POINT, editable));
    EXPECT_FALSE(IsCurveCommandEnabled(ID_CONTINUE_PANORAMIC, editable));
    EXPECT_FALSE(IsCurveCommandEnabled(ID_PARAXIAL_DELETE, editable));
    curves.SetCurrentIndex(0);
    EXPECT_TRUE(IsCurveCommandEnabled(ID_PANORAMIC_NEXT, editable));
    EXPECT_TRUE(IsCurveCommandEnabled(ID_PANORAMIC_LAST, editable));
    EXPECT_FALSE(IsCurveCommandEnabled(ID_PANORAMIC_PREVIOUS, editable));
    curves.GetAt(0)->m_Paraxials.SetCurrentIndex(0);
    EXPECT_TRUE(IsCurveCommandEnabled(ID_PARAXIAL_NEXT, editable));
    EXPECT_FALSE(IsCurveCommandEnabled(ID_PARAXIAL_FIRST, editable));
}

TEST(CurveCommands, NavigationSteps)
{
    struct Row {
        CurveStep step;
        int current, count, result;
    };
    const Row rows[] = {
        {CurveStep::First, 2, 3, 0},    {CurveStep::First, -1, 0, -1}, {CurveStep::Previous, 2, 3, 1},
        {CurveStep::Previous, 0, 3, 0}, {CurveStep::Next, 1, 3, 2},    {CurveStep::Next, 2, 3, 2},
        {CurveStep::Last, 0, 3, 2},     {CurveStep::Last, -1, 0, -1},  {CurveStep::Next, -1, 2, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StepCurrentIndex(r.step, r.current, r.count), r.result)
            << int(r.step) << " " << r.current << "/" << r.count;
}

}  // namespace

namespace {

// Continue takes the curve out for the drawing; when the drawing is abandoned it goes back to its
// place, the same object with its panoramic annotations.
TEST(CurveCommands, TakenCurveGoesBackWithItsAnnotations)
{
    OptionsScope options;
    MCCurveArray curves;
    MCCurve c;
    threeSegments(c);
    for (int i = 0; i < 3; ++i)
        curves.AddCopy(&c);
    curves.GetAt(1)->m_Annotations.AddDistance({1, 1}, {20, 20});
    curves.SetCurrentIndex(1);
    MCCurve* const taken = curves.GetAt(1);

    std::unique_ptr<MCCurve> held = curves.TakeAt(1);
    ASSERT_EQ(held.get(), taken);
    EXPECT_EQ(curves.GetCount(), 2);
    EXPECT_EQ(curves.GetCurrentIndex(), 1);  // the removing rule: the next curve is current
    curves.PutBack(1, std::move(held));
    ASSERT_EQ(curves.GetCount(), 3);
    EXPECT_EQ(curves.GetAt(1), taken);
    EXPECT_EQ(curves.GetCurrentIndex(), 1);
    EXPECT_EQ(curves.GetAt(1)->m_Annotations.GetCount(), 1);

    // The last curve: the index steps back, and the curve returns to the end.
    held = curves.TakeAt(2);
    EXPECT_EQ(curves.GetCurrentIndex(), 1);
    curves.PutBack(2, std::move(held));
    EXPECT_EQ(curves.GetCurrentIndex(), 2);
    EXPECT_FALSE(curves.TakeAt(3));
    EXPECT_FALSE(curves.TakeAt(-1));
    curves.PutBack(99, std::make_unique<MCCurve>());  // held to the end
    EXPECT_EQ(curves.GetCount(), 4);
    EXPECT_EQ(curves.GetCurrentIndex(), 3);
    curves.PutBack(0, nullptr);
    EXPECT_EQ(curves.GetCount(), 4);
}

}  // namespace
