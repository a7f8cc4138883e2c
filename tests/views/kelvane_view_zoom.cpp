// The main view's zoom and print commands through the router, the fit zooms, coordinates and hit
// tests, the zoom window, the new measurement items and the tool reset.

#include "views/kelvane_view.h"

#include "framework/commands.h"
#include "views/support/view_harness.h"
#include "volume/annotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every zoom and print command. The first test expects all of them disabled without an image, and
// the second expects all of them enabled once a stack is open.
constexpr int kZoomCommands[] = {kCmdZoomActualSize, kCmdZoomIn,    kCmdZoomOut,   kCmdFitOnScreen,
                                 kCmdFitWidth,       kCmdFitHeight, kCmdFilePrint, kCmdFilePrintPreview};

// Commands go to the view through the router, as the menus send them.
class RoutedView {
public:
    // The route offers only this view, so each execute or query through the router reaches the
    // view alone, the way a menu command would.
    explicit RoutedView(CKelvaneView* view)
    {
        fw::CommandRouter::get().setRoute([view] { return std::vector<fw::CmdTarget*>{view}; });
    }
    // Clearing the route ties it to this object's scope. Each test declares this object after its
    // harness, so the route goes away before the view is destroyed.
    ~RoutedView() { fw::CommandRouter::get().clear(); }
    // The test reads a false result as "not handled". A disabled command gives false.
    bool Run(int id) { return fw::CommandRouter::get().execute(id); }
    fw::CmdUI Query(int id) { return fw::CommandRouter::get().query(id); }
};

// Reads each pane's zoom in the current view mode, for indexes 0 up to GetPaneCount() - 1. This
// count includes the 3D pane.
std::vector<double> Zooms(const CKelvaneView& view)
{
    std::vector<double> zooms;
    for (int i = 0; i < view.GetPaneCount(); ++i)
        zooms.push_back(view.GetPaneZoom(view.GetViewMode(), i));
    return zooms;
}

TEST(ViewZoom, CommandsDisabledAndZoomOneWithoutAnImage)
{
    kt::ViewHarness h;
    RoutedView routed(h.view);
    for (int id : kZoomCommands) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(routed.Query(id).enabled);
        EXPECT_FALSE(routed.Run(id));
    }
    EXPECT_EQ(h.view->GetActivePaneZoom(), 1.0);
    // With no document, the active zoom still reads 1.0 and the active pane reads -1. The next
    // line puts the document back so that the harness tears down its own state.
    h.view->SetDocument(nullptr);
    EXPECT_EQ(h.view->GetActivePaneZoom(), 1.0);
    EXPECT_EQ(h.view->GetActivePane(), -1);
    h.view->SetDocument(h.doc.get());
}

TEST(ViewZoom, StepsClampAndActualSizeTakesEveryPane)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    RoutedView routed(h.view);
    for (int id : kZoomCommands)
        EXPECT_TRUE(routed.Query(id).enabled) << id;

    struct Case {
        double from;
        int command;
        double to;
    };
    const Case cases[] = {
        {7.9, kCmdZoomIn, 8.0},  {8.0, kCmdZoomIn, 8.0},  {1.0, kCmdZoomIn, 1.2},
        {0.3, kCmdZoomOut, 0.2}, {0.2, kCmdZoomOut, 0.2}, {2.5, kCmdZoomActualSize, 1.0},
    };
    for (const Case& c : cases) {
        // Combines start zoom and command into one trace number. For example, 7.9 with kCmdZoomIn
        // traces 7900 plus that command's id.
        SCOPED_TRACE(c.from * 1000 + c.command);
        h.view->SetZoomAllPanes(c.from);
        // Clearing the frame's record first means its later size counts the combo-box updates made
        // by this one command.
        h.frame->zooms.clear();
        ASSERT_TRUE(routed.Run(c.command));
        const std::vector<double> zooms = Zooms(*h.view);
        ASSERT_EQ(zooms.size(), size_t(kMainPaneCount));  // the 3D pane included
        for (double z : zooms)
            EXPECT_NEAR(z, c.to, 1e-12);
        // Every pane's change shows the active pane's zoom in the combo box.
        ASSERT_EQ(h.frame->zooms.size(), size_t(kMainPaneCount));
        EXPECT_NEAR(h.frame->zooms.back(), c.to, 1e-12);
    }
}

