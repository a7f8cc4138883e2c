// The print view over a loaded series and the print preview dialog, offscreen: pictures taken from
// the document and the main view, the settings stored at each change, page navigation, the missing
// printer, and the two ways of printing into PDF files read back with poppler.

#include "dicom/dicom_dir.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "imaging/bitmap.h"
#include "imaging/controls/app_helpers.h"
#include "print/print_preview.h"
#include "print/printer_list.h"
#include "print/support/fake_printers.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/support/doc_series.h"
#include "volume/curve_geometry.h"
#include "volume/options_scope.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using printtest::FakePrinterBackend;
using printtest::FakePrinterSpec;
using printtest::ScopedPrinterBackend;

namespace {

std::unique_ptr<MCBitmap> solidBitmap(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return std::make_unique<MCBitmap>(&img);
}

int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The pages of a PDF as pictures at a resolution, in page order.
std::vector<QImage> renderPdf(const QString& pdf, const QString& prefix, int dpi)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-aa"), QStringLiteral("no"),
             QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), pdf, prefix});
    std::vector<QImage> pages;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return pages;
    const QDir dir = QFileInfo(prefix).dir();
    for (const QString& name :
         dir.entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// Where each of some colours lies on a page: the bounding box of its pixels, null where it is not.
std::vector<QRect> boxesOf(const QImage& page, const std::vector<QRgb>& colours)
{
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    std::vector<QRect> boxes(colours.size());
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            for (size_t i = 0; i < colours.size(); ++i)
                if (near(row[x], colours[i]))
                    boxes[i] = boxes[i].united(QRect(x, y, 1, 1));
    }
    return boxes;
}

// What a preview shows: its pages as laid out, the page shown with its label, and its picture on
// screen.
struct PreviewShown {
    int pages, page, rows, columns, cellWidth, cellHeight;
    QString label;
    QImage picture;
    bool operator==(const PreviewShown&) const = default;
};
PreviewShown ShownBy(MCDlgPrintPreview& dlg)
{
    const MCPrintView& view = *dlg.m_pPrintView;
    return {view.m_nPageCount,
            view.m_nCurrentPage,
            view.m_nRows,
            view.m_nColumns,
            view.m_nCellWidth,
            view.m_nCellHeight,
            dlg.m_pPageLabel->text(),
            dlg.m_pPreview->grab().toImage()};
}

class PrintPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::resetHooks();
        fw::hooks().messageBox = [this](const QString& text, fw::Icon icon, int) {
            messages.push_back(text);
            icons.push_back(icon);
            return 1;
        };
        fw::hooks().print = [this](QPrinter&) {
            ++printDialogs;
            return true;
        };
        SetAppState(&app);
        ASSERT_TRUE(dir.isValid());
        backend.dir = dir.path();
        // 9 paraxials of 20 x 40 pixels (doubled: 40 x 80) at 0.5 mm: 10 x 20 mm cells.
        SetCurvePrintPictures({[this](CKelvaneDoc&) {
                                   ++curveRenders;
                                   return solidBitmap(400, 100, qRgb(200, 0, 200));
                               },
                               [this](CKelvaneDoc&) {
                                   std::vector<std::unique_ptr<MCBitmap>> out;
                                   for (int i = 0; i < paraxials; ++i)
                                       out.push_back(solidBitmap(40, 80, qRgb(255, 0, 0)));
                                   return out;
                               }});
    }
    void TearDown() override
    {
        SetCurvePrintPictures({});
        SetAppState(nullptr);
        fw::resetHooks();
    }
    bool Open()
    {
        if (!writer.WriteStack(tree, 4))
            return false;
        doc.OpenSeries(tree, 0, 0, 0);
        return doc.GetFrameCount() == 4;
    }
    MCViewPictures viewPictures()
    {
        MCViewPictures v;
        v.capture3D = [] { return std::unique_ptr<MCBitmap>(); };  // no 3D window
        v.coronal = [] { return solidBitmap(64, 40, qRgb(0, 0, 255)); };
        v.sagittal = [] { return solidBitmap(48, 40, qRgb(0, 255, 0)); };
        return v;
    }

    OptionsScope options;  // the application, and settings in a temporary file
    MCAppState app;
    QTemporaryDir dir;
    FakePrinterBackend backend{{FakePrinterSpec(QStringLiteral("Pdf"), 300)}, QStringLiteral("Pdf")};
    ScopedPrinterBackend scope{&backend};
    kt::DocSeriesWriter writer;
    CDicomDir tree;
    CKelvaneDoc doc;
    int paraxials = 9;
    int curveRenders = 0;
    int printDialogs = 0;
    std::vector<QString> messages;
    std::vector<fw::Icon> icons;
};

