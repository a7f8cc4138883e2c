// The annotation and measurement tools, the popup menus and their commands, headless in the view
// harness. The tool handlers are called with their phases (0 press, 1 move, 2 release) at client
// points of image points; the pointer is put there first, as a mouse message would. State is read
// from the annotation lists: counts, ids, selection, snapshots.

#include "views/kelvane_view.h"

#include "framework/commands.h"
#include "framework/dc.h"
#include "framework/hooks.h"
#include "framework/numeric.h"
#include "framework/profile.h"
#include "framework/resources.h"
#include "imaging/image_buffer.h"
#include "views/add_annotation_dialog.h"
#include "views/support/view_harness.h"
#include "volume/annotation.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"
#include "volume/series_frame.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Handler = bool (CKelvaneView::*)(int, QPoint);

// Fixture for the tool and command tests. SetUp opens a stack of `frames` frames in the harness.
// Helpers then pick a tool, drive handler phases at image points of the active pane, and add
// prepared items to the active frame. Commands run through their update pass first, and each test
// reads the results back from the frame, curve or paraxial annotation lists.
class AnnotationTools : public ::testing::Test {
protected:
    // OpenStack is asserted, so a failed open ends the test before its body runs. `frames` is read
    // here, and a test that changes it must reopen the stack itself, as the add-to-all test does.
    void SetUp() override { ASSERT_TRUE(h.OpenStack(frames)); }

    CKelvaneView& V() { return *h.view; }
    // Sets the application's current tool, then resets the view's tool state. A test can therefore
    // switch tools between cases, as the right-press loop does, without carrying a half-made item
    // over.
    void Tool(int tool)
    {
        h.app.m_nCurrentTool = tool;
        V().ResetToolState();
    }
    // The pane is made active on the layout of the current view mode. Send maps points through
    // GetActivePane, so a panoramic or paraxial test must call this before pressing.
    void Activate(int pane) { V().GetLayout(V().GetViewMode())->m_nActivePane = pane; }
    // Maps an image point to client coordinates of the given pane, which defaults to the axial
    // pane. Points that are off the image still map, which the clipping test relies on.
    QPoint At(QPoint image, int pane = PaneAxial) const { return h.ClientPoint(pane, image); }
    // One phase of a handler at an image point of the active pane, the pointer put there first.
    bool Send(Handler handler, int phase, QPoint image)
    {
        // Uses the active pane, not At's axial default, so the same helpers serve every pane.
        const QPoint c = At(image, V().GetActivePane());
        h.SetCursor(c);
        // Returns the handler's own answer, which the tests read as whether the phase was taken.
        return (V().*handler)(phase, c);
    }
    bool Press(Handler handler, QPoint image) { return Send(handler, 0, image); }
    bool MoveTo(Handler handler, QPoint image) { return Send(handler, 1, image); }
    bool Release(Handler handler, QPoint image) { return Send(handler, 2, image); }

    // A negative index gives the active frame record; any other index gives the display frame at
    // that index. The text test uses FrameList(1) to look at another frame than the one pressed
    // on.
    MCAnnotationList& FrameList(int index = -1)
    {
        MCSeriesFrame* f = index < 0 ? h.doc->GetActiveFrameRecord() : h.doc->m_Series.GetDisplayFrame(index);
        return f->m_Annotations;
    }
    // A prepared item added to the current frame as the tools add it; its id.
    int32_t AddToFrame(int type, std::vector<MCPoint> points, QString text = {}, MCPoint offset = {})
    {
        // The 64 by 48 image size matches the frames and the images made by MakeCurves and
        // MakeParaxials. Label size 10 gives text items a measurable rectangle.
        MCAnnotation item(type);
        item.m_nImageWidth = 64;
        item.m_nImageHeight = 48;
        item.m_nLabelSize = 10;
        // Points are set in order from index 0. Text items pass none and are placed by `offset`
        // alone.
        for (int i = 0; i < int(points.size()); ++i)
            item.SetPoint(i, points[size_t(i)]);
        // An empty `text` leaves the item's text unset rather than setting an empty string.
        if (!text.isEmpty())
            item.SetText(text);
        item.m_ptOffset = offset;
        MCSeriesFrame* f = h.doc->GetActiveFrameRecord();
        // The type picks the document call. Text is added with the flag true, and any type other
        // than Text, Arrow or Distance goes to AddAngleToFrame.
        switch (type) {
        case MCAnnotation::Text: h.doc->AddTextToFrame(f, item, true); break;
        case MCAnnotation::Arrow: h.doc->AddArrowToFrame(f, item); break;
        case MCAnnotation::Distance: h.doc->AddDistanceToFrame(f, item); break;
        default: h.doc->AddAngleToFrame(f, item); break;
        }
        // The id is read from the local item after the add call. Tests compare it with ids found
        // in the lists, which relies on the add call writing the id back into `item`.
        return item.m_nId;
    }
    // Counts items with the selected flag set. Tests use it to prove a selection was made or
    // cleared.
    static int SelectedCount(const MCAnnotationList& list)
    {
        int n = 0;
        for (const auto& item : list.GetItems())
            n += item->m_bSelected ? 1 : 0;
        return n;
    }
    // Runs a command of the view as the router would; false when its update handler disables it.
    bool Command(int id)
    {
        // The first call passes a CmdUI and so runs only the update handler. The second, with
        // nullptr, runs the command. A disabled command never runs, and Command returns false, as
        // with AddArrowToAll while a distance is selected.
        fw::CmdUI ui;
        ui.id = id;
        V().onCmdMsg(id, &ui);
        if (!ui.enabled)
            return false;
        return V().onCmdMsg(id, nullptr);
    }
    // The update pass alone; nothing is changed.
    bool Enabled(int id)
    {
        fw::CmdUI ui;
        ui.id = id;
        V().onCmdMsg(id, &ui);
        return ui.enabled;
    }
    // The move tool gets its overlay surfaces from the input side of the view; where that gives none
    // the test provides them, so the drag steps run.
    void EnsureOverlay()
    {
        // Overlay images are only supplied when the view has none. They are the view's size in
        // RGB32. The arrow test shows the release drops them again, so each drag calls this after
        // its press.
        if (!V().HasOverlayDCs()) {
            V().m_pOverlayWork = std::make_unique<QImage>(V().size(), QImage::Format_RGB32);
            V().m_pOverlayBack = std::make_unique<QImage>(V().size(), QImage::Format_RGB32);
        }
    }
    // A panoramic image the size of the frames for the current curve, and a curve count.
    void MakeCurves(int count)
    {
        // Each curve starts one row lower, at (5, 5+i), and runs to (50, 30). AddCopy takes a
        // copy, so the local curve can go out of scope. ASSERT_TRUE returns from this void helper
        // only, so callers carry on after a failure.
        for (int i = 0; i < count; ++i) {
            MCCurve curve;
            ASSERT_TRUE(curve.Start({5, 5 + i}, {50, 30}));
            ASSERT_TRUE(h.doc->m_Series.m_Curves.AddCopy(&curve));
        }
        // The panoramic image is replaced on every call, including a second call that adds one
        // more curve.
        V().m_pPanoramicImage.reset(MCImage::Create(64, 48, 16));
        ASSERT_NE(V().m_pPanoramicImage, nullptr);
    }
    // A curve with `count` paraxials, the first current, and a paraxial image the size of the
    // frames; false when the view does not see them as the current curve's.
    bool MakeParaxials(int count)
    {
        // Each paraxial is a vertical line from y 5 to y 40 at x 10, 15, 20 and so on. Index 0 is
        // made current before the curve is copied in.
        MCCurve curve;
        if (!curve.Start({5, 5}, {50, 30}))
            return false;
        for (int i = 0; i < count; ++i)
            curve.m_Paraxials.AddLine({10 + 5 * i, 5}, {10 + 5 * i, 40});
        curve.m_Paraxials.SetCurrentIndex(0);
        if (!h.doc->m_Series.m_Curves.AddCopy(&curve))
            return false;
        V().m_pParaxialImage.reset(MCImage::Create(64, 48, 16));
        // Fails unless the view reports exactly `count` paraxials for the current curve. This
        // catches a curve the view does not take as current.
        return V().m_pParaxialImage && V().GetParaxialCount() == count;
    }
    MCAnnotationList& ParaxialList(int index)
    {
        // Paraxials are looked up on the current curve only.
        return h.doc->m_Series.m_Curves.GetCurrent()->m_Paraxials.GetAt(index)->m_Annotations;
    }
    MCAnnotationList& PanoramicList(int curve = -1)
    {
        MCCurveArray& curves = h.doc->m_Series.m_Curves;
        // A negative index gives the current curve; otherwise the curve at that index.
        return (curve < 0 ? curves.GetCurrent() : curves.GetAt(curve))->m_Annotations;
    }

