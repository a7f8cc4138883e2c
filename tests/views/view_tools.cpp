// The window/level, pan and zoom tools under synthetic input: zoom clicks and their limits, the
// dynamic zoom, the zoom window, window/level steps with their limits and the Ctrl release, panning
// by whole image pixels and only along an axis where the image is larger than the pane.
#include "views/support/view_harness.h"

#include <gtest/gtest.h>

namespace {

double Zoom(const kt::ViewHarness& h, int pane = 0)
{
    return h.view->GetPaneZoom(h.view->GetViewMode(), pane);
}

TEST(ViewTools, ZoomClicksStepWithinTheLimits)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1, 128, 128));
    h.app.m_nCurrentTool = ToolZoom;
    h.app.m_nZoomTool = ZoomInOut;
    const QPoint centre = h.PaneCentre(PaneAxial);
    const struct {
        double from;
        Qt::MouseButton button;
        double to;
    } cases[] = {{7.9, Qt::LeftButton, 8.0},
                 {8.0, Qt::LeftButton, 8.0},
                 {1.0, Qt::LeftButton, 1.2},
                 {0.3, Qt::RightButton, 0.2},
                 {0.2, Qt::RightButton, 0.2},
                 {10.0, Qt::RightButton, 9.8},  // a pane fitted above 8 steps out from there
                 {8.1, Qt::RightButton, 7.9}};
    for (const auto& c : cases) {
        h.view->SetPaneZoom(ViewModeMain, 0, c.from, false);
        h.Click(centre, c.button);
        EXPECT_NEAR(Zoom(h), c.to, 1e-9) << c.from;
    }
    // A press outside every pane zooms nothing.
    h.view->SetPaneZoom(ViewModeMain, 0, 1.0, false);
    h.Click(QPoint(0, 0));
    EXPECT_DOUBLE_EQ(Zoom(h), 1.0);
}

TEST(ViewTools, DynamicZoomFollowsVerticalMovement)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1, 128, 128));
    h.app.m_nCurrentTool = ToolZoom;
    h.app.m_nZoomTool = ZoomDynamic;
    h.view->SetPaneZoom(ViewModeMain, 0, 1.0, false);
    const QPoint p = h.ClientPoint(0, {64, 64});
    h.Press(p);
    ASSERT_TRUE(h.view->m_bDynamicZoom);
    h.Move(p + QPoint(17, -30));
    EXPECT_NEAR(Zoom(h), 1.6, 1e-9);
    h.Move(p + QPoint(0, 1000));
    EXPECT_DOUBLE_EQ(Zoom(h), 0.2);
    h.Release(p);
    EXPECT_FALSE(h.view->m_bDynamicZoom);
}

TEST(ViewTools, ZoomWindowFillsThePaneWithTheBand)
{
    // A 408 x 408 client gives the single-frame pane 400 x 400.
    kt::ViewHarness h(QSize(408, 408));
    ASSERT_TRUE(h.OpenStack(1, 400, 400));
    h.view->SetViewMode(ViewModeSingleFrame);
    const MCViewPane* pane = h.view->GetPane(ViewModeSingleFrame, 0);
    ASSERT_EQ(pane->m_rcPane.width(), 400);
    ASSERT_EQ(pane->m_rcPane.height(), 400);
    h.view->SetPaneZoom(ViewModeSingleFrame, 0, 1.0, false);
    h.app.m_nCurrentTool = ToolZoom;
    h.app.m_nZoomTool = ZoomWindow;

    // Dragged left of the press point first, then right of it: the band spans the press point and the
    // current point only.
    const QPoint from(104, 104);
    h.Press(from);
    ASSERT_TRUE(h.view->m_bZoomBand);
    h.Move(QPoint(60, 70));
    EXPECT_EQ(h.view->m_rcBand, fw::Rect(60, 70, 104, 104));
    h.Move(QPoint(204, 154));
    EXPECT_EQ(h.view->m_rcBand, fw::Rect(104, 104, 204, 154));
    QPoint centre(154, 129);
    ASSERT_TRUE(h.view->ClientToImageClamped(0, centre));
    h.Release(QPoint(204, 154));
    EXPECT_FALSE(h.view->m_bZoomBand);
    EXPECT_NEAR(Zoom(h), 4.0, 1e-6);
    // The band's centre comes to the pane's centre.
    const QPoint at = h.ClientPoint(0, centre);
    EXPECT_LE(std::abs(at.x() - 204), 4);
    EXPECT_LE(std::abs(at.y() - 204), 4);

    // The band stops at the drawn image, and a band without width zooms nothing.
    h.view->SetPaneZoom(ViewModeSingleFrame, 0, 0.5, false);
    const fw::Rect d = pane->m_rcDest;
    h.Press(QPoint(d.left + 10, d.top + 10));
    h.Move(QPoint(0, 0));
    EXPECT_EQ(h.view->m_rcBand, fw::Rect(d.left, d.top, d.left + 10, d.top + 10));
    h.Move(QPoint(d.left + 10, 300));
    h.Release(QPoint(d.left + 10, 300));
    EXPECT_DOUBLE_EQ(Zoom(h), 0.5);
    // A press beside the image starts no band.
    h.Press(QPoint(2 + d.left / 2, 200));
    EXPECT_FALSE(h.view->m_bZoomBand);
    h.Release(QPoint(2 + d.left / 2, 200));
}

class WindowLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.OpenStack(3, 64, 48));
        for (int i = 0; i < 3; ++i) {
            WindowLevelState& w = h.doc->m_Series.GetDisplayFrame(i)->m_Window;
            w.lowestWidth = 1;
            w.highestWidth = 4096;
            w.lowestCentre = -1000;
            w.highestCentre = 3000;
        }
        h.doc->SetActiveWindowLevel(1000, 2000);
        h.doc->SetWindowLevel(1000, 2000);
        h.app.m_nCurrentTool = ToolLevelWindow;
        h.options->m_nMouseSensitivity = 50;
        p = h.ClientPoint(0, {32, 24});
    }
    int Width(int frame) { return h.doc->GetWindowWidth(uint32_t(frame)); }
    int Centre(int frame) { return h.doc->GetWindowCenter(uint32_t(frame)); }

    kt::ViewHarness h;
    QPoint p;
};

TEST_F(WindowLevel, StepsAndLimits)
{
    h.Press(p);
    ASSERT_TRUE(h.view->m_bWindowLevel);
    h.Move(p + QPoint(10, 0));  // 4096 / ((100 / 50) x 256) = 8 a pixel
    EXPECT_EQ(Width(0), 2080);
    EXPECT_EQ(Centre(0), 1000);
    EXPECT_EQ(Width(1), 2000);  // a move changes the current frame alone
    h.Move(p + QPoint(-5000, 0));
    EXPECT_EQ(Width(0), 1);
    h.Move(p + QPoint(0, 5000));
    EXPECT_EQ(Centre(0), 3000);
    h.Release(p + QPoint(0, 5000));
    EXPECT_FALSE(h.view->m_bWindowLevel);
    EXPECT_EQ(Centre(1), 3000);  // the release applies to every frame
}

TEST_F(WindowLevel, CtrlAtTheReleaseKeepsItToOneFrame)
{
    h.Press(p);
    h.Move(p + QPoint(10, 0));
    h.Release(p + QPoint(10, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Width(0), 2080);
    EXPECT_EQ(Width(1), 2000);
    EXPECT_EQ(Width(2), 2000);
}

TEST_F(WindowLevel, NoSensitivityNoChange)
{
    h.options->m_nMouseSensitivity = 0;
    h.Drag(p, p + QPoint(40, 40));
    EXPECT_EQ(Width(0), 2000);
    EXPECT_EQ(Centre(0), 1000);
    EXPECT_EQ(Width(1), 2000);
}

TEST(ViewTools, PanMovesByWholeImagePixels)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1, 256, 256));
    h.app.m_nCurrentTool = ToolPanHand;
    h.view->SetPaneZoom(ViewModeMain, 0, 4.0, false);
    const MCViewPane* pane = h.view->GetPane(ViewModeMain, 0);
    const fw::Rect start = pane->m_rcSource;
    const QPoint p = h.PaneCentre(0);
    h.Press(p);
    h.Move(p + QPoint(2, -3));  // half an image pixel across, less than one down
    EXPECT_EQ(h.view->m_ptLast, p);
    EXPECT_EQ(pane->m_rcSource, start);
    h.Move(p + QPoint(5, -9));  // from the press point: 1 pixel right, 2 up
    EXPECT_EQ(h.view->m_ptLast, p + QPoint(5, -9));
    EXPECT_EQ(pane->m_rcSource.left, start.left - 1);
    EXPECT_EQ(pane->m_rcSource.top, start.top + 2);
    h.Release(p);
    EXPECT_FALSE(h.view->m_bPanning);
}

TEST(ViewTools, PanOnlyAlongTheAxisWhereTheImageIsLarger)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1, 512, 32));
    h.app.m_nCurrentTool = ToolPanHand;
    h.view->SetPaneZoom(ViewModeMain, 0, 2.0, false);
    const MCViewPane* pane = h.view->GetPane(ViewModeMain, 0);
    const fw::Rect start = pane->m_rcSource;
    const QPoint p = h.PaneCentre(0);
    h.Press(p);
    h.Move(p + QPoint(20, 20));
    h.Release(p + QPoint(20, 20));
    EXPECT_EQ(pane->m_rcSource.top, start.top);
    EXPECT_EQ(pane->m_rcSource.bottom, start.bottom);
    EXPECT_EQ(pane->m_rcSource.left, start.left - 10);
}

}  // namespace