TEST_F(PrintPreview, ViewTakesItsPicturesFromTheDocumentAndTheMainView)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(GetDefaultPrinterName(), QStringLiteral("Pdf"));
    MCPrintView view(&doc);
    view.m_Client.horzRes = 400;
    view.m_Client.vertRes = 560;
    view.ApplySettings(MCPrintSettings::Load());
    view.m_ViewPictures = viewPictures();
    int repaints = 0;
    view.m_Invalidate = [&] { ++repaints; };
    view.Recalc();
    EXPECT_EQ(repaints, 1);
    // The frame at twice its size, the reslices as given, no 3D window, the curve's pictures.
    EXPECT_EQ(view.m_AxialPicture.image.size(), QSize(128, 96));
    EXPECT_TRUE(view.m_3DPicture.isNull());
    EXPECT_EQ(view.m_CoronalPicture.image.size(), QSize(64, 40));
    EXPECT_EQ(view.m_PanoramicPicture.image.size(), QSize(400, 100));
    EXPECT_EQ(view.m_ParaxialPictures.size(), 9u);
    EXPECT_TRUE(view.m_Patient.present);
    EXPECT_EQ(view.m_Patient.name, QStringLiteral("DOE^JOHN"));
    EXPECT_DOUBLE_EQ(view.m_dColumnSpacing, 0.5);
    // Cells of the paraxials' true size at the printer's 300 dpi: rnd(300 x 20 x 0.5 / 25.4).
    EXPECT_EQ(view.m_nCellWidth, 118);
    EXPECT_EQ(view.m_nCellHeight, 236);
    EXPECT_GE(view.m_nPageCount, 2);

    // Without the curve's pictures the layout fails with one page; the frame picture stays.
    SetCurvePrintPictures({});
    view.Recalc();
    EXPECT_EQ(view.m_nPageCount, 1);
    EXPECT_FALSE(view.m_AxialPicture.isNull());
    EXPECT_TRUE(view.m_PanoramicPicture.isNull());
    EXPECT_TRUE(view.m_ParaxialPictures.empty());

    // Without a document nothing is laid out or drawn but the outline.
    view.SetDocument(nullptr);
    view.Recalc();
    EXPECT_EQ(view.m_nPageCount, 1);
    EXPECT_TRUE(view.m_AxialPicture.isNull());
    QImage canvas(400, 560, QImage::Format_RGB32);
    canvas.fill(qRgb(1, 2, 3));
    {
        fw::DC dc(&canvas);
        view.OnDraw(dc, view.m_Client);
    }
    EXPECT_EQ(canvas.pixel(200, 280), qRgb(255, 255, 255));
}

TEST_F(PrintPreview, ViewTakesTheCurvePicturesOfTheDocument)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(GetDefaultPrinterName(), QStringLiteral("Pdf"));
    SetCurvePrintPictures({});
    MCPrintView view(&doc);
    view.m_Client.horzRes = 400;
    view.m_Client.vertRes = 560;
    view.ApplySettings(MCPrintSettings::Load());
    view.Recalc();
    EXPECT_TRUE(view.m_PanoramicPicture.isNull());  // no curve yet
    EXPECT_EQ(view.m_nPageCount, 1);

    MCCurve curve;
    ASSERT_TRUE(curve.Start({0, 24}, {63, 24}));
    ASSERT_TRUE(curve.m_Paraxials.AddLine({20, 14}, {20, 33}));
    ASSERT_TRUE(curve.m_Paraxials.AddLine({40, 14}, {40, 33}));
    ASSERT_TRUE(doc.m_Series.m_Curves.AddCopy(&curve));
    view.Recalc();
    ASSERT_FALSE(view.m_PanoramicPicture.isNull());
    EXPECT_EQ(view.m_PanoramicPicture.width() % 2, 0);  // at twice its size
    ASSERT_EQ(view.m_ParaxialPictures.size(), 2u);
    EXPECT_FALSE(view.m_ParaxialPictures[0].isNull());
    EXPECT_GE(view.m_nColumns, 1);
}

