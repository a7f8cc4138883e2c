// A whole job on a PDF printer (A4, 300 dpi, 3 mm margins), read back with poppler's tools and
// measured in millimetres.

#include "framework/hooks.h"
#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"
#include "imaging/controls/app_helpers.h"
#include "print/support/fake_printers.h"
#include "print/print_pages.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <memory>

using printtest::FakePrinterBackend;
using printtest::FakePrinterSpec;
using printtest::ScopedPrinterBackend;

namespace {

constexpr double kPxPerMm = 300 / 25.4;

bool near(QRgb a, QRgb b, int tol = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A picture with a red upper half and a navy lower half, stored bottom-up as the print view's
// bitmaps are.
std::unique_ptr<MCBitmap> paraxialBitmap(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 128));
    QPainter(&img).fillRect(0, 0, w, h / 2, qRgb(255, 0, 0));
    return std::make_unique<MCBitmap>(&img);
}

TEST(PrintPdf, PagesMeasureTrueInMillimetres)
{
    fwtest::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("Pdf"), 300)}, QStringLiteral("Pdf"),
                               dir.path());
    ScopedPrinterBackend scope(&backend);
    ASSERT_EQ(GetDefaultPrinterName(), QStringLiteral("Pdf"));
    std::unique_ptr<QPrinter> printer = OpenApplicationPrinter();
    ASSERT_TRUE(printer);

    // The preview's last rebuild: geometry from the printer, the layout in screen units.
    MCPrintPages pages;
    pages.m_Client.horzRes = 600;
    pages.m_Client.vertRes = 800;
    const DeviceMetrics recalc = MetricsOfPrinter(*printer, false);
    // Qt keeps page layouts in whole points: 3 mm margins come out as 9 pt (3.2 mm).
    EXPECT_NEAR(recalc.physOffX, 3 * kPxPerMm, 3);
    pages.GetPaperGeometry(recalc);
    EXPECT_EQ(pages.m_rcPrintableMM.x, 5);
    EXPECT_EQ(pages.m_rcPrintableMM.y, 5);
    pages.m_strCompany = QStringLiteral("Clinic");
    pages.m_bPrint3D = pages.m_bPrintSagittalCoronal = pages.m_bPrintParaxials = 1;
    pages.m_Patient = {true,
                       QStringLiteral("Doe^Jane"),
                       QStringLiteral("F"),
                       QStringLiteral("42"),
                       QStringLiteral("19700101"),
                       QStringLiteral("20240131")};

    // Paraxial images of 160 x 200 pixels at 0.25 mm: 40 x 50 mm on paper.
    const double spacing = 0.25;
    std::vector<std::unique_ptr<MCBitmap>> bitmaps;
    for (int i = 0; i < 20; ++i)
        bitmaps.push_back(paraxialBitmap(320, 400));
    QImage axial(256, 256, QImage::Format_RGB32);
    axial.fill(qRgb(0, 200, 0));
    QImage panoramic(600, 200, QImage::Format_RGB32);
    panoramic.fill(qRgb(200, 0, 200));
    pages.m_nCurrentPage = 2;
    int built = 0;
    auto build = [&](fw::DC& dc, const DeviceMetrics& m) {
        ++built;
        EXPECT_TRUE(m.printing);
        pages.FreeImages();
        pages.m_AxialPicture = {axial, false};
        pages.m_PanoramicPicture = {panoramic, false};
        for (const auto& b : bitmaps)
            pages.m_ParaxialPictures.push_back(PictureOfBitmap(b.get()));
        pages.m_dRowSpacing = pages.m_dColumnSpacing = spacing;
        pages.PlaceParaxials(dc, m, spacing, spacing);
        return true;
    };
    ASSERT_TRUE(pages.PrintJob(*printer, build));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(pages.m_nCurrentPage, 0);  // page 1 is current after the job
    EXPECT_EQ(pages.m_nSavedPage, 0);
    // 472 px cells across 1932 px, and four rows: 16 a page.
    EXPECT_EQ(pages.m_nColumns, 4);
    EXPECT_EQ(pages.m_nRows, 4);
    EXPECT_EQ(pages.m_nPageCount, 3);
    printer.reset();

    // The last printer opened is the one that printed.
    const QString pdf = backend.files.last();
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo failed on " << pdf.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Kelvane"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           %1\n").arg(pages.m_nPageCount)))
        << info.toStdString();

    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-aa"), QStringLiteral("no"),
         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), pdf, prefix});
    const QImage page1(prefix + QStringLiteral("-1.png"));
    const QImage page2(prefix + QStringLiteral("-2.png"));
    ASSERT_FALSE(page1.isNull());
    ASSERT_FALSE(page2.isNull());
    ASSERT_NEAR(page1.width(), 2480, 1);  // 210 mm

    // The content starts 3 + 5 mm from the sheet's edges: clinic box on the left, patient box on
    // the right, nothing outside.
    auto px = [](double mm) { return int(mm * kPxPerMm); };
    EXPECT_TRUE(near(page1.pixel(px(8.3), px(8.3)), qRgb(196, 255, 255)));
    EXPECT_TRUE(near(page1.pixel(px(7.7), px(8.3)), qRgb(255, 255, 255)));
    // On the right the box ends a little further in: the printable width is whole millimetres.
    EXPECT_TRUE(near(page1.pixel(px(210 - 9.2), px(8.3)), qRgb(255, 255, 164)));
    EXPECT_TRUE(near(page1.pixel(px(210 - 8.5), px(8.3)), qRgb(255, 255, 255)));
    // The panoramic picture sits on the content's bottom edge, 8 mm above the sheet's.
    EXPECT_TRUE(near(page1.pixel(px(105), px(297 - 8.3)), qRgb(200, 0, 200)));
    EXPECT_TRUE(near(page1.pixel(px(105), px(297 - 7.7)), qRgb(255, 255, 255)));

    // Page 2: the grid frame at the content's left edge, and every paraxial 40 mm wide.
    EXPECT_TRUE(near(page2.pixel(px(8.4), px(150)), qRgb(0, 128, 255)));
    EXPECT_TRUE(near(page2.pixel(px(7.8), px(150)), qRgb(255, 255, 255)));
    int firstRed = -1;
    for (int y = 0; y < page2.height() && firstRed < 0; ++y)
        for (int x = 0; x < page2.width(); ++x)
            if (near(page2.pixel(x, y), qRgb(255, 0, 0))) {
                firstRed = y;
                break;
            }
    ASSERT_GE(firstRed, 0);
    const int y = firstRed + 20;
    std::vector<int> widths;
    for (int x = 0; x < page2.width();) {
        if (!near(page2.pixel(x, y), qRgb(255, 0, 0))) {
            ++x;
            continue;
        }
        int end = x;
        while (end < page2.width() && near(page2.pixel(end, y), qRgb(255, 0, 0)))
            ++end;
        widths.push_back(end - x);
        // Red above, navy below: the bottom-up bitmap stands upright on paper, 50 mm tall.
        int bottom = y;
        while (bottom < page2.height() && !near(page2.pixel(x + 5, bottom), qRgb(255, 255, 255)))
            ++bottom;
        EXPECT_TRUE(near(page2.pixel(x + 5, bottom - 10), qRgb(0, 0, 128)));
        EXPECT_NEAR((bottom - firstRed) / kPxPerMm, 50.0, 0.2);
        x = end;
    }
    ASSERT_EQ(widths.size(), 4u);
    for (int w : widths)
        EXPECT_NEAR(w / kPxPerMm, 40.0, 0.2);
}

