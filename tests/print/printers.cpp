// The printer list, the printer box and Print Setup over a fake printer backend.

#include "framework/common_dialogs.h"
#include "framework/hooks.h"
#include "framework/profile.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/app_helpers.h"
#include "print/support/fake_printers.h"
#include "print/printer_list.h"
#include "print/printer_setup.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using printtest::FakePrinterBackend;
using printtest::FakePrinterSpec;
using printtest::ScopedPrinterBackend;

namespace {

class Printers : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        ASSERT_TRUE(dir.isValid());
        fw::Profile::useIniFile(dir.filePath(QStringLiteral("kelvane.ini")));
        fw::resetHooks();
    }
    void TearDown() override { fw::resetHooks(); }
    QTemporaryDir dir;
};

TEST_F(Printers, ListNamesAndOutOfRange)
{
    FakePrinterSpec b(QStringLiteral("B"));
    b.location = QStringLiteral("Room 2");
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("A")), b});
    ScopedPrinterBackend scope(&backend);
    MCEnumPrinters list;
    // The queues, then the PDF printer.
    EXPECT_EQ(list.m_nCount, 3);
    EXPECT_EQ(list.GetPrinterName(1), QStringLiteral("B"));
    EXPECT_EQ(list.GetPrinterName(2), QStringLiteral("Print to File (PDF)"));
    EXPECT_EQ(list.m_Locations, (QStringList{QString(), QStringLiteral("Room 2"), QString()}));
    EXPECT_EQ(list.m_ShareNames, (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(list.GetPortName(0), QString());
    for (int i : {-1, 3, 1000}) {
        EXPECT_EQ(list.GetPrinterName(i), QStringLiteral("Error")) << i;
        EXPECT_EQ(list.GetPortName(i), QStringLiteral("Error")) << i;
    }
    // "Error" names no printer: the choice is refused and the record stays.
    AppPrinter rec;
    EXPECT_FALSE(list.SelectPrinter(rec, 5));
    EXPECT_FALSE(rec.isSet());
    EXPECT_FALSE(fw::Profile::contains(QStringLiteral("PrinterConfig"), QStringLiteral("PrinterName")));
}

// An exact (case-blind) match wins over the prefix search, which would pick "A Colour".
TEST_F(Printers, BoxPreselectsExactMatchThenPrefix)
{
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("A")),
                                FakePrinterSpec(QStringLiteral("A Colour")),
                                FakePrinterSpec(QStringLiteral("B"))},
                               QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    {
        MCComboPrinters box;
        EXPECT_EQ(box.count(), 4);
        EXPECT_EQ(box.itemText(1), QStringLiteral("A Colour"));
        EXPECT_EQ(box.currentIndex(), 0);
        EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("A"));
    }
    struct Case {
        const char* current;
        int selected;
    };
    const Case cases[] = {
        {"a colour", 1},  // case-blind exact match
        {"A Col", 1},     // prefix
        {"a", 0},         // exact, not the prefix of item 1
        {"C", -1},        // nothing matches
    };
    for (const Case& c : cases) {
        ApplicationPrinter().name = QString::fromLatin1(c.current);
        MCComboPrinters box;
        EXPECT_EQ(box.currentIndex(), c.selected) << c.current;
    }
}

TEST_F(Printers, ChoiceAppliesAndWritesPrinterConfig)
{
    FakePrinterSpec colour(QStringLiteral("A Colour"));
    colour.landscape();
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("A")), colour}, QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    MCComboPrinters box;
    int changed = 0;
    QObject::connect(&box, &MCComboPrinters::printerChanged, [&] { ++changed; });

    // A keyboard choice on the closed box applies.
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(changed, 1);
    const AppPrinter& rec = ApplicationPrinter();
    EXPECT_EQ(rec.name, QStringLiteral("A Colour"));
    EXPECT_EQ(rec.layout.orientation(), QPageLayout::Landscape);
    const QString s = QStringLiteral("PrinterConfig");
    EXPECT_EQ(fw::Profile::getString(s, QStringLiteral("PrinterName")), QStringLiteral("A Colour"));
    EXPECT_EQ(fw::Profile::getString(s, QStringLiteral("Spooler")), QStringLiteral("CUPS"));
    EXPECT_TRUE(fw::Profile::contains(s, QStringLiteral("Port")));
    EXPECT_EQ(fw::Profile::getString(s, QStringLiteral("Port"), QStringLiteral("x")), QString());
    EXPECT_EQ(fw::Profile::getInt(s, QStringLiteral("Landscape"), 0), 2);

    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("A"));
    EXPECT_EQ(fw::Profile::getInt(s, QStringLiteral("Landscape"), 0), 1);
    EXPECT_EQ(changed, 2);
}

