// The main view's curve images, curve and paraxial line tools, curve commands, line file commands and
// the OrthoMPR cross tool, driven headless: tools called with their phases at client points.
#include "framework/commands.h"
#include "framework/hooks.h"
#include "framework/input.h"
#include "imaging/image_buffer.h"
#include "views/paraxial_properties_dialog.h"
#include "views/support/view_harness.h"
#include "volume/curve_commands.h"
#include "volume/line_file.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kt::ViewHarness;

// Phase codes passed as the first argument of every tool method. Each tool call gets one of these
// three at a client point, in place of a real mouse event.
constexpr int kPress = 0;
constexpr int kMove = 1;
constexpr int kRelease = 2;

// Shared set-up for the curve tests: one view in the main layout over a 64 by 48 stack, with
// routed commands sent to that view.
struct CurveFixture : ::testing::Test {
    void SetUp() override
    {
        // Clears the noted pointer and modifiers, so a Shift noted by one test cannot reach the
        // next. TearDown repeats this for the same reason.
        fw::noteInput(QPoint(), Qt::NoModifier);
        // Four frames of 64 columns by 48 rows. Clipped ends below therefore land in column 63 or
        // row 47.
        ASSERT_TRUE(h.OpenStack(4, 64, 48));
        v = h.view;
        ASSERT_EQ(v->GetViewMode(), ViewModeMain);
        // Every routed command, such as one chosen from a popup or sent by a key, goes to this
        // view alone.
        fw::CommandRouter::get().setRoute([this] { return std::vector<fw::CmdTarget*>{v}; });
    }
    void TearDown() override
    {
        // Drops the route before the fixture goes, because its lambda captures this.
        fw::CommandRouter::get().clear();
        fw::noteInput(QPoint(), Qt::NoModifier);
    }

    // Converts an image pixel on the axial pane into the client point a tool call expects.
    QPoint At(int x, int y) const { return h.ClientPoint(PaneAxial, {x, y}); }
    // The document's curve array. The tests look up the current curve and count curves through
    // this.
    MCCurveArray& Curves() { return h.doc->m_Series.m_Curves; }
    void Tool(int tool) { h.app.m_nCurrentTool = tool; }

    // Draws a curve through the image points with the panoramic line tool and finishes it.
    void DrawCurve(const std::vector<QPoint>& points)
    {
        Tool(ToolPanoramicLine);
        // Each point after the first gets a move, and each point but the last gets a press. For
        // {a, b, c} the order is press a, move b, press b, move c. The right-click at c then ends
        // the drawing. The points.back() call needs at least one point, and a segment needs two.
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(points[i].x(), points[i].y())));
            }
            if (i + 1 < points.size()) {
                ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(points[i].x(), points[i].y())));
            }
        }
        // The right-click finishes the curve and adds it to the document as the current curve.
        // Later tests read it with Curves().GetCurrent().
        ASSERT_TRUE(v->OnCurveRightClick(0, At(points.back().x(), points.back().y())));
    }

    // Runs the command's update query through a CmdUI and returns whether the view enabled it. The
    // expectation checks that the view handled the id at all.
    bool Enabled(int id)
    {
        fw::CmdUI ui;
        ui.id = id;
        EXPECT_TRUE(v->onCmdMsg(id, &ui));
        return ui.enabled;
    }
    // With a null CmdUI the same entry point runs the command rather than querying it.
    void Run(int id) { EXPECT_TRUE(v->onCmdMsg(id, nullptr)); }
    // Right-clicks the image point and chooses the command from the curve popup.
    void MenuCommand(QPoint image, int id)
    {
        // The popup is answered with the id whatever menu it shows. It is cleared straight after
        // the click, so later popups in the test are not answered with this id.
        h.popupAnswer = [id](int) { return id; };
        ASSERT_TRUE(v->OnCurveRightClick(0, At(image.x(), image.y())));
        h.popupAnswer = nullptr;
        h.Flush();
    }

    // The harness owns the document, the view and the recorded popups and messages. Tests reach
    // the app's current tool through h.app.
    ViewHarness h;
    CKelvaneView* v = nullptr;
};

using CurveImages = CurveFixture;

// With no curve, neither rebuild creates any image or bitmap. After a straight curve there is a
// panoramic image but still no paraxial one, because no paraxials were generated.
TEST_F(CurveImages, NoCurveNoParaxialAndTheClipPane)
{
    v->RebuildCurveImages();
    v->RebuildPanoramic();
    EXPECT_FALSE(v->m_pPanoramicImage || v->m_pParaxialImage || v->m_pLiveParaxialImage);
    EXPECT_FALSE(v->m_pPanoramicBitmap || v->m_pParaxialBitmap || v->m_pLiveParaxialBitmap);

    DrawCurve({{5, 5}, {40, 5}});
    v->RebuildCurveImages();
    ASSERT_TRUE(v->m_pPanoramicImage && v->m_pPanoramicBitmap);
    EXPECT_FALSE(v->m_pParaxialImage || v->m_pParaxialBitmap);
    const MCViewPane* pano = v->GetPane(ViewModeMain, PanePanoramic);
    // The panoramic pane's image size is taken from the bitmap, and its zoom is the pane's fit
    // zoom.
    EXPECT_EQ(int(pano->m_nImageWidth), v->m_pPanoramicBitmap->width());
    EXPECT_EQ(int(pano->m_nImageHeight), v->m_pPanoramicBitmap->height());
    EXPECT_DOUBLE_EQ(pano->m_dZoomX, v->GetPaneFitZoom(ViewModeMain, PanePanoramic));

    // The clip follows the active pane: none on the sagittal pane, the frame on the axial pane.
    MCPoint p(100, 20);
    v->GetLayout(ViewModeMain)->m_nActivePane = PaneSagittal;
    // On the sagittal pane ClipLineToImage returns false and leaves p unchanged.
    EXPECT_FALSE(v->ClipLineToImage({10, 20}, p));
    EXPECT_EQ(p, MCPoint(100, 20));
    v->GetLayout(ViewModeMain)->m_nActivePane = PaneAxial;
    // On the axial pane the line from (10, 20) to (100, 20) is cut at the 64-wide frame's last
    // column. That gives (63, 20) on the same row.
    EXPECT_TRUE(v->ClipLineToImage({10, 20}, p));
    EXPECT_EQ(p, MCPoint(63, 20));

    // Freeing drops both the panoramic image and its bitmap.
    v->FreeCurveImages();
    EXPECT_FALSE(v->m_pPanoramicImage || v->m_pPanoramicBitmap);
}