    // Number of frames opened by SetUp. The add-to-all test raises it to 10 and reopens the stack.
    int frames = 3;
    kt::ViewHarness h;
};

// HitTestImagePoint converts the client point to an image point in place. The corners (0,0) and
// (63,47) and an inner point of the 64 by 48 image all come back unchanged.
TEST_F(AnnotationTools, ImagePointsOfThePressRoundTrip)
{
    for (QPoint p : {QPoint(0, 0), QPoint(10, 20), QPoint(63, 47)}) {
        QPoint c = At(p);
        ASSERT_TRUE(V().HitTestImagePoint(c));
        EXPECT_EQ(c, p);
    }
}

// Arrow flow: the first press starts the arrow, and the move and release are taken but add
// nothing. The second press adds the item, with its end at the last move (30,10) rather than the
// press point (40,20). Exactly one snapshot is added, and the tool state is cleared afterwards.
TEST_F(AnnotationTools, ArrowTakesTwoPressesAndOneSnapshot)
{
    Tool(ToolAnnotationArrow);
    MCAnnotationList& list = FrameList();
    const int snapshots = list.GetSnapshotCount();
    // The annotation colour is read when the item is made, so it is set before the first press.
    h.app.m_clrAnno = 0x00FF00;
    // Sent directly, without moving the pointer: a point off every image is declined.
    EXPECT_FALSE(V().ToolAnnotationArrow(0, QPoint(-5, -5)));  // off every image
    EXPECT_TRUE(Press(&CKelvaneView::ToolAnnotationArrow, {10, 10}));
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolAnnotationArrow, {30, 10}));
    EXPECT_TRUE(Release(&CKelvaneView::ToolAnnotationArrow, {30, 10}));  // taken, nothing done
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(Press(&CKelvaneView::ToolAnnotationArrow, {40, 20}));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetSnapshotCount(), snapshots + 1);
    const MCAnnotation& a = *list.GetItem(0);
    EXPECT_EQ(a.m_nType, MCAnnotation::Arrow);
    EXPECT_EQ(a.GetPoint(0), MCPoint(10, 10));
    EXPECT_EQ(a.GetPoint(1), MCPoint(30, 10));  // the last move, not the second press
    // Colours are stored as blue, green, red, then a zero byte. This test's green does not show
    // the order, but 0xFF0000 giving {0xFF,0,0,0} and QColor(1,2,3) giving {3,2,1,0} do.
    EXPECT_EQ(a.m_Color, (MCColorBytes{0, 0xFF, 0, 0}));
    EXPECT_TRUE(a.m_bSelected);
    EXPECT_EQ(V().m_pToolItem, nullptr);
    EXPECT_EQ(V().m_nClicks, 0);
    EXPECT_FALSE(V().m_bDrawingArrow);
}

TEST_F(AnnotationTools, ZeroLengthDistanceIsNotAddedAndLeavesNothingSelected)
{
    // The existing distance starts out selected. That is what lets the test show the failed
    // measurement clears the selection.
    AddToFrame(MCAnnotation::Distance, {{5, 40}, {30, 40}});
    ASSERT_EQ(SelectedCount(FrameList()), 1);
    Tool(ToolMeasureDistance);
    MCAnnotationList& list = FrameList();
    const int snapshots = list.GetSnapshotCount();
    // Press, move and press all land on (20,20), making a zero-length distance. The list keeps its
    // single item and its snapshot count, and nothing is left pending.
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureDistance, {20, 20}));
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMeasureDistance, {20, 20}));
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureDistance, {20, 20}));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetSnapshotCount(), snapshots);
    EXPECT_EQ(SelectedCount(list), 0);
    EXPECT_EQ(V().m_pToolItem, nullptr);
    EXPECT_FALSE(V().m_bMeasuringDistance);
}