// Choosing the printer in use again does not rebuild it, so a layout made through "Properties..."
// survives opening and closing the list.
TEST_F(Printers, ReopeningKeepsThePropertiesLayout)
{
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("A"))}, QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    MCComboPrinters box;
    int asked = 0;
    fw::hooks().pageSetup = [&](QPrinter& printer) {
        ++asked;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    box.ShowSelectedProperties();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ApplicationPrinter().layout.orientation(), QPageLayout::Landscape);
    int changed = 0;
    QObject::connect(&box, &MCComboPrinters::printerChanged, [&] { ++changed; });
    emit box.activated(0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(ApplicationPrinter().layout.orientation(), QPageLayout::Landscape);

    // A cancelled set-up leaves the layout.
    fw::hooks().pageSetup = [&](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Portrait);
        return false;
    };
    box.ShowSelectedProperties();
    EXPECT_EQ(ApplicationPrinter().layout.orientation(), QPageLayout::Landscape);
}

// A printer that cannot be opened leaves the application's printer, and the box shows that
// printer again.
TEST_F(Printers, FailedChoiceRestoresTheBox)
{
    FakePrinterBackend backend(
        {FakePrinterSpec(QStringLiteral("A")), FakePrinterSpec(QStringLiteral("Broken")).unopenable()},
        QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    MCComboPrinters box;
    int changed = 0;
    QObject::connect(&box, &MCComboPrinters::printerChanged, [&] { ++changed; });
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("A"));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_FALSE(fw::Profile::contains(QStringLiteral("PrinterConfig"), QStringLiteral("PrinterName")));
}

// Without a queue the box offers the PDF printer, chosen; only when not even that can be made is
// the box empty.
TEST_F(Printers, WithoutQueuesTheBoxOffersThePdfPrinter)
{
    FakePrinterBackend backend;
    ScopedPrinterBackend scope(&backend);
    int asked = 0;
    fw::hooks().pageSetup = [&](QPrinter& printer) {
        ++asked;
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A5));
        return true;
    };
    {
        MCComboPrinters box;
        ASSERT_EQ(box.count(), 1);
        EXPECT_EQ(box.itemText(0), QStringLiteral("Print to File (PDF)"));
        EXPECT_EQ(box.currentIndex(), 0);
        EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("Print to File (PDF)"));
        // Its properties are a paper's, kept for the next job.
        box.ShowSelectedProperties();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ApplicationPrinter().layout.pageSize().id(), QPageSize::A5);
    }

    FakePrinterBackend none;
    none.pdf = false;
    ScopedPrinterBackend noPdf(&none);
    MCComboPrinters box;
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
    box.ShowSelectedProperties();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("Failed"));
}

// Print Setup offers the PDF printer (Qt's dialog lists it as "Print to File (PDF)"); choosing it
// makes it the application's printer instead of being dropped.
TEST_F(Printers, PrintSetupKeepsAChoiceOfThePdfPrinter)
{
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("A"))}, QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    fw::hooks().print = [&](QPrinter& printer) {
        // What the dialog does when its PDF entry is chosen.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("chosen.pdf")));
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    EXPECT_TRUE(PrintSetup(nullptr));
    EXPECT_EQ(ApplicationPrinter().name, QStringLiteral("Print to File (PDF)"));
    EXPECT_EQ(ApplicationPrinter().layout.orientation(), QPageLayout::Landscape);
    std::unique_ptr<QPrinter> p = OpenApplicationPrinter();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(p->pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(Printers, PrintSetupOkChangesTheRecordCancelDoesNot)
{
    FakePrinterBackend backend({FakePrinterSpec(QStringLiteral("A"))}, QStringLiteral("A"));
    ScopedPrinterBackend scope(&backend);
    bool ok = false;
    int asked = 0;
    fw::hooks().print = [&](QPrinter& printer) {
        ++asked;
        // The dialog offers no page range.
        EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
        EXPECT_EQ(printer.fromPage(), 0);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setCopyCount(3);
        return ok;
    };
    EXPECT_FALSE(PrintSetup(nullptr));
    EXPECT_EQ(asked, 1);
    const AppPrinter& rec = ApplicationPrinter();
    EXPECT_EQ(rec.name, QStringLiteral("A"));  // the defaults were loaded for the dialog
    EXPECT_EQ(rec.layout.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(rec.layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(rec.copies, 1);

    ok = true;
    EXPECT_TRUE(PrintSetup(nullptr));
    EXPECT_EQ(rec.name, QStringLiteral("A"));
    EXPECT_EQ(rec.layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(rec.layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(rec.copies, 3);
    // The next job opens the printer as set up.
    std::unique_ptr<QPrinter> p = OpenApplicationPrinter();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(p->copyCount(), 3);
    // Print Setup never writes the printer choice.
    EXPECT_FALSE(fw::Profile::contains(QStringLiteral("PrinterConfig"), QStringLiteral("PrinterName")));
}

}  // namespace