// While the vertical live paraxial tool is current, rebuilding keeps the paraxial pane's own zoom
// of 0.5. Under any other tool the rebuild resets it to the fit zoom.
TEST_F(CurveImages, LiveParaxialToolKeepsTheParaxialPaneZoom)
{
    DrawCurve({{5, 20}, {50, 20}});
    MCCurve* curve = Curves().GetCurrent();
    // Gives the curve's first segment paraxials, so a paraxial bitmap exists to size the pane
    // against.
    curve->GenerateParaxials(curve->GetSegment(0), 64, 48, 10, 20);
    Tool(ToolVerticalLiveParaxial);
    v->SetPaneZoom(ViewModeMain, PaneParaxial, 0.5, false);
    v->RebuildCurveImages();
    const MCViewPane* pane = v->GetPane(ViewModeMain, PaneParaxial);
    ASSERT_TRUE(v->m_pParaxialBitmap);
    EXPECT_DOUBLE_EQ(pane->m_dZoomX, 0.5);
    EXPECT_EQ(int(pane->m_nImageWidth), v->m_pParaxialBitmap->width());
    Tool(ToolPanoramicLine);
    v->RebuildCurveImages();
    // Back on the panoramic tool, the same rebuild discards the 0.5 zoom.
    EXPECT_DOUBLE_EQ(pane->m_dZoomX, v->GetPaneFitZoom(ViewModeMain, PaneParaxial));
}

using PanoramicTool = CurveFixture;

// A right press ends the curve at the last moved point, (30, 20), and not at the click at (0, 0).
// The drawing state, click count and rubber curve are then all reset.
TEST_F(PanoramicTool, RightPressFinishesWhereThePointerLastMoved)
{
    Tool(ToolPanoramicLine);
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(10, 10)));
    EXPECT_TRUE(v->m_bDrawPanoramic);
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(30, 20)));
    // A panoramic image already exists during the first rubber segment.
    EXPECT_TRUE(v->m_pPanoramicImage);
    EXPECT_TRUE(v->ToolPanoramicLine(kRelease, At(30, 20)));
    ASSERT_TRUE(v->OnCurveRightClick(0, At(0, 0)));
    ASSERT_EQ(Curves().GetCount(), 1);
    const MCCurve* curve = Curves().GetCurrent();
    ASSERT_EQ(curve->GetSegmentCount(), 1);
    EXPECT_EQ(curve->GetSegment(0)->GetStart(), MCPoint(10, 10));
    EXPECT_EQ(curve->GetSegment(0)->GetEnd(), MCPoint(30, 20));
    EXPECT_FALSE(v->m_bDrawPanoramic);
    EXPECT_EQ(v->m_nClicks, 0);
    EXPECT_EQ(v->m_DrawCurve.GetSegmentCount(), 0);
    // Finishing a curve also gives it a live paraxial.
    EXPECT_TRUE(curve->m_pLiveParaxial);
    // Not drawing any more: the release is not the tool's.
    EXPECT_FALSE(v->ToolPanoramicLine(kRelease, At(30, 20)));
}

// Moves outside the frame clip the rubber end onto the image edge. The direction from the press is
// kept.
TEST_F(PanoramicTool, PointerOutsideTheImageStopsOnItsEdge)
{
    Tool(ToolPanoramicLine);
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(10, 24)));
    const MCViewPane* pane = v->GetPane(ViewModeMain, PaneAxial);
    // Far right of the drawn image, on the row of the press: the end stops in the last column.
    const QPoint outside(pane->m_rcDest.right + 200, At(10, 24).y());
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, outside));
    const MCLine* rubber = v->m_DrawCurve.GetSegment(0);
    EXPECT_EQ(rubber->GetEnd(), MCPoint(63, 24));
    // Up and to the left beyond the corner: along the line from the press onto the top edge.
    const QPoint start = At(10, 24);
    // The target lies 2000 rows above and 100 columns left of the press at (10, 24). Clipping
    // along that line meets row 0 a little left of column 10, so the end's x is between 0 and 10.
    const QPoint beyond(start.x() - 100, start.y() - 2000);
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, beyond));
    EXPECT_EQ(v->m_DrawCurve.GetSegment(0)->GetEnd().y, 0);
    EXPECT_LT(v->m_DrawCurve.GetSegment(0)->GetEnd().x, 10);
    EXPECT_GE(v->m_DrawCurve.GetSegment(0)->GetEnd().x, 0);
}

// Holding Shift during a segment's moves generates paraxials along that rubber segment, at the
// view's distance of 5 and length of 20.
TEST_F(PanoramicTool, ShiftGivesTheRubberSegmentParaxials)
{
    v->m_nParaxialDistance = 5;
    v->m_nParaxialLength = 20;
    Tool(ToolPanoramicLine);
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(5, 20)));
    // Only the noted modifier changes; the pointer position stays where it was.
    fw::noteInput(fw::cursorPos(), Qt::ShiftModifier);
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(30, 20)));
    // 26 path pixels: paraxials at 0, 5, ... 25, the last one shown.
    EXPECT_EQ(v->m_DrawCurve.m_Paraxials.GetCount(), 6);
    EXPECT_TRUE(v->m_pParaxialImage);
    // The second press fixes the first segment, together with the paraxials it already has.
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(30, 20)));
    // Shift let go before the next segment's moves: that segment gets none, the first keeps its own.
    fw::noteInput(fw::cursorPos(), Qt::NoModifier);
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(30, 40)));
    ASSERT_TRUE(v->OnCurveRightClick(0, At(30, 40)));
    const MCCurve* curve = Curves().GetCurrent();
    ASSERT_EQ(curve->GetSegmentCount(), 2);
    // The finished curve keeps exactly the first segment's six paraxials. Each has id 0, the index
    // of the segment they belong to.
    EXPECT_EQ(curve->m_Paraxials.GetCount(), 6);
    for (int i = 0; i < curve->m_Paraxials.GetCount(); ++i)
        EXPECT_EQ(curve->m_Paraxials.GetAt(i)->m_nId, 0);
}

