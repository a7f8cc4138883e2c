// The arithmetic of the pane operations: fit zooms, client and image points, the pane under a
// point, panning, centring and the zoom of a zoom band.

#include "views/pane_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

MCViewPane paneOf(fw::Rect rect, uint32_t w, uint32_t h, double zoom)
{
    MCViewPane p;
    p.m_rcPane = rect;
    p.m_nImageWidth = w;
    p.m_nImageHeight = h;
    p.m_dZoomX = p.m_dZoomY = zoom;
    p.FitImage(zoom, zoom);
    return p;
}

}  // namespace

TEST(PaneGeometry, FitZooms)
{
    const MCViewPane p = paneOf({0, 0, 500, 400}, 512, 512, 1.0);
    EXPECT_DOUBLE_EQ(PaneFitZoom(p), 0.773);
    EXPECT_DOUBLE_EQ(PaneFitWidthZoom(p), 0.978);
    EXPECT_DOUBLE_EQ(PaneFitHeightZoom(p), 0.783);

    // No image: 1.0. A pane too small for its margin, or an image too large: the smallest zoom.
    const MCViewPane none = paneOf({0, 0, 500, 400}, 0, 0, 1.0);
    EXPECT_EQ(PaneFitZoom(none), 1.0);
    EXPECT_EQ(PaneFitWidthZoom(none), 1.0);
    EXPECT_EQ(PaneFitHeightZoom(none), 1.0);
    const MCViewPane tiny = paneOf({0, 0, 3, 3}, 512, 512, 1.0);
    EXPECT_EQ(PaneFitZoom(tiny), kMinFitZoom);
    const MCViewPane huge = paneOf({0, 0, 500, 400}, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0);
    EXPECT_EQ(PaneFitZoom(huge), kMinFitZoom);
    EXPECT_EQ(PaneFitWidthZoom(huge), kMinFitZoom);
    EXPECT_EQ(PaneFitHeightZoom(huge), kMinFitZoom);

    EXPECT_EQ(ClampZoom(8.1), 8.0);
    EXPECT_EQ(ClampZoom(0.3 - kZoomStep), kMinZoom);
    EXPECT_EQ(ClampZoom(std::nan("")), kMinZoom);
}

TEST(PaneGeometry, ClientAndImagePoints)
{
    for (double zoom : {0.5, 1.0, 3.33}) {
        // A 1000-pixel image larger than the pane at every one of these zooms: a shifted source.
        const MCViewPane p = paneOf({10, 20, 410, 420}, 1000, 1000, zoom);
        ASSERT_GT(p.m_rcSource.left, 0) << zoom;
        const double slack = std::max(1.0, zoom);  // one pixel of the coarser grid
        for (int x = p.m_rcDest.left; x < p.m_rcDest.right; x += 7) {
            QPoint pt(x, x + 10);  // inside the destination: outside it, truncation toward zero differs
            ClientToImage(p, pt);
            int bx = pt.x(), by = pt.y();
            ImageToClient(p, bx, by);
            EXPECT_LE(std::abs(bx - x), slack) << zoom << " at " << x;
            EXPECT_LE(std::abs(by - (x + 10)), slack) << zoom << " at " << x;
        }
        if (zoom >= 1.0) {
            // Image pixels come back exactly when each covers a client pixel or more.
            for (int i = p.m_rcSource.left; i < p.m_rcSource.right; i += 3) {
                int x = i, y = i;
                ImageToClient(p, x, y);
                QPoint back(x, y);
                ClientToImage(p, back);
                EXPECT_EQ(back, QPoint(i, i)) << zoom;
            }
        }
    }

    // The whole image shown: points left of it and right of it clamp to 0 and W - 1.
    const MCViewPane fit = paneOf({0, 0, 400, 400}, 200, 100, 1.0);
    QPoint left(50, 200), right(350, 200), above(200, 10);
    ClientToImageClamped(fit, left);
    ClientToImageClamped(fit, right);
    ClientToImageClamped(fit, above);
    EXPECT_EQ(left, QPoint(0, 50));
    EXPECT_EQ(right, QPoint(199, 50));
    EXPECT_EQ(above, QPoint(100, 0));

    // A zoom at or below 0 divides by the smallest zoom instead.
    MCViewPane zero = fit;
    zero.m_dZoomX = zero.m_dZoomY = 0.0;
    QPoint far(INT32_MAX, INT32_MIN);
    ClientToImage(zero, far);
    ClientToImageClamped(zero, far);
    EXPECT_EQ(far, QPoint(199, 0));
}