// The pages of a PDF as pictures at a resolution.
std::vector<QImage> renderPdf(const QString& pdf, const QString& prefix, int dpi)
{
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-aa"), QStringLiteral("no"),
         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), pdf, prefix});
    std::vector<QImage> pages;
    const QDir dir = QFileInfo(prefix).dir();
    QStringList names =
        dir.entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        pages.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// Where a colour lies on a page: the bounding box of its pixels; null when it is not there.
QRect boxOf(const QImage& page, QRgb colour)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (!near(row[x], colour))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The print dialog chooses another paper or orientation than the one the preview was laid out for:
// the job lays its pages out for its own sheet, so every picture lies on the sheet and every
// paraxial is printed whole, at its true size.
TEST(PrintPdf, PagesFollowThePaperAndOrientationOfTheJob)
{
    fwtest::app();
    fw::resetHooks();
    const int dpi = 150;
    const double pxPerMm = dpi / 25.4;
    struct Case {
        const char* what;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
        double widthMm, heightMm;
    };
    const Case cases[] = {
        {"Letter", QPageSize::Letter, QPageLayout::Portrait, 215.9, 279.4},
        {"A5", QPageSize::A5, QPageLayout::Portrait, 148, 210},
        {"A4 landscape", QPageSize::A4, QPageLayout::Landscape, 297, 210},
    };
    const QRgb axial = qRgb(0, 200, 0), panoramic = qRgb(200, 0, 200), coronal = qRgb(0, 0, 200),
               sagittal = qRgb(0, 150, 150);
    // Paraxials of 160 x 200 pixels at 0.25 mm (40 x 50 mm on paper), each of its own colour.
    const int paraxials = 20;
    auto paraxialColour = [](int i) { return qRgb(255, 10 * i, 0); };
    std::vector<std::unique_ptr<MCBitmap>> bitmaps;
    for (int i = 0; i < paraxials; ++i) {
        QImage img(320, 400, QImage::Format_RGB32);
        img.fill(paraxialColour(i));
        bitmaps.push_back(std::make_unique<MCBitmap>(&img));
    }
    auto solid = [](int w, int h, QRgb c) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("Pdf"), 300)}, QStringLiteral("Pdf"),
                                   dir.path());
        ScopedPrinterBackend scope(&backend);
        ASSERT_EQ(GetDefaultPrinterName(), QStringLiteral("Pdf"));

        MCPrintPages pages;
        pages.m_Client.horzRes = 600;
        pages.m_Client.vertRes = 800;
        pages.m_bPrint3D = pages.m_bPrintSagittalCoronal = pages.m_bPrintParaxials = 1;
        pages.m_Patient = {true,
                           QStringLiteral("Doe^Jane"),
                           QStringLiteral("F"),
                           QStringLiteral("42"),
                           QStringLiteral("19700101"),
                           QStringLiteral("20240131")};
        auto build = [&](fw::DC& dc, const DeviceMetrics& m) {
            pages.FreeImages();
            pages.m_AxialPicture = {solid(256, 256, axial), false};
            pages.m_CoronalPicture = {solid(256, 160, coronal), false};
            pages.m_SagittalPicture = {solid(256, 160, sagittal), false};
            pages.m_PanoramicPicture = {solid(600, 200, panoramic), false};
            for (const auto& b : bitmaps)
                pages.m_ParaxialPictures.push_back(PictureOfBitmap(b.get()));
            pages.m_dRowSpacing = pages.m_dColumnSpacing = 0.25;
            pages.PlaceParaxials(dc, m, 0.25, 0.25);
            return true;
        };
        // The preview's rebuild on the application's printer: A4 portrait.
        ASSERT_TRUE(pages.RecalcLayout(build));
        std::vector<QString> messages;
        fw::hooks().messageBox = [&](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return 1;
        };
        fw::hooks().print = [&](QPrinter& printer) {
            printer.setPageSize(QPageSize(c.paper));
            printer.setPageOrientation(c.orientation);
            return true;
        };
        ASSERT_TRUE(pages.Print(nullptr, true, build));
        fw::resetHooks();
        EXPECT_TRUE(messages.empty());

        const std::vector<QImage> sheets =
            renderPdf(backend.files.last(), dir.filePath(QStringLiteral("page")), dpi);
        ASSERT_EQ(int(sheets.size()), pages.m_nPageCount);
        // Every picture lies on the sheet, inside the margins the printer keeps (3 mm here).
        const QRect inside =
            QRect(0, 0, int(c.widthMm * pxPerMm), int(c.heightMm * pxPerMm))
                .adjusted(int(3 * pxPerMm), int(3 * pxPerMm), -int(3 * pxPerMm), -int(3 * pxPerMm));
        for (const QImage& sheet : sheets) {
            EXPECT_NEAR(sheet.width(), c.widthMm * pxPerMm, 2);
            EXPECT_NEAR(sheet.height(), c.heightMm * pxPerMm, 2);
        }
        // ...and none covers another: on a sheet wider than tall the first row leaves room for the
        // coronal and sagittal row and the panoramic picture.
        std::vector<QRect> boxes;
        for (QRgb colour : {axial, coronal, sagittal, panoramic}) {
            const QRect box = boxOf(sheets[0], colour);
            ASSERT_FALSE(box.isNull()) << std::hex << colour;
            EXPECT_TRUE(inside.contains(box)) << std::hex << colour;
            for (const QRect& other : boxes)
                EXPECT_FALSE(box.intersects(other)) << std::hex << colour;
            boxes.push_back(box);
        }
        // Every paraxial once, whole: 40 x 50 mm, on the sheet.
        int found = 0;
        for (int i = 0; i < paraxials; ++i) {
            for (const QImage& sheet : sheets) {
                const QRect box = boxOf(sheet, paraxialColour(i));
                if (box.isNull())
                    continue;
                ++found;
                EXPECT_TRUE(inside.contains(box)) << i;
                EXPECT_NEAR(box.width() / pxPerMm, 40.0, 0.3) << i;
                EXPECT_NEAR(box.height() / pxPerMm, 50.0, 0.3) << i;
            }
        }
        EXPECT_EQ(found, paraxials);
    }
}