// UndoCurvePoint acts as Backspace and CancelCurveDrawing as Escape. Both return false once
// nothing is being drawn.
TEST_F(PanoramicTool, BackspaceAndEscape)
{
    Tool(ToolPanoramicLine);
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(10, 10)));
    // The cursor is set before each move because undoing a point reads the pointer position. After
    // the undo, the end follows the cursor at (20, 30).
    h.SetCursor(At(20, 10));
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(20, 10)));
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(20, 10)));
    h.SetCursor(At(20, 30));
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(20, 30)));
    ASSERT_EQ(v->m_DrawCurve.GetSegmentCount(), 2);
    // The placed point is undone: the first segment follows the pointer again.
    EXPECT_TRUE(v->UndoCurvePoint());
    ASSERT_EQ(v->m_DrawCurve.GetSegmentCount(), 1);
    EXPECT_EQ(v->m_DrawCurve.GetSegment(0)->GetEnd(), MCPoint(20, 30));
    // With only the rubber segment left Backspace abandons the drawing as Escape does.
    EXPECT_TRUE(v->UndoCurvePoint());
    EXPECT_FALSE(v->m_bDrawPanoramic);
    EXPECT_EQ(v->m_nClicks, 0);
    // An abandoned drawing adds no curve and drops the panoramic image.
    EXPECT_EQ(Curves().GetCount(), 0);
    EXPECT_FALSE(v->m_pPanoramicImage);
    EXPECT_FALSE(v->UndoCurvePoint());
    EXPECT_FALSE(v->CancelCurveDrawing());
}

using CurveCommands = CurveFixture;