// Without a known pixel spacing (none, or one of its two values 0), or without a known distance
// between the slices, a paraxial has no size on paper, and at 1 mm a pixel the phantom's would be
// larger than the page: each is printed whole in its own cell of the 6 x 6 grid, keeping its shape,
// below the header, on a paraxial page as in the layout page's band.
TEST_F(PrintPreview, ParaxialsFitTheirCellsWithoutAPixelSpacing)
{
    // Eight paraxials of 300 x 450 pixels, doubled for print, each in a colour of its own.
    const int count = 8;
    auto colour = [](int i) { return qRgb(255, 20 + 20 * i, 0); };
    SetCurvePrintPictures({[](CKelvaneDoc&) { return solidBitmap(400, 100, qRgb(200, 0, 200)); },
                           [&](CKelvaneDoc&) {
                               std::vector<std::unique_ptr<MCBitmap>> out;
                               for (int i = 0; i < count; ++i)
                                   out.push_back(solidBitmap(600, 900, colour(i)));
                               return out;
                           }});
    const QRgb clinic = qRgb(196, 255, 255), patient = qRgb(255, 255, 164), grid = qRgb(0, 128, 255);
    struct Case {
        const char* spacing;  // null: no Pixel Spacing
        int orthogonalRow;
        bool slicesApart = true;  // false: every slice at one location, no thickness
    };
    for (const Case& c : {Case{nullptr, 1}, Case{"0.5\\0", 0}, Case{"0.5\\0.5", 1, false}}) {
        SCOPED_TRACE(c.spacing ? c.spacing : "none");
        SCOPED_TRACE(c.slicesApart ? "slices apart" : "slices at no known distance");
        std::vector<kt::DocSlice> slices(4);
        for (int i = 0; i < 4; ++i) {
            slices[size_t(i)].sliceLocation = c.slicesApart ? std::to_string(i) + ".0" : "5.0";
            slices[size_t(i)].pixelSpacing =
                c.spacing ? std::optional<std::string>(c.spacing) : std::optional<std::string>();
        }
        kt::DocSeriesWriter files;
        CDicomDir series;
        ASSERT_TRUE(files.Write(series, slices));
        CKelvaneDoc opened;
        opened.OpenSeries(series, 0, 0, 0);
        ASSERT_EQ(opened.GetFrameCount(), 4);
        fw::Profile::writeInt(QStringLiteral("Print Layout"), QStringLiteral("Print Sagittal Coronal"),
                              c.orthogonalRow);

        MCDlgPrintPreview::PrintDirect(&opened, nullptr);
        ASSERT_TRUE(messages.empty());
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        const std::vector<QImage> pages =
            renderPdf(backend.files.last(), out.filePath(QStringLiteral("page")), 150);
        // The first row goes onto page 1 without the orthogonal row; the rest fills page 2.
        ASSERT_EQ(pages.size(), 2u);

        std::vector<QRgb> colours = {clinic, patient, grid};
        for (int i = 0; i < count; ++i)
            colours.push_back(colour(i));
        std::vector<std::vector<QRect>> boxes;
        for (const QImage& page : pages)
            boxes.push_back(boxesOf(page, colours));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const bool inBand = !c.orthogonalRow && i < 6;
            const size_t onPage = inBand ? 0 : 1;
            const std::vector<QRect>& b = boxes[onPage];
            if (b[size_t(3 + i)].isNull()) {
                ADD_FAILURE() << "paraxial " << i << " is not on its page";
                continue;
            }
            EXPECT_TRUE(boxes[1 - onPage][size_t(3 + i)].isNull());
            const QRect picture = b[size_t(3 + i)];
            // The grid's frame bounds the band or the grid: six equal columns, one row or six.
            const QRect frame = b[2];
            const int slot = inBand || c.orthogonalRow ? i : i - 6;
            const int rows = inBand ? 1 : 6;
            const double cw = frame.width() / 6.0, ch = frame.height() / double(rows);
            const QRect cell(int(frame.left() + (slot % 6) * cw), int(frame.top() + (slot / 6) * ch), int(cw),
                             int(ch));
            EXPECT_TRUE(cell.adjusted(-1, -1, 1, 1).contains(picture))
                << "cell " << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height()
                << ", picture " << picture.x() << "," << picture.y() << " " << picture.width() << "x"
                << picture.height();
            EXPECT_GT(picture.top(), b[0].united(b[1]).bottom());
            // Its shape is kept, and it fills its cell one way.
            EXPECT_NEAR(double(picture.width()) / picture.height(), 600.0 / 900.0, 0.02);
            EXPECT_GT(std::max(picture.width() / cw, picture.height() / ch), 0.9);
        }
    }
}

