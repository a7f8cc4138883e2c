// Input reaching the main view: pane activation, the right button's panes, the wheel, Escape, the
// Shift latch, the cursor of each tool and state, and the four-frames rule that a press acts on the
// frame under the pointer.
#include "views/support/view_harness.h"
#include "views/view_cursors.h"

#include "framework/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace {

// Reads the active pane of the layout for the current view mode, so in the four-frames mode the
// result is a cell index rather than a main-layout pane role.
int ActivePane(const kt::ViewHarness& h) { return h.view->GetLayout(h.view->GetViewMode())->m_nActivePane; }

TEST(ViewInput, PressOnAnInactivePaneOnlyActivatesIt)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(3));
    h.app.m_nCurrentTool = ToolPanHand;
    ASSERT_EQ(ActivePane(h), 0);
    const QPoint p = h.PaneCentre(PanePanoramic);
    // Pane 0 is active, so a press on the panoramic pane only switches panes and starts no pan.
    h.Press(p);
    EXPECT_EQ(ActivePane(h), PanePanoramic);
    EXPECT_FALSE(h.view->m_bPanning);
    h.Release(p);
    // Now that the pane is active, the same press starts a pan, and the release below ends it.
    h.Press(p);
    EXPECT_TRUE(h.view->m_bPanning);
    h.Release(p);
    EXPECT_FALSE(h.view->m_bPanning);

    // The right button activates the first three panes and ignores the others altogether.
    h.Click(h.PaneCentre(PaneAxial), Qt::RightButton);
    EXPECT_EQ(ActivePane(h), PaneAxial);
    for (int pane : {PaneSagittal, PaneCoronal, Pane3D}) {
        h.Click(h.PaneCentre(pane), Qt::RightButton);
        EXPECT_EQ(ActivePane(h), PaneAxial) << pane;
    }
}

TEST(ViewInput, OneFramePerWheelMessage)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(3));
    h.doc->SetActiveFrame(2);
    const QPoint p = h.PaneCentre(PaneAxial);
    // A delta of 240 is two notches but still moves back only one frame, from 2 to 1.
    h.Wheel(p, 240);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 1);
    // A zero delta moves nothing, while any negative delta, even -1, moves one frame forward.
    h.Wheel(p, 0);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 1);
    h.Wheel(p, -1);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 2);
    // Frame 2 is the last of three, so a further forward step keeps it; frame 0 likewise stays put
    // when stepping backward below.
    h.Wheel(p, -120);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 2);
    h.doc->SetActiveFrame(0);
    h.Wheel(p, 120);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 0);
}

TEST(ViewInput, EscapeDropsAPendingItemAndRepaintsOnlyThen)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1));
    struct Case {
        uint8_t CKelvaneView::*flag;
        int type;
        int clicks;
        bool drops;
    };
    // Each row sets one drawing flag, the click count and an owned pending item. Escape clears the
    // flag and the item in the first four rows and leaves the arrow alone after its second click.
    const Case cases[] = {{&CKelvaneView::m_bDrawingArrow, 2, 1, true},
                          {&CKelvaneView::m_bMeasuringDistance, 3, 1, true},
                          {&CKelvaneView::m_bMeasuringAngle, 4, 1, true},
                          {&CKelvaneView::m_bMeasuringAngle, 4, 2, true},
                          {&CKelvaneView::m_bDrawingArrow, 2, 2, false}};
    for (const Case& c : cases) {
        CKelvaneView& v = *h.view;
        v.*c.flag = 1;
        v.m_nClicks = c.clicks;
        v.m_pToolItem = new MCAnnotation(c.type);
        v.m_bOwnsToolItem = true;
        // The paint count is read after a flush, so the comparison below measures only what
        // follows Escape.
        h.Flush();
        const int paints = h.Paints();
        h.Key(Qt::Key_Escape);
        h.Flush();
        EXPECT_EQ(v.*c.flag == 0, c.drops) << c.type << "/" << c.clicks;
        EXPECT_EQ(v.m_pToolItem == nullptr, c.drops);
        EXPECT_EQ(h.Paints() > paints, c.drops);
        // Resetting between rows keeps a kept item or a raised flag out of the next case.
        v.ResetToolState();
    }
}

