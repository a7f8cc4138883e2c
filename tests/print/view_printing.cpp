// The main view's print commands once printing is installed: Print Preview runs the dialog over the
// view's pictures, Print prints every page after the print dialog, the print preparation is the
// print dialog on the application's printer.

#include "framework/commands.h"
#include "framework/hooks.h"
#include "imaging/bitmap.h"
#include "imaging/controls/app_helpers.h"
#include "print/print_preview.h"
#include "print/printer_metrics.h"
#include "print/support/fake_printers.h"
#include "print/view_printing.h"
#include "views/support/view_harness.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using printtest::FakePrinterBackend;
using printtest::FakePrinterSpec;
using printtest::ScopedPrinterBackend;

namespace {

// The one printer of these tests, the PDF printer, writing into a folder of its own.
struct PdfPrinter {
    QTemporaryDir dir;
    FakePrinterBackend backend{
        {FakePrinterSpec(QStringLiteral("Pdf"), 150)}, QStringLiteral("Pdf"), dir.path()};
    ScopedPrinterBackend scope{&backend};
};

std::unique_ptr<MCBitmap> solidBitmap(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 0, 0));
    return std::make_unique<MCBitmap>(&img);
}

TEST(ViewPrinting, CommandsReachThePreviewAndThePrinter)
{
    kt::ViewHarness h;
    PdfPrinter pdf;
    ASSERT_TRUE(pdf.dir.isValid());
    FakePrinterBackend& backend = pdf.backend;
    h.wnd3d.picture = QImage(32, 32, QImage::Format_RGB32);
    h.wnd3d.picture.fill(qRgb(0, 0, 200));
    ASSERT_TRUE(h.OpenStack(6));
    SetCurvePrintPictures({[](CKelvaneDoc&) { return solidBitmap(200, 50); },
                           [](CKelvaneDoc&) {
                               std::vector<std::unique_ptr<MCBitmap>> out;
                               out.push_back(solidBitmap(20, 40));
                               return out;
                           }});
    InstallViewPrinting();

    int dialogs = 0;
    bool had3D = false;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        ++dialogs;
        auto* preview = dynamic_cast<MCDlgPrintPreview*>(&d);
        had3D = preview && preview->m_pPrintView && !preview->m_pPrintView->m_3DPicture.isNull();
        return fw::IdOk;
    };
    h.view->OnFilePrintPreview();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(had3D);
    EXPECT_FALSE(h.wnd3d.savedPaths.isEmpty());

    int printDialogs = 0;
    fw::hooks().print = [&](QPrinter&) {
        ++printDialogs;
        return true;
    };
    h.view->OnFilePrint();
    EXPECT_EQ(printDialogs, 1);
    ASSERT_FALSE(backend.files.isEmpty());
    EXPECT_TRUE(QFile::exists(backend.files.last()));

    // The preparation is the print dialog on the application's printer; cancelled, it declines.
    fw::hooks().print = [&](QPrinter&) {
        ++printDialogs;
        return false;
    };
    EXPECT_FALSE(h.view->OnPreparePrinting());
    EXPECT_EQ(printDialogs, 2);
    EXPECT_TRUE(h.messages.empty());

    SetViewPrinting({});
    SetCurvePrintPictures({});
}

