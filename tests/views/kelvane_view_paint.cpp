// The main view's painting probed pixel by pixel: the empty view, caption strips, pane frames, the
// four-frames window, the placing of images and the screen copy.

#include "views/kelvane_view.h"

#include "dicom/dicom_file.h"
#include "views/frame_drawing.h"
#include "views/kelvane_doc.h"
#include "views/support/view_harness.h"

#include <QPalette>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Opaque black as a Format_RGB32 image reads it back: QImage::pixel returns such pixels with alpha
// 0xFF, so a painted black compares equal to this constant.
constexpr QRgb kBlack = 0xFF000000u;

// qRgb fills in alpha 255, so a palette colour converted here compares directly with pixels read
// from a Format_RGB32 image.
QRgb Rgb(fw::ColorRef c) { return qRgb(fw::getR(c), fw::getG(c), fw::getB(c)); }

// A gradient image: column x holds x * step, so every column has a grey of its own.
std::vector<kt::DocSlice> Gradient(int count, int columns, int rows, int step = 16)
{
    // Only the slice count and geometry come from the harness stack; each slice's pixels are then
    // rebuilt row by row. With 64 columns and step 16, column 3 holds 48 and column 63 holds 1008,
    // and every row is identical.
    std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(count, columns, rows);
    for (kt::DocSlice& s : slices) {
        s.pixels.clear();
        for (int i = 0; i < columns * rows; ++i)
            s.pixels.push_back((i % columns) * step);
    }
    return slices;
}

// An image with no rows or columns counts as all black.
bool AllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBlack)
                return false;
    return true;
}

// Each mode is checked three ways: a direct DrawLayout over a white fill, the client rendering,
// and the screen copy. The white fill means a passing check proves the layout itself painted every
// pixel black.
TEST(ViewPaint, BlackWithoutASeriesInEveryMode)
{
    kt::ViewHarness h;
    for (int mode : {ViewModeSingleFrame, ViewModeMain, ViewModeFourFrames}) {
        SCOPED_TRACE(mode);
        h.view->SetViewMode(mode);
        QImage drawn(h.view->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            // The inner block destroys the DC before the pixels are read, so drawing through it is
            // over first.
            fw::DC dc(&drawn);
            h.view->DrawLayout(dc, mode);
        }
        EXPECT_TRUE(AllBlack(drawn));
        EXPECT_TRUE(AllBlack(h.view->RenderClient()));
        EXPECT_TRUE(AllBlack(h.Screen()));
    }
}

TEST(ViewPaint, CaptionStripsAndPaneFrames)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    // The sagittal pane is made active so its frame must take kActivePaneColor, while every other
    // pane's frame takes the palette's Dark shadow.
    h.view->GetLayout(ViewModeMain)->m_nActivePane = PaneSagittal;
    const QImage image = h.Draw();
    const QRgb shadow = h.view->palette().color(QPalette::Dark).rgb();
    for (int i = 0; i < kMainPaneCount; ++i) {
        SCOPED_TRACE(i);
        const fw::Rect r = h.view->GetPane(ViewModeMain, i)->m_rcPane;
        // The strip's outline and, right of any caption text, its fill.
        EXPECT_EQ(image.pixel(r.left - 2, r.top - 25), Rgb(kCaptionEdgeColor));
        if (i != PaneSagittal) {  // under the 3D pane's frame, painted later
            EXPECT_EQ(image.pixel(r.right + 1, r.top - 12), Rgb(kCaptionEdgeColor));
        }
        EXPECT_EQ(image.pixel(r.right - 3, r.top - 12), Rgb(kCaptionColor));
        EXPECT_EQ(image.pixel(r.right - 3, r.top - 3), Rgb(kCaptionColor));
        // Both frame lines at R inflated by 2 and by 1, halfway down the left edge.
        const QRgb frame = i == PaneSagittal ? Rgb(kActivePaneColor) : shadow;
        const int y = (r.top + r.bottom) / 2;
        EXPECT_EQ(image.pixel(r.left - 2, y), frame);
        EXPECT_EQ(image.pixel(r.left - 1, y), frame);
        // The sagittal pane's right frame lies under the 3D pane's left one, painted later.
        if (i != PaneSagittal) {
            EXPECT_EQ(image.pixel(r.right + 1, y), frame);
            EXPECT_EQ(image.pixel(r.right, y), frame);
        }
    }
    // Somewhere in each strip's left part the caption writes black.
    const fw::Rect axial = h.view->GetPane(ViewModeMain, PaneAxial)->m_rcPane;
    bool text = false;
    // The scan covers the strip's inner rows and the first 80 columns of the axial pane, and stops
    // at the first black pixel.
    for (int y = axial.top - 24; y < axial.top - 1 && !text; ++y)
        for (int x = axial.left; x < axial.left + 80 && !text; ++x)
            text = image.pixel(x, y) == kBlack;
    EXPECT_TRUE(text);
}

