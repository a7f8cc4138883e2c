// Layout geometry: grid and main arrangements, the fit of an image into a pane, and the sizes that
// would divide by zero or wrap around.

#include "views/view_layout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fw {
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace fw

namespace {

MCViewLayout layoutOf(int kind, uint32_t rows, uint32_t columns, fw::Rect client)
{
    MCViewLayout l;
    l.m_nKind = kind;
    l.m_nRows = rows;
    l.m_nColumns = columns;
    l.m_nSpan = kind == kLayoutMain ? 0 : 1;
    l.m_rcLayout = client;
    return l;
}

}  // namespace

TEST(ViewLayout, PaneRectangles)
{
    struct Row {
        const char* name;
        int kind;
        uint32_t rows, columns;
        fw::Rect client;
        std::vector<fw::Rect> panes;
    };
    const Row rows[] = {
        {"2 x 2 grid",
         kLayoutGrid,
         2,
         2,
         {0, 0, 1000, 800},
         {{4, 4, 500, 400}, {504, 4, 996, 400}, {4, 404, 500, 796}, {504, 404, 996, 796}}},
        {"single pane", kLayoutGrid, 1, 1, {0, 0, 640, 480}, {{4, 4, 636, 476}}},
        // Ratio exactly 1.7: the wide arrangement.
        {"main wide 1700 x 1000",
         kLayoutMain,
         0,
         0,
         {0, 0, 1700, 1000},
         {{4, 29, 848, 996},
          {852, 693, 1018, 996},
          {1022, 693, 1696, 996},
          {852, 360, 1190, 664},
          {852, 29, 1188, 331},
          {1192, 29, 1698, 664}}},
        {"main narrow 1200 x 1000",
         kLayoutMain,
         0,
         0,
         {0, 0, 1200, 1000},
         {{4, 29, 897, 745},
          {4, 776, 147, 996},
          {151, 776, 897, 996},
          {901, 359, 1196, 662},
          {901, 29, 1196, 330},
          {901, 691, 1196, 996}}},
    };
    for (const Row& r : rows) {
        MCViewLayout l = layoutOf(r.kind, r.rows, r.columns, r.client);
        l.Rebuild();
        ASSERT_EQ(l.GetPaneCount(), int(r.panes.size())) << r.name;
        for (int i = 0; i < l.GetPaneCount(); ++i) {
            const MCViewPane& p = *l.GetPane(i);
            EXPECT_EQ(p.m_rcPane, r.panes[size_t(i)]) << r.name << " pane " << i;
            // Without an image a fit is zoom 1 and both rectangles are the pane.
            EXPECT_EQ(p.m_dZoomX, 1.0);
            EXPECT_EQ(p.m_dZoomY, 1.0);
            EXPECT_EQ(p.m_rcSource, p.m_rcPane);
            EXPECT_EQ(p.m_rcDest, p.m_rcPane);
        }
    }
    EXPECT_EQ(MainPaneCaption(PaneAxial), QStringLiteral("Axial View"));
    EXPECT_EQ(MainPaneCaption(Pane3D), QStringLiteral("3D View"));
    EXPECT_EQ(MainPaneCaption(6), QString());
}

TEST(ViewLayout, FitOfAnImage)
{
    // 512 x 512 in a 300 x 300 pane, refitted: zoom 0.587; 301 drawn columns do not fit in 300, so
    // the pane shows the 511 columns from 0.
    MCViewLayout l = layoutOf(kLayoutGrid, 1, 1, {0, 0, 308, 308});
    l.Rebuild();
    MCViewPane& p = *l.GetPane(0);
    ASSERT_EQ(p.m_rcPane, fw::Rect(4, 4, 304, 304));
    p.m_nImageWidth = p.m_nImageHeight = 512;
    l.CalcRects(true);
    EXPECT_DOUBLE_EQ(p.m_dZoomX, 0.587);
    EXPECT_DOUBLE_EQ(p.GetMinZoom(), 0.587);
    EXPECT_EQ(p.m_rcDest, fw::Rect(4, 4, 304, 304));
    EXPECT_EQ(p.m_rcSource, fw::Rect(0, 0, 511, 511));
    // Without the fit flag the present zoom stays.
    p.m_dZoomX = p.m_dZoomY = 2.0;
    l.CalcRects(false);
    EXPECT_EQ(p.GetMinZoom(), 2.0);
    EXPECT_EQ(p.m_rcSource, fw::Rect(181, 181, 331, 331));

    // 200 x 100 in 400 x 400 at zoom 1: centred, the source reaching the last column and row.
    MCViewPane q;
    q.m_rcPane = {0, 0, 400, 400};
    q.m_nImageWidth = 200;
    q.m_nImageHeight = 100;
    q.FitImage(1.0, 1.0);
    EXPECT_EQ(q.m_rcDest, fw::Rect(100, 150, 300, 250));
    EXPECT_EQ(q.m_rcSource, fw::Rect(0, 0, 200, 100));

    // Shown at another size: 100 x 50 pixels drawn as if 200 x 100, then as if 1000 x 500.
    MCViewPane a;
    a.m_rcPane = {0, 0, 400, 400};
    a.m_nImageWidth = 100;
    a.m_nImageHeight = 50;
    a.FitImageAspect(1.0, 1.0, 200, 100);
    EXPECT_EQ(a.m_rcDest, fw::Rect(100, 150, 300, 250));
    EXPECT_EQ(a.m_rcSource, fw::Rect(0, 0, 100, 50));
    a.FitImageAspect(1.0, 1.0, 1000, 500);
    EXPECT_EQ(a.m_rcDest, fw::Rect(0, 0, 400, 400));
    EXPECT_EQ(a.m_rcSource, fw::Rect(30, 5, 70, 45));
}

