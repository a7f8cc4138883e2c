// The phantom's curve pages printed through the application's own print path, once through a real
// CUPS queue and once on the PDF printer of a system without queues. scripts/cups_print_check starts
// a CUPS server of its own with a cups-pdf queue as the default printer, then runs these tests with
// the queue's name (KELVANE_CUPS_QUEUE), the folder cups-pdf writes into (KELVANE_CUPS_OUT) and the
// phantom series (KELVANE_PHANTOM). Without them the tests are skipped; with them, anything
// missing fails.
//
// The phantom opens as the application opens files, a panoramic curve follows its dental arch with
// paraxials across it, and the print preview's "Print" prints on the application's printer. The PDF
// must have the pages of the layout, and every paraxial picture on the first paraxial page must
// measure its true size within half a millimetre.

#include "dicom/dicom_dir.h"
#include "dicom/file_names.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "imaging/controls/app_helpers.h"
#include "print/print_preview.h"
#include "print/support/fake_printers.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "volume/curve_geometry.h"
#include "volume/options_scope.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(60000);
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    int code = 0;
    const QString info = run(QStringLiteral("pdfinfo"), {pdf}, &code);
    if (code != 0)
        return -1;
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The PDF of the job, once CUPS has no job left for the queue and the file reads whole.
QString waitForPdf(const QString& folder, const QString& queue)
{
    QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        const bool pending =
            !run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).trimmed().isEmpty();
        const QFileInfoList pdfs =
            QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
        if (!pending && !pdfs.isEmpty() && pdfPages(pdfs.first().filePath()) > 0)
            return pdfs.first().filePath();
        QThread::msleep(250);
    }
    return QString();
}

// The bounding boxes of the dark regions of a page (connected, grey below 64) larger than minSide
// pixels each way. A paraxial picture is such a region: its left and bottom strips are black from
// edge to edge.
std::vector<QRect> darkRegions(const QImage& page, int minSide)
{
    const int w = page.width(), h = page.height();
    std::vector<unsigned char> seen(size_t(w) * size_t(h), 0);
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 64; };
    std::vector<QRect> out;
    std::vector<QPoint> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || !dark(x, y))
                continue;
            QRect box(x, y, 1, 1);
            stack.assign(1, QPoint(x, y));
            seen[size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box = box.united(QRect(p, QSize(1, 1)));
                const QPoint next[] = {
                    {p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}};
                for (const QPoint& q : next) {
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h ||
                        seen[size_t(q.y()) * w + q.x()] || !dark(q.x(), q.y()))
                        continue;
                    seen[size_t(q.y()) * w + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            if (box.width() >= minSide && box.height() >= minSide)
                out.push_back(box);
        }
    }
    return out;
}