// Each case redraws the same three-segment curve, (5,10) to (40,10) to (40,30) to (10,40), with
// one panoramic annotation. It then picks the command from the right-click popup at the given
// point.
TEST_F(CurveCommands, ContextMenuOnTheCurrentCurve)
{
    struct Case {
        const char* name;
        int id;
        QPoint click;
        // This is the curve's segment count after the command. Deleting any point of this curve
        // leaves two segments, and inserting a point leaves four.
        int segments;  // after the command; -1: the curve is gone
        bool annotationsKept;
    };
    const Case cases[] = {
        // A click on the joint of segments 2 and 3 selects the end of segment 2, which is split.
        {"insert at a joint", ID_INSERT_POINT, {40, 30}, 4, true},
        {"delete a point", ID_DELETE_SELECTED_POINT, {40, 30}, 2, false},
        {"delete the first point", ID_DELETE_SELECTED_POINT, {5, 10}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curves().RemoveAll();
        // Curves are removed before each case, so the drawn curve is the only one and the current
        // one.
        DrawCurve({{5, 10}, {40, 10}, {40, 30}, {10, 40}});
        MCCurve* curve = Curves().GetCurrent();
        ASSERT_EQ(curve->GetSegmentCount(), 3);
        curve->m_Annotations.AddArrow({1, 1}, {5, 5});
        const MCLine* second = curve->GetSegment(1);
        // The start of segment 1 is saved to check that an insert splits segment 1 without moving
        // its start.
        const MCPoint secondStart = second->GetStart();
        MenuCommand(c.click, c.id);
        ASSERT_FALSE(h.popups.empty());
        // The popup shown is the curve popup, pinned by its menu id.
        EXPECT_EQ(h.popups.back().menuId, 133);
        ASSERT_EQ(Curves().GetCount(), 1);
        curve = Curves().GetCurrent();
        EXPECT_EQ(curve->GetSegmentCount(), c.segments);
        // Inserting keeps the annotation. Deleting a point drops it.
        EXPECT_EQ(curve->m_Annotations.GetCount() == 1, c.annotationsKept);
        if (c.id == ID_INSERT_POINT) {
            EXPECT_EQ(curve->GetSegment(1)->GetStart(), secondStart);
            // After the split, segment 1 ends where the new segment 2 begins, so the curve stays
            // joined.
            EXPECT_EQ(curve->GetSegment(1)->GetEnd(), curve->GetSegment(2)->GetStart());
        }
        // The menu's selection does not outlive it.
        EXPECT_EQ(v->m_nGrabbedPoint, -1);
        // After any menu command no point is grabbed and no curve is under edit.
        EXPECT_EQ(v->m_pEditCurve, nullptr);
    }

    // A curve of one segment goes whole; with the paraxial line tool the panoramic tool comes back.
    Curves().RemoveAll();
    DrawCurve({{5, 10}, {40, 10}});
    MenuCommand({5, 10}, ID_DELETE_SELECTED_POINT);
    EXPECT_EQ(Curves().GetCount(), 0);
    // Deleting the only curve also frees the panoramic image.
    EXPECT_FALSE(v->m_pPanoramicImage);
    DrawCurve({{5, 10}, {40, 10}});
    Tool(ToolParaxialLine);
    // Deleting the current curve with the paraxial line tool in use switches the tool back to the
    // panoramic line.
    Run(ID_PANORAMIC_DELETE);
    EXPECT_EQ(Curves().GetCount(), 0);
    EXPECT_EQ(h.app.m_nCurrentTool, ToolPanoramicLine);
}

// Segment (5,20) to (25,20) covers 21 path pixels. With a distance of 4, paraxials sit at path
// indices 0, 4, 8, 12, 16 and 20, which makes six. The last, at x 25, becomes current.
TEST_F(CurveCommands, GenerateThenStepAndDeleteParaxials)
{
    v->m_nParaxialDistance = 4;
    v->m_nParaxialLength = 100;
    DrawCurve({{5, 20}, {25, 20}});
    MCCurve* curve = Curves().GetCurrent();
    ASSERT_EQ(curve->GetSegment(0)->GetPathCount(), 21u);
    MenuCommand({25, 20}, ID_GENERATE_PARAXIALS);
    ASSERT_EQ(curve->m_Paraxials.GetCount(), 6);
    EXPECT_EQ(v->GetCurrentParaxialIndex(), 5);
    EXPECT_EQ(v->GetParaxialCount(), 6);
    EXPECT_EQ(v->GetParaxial(5)->GetStart().x, 25);  // path index 20
    // Indices outside 0 to count-1 give null rather than failing.
    EXPECT_EQ(v->GetParaxial(6), nullptr);
    EXPECT_EQ(v->GetParaxial(-1), nullptr);
    ASSERT_TRUE(v->m_pParaxialImage);
    // Half length 50 on a frame of 48 rows: both ends clipped onto the frame's edges.
    EXPECT_EQ(v->GetParaxial(0)->GetStart(), MCPoint(5, 0));
    EXPECT_EQ(v->GetParaxial(0)->GetEnd(), MCPoint(5, 47));

    // The current paraxial is the last one, so Next is disabled while First is enabled.
    EXPECT_FALSE(Enabled(ID_PARAXIAL_NEXT));
    EXPECT_TRUE(Enabled(ID_PARAXIAL_FIRST));
    Run(ID_PARAXIAL_FIRST);
    EXPECT_EQ(v->GetCurrentParaxialIndex(), 0);
    EXPECT_FALSE(Enabled(ID_PARAXIAL_PREVIOUS));
    Run(ID_PARAXIAL_LAST);
    // Deleting the last paraxial, index 5, makes index 4 current. The paraxial image stays while
    // any paraxial remains.
    Run(ID_PARAXIAL_DELETE);
    EXPECT_EQ(v->GetCurrentParaxialIndex(), 4);
    EXPECT_TRUE(v->m_pParaxialImage);
    // Deleting every paraxial frees the paraxial image. With nothing left, Delete is disabled.
    Run(ID_PARAXIAL_DELETE_ALL);
    EXPECT_EQ(v->GetParaxialCount(), 0);
    EXPECT_FALSE(v->m_pParaxialImage);
    EXPECT_FALSE(Enabled(ID_PARAXIAL_DELETE));
}

// Two curves are drawn and the second is current. Next is therefore disabled and Previous enabled.
TEST_F(CurveCommands, EnablingFollowsToolAndDrawing)
{
    DrawCurve({{5, 10}, {40, 10}, {40, 30}});
    DrawCurve({{5, 40}, {40, 40}});
    // These six ids are the curve popup's commands; the loop checks each one's enabling per tool.
    const int menu[] = {ID_DELETE_SELECTED_POINT,    ID_INSERT_POINT,
                        ID_CONTINUE_PANORAMIC,       ID_DUPLICATE_PANORAMIC,
                        ID_DELETE_SEGMENT_PARAXIALS, ID_GENERATE_PARAXIALS};
    // Only Duplicate works with the edit lines tool.
    Tool(ToolEditLines);
    for (int id : menu)
        EXPECT_EQ(Enabled(id), id == ID_DUPLICATE_PANORAMIC) << id;
    Tool(ToolPanoramicLine);
    EXPECT_TRUE(Enabled(ID_INSERT_POINT));
    // The current curve has no paraxials, so deleting a segment's paraxials is disabled.
    EXPECT_FALSE(Enabled(ID_DELETE_SEGMENT_PARAXIALS));
    EXPECT_FALSE(Enabled(ID_PANORAMIC_NEXT));
    EXPECT_TRUE(Enabled(ID_PANORAMIC_PREVIOUS));
    EXPECT_TRUE(Enabled(ID_LOAD_MPR_LINES));
    EXPECT_TRUE(Enabled(ID_SAVE_MPR_LINES));
    EXPECT_TRUE(Enabled(ID_PARAXIAL_PROPERTIES));
    // While a curve is drawn nothing of the menu edits.
    ASSERT_TRUE(v->ToolPanoramicLine(kPress, At(3, 3)));
    EXPECT_FALSE(Enabled(ID_INSERT_POINT));
    EXPECT_FALSE(Enabled(ID_DELETE_SELECTED_POINT));
    EXPECT_TRUE(v->CancelCurveDrawing());

    Run(ID_PANORAMIC_FIRST);
    EXPECT_EQ(Curves().GetCurrentIndex(), 0);
    EXPECT_TRUE(v->m_pPanoramicImage);
    // Duplicating the first curve, which has two segments, appends the copy at index 2 and makes
    // it current.
    Run(ID_DUPLICATE_PANORAMIC);
    EXPECT_EQ(Curves().GetCount(), 3);
    EXPECT_EQ(Curves().GetCurrentIndex(), 2);
    EXPECT_EQ(Curves().GetCurrent()->GetSegmentCount(), 2);
    Tool(ToolParaxialLine);
    // Deleting all curves with the paraxial line tool in use also switches the tool back to the
    // panoramic line and drops the panoramic image.
    Run(ID_PANORAMIC_DELETE_ALL);
    EXPECT_EQ(Curves().GetCount(), 0);
    EXPECT_EQ(h.app.m_nCurrentTool, ToolPanoramicLine);
    EXPECT_FALSE(v->m_pPanoramicImage);
}

// Continuing a curve takes it out of the array while it is redrawn. Cancelling puts the same
// object back at its old index, annotations included.
TEST_F(CurveCommands, ContinueThenMoveAndEscapeGivesTheCurveBack)
{
    DrawCurve({{5, 10}, {30, 10}});
    DrawCurve({{5, 30}, {30, 30}, {30, 45}});
    Run(ID_PANORAMIC_FIRST);
    MCCurve* first = Curves().GetCurrent();
    first->m_Annotations.AddArrow({1, 1}, {2, 2});
    // The cursor is set first because the rubber segment that Continue adds runs to the current
    // pointer, (50, 10).
    h.SetCursor(At(50, 10));
    MenuCommand({30, 10}, ID_CONTINUE_PANORAMIC);
    EXPECT_TRUE(v->m_bDrawPanoramic);
    // The drawing resumes with one click counted, and only the other curve remains in the array.
    EXPECT_EQ(v->m_nClicks, 1);
    EXPECT_EQ(Curves().GetCount(), 1);
    // The new last segment runs from the curve's end to the pointer.
    ASSERT_EQ(v->m_DrawCurve.GetSegmentCount(), 2);
    EXPECT_EQ(v->m_DrawCurve.GetSegment(1)->GetEnd(), MCPoint(50, 10));
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(50, 20)));
    EXPECT_EQ(v->m_DrawCurve.GetSegment(1)->GetEnd(), MCPoint(50, 20));

    EXPECT_TRUE(v->CancelCurveDrawing());
    ASSERT_EQ(Curves().GetCount(), 2);
    EXPECT_EQ(Curves().GetCurrentIndex(), 0);
    // The restored curve is the same object, not a copy.
    EXPECT_EQ(Curves().GetCurrent(), first);
    EXPECT_EQ(first->m_Annotations.GetCount(), 1);
    EXPECT_TRUE(v->m_pPanoramicImage);

    // Finished, the continued curve joins at the end and the original goes.
    MenuCommand({30, 10}, ID_CONTINUE_PANORAMIC);
    ASSERT_TRUE(v->ToolPanoramicLine(kMove, At(50, 20)));
    // Finishing appends the continued curve at the end, index 1, and drops the original. The
    // untouched curve starting at (5, 30) moves to index 0.
    ASSERT_TRUE(v->OnCurveRightClick(0, At(50, 20)));
    ASSERT_EQ(Curves().GetCount(), 2);
    EXPECT_EQ(Curves().GetCurrentIndex(), 1);
    EXPECT_EQ(Curves().GetCurrent()->GetSegmentCount(), 2);
    EXPECT_EQ(Curves().GetAt(0)->GetSegmentCount(), 2);
    EXPECT_EQ(Curves().GetAt(0)->GetSegment(0)->GetStart(), MCPoint(5, 30));

    // A tool change in the middle also gives the curve back, at the next look at the commands.
    Run(ID_PANORAMIC_FIRST);
    MenuCommand({30, 30}, ID_CONTINUE_PANORAMIC);
    ASSERT_EQ(Curves().GetCount(), 1);
    // Resetting the tool state mid-continue does not restore the curve at once. The next command
    // update query does, which brings the count back to 2.
    v->ResetToolState();
    EXPECT_TRUE(Enabled(ID_DUPLICATE_PANORAMIC));
    EXPECT_EQ(Curves().GetCount(), 2);
}