// One image at the front of the stack that cannot be decoded (its compression is only named): the
// series opens on its first picture with one message that says so; the others give the series its
// size, so it opens fitted, zooms, and has its reslices and its 3D pane. Stepping onto that frame
// blacks its own pane only: the captions, the reslices and the zoom stay.
TEST(ViewZoom, AnUndecodableFirstImageOpensOnAPictureAndBlacksOnlyItsOwnPane)
{
    kt::ViewHarness h;
    std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(4, 64, 48);
    // The slice locations rise, so the stack is shown from its last file.
    slices.back().transferSyntax = "1.2.840.10008.1.2.4.80";
    slices.back().fragment = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(h.Open(slices));
    // Frame 0 holds the undecodable last file, so it has no image. The document opens on frame 1,
    // the first picture it can decode.
    ASSERT_EQ(h.doc->m_Series.GetFrameImage(0), nullptr);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0],
              "1 of the 4 images of the series cannot be displayed and is shown black: its image "
              "compression (JPEG-LS Lossless) is not supported.    ");
    EXPECT_EQ(h.doc->GetCurrentFrame(), 1);
    EXPECT_EQ(h.doc->GetImageWidth(), 64);
    EXPECT_EQ(h.doc->GetImageHeight(), 48);
    for (int pane : {PaneAxial, PaneSagittal, PaneCoronal}) {
        SCOPED_TRACE(pane);
        EXPECT_GT(h.view->GetPane(ViewModeMain, pane)->m_nImageWidth, 0u);
        // Each reslice pane has a picture and opens at its fit zoom, even though frame 0 has no
        // image.
        EXPECT_DOUBLE_EQ(h.view->GetPaneZoom(ViewModeMain, pane), h.view->GetPaneFitZoom(ViewModeMain, pane));
    }
    EXPECT_EQ(h.wnd3d.created, 1);
    EXPECT_EQ(h.wnd3d.lastVolume.width, 64u);
    EXPECT_EQ(h.wnd3d.lastVolume.height, 48u);

    const QImage opened = h.Draw();
    // A black picture of the same size and format. `shows` counts the pixels inside a pane's
    // destination rectangle that differ from it.
    QImage black(opened.size(), opened.format());
    black.fill(Qt::black);
    auto shows = [&](const QImage& picture, int pane) {
        return kt::ViewHarness::DifferentPixels(picture, black,
                                                h.view->GetPane(ViewModeMain, pane)->m_rcDest.toQRect()) > 0;
    };
    for (int pane : {PaneAxial, PaneSagittal, PaneCoronal})
        EXPECT_TRUE(shows(opened, pane)) << pane;

    // Back onto the frame without a picture.
    h.Wheel(h.PaneCentre(PaneAxial), 120);
    ASSERT_EQ(h.doc->GetCurrentFrame(), 0);
    const QImage blank = h.Draw();
    EXPECT_FALSE(shows(blank, PaneAxial));
    EXPECT_TRUE(shows(blank, PaneSagittal));
    EXPECT_TRUE(shows(blank, PaneCoronal));
    const fw::Rect& axial = h.view->GetPane(ViewModeMain, PaneAxial)->m_rcPane;
    // The 25-pixel strip above the axial pane holds its caption. That strip must be
    // pixel-identical before and after the step.
    EXPECT_EQ(
        kt::ViewHarness::DifferentPixels(blank, opened, QRect(axial.left, axial.top - 25, axial.width(), 25)),
        0)
        << "the caption stays";
    RoutedView routed(h.view);
    ASSERT_TRUE(routed.Query(kCmdZoomOut).enabled);
    const double before = h.view->GetActivePaneZoom();
    ASSERT_TRUE(routed.Run(kCmdZoomOut));
    EXPECT_LT(h.view->GetActivePaneZoom(), before);

    // The tools work there: a window dragged on it starts from the series' window and reaches the
    // reslices, and a curve drawn on it gets its panoramic picture.
    const int centre = h.doc->GetWindowCenter(1);
    h.app.m_nCurrentTool = ToolLevelWindow;
    // Setting m_nCurrentTool alone is followed by this reset so that the view's tool state matches
    // the new tool before the drag.
    MCAppState::ResetActiveViewTool();
    h.Drag(h.PaneCentre(PaneAxial), h.PaneCentre(PaneAxial) + QPoint(0, 30));
    EXPECT_NE(h.doc->GetWindowCenter(0), centre);
    EXPECT_EQ(h.doc->GetWindowCenter(1), h.doc->GetWindowCenter(0));
    EXPECT_GT(kt::ViewHarness::DifferentPixels(
                  blank, h.Draw(), h.view->GetPane(ViewModeMain, PaneSagittal)->m_rcDest.toQRect()),
              0);
    h.app.m_nCurrentTool = ToolPanoramicLine;
    MCAppState::ResetActiveViewTool();
    // Left click starts the curve, a move extends it, and a right click ends it. After that the
    // series has a current curve and the panoramic pane has content.
    h.Click(h.ClientPoint(PaneAxial, {5, 20}));
    h.Move(h.ClientPoint(PaneAxial, {50, 20}));
    h.Click(h.ClientPoint(PaneAxial, {50, 20}), Qt::RightButton);
    ASSERT_NE(h.doc->m_Series.m_Curves.GetCurrent(), nullptr);
    EXPECT_TRUE(shows(h.Draw(), PanePanoramic));
}