TEST(ViewInput, ShiftLatchesUntilTheRealRelease)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1));
    // The latch engages only while a panoramic curve is being drawn, as the last step of the test
    // shows.
    h.view->m_bDrawPanoramic = 1;
    h.Key(Qt::Key_Shift);
    EXPECT_TRUE(h.view->m_bShiftDown);
    // Auto-repeat arrives as release and press pairs; neither touches the latch.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
    QApplication::sendEvent(h.view, &up);
    EXPECT_TRUE(h.view->m_bShiftDown);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
    QApplication::sendEvent(h.view, &down);
    EXPECT_TRUE(h.view->m_bShiftDown);
    // Only the release that is not auto-repeat clears the latch.
    h.KeyUp(Qt::Key_Shift);
    EXPECT_FALSE(h.view->m_bShiftDown);
    // Without a curve being drawn Shift latches nothing.
    h.view->m_bDrawPanoramic = 0;
    h.Key(Qt::Key_Shift);
    EXPECT_FALSE(h.view->m_bShiftDown);
}

TEST(ViewInput, KeysWhileACurveIsDrawn)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2, 128, 128));
    h.app.m_nCurrentTool = ToolPanoramicLine;
    // Three clicks with the panoramic line tool put down points along image row 60, which gives at
    // least two segments.
    for (QPoint image : {QPoint(10, 60), QPoint(40, 60), QPoint(70, 60)})
        h.Click(h.ClientPoint(PaneAxial, image));
    ASSERT_TRUE(h.view->m_bDrawPanoramic);
    const int segments = h.view->m_DrawCurve.GetSegmentCount();
    ASSERT_GE(segments, 2);
    // Returns the end point of the last segment, which is the rubber segment that follows the
    // pointer.
    auto lastEnd = [&] {
        const MCLine* last = h.view->m_DrawCurve.GetSegment(h.view->m_DrawCurve.GetSegmentCount() - 1);
        return QPoint(last->m_x1, last->m_y1);
    };
    // Shift stretches the rubber segment to the pointer once; its auto-repeat does not.
    h.SetCursor(h.ClientPoint(PaneAxial, {90, 80}));
    h.Key(Qt::Key_Shift);
    EXPECT_EQ(lastEnd(), QPoint(90, 80));
    h.SetCursor(h.ClientPoint(PaneAxial, {100, 20}));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
    QApplication::sendEvent(h.view, &repeat);
    EXPECT_EQ(lastEnd(), QPoint(90, 80));
    // The real release stretches the rubber end to the pointer's present position, 100,20, which
    // the repeated press skipped.
    h.KeyUp(Qt::Key_Shift);
    EXPECT_EQ(lastEnd(), QPoint(100, 20));
    // Backspace undoes the last point; Escape abandons the drawing and repaints.
    h.Key(Qt::Key_Backspace);
    EXPECT_EQ(h.view->m_DrawCurve.GetSegmentCount(), segments - 1);
    h.Flush();
    const int paints = h.Paints();
    h.Key(Qt::Key_Escape);
    h.Flush();
    EXPECT_FALSE(h.view->m_bDrawPanoramic);
    EXPECT_EQ(h.view->m_DrawCurve.GetSegmentCount(), 0);
    EXPECT_GT(h.Paints(), paints);
}