TEST_F(PrintPreview, DialogStoresEachChangeAndFollowsIt)
{
    ASSERT_TRUE(Open());
    MCDlgPrintPreview dlg(&doc);
    dlg.m_ViewPictures = viewPictures();
    dlg.initialize();
    dlg.show();
    ASSERT_FALSE(dlg.ended());
    ASSERT_NE(dlg.m_pPrintView, nullptr);
    EXPECT_EQ(dlg.m_pPreview->backgroundRole(), QPalette::Dark);

    // Nothing stored: the sample header and every option on.
    EXPECT_FALSE(dlg.GetDlgItemText(MCDlgPrintPreview::IDC_COMPANY).isEmpty());
    for (int id : {MCDlgPrintPreview::IDC_PRINT_3D, MCDlgPrintPreview::IDC_PRINT_SAGITTAL_CORONAL,
                   MCDlgPrintPreview::IDC_PRINT_PARAXIALS})
        EXPECT_EQ(dlg.IsDlgButtonChecked(id), 1) << id;
    EXPECT_FALSE(fw::Profile::contains(QStringLiteral("Info"), QStringLiteral("Company")));

    auto* bar = dlg.findChild<QToolBar*>(QStringLiteral("Standard"));
    ASSERT_NE(bar, nullptr);
    const int pages = dlg.m_pPrintView->m_nPageCount;
    ASSERT_GE(pages, 2);
    EXPECT_EQ(dlg.m_pPageLabel->text(), QStringLiteral("1/%1").arg(pages));
    QAction* first = dlg.toolAction(MCDlgPrintPreview::ID_FIRST_PAGE);
    QAction* previous = dlg.toolAction(MCDlgPrintPreview::ID_PREVIOUS_PAGE);
    QAction* next = dlg.toolAction(MCDlgPrintPreview::ID_NEXT_PAGE);
    QAction* last = dlg.toolAction(MCDlgPrintPreview::ID_LAST_PAGE);
    ASSERT_TRUE(first && previous && next && last);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    last->trigger();
    EXPECT_EQ(dlg.m_pPageLabel->text(), QStringLiteral("%1/%1").arg(pages));
    if (const QByteArray out = qgetenv("KELVANE_SCREENSHOT_DIR"); !out.isEmpty())
        dlg.grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("print_preview_last.png")));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    previous->trigger();
    EXPECT_EQ(dlg.m_pPrintView->m_nCurrentPage, pages - 2);

    // Each keystroke is stored at once and shows page 1 again.
    auto* company = dlg.item<QLineEdit>(MCDlgPrintPreview::IDC_COMPANY);
    ASSERT_NE(company, nullptr);
    company->clear();
    std::vector<QString> stored;
    const int rendersBefore = curveRenders;
    for (QChar c : QStringLiteral("ab")) {
        QTest::keyClick(company, c.toLatin1());
        stored.push_back(
            fw::Profile::getString(QStringLiteral("Info"), QStringLiteral("Company"), QStringLiteral("?")));
    }
    EXPECT_EQ(stored, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab")}));
    EXPECT_GT(curveRenders, rendersBefore + 1);  // every rebuild renders again
    EXPECT_EQ(dlg.m_pPrintView->m_strCompany, QStringLiteral("ab"));
    EXPECT_EQ(dlg.m_pPageLabel->text(), QStringLiteral("1/%1").arg(pages));

    // Paraxials off: one page, all four buttons off, and the option stored.
    dlg.item<QCheckBox>(MCDlgPrintPreview::IDC_PRINT_PARAXIALS)->click();
    EXPECT_EQ(
        fw::Profile::getInt(QStringLiteral("Print Layout"), QStringLiteral("Print Paraxial Images"), -1), 0);
    EXPECT_EQ(dlg.m_pPageLabel->text(), QStringLiteral("1/1"));
    for (QAction* a : {first, previous, next, last})
        EXPECT_FALSE(a->isEnabled());

    // What the user sees (KELVANE_SCREENSHOT_DIR keeps a copy): the page white on the dark
    // background, the clinic box at its top left.
    dlg.item<QCheckBox>(MCDlgPrintPreview::IDC_PRINT_PARAXIALS)->click();
    const QImage shot = dlg.grab().toImage();
    if (const QByteArray out = qgetenv("KELVANE_SCREENSHOT_DIR"); !out.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("print_preview.png")));
    const QRect area = dlg.m_pPreview->geometry();
    EXPECT_EQ(shot.pixel(area.left() + 2, area.top() + 2),
              dlg.m_pPreview->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(shot.pixel(area.center()), qRgb(255, 255, 255));
}