TEST(PaneGeometry, PaneFromPointIsStrict)
{
    MCViewLayout l;
    l.m_nRows = l.m_nColumns = 2;
    l.m_rcLayout = {0, 0, 1000, 800};
    l.Rebuild();  // panes (4, 4, 500, 400), (504, 4, 996, 400), ...
    EXPECT_EQ(PaneFromPoint(l, QPoint(5, 5)), 0);
    EXPECT_EQ(PaneFromPoint(l, QPoint(499, 399)), 0);
    EXPECT_EQ(PaneFromPoint(l, QPoint(600, 300)), 1);
    EXPECT_EQ(PaneFromPoint(l, QPoint(995, 795)), 3);
    for (QPoint edge : {QPoint(4, 100), QPoint(500, 100), QPoint(100, 4), QPoint(100, 400), QPoint(502, 100),
                        QPoint(-1, -1)})
        EXPECT_EQ(PaneFromPoint(l, edge), -1) << edge.x() << "," << edge.y();
    EXPECT_EQ(PaneFromPoint(MCViewLayout(), QPoint(5, 5)), -1);
}

TEST(PaneGeometry, PanAndCentre)
{
    // Zoom 2 on 512 x 512 in 300 x 300: the source window is 150 wide, starting at 181.
    MCViewPane p = paneOf({0, 0, 300, 300}, 512, 512, 2.0);
    ASSERT_EQ(p.m_rcSource, fw::Rect(181, 181, 331, 331));
    const fw::Rect dest = p.m_rcDest;
    PanPaneSource(p, 50, -30);
    EXPECT_EQ(p.m_rcSource, fw::Rect(131, 211, 281, 361));
    PanPaneSource(p, 1000, -1000);  // stops at the left and bottom edges
    EXPECT_EQ(p.m_rcSource, fw::Rect(0, 362, 150, 512));
    PanPaneSource(p, -1000, 1000);
    EXPECT_EQ(p.m_rcSource, fw::Rect(362, 0, 512, 150));
    EXPECT_EQ(p.m_rcDest, dest);

    // An image that fits does not pan.
    MCViewPane fit = paneOf({0, 0, 400, 400}, 200, 100, 1.0);
    const fw::Rect src = fit.m_rcSource;
    PanPaneSource(fit, 40, 40);
    EXPECT_EQ(fit.m_rcSource, src);

    // Centring on an image point after the window was centred brings the point to the middle.
    MCViewPane c = paneOf({0, 0, 300, 300}, 512, 512, 2.0);
    const QPoint target(300, 200);
    const QPoint step = CenterPaneStep(c, target);
    EXPECT_EQ(step, QPoint(-44, 56));
    PanPaneSource(c, step.x(), step.y());
    QPoint middle((c.m_rcDest.left + c.m_rcDest.right) / 2, (c.m_rcDest.top + c.m_rcDest.bottom) / 2);
    ClientToImage(c, middle);
    EXPECT_EQ(middle, target);
}

TEST(PaneGeometry, ZoomBand)
{
    const MCViewPane p = paneOf({0, 0, 400, 400}, 1000, 1000, 1.0);
    struct Row {
        fw::Rect band;
        float zoom;
    };
    const Row rows[] = {
        {{10, 20, 130, 70}, 3.33f},  // ratio 3.333: "3.33"
        {{10, 20, 110, 70}, 4.00f},  // 3.995 written as "4.00"
        {{0, 0, 2, 2}, 8.0f},        // clamped above
        {{0, 0, 4000, 4000}, 0.2f},  // and below
        {{100, 100, 20, 60}, 0.2f},  // a band drawn backwards: a negative ratio
    };
    for (const Row& r : rows) {
        const auto z = ZoomBandZoom(p, r.band);
        ASSERT_TRUE(z.has_value());
        if (r.zoom == 0.2f)
            EXPECT_EQ(*z, kMinZoom);
        else if (r.zoom == 8.0f)
            EXPECT_EQ(*z, kMaxZoom);
        else
            EXPECT_EQ(*z, double(r.zoom)) << r.band.right;
    }
    EXPECT_FALSE(ZoomBandZoom(p, {10, 10, 10, 50}).has_value());
    EXPECT_FALSE(ZoomBandZoom(p, {10, 10, 50, 10}).has_value());
    EXPECT_EQ(ZoomBandCentre({10, 20, 130, 70}), QPoint(70, 45));
    EXPECT_EQ(ZoomBandCentre({10, 20, 11, 23}), QPoint(10, 21));
}