// Save proposes a file name from the document title, then writes one curve of two segments. Load
// appends the file's curves to the existing ones and makes the last loaded curve current.
TEST_F(CurveCommands, SaveAndLoadLineFiles)
{
    DrawCurve({{5, 10}, {30, 10}, {30, 40}});
    kt::TempFolder folder;
    const QString path = folder.path(QStringLiteral("lines.mpr"));
    QString proposed;
    // The file hook checks the filter and extension Save offers, then answers with the temp path.
    fw::hooks().file = [&](fw::FileChoice& choice) {
        proposed = choice.fileName;
        EXPECT_EQ(choice.filter, QStringLiteral("Curved MPR File (*.mpr)|*.mpr||"));
        EXPECT_EQ(choice.defaultExt, QStringLiteral("mpr"));
        return QStringList{path};
    };
    h.doc->SetTitle(QStringLiteral("a: b"));
    Run(ID_SAVE_MPR_LINES);
    // The colon in the title "a: b" comes back as a space, which gives "a  b.mpr".
    EXPECT_EQ(proposed, QStringLiteral("a  b.mpr"));
    ASSERT_TRUE(QFile::exists(path));
    // The file size is pinned exactly at 98 bytes. Any change to the written layout fails here.
    EXPECT_EQ(QFile(path).size(), 24 + 4 + 2 * 33 + 4);

    Run(ID_LOAD_MPR_LINES);
    // Loading adds the saved curve beside the one already drawn, and the loaded curve becomes
    // current.
    EXPECT_EQ(Curves().GetCount(), 2);
    EXPECT_EQ(Curves().GetCurrentIndex(), 1);
    EXPECT_TRUE(v->m_pPanoramicImage);
    EXPECT_TRUE(h.messages.empty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwrites the file with eight bytes that the loader rejects.
    file.write(QByteArray("\xb2\x19\0\0\x65\0\0\0", 8));
    file.close();
    Run(ID_LOAD_MPR_LINES);
    ASSERT_EQ(h.messages.size(), 1u);
    // The rejection shows one error message with this exact text, trailing spaces included, and
    // adds no curve.
    EXPECT_EQ(h.messages[0], QStringLiteral("Invalid file type    "));
    EXPECT_EQ(h.messageIcons[0], fw::Icon::Error);
    EXPECT_EQ(Curves().GetCount(), 2);
    fw::hooks().file = nullptr;
}

// A curve being continued is out of the array, yet Save still writes it, in its old place and with
// its segments as they were before the continue.
TEST_F(CurveCommands, SaveWhileACurveIsContinuedKeepsEveryCurve)
{
    DrawCurve({{5, 10}, {30, 10}});
    DrawCurve({{5, 30}, {30, 30}, {30, 45}});
    kt::TempFolder folder;
    const QString path = folder.path(QStringLiteral("lines.mpr"));
    fw::hooks().file = [&](fw::FileChoice&) { return QStringList{path}; };
    // Continue a curve through its popup, then save while it is drawn.
    auto continueAt = [&](QPoint image) {
        h.popupAnswer = [](int) { return ID_CONTINUE_PANORAMIC; };
        // The tool is reached through real click, key and move events this time, not through
        // direct tool calls.
        h.Click(At(image.x(), image.y()), Qt::RightButton);
        h.popupAnswer = nullptr;
        h.Flush();
        ASSERT_TRUE(v->m_bDrawPanoramic);
        h.Move(At(50, 20));
    };
    auto saved = [&](MCCurveArray& loaded) {
        EXPECT_TRUE(Enabled(ID_SAVE_MPR_LINES));
        Run(ID_SAVE_MPR_LINES);
        // LoadLineFile reads the saved file into a separate array, so the view's curves are not
        // touched.
        EXPECT_EQ(LoadLineFile(path, loaded), LineFileStatus::Ok);
    };
    Run(ID_PANORAMIC_FIRST);
    continueAt({30, 10});
    ASSERT_EQ(Curves().GetCount(), 1);
    MCCurveArray both;
    saved(both);
    ASSERT_EQ(both.GetCount(), 2);
    // The continued curve as it was, in its place.
    ASSERT_EQ(both.GetAt(0)->GetSegmentCount(), 1);
    // The saved first curve has only its original segment ending at (30, 10). The rubber segment
    // toward the pointer is not saved.
    EXPECT_EQ(both.GetAt(0)->GetSegment(0)->GetEnd(), MCPoint(30, 10));
    EXPECT_EQ(both.GetAt(1)->GetSegmentCount(), 2);
    // Escape gives the continued curve back, so the view again holds two curves.
    h.Key(Qt::Key_Escape);
    ASSERT_EQ(Curves().GetCount(), 2);

    // The only curve, continued, is saved too.
    Run(ID_PANORAMIC_LAST);
    Run(ID_PANORAMIC_DELETE);
    // After the second curve is deleted, continuing the one left empties the array. Save stays
    // enabled and still writes that one curve.
    continueAt({30, 10});
    ASSERT_EQ(Curves().GetCount(), 0);
    MCCurveArray one;
    saved(one);
    EXPECT_EQ(one.GetCount(), 1);
    fw::hooks().file = nullptr;
}

// Before the dialog runs, Paraxial Properties gives it the frame's pixel spacing and a maximum
// distance; for this 64 by 48 stack these are 0.5 and 48. The typed distance and length reach the
// view only through OnOK.
TEST_F(CurveCommands, PropertiesTakeTheFrameAndSpacingAndApplyOnOk)
{
    double spacing = 0;
    uint32_t maximum = 0;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        // The hook gets the dialog as its base type and casts it to reach the fields.
        auto& dialog = dynamic_cast<MCDlgParaxialProperties&>(d);
        spacing = dialog.m_dSpacing;
        maximum = dialog.m_nMaxDistance;
        dialog.SetDlgItemText(MCDlgParaxialProperties::IDC_DISTANCE, QStringLiteral("7"));
        dialog.SetDlgItemText(MCDlgParaxialProperties::IDC_LENGTH, QStringLiteral("30"));
        dialog.OnOK();
        return int(fw::IdOk);
    };
    Run(ID_PARAXIAL_PROPERTIES);
    fw::hooks().dialog = nullptr;
    EXPECT_DOUBLE_EQ(spacing, 0.5);
    EXPECT_EQ(maximum, 48u);
    EXPECT_EQ(v->m_nParaxialDistance, 7);
    EXPECT_EQ(v->m_nParaxialLength, 30);
}