// The segment is drawn from (50,10) to (10,30), but the label angle equals SegmentAngle taken from
// the left end (10,30) to (50,10). That angle lies strictly between 0 and 90 degrees. Bold gives
// weight 800, and the measurement font height 12 becomes the label size.
TEST_F(AnnotationTools, RightToLeftDistanceReadsLeftToRightInTheMeasurementStyle)
{
    h.app.m_strMeasFontName = QStringLiteral("Meas Face");
    h.app.m_nMeasFontHeight = 12;
    h.app.m_clrMeasDistance = 0xFF0000;  // blue
    h.app.m_bMeasBold = 1;
    Tool(ToolMeasureDistance);
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureDistance, {50, 10}));
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMeasureDistance, {10, 30}));
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureDistance, {10, 30}));
    MCAnnotationList& list = FrameList();
    ASSERT_EQ(list.GetCount(), 1);
    const MCAnnotation& d = *list.GetItem(0);
    ASSERT_NE(d.m_pFont, nullptr);
    EXPECT_DOUBLE_EQ(d.m_pFont->angle, SegmentAngle({10, 30}, {50, 10}));
    EXPECT_GT(d.m_pFont->angle, 0.0);
    EXPECT_LT(d.m_pFont->angle, 90.0);
    EXPECT_EQ(d.m_pFont->faceName, "Meas Face");
    EXPECT_EQ(d.m_pFont->weight, 800);
    EXPECT_EQ(d.m_nLabelSize, 12);
    EXPECT_EQ(d.m_Color, (MCColorBytes{0xFF, 0, 0, 0}));
}

TEST_F(AnnotationTools, DistanceEndIsClippedOntoTheImage)
{
    Tool(ToolMeasureDistance);
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureDistance, {10, 24}));
    // 2000 client pixels to the right is far past the pane. The move still targets row 24, and the
    // end is clipped to column 63, the last of the 64-pixel-wide image.
    const QPoint beyond = At({10, 24}) + QPoint(2000, 0);  // far right of the pane, same row
    h.SetCursor(beyond);
    EXPECT_TRUE(V().ToolMeasureDistance(1, beyond));
    ASSERT_NE(V().m_pToolItem, nullptr);
    EXPECT_EQ(V().m_pToolItem->GetPoint(1), MCPoint(63, 24));
}

// Three presses with no moves, all on one point, still add an angle. Unlike the zero-length
// distance, this is not refused, and the click count and measuring flag are reset after the third
// press.
TEST_F(AnnotationTools, ThreePressesOnOnePointAddAnAngle)
{
    Tool(ToolMeasureAngle);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureAngle, {20, 20}));
    ASSERT_EQ(FrameList().GetCount(), 1);
    EXPECT_EQ(FrameList().GetItem(0)->m_nType, MCAnnotation::Angle);
    EXPECT_FALSE(V().m_bMeasuringAngle);
    EXPECT_EQ(V().m_nClicks, 0);
}

// Vertex (30,30), first arm to (50,10), and the pending third point at (55,25). The label offset
// is set during the move, before the final press. Its x is the vertex x less the text width less
// 3, and its y is the vertex y plus 3. The same offset survives into the stored item.
TEST_F(AnnotationTools, AngleWithArmsUpRightHasItsLabelBelowLeftOfTheVertex)
{
    h.app.m_nMeasFontHeight = 10;
    Tool(ToolMeasureAngle);
    const MCPoint v(30, 30);
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureAngle, {30, 30}));
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMeasureAngle, {50, 10}));
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureAngle, {50, 10}));
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMeasureAngle, {55, 25}));
    const MCAnnotation* pending = V().m_pToolItem;
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(pending->m_strText.has_value());
    // The label font is rebuilt from the pending item's face, weight and label size, so the
    // expected text width matches the width the view measured.
    fw::LogFont lf;
    lf.faceName = pending->m_pFont->faceName;
    lf.height = -pending->m_nLabelSize;
    lf.weight = pending->m_pFont->weight;
    const QFontMetrics fm(fw::makeFont(lf));
    const int w = fm.horizontalAdvance(*pending->m_strText);
    EXPECT_EQ(pending->m_ptOffset, MCPoint(v.x - w - 3, v.y + 3));
    EXPECT_EQ(pending->GetPoint(0), v);
    EXPECT_EQ(pending->GetPoint(2), MCPoint(55, 25));
    EXPECT_TRUE(Press(&CKelvaneView::ToolMeasureAngle, {55, 25}));
    ASSERT_EQ(FrameList().GetCount(), 1);
    EXPECT_EQ(FrameList().GetItem(0)->m_ptOffset, MCPoint(v.x - w - 3, v.y + 3));
}