TEST(ViewInput, CursorPerToolAndState)
{
    kt::ViewHarness h;
    // Registration comes before any lookup, so that bitmap cursors resolve to their ids.
    RegisterViewCursors();
    // No series: the arrow.
    EXPECT_TRUE(h.view->UpdateToolCursor());
    EXPECT_EQ(h.view->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(h.OpenStack(1, 128, 128));
    const QPoint onImage = h.ClientPoint(PaneAxial, {64, 64});
    const QPoint offImage = QPoint(2, 2);
    // Gives the id of a bitmap cursor, or the negated Qt shape of a standard cursor, so both kinds
    // compare as one int.
    auto cursorAt = [&](QPoint p) {
        h.SetCursor(p);
        h.view->UpdateToolCursor();
        const QCursor c = h.view->cursor();
        return c.shape() == Qt::BitmapCursor ? fw::cursorId(c) : -int(c.shape());
    };
    const int cross = -int(Qt::CrossCursor), arrow = -int(Qt::ArrowCursor);
    const struct {
        int tool, zoomMode, expected;
    } table[] = {{ToolPanHand, 0, cross},        {ToolLevelWindow, 0, 159},     {ToolAnnotationText, 0, 158},
                 {ToolMoveAnnotation, 0, cross}, {ToolEraseAnnotation, 0, 155}, {ToolZoom, ZoomInOut, 157},
                 {ToolZoom, ZoomWindow, 153},    {ToolZoom, ZoomDynamic, 157},  {ToolMeasureAngle, 0, cross},
                 {ToolEditLines, 0, cross}};
    for (const auto& row : table) {
        h.app.m_nCurrentTool = row.tool;
        h.app.m_nZoomTool = row.zoomMode;
        EXPECT_EQ(cursorAt(onImage), row.expected) << row.tool << "/" << row.zoomMode;
        // At client point 2,2, off the image, every tool in the table falls back to the arrow.
        EXPECT_EQ(cursorAt(offImage), arrow) << row.tool;
    }
    // Pan: the open hand while dragging, even off the image.
    h.app.m_nCurrentTool = ToolPanHand;
    h.Press(onImage);
    // Moving three pixels while pressed makes this a drag, and a drag with the pan tool shows the
    // open hand.
    h.Move(onImage + QPoint(3, 0));
    EXPECT_EQ(fw::cursorId(h.view->cursor()), kCursorOpenHand);
    h.Release(onImage + QPoint(3, 0));
    // An unknown tool sets none.
    h.app.m_nCurrentTool = 0;
    h.SetCursor(onImage);
    // Tool 0 matches no row, so no cursor is set and the call reports false.
    EXPECT_FALSE(h.view->UpdateToolCursor());
}

TEST(ViewInput, CursorPicturesAndHotSpots)
{
    kt::ViewHarness h;
    RegisterViewCursors();
    const struct {
        int id, x, y;
    } cursors[] = {{151, 6, 0}, {153, 6, 5},   {154, 6, 5},  {155, 0, 5},   {156, 0, 5},  {157, 6, 5},
                   {158, 2, 8}, {159, 15, 15}, {160, 8, 12}, {161, 15, 15}, {162, 15, 15}};
    // Each id must load as a bitmap cursor that reports the same id back, with the listed hot spot
    // and a 32 x 32 picture.
    for (const auto& c : cursors) {
        const QCursor cursor = fw::loadCursor(c.id);
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << c.id;
        EXPECT_EQ(fw::cursorId(cursor), c.id);
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.x, c.y)) << c.id;
        const QImage picture = cursor.pixmap().toImage();
        EXPECT_EQ(picture.size(), QSize(32, 32)) << c.id;
    }
}

TEST(ViewInput, FourFramesActsOnTheFrameUnderThePointer)
{
    kt::ViewHarness h;
    // Six frames and a first frame of 0 fill all four cells, so cell i shows frame i.
    ASSERT_TRUE(h.OpenStack(6));
    h.view->SetViewMode(ViewModeFourFrames);
    h.app.m_nCurrentTool = ToolPanHand;
    ASSERT_EQ(h.view->GetLayout(ViewModeFourFrames)->m_nFirstFrame, 0);
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(h.view->GetPaneRole(pane), PaneAxial) << pane;
    const QPoint second = h.PaneCentre(1);
    // Clicking the inactive second cell activates it and makes its frame, 1, current, but like any
    // first press on an inactive pane it starts no pan.
    h.Click(second);
    EXPECT_EQ(ActivePane(h), 1);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 1);
    EXPECT_EQ(h.view->GetPaneFrame(1), 1);
    EXPECT_FALSE(h.view->m_bPanning);
    // The current frame moves on: a press on the active cell brings its frame back first.
    h.Wheel(second, -120);
    ASSERT_EQ(h.doc->GetCurrentFrame(), 2);
    // This press only brings frame 1 back and pans nothing; the press after it pans.
    h.Click(second);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 1);
    EXPECT_FALSE(h.view->m_bPanning);
    h.Press(second);
    EXPECT_TRUE(h.view->m_bPanning);
    h.Release(second);
    // In the main layout the pane keeps its own role.
    h.view->SetViewMode(ViewModeMain);
    EXPECT_EQ(h.view->GetPaneRole(PanePanoramic), PanePanoramic);
    // A pane outside the four-frames grid reports -1 as its frame.
    EXPECT_EQ(h.view->GetPaneFrame(PanePanoramic), -1);
}

TEST(ViewInput, FourFramesEmptyCellTakesNoTool)
{
    kt::ViewHarness h;
    // Two frames fill only cells 0 and 1, so cell 3 is empty.
    ASSERT_TRUE(h.OpenStack(2));
    h.view->SetViewMode(ViewModeFourFrames);
    h.app.m_nCurrentTool = ToolPanHand;
    const QPoint empty = h.PaneCentre(3);
    // Neither the click nor the press that follows starts a pan or changes frame 0, though the
    // empty cell still becomes active.
    h.Click(empty);
    h.Press(empty);
    EXPECT_EQ(ActivePane(h), 3);
    EXPECT_FALSE(h.view->m_bPanning);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 0);
    h.Release(empty);
}

}  // namespace