// The dialog's fields count pixels; only a series with a pixel spacing gets a figure in millimetres
// beside them, and one value of the two is no spacing.
TEST(CurveProperties, MillimetresOnlyWithAPixelSpacing)
{
    struct Row {
        std::optional<std::string> spacing;
        const char* distance;  // the label beside the default distance of 4 and length of 100
        const char* length;
    };
    // With a spacing of 0.5, a distance of 4 shows as 2.00 mm and a length of 100 as 50.00 mm. A
    // missing spacing, or a zero in either value, leaves both labels empty.
    const Row rows[] = {
        {"0.5\\0.5", "(2.00 mm)", "(50.00 mm)"},
        {std::nullopt, "", ""},
        {"0.5\\0", "", ""},
        {"0\\0.5", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spacing.value_or("none"));
        ViewHarness h;
        h.options->m_nParaxialDistance = 4;
        h.options->m_nParaxialLength = 100;
        std::vector<kt::DocSlice> slices = ViewHarness::Stack(2);
        for (kt::DocSlice& s : slices)
            s.pixelSpacing = row.spacing;
        ASSERT_TRUE(h.Open(slices));
        QString distance, length, typed;
        fw::hooks().dialog = [&](fw::Dialog& d) {
            distance = d.GetDlgItemText(MCDlgParaxialProperties::IDC_DISTANCE_LABEL);
            length = d.GetDlgItemText(MCDlgParaxialProperties::IDC_LENGTH_LABEL);
            // Typing into the length field updates its label while the dialog is open. The label
            // gains a millimetre figure only with a usable spacing.
            d.SetDlgItemText(MCDlgParaxialProperties::IDC_LENGTH, QStringLiteral("40"));
            typed = d.GetDlgItemText(MCDlgParaxialProperties::IDC_LENGTH_LABEL);
            // Cancelling keeps the view's values. The test only reads the labels.
            return int(fw::IdCancel);
        };
        h.view->OnParaxialProperties();
        fw::hooks().dialog = nullptr;
        EXPECT_EQ(distance, QString::fromLatin1(row.distance));
        EXPECT_EQ(length, QString::fromLatin1(row.length));
        EXPECT_EQ(typed.contains(QStringLiteral("mm")), row.spacing == "0.5\\0.5");
    }
}

using ParaxialTools = CurveFixture;

// The first hand-drawn line, (20,25) to (40,25), crosses segment 1, the vertical one at x 30. It
// therefore takes id 1.
TEST_F(ParaxialTools, HandDrawnParaxialTakesTheSegmentItCrosses)
{
    DrawCurve({{5, 10}, {30, 10}, {30, 40}});
    Tool(ToolParaxialLine);
    ASSERT_TRUE(v->ToolParaxialLine(kPress, At(20, 25)));
    ASSERT_TRUE(v->ToolParaxialLine(kMove, At(40, 25)));
    EXPECT_TRUE(v->m_pParaxialImage);
    // Releasing does not finish the line. The right press through FinishParaxialLine does.
    EXPECT_TRUE(v->ToolParaxialLine(kRelease, At(40, 25)));
    // A right press outside every image while drawing is taken and does nothing.
    EXPECT_TRUE(v->FinishParaxialLine(0, QPoint(-5, -5)));
    EXPECT_TRUE(v->m_bDrawParaxial);
    ASSERT_TRUE(v->FinishParaxialLine(0, At(40, 25)));
    EXPECT_FALSE(v->m_bDrawParaxial);
    ASSERT_EQ(v->GetParaxialCount(), 1);
    EXPECT_EQ(v->GetParaxial(0)->m_nId, 1);
    EXPECT_EQ(v->GetParaxial(0)->GetStart(), MCPoint(20, 25));
    EXPECT_EQ(v->GetParaxial(0)->GetEnd(), MCPoint(40, 25));
    // With no line being drawn, a right press is not taken by the tool.
    EXPECT_FALSE(v->FinishParaxialLine(0, At(40, 25)));

    // One crossing nothing gets no segment; Escape drops a line being drawn.
    ASSERT_TRUE(v->ToolParaxialLine(kPress, At(50, 20)));
    ASSERT_TRUE(v->ToolParaxialLine(kMove, At(60, 20)));
    ASSERT_TRUE(v->ToolParaxialLine(kPress, At(60, 20)));
    ASSERT_EQ(v->GetParaxialCount(), 2);
    EXPECT_EQ(v->GetParaxial(1)->m_nId, -1);
    ASSERT_TRUE(v->ToolParaxialLine(kPress, At(50, 20)));
    // Escape drops the third line, which was only started, and leaves the two finished ones.
    EXPECT_TRUE(v->CancelCurveDrawing());
    EXPECT_FALSE(v->m_bDrawParaxial);
    EXPECT_EQ(v->GetParaxialCount(), 2);
}