TEST(PrintPdf, PrintCommandsWithAndWithoutTheDialog)
{
    fwtest::app();
    fw::resetHooks();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("Pdf"), 150)}, QStringLiteral("Pdf"),
                               dir.path());
    ScopedPrinterBackend scope(&backend);
    MCPrintPages pages;
    int built = 0;
    auto build = [&](fw::DC&, const DeviceMetrics&) {
        ++built;
        pages.FreeImages();
        return true;
    };
    // No printer chosen yet: nothing prints.
    EXPECT_FALSE(pages.Print(nullptr, false, build));
    EXPECT_EQ(built, 0);

    GetDefaultPrinterName();
    bool ok = false;
    int asked = 0;
    fw::hooks().print = [&](QPrinter& printer) {
        ++asked;
        EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
        return ok;
    };
    EXPECT_FALSE(pages.Print(nullptr, true, build));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(built, 0);
    ok = true;
    EXPECT_TRUE(pages.Print(nullptr, true, build));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(QFile::exists(backend.files.last()));
    // Direct: no dialog.
    EXPECT_TRUE(pages.Print(nullptr, false, build));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(built, 2);
    fw::resetHooks();
}

TEST(PrintPdf, BitmapRowsAreReadInPlace)
{
    fwtest::app();
    std::unique_ptr<MCBitmap> bmp = paraxialBitmap(6, 4);
    const PrintPicture pic = PictureOfBitmap(bmp.get());
    ASSERT_FALSE(pic.isNull());
    EXPECT_TRUE(pic.bottomUp);
    EXPECT_EQ(pic.width(), 6);
    EXPECT_EQ(pic.height(), 4);
    EXPECT_EQ(pic.image.constBits(), bmp->GetBits());   // no copy
    EXPECT_EQ(pic.image.pixel(0, 0), qRgb(0, 0, 128));  // the bottom row comes first
    EXPECT_EQ(pic.image.pixel(0, 3), qRgb(255, 0, 0));
    EXPECT_TRUE(PictureOfBitmap(nullptr).isNull());
}

}  // namespace