TEST_F(AnnotationTools, MoveToolDragsAnArrowTipNearItAndMovesTheArrowElsewhere)
{
    // The arrow runs from (10,20) to its tip at (50,20), with no offset.
    const int32_t id = AddToFrame(MCAnnotation::Arrow, {{10, 20}, {50, 20}});
    MCAnnotationList& list = FrameList();
    Tool(ToolMoveAnnotation);
    int snapshots = list.GetSnapshotCount();

    // 2 pixels from the tip: the tip follows, the snapshot is changed in place.
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveArrowEnd, {52, 21}));
    // The press at (52,21) is 2 pixels across and 1 down from the tip, so point 1 is grabbed.
    EXPECT_EQ(V().m_nGrabbedPoint, 1);
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveArrowEnd, {52, 31}));
    // The tip moves by the pointer's change, (0,10), not to the pointer. So (50,20) becomes
    // (50,30), the tail stays put, and the current snapshot is edited without adding one.
    EXPECT_EQ(list.GetItem(0)->GetPoint(1), MCPoint(50, 30));
    EXPECT_EQ(list.GetItem(0)->GetPoint(0), MCPoint(10, 20));
    EXPECT_EQ(list.GetSnapshotCount(), snapshots);
    V().ResetToolState();  // stands for the release, which the input side ends

    // Mid-shaft: no end is grabbed; the whole arrow moves in one new snapshot.
    EXPECT_FALSE(Press(&CKelvaneView::ToolMoveArrowEnd, {30, 25}));
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveAnnotation, {30, 25}));
    EXPECT_TRUE(V().m_bMovingItem);
    EnsureOverlay();
    // Two moves, reaching (35,30), give a total change of (5,5) from the press at (30,25). The
    // release stores that change as the arrow's offset in one new snapshot.
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveAnnotation, {33, 27}));
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveAnnotation, {35, 30}));
    EXPECT_TRUE(Release(&CKelvaneView::ToolMoveAnnotation, {35, 30}));
    EXPECT_EQ(list.GetSnapshotCount(), snapshots + 1);
    ASSERT_EQ(list.GetCount(), 1);
    const MCAnnotation& moved = *list.GetItem(0);
    EXPECT_EQ(moved.m_nId, id);
    EXPECT_EQ(moved.m_ptOffset, MCPoint(5, 5));
    EXPECT_TRUE(moved.m_bSelected);
    // The earlier snapshot keeps the arrow where it was.
    EXPECT_EQ(list.GetSnapshot(snapshots - 1)[0]->m_ptOffset, MCPoint(0, 0));
    EXPECT_FALSE(V().m_bMovingItem);
    EXPECT_EQ(V().m_pToolItem, nullptr);
    EXPECT_FALSE(V().HasOverlayDCs());

    // The moved arrow's ends are grabbed where they are drawn.
    snapshots = list.GetSnapshotCount();
    EXPECT_FALSE(Press(&CKelvaneView::ToolMoveArrowEnd, {10, 20}));
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveArrowEnd, {15, 25}));
    EXPECT_EQ(V().m_nGrabbedPoint, 0);
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveArrowEnd, {17, 25}));
    EXPECT_EQ(list.GetItem(0)->GetPoint(0), MCPoint(12, 20));
    EXPECT_EQ(list.GetSnapshotCount(), snapshots);
}

TEST_F(AnnotationTools, AnglePointsAreGrabbedWhereTheyAreWhateverTheLabelOffset)
{
    // Angle points (20,20), (40,20) and (20,40), with label offset (10,5).
    AddToFrame(MCAnnotation::Angle, {{20, 20}, {40, 20}, {20, 40}}, {}, {10, 5});
    MCAnnotationList& list = FrameList();
    const int snapshots = list.GetSnapshotCount();
    Tool(ToolMoveAnnotation);
    // (50,25) is point 1 plus the label offset. The miss shows the offset does not shift where
    // angle points are grabbed.
    EXPECT_FALSE(Press(&CKelvaneView::ToolMoveAnglePoint, {50, 25}));  // point 1 moved by the label offset
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveAnglePoint, {41, 21}));
    EXPECT_EQ(V().m_nGrabbedPoint, 1);
    // Unlike the arrow end, the angle point is set to the pointer itself. The press was at
    // (41,21), yet the point lands on (40,40), not (39,39). Its arms from (20,20) then reach
    // (40,40) and (20,40), 45 degrees apart, and the text is rebuilt to the formatted 45.0. The
    // offset and the snapshot count stay as they were.
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveAnglePoint, {40, 40}));
    const MCAnnotation& a = *list.GetItem(0);
    EXPECT_EQ(a.GetPoint(1), MCPoint(40, 40));
    EXPECT_EQ(a.m_strText.value_or(QString()), fw::cfmt("%.2f\xC2\xB0", 45.0));
    EXPECT_EQ(a.m_ptOffset, MCPoint(10, 5));
    EXPECT_EQ(list.GetSnapshotCount(), snapshots);
}

TEST_F(AnnotationTools, MoveOutOfTheImageIsRefused)
{
    AddToFrame(MCAnnotation::Text, {}, QStringLiteral("T"), {2, 2});
    MCAnnotationList& list = FrameList();
    // m_rcText is used relative to the offset, so offset plus half its size is the middle of the
    // text. A positive right edge proves the text has width.
    const MCRect r = list.GetItem(0)->m_rcText;
    ASSERT_GT(r.right, 0);
    Tool(ToolMoveAnnotation);
    const QPoint grab(2 + r.right / 2, 2 + r.bottom / 2);
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveAnnotation, grab));
    EnsureOverlay();
    // A move of 5 to the left would take the offset x from 2 to -3, past the image's left edge.
    // The drag is refused and the offset stays (2,2).
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveAnnotation, grab - QPoint(5, 0)));  // left edge passed
    EXPECT_TRUE(Release(&CKelvaneView::ToolMoveAnnotation, grab - QPoint(5, 0)));
    EXPECT_EQ(list.GetItem(0)->m_ptOffset, MCPoint(2, 2));
}

TEST_F(AnnotationTools, EraseDeletesTheItemUnderThePointerInOneSnapshot)
{
    const int32_t keep = AddToFrame(MCAnnotation::Text, {}, QStringLiteral("keep"), {2, 30});
    AddToFrame(MCAnnotation::Arrow, {{10, 10}, {40, 10}});
    MCAnnotationList& list = FrameList();
    const int snapshots = list.GetSnapshotCount();
    Tool(ToolEraseAnnotation);
    // (60,45) is empty, so the press is declined. (25,11) is one pixel below the arrow's shaft, so
    // the arrow is removed in a single snapshot and the text survives.
    EXPECT_FALSE(Press(&CKelvaneView::ToolEraseAnnotation, {60, 45}));
    EXPECT_TRUE(Press(&CKelvaneView::ToolEraseAnnotation, {25, 11}));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0)->m_nId, keep);
    EXPECT_EQ(list.GetSnapshotCount(), snapshots + 1);
}

