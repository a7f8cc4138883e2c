#include "framework/support/qt_app.h"
#include "imaging/controls/app_helpers.h"
#include "print/support/fake_printers.h"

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

TEST(ApplicationPrinter, NoPrinterGivesFailed)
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
        FakePrinterBackend backend(c.printers, c.defaultName);
        ScopedPrinterBackend scope(&backend);
        EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("Failed")) << c.what;
        EXPECT_FALSE(ApplicationPrinter().isSet()) << c.what;
        EXPECT_FALSE(OpenApplicationPrinter()) << c.what;
    }
}

}  // namespace
