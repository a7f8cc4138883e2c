// The plain parts of the curve commands: which point a click selects, which segment a hand-drawn
// paraxial belongs to, when each command is enabled and how the navigation steps move.

#include "volume/curve_commands.h"

#include "imaging/image_buffer.h"
#include "volume/options_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Three segments (0,50)-(29,50), (30,50)-(59,50), (60,50)-(89,50).
void threeSegments(MCCurve& c)
{
    // ASSERT_TRUE in a void helper returns only from the helper, so a failure here lets the
    // calling test go on with a partial curve. Each AddPoint starts the next segment one pixel
    // past the previous end, which gives the starts 30 and 60.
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
    // A point is selected when it lies within 3 on each axis. Where two qualify, as (31,52) near
    // both (29,50) and (30,50), the earlier segment's end wins; (33,50) is 4 from (29,50) but 3
    // from (30,50), so segment 1's start is chosen.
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
    // An empty curve has no points, so no click finds one.
    EXPECT_FALSE(FindSelectedCurvePoint(MCCurve(), {0, 0}, hit));
}

TEST(CurveCommands, HandDrawnParaxialTakesTheSegmentItCrosses)
{
    MCCurve c;
    threeSegments(c);
    // A vertical line at x 45 crosses y 50 inside segment 1, which covers x 30 to 59; the line
    // from (80,70) to (70,30) crosses at about x 75, in segment 2, so the drawing direction does
    // not matter.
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
    // Each AddCopy makes the new curve current, so this third copy is the current curve.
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
    // Delete Segment Paraxials is missing because segmentHasParaxials is false, and no Next or
    // Last command appears while the last curve and its last paraxial are current.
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
    // Without the panoramic line tool, Delete Point, Insert, Continue, Delete Segment Paraxials
    // and Generate Paraxials all go, while the lines-file and navigation commands stay.
    editLines.panoramicLineTool = false;
    rows.push_back(
        {"edit-lines tool",
         editLines,
         {ID_DUPLICATE_PANORAMIC, ID_SAVE_MPR_LINES, ID_LOAD_MPR_LINES, ID_PANORAMIC_DELETE,
          ID_PANORAMIC_DELETE_ALL, ID_PANORAMIC_FIRST, ID_PANORAMIC_PREVIOUS, ID_PARAXIAL_DELETE,
          ID_PARAXIAL_DELETE_ALL, ID_PARAXIAL_FIRST, ID_PARAXIAL_PREVIOUS, ID_PARAXIAL_PROPERTIES}});
    CurveCommandState drawing = editable;
    drawing.drawingCurve = true;
    // rows[2] is the edit-lines row: drawing a curve, or another active pane, leaves the same
    // commands as the edit-lines tool, though both states start from editable.
    rows.push_back({"while drawing", drawing, rows[2].enabled});
    CurveCommandState otherPane = editable;
    otherPane.activePane = 2;
    rows.push_back({"panoramic pane active", otherPane, rows[2].enabled});
    CurveCommandState noSeries;
    // A default-constructed state enables no command in the scanned range.
    rows.push_back({"no document", noSeries, {}});
    CurveCommandState noImage = editable;
    noImage.hasImage = false;
    noImage.curves = nullptr;
    // With no image and a null curve array, only these three stay enabled.
    rows.push_back({"document without series",
                    noImage,
                    {ID_DELETE_SELECTED_POINT, ID_GENERATE_PARAXIALS, ID_PARAXIAL_PROPERTIES}});
    for (const Row& r : rows) {
        std::vector<int> enabled;
        // Every id from 32860 to 32920 is asked in increasing order, so each expected list must be
        // written in increasing id order and hold only ids from that range.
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
    // With curve 0's first paraxial current, Next is on and First is off, the mirror of the
    // last-paraxial case above.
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
    // First and Last give 0 and count − 1, or −1 when there are none; Previous stops at 0 and Next
    // at count − 1; Next from −1 with two items gives 0.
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
    // The annotation marks curve 1, so finding it after PutBack shows that the same object came
    // back and not a copy.
    curves.GetAt(1)->m_Annotations.AddDistance({1, 1}, {20, 20});
    curves.SetCurrentIndex(1);
    MCCurve* const taken = curves.GetAt(1);

    // TakeAt hands over ownership of the stored object itself, which the pointer comparison
    // checks.
    std::unique_ptr<MCCurve> held = curves.TakeAt(1);
    ASSERT_EQ(held.get(), taken);
    EXPECT_EQ(curves.GetCount(), 2);
    EXPECT_EQ(curves.GetCurrentIndex(), 1);  // the removing rule: the next curve is current
    // PutBack inserts at the given index and makes that curve current.
    curves.PutBack(1, std::move(held));
    ASSERT_EQ(curves.GetCount(), 3);
    EXPECT_EQ(curves.GetAt(1), taken);
    EXPECT_EQ(curves.GetCurrentIndex(), 1);
    EXPECT_EQ(curves.GetAt(1)->m_Annotations.GetCount(), 1);

    // The last curve: the index steps back, and the curve returns to the end.
    held = curves.TakeAt(2);
    // Taking index 2 of three leaves the current index at 1, now the last one; putting it back at
    // 2 makes it current again.
    EXPECT_EQ(curves.GetCurrentIndex(), 1);
    curves.PutBack(2, std::move(held));
    EXPECT_EQ(curves.GetCurrentIndex(), 2);
    // An index outside 0..count−1 gives an empty pointer; in PutBack an index past the end
    // appends, and a null curve is ignored, leaving the count at 4.
    EXPECT_FALSE(curves.TakeAt(3));
    EXPECT_FALSE(curves.TakeAt(-1));
    curves.PutBack(99, std::make_unique<MCCurve>());  // held to the end
    EXPECT_EQ(curves.GetCount(), 4);
    EXPECT_EQ(curves.GetCurrentIndex(), 3);
    curves.PutBack(0, nullptr);
    EXPECT_EQ(curves.GetCount(), 4);
}

}  // namespace

