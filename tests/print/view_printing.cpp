// The main view's print commands once printing is installed: Print Preview runs the dialog over the
// view's pictures, Print prints every page after the print dialog, the print preparation is the
// print dialog on the application's printer.

#include "framework/hooks.h"
#include "imaging/bitmap.h"
#include "imaging/controls/app_helpers.h"
#include "print/print_preview.h"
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

std::unique_ptr<MCBitmap> solidBitmap(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 0, 0));
    return std::make_unique<MCBitmap>(&img);
}

TEST(ViewPrinting, CommandsReachThePreviewAndThePrinter)
{
    kt::ViewHarness h;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("Pdf"), 150)}, QStringLiteral("Pdf"),
                               dir.path());
    ScopedPrinterBackend scope(&backend);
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

}  // namespace