// Only when not even the PDF printer can be made.
TEST_F(PrintPreview, WithoutAPrinterNothingOpens)
{
    FakePrinterBackend none;
    none.pdf = false;
    ScopedPrinterBackend noPrinters(&none);
    ASSERT_TRUE(Open());
    MCDlgPrintPreview dlg(&doc);
    EXPECT_EQ(dlg.m_PrinterBox->count(), 0);
    EXPECT_EQ(dlg.DoModal(), -1);
    MCDlgPrintPreview::PrintDirect(&doc, nullptr);
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Please install a printer first!      "),
                                              QStringLiteral(" Please install a printer first!      ")}));
    EXPECT_EQ(icons, (std::vector<fw::Icon>{fw::Icon::Error, fw::Icon::Error}));
    EXPECT_EQ(printDialogs, 0);
}

// A workstation without a print queue prints to PDF: Print Preview opens on the PDF printer, its
// "Print" asks for the file with a save dialog proposing the patient's name, Print shows the
// proposal in the print dialog, and a file that cannot be written is named in a message.
TEST_F(PrintPreview, WithoutAQueueThePdfPrinterWritesTheChosenFile)
{
    FakePrinterBackend noQueue;
    ScopedPrinterBackend scopeNoQueue(&noQueue);
    ASSERT_TRUE(Open());
    std::vector<fw::FileChoice> asked;
    QString answer = dir.filePath(QStringLiteral("report.pdf"));
    fw::hooks().file = [&](fw::FileChoice& choice) {
        asked.push_back(choice);
        return answer.isEmpty() ? QStringList() : QStringList{answer};
    };
    {
        MCDlgPrintPreview dlg(&doc);
        dlg.initialize();
        ASSERT_FALSE(dlg.ended());
        ASSERT_EQ(dlg.m_PrinterBox->count(), 1);
        EXPECT_EQ(dlg.m_PrinterBox->currentText(), QStringLiteral("Print to File (PDF)"));
        ASSERT_GE(dlg.m_pPrintView->m_nPageCount, 2);
        dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].mode, fw::FileChoice::Mode::Save);
        EXPECT_EQ(asked[0].fileName, QStringLiteral("DOE^JOHN.pdf"));
        EXPECT_EQ(asked[0].filter, QStringLiteral("PDF Files (*.pdf)|*.pdf||"));
        EXPECT_EQ(printDialogs, 0);
        EXPECT_EQ(pdfPages(answer), dlg.m_pPrintView->m_nPageCount);

        // Cancelled: nothing written, nothing said.
        answer.clear();
        dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_TRUE(messages.empty());

        // A folder that is not there.
        answer = dir.filePath(QStringLiteral("missing/x.pdf"));
        dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
        EXPECT_EQ(messages,
                  std::vector<QString>{QStringLiteral("I cannot save the file \"%1\".\nThe folder does "
                                                      "not exist.")
                                           .arg(answer)});
        EXPECT_FALSE(QFile::exists(answer));
        messages.clear();
    }

    // Print: the print dialog shows the file it proposes; the file chosen there is written, with
    // no second question.
    QString proposed;
    const QString direct = dir.filePath(QStringLiteral("direct.pdf"));
    fw::hooks().print = [&](QPrinter& printer) {
        ++printDialogs;
        proposed = printer.outputFileName();
        printer.setOutputFileName(direct);
        return true;
    };
    MCDlgPrintPreview::PrintDirect(&doc, nullptr);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("DOE^JOHN.pdf"));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_GE(pdfPages(direct), 2);
    EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("Print to File (PDF)"));
    EXPECT_TRUE(messages.empty());
}