TEST_F(AnnotationTools, PanoramicPaneDragsAnUnselectedTextAlone)
{
    MakeCurves(1);
    Activate(PanePanoramic);
    MCAnnotationList& list = PanoramicList();
    // Items added straight to a curve's list get their bounds from the list's image size, set here
    // to match the panoramic image.
    list.SetImageSize(64, 48);
    for (int i = 0; i < 2; ++i) {
        MCAnnotation t(MCAnnotation::Text);
        t.m_nImageWidth = 64;
        t.m_nImageHeight = 48;
        t.SetText(QStringLiteral("X"));
        t.m_nLabelSize = 10;
        t.m_ptOffset = {10, 10 + 20 * i};
        list.AddTextItem(t);
    }
    ASSERT_EQ(list.GetCount(), 2);
    // The second text is selected; the drag below grabs the first.
    list.SelectOnly(list.GetItem(1));  // the other text is the selected one
    Tool(ToolMoveAnnotation);
    const MCRect r = list.GetItem(0)->m_rcText;
    const QPoint grab(10 + r.right / 2, 10 + r.bottom / 2);
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveAnnotation, grab));
    EnsureOverlay();
    // The drag of (4,3) moves only the grabbed text, from (10,10) to (14,13). Selection then
    // passes to it alone, and the selected text at (10,30) does not move along.
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveAnnotation, grab + QPoint(4, 3)));
    EXPECT_TRUE(Release(&CKelvaneView::ToolMoveAnnotation, grab + QPoint(4, 3)));
    EXPECT_EQ(list.GetItem(0)->m_ptOffset, MCPoint(14, 13));
    EXPECT_EQ(list.GetItem(1)->m_ptOffset, MCPoint(10, 30));
    EXPECT_TRUE(list.GetItem(0)->m_bSelected);
    EXPECT_FALSE(list.GetItem(1)->m_bSelected);
}

// The same drag on the paraxial pane, using the first paraxial's list. It moves only the grabbed,
// unselected text.
TEST_F(AnnotationTools, ParaxialPaneDragsAnUnselectedTextAlone)
{
    ASSERT_TRUE(MakeParaxials(1));
    Activate(PaneParaxial);
    MCAnnotationList& list = ParaxialList(0);
    for (int i = 0; i < 2; ++i) {
        MCAnnotation t(MCAnnotation::Text);
        t.m_nImageWidth = 64;
        t.m_nImageHeight = 48;
        t.m_nLabelSize = 10;
        t.SetText(QStringLiteral("X"));
        t.m_ptOffset = {10, 10 + 20 * i};
        list.AddTextItem(t);
    }
    list.SelectOnly(list.GetItem(1));
    Tool(ToolMoveAnnotation);
    const MCRect r = list.GetItem(0)->m_rcText;
    const QPoint grab(10 + r.right / 2, 10 + r.bottom / 2);
    EXPECT_TRUE(Press(&CKelvaneView::ToolMoveAnnotation, grab));
    EnsureOverlay();
    EXPECT_TRUE(MoveTo(&CKelvaneView::ToolMoveAnnotation, grab + QPoint(4, 3)));
    EXPECT_TRUE(Release(&CKelvaneView::ToolMoveAnnotation, grab + QPoint(4, 3)));
    EXPECT_EQ(list.GetItem(0)->m_ptOffset, MCPoint(14, 13));
    EXPECT_EQ(list.GetItem(1)->m_ptOffset, MCPoint(10, 30));
}

TEST_F(AnnotationTools, EditOnTheParaxialPaneWithTheCheckSetChangesEveryParaxial)
{
    ASSERT_TRUE(MakeParaxials(3));
    Activate(PaneParaxial);
    for (int p = 0; p < 3; ++p) {
        MCAnnotation t(MCAnnotation::Text);
        t.SetText(QStringLiteral("old"));
        ParaxialList(p).AddTextItem(t);
    }
    // The dialog hook returns IdCancel, yet the texts change. The OK click, not the hook's return
    // value, decides the outcome, as the cancelled first dialog in the text test confirms.
    fw::hooks().dialog = [&](fw::Dialog& d) {
        auto& dlg = static_cast<MCDlgAddAnnotation&>(d);
        dlg.m_ctlApplyToAll->setChecked(true);
        dlg.m_ctlAnnotationText->setText(QStringLiteral("new"));
        dlg.clickButton(fw::IdOk);
        return int(fw::IdCancel);
    };
    // With three paraxials on the curve, add-to-all is enabled for the selected text.
    EXPECT_TRUE(Enabled(CKelvaneView::kCmdAddAnnotationToAll));
    EXPECT_TRUE(Command(CKelvaneView::kCmdEditAnnotation));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(ParaxialList(p).GetItem(0)->m_strText.value_or(QString()), "new") << p;
}

// With one paraxial there is no other image of the kind, so add-to-all is disabled while edit
// stays enabled.
TEST_F(AnnotationTools, AddToAllIsDisabledForATextOnACurveWithOneParaxial)
{
    ASSERT_TRUE(MakeParaxials(1));
    Activate(PaneParaxial);
    MCAnnotation t(MCAnnotation::Text);
    t.SetText(QStringLiteral("t"));
    ParaxialList(0).AddTextItem(t);
    EXPECT_TRUE(Enabled(CKelvaneView::kCmdEditAnnotation));
    EXPECT_FALSE(Enabled(CKelvaneView::kCmdAddAnnotationToAll));
}

// With no curve, the panoramic pane has no annotation list. The arrow and angle tools decline the
// press rather than start an item.
TEST_F(AnnotationTools, ItemToolsDeclineOnAPanoramicPaneWithoutCurve)
{
    Activate(PanePanoramic);
    Tool(ToolAnnotationArrow);
    EXPECT_FALSE(Press(&CKelvaneView::ToolAnnotationArrow, {10, 10}));
    Tool(ToolMeasureAngle);
    EXPECT_FALSE(Press(&CKelvaneView::ToolMeasureAngle, {10, 10}));
    EXPECT_EQ(V().GetActiveAnnotationList(), nullptr);
}