// The live paraxial is dragged by its middle pixel, which starts at the curve's first pixel. A
// press 6 pixels to the right misses it. A press 5 right and 5 up grabs it, so the reach is 5 in
// each direction.
TEST_F(ParaxialTools, LiveParaxials)
{
    DrawCurve({{5, 20}, {50, 20}});
    MCCurve* curve = Curves().GetCurrent();
    ASSERT_TRUE(curve->m_pLiveParaxial);
    // The handle is the live paraxial's middle pixel, at the curve's first pixel; 5 pixels of reach.
    const MCLine* live = curve->m_pLiveParaxial.get();
    const MCPoint handle = live->GetPath()[live->GetPathCount() / 2];
    EXPECT_EQ(handle.x, 5);
    Tool(ToolVerticalLiveParaxial);
    // The press returns false whether or not it grabs; only the drag flag tells the two cases
    // apart.
    EXPECT_FALSE(v->ToolVerticalLiveParaxial(kPress, At(handle.x + 6, handle.y)));
    EXPECT_FALSE(v->m_bDragLiveParaxial);
    EXPECT_FALSE(v->ToolVerticalLiveParaxial(kPress, At(handle.x + 5, handle.y - 5)));
    EXPECT_TRUE(v->m_bDragLiveParaxial);
    EXPECT_FALSE(v->ToolVerticalLiveParaxial(kMove, At(30, 30)));
    // During the drag the live paraxial's middle follows the pointer to x 30, and the paraxial
    // image is rebuilt.
    EXPECT_EQ(curve->m_pLiveParaxial->GetPath()[curve->m_pLiveParaxial->GetPathCount() / 2].x, 30);
    EXPECT_TRUE(v->m_pParaxialImage);
    v->ToolVerticalLiveParaxial(kRelease, At(30, 30));
    EXPECT_FALSE(v->m_bDragLiveParaxial);

    // The angular one follows the pointer after the release, until Escape.
    Tool(ToolAngularLiveParaxial);
    // The angular live paraxial keeps tracking after the release; every move sets the live line's
    // end and builds the angular paraxial. Escape ends the tracking, and later moves are not
    // taken.
    ASSERT_TRUE(v->ToolAngularLiveParaxial(kPress, At(20, 5)));
    EXPECT_FALSE(v->ToolAngularLiveParaxial(kRelease, At(20, 5)));
    ASSERT_TRUE(v->ToolAngularLiveParaxial(kMove, At(20, 30)));
    ASSERT_TRUE(curve->m_pAngularLiveParaxial);
    EXPECT_TRUE(v->m_pParaxialImage);
    ASSERT_TRUE(v->ToolAngularLiveParaxial(kMove, At(30, 35)));
    EXPECT_EQ(v->m_LiveLine.GetEnd(), MCPoint(30, 35));
    EXPECT_TRUE(v->CancelCurveDrawing());
    EXPECT_FALSE(v->m_bAngularParaxial);
    EXPECT_FALSE(v->ToolAngularLiveParaxial(kMove, At(40, 35)));
}

// Edit Lines moves curve points and paraxial ends directly. Moving a curve point keeps the two
// neighbouring segments joined and drops the panoramic annotations.
TEST_F(ParaxialTools, EditLines)
{
    DrawCurve({{5, 10}, {30, 10}, {30, 40}});
    MCCurve* curve = Curves().GetCurrent();
    curve->m_Paraxials.AddLine({20, 5}, {20, 15});
    curve->m_Annotations.AddArrow({1, 1}, {5, 5});
    Tool(ToolEditLines);
    // A press near both a curve point and a paraxial end takes the curve point first.
    curve->m_Paraxials.AddLine({31, 11}, {45, 11});
    ASSERT_TRUE(v->ToolEditCurvePoint(kPress, At(30, 10)));
    // The press alone edits nothing; the panoramic annotations go once the point moves.
    EXPECT_EQ(curve->m_Annotations.GetCount(), 1);
    EXPECT_EQ(v->m_pEditLine, curve->GetSegment(0));
    // Grabbed point 1 is the end of segment 0, the joint shared with segment 1.
    EXPECT_EQ(v->m_nGrabbedPoint, 1);
    ASSERT_TRUE(v->ToolEditCurvePoint(kMove, At(35, 5)));
    // The press alone leaves the annotation in place; the first move removes it.
    EXPECT_EQ(curve->m_Annotations.GetCount(), 0);
    EXPECT_EQ(curve->GetSegment(0)->GetEnd(), MCPoint(35, 5));
    EXPECT_EQ(curve->GetSegment(1)->GetStart(), MCPoint(35, 5));
    EXPECT_TRUE(v->m_pPanoramicImage);
    // Ends the point drag directly, since no release is sent.
    v->m_bMoveCurvePoint = 0;

    // Lines of no segment stay when segments move.
    ASSERT_EQ(v->GetParaxialCount(), 2);
    // At (20, 16) no curve point is near, so the curve-point press declines. The paraxial end at
    // (20, 15) is grabbed instead.
    ASSERT_FALSE(v->ToolEditCurvePoint(kPress, At(20, 16)));
    ASSERT_TRUE(v->ToolEditParaxialEnd(kPress, At(20, 16)));
    ASSERT_TRUE(v->ToolEditParaxialEnd(kMove, At(22, 30)));
    EXPECT_EQ(v->GetParaxial(0)->GetEnd(), MCPoint(22, 30));
    // Only the grabbed end moves, to (22, 30). The start stays at (20, 5).
    EXPECT_EQ(v->GetParaxial(0)->GetStart(), MCPoint(20, 5));
    EXPECT_TRUE(v->m_pParaxialImage);
}