// A print from the preview lays the pages out for its own job and makes its pictures before any
// dialog: whether the save dialog or the print dialog is cancelled or the print goes out, the
// preview shows the pages, grid and page it showed before.
TEST_F(PrintPreview, PreviewKeepsItsPagesAfterACancelledOrCompletedPrint)
{
    FakePrinterBackend noQueue;  // the PDF printer alone, which asks for its file
    ScopedPrinterBackend scopeNoQueue(&noQueue);
    ASSERT_TRUE(Open());
    QString answer;
    fw::hooks().file = [&](fw::FileChoice&) {
        return answer.isEmpty() ? QStringList() : QStringList{answer};
    };
    MCDlgPrintPreview dlg(&doc);
    dlg.initialize();
    dlg.show();
    ASSERT_FALSE(dlg.ended());
    MCPrintView& view = *dlg.m_pPrintView;
    ASSERT_GE(view.m_nPageCount, 2);
    dlg.toolAction(MCDlgPrintPreview::ID_NEXT_PAGE)->trigger();
    ASSERT_EQ(view.m_nCurrentPage, 1);
    auto shown = [&] { return ShownBy(dlg); };
    const PreviewShown before = shown();
    ASSERT_GT(before.rows * before.columns, 0);
    EXPECT_EQ(before.label, QStringLiteral("2/%1").arg(before.pages));

    // The save dialog cancelled.
    dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
    EXPECT_TRUE(shown() == before);
    // The print dialog cancelled.
    fw::hooks().print = [this](QPrinter&) {
        ++printDialogs;
        return false;
    };
    EXPECT_FALSE(view.OnFilePrint(&dlg));
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(shown() == before);
    // A print that goes out.
    answer = dir.filePath(QStringLiteral("report.pdf"));
    dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
    EXPECT_EQ(pdfPages(answer), before.pages);
    EXPECT_TRUE(shown() == before);
    EXPECT_TRUE(messages.empty());
}

