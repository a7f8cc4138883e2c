// The main view's lifetime, series loading, 3D pane and the harness the view tests share.

#include "views/kelvane_view.h"

#include "views/support/view_harness.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

TEST(ViewHarness, OffscreenDpiIs96)
{
    kt::ViewHarness h;
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    EXPECT_EQ(h.view->logicalDpiY(), 96);
    EXPECT_EQ(h.view->size(), kt::kWideClient);
}

TEST(ViewHarness, OpensASeriesIntoSixPanes)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(3));
    EXPECT_EQ(h.view->GetViewMode(), ViewModeMain);
    EXPECT_EQ(h.view->GetPaneCount(), kMainPaneCount);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(h.wnd3d.created, 1);
    const QPoint p = h.ClientPoint(PaneAxial, {10, 20});
    QPoint back = p;
    EXPECT_TRUE(h.view->HitTestImagePoint(back));
    EXPECT_EQ(back, QPoint(10, 20));
    const int before = h.Paints();
    h.Repaint();
    EXPECT_GT(h.Paints(), before);
}

}  // namespace