TEST_F(AnnotationTools, TextToolCancelAddsNothingAndOkPlacesTheTextAtThePress)
{
    Tool(ToolAnnotationText);
    int shown = 0;
    bool applyAll = false;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        ++shown;
        auto& dlg = static_cast<MCDlgAddAnnotation&>(d);
        // The first dialog is cancelled without the OK click, and no text is added.
        if (shown == 1)
            return int(fw::IdCancel);
        dlg.m_ctlAnnotationText->setText(QStringLiteral("Implant"));
        if (applyAll)
            dlg.m_ctlApplyToAll->setChecked(true);
        dlg.clickButton(fw::IdOk);
        return int(fw::IdCancel);
    };
    EXPECT_TRUE(Press(&CKelvaneView::ToolAnnotationText, {12, 14}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(FrameList().GetCount(), 0);

    EXPECT_TRUE(Press(&CKelvaneView::ToolAnnotationText, {12, 14}));
    ASSERT_EQ(FrameList().GetCount(), 1);
    // The OK click places the text at the press point in the active frame only. The other frames
    // stay empty and the document's apply-to-all flag stays 0.
    EXPECT_EQ(FrameList().GetItem(0)->m_ptOffset, MCPoint(12, 14));
    EXPECT_EQ(FrameList().GetItem(0)->m_strText.value_or(QString()), "Implant");
    EXPECT_EQ(FrameList(1).GetCount(), 0);
    EXPECT_EQ(h.doc->m_bApplyAnnotationsToAll, 0);

    applyAll = true;
    // With the check set, the flag becomes 1 and a text is added to every frame. The first display
    // frame, which already held the earlier text, now holds two.
    EXPECT_TRUE(Press(&CKelvaneView::ToolAnnotationText, {20, 30}));
    EXPECT_EQ(h.doc->m_bApplyAnnotationsToAll, 1);
    for (int f = 0; f < frames; ++f)
        EXPECT_EQ(FrameList(f).GetCount(), f == 0 ? 2 : 1) << f;
}

TEST_F(AnnotationTools, TextOnThePanoramicPaneIsKeptInsideThePanoramicImage)
{
    MakeCurves(2);
    // The image is swapped for a 64 by 40 one after MakeCurves. The stored image size then shows
    // it was read from the panoramic image, not from the 64 by 48 frames.
    V().m_pPanoramicImage.reset(MCImage::Create(64, 40, 16));
    Activate(PanePanoramic);
    Tool(ToolAnnotationText);
    fw::hooks().dialog = [&](fw::Dialog& d) {
        auto& dlg = static_cast<MCDlgAddAnnotation&>(d);
        dlg.m_ctlAnnotationText->setText(QStringLiteral("P"));
        dlg.m_ctlApplyToAll->setChecked(true);
        dlg.clickButton(fw::IdOk);
        return int(fw::IdCancel);
    };
    EXPECT_TRUE(Press(&CKelvaneView::ToolAnnotationText, {12, 14}));
    for (int c = 0; c < 2; ++c) {
        // With the check set, each of the two curves gets the text at the press point, sized to
        // the 64 by 40 panoramic image. No frame list is touched.
        ASSERT_EQ(PanoramicList(c).GetCount(), 1) << c;
        const MCAnnotation& t = *PanoramicList(c).GetItem(0);
        EXPECT_EQ(t.m_ptOffset, MCPoint(12, 14));
        EXPECT_EQ(t.m_nImageWidth, 64);
        EXPECT_EQ(t.m_nImageHeight, 40);
    }
    EXPECT_EQ(FrameList().GetCount(), 0);
}

// ---- menus and commands ----

TEST_F(AnnotationTools, PopupMenusHoldTheirItemsAndSeparators)
{
    // Each case gives a menu id, the text of its single top-level entry, and the expected entries
    // of its submenu in order. Separators have id 0 and empty text.
    const struct {
        int menu;
        QString name;
        std::vector<std::pair<int, QString>> items;  // id 0: separator
    } cases[] = {
        {130,
         "_POPUP_ANNOTATION_",
         {{32853, "&Edit..."}, {32855, "&Delete"}, {0, ""}, {32857, "&Add to all frames"}}},
        {131,
         "_POPUP_ARROW_",
         {{32859, "&Color..."}, {0, ""}, {32860, "&Delete"}, {0, ""}, {32862, "&Add to all frames"}}},
        {132,
         "_POPUP_MEASUREMENTS_",
         {{32864, "&Font..."},
          {32865, "&Color..."},
          {0, ""},
          {32866, "&Delete"},
          {0, ""},
          {32867, "&Add to all frames"}}},
    };
    // findMenu returns null for an unknown id. The first entry's submenu must match the case in
    // size and in each id and text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        const std::vector<fw::MenuItem>* menu = fw::findMenu(c.menu);
        ASSERT_NE(menu, nullptr);
        ASSERT_GE(menu->size(), 1u);
        EXPECT_EQ((*menu)[0].text, c.name);
        ASSERT_EQ((*menu)[0].sub.size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ((*menu)[0].sub[i].id, c.items[i].first);
            EXPECT_EQ((*menu)[0].sub[i].text, c.items[i].second);
        }
    }
}

