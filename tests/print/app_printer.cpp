#include "framework/support/qt_app.h"
#include "imaging/controls/app_helpers.h"
#include "print/printer_metrics.h"
#include "print/support/fake_printers.h"

#include <QMarginsF>
#include <QPrinter>
#include <gtest/gtest.h>

using printtest::FakePrinterBackend;
using printtest::FakePrinterSpec;
using printtest::ScopedPrinterBackend;

namespace {

TEST(ApplicationPrinter, DefaultsComeFromTheBackendOnce)
{
    fwtest::app();
    FakePrinterSpec a(QStringLiteral("A"));
    FakePrinterSpec b(QStringLiteral("Laser"), 600);
    b.paper = QPageSize::Letter;
    b.landscape();
    FakePrinterBackend backend({a, b}, QStringLiteral("Laser"));
    ScopedPrinterBackend scope(&backend);

    EXPECT_FALSE(ApplicationPrinter().isSet());
    EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("Laser"));
    const AppPrinter& rec = ApplicationPrinter();
    EXPECT_EQ(rec.name, QStringLiteral("Laser"));
    EXPECT_EQ(rec.layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(rec.layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(rec.copies, 1);

    // The record holds from now on, whatever the system's default becomes.
    backend.defaultName = QStringLiteral("A");
    EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("Laser"));

    // The printer opens with the record's layout and copies, not the queue's own.
    ApplicationPrinter().layout.setOrientation(QPageLayout::Portrait);
    ApplicationPrinter().copies = 2;
    std::unique_ptr<QPrinter> p = OpenApplicationPrinter();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(p->copyCount(), 2);
    EXPECT_EQ(p->resolution(), 600);
    EXPECT_EQ(backend.nameOf(*p), QStringLiteral("Laser"));
}

// Without a usable queue the PDF printer is the application's printer, laid out as a paper
// printer of A4; "Failed" only when even that cannot be made.
TEST(ApplicationPrinter, WithoutAQueueThePdfPrinterIsTheDefault)
{
    fwtest::app();
    struct Case {
        const char* what;
        std::vector<FakePrinterSpec> printers;
        QString defaultName;
    };
    const Case cases[] = {
        {"no printers", {}, {}},
        {"no default", {FakePrinterSpec(QStringLiteral("A"))}, {}},
        {"default cannot be opened",
         {FakePrinterSpec(QStringLiteral("A")).unopenable()},
         QStringLiteral("A")},
        {"default not listed", {FakePrinterSpec(QStringLiteral("A"))}, QStringLiteral("Gone")},
    };
    for (const Case& c : cases) {
        for (const bool pdf : {true, false}) {
            FakePrinterBackend backend(c.printers, c.defaultName);
            backend.pdf = pdf;
            ScopedPrinterBackend scope(&backend);
            const QString expected = pdf ? QStringLiteral("Print to File (PDF)") : QStringLiteral("Failed");
            EXPECT_EQ(GetDefaultPrinterName(), expected) << c.what << pdf;
            EXPECT_EQ(ApplicationPrinter().isSet(), pdf) << c.what;
            std::unique_ptr<QPrinter> printer = OpenApplicationPrinter();
            ASSERT_EQ(bool(printer), pdf) << c.what;
            if (!printer)
                continue;
            // Qt's PDF output with a paper printer's geometry: A4 portrait with margins that a
            // printer cannot reach, no file until a job asks for one.
            EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
            EXPECT_TRUE(printer->outputFileName().isEmpty());
            EXPECT_EQ(backend.nameOf(*printer), expected);
            const QPageLayout layout = printer->pageLayout();
            EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
            EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
            const QMarginsF mm = layout.margins(QPageLayout::Millimeter);
            EXPECT_NEAR(mm.left(), 4.2, 0.1);
            EXPECT_NEAR(mm.top(), 4.2, 0.1);
            const DeviceMetrics m = MetricsOfPrinter(*printer, false);
            EXPECT_NEAR(m.horzRes * 25.4 / m.dpiX, 210 - 2 * 4.23, 0.2);
            EXPECT_NEAR(m.physOffY * 25.4 / m.dpiY, 4.23, 0.2);
        }
    }
}

// The PDF printer is listed after the queues, and a choice of it in a print dialog names it.
TEST(ApplicationPrinter, PdfPrinterListedAfterTheQueues)
{
    fwtest::app();
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("B")), FakePrinterSpec(QStringLiteral("A"))},
                               QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    QStringList names;
    for (const PrinterEntry& e : backend.printers())
        names << e.name;
    EXPECT_EQ(names, (QStringList{"B", "A", "Print to File (PDF)"}));
    EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("A"));
    std::unique_ptr<QPrinter> queue = OpenApplicationPrinter();
    ASSERT_TRUE(queue);
    EXPECT_EQ(backend.nameOf(*queue), QStringLiteral("A"));
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QStringLiteral("/tmp/x.pdf"));
    EXPECT_EQ(backend.nameOf(pdf), QStringLiteral("Print to File (PDF)"));
    backend.pdf = false;
    EXPECT_EQ(backend.printers().size(), 2);
}

}  // namespace