TEST(ViewZoom, FitCommandsOnA500By400Pane)
{
    // The single frame's pane is the client less 4 pixels on every side.
    kt::ViewHarness h(QSize(508, 408));
    // A 508 x 408 client gives a 500 x 400 frame pane. A 512 x 512 image is wider than the pane's
    // width and taller than its height.
    ASSERT_TRUE(h.OpenStack(1, 512, 512));
    h.view->SetViewMode(ViewModeSingleFrame);
    const MCViewPane& pane = *h.view->GetPane(ViewModeSingleFrame, 0);
    ASSERT_EQ(pane.m_rcPane.width(), 500);
    ASSERT_EQ(pane.m_rcPane.height(), 400);
    // DOUBLE_EQ against three-decimal values means the fit zooms come out as exactly these
    // numbers. The width fit is the largest because the pane is wider than it is tall.
    EXPECT_DOUBLE_EQ(h.view->GetPaneFitZoom(ViewModeSingleFrame, 0), 0.773);
    EXPECT_DOUBLE_EQ(h.view->GetPaneFitWidthZoom(ViewModeSingleFrame, 0), 0.978);
    EXPECT_DOUBLE_EQ(h.view->GetPaneFitHeightZoom(ViewModeSingleFrame, 0), 0.783);
    // An out-of-range pane index or view mode reads as zoom 1.0.
    EXPECT_EQ(h.view->GetPaneFitZoom(ViewModeSingleFrame, 7), 1.0);
    EXPECT_EQ(h.view->GetPaneZoom(9, 0), 1.0);

    RoutedView routed(h.view);
    const std::pair<int, double> fits[] = {
        {kCmdFitOnScreen, 0.773}, {kCmdFitWidth, 0.978}, {kCmdFitHeight, 0.783}};
    // Each fit command sets the active pane's zoom and reports the same value last to the frame's
    // zoom record.
    for (const auto& [command, zoom] : fits) {
        ASSERT_TRUE(routed.Run(command));
        EXPECT_DOUBLE_EQ(h.view->GetActivePaneZoom(), zoom);
        EXPECT_DOUBLE_EQ(h.frame->zooms.back(), zoom);
    }
}