TEST_F(AnnotationTools, RightPressShowsTheMenuOfTheToolAndItemAndNoneOnEmptySpace)
{
    // One text at (5,5), one arrow along row 30, and one distance along row 45 with its label
    // text.
    AddToFrame(MCAnnotation::Text, {}, QStringLiteral("T"), {5, 5});
    AddToFrame(MCAnnotation::Arrow, {{10, 30}, {50, 30}});
    AddToFrame(MCAnnotation::Distance, {{10, 45}, {50, 45}}, QStringLiteral("40.00"));
    // The menu shown follows the item under the pointer, whatever item tool is active. The text
    // menu appears under the distance tool and the measurement menu under the move and angle
    // tools. The erase, pan and level-window tools, and empty space, show none.
    const struct {
        int tool;
        QPoint at;
        int menu;  // 0: none
    } cases[] = {
        {ToolAnnotationText, {6, 6}, 130},   {ToolAnnotationArrow, {30, 30}, 131},
        {ToolMoveAnnotation, {30, 45}, 132}, {ToolMeasureDistance, {6, 6}, 130},
        {ToolMeasureAngle, {30, 45}, 132},   {ToolEraseAnnotation, {60, 20}, 0},
        {ToolAnnotationText, {60, 20}, 0},   {ToolPanHand, {30, 30}, 0},
        {ToolLevelWindow, {6, 6}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        Tool(c.tool);
        h.popups.clear();
        const QPoint client = At(c.at);
        // The handler's answer is true exactly when a menu is shown.
        EXPECT_EQ(V().ShowAnnotationMenu(0, client), c.menu != 0);
        if (c.menu == 0) {
            EXPECT_TRUE(h.popups.empty());
            continue;
        }
        ASSERT_EQ(h.popups.size(), 1u);
        EXPECT_EQ(h.popups[0].menuId, c.menu);
        // The menu is shown at the global position of the pressed client point.
        EXPECT_EQ(h.popups[0].global, V().mapToGlobal(client));
        const MCAnnotation* selected = V().GetSelectedAnnotation();
        ASSERT_NE(selected, nullptr);
        // The item under the pointer becomes the selected one. Its type is checked as 1, 2 or 3
        // for menus 130, 131 and 132.
        EXPECT_EQ(selected->m_nType, c.menu == 130 ? 1 : c.menu == 131 ? 2 : 3);
    }
}

TEST_F(AnnotationTools, ChosenMenuCommandRunsAfterThePress)
{
    AddToFrame(MCAnnotation::Arrow, {{10, 30}, {50, 30}});
    Tool(ToolAnnotationArrow);
    // The popup answers with the delete-arrow command. The route below sends posted commands to
    // this view.
    h.popupAnswer = [](int) { return int(CKelvaneView::kCmdDeleteArrow); };
    fw::CommandRouter::get().setRoute([this] { return std::vector<fw::CmdTarget*>{h.view}; });
    EXPECT_TRUE(V().ShowAnnotationMenu(0, At({30, 30})));
    // The chosen command is posted, so the arrow is still there until the harness flushes the
    // queue.
    EXPECT_EQ(FrameList().GetCount(), 1);  // posted, not run yet
    h.Flush();
    EXPECT_EQ(FrameList().GetCount(), 0);
    // The route is cleared so later tests do not post to this fixture's view.
    fw::CommandRouter::get().clear();
}

TEST_F(AnnotationTools, DeletingTheFirstOfThreeTextsSelectsTheLast)
{
    const int32_t first = AddToFrame(MCAnnotation::Text, {}, QStringLiteral("a"), {1, 1});
    AddToFrame(MCAnnotation::Text, {}, QStringLiteral("b"), {1, 15});
    const int32_t last = AddToFrame(MCAnnotation::Text, {}, QStringLiteral("c"), {1, 30});
    MCAnnotationList& list = FrameList();
    list.SelectOnly(list.FindById(first));
    // With a text selected, the arrow and measurement delete commands are disabled.
    EXPECT_FALSE(Enabled(CKelvaneView::kCmdDeleteArrow));
    EXPECT_FALSE(Enabled(CKelvaneView::kCmdDeleteMeasurement));
    EXPECT_TRUE(Command(CKelvaneView::kCmdDeleteAnnotation));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindById(first), nullptr);
    // After the first of three texts is deleted, the selection moves to the last one, not to the
    // middle text that followed it.
    EXPECT_EQ(V().GetSelectedAnnotation()->m_nId, last);
}

TEST_F(AnnotationTools, EditOnTheFramePaneWithTheCheckClearedChangesOneFrameAndStoresIt)
{
    MCAnnotation text(MCAnnotation::Text);
    text.SetText(QStringLiteral("old"));
    text.m_nImageWidth = 64;
    text.m_nImageHeight = 48;
    text.m_pFont->faceName = QStringLiteral("Item Face");
    // Added with the flag true. The selected copy found in frame 1 shows the text went to the
    // other frames, and the selection reached them too.
    h.doc->AddTextAnnotation(text, true);
    // The document flag starts at 1, and the dialog opens with its check shown set.
    h.doc->m_bApplyAnnotationsToAll = 1;
    h.doc->SelectAnnotation(h.doc->GetActiveFrameRecord(), FrameList().GetItem(0));
    ASSERT_EQ(SelectedCount(FrameList(1)), 1);
    // The application's annotation face changes after the item was made. The font dialog must
    // still open with the item's face.
    h.app.m_strAnnoFontName = QStringLiteral("Style Face");  // the style moved on since
    QString caption;
    bool checkShown = false;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        auto& dlg = static_cast<MCDlgAddAnnotation&>(d);
        caption = dlg.windowTitle();
        checkShown = dlg.m_ctlApplyToAll->isChecked();
        dlg.OnFont();  // opens with the item's face, cancelled
        dlg.m_ctlApplyToAll->setChecked(false);
        dlg.m_ctlAnnotationText->setText(QStringLiteral("new"));
        dlg.clickButton(fw::IdOk);
        return int(fw::IdCancel);
    };
    QString faceShown;
    // Returning an empty optional cancels the font dialog, and the item's font is left as it was.
    fw::hooks().font = [&](const QFont& initial) {
        faceShown = initial.family();
        return std::optional<QFont>();
    };
    EXPECT_TRUE(Command(CKelvaneView::kCmdEditAnnotation));
    EXPECT_EQ(faceShown, "Item Face");
    EXPECT_EQ(caption, "Edit Annotation");
    EXPECT_TRUE(checkShown);
    // Clearing the check stores 0 in the document. Only the active frame's text changes, keeping
    // its id and its selection, and the other frames keep "old".
    EXPECT_EQ(h.doc->m_bApplyAnnotationsToAll, 0);
    EXPECT_EQ(FrameList().GetItem(0)->m_strText.value_or(QString()), "new");
    EXPECT_EQ(FrameList().GetItem(0)->m_nId, text.m_nId);
    EXPECT_TRUE(FrameList().GetItem(0)->m_bSelected);
    for (int f = 1; f < frames; ++f)
        EXPECT_EQ(FrameList(f).GetItem(0)->m_strText.value_or(QString()), "old");
}