namespace {

// Lists each segment's start and end in order, two points per segment, so a three-segment curve
// gives six.
std::vector<MCPoint> ends(const MCCurve& c)
{
    std::vector<MCPoint> out;
    for (int i = 0; i < c.GetSegmentCount(); ++i) {
        out.push_back(c.GetSegment(i)->GetStart());
        out.push_back(c.GetSegment(i)->GetEnd());
    }
    return out;
}

// Keeps only the x of each paraxial's start; for paraxials standing across a horizontal curve it
// is the pixel they stand on.
std::vector<int> paraxialStarts(const MCCurve& c)
{
    std::vector<int> xs;
    for (int i = 0; i < c.m_Paraxials.GetCount(); ++i)
        xs.push_back(c.m_Paraxials.GetAt(i)->GetStart().x);
    return xs;
}

TEST(CurveCommands, ContextMenuCommandsOnTheSelectedPoint)
{
    OptionsScope options;
    struct Row {
        const char* name;
        int command;
        MCPoint click;
        bool done;
        std::vector<MCPoint> ends;
        int annotations;
    };
    // Deleting at a joint merges: segment 0 takes segment 1's end, giving (0,50)-(59,50). Each
    // successful delete leaves no annotations, while a failed delete and the inserts keep the one
    // added below. Inserting at (59,51) selects segment 1's end and splits segment 1 at x 44, (30
    // + 59) / 2 in integers, both halves sharing that point.
    const Row rows[] = {
        {"delete the first point",
         ID_DELETE_SELECTED_POINT,
         {1, 49},
         true,
         {{30, 50}, {59, 50}, {60, 50}, {89, 50}},
         0},
        {"delete a joint: the earlier segment's end",
         ID_DELETE_SELECTED_POINT,
         {29, 50},
         true,
         {{0, 50}, {59, 50}, {60, 50}, {89, 50}},
         0},
        {"delete the last point",
         ID_DELETE_SELECTED_POINT,
         {89, 52},
         true,
         {{0, 50}, {29, 50}, {30, 50}, {59, 50}},
         0},
        {"delete nowhere",
         ID_DELETE_SELECTED_POINT,
         {45, 50},
         false,
         {{0, 50}, {29, 50}, {30, 50}, {59, 50}, {60, 50}, {89, 50}},
         1},
        {"insert at the joint of segments 2 and 3 splits segment 2",
         ID_INSERT_POINT,
         {59, 51},
         true,
         {{0, 50}, {29, 50}, {30, 50}, {44, 50}, {44, 50}, {59, 50}, {60, 50}, {89, 50}},
         1},
        {"insert nowhere",
         ID_INSERT_POINT,
         {45, 50},
         false,
         {{0, 50}, {29, 50}, {30, 50}, {59, 50}, {60, 50}, {89, 50}},
         1},
    };
    for (const Row& r : rows) {
        MCCurve c;
        threeSegments(c);
        c.m_Annotations.AddDistance({1, 1}, {20, 20});
        bool done = false;
        // Only PointDeleted counts as done; the other actions are checked further down.
        if (r.command == ID_DELETE_SELECTED_POINT)
            done = DeleteSelectedPoint(&c, r.click) == DeletePointAction::PointDeleted;
        else
            done = InsertSelectedPoint(&c, r.click);
        EXPECT_EQ(done, r.done) << r.name;
        EXPECT_EQ(ends(c), r.ends) << r.name;
        EXPECT_EQ(c.m_Annotations.GetCount(), r.annotations) << r.name;
    }

    // One segment, or a circle first: the whole curve goes, whatever was clicked.
    MCCurve one;
    ASSERT_TRUE(one.Start({0, 0}, {20, 0}));
    // DeleteCurve comes back even for a click far from every point.
    EXPECT_EQ(DeleteSelectedPoint(&one, {500, 500}), DeletePointAction::DeleteCurve);
    MCCurve circleFirst;
    circleFirst.AppendSegment(MCLine::MakeCircle({50, 50}, 10, 99, 99));
    circleFirst.AppendSegment(std::make_unique<MCLine>(MCPoint{60, 50}, MCPoint{80, 50}));
    EXPECT_EQ(DeleteSelectedPoint(&circleFirst, {80, 50}), DeletePointAction::DeleteCurve);
    // A null curve gives Nothing, and inserting on it fails.
    EXPECT_EQ(DeleteSelectedPoint(nullptr, {0, 0}), DeletePointAction::Nothing);
    EXPECT_FALSE(InsertSelectedPoint(nullptr, {0, 0}));
}

TEST(CurveCommands, GenerateAndDeleteParaxialsOfTheSelectedSegment)
{
    // A segment of 21 path pixels: distance 4, length 100 gives paraxials at 0, 4, ..., 20, half
    // length 50, the one at 20 current.
    MCCurve c;
    ASSERT_TRUE(c.Start({0, 100}, {20, 100}));
    ASSERT_TRUE(c.AddPoint({60, 100}));
    // The click (2,100) is within 3 of segment 0's start. The paraxials stand across the
    // horizontal segment, centred on y 100, so half length 50 gives y 50 to 150.
    ASSERT_TRUE(GenerateSelectedSegmentParaxials(&c, {2, 100}, 512, 512, 4, 100));
    EXPECT_EQ(paraxialStarts(c), (std::vector<int>{0, 4, 8, 12, 16, 20}));
    EXPECT_EQ(c.m_Paraxials.GetCurrentIndex(), 5);
    EXPECT_EQ(c.m_Paraxials.GetCurrent()->GetStart(), MCPoint(20, 50));
    EXPECT_EQ(c.m_Paraxials.GetCurrent()->GetEnd(), MCPoint(20, 150));
    // Distance 0 (an option edited by hand) counts as 1; the far end of segment 1 selects it.
    ASSERT_TRUE(GenerateSelectedSegmentParaxials(&c, {60, 100}, 512, 512, 0, 10));
    EXPECT_EQ(c.m_Paraxials.GetCount(), 6 + 40);
    ASSERT_TRUE(DeleteSelectedSegmentParaxials(&c, {0, 100}));
    EXPECT_EQ(c.m_Paraxials.GetCount(), 40);
    // (40,100) lies mid-segment, more than 3 from every end, so neither command finds a segment.
    EXPECT_FALSE(GenerateSelectedSegmentParaxials(&c, {40, 100}, 512, 512, 4, 100));
    EXPECT_FALSE(DeleteSelectedSegmentParaxials(&c, {40, 100}));
}

TEST(CurveCommands, ContinueThenAbandonRestoresTheCurve)
{
    OptionsScope options;
    MCCurveArray curves;
    MCCurve c;
    threeSegments(c);
    // Segment 1 has 30 pixels, so step 10 gives three paraxials, at x 30, 40 and 50.
    c.GenerateParaxials(c.GetSegment(1), 100, 100, 10, 5);
    curves.AddCopy(&c);
    curves.AddCopy(&c);
    curves.GetAt(0)->m_Annotations.AddDistance({1, 1}, {20, 20});
    curves.SetCurrentIndex(0);
    MCCurve* const original = curves.GetAt(0);

    MCCurve drawn;
    HeldCurve held;
    MCPoint last;
    // StartContinuedCurve moves the current curve out of the array into held, copies its segments
    // and paraxials but not its annotations into drawn, and reports the last end point, (89,50),
    // where drawing goes on.
    ASSERT_TRUE(StartContinuedCurve(curves, drawn, held, last));
    EXPECT_EQ(last, MCPoint(89, 50));
    EXPECT_EQ(curves.GetCount(), 1);
    EXPECT_EQ(held.curve.get(), original);
    ASSERT_EQ(drawn.GetSegmentCount(), 4);  // the three and a one-pixel segment to stretch
    EXPECT_EQ(drawn.GetSegment(3)->GetPathCount(), 1u);
    EXPECT_EQ(drawn.m_Paraxials.GetCount(), 3);
    EXPECT_EQ(drawn.m_Annotations.GetCount(), 0);

    // RestoreHeldCurve returns the held object to the index it came from, makes it current and
    // empties held.
    RestoreHeldCurve(curves, held);  // Escape, Backspace or another tool
    ASSERT_EQ(curves.GetCount(), 2);
    EXPECT_EQ(curves.GetAt(0), original);
    EXPECT_EQ(curves.GetCurrentIndex(), 0);
    EXPECT_EQ(original->m_Annotations.GetCount(), 1);
    EXPECT_FALSE(held.curve);
    RestoreHeldCurve(curves, held);  // nothing held: nothing happens
    EXPECT_EQ(curves.GetCount(), 2);

    MCCurveArray none;
    // With no curves there is nothing to continue.
    EXPECT_FALSE(StartContinuedCurve(none, drawn, held, last));
}

TEST(CurveCommands, ClipIntoTheActivePanesImage)
{
    // One buffer of 5000 samples serves both a 100×50 frame and a 50×100 panoramic image.
    std::vector<uint16_t> px(100 * 50, 0);
    MCImage frame(px.data(), 100, 50, 16, false, 0, 0);
    MCImage panoramic(px.data(), 50, 100, 16, false, 0, 0);
    MCPoint p{150, 25};
    // Pane 0 clips x to the frame width, turning 150 into 99; pane 2 clips to the panoramic width,
    // giving 49.
    EXPECT_TRUE(ClipPointToPaneImage(0, &frame, nullptr, &panoramic, {50, 25}, p));
    EXPECT_EQ(p, MCPoint(99, 25));
    p = {150, 25};
    EXPECT_TRUE(ClipPointToPaneImage(2, &frame, nullptr, &panoramic, {25, 25}, p));
    EXPECT_EQ(p, MCPoint(49, 25));
    p = {150, 25};
    EXPECT_FALSE(ClipPointToPaneImage(1, &frame, nullptr, &panoramic, {25, 25}, p));  // no paraxial image
    // When clipping fails the point is left as it was.
    EXPECT_FALSE(ClipPointToPaneImage(3, &frame, &frame, &panoramic, {25, 25}, p));   // the sagittal pane
    EXPECT_EQ(p, MCPoint(150, 25));
}

}  // namespace