// The phantom opened, a curve along its arch with paraxials, the print preview on it, and the checks
// of a PDF of its pages.
class PhantomPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        phantom = qEnvironmentVariable("KELVANE_PHANTOM");
        fw::resetHooks();
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return int(fw::IdOk);
        };
        SetAppState(&app);
    }
    void TearDown() override
    {
        SetAppState(nullptr);
        fw::resetHooks();
    }

    void Open()
    {
        ASSERT_TRUE(QFileInfo(phantom).isDir()) << "KELVANE_PHANTOM: " << phantom.toStdString();
        // Filed as the application files the files of a folder.
        const QString folder = QDir(phantom).absolutePath() + u'/';
        CFileNames scanned, names;
        scanned.ScanFolder(folder, true);
        for (size_t i = 0; i < scanned.size(); ++i)
            names.AddUnique(folder + *scanned[i]);
        tree.AddFiles(names, QString());
        ASSERT_FALSE(tree.m_Patients.empty());
        doc.OpenSeries(tree, 0, 0, 0);
        ASSERT_GT(doc.GetFrameCount(), 1);
        doc.SetActiveFrameNoSync(doc.GetFrameCount() / 2);  // a slice through the teeth on page 1

        // A curve along the arch (a parabola 92 mm wide, its front 57 mm ahead of its ends), with
        // a paraxial every 8 path pixels.
        const int width = doc.GetImageWidth(), height = doc.GetImageHeight();
        ASSERT_TRUE(doc.GetPixelSpacing(&rowSpacing, &columnSpacing));
        auto at = [&](double xMm, double yMm) {
            return MCPoint{int(xMm / columnSpacing + (width - 1) / 2.0 + 0.5),
                           int(yMm / rowSpacing + (height - 1) / 2.0 + 0.5)};
        };
        auto arch = [](double x) { return -45.0 + 57.0 / (46.0 * 46.0) * x * x; };
        MCCurve curve;
        ASSERT_TRUE(curve.Start(at(-46, arch(-46)), at(-30, arch(-30))));
        for (double x : {-12.0, 12.0, 30.0, 46.0})
            ASSERT_TRUE(curve.AddPoint(at(x, arch(x))));
        for (int k = 0; k < curve.GetSegmentCount(); ++k)
            curve.GenerateParaxials(curve.GetSegment(k), width, height, 8, 25);
        ASSERT_TRUE(doc.m_Series.m_Curves.AddCopy(&curve));
        ASSERT_GE(doc.GetParaxialCount(), 12);
    }

    // "Print" in the print preview, on the application's printer.
    void Print()
    {
        dlg = std::make_unique<MCDlgPrintPreview>(&doc);
        dlg->initialize();
        ASSERT_FALSE(dlg->ended());
        dlg->clickButton(MCDlgPrintPreview::IDC_PRINT);
        EXPECT_TRUE(messages.empty());
        ASSERT_GE(dlg->m_pPrintView->m_nPageCount, 2);
        ASSERT_FALSE(dlg->m_pPrintView->m_ParaxialPictures.empty());
    }

    // The pages of the layout, on A4, and every paraxial picture of the first paraxial page at its
    // true size within half a millimetre: (bitmap width / 2) x column spacing wide and
    // (bitmap height / 2) x row spacing high.
    void CheckPdf(const QString& pdf)
    {
        const MCPrintView& view = *dlg->m_pPrintView;
        EXPECT_EQ(pdfPages(pdf), view.m_nPageCount);
        QTemporaryDir pictures;
        ASSERT_TRUE(pictures.isValid());
        const QString prefix = pictures.filePath(QStringLiteral("page"));
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("2"),
             QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"), pdf, prefix});
        const QFileInfoList rendered = QDir(pictures.path()).entryInfoList({QStringLiteral("page-*.png")});
        ASSERT_EQ(rendered.size(), 1);
        const QImage page = QImage(rendered.first().filePath()).convertToFormat(QImage::Format_RGB32);
        const double pxPerMm = 300 / 25.4;
        EXPECT_NEAR(page.width() / pxPerMm, 210, 1);
        EXPECT_NEAR(page.height() / pxPerMm, 297, 1);
        const PrintPicture& first = view.m_ParaxialPictures.front();
        const double wantW = (first.width() / 2) * columnSpacing, wantH = (first.height() / 2) * rowSpacing;
        const std::vector<QRect> regions = darkRegions(page, int(10 * pxPerMm));
        EXPECT_EQ(regions.size(), view.paraxialIndicesForPage(1).size());
        for (const QRect& r : regions) {
            EXPECT_NEAR(r.width() / pxPerMm, wantW, 0.5) << r.x() << "," << r.y();
            EXPECT_NEAR(r.height() / pxPerMm, wantH, 0.5) << r.x() << "," << r.y();
        }
        if (const QByteArray keep = qgetenv("KELVANE_PRINT_KEEP"); !keep.isEmpty())
            QFile::copy(pdf, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(pdf).fileName()));
    }

    QString phantom;
    OptionsScope options;
    MCAppState app;
    CDicomDir tree;
    CKelvaneDoc doc;
    double rowSpacing = 0, columnSpacing = 0;
    std::unique_ptr<MCDlgPrintPreview> dlg;
    std::vector<QString> messages;
};

TEST_F(PhantomPrint, ThroughTheCupsQueue)
{
    const QString queue = qEnvironmentVariable("KELVANE_CUPS_QUEUE");
    if (queue.isEmpty())
        GTEST_SKIP() << "no CUPS queue named; scripts/cups_print_check runs this test with one";
    const QString out = qEnvironmentVariable("KELVANE_CUPS_OUT");
    ASSERT_TRUE(QFileInfo(out).isDir()) << "KELVANE_CUPS_OUT: " << out.toStdString();
    ASSERT_NO_FATAL_FAILURE(Open());
    // The queue is the system's default, so it is the application's printer.
    ASSERT_EQ(GetDefaultPrinterName(), queue);
    ASSERT_NO_FATAL_FAILURE(Print());
    const QString pdf = waitForPdf(out, queue);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue in " << out.toStdString();
    CheckPdf(pdf);
}

// The same pages where the system has no queue: the PDF printer, into the file chosen.
TEST_F(PhantomPrint, ThroughThePdfPrinterWithoutAQueue)
{
    if (phantom.isEmpty())
        GTEST_SKIP() << "no phantom named; scripts/cups_print_check runs this test with one";
    printtest::FakePrinterBackend noQueue;
    printtest::ScopedPrinterBackend scope(&noQueue);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QString proposed;
    fw::hooks().file = [&](fw::FileChoice& choice) {
        proposed = choice.fileName;
        return QStringList{out.filePath(choice.fileName)};
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(GetDefaultPrinterName(), QStringLiteral("Print to File (PDF)"));
    ASSERT_NO_FATAL_FAILURE(Print());
    EXPECT_EQ(proposed, QStringLiteral("PHANTOM^DENTAL.pdf"));
    CheckPdf(out.filePath(proposed));
}

}  // namespace