TEST(ViewLayout, CreateRemoveAndReset)
{
    MCViewLayoutSet set;
    EXPECT_EQ(set.CreateLayouts(), 3);
    for (int m = 0; m < 3; ++m) {
        const MCViewLayout& l = *set.GetLayout(m);
        EXPECT_EQ(l.m_rcLayout, fw::Rect());
        EXPECT_EQ(l.m_nRows, 1u);
        EXPECT_EQ(l.m_nColumns, 1u);
        EXPECT_EQ(l.m_nSpan, 1u);
        EXPECT_EQ(l.m_nKind, kLayoutGrid);
        EXPECT_EQ(l.m_nActivePane, 0);
        EXPECT_EQ(l.GetPaneCount(), 0);
    }
    EXPECT_EQ(set.GetLayout(3), nullptr);
    EXPECT_EQ(set.GetLayout(-1), nullptr);

    MCViewLayout& four = *set.GetLayout(ViewModeFourFrames);
    four.m_nRows = four.m_nColumns = 2;
    four.m_rcLayout = {0, 0, 100, 100};
    four.m_nActivePane = 3;
    four.m_nFrameCount = 40;
    four.m_nFirstFrame = 8;
    four.Rebuild();
    EXPECT_EQ(four.GetPaneCount(), 4);
    EXPECT_EQ(four.GetPane(4), nullptr);
    four.Reset();
    EXPECT_EQ(four.GetPaneCount(), 0);
    EXPECT_EQ(four.m_nRows, 1u);
    EXPECT_EQ(four.m_nActivePane, 0);
    EXPECT_EQ(four.m_nFrameCount, 0);
    EXPECT_EQ(four.m_nFirstFrame, 0);
    EXPECT_EQ(four.m_rcLayout, fw::Rect());

    // A first pane spanning 2 x 2 of a 3 x 3 grid leaves six panes, the first one larger.
    MCViewLayout span = layoutOf(kLayoutGrid, 3, 3, {0, 0, 300, 300});
    span.m_nSpan = 2;
    span.Rebuild();
    ASSERT_EQ(span.GetPaneCount(), 6);
    EXPECT_EQ(span.GetPane(0)->m_rcPane, fw::Rect(4, 4, 200, 200));
    EXPECT_EQ(span.GetPane(1)->m_rcPane, fw::Rect(204, 4, 296, 100));

    set.RemoveAll();
    EXPECT_EQ(set.GetCount(), 0);
}

TEST(ViewLayout, DegenerateSizes)
{
    // Cells 0 pixels wide: the pane rectangles are left as they were.
    MCViewLayout grid = layoutOf(kLayoutGrid, 2, 2, {0, 0, 1000, 800});
    grid.Rebuild();
    const fw::Rect before = grid.GetPane(3)->m_rcPane;
    grid.m_rcLayout = {0, 0, 1, 800};
    grid.CalcRects(true);
    EXPECT_EQ(grid.GetPane(3)->m_rcPane, before);
    // No rows or columns: nothing divides by zero.
    MCViewLayout none = layoutOf(kLayoutGrid, 0, 0, {0, 0, 100, 100});
    none.Rebuild();
    EXPECT_EQ(none.GetPaneCount(), 0);

    // A 10 x 10 client and images from 1 pixel to 2^32 - 1: every fit zoom stays positive and
    // finite, at least 0.001.
    for (int kind : {kLayoutGrid, kLayoutMain}) {
        for (fw::Rect client : {fw::Rect(0, 0, 10, 10), fw::Rect(0, 0, 0, 0), fw::Rect(0, 0, 1700, 1000)}) {
            for (uint32_t size : {1u, 512u, 0xFFFFFFFFu}) {
                MCViewLayout l = layoutOf(kind, 2, 2, client);
                l.Rebuild();
                for (auto& p : l.m_Panes) {
                    p->m_nImageWidth = size;
                    p->m_nImageHeight = 7;
                }
                l.CalcRects(true);
                for (auto& p : l.m_Panes) {
                    EXPECT_GE(p->GetMinZoom(), kMinFitZoom) << size;
                    EXPECT_LE(p->GetMinZoom(), 1.0) << size;
                    p->FitImage(0.0, -1.0);  // zooms at or below 0 are taken as the smallest
                    p->FitImageAspect(1.0, 1.0, 0.0, 1e300);
                }
            }
        }
    }
    MCViewLayout one = layoutOf(kLayoutGrid, 1, 1, {0, 0, 308, 308});
    one.Rebuild();
    one.GetPane(0)->m_nImageWidth = one.GetPane(0)->m_nImageHeight = 0xFFFFFFFFu;
    one.CalcRects(true);
    EXPECT_EQ(one.GetPane(0)->GetMinZoom(), kMinFitZoom);
}