TEST(ViewPaint, FourFramesOnTwoFramesLeavesTheLastTwoCellsBare)
{
    kt::ViewHarness h;
    // With annotations off, the probed image pixels carry no text.
    h.app.m_bShowAnnotations = 0;
    ASSERT_TRUE(h.Open(Gradient(2, 64, 48)));
    h.view->SetViewMode(ViewModeFourFrames);
    const QImage image = h.Draw();
    // Only two frames are open, so cells 0 and 1 get a frame and an image. Cell 0 gets the active
    // colour. Cells 2 and 3 stay black in their frame lines and their middle.
    const MCViewLayout* layout = h.view->GetLayout(ViewModeFourFrames);
    ASSERT_EQ(layout->GetPaneCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const MCViewPane& pane = *layout->GetPane(i);
        const fw::Rect& r = pane.m_rcPane;
        const fw::Rect& d = pane.m_rcDest;
        const int y = (r.top + r.bottom) / 2;
        const QRgb expectedFrame =
            i == 0 ? Rgb(kActivePaneColor) : h.view->palette().color(QPalette::Dark).rgb();
        if (i < 2) {
            EXPECT_EQ(image.pixel(r.left - 2, y), expectedFrame);
            // The gradient's column 0 holds 0 and may map to black, so the probe uses the last
            // drawn column, d.right - 1, which holds the brightest grey.
            EXPECT_NE(image.pixel(d.right - 1, (d.top + d.bottom) / 2), kBlack);
        } else {
            EXPECT_EQ(image.pixel(r.left - 2, y), kBlack);
            EXPECT_EQ(image.pixel(r.left - 1, y), kBlack);
            EXPECT_EQ(image.pixel((d.left + d.right) / 2, (d.top + d.bottom) / 2), kBlack);
        }
    }
}

TEST(ViewPaint, ImageCentredAtItsZoomWithTheWindowsMapping)
{
    kt::ViewHarness h;
    h.app.m_nZoomPolicy = ZoomPolicyNone;  // every pane at 1.0
    h.app.m_bShowAnnotations = 0;
    ASSERT_TRUE(h.Open(Gradient(2, 64, 48)));
    const MCViewPane& pane = *h.view->GetPane(ViewModeMain, PaneAxial);
    ASSERT_DOUBLE_EQ(pane.GetMinZoom(), 1.0);
    const fw::Rect& r = pane.m_rcPane;
    const fw::Rect& d = pane.m_rcDest;
    // At zoom 1.0 the destination is the image size, centred in the pane. A pane 400 wide, for
    // example, gives a left offset of (400 - 64) / 2 = 168.
    EXPECT_EQ(d.width(), 64);
    EXPECT_EQ(d.height(), 48);
    EXPECT_EQ(d.left - r.left, (r.width() - 64) / 2);
    EXPECT_EQ(d.top - r.top, (r.height() - 48) / 2);

    const QImage image = h.Draw();
    const QImage* bitmap = h.doc->m_Series.GetFrameBitmap(h.doc->GetActiveFrame());
    ASSERT_NE(bitmap, nullptr);
    // One image pixel a client pixel: each pixel is the frame picture's, the window's mapping of
    // the stored value; the last row and column are drawn and nothing beyond them.
    for (QPoint p : {QPoint(32, 24), QPoint(0, 0), QPoint(63, 47), QPoint(63, 0), QPoint(0, 47)}) {
        // The trace packs the point into one number; (63, 47) shows as 6347.
        SCOPED_TRACE(p.x() * 100 + p.y());
        EXPECT_EQ(image.pixel(d.left + p.x(), d.top + p.y()), bitmap->pixel(p))
            << std::hex << bitmap->pixel(p);
    }
    // The stored value rises with the column, and the test expects the window mapping to keep that
    // order.
    EXPECT_GT(qGray(image.pixel(d.left + 60, d.top + 24)), qGray(image.pixel(d.left + 4, d.top + 24)));
    // The column just past d.right, the row just past d.bottom, the column left of d.left and the
    // pane's corner must all stay black.
    EXPECT_EQ(image.pixel(d.right, d.top + 10), kBlack);
    EXPECT_EQ(image.pixel(d.left + 10, d.bottom), kBlack);
    EXPECT_EQ(image.pixel(d.left - 1, d.top + 10), kBlack);
    EXPECT_EQ(image.pixel(r.left + 1, r.top + 1), kBlack);
}