// With the check set on the panoramic pane, the edit reaches the first text of each of the three
// curves.
TEST_F(AnnotationTools, EditOnThePanoramicPaneWithTheCheckSetChangesEveryCurve)
{
    MakeCurves(3);
    Activate(PanePanoramic);
    for (int c = 0; c < 3; ++c) {
        MCAnnotation t(MCAnnotation::Text);
        t.SetText(QStringLiteral("old"));
        PanoramicList(c).AddTextItem(t);
    }
    fw::hooks().dialog = [&](fw::Dialog& d) {
        auto& dlg = static_cast<MCDlgAddAnnotation&>(d);
        dlg.m_ctlApplyToAll->setChecked(true);
        dlg.m_ctlAnnotationText->setText(QStringLiteral("new"));
        dlg.clickButton(fw::IdOk);
        return int(fw::IdCancel);
    };
    EXPECT_TRUE(Command(CKelvaneView::kCmdEditAnnotation));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(PanoramicList(c).GetItem(0)->m_strText.value_or(QString()), "new") << c;
}

TEST_F(AnnotationTools, AddToAllFramesAddsSameIdCopiesEveryTime)
{
    frames = 10;
    // SetUp has already opened 3 frames. The stack is reopened with 10 before any item is added.
    ASSERT_TRUE(h.OpenStack(frames));
    const int32_t id = AddToFrame(MCAnnotation::Distance, {{10, 10}, {40, 10}});
    EXPECT_TRUE(Command(CKelvaneView::kCmdAddMeasurementToAll));
    auto copies = [&] {
        int n = 0;
        for (int f = 0; f < frames; ++f)
            for (const auto& item : FrameList(f).GetItems())
                n += item->m_nId == id ? 1 : 0;
        return n;
    };
    // One add-to-all gives one copy with the id per frame, 10 in all, while the active frame still
    // holds a single item.
    EXPECT_EQ(copies(), 10);
    EXPECT_EQ(FrameList().GetCount(), 1);
    EXPECT_TRUE(Command(CKelvaneView::kCmdAddMeasurementToAll));
    // A second run raises the count from 10 to 19. Copies with the same id are added again rather
    // than skipped.
    EXPECT_EQ(copies(), 19);
    // With a distance selected, the arrow add-to-all command is disabled, so Command returns false
    // without running it.
    EXPECT_FALSE(Command(CKelvaneView::kCmdAddArrowToAll));
}

TEST_F(AnnotationTools, AddToAllIsDisabledWithoutAnotherImageOfTheKind)
{
    MakeCurves(1);
    Activate(PanePanoramic);
    MCAnnotation t(MCAnnotation::Text);
    t.SetText(QStringLiteral("t"));
    PanoramicList().AddTextItem(t);
    EXPECT_TRUE(Enabled(CKelvaneView::kCmdEditAnnotation));
    // A single curve leaves no other panoramic image, so add-to-all is disabled.
    EXPECT_FALSE(Enabled(CKelvaneView::kCmdAddAnnotationToAll));
    MakeCurves(1);  // a second curve; the first stays the current one
    // The second curve is made current by MakeCurves, so curve 0, which holds the selected text,
    // is made current again before the check.
    h.doc->m_Series.m_Curves.SetCurrentIndex(0);
    EXPECT_TRUE(Enabled(CKelvaneView::kCmdAddAnnotationToAll));
    Activate(PaneSagittal);
    // The sagittal pane has no selected annotation for edit to act on, so edit is disabled.
    EXPECT_FALSE(Enabled(CKelvaneView::kCmdEditAnnotation));
}

TEST_F(AnnotationTools, ColourCancelSavesOnlyTheCustomColours)
{
    AddToFrame(MCAnnotation::Arrow, {{10, 30}, {50, 30}});
    const MCColorBytes before = FrameList().GetItem(0)->m_Color;
    const int snapshots = FrameList().GetSnapshotCount();
    std::optional<QColor> answer;
    // The hook writes custom colour 0 and then answers with `answer`, which is empty at first and
    // so cancels.
    fw::hooks().color = [&](fw::ColorChoice& choice) {
        choice.custom[0] = 0x010203;
        return answer;
    };
    EXPECT_TRUE(Command(CKelvaneView::kCmdArrowColor));
    EXPECT_EQ(FrameList().GetItem(0)->m_Color, before);
    EXPECT_EQ(FrameList().GetSnapshotCount(), snapshots);
    // A cancel leaves the colour and the snapshots alone but still stores the custom colours in
    // the profile.
    EXPECT_EQ(fw::Profile::getInt(QStringLiteral("Custom Colors"), QStringLiteral("0"), 0), 0x010203);
    answer = QColor(1, 2, 3);
    EXPECT_TRUE(Command(CKelvaneView::kCmdArrowColor));
    // QColor(1,2,3) is stored as {3,2,1,0}, with the item kept selected and one new snapshot
    // added.
    EXPECT_EQ(FrameList().GetItem(0)->m_Color, (MCColorBytes{3, 2, 1, 0}));
    EXPECT_TRUE(FrameList().GetItem(0)->m_bSelected);
    EXPECT_EQ(FrameList().GetSnapshotCount(), snapshots + 1);
}

TEST_F(AnnotationTools, MeasurementFontOpensInDeviceUnitsAndReturnsPoints)
{
    // The pixel size below depends on 96 dots per inch.
    ASSERT_EQ(V().parentWidget()->logicalDpiY(), 96);
    AddToFrame(MCAnnotation::Angle, {{20, 20}, {40, 20}, {20, 40}});
    MCAnnotation* angle = FrameList().GetItem(0);
    angle->m_nLabelSize = 14;
    int shown = 0;
    fw::hooks().font = [&](const QFont& initial) {
        shown = initial.pixelSize();
        return std::optional<QFont>(initial);
    };
    EXPECT_TRUE(Command(CKelvaneView::kCmdMeasurementFont));
    // A label size of 14 points at 96 dpi is 14 × 96 / 72 ≈ 18.7 pixels, shown as 19. Handing that
    // font back unchanged returns a label size of 14 again, and the item stays selected.
    EXPECT_EQ(shown, 19);
    EXPECT_EQ(FrameList().GetItem(0)->m_nLabelSize, 14);
    EXPECT_TRUE(FrameList().GetItem(0)->m_bSelected);
}

}  // namespace