TEST(ViewZoom, CoordinatesAndHitTests)
{
    kt::ViewHarness h;
    // With this zoom policy the 64-pixel image is drawn at 1:1, as the width assertion confirms.
    // Client and image offsets then differ only by the destination's top left.
    h.app.m_nZoomPolicy = ZoomPolicyNone;
    ASSERT_TRUE(h.OpenStack(1, 64, 48));
    const MCViewPane& pane = *h.view->GetPane(ViewModeMain, PaneAxial);
    const fw::Rect d = pane.m_rcDest;
    ASSERT_EQ(d.width(), 64);

    // Round trip, and clamping at both sides of a wholly shown image.
    QPoint p = h.ClientPoint(PaneAxial, {17, 9});
    EXPECT_EQ(p, QPoint(d.left + 17, d.top + 9));
    h.view->ClientToImage(PaneAxial, p);
    EXPECT_EQ(p, QPoint(17, 9));
    QPoint left(d.left - 30, d.top + 5), right(d.right + 30, d.bottom + 30);
    // Points outside the image clamp to the nearest column or row, 0 at the low side and 63 or 47
    // at the high side, and the call returns true.
    EXPECT_TRUE(h.view->ClientToImageClamped(PaneAxial, left));
    EXPECT_TRUE(h.view->ClientToImageClamped(PaneAxial, right));
    EXPECT_EQ(left, QPoint(0, 5));
    EXPECT_EQ(right, QPoint(63, 47));
    QPoint none(-5, 7);
    // For a pane index that does not exist the call returns false, yet it still clamps the point's
    // x to 0.
    EXPECT_FALSE(h.view->ClientToImageClamped(42, none));
    EXPECT_EQ(none, QPoint(0, 7));

    // Destination edges count for the image hit test; pane edges do not count for the pane.
    EXPECT_EQ(h.view->HitTestPaneImage(QPoint(d.left, d.top)), PaneAxial + 1);
    EXPECT_EQ(h.view->HitTestPaneImage(QPoint(d.right, d.bottom)), PaneAxial + 1);
    EXPECT_EQ(h.view->HitTestPaneImage(QPoint(d.left - 1, d.top)), 0);
    // A point on the pane's left edge belongs to no pane (-1), while one pixel inside it does.
    EXPECT_EQ(h.view->PaneFromPoint(QPoint(pane.m_rcPane.left, pane.m_rcPane.top + 5)), -1);
    EXPECT_EQ(h.view->PaneFromPoint(QPoint(pane.m_rcPane.left + 1, pane.m_rcPane.top + 5)), PaneAxial);
    QPoint hit(d.left + 3, d.top + 4);
    // On a hit the point is converted in place to image coordinates. On a miss it is left
    // unchanged.
    EXPECT_TRUE(h.view->HitTestImagePoint(hit));
    EXPECT_EQ(hit, QPoint(3, 4));
    QPoint miss(d.left - 3, d.top + 4);
    EXPECT_FALSE(h.view->HitTestImagePoint(miss));
    EXPECT_EQ(miss, QPoint(d.left - 3, d.top + 4));

    // The cursor's point goes through fw::cursorPos.
    h.SetCursor(QPoint(d.left + 20, d.top + 30));
    QPoint cursor;
    EXPECT_TRUE(h.view->GetCursorImagePoint(cursor));
    EXPECT_EQ(cursor, QPoint(20, 30));
    EXPECT_EQ(h.view->HitTestCursorPaneImage(), PaneAxial + 1);

    // A pan of an image that fits changes nothing.
    const fw::Rect source = pane.m_rcSource;
    // The image fits the pane, so a pan leaves the source rectangle as it was.
    h.view->PanActivePane(10, 10);
    EXPECT_EQ(pane.m_rcSource, source);

    h.view->SetDocument(nullptr);
    // Without a document both hit tests miss even at a point that hit before. The document is then
    // put back.
    EXPECT_EQ(h.view->HitTestPaneImage(QPoint(d.left, d.top)), 0);
    EXPECT_EQ(h.view->PaneFromPoint(QPoint(d.left, d.top)), -1);
    h.view->SetDocument(h.doc.get());
}