TEST(ViewPaint, CornerTextsSizedByTheSmallerOfPaneZeroFitAndThePanesZoom)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(1, 512, 512));
    const double fit = h.view->GetPaneFitZoom(ViewModeMain, PaneAxial);
    // The fit is about 1.64 for a 512 by 512 image in the harness view's axial pane.
    ASSERT_NEAR(fit, 1.64, 0.01);
    const uint32_t frame = h.doc->GetActiveFrame();
    const QImage* bitmap = h.doc->m_Series.GetFrameBitmap(frame);
    ASSERT_NE(bitmap, nullptr);
    // The axial pane as DrawImage paints it with texts sized at `zoom`.
    auto reference = [&](double zoom) {
        const MCViewPane& pane = *h.view->GetPane(ViewModeMain, PaneAxial);
        QImage image(h.view->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        fw::DC dc(&image);
        dc.SetClip(pane.m_rcPane);
        const fw::Rect& d = pane.m_rcDest;
        const fw::Rect& s = pane.m_rcSource;
        DrawImage(&dc.painter(), int(frame), h.doc->GetFrameHeader(frame), h.doc->GetWindowCenter(frame),
                  h.doc->GetWindowWidth(frame), d.left, d.top, d.width(), d.height(), s.left, s.top,
                  s.width(), s.height(), bitmap, true, zoom);
        return image;
    };
    struct Case {
        double paneZoom, textZoom, otherZoom;
    };
    // The texts take the smaller of the fit and the pane's zoom. For zoom 1.0 that is min(1.64,
    // 1.0) = 1.0. For zoom 3.0 it is min(1.64, 3.0) = 1.64. The other value must give a visible
    // difference.
    for (const Case& c : {Case{1.0, 1.0, fit}, Case{3.0, fit, 3.0}}) {
        SCOPED_TRACE(c.paneZoom);
        h.view->SetPaneZoom(ViewModeMain, PaneAxial, c.paneZoom, false);
        const QRect pane = h.view->GetPane(ViewModeMain, PaneAxial)->m_rcPane.toQRect();
        const QImage drawn = h.Draw();
        // Pixels are compared only inside the axial pane's rectangle.
        EXPECT_EQ(kt::ViewHarness::DifferentPixels(drawn, reference(c.textZoom), pane), 0);
        EXPECT_GT(kt::ViewHarness::DifferentPixels(drawn, reference(c.otherZoom), pane), 0);
    }
}

TEST(ViewPaint, ScreenShowsTheLayoutOrTheOverlayWorkingCopy)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    const QImage drawn = h.Draw();
    const QImage screen = h.Screen();
    const fw::Rect axial = h.view->GetPane(ViewModeMain, PaneAxial)->m_rcPane;
    // Everything but the 3D pane, which its window covers, is the layout's picture.
    const fw::Rect pane3D = h.view->GetPane(ViewModeMain, Pane3D)->m_rcPane;
    // The regions left of the 3D pane's outer frame line and below its frame match exactly.
    // Starting at pane3D.bottom + 3 clears both frame rows.
    EXPECT_EQ(kt::ViewHarness::DifferentPixels(screen, drawn, QRect(0, 0, pane3D.left - 2, h.view->height())),
              0);
    EXPECT_EQ(
        kt::ViewHarness::DifferentPixels(screen, drawn, QRect(0, pane3D.bottom + 3, h.view->width(), 100)),
        0);
    // Across the whole screen something differs, which is the 3D pane's window content.
    EXPECT_GT(kt::ViewHarness::DifferentPixels(screen, drawn), 0);

    // Once an overlay working copy exists, the screen shows it instead of the layout. The probe
    // point lies in the axial caption strip, which would otherwise show the caption.
    h.view->m_pOverlayWork = std::make_unique<QImage>(h.view->size(), QImage::Format_RGB32);
    h.view->m_pOverlayWork->fill(QColor(10, 200, 30));
    const QImage work = h.Screen();
    EXPECT_EQ(work.pixel(axial.left + 300, axial.top - 5), qRgb(10, 200, 30));
    // Ending the overlay DCs releases both the working copy and the back copy.
    h.view->EndOverlayDCs();
    EXPECT_EQ(h.view->GetOverlayWork(), nullptr);
    EXPECT_EQ(h.view->GetOverlayBack(), nullptr);
}

TEST(ViewPaint, PaintsAreCountedAndUpdatesCoalesce)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    // Flushing first settles any paints left from opening, so the baseline counts them.
    h.Flush();
    int before = h.Paints();
    // Two invalidations before one flush must coalesce into a single paint, while Repaint paints
    // once immediately.
    h.view->InvalidateView();
    h.view->InvalidateView();
    h.Flush();
    EXPECT_EQ(h.Paints(), before + 1);
    before = h.Paints();
    h.Repaint();
    EXPECT_EQ(h.Paints(), before + 1);
}

}  // namespace
