// The panoramic pane while a curve is drawn with the mouse: each move of the rubber segment reslices
// that segment alone, and the pane still shows what a reslice of the whole curve shows, image and
// picture, pixel for pixel; so do the finished curve and a window/level step over it, which
// reslices nothing.
#include "framework/input.h"
#include "imaging/image_buffer.h"
#include "views/support/view_harness.h"
#include "volume/curve_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kt::ViewHarness;

// The view's panoramic image and picture against those of the whole curve made afresh.
void ExpectWholeReslice(ViewHarness& h, MCCurve& curve)
{
    const std::unique_ptr<MCImage> whole = h.doc->m_Series.ResliceCurve(&curve);
    ASSERT_TRUE(whole && h.view->m_pPanoramicImage && h.view->m_pPanoramicBitmap);
    const MCImageData* a = h.view->m_pPanoramicImage->GetData();
    const MCImageData* b = whole->GetData();
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    EXPECT_EQ(a->minimum(), b->minimum());
    EXPECT_EQ(a->maximum(), b->maximum());
    EXPECT_EQ(a->windowCenter(), b->windowCenter());
    EXPECT_EQ(a->windowWidth(), b->windowWidth());
    EXPECT_EQ(0, std::memcmp(MCImage::GetDataBits(a), MCImage::GetDataBits(b),
                             size_t(a->width()) * a->height() * 2));
    const std::unique_ptr<QImage> picture = CreateCurveBitmap(whole.get(), false, h.view->m_bUpsideDown);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(*h.view->m_pPanoramicBitmap == *picture);
}

TEST(RubberBand, OnlyTheMovingSegmentIsResliced)
{
    ViewHarness h;
    // A ramp with a bright block that some rubber positions cross.
    std::vector<kt::DocSlice> slices(12);
    for (int f = 0; f < 12; ++f) {
        kt::DocSlice& s = slices[size_t(f)];
        s.columns = 64;
        s.rows = 48;
        s.sliceLocation = std::to_string(f);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                s.pixels.push_back(x >= 40 && x < 46 && y >= 30 && y < 36 ? 3000 : 300 + x * 3 + y + f);
    }
    ASSERT_TRUE(h.Open(slices));
    CKelvaneView* v = h.view;
    auto at = [&](int x, int y) { return h.ClientPoint(PaneAxial, {x, y}); };
    h.app.m_nCurrentTool = ToolPanoramicLine;
    for (const QPoint p : {QPoint(4, 4), QPoint(30, 10), QPoint(10, 40), QPoint(50, 20)}) {
        h.Move(at(p.x(), p.y()));
        h.Click(at(p.x(), p.y()));
    }
    ASSERT_EQ(v->m_DrawCurve.GetSegmentCount(), 4);
    for (const QPoint p : {QPoint(52, 24), QPoint(43, 33), QPoint(60, 45), QPoint(20, 30), QPoint(5, 5)}) {
        SCOPED_TRACE(p.x());
        h.Move(at(p.x(), p.y()));
        EXPECT_EQ(v->m_PanoramicSlices.ReslicedSegments(), 1);
        ExpectWholeReslice(h, v->m_DrawCurve);
    }

    // The finished curve is rebuilt from the drawn one's points: the segments whose start moves
    // with that are resliced.
    h.Click(at(5, 5), Qt::RightButton);
    MCCurve* curve = h.doc->m_Series.m_Curves.GetCurrent();
    ASSERT_TRUE(curve);
    ExpectWholeReslice(h, *curve);

    // A window/level step takes the new window without reslicing.
    h.app.m_nCurrentTool = ToolLevelWindow;
    h.Press(at(32, 24));
    h.Move(at(50, 10));
    EXPECT_EQ(v->m_PanoramicSlices.ReslicedSegments(), 0);
    ExpectWholeReslice(h, *curve);
    h.Release(at(50, 10));
}

}  // namespace