// A print refused for want of the frame picture, the frame standing in the document being one that
// cannot be shown, starts no job and drops none of the preview's pictures: the preview shows the
// pages it showed, not their frames over blank pages. So from the preview's "Print" as from the
// print command with its dialog.
TEST_F(PrintPreview, PreviewKeepsItsPicturesWhenAPrintIsRefusedForWantOfTheFramePicture)
{
    std::vector<kt::DocSlice> slices(4);
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i].sliceLocation = std::to_string(i) + ".0";
    slices.back().transferSyntax = "1.2.840.10008.1.2.4.80";
    slices.back().fragment = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(writer.Write(tree, slices));
    doc.OpenSeries(tree, 0, 0, 0);
    ASSERT_EQ(doc.GetFrameCount(), 4);
    ASSERT_NE(doc.GetActiveImage(), nullptr);
    int blank = -1;
    for (int f = 0; f < 4; ++f) {
        doc.SetActiveFrameNoSync(uint32_t(f));
        if (!doc.GetActiveImage())
            blank = f;
    }
    ASSERT_GE(blank, 0);
    doc.SetActiveFrameNoSync(uint32_t(blank == 0 ? 1 : 0));
    messages.clear();

    MCDlgPrintPreview dlg(&doc);
    dlg.initialize();
    dlg.show();
    ASSERT_FALSE(dlg.ended());
    MCPrintView& view = *dlg.m_pPrintView;
    ASSERT_GE(view.m_nPageCount, 2);
    dlg.toolAction(MCDlgPrintPreview::ID_NEXT_PAGE)->trigger();
    const PreviewShown before = ShownBy(dlg);
    EXPECT_EQ(before.label, QStringLiteral("2/%1").arg(before.pages));
    // The page shows its paraxials.
    ASSERT_FALSE(boxesOf(before.picture, {qRgb(255, 0, 0)})[0].isNull());

    const std::function<void()> prints[] = {[&] { dlg.clickButton(MCDlgPrintPreview::IDC_PRINT); },
                                            [&] { EXPECT_FALSE(view.OnFilePrint(&dlg)); }};
    auto printed = [&] {
        return std::count_if(backend.files.begin(), backend.files.end(),
                             [](const QString& file) { return QFile::exists(file); });
    };
    for (const auto& print : prints) {
        doc.SetActiveFrameNoSync(uint32_t(blank));
        messages.clear();
        print();
        EXPECT_EQ(messages, std::vector<QString>{QString::fromLatin1(kReportWithoutPicture)});
        EXPECT_EQ(printed(), 0);
        EXPECT_EQ(printDialogs, 0);
        EXPECT_TRUE(ShownBy(dlg) == before);
        EXPECT_FALSE(view.m_AxialPicture.isNull());
        EXPECT_EQ(view.m_ParaxialPictures.size(), size_t(paraxials));
    }
}

TEST_F(PrintPreview, PrintButtonPrintsAtOnceAndDirectPrintAsksFirst)
{
    ASSERT_TRUE(Open());
    {
        MCDlgPrintPreview dlg(&doc);
        dlg.initialize();
        ASSERT_FALSE(dlg.ended());
        const int before = backend.files.size();
        dlg.clickButton(MCDlgPrintPreview::IDC_PRINT);
        EXPECT_EQ(printDialogs, 0);
        ASSERT_GT(backend.files.size(), before);
        // The job's own layout, at the printer's resolution; page 1 current afterwards.
        EXPECT_EQ(pdfPages(backend.files.last()), dlg.m_pPrintView->m_nPageCount);
        EXPECT_EQ(dlg.m_pPrintView->m_nCurrentPage, 0);
        EXPECT_EQ(dlg.m_pPageLabel->text(), QStringLiteral("1/%1").arg(dlg.m_pPrintView->m_nPageCount));
    }

    // The stored settings, the print dialog once, every page.
    // What is chosen in the print dialog becomes the application's printer setting.
    fw::Profile::writeInt(QStringLiteral("Print Layout"), QStringLiteral("Print Sagittal Coronal"), 1);
    fw::hooks().print = [this](QPrinter& printer) {
        ++printDialogs;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    ASSERT_EQ(ApplicationPrinter().layout.orientation(), QPageLayout::Portrait);
    MCDlgPrintPreview::PrintDirect(&doc, nullptr);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("Pdf"));
    EXPECT_EQ(ApplicationPrinter().layout.orientation(), QPageLayout::Landscape);
    EXPECT_GE(pdfPages(backend.files.last()), 2);
    EXPECT_TRUE(messages.empty());

    // A cancelled print dialog prints nothing.
    fw::hooks().print = [this](QPrinter&) {
        ++printDialogs;
        return false;
    };
    const int files = backend.files.size();
    MCDlgPrintPreview::PrintDirect(&doc, nullptr);
    EXPECT_EQ(printDialogs, 2);
    for (int i = files; i < backend.files.size(); ++i)
        EXPECT_FALSE(QFile::exists(backend.files[i]));
}

}  // namespace