TEST(ViewZoom, ZoomWindowFillsTheActivePaneAndCentresItsPoint)
{
    kt::ViewHarness h(QSize(408, 408));
    h.app.m_nZoomPolicy = ZoomPolicyNone;
    ASSERT_TRUE(h.OpenStack(1, 400, 400));
    h.view->SetViewMode(ViewModeSingleFrame);
    h.view->SetPaneZoom(ViewModeSingleFrame, 0, 1.0, false);
    const MCViewPane& pane = *h.view->GetPane(ViewModeSingleFrame, 0);
    // The 400 x 400 pane shows the 400-pixel image at zoom 1.0.
    ASSERT_EQ(pane.m_rcPane, fw::Rect(4, 4, 404, 404));

    h.view->m_rcBand = fw::Rect(100, 100, 220, 150);
    // (160, 125) is the band's centre. The hit test turns it into the image point that the zoom
    // window should centre.
    QPoint under(160, 125);
    ASSERT_TRUE(h.view->HitTestImagePoint(under));
    h.view->ApplyZoomWindow();
    // The band is 120 x 50. Its width sets the zoom: 400 / 120 = 3.333..., expected as 3.33. Its
    // height alone would allow 400 / 50 = 8.
    EXPECT_NEAR(h.view->GetActivePaneZoom(), 3.33, 1e-6);
    int x = under.x(), y = under.y();
    h.view->ImageToClient(0, x, y);
    // After the zoom that image point lands near (204, 204), the pane's centre ((4 + 404) / 2),
    // within 2 pixels.
    EXPECT_NEAR(x, 204, 2);
    EXPECT_NEAR(y, 204, 2);

    // A band without width only repaints.
    h.view->m_rcBand = fw::Rect(100, 100, 100, 150);
    h.view->ApplyZoomWindow();
    EXPECT_NEAR(h.view->GetActivePaneZoom(), 3.33, 1e-6);
}

TEST(ViewZoom, NewItemsMeasureTheActivePanesImage)
{
    kt::ViewHarness h;
    // With no series open, no item is made and the result is null.
    EXPECT_EQ(h.view->NewArrowItem({1, 1}, {5, 5}), nullptr);  // no series
    ASSERT_TRUE(h.OpenStack(2, 64, 48));

    std::unique_ptr<MCAnnotation> distance(h.view->NewDistanceItem({0, 0}, {30, 40}));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->m_nType, 3);
    EXPECT_EQ(distance->m_nImageWidth, 64);
    EXPECT_EQ(distance->m_nImageHeight, 48);
    EXPECT_EQ(distance->m_nLabelSize, h.doc->GetActiveFrameRecord()->m_Annotations.m_nDefaultLabelSize);
    EXPECT_EQ(distance->GetPoint(1), (MCPoint{30, 40}));
    ASSERT_TRUE(distance->m_strText.has_value());
    // The text is the length of the item from (0, 0) to (30, 40): sqrt(900 + 1600) = 50, with two
    // decimals.
    EXPECT_EQ(*distance->m_strText, QStringLiteral("50.00"));

    std::unique_ptr<MCAnnotation> angle(h.view->NewAngleItem({5, 5}, {10, 5}, {5, 10}));
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->m_nType, 4);
    EXPECT_EQ(angle->GetPointCount(), 3);
    std::unique_ptr<MCAnnotation> arrow(h.view->NewArrowItem({1, 2}, {3, 4}));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->m_nType, 2);
    EXPECT_GT(arrow->m_nLabelSize, 0);

    // The paraxial pane has no image yet, the sagittal pane takes no items.
    for (int pane : {PaneParaxial, PaneSagittal}) {
        // Sets the active pane directly on the layout. Neither the paraxial pane nor the sagittal
        // pane yields a distance item.
        h.view->GetLayout(ViewModeMain)->m_nActivePane = pane;
        EXPECT_EQ(h.view->NewDistanceItem({0, 0}, {1, 1}), nullptr) << pane;
    }
}

