// Gestures of the mouse tools through the view's real input: presses, moves, releases, the wheel and
// keys sent to the view. A gesture that shows other lines in the paraxial and panoramic panes gives
// them back to the current curve and paraxial when it ends or is abandoned; a gesture belongs to the
// pane it started in, and a curve or paraxial line being drawn is not lost to a stray press; a pane
// draws only the marks of the picture it shows; Continue keeps what was measured on the paraxials; a
// click on a curve point edits nothing; an angle reads what its legs make.
#include "views/support/view_harness.h"

#include "framework/commands.h"
#include "imaging/image_buffer.h"
#include "volume/annotation.h"
#include "volume/annotation_list.h"
#include "volume/curve_bitmap.h"
#include "volume/curve_commands.h"
#include "volume/curve_geometry.h"
#include "volume/series_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <memory>
#include <vector>

// Memory that runs out where a test says: the first allocation of the armed size after arming fails
// as operator new fails. Every other allocation goes to malloc and free, as the library's own do.
namespace {
std::atomic<size_t> g_failSize{0};
std::atomic<int> g_failed{0};

void FailNextAllocationOf(size_t size)
{
    g_failed = 0;
    g_failSize = size;
}
}  // namespace

// Every form of the plain operators is replaced, so that what one allocates the other frees.
void* operator new(size_t size)
{
    size_t armed = size;
    if (size != 0 && g_failSize.compare_exchange_strong(armed, 0)) {
        ++g_failed;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using kt::ViewHarness;

// Frames whose samples rise along x and y, so lines in different places reslice differently.
std::vector<kt::DocSlice> Gradient(int count, int columns, int rows)
{
    std::vector<kt::DocSlice> slices = ViewHarness::Stack(count, columns, rows);
    for (kt::DocSlice& s : slices) {
        s.pixels.resize(size_t(columns) * size_t(rows));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                s.pixels[size_t(y) * size_t(columns) + size_t(x)] = 40 * x + 7 * y;
    }
    return slices;
}

// The picture a pane shows against the reslice it should show: both absent, or the same pixels with
// the pane sized for them.
::testing::AssertionResult SamePicture(const char* what, const QImage* shown, const MCViewPane* pane,
                                       std::unique_ptr<MCImage> expected, bool upsideDown)
{
    const std::unique_ptr<QImage> want =
        expected ? CreateCurveBitmap(expected.get(), false, upsideDown) : nullptr;
    if (!shown && !want)
        return ::testing::AssertionSuccess();
    if (!shown || !want)
        return ::testing::AssertionFailure() << what
                                             << (shown ? " shows a picture of nothing current"
                                                       : " shows nothing where a picture is current");
    if (*shown != *want)
        return ::testing::AssertionFailure() << what << " shows another line's reslice";
    if (!pane || int(pane->m_nImageWidth) != shown->width() || int(pane->m_nImageHeight) != shown->height())
        return ::testing::AssertionFailure() << what << " pane is not sized for its picture";
    return ::testing::AssertionSuccess();
}

// Panes 1 and 2 show the reslices of the current curve and of its current paraxial.
::testing::AssertionResult ShowsCurrent(ViewHarness& h)
{
    CKelvaneView* v = h.view;
    MCDicomSeries& series = h.doc->m_Series;
    MCCurve* curve = series.m_Curves.GetCurrent();
    MCLine* line = curve ? curve->m_Paraxials.GetCurrent() : nullptr;
    const ::testing::AssertionResult panoramic = SamePicture(
        "the panoramic pane", v->m_pPanoramicBitmap.get(), v->GetPane(ViewModeMain, PanePanoramic),
        curve ? series.ResliceCurve(curve) : nullptr, v->m_bUpsideDown);
    if (!panoramic)
        return panoramic;
    return SamePicture(
        "the paraxial pane", v->m_pParaxialBitmap.get(), v->GetPane(ViewModeMain, PaneParaxial),
        line ? series.ResliceLine(line, curve->m_nOffsetX, curve->m_nOffsetY) : nullptr, v->m_bUpsideDown);
}

// A drawing begun one way or another, for tests that run the same checks over each.
struct DrawingStart {
    const char* name;
    std::function<void()> startDrawing;
};

class Gestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::noteInput(QPoint(), Qt::NoModifier);
        ASSERT_TRUE(h.Open(Gradient(4, 64, 48)));
        v = h.view;
        // The curve popup's choice reaches the view as a posted command.
        fw::CommandRouter::get().setRoute([this] { return std::vector<fw::CmdTarget*>{v}; });
    }
    void TearDown() override { fw::CommandRouter::get().clear(); }

    QPoint At(int x, int y, int pane = PaneAxial) const { return h.ClientPoint(pane, {x, y}); }
    QPoint At(MCPoint p) const { return At(p.x, p.y); }
    // What a tool command does: the tool becomes current and the active view's gesture is reset.
    void ChangeTool(int tool)
    {
        h.app.m_nCurrentTool = tool;
        MCAppState::ResetActiveViewTool();
    }
    MCCurveArray& Curves() { return h.doc->m_Series.m_Curves; }
    MCAnnotationList& FrameList(int display)
    {
        return h.doc->m_Series.GetDisplayFrame(display)->m_Annotations;
    }

    // A curve along row 20 from x 5 to x 50, drawn with the mouse, with paraxials across it at x 5,
    // 15, 25, 35 and 45 of which the last is current, shown in the panes.
    MCCurve* BaseCurve()
    {
        v->GetLayout(ViewModeMain)->m_nActivePane = PaneAxial;
        ChangeTool(ToolPanoramicLine);
        h.Click(At(5, 20));
        h.Move(At(50, 20));
        h.Click(At(50, 20), Qt::RightButton);
        MCCurve* curve = Curves().GetCurrent();
        if (!curve)
            return nullptr;
        curve->GenerateParaxials(curve->GetSegment(0), 64, 48, 10, 10);
        v->RebuildCurveImages();
        return curve;
    }

    // Right-clicks a point of the current curve and chooses Continue Panoramic Line in its popup.
    void ContinueFrom(MCPoint end)
    {
        ChangeTool(ToolPanoramicLine);
        h.popupAnswer = [](int) { return ID_CONTINUE_PANORAMIC; };
        h.Click(At(end), Qt::RightButton);
        h.popupAnswer = nullptr;
        h.Flush();
    }

    // Pixels of one colour inside a pane of the main layout, as painted now.
    int PixelsInPane(int pane, fw::ColorRef colour)
    {
        const QImage picture = h.Draw();
        const fw::Rect& r = v->GetPane(ViewModeMain, pane)->m_rcPane;
        const QRgb want = fw::toQColor(colour).rgb() | 0xFF000000;
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += (picture.pixel(x, y) | 0xFF000000) == want;
        return n;
    }

    ViewHarness h;
    CKelvaneView* v = nullptr;
};

