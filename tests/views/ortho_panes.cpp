// The orthogonal reslices as a clinician reads them, through the view's real input: the pane
// captioned sagittal cuts from front to back and the coronal one from side to side, with the cross
// lines in the colours of the sections they trace, and the cross dragged along each pane's own cut.
// Outside the main layout every pane is a frame pane for the cross tool.

#include "views/kelvane_view.h"

#include "imaging/bitmap.h"
#include "views/kelvane_doc.h"
#include "views/support/view_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using kt::MarkerPhantom;

constexpr QRgb kSagittalGreen = qRgb(0, 208, 0);
constexpr QRgb kCoronalTeal = qRgb(0, 208, 208);

struct Extent {
    int first = INT_MAX, last = INT_MIN;  // image columns, both included
};

// The image columns of a pane where the marker's grey is drawn.
Extent MarkerColumns(kt::ViewHarness& h, const QImage& drawn, int pane)
{
    const fw::Rect& d = h.view->GetPane(ViewModeMain, pane)->m_rcDest;
    Extent e;
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x)
            if (MarkerPhantom::IsMarker(drawn.pixel(x, y))) {
                QPoint p(x, y);
                h.view->ClientToImage(pane, p);
                e.first = std::min(e.first, p.x());
                e.last = std::max(e.last, p.x());
            }
    return e;
}

struct OrthoAnatomy : ::testing::Test {
    // The phantom in 24 slices, the cross tool, and the cross dragged from the centre onto the
    // marker (column 48, row 8) in the axial pane.
    void SetUp() override
    {
        ASSERT_TRUE(h.Open(MarkerPhantom::Slices(24)));
        h.app.m_nCurrentTool = ToolOrthoMpr;
        series = &h.doc->m_Series;
        ASSERT_EQ(series->m_Cursor[0], 32);
        ASSERT_EQ(series->m_Cursor[1], 24);
        h.Drag(h.ClientPoint(PaneAxial, {32, 24}), h.ClientPoint(PaneAxial, {48, 8}));
        ASSERT_EQ(series->m_Cursor[0], 48);
        ASSERT_EQ(series->m_Cursor[1], 8);
    }
    kt::ViewHarness h;
    MCDicomSeries* series = nullptr;
};

TEST_F(OrthoAnatomy, SagittalPaneCutsFrontToBackAndCoronalSideToSide)
{
    // The panes draw source columns 0 to w - 1 over w pixels, so the far end may reach one further.
    const QImage drawn = h.Draw();
    const Extent sagittal = MarkerColumns(h, drawn, PaneSagittal);
    EXPECT_EQ(sagittal.first, MarkerPhantom::kFront);
    EXPECT_NEAR(sagittal.last, MarkerPhantom::kBack - 1, 1);
    const Extent coronal = MarkerColumns(h, drawn, PaneCoronal);
    EXPECT_EQ(coronal.first, MarkerPhantom::kLeft);
    EXPECT_NEAR(coronal.last, MarkerPhantom::kRight - 1, 1);

    // Each section's trace has its colour: on the axial pane the line running down (front to back)
    // is the sagittal one, the line across the coronal one; each reslice pane shows where the other
    // section cuts it, in that section's colour. Probed away from the gap around the cursor.
    struct Probe {
        int pane;
        QPoint image;
        QRgb colour;
    };
    for (const Probe& p :
         {Probe{PaneAxial, {48, 40}, kSagittalGreen}, Probe{PaneAxial, {20, 8}, kCoronalTeal},
          Probe{PaneSagittal, {8, 40}, kCoronalTeal}, Probe{PaneCoronal, {48, 40}, kSagittalGreen}}) {
        const QPoint c = h.ClientPoint(p.pane, p.image);
        EXPECT_EQ(drawn.pixel(c) & 0xFFFFFF, p.colour & 0xFFFFFF)
            << p.pane << " " << p.image.x() << "," << p.image.y();
    }
}

TEST_F(OrthoAnatomy, CrossDragsAlongEachPanesCut)
{
    // On the sagittal pane the cross sits where the cut meets the coronal one: 8 pixels from the
    // front. Dragging it along moves the cross point back; it stays on the same side.
    h.Click(h.PaneCentre(PaneSagittal));
    ASSERT_EQ(h.view->GetActivePane(), PaneSagittal);
    h.Drag(h.ClientPoint(PaneSagittal, {8, 0}), h.ClientPoint(PaneSagittal, {20, 0}));
    EXPECT_EQ(series->m_Cursor[0], 48);
    EXPECT_EQ(series->m_Cursor[1], 20);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 0);

    // On the coronal pane it sits 48 pixels from the patient's right; dragging moves it sideways.
    h.Click(h.PaneCentre(PaneCoronal));
    ASSERT_EQ(h.view->GetActivePane(), PaneCoronal);
    h.Drag(h.ClientPoint(PaneCoronal, {48, 0}), h.ClientPoint(PaneCoronal, {30, 0}));
    EXPECT_EQ(series->m_Cursor[0], 30);
    EXPECT_EQ(series->m_Cursor[1], 20);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 0);
}