TEST(ViewZoom, ResetToolStateEndsEveryGesture)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    CKelvaneView& v = *h.view;
    // Sets every gesture flag, counter, tool item and overlay, so that the test can check that
    // ResetToolState clears each of them.
    v.m_bPanning = v.m_bWindowLevel = v.m_bZoomBand = v.m_bDrawPanoramic = v.m_bCrossDragCoronal = 1;
    v.m_bMeasuringAngle = v.m_bMoveParaxialEnd = v.m_bMovingItem = 1;
    v.m_nClicks = 2;
    v.m_nBandPhase = 7;
    v.m_nGrabbedPoint = 3;
    v.m_pToolItem = v.NewArrowItem({1, 1}, {2, 2});
    // The view is marked as owner of this arrow item. The test never deletes it itself, so
    // ResetToolState must release it.
    v.m_bOwnsToolItem = true;
    v.m_pOverlayWork = std::make_unique<QImage>(8, 8, QImage::Format_RGB32);
    v.m_pOverlayBack = std::make_unique<QImage>(8, 8, QImage::Format_RGB32);
    v.m_LiveLine.SetPoints({1, 1}, {9, 9});
    // Flushes the pending paints first, so that the baseline counts only what was painted before
    // the reset.
    h.Flush();
    const int paints = h.Paints();
    v.ResetToolState();
    EXPECT_FALSE(v.m_bPanning || v.m_bWindowLevel || v.m_bZoomBand || v.m_bDrawPanoramic ||
                 v.m_bCrossDragCoronal || v.m_bMeasuringAngle || v.m_bMoveParaxialEnd || v.m_bMovingItem);
    EXPECT_EQ(v.m_nClicks, 0);
    EXPECT_EQ(v.m_nBandPhase, 0u);
    EXPECT_EQ(v.m_nGrabbedPoint, -1);
    EXPECT_EQ(v.m_pToolItem, nullptr);
    EXPECT_FALSE(v.m_bOwnsToolItem);
    EXPECT_FALSE(v.HasOverlayDCs());
    EXPECT_EQ(v.GetOverlayBack(), nullptr);
    EXPECT_EQ(v.m_LiveLine.GetStart(), (MCPoint{-1, -1}));
    h.Flush();
    // The reset also asks for a repaint, which shows up as extra paints after the next flush.
    EXPECT_GT(h.Paints(), paints);
}

TEST(ViewZoom, PrintCommandsReachPrintingWhenInstalled)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1));
    RoutedView routed(h.view);
    // Without printing installed the commands do nothing.
    EXPECT_TRUE(routed.Run(kCmdFilePrint));
    EXPECT_TRUE(routed.Run(kCmdFilePrintPreview));
    EXPECT_FALSE(h.view->OnPreparePrinting());

    std::vector<std::string> calls;
    // Three hooks are installed: direct print, preview, and prepare. Each hook records "?" if it
    // got a null view or document.
    SetViewPrinting({[&](CKelvaneView* v, CKelvaneDoc* d) { calls.push_back(v && d ? "direct" : "?"); },
                     [&](CKelvaneView* v, CKelvaneDoc* d) { calls.push_back(v && d ? "preview" : "?"); },
                     [&](CKelvaneView*) {
                         calls.push_back("prepare");
                         return true;
                     }});
    EXPECT_TRUE(routed.Run(kCmdFilePrint));
    EXPECT_TRUE(routed.Run(kCmdFilePrintPreview));
    EXPECT_TRUE(h.view->OnPreparePrinting());
    // Uninstalls the hooks before the check, so that later tests start without printing.
    SetViewPrinting({});
    EXPECT_EQ(calls, (std::vector<std::string>{"direct", "preview", "prepare"}));
}

}  // namespace