TEST_F(Gestures, CurvePanesShowTheCurrentLinesWhenAGestureEndsOrIsAbandoned)
{
    struct Case {
        const char* name;
        std::function<void(MCCurve&)> gesture;
    };
    const Case cases[] = {
        {"a vertical live paraxial drag",
         [&](MCCurve& curve) {
             ChangeTool(ToolVerticalLiveParaxial);
             ASSERT_TRUE(curve.m_pLiveParaxial);
             const MCLine& live = *curve.m_pLiveParaxial;
             h.Drag(At(live.GetPath()[live.GetPathCount() / 2]), At(30, 20));
         }},
        {"an angular live paraxial, then a tool change",
         [&](MCCurve&) {
             ChangeTool(ToolAngularLiveParaxial);
             h.Click(At(20, 5));
             h.Move(At(30, 40));
             ChangeTool(ToolMeasureDistance);
         }},
        {"an edit-lines drag of the end of a paraxial that is not current",
         [&](MCCurve& curve) {
             ChangeTool(ToolEditLines);
             h.Drag(At(curve.m_Paraxials.GetAt(0)->GetStart()), At(8, 8));
         }},
        {"a tool change while a curve is drawn",
         [&](MCCurve&) {
             ChangeTool(ToolPanoramicLine);
             h.Click(At(10, 40));
             h.Move(At(40, 44), Qt::ShiftModifier);
             ChangeTool(ToolMeasureDistance);
         }},
        {"a tool change while a paraxial line is drawn",
         [&](MCCurve&) {
             ChangeTool(ToolParaxialLine);
             h.Click(At(30, 5));
             h.Move(At(32, 40));
             ChangeTool(ToolMeasureDistance);
         }},
        {"a curve of one point",
         [&](MCCurve&) {
             ChangeTool(ToolPanoramicLine);
             h.Click(At(10, 40));
             h.Click(At(10, 40), Qt::RightButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curves().RemoveAll();
        MCCurve* curve = BaseCurve();
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->m_Paraxials.GetCurrentIndex(), 4);
        ASSERT_TRUE(ShowsCurrent(h));
        c.gesture(*curve);
        EXPECT_TRUE(ShowsCurrent(h));
        EXPECT_FALSE(v->m_bDrawPanoramic || v->m_bDrawParaxial || v->m_bAngularParaxial ||
                     v->m_bDragLiveParaxial || v->m_bMoveParaxialEnd || v->m_bMoveCurvePoint);
    }
}

TEST_F(Gestures, TheParaxialPaneShowsNoMeasurementOverAnotherLinesReslice)
{
    // A green distance on the current paraxial, seen in the paraxial pane until a gesture shows
    // another line there, and again once the gesture ends.
    auto greenInParaxialPane = [&] { return PixelsInPane(PaneParaxial, fw::rgb(0, 255, 0)); };
    struct Case {
        const char* name;
        std::function<void(MCCurve&)> start, end;
    };
    const Case cases[] = {
        {"a vertical live paraxial drag",
         [&](MCCurve& curve) {
             ChangeTool(ToolVerticalLiveParaxial);
             const MCLine& live = *curve.m_pLiveParaxial;
             h.Press(At(live.GetPath()[live.GetPathCount() / 2]));
             h.Move(At(30, 20));
         },
         [&](MCCurve&) { h.Release(At(30, 20)); }},
        {"an angular live paraxial",
         [&](MCCurve&) {
             ChangeTool(ToolAngularLiveParaxial);
             h.Click(At(20, 5));
             h.Move(At(30, 40));
         },
         [&](MCCurve&) { h.Key(Qt::Key_Escape); }},
        {"an edit-lines drag of another paraxial's end",
         [&](MCCurve& curve) {
             ChangeTool(ToolEditLines);
             h.Press(At(curve.m_Paraxials.GetAt(0)->GetStart()));
             h.Move(At(8, 8));
         },
         [&](MCCurve&) { h.Release(At(8, 8)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curves().RemoveAll();
        MCCurve* curve = BaseCurve();
        ASSERT_NE(curve, nullptr);
        MCAnnotationList& list = curve->m_Paraxials.GetCurrent()->m_Annotations;
        list.AddDistance({1, 1}, {6, 1});
        list.GetItem(0)->m_Color = ColorBytesFromColorRef(fw::rgb(0, 255, 0));
        ASSERT_GT(greenInParaxialPane(), 0);
        c.start(*curve);
        EXPECT_EQ(greenInParaxialPane(), 0);
        c.end(*curve);
        EXPECT_GT(greenInParaxialPane(), 0);
    }
}

TEST_F(Gestures, APendingGestureIsAbandonedWhenAPressActivatesAnotherPane)
{
    struct Case {
        const char* name;
        int tool;
    };
    const Case cases[] = {
        {"arrow", ToolAnnotationArrow},
        {"distance", ToolMeasureDistance},
        {"angle", ToolMeasureAngle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curves().RemoveAll();
        MCCurve* curve = BaseCurve();
        ASSERT_NE(curve, nullptr);
        FrameList(0).FreeAll();
        const int paraxials = curve->m_Paraxials.GetCount();
        ChangeTool(c.tool);
        h.Click(At(10, 30));
        h.Move(At(40, 40));
        // The press on the panoramic pane only activates it, and the gesture on the axial pane goes.
        h.Click(At(20, 5, PanePanoramic));
        EXPECT_EQ(v->GetActivePane(), PanePanoramic);
        EXPECT_EQ(v->m_pToolItem, nullptr);
        EXPECT_EQ(v->m_nClicks, 0);
        EXPECT_FALSE(v->m_bDrawingArrow || v->m_bMeasuringDistance || v->m_bMeasuringAngle);
        EXPECT_TRUE(ShowsCurrent(h));
        // Nothing the axial gesture held lands in the panoramic pane's list at the next press there.
        h.Click(At(30, 10, PanePanoramic));
        h.Key(Qt::Key_Escape);
        EXPECT_EQ(curve->m_Annotations.GetCount(), 0);
        EXPECT_EQ(FrameList(0).GetCount(), 0);
        EXPECT_EQ(Curves().GetCount(), 1);
        EXPECT_EQ(curve->m_Paraxials.GetCount(), paraxials);
    }
}

TEST_F(Gestures, AStrayPressKeepsACurveOrParaxialLineBeingDrawn)
{
    // Presses, left and right, in every other pane of the main layout while the drawing has points.
    const int panes[] = {PaneParaxial, PanePanoramic, PaneSagittal, PaneCoronal, Pane3D};
    auto strayPresses = [&] {
        for (int pane : panes) {
            SCOPED_TRACE(pane);
            h.Click(h.PaneCentre(pane));
            h.Click(h.PaneCentre(pane), Qt::RightButton);
            EXPECT_EQ(v->GetActivePane(), PaneAxial);
        }
    };
    MCCurve* base = BaseCurve();
    ASSERT_NE(base, nullptr);
    const int paraxials = base->m_Paraxials.GetCount();

    // A curve of three placed points goes on to a fourth and is finished whole.
    ChangeTool(ToolPanoramicLine);
    h.Click(At(5, 40));
    h.Move(At(20, 44));
    h.Click(At(20, 44));
    h.Move(At(35, 40));
    h.Click(At(35, 40));
    h.Move(At(50, 44));
    strayPresses();
    EXPECT_TRUE(v->m_bDrawPanoramic);
    EXPECT_EQ(v->m_nClicks, 3);
    EXPECT_EQ(v->m_DrawCurve.GetSegmentCount(), 3);
    EXPECT_EQ(Curves().GetCount(), 1);
    h.Move(At(50, 44));
    h.Click(At(50, 44), Qt::RightButton);
    ASSERT_EQ(Curves().GetCount(), 2);
    const MCCurve* drawn = Curves().GetCurrent();
    ASSERT_EQ(drawn->GetSegmentCount(), 3);
    EXPECT_EQ(drawn->GetSegment(0)->GetStart(), MCPoint(5, 40));
    EXPECT_EQ(drawn->GetSegment(2)->GetEnd(), MCPoint(50, 44));

    // A paraxial line with its first end placed is ended by the next press on the axial pane.
    Curves().SetCurrentIndex(0);
    v->RebuildCurveImages();
    ChangeTool(ToolParaxialLine);
    h.Click(At(30, 5));
    h.Move(At(32, 40));
    strayPresses();
    EXPECT_TRUE(v->m_bDrawParaxial);
    h.Click(At(32, 40));
    EXPECT_FALSE(v->m_bDrawParaxial);
    ASSERT_EQ(base->m_Paraxials.GetCount(), paraxials + 1);
    EXPECT_EQ(base->m_Paraxials.GetCurrent()->GetStart(), MCPoint(30, 5));
    EXPECT_EQ(base->m_Paraxials.GetCurrent()->GetEnd(), MCPoint(32, 40));

    // Escape still drops a drawing, after which a press activates the pane it falls on.
    ChangeTool(ToolPanoramicLine);
    h.Click(At(5, 44));
    h.Key(Qt::Key_Escape);
    EXPECT_FALSE(v->m_bDrawPanoramic);
    h.Click(h.PaneCentre(PanePanoramic));
    EXPECT_EQ(v->GetActivePane(), PanePanoramic);
}

TEST_F(Gestures, ContinuingACurveKeepsWhatWasMeasuredOnItsParaxials)
{
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "abandoned");
        Curves().RemoveAll();
        MCCurve* curve = BaseCurve();
        ASSERT_NE(curve, nullptr);
        // Bone widths measured on two paraxials; an arrow on the panoramic image.
        for (int k : {1, 3})
            ASSERT_NE(curve->m_Paraxials.GetAt(k)->m_Annotations.AddDistance({2, 3 + k}, {12, 3 + k}),
                      nullptr);
        curve->m_Annotations.AddArrow({1, 1}, {5, 5});
        h.SetCursor(At(55, 30));
        ContinueFrom({50, 20});
        ASSERT_TRUE(v->m_bDrawPanoramic);
        h.Move(At(55, 30));
        // The paraxial pane shows the continued curve's own current paraxial while it is drawn.
        MCLine* shown = v->m_DrawCurve.m_Paraxials.GetCurrent();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(SamePicture("the paraxial pane", v->m_pParaxialBitmap.get(),
                                v->GetPane(ViewModeMain, PaneParaxial),
                                h.doc->m_Series.ResliceLine(shown, 0, 0), v->m_bUpsideDown));
        h.Click(At(55, 30));
        h.Move(At(60, 40));
        if (finished)
            h.Click(At(60, 40), Qt::RightButton);
        else
            h.Key(Qt::Key_Escape);
        ASSERT_FALSE(v->m_bDrawPanoramic);
        ASSERT_EQ(Curves().GetCount(), 1);
        const MCCurve* result = Curves().GetCurrent();
        EXPECT_EQ(result->GetSegmentCount(), finished ? 3 : 1);
        ASSERT_EQ(result->m_Paraxials.GetCount(), 5);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const MCLine* line = result->m_Paraxials.GetAt(k);
            EXPECT_EQ(line->GetStart(), MCPoint(5 + 10 * k, 10));
            const MCAnnotationList& list = line->m_Annotations;
            if (k != 1 && k != 3) {
                EXPECT_EQ(list.GetCount(), 0);
                continue;
            }
            ASSERT_EQ(list.GetCount(), 1);
            EXPECT_EQ(list.GetItem(0)->m_nType, MCAnnotation::Distance);
            EXPECT_EQ(list.GetItem(0)->GetPoint(0), MCPoint(2, 3 + k));
        }
        // The panoramic image of a continued curve is a new one: its annotations stay only when the
        // curve comes back unchanged.
        EXPECT_EQ(result->m_Annotations.GetCount(), finished ? 0 : 1);
    }
}

TEST_F(Gestures, CurvePanesDrawOnlyTheMarksOfTheirOwnPictures)
{
    const fw::ColorRef green = fw::rgb(0, 255, 0);
    const fw::ColorRef orange = fw::rgb(255, 128, 0);
    const DrawingStart cases[] = {
        {"a new curve",
         [&] {
             ChangeTool(ToolPanoramicLine);
             h.Click(At(5, 40));
             h.Move(At(60, 44), Qt::ShiftModifier);
         }},
        {"a continued curve",
         [&] {
             h.SetCursor(At(60, 30));
             ContinueFrom({50, 20});
             h.Move(At(60, 30), Qt::ShiftModifier);
         }},
    };
    for (const DrawingStart& c : cases) {
        SCOPED_TRACE(c.name);
        Curves().RemoveAll();
        MCCurve* curve = BaseCurve();
        ASSERT_NE(curve, nullptr);
        curve->m_Paraxials.SetCurrentIndex(1);
        v->RebuildCurveImages();
        // A green distance on the panoramic image and on the current paraxial; the current paraxial's
        // crossing is an orange line on the panoramic pane.
        for (MCAnnotationList* list :
             {&curve->m_Annotations, &curve->m_Paraxials.GetCurrent()->m_Annotations}) {
            ASSERT_NE(list->AddDistance({1, 1}, {6, 1}), nullptr);
            list->GetItem(0)->m_Color = ColorBytesFromColorRef(green);
        }
        ASSERT_GT(PixelsInPane(PanePanoramic, green), 0);
        ASSERT_GT(PixelsInPane(PanePanoramic, orange), 0);
        ASSERT_GT(PixelsInPane(PaneParaxial, green), 0);
        c.startDrawing();
        ASSERT_TRUE(v->m_bDrawPanoramic);
        ASSERT_TRUE(v->m_pPanoramicBitmap);
        EXPECT_EQ(PixelsInPane(PanePanoramic, green), 0);
        EXPECT_EQ(PixelsInPane(PanePanoramic, orange), 0);
        EXPECT_EQ(PixelsInPane(PaneParaxial, green), 0);
        h.Key(Qt::Key_Escape);
        EXPECT_GT(PixelsInPane(PanePanoramic, green), 0);
        EXPECT_GT(PixelsInPane(PanePanoramic, orange), 0);
        EXPECT_GT(PixelsInPane(PaneParaxial, green), 0);
    }
}

// Four frames show no curves or paraxial lines: their tools place and grab nothing in any cell, where
// nothing would show it, and every press goes on activating the cell it falls on.
TEST_F(Gestures, FourFramesShowNoCurvesAndTheirToolsPlaceNothing)
{
    MCCurve* base = BaseCurve();
    ASSERT_NE(base, nullptr);
    v->SetViewMode(ViewModeFourFrames);
    auto FourFramesAt = [&](int pane, int x, int y) { return h.ClientPoint(pane, {x, y}); };
    for (const int tool : {ToolPanoramicLine, ToolParaxialLine, ToolAngularLiveParaxial, ToolEditLines}) {
        SCOPED_TRACE(tool);
        ChangeTool(tool);
        for (int cell : {1, 2, 3, 0}) {
            SCOPED_TRACE(cell);
            h.Click(FourFramesAt(cell, 50, 20));  // activates the cell
            ASSERT_EQ(v->GetLayout(ViewModeFourFrames)->m_nActivePane, cell);
            h.Press(FourFramesAt(cell, 50, 20));  // on the curve's end point
            h.Move(FourFramesAt(cell, 40, 30));
            h.Release(FourFramesAt(cell, 40, 30));
            h.Click(FourFramesAt(cell, 40, 30));
            h.Click(FourFramesAt(cell, 40, 30), Qt::RightButton);
            EXPECT_FALSE(v->m_bDrawPanoramic || v->m_bDrawParaxial || v->m_bAngularParaxial ||
                         v->m_bMoveCurvePoint || v->m_bMoveParaxialEnd);
            EXPECT_EQ(v->m_DrawCurve.GetSegmentCount(), 0);
            EXPECT_EQ(v->m_nClicks, 0);
        }
    }
    EXPECT_TRUE(h.popups.empty());
    ASSERT_EQ(Curves().GetCount(), 1);
    EXPECT_EQ(base->GetSegment(0)->GetEnd(), MCPoint(50, 20));
    EXPECT_EQ(base->m_Paraxials.GetCount(), 5);
}

// A drawing belongs to the layout it started in: another layout drops it as Escape does, so no cell
// waits on a curve it does not show, and a curve Continue took out comes back whole.
TEST_F(Gestures, ALayoutChangeDropsADrawingAndGivesBackAContinuedCurve)
{
    MCCurve* base = BaseCurve();
    ASSERT_NE(base, nullptr);
    const int paraxials = base->m_Paraxials.GetCount();
    const DrawingStart cases[] = {
        {"a new curve",
         [&] {
             ChangeTool(ToolPanoramicLine);
             h.Click(At(5, 40));
             h.Move(At(30, 44));
             h.Click(At(30, 44));
             h.Move(At(50, 40));
         }},
        {"a continued curve",
         [&] {
             h.SetCursor(At(60, 30));
             ContinueFrom({50, 20});
             h.Move(At(60, 30));
             h.Click(At(60, 30));
         }},
        {"a paraxial line",
         [&] {
             ChangeTool(ToolParaxialLine);
             h.Click(At(30, 5));
             h.Move(At(32, 40));
         }},
    };
    for (const DrawingStart& c : cases) {
        SCOPED_TRACE(c.name);
        v->SetViewMode(ViewModeMain);
        v->GetLayout(ViewModeMain)->m_nActivePane = PaneAxial;
        c.startDrawing();
        ASSERT_TRUE(v->m_bDrawPanoramic || v->m_bDrawParaxial);
        v->SetViewMode(ViewModeFourFrames);
        EXPECT_FALSE(v->m_bDrawPanoramic || v->m_bDrawParaxial);
        // Every cell takes its press again.
        for (int cell : {1, 2, 3, 0}) {
            h.Click(h.PaneCentre(cell));
            EXPECT_EQ(v->GetLayout(ViewModeFourFrames)->m_nActivePane, cell);
        }
        v->SetViewMode(ViewModeMain);
        EXPECT_FALSE(v->m_bDrawPanoramic || v->m_bDrawParaxial);
        ASSERT_EQ(Curves().GetCount(), 1);
        const MCCurve* curve = Curves().GetCurrent();
        ASSERT_EQ(curve->GetSegmentCount(), 1);
        EXPECT_EQ(curve->GetSegment(0)->GetStart(), MCPoint(5, 20));
        EXPECT_EQ(curve->GetSegment(0)->GetEnd(), MCPoint(50, 20));
        EXPECT_EQ(curve->m_Paraxials.GetCount(), paraxials);
        EXPECT_TRUE(ShowsCurrent(h));
    }
}

// Continue and the finish of a continued curve copy the curve: where memory does not suffice for the
// copy, the user is told so and the curve stays as it was.
TEST_F(Gestures, AContinueOrFinishThatMemoryRefusesSaysSoAndKeepsTheCurve)
{
    MCCurve* base = BaseCurve();
    ASSERT_NE(base, nullptr);
    const QString message = QStringLiteral("There is not enough memory!    ");
    auto expectBaseCurve = [&] {
        ASSERT_EQ(Curves().GetCount(), 1);
        const MCCurve* curve = Curves().GetCurrent();
        ASSERT_EQ(curve->GetSegmentCount(), 1);
        EXPECT_EQ(curve->GetSegment(0)->GetEnd(), MCPoint(50, 20));
        EXPECT_EQ(curve->m_Paraxials.GetCount(), 5);
        EXPECT_FALSE(v->m_bDrawPanoramic);
        EXPECT_TRUE(ShowsCurrent(h));
    };

    // Continue, chosen in the curve's popup: its copy is the drawing's first segment.
    ChangeTool(ToolPanoramicLine);
    h.Click(At(50, 20), Qt::RightButton);
    ASSERT_EQ(h.popups.size(), 1u);
    FailNextAllocationOf(sizeof(MCLine));
    ASSERT_TRUE(fw::CommandRouter::get().execute(ID_CONTINUE_PANORAMIC));
    EXPECT_EQ(g_failed, 1);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages.back(), message);
    expectBaseCurve();

    // The finish of a continued drawing: its copy is a new curve.
    h.SetCursor(At(60, 30));
    ContinueFrom({50, 20});
    ASSERT_TRUE(v->m_bDrawPanoramic);
    h.Move(At(60, 30));
    FailNextAllocationOf(sizeof(MCCurve));
    h.Click(At(60, 30), Qt::RightButton);
    EXPECT_EQ(g_failed, 1);
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages.back(), message);
    expectBaseCurve();

    // With memory to spare both go through, silently.
    ContinueFrom({50, 20});
    h.Move(At(60, 30));
    h.Click(At(60, 30), Qt::RightButton);
    EXPECT_EQ(h.messages.size(), 2u);
    ASSERT_EQ(Curves().GetCount(), 1);
    EXPECT_EQ(Curves().GetCurrent()->GetSegmentCount(), 2);
}

TEST_F(Gestures, TheWheelFinishesAMoveDragBeforeItChangesTheFrame)
{
    // A distance on frame 0 and a selected one on frame 1.
    for (int d : {0, 1}) {
        MCAnnotation item(MCAnnotation::Distance);
        item.m_nImageWidth = 64;
        item.m_nImageHeight = 48;
        item.m_nLabelSize = 10;
        item.SetPoint(0, {10, 10});
        item.SetPoint(1, {40, 10});
        h.doc->AddDistanceToFrame(h.doc->m_Series.GetDisplayFrame(d), item);
    }
    ASSERT_EQ(h.doc->GetCurrentFrame(), 0);
    const int snapshots0 = FrameList(0).GetSnapshotCount();
    const int snapshots1 = FrameList(1).GetSnapshotCount();
    ChangeTool(ToolMoveAnnotation);
    h.Press(At(25, 10));
    h.Move(At(27, 13));
    h.Move(At(30, 16));
    h.Wheel(At(30, 16), -120);
    h.Move(At(33, 20));
    h.Release(At(33, 20));
    EXPECT_EQ(h.doc->GetCurrentFrame(), 1);
    ASSERT_EQ(FrameList(0).GetCount(), 1);
    EXPECT_EQ(FrameList(0).GetItem(0)->m_ptOffset, MCPoint(5, 6));
    EXPECT_EQ(FrameList(0).GetSnapshotCount(), snapshots0 + 1);
    ASSERT_EQ(FrameList(1).GetCount(), 1);
    EXPECT_EQ(FrameList(1).GetItem(0)->m_ptOffset, MCPoint(0, 0));
    EXPECT_EQ(FrameList(1).GetSnapshotCount(), snapshots1);
    EXPECT_FALSE(v->m_bMovingItem);
    EXPECT_FALSE(v->HasOverlayDCs());
}

TEST_F(Gestures, AClickOnACurvePointFreesNoPanoramicAnnotation)
{
    MCCurve* curve = BaseCurve();
    ASSERT_NE(curve, nullptr);
    curve->m_Annotations.AddArrow({1, 1}, {5, 5});
    const int snapshots = curve->m_Annotations.GetSnapshotCount();
    const int paraxials = curve->m_Paraxials.GetCount();
    ChangeTool(ToolEditLines);
    // A click, and a press whose moves keep the pointer on the point.
    h.Click(At(50, 20));
    h.Press(At(50, 20));
    h.Move(At(50, 20));
    h.Release(At(50, 20));
    EXPECT_EQ(curve->m_Annotations.GetCount(), 1);
    EXPECT_EQ(curve->m_Annotations.GetSnapshotCount(), snapshots);
    EXPECT_EQ(curve->m_Paraxials.GetCount(), paraxials);
    EXPECT_EQ(curve->GetSegment(0)->GetEnd(), MCPoint(50, 20));
    // Moving the point changes the panoramic image: its annotations go with their history.
    h.Drag(At(50, 20), At(50, 30));
    EXPECT_EQ(curve->GetSegment(0)->GetEnd(), MCPoint(50, 30));
    EXPECT_EQ(curve->m_Annotations.GetCount(), 0);
    EXPECT_EQ(curve->m_Annotations.GetSnapshotCount(), 0);
}

TEST(AngleGesture, TheLabelReadsTheAngleOfTheLegsDrawn)
{
    ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1, 200, 160));
    auto at = [&](int x, int y) { return h.ClientPoint(PaneAxial, {x, y}); };
    h.app.m_nCurrentTool = ToolMeasureAngle;
    MCAppState::ResetActiveViewTool();
    h.Click(at(100, 100));
    h.Move(at(77, 68));
    h.Click(at(77, 68));
    h.Move(at(177, 120));
    h.Click(at(177, 120));
    MCAnnotationList& list = h.doc->GetActiveFrameRecord()->m_Annotations;
    ASSERT_EQ(list.GetCount(), 1);
    const MCAnnotation& angle = *list.GetItem(0);
    EXPECT_EQ(angle.GetPoint(1), MCPoint(77, 68));
    EXPECT_EQ(angle.GetPoint(2), MCPoint(177, 120));
    ASSERT_TRUE(angle.m_strText.has_value());
    EXPECT_EQ(*angle.m_strText, QStringLiteral("140.27\u00B0"));
    const MCPoint label = angle.m_ptOffset;

    // Grabbing an arm's end with the move tool and letting go where it was changes nothing.
    h.app.m_nCurrentTool = ToolMoveAnnotation;
    MCAppState::ResetActiveViewTool();
    h.Press(at(177, 120));
    h.Move(at(177, 120));
    h.Release(at(177, 120));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(*list.GetItem(0)->m_strText, QStringLiteral("140.27\u00B0"));
    EXPECT_EQ(list.GetItem(0)->m_ptOffset, label);
}

}  // namespace