// ---- OrthoMPR -------------------------------------------------------------------------------------

struct OrthoTool : ::testing::Test {
    // Six frames; in one file the slice ratio comes from Slice Thickness over the row spacing.
    void Open(std::optional<std::string> thickness = std::nullopt)
    {
        // A single file of six 64 by 48 frames. Slice Thickness is left out unless a value is
        // given.
        kt::DocSlice slice;
        slice.columns = 64;
        slice.rows = 48;
        slice.frames = 6;
        slice.sliceThickness = thickness;
        ASSERT_TRUE(h.Open({slice}));
        h.app.m_nCurrentTool = ToolOrthoMpr;
        v = h.view;
        series = &h.doc->m_Series;
        // Places the cross at the frame centre, (32, 24).
        series->SetOrthoMpr(32, 24, 0, 0, 0, false);
        // Refreshes the pane image sizes after the cross is set, before any client point is mapped
        // onto the panes.
        v->UpdatePaneImageSizes();
    }
    ViewHarness h;
    CKelvaneView* v = nullptr;
    MCDicomSeries* series = nullptr;
};

TEST_F(OrthoTool, AxialDragMovesTheCrossAndKeepsTheFrame)
{
    Open();
    const uint32_t frame = h.doc->GetActiveFrame();
    // From the cross at (32, 24), a point 11 columns off is not near it and a press there is not
    // taken. A point 10 off on both axes is near.
    EXPECT_FALSE(v->IsNearOrthoCross(h.ClientPoint(PaneAxial, {32 + 11, 24})));
    EXPECT_FALSE(v->ToolOrthoMpr(kPress, h.ClientPoint(PaneAxial, {32 + 11, 24})));
    EXPECT_TRUE(v->IsNearOrthoCross(h.ClientPoint(PaneAxial, {32 + 10, 24 - 10})));
    // A press at (30, 20), near the cross, starts an axial drag. The move puts the cross at the
    // pointer, (20, 10).
    ASSERT_TRUE(v->ToolOrthoMpr(kPress, h.ClientPoint(PaneAxial, {30, 20})));
    EXPECT_TRUE(v->m_bCrossDragAxial);
    ASSERT_TRUE(v->ToolOrthoMpr(kMove, h.ClientPoint(PaneAxial, {20, 10})));
    EXPECT_EQ(series->m_Cursor[0], 20);
    EXPECT_EQ(series->m_Cursor[1], 10);
    const MCViewPane* sagittal = v->GetPane(ViewModeMain, PaneSagittal);
    const double zoom = sagittal->m_dZoomX;
    // The release also moves the cross, to (21, 11). It leaves the active frame and the sagittal
    // pane's zoom as they were.
    ASSERT_TRUE(v->ToolOrthoMpr(kRelease, h.ClientPoint(PaneAxial, {21, 11})));
    EXPECT_FALSE(v->m_bCrossDragAxial);
    EXPECT_EQ(series->m_Cursor[0], 21);
    EXPECT_EQ(h.doc->GetActiveFrame(), frame);
    EXPECT_DOUBLE_EQ(sagittal->m_dZoomX, zoom);
    EXPECT_DOUBLE_EQ(sagittal->m_dZoomY, zoom);
    ASSERT_TRUE(series->m_pResliceFrames[kSagittalReslice]);
    // The sagittal pane's image width follows the rebuilt sagittal reslice.
    EXPECT_EQ(int(sagittal->m_nImageWidth),
              int(series->m_pResliceFrames[kSagittalReslice]->GetImage()->GetWidth()));
    // After the release, moves are no longer taken.
    EXPECT_FALSE(v->ToolOrthoMpr(kMove, h.ClientPoint(PaneAxial, {20, 10})));
}

TEST_F(OrthoTool, ResliceDragsStepThroughTheFrames)
{
    // A Slice Thickness of 0 counts as a ratio of 1: one reslice row a frame.
    Open("0");
    EXPECT_DOUBLE_EQ(series->GetSliceRatio(), 1.0);
    ASSERT_TRUE(series->m_pResliceFrames[kSagittalReslice]);
    // The cross position in the sagittal reslice is stored at cursor slots 2 and 3 offset by twice
    // the reslice index. Its row picks the frame.
    const int x = series->m_Cursor[2 + 2 * kSagittalReslice];
    const int row = series->m_Cursor[3 + 2 * kSagittalReslice];
    ASSERT_TRUE(v->ToolOrthoMpr(kPress, h.ClientPoint(PaneSagittal, {x, row})));
    EXPECT_TRUE(v->m_bCrossDragSagittal);
    // With a ratio of 1, reslice row 3 selects frame 3.
    ASSERT_TRUE(v->ToolOrthoMpr(kMove, h.ClientPoint(PaneSagittal, {x, 3})));
    EXPECT_EQ(h.doc->GetActiveFrame(), 3u);
    // Up past the top: the first frame.
    ASSERT_TRUE(v->ToolOrthoMpr(kMove, h.ClientPoint(PaneSagittal, {x, -40})));
    EXPECT_EQ(h.doc->GetActiveFrame(), 0u);
    // Sideways beyond the end of the cross line: the frame follows, the cross stays.
    const int crossX = series->m_Cursor[0];
    const int crossY = series->m_Cursor[1];
    // The release at row 2 sets frame 2 even 500 columns past the cross line. The axial cross
    // position stays unchanged.
    ASSERT_TRUE(v->ToolOrthoMpr(kRelease, h.ClientPoint(PaneSagittal, {x + 500, 2})));
    EXPECT_EQ(h.doc->GetActiveFrame(), 2u);
    EXPECT_EQ(series->m_Cursor[0], crossX);
    EXPECT_EQ(series->m_Cursor[1], crossY);
    EXPECT_FALSE(v->m_bCrossDragSagittal);
}

}  // namespace