// On a MONOCHROME1 series low values show bright, so the marker block (high values among low ones,
// as bone among soft tissue) is darker than what lies around it on the axial pane; the sagittal
// and coronal panes show it the same way, and so do their printed pictures, which are made from
// the same bitmaps.
TEST(OrthoMonochrome1, ReslicesShowTheSeriesAsTheAxialPaneDoes)
{
    kt::ViewHarness h;
    std::vector<kt::DocSlice> slices = MarkerPhantom::Slices(24);
    for (kt::DocSlice& slice : slices)
        slice.photometric = "MONOCHROME1";
    ASSERT_TRUE(h.Open(slices));
    h.app.m_nCurrentTool = ToolOrthoMpr;
    // The cross onto the marker, so that both reslices cut through it.
    h.Drag(h.ClientPoint(PaneAxial, {32, 24}), h.ClientPoint(PaneAxial, {48, 8}));
    ASSERT_EQ(h.doc->m_Series.m_Cursor[0], 48);
    ASSERT_EQ(h.doc->m_Series.m_Cursor[1], 8);

    // Image points in the marker and beside it, away from the cross lines.
    struct Probe {
        const char* what;
        int pane;
        QPoint marker, beside;
    };
    const Probe probes[] = {
        {"axial", PaneAxial, {44, 5}, {20, 30}},
        {"sagittal", PaneSagittal, {5, 20}, {30, 20}},
        {"coronal", PaneCoronal, {44, 20}, {20, 20}},
    };
    const QImage drawn = h.Draw();
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const int marker = qGray(drawn.pixel(h.ClientPoint(p.pane, p.marker)));
        const int beside = qGray(drawn.pixel(h.ClientPoint(p.pane, p.beside)));
        EXPECT_LT(marker + 64, beside) << "marker " << marker << ", beside it " << beside;
    }

    // The printed pictures: each reslice bitmap below a 30-pixel label band, doubled.
    for (const Probe& p : {probes[1], probes[2]}) {
        SCOPED_TRACE(std::string("printed ") + p.what);
        const std::unique_ptr<MCBitmap> bitmap =
            p.pane == PaneSagittal ? h.view->RenderSagittalBitmap() : h.view->RenderCoronalBitmap();
        ASSERT_NE(bitmap, nullptr);
        unsigned char* pixels = MCBitmap::DibToPixels(bitmap->GetDib());
        ASSERT_NE(pixels, nullptr);
        const int w = int(bitmap->GetWidth());
        auto grey = [&](QPoint image) {
            const unsigned char* px =
                pixels + (size_t(2 * (image.y() + 30) + 1) * size_t(w) + size_t(2 * image.x() + 1)) * 3;
            return (int(px[0]) + px[1] + px[2]) / 3;
        };
        const int marker = grey(p.marker), beside = grey(p.beside);
        std::free(pixels);
        EXPECT_LT(marker + 64, beside) << "marker " << marker << ", beside it " << beside;
    }
}

TEST(OrthoFourFrames, EveryCellIsAFramePane)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(8));  // 64 x 48, two reslice rows a frame
    MCDicomSeries& series = h.doc->m_Series;
    h.view->SetViewMode(ViewModeFourFrames);
    h.app.m_nCurrentTool = ToolOrthoMpr;
    h.Click(h.PaneCentre(3));
    ASSERT_EQ(h.doc->GetCurrentFrame(), 3);
    ASSERT_EQ(series.m_Cursor[0], 32);
    ASSERT_EQ(series.m_Cursor[1], 24);

    // The fourth cell shows a frame, not a reslice: a drag where a reslice's cross would be (row 6
    // of the frame 3 cut) is no cross drag and moves through no frames.
    h.Drag(h.ClientPoint(3, {32, 6}), h.ClientPoint(3, {32, 14}));
    EXPECT_EQ(h.doc->GetCurrentFrame(), 3);
    EXPECT_EQ(series.m_Cursor[1], 24);

    // The axial cross is grabbed in the cell's frame and follows the pointer there.
    h.Drag(h.ClientPoint(3, {32, 24}), h.ClientPoint(3, {40, 30}));
    EXPECT_EQ(series.m_Cursor[0], 40);
    EXPECT_EQ(series.m_Cursor[1], 30);
    EXPECT_EQ(h.doc->GetCurrentFrame(), 3);
    EXPECT_FALSE(h.view->m_bCrossDragAxial);
}

}  // namespace