// The series is shown from its last file, which cannot be decoded: that frame is black. Standing on
// it Print and Print Preview are off, as a menu or Ctrl+P reaches them through the router, while
// zoom stays on; a print that gets there anyway (the preview dialog's "Print", the direct print)
// prints no page and says why. Back on a frame with a picture both print.
TEST(ViewPrinting, NoReportIsPrintedFromAFrameWithoutAPicture)
{
    kt::ViewHarness h;
    PdfPrinter pdf;
    ASSERT_TRUE(pdf.dir.isValid());
    FakePrinterBackend& backend = pdf.backend;
    std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(4, 64, 48);
    slices.back().transferSyntax = "1.2.840.10008.1.2.4.80";
    slices.back().fragment = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(h.Open(slices));
    ASSERT_EQ(h.messages.size(), 1u);  // the frame that cannot be displayed
    h.messages.clear();
    SetCurvePrintPictures({[](CKelvaneDoc&) { return solidBitmap(200, 50); }, {}});
    InstallViewPrinting();
    int dialogs = 0, printDialogs = 0;
    fw::hooks().dialog = [&](fw::Dialog&) {
        ++dialogs;
        return fw::IdOk;
    };
    fw::hooks().print = [&](QPrinter&) {
        ++printDialogs;
        return true;
    };
    fw::CommandRouter::get().setRoute([&h] { return std::vector<fw::CmdTarget*>{h.view}; });
    auto& router = fw::CommandRouter::get();
    auto printed = [&] {
        int n = 0;
        for (const QString& file : backend.files)
            n += QFile::exists(file);
        return n;
    };

    h.Wheel(h.PaneCentre(PaneAxial), 120);
    ASSERT_EQ(h.doc->GetCurrentFrame(), 0);
    ASSERT_EQ(h.doc->GetActiveImage(), nullptr);
    EXPECT_TRUE(router.query(kCmdZoomIn).enabled);
    for (int id : {kCmdFilePrint, kCmdFilePrintPreview}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(router.query(id).enabled);
        EXPECT_FALSE(router.execute(id));
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(printDialogs, 0);

    // The preview dialog's "Print" and the direct print on that frame.
    {
        MCDlgPrintPreview dlg(h.doc.get());
        dlg.initialize();
        ASSERT_FALSE(dlg.ended());
        dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
    }
    MCDlgPrintPreview::PrintDirect(h.doc.get(), nullptr, PicturesOfView(h.view));
    EXPECT_EQ(printed(), 0);
    EXPECT_EQ(printDialogs, 0);
    ASSERT_EQ(h.messages.size(), 2u);
    for (const QString& said : h.messages)
        EXPECT_EQ(said.toStdString(), kReportWithoutPicture);

    // On a frame with a picture both commands are on again, and Print prints.
    h.Wheel(h.PaneCentre(PaneAxial), -120);
    ASSERT_EQ(h.doc->GetCurrentFrame(), 1);
    EXPECT_TRUE(router.query(kCmdFilePrintPreview).enabled);
    EXPECT_TRUE(router.execute(kCmdFilePrintPreview));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(router.query(kCmdFilePrint).enabled);
    EXPECT_TRUE(router.execute(kCmdFilePrint));
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(printed(), 1);
    EXPECT_EQ(h.messages.size(), 2u);

    router.clear();
    SetViewPrinting({});
    SetCurvePrintPictures({});
}

// Where the marker lies across a printed picture of the orthogonal row, as fractions of the
// picture's width: the marker's grey run in a row, and the picture around it (dark pixels on white
// paper).
struct Span {
    double first = -1, end = -1;
};
Span MarkerSpan(const QImage& page, int y, int from, int to)
{
    auto dark = [&](int x) {
        const QRgb p = page.pixel(x, y);
        return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) < 170;
    };
    int m0 = -1, m1 = -1;
    for (int x = from; x < to; ++x)
        if (kt::MarkerPhantom::IsMarker(page.pixel(x, y))) {
            if (m0 < 0)
                m0 = x;
            m1 = x;
        }
    if (m0 < 0)
        return {};
    int left = m0, right = m1;
    while (left > from && dark(left - 1))
        --left;
    while (right + 1 < to && dark(right + 1))
        ++right;
    const double width = right - left + 1;
    return {(m0 - left) / width, (m1 + 1 - left) / width};
}

TEST(ViewPrinting, OrthogonalRowShowsTheSagittalCutFrontToBackAndTheCoronalSideToSide)
{
    using kt::MarkerPhantom;
    kt::ViewHarness h;
    PdfPrinter pdf;
    ASSERT_TRUE(pdf.dir.isValid());
    ASSERT_TRUE(h.Open(MarkerPhantom::Slices(24)));
    // The cross on the marker: 48 pixels from the patient's right, 8 from the front.
    h.doc->m_Series.SetOrthoMpr(48, 8, 0, 0, 0, false);
    h.view->UpdatePaneImageSizes();
    SetCurvePrintPictures({[](CKelvaneDoc&) { return solidBitmap(200, 50); }, {}});
    InstallViewPrinting();

    QImage page;
    fw::Rect R;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        auto* preview = dynamic_cast<MCDlgPrintPreview*>(&d);
        if (!preview || !preview->m_pPrintView)
            return fw::IdCancel;
        MCPrintView& view = *preview->m_pPrintView;
        view.m_bPrintSagittalCoronal = 1;
        view.m_bPrint3D = 0;
        view.m_nCurrentPage = 0;
        page = QImage(1200, 1700, QImage::Format_RGB32);
        page.fill(qRgb(128, 128, 128));
        const DeviceMetrics m = MetricsOfDevice(page);
        view.m_Client = m;
        R = view.MapPage(m).R;
        fw::DC dc(&page);
        view.OnDraw(dc, m);
        return fw::IdOk;
    };
    h.view->OnFilePrintPreview();
    ASSERT_FALSE(page.isNull());
    SetViewPrinting({});
    SetCurvePrintPictures({});

    // The sagittal picture is on the right of the row (nothing else is drawn there without the 3D
    // picture); the coronal one on the left, level with it, below the axial picture.
    const int mid = (R.left + R.right) / 2;
    int top = -1, bottom = -1;
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = mid; x < R.right; ++x)
            if (MarkerPhantom::IsMarker(page.pixel(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    const int y = (top + bottom) / 2;
    const Span sagittal = MarkerSpan(page, y, mid, R.right);
    const Span coronal = MarkerSpan(page, y, R.left, mid);
    // Front to back: rows 4 to 12 of 48; side to side: columns 40 to 56 of 64.
    EXPECT_NEAR(sagittal.first, double(MarkerPhantom::kFront) / MarkerPhantom::kRows, 0.03);
    EXPECT_NEAR(sagittal.end, double(MarkerPhantom::kBack) / MarkerPhantom::kRows, 0.03);
    EXPECT_NEAR(coronal.first, double(MarkerPhantom::kLeft) / MarkerPhantom::kColumns, 0.03);
    EXPECT_NEAR(coronal.end, double(MarkerPhantom::kRight) / MarkerPhantom::kColumns, 0.03);
}

}  // namespace
