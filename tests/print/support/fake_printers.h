#pragma once
// A printer backend for tests: named printers that print into PDF files of a chosen resolution,
// paper and margins.

#include "imaging/controls/printer_backend.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QStringList>
#include <vector>

namespace printtest {

struct FakePrinterSpec {
    explicit FakePrinterSpec(QString name_ = {}, int dpi_ = 300) : name(std::move(name_)), dpi(dpi_) {}
    FakePrinterSpec& landscape()
    {
        orientation = QPageLayout::Landscape;
        return *this;
    }
    FakePrinterSpec& unopenable()
    {
        canOpen = false;
        return *this;
    }
    QString name;
    QString location;
    int dpi = 300;
    QPageSize::PageSizeId paper = QPageSize::A4;
    QMarginsF marginsMm{3, 3, 3, 3};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool canOpen = true;  // false: listed, but it cannot be opened
};

// A PDF printer that remembers the queue it stands for.
class FakeQPrinter : public QPrinter {
public:
    explicit FakeQPrinter(const QString& queue) : QPrinter(QPrinter::HighResolution), queue_(queue) {}
    QString queue_;
};

class FakePrinterBackend : public PrinterBackend {
public:
    // Output files go to dir/<queue>-<n>.pdf.
    explicit FakePrinterBackend(std::vector<FakePrinterSpec> printers = {}, QString defaultName = {},
                                QString dir = {});
    QList<PrinterEntry> printers() const override;
    QString defaultPrinterName() const override { return defaultName; }
    std::unique_ptr<QPrinter> open(const QString& name) const override;
    QString nameOf(const QPrinter& printer) const override;

    std::vector<FakePrinterSpec> specs;
    QString defaultName;
    QString dir;
    mutable QStringList files;  // every output file named so far
    mutable int opened = 0;
};

// Installs a backend for the life of the object, with the application's printer forgotten before
// and after.
class ScopedPrinterBackend {
public:
    explicit ScopedPrinterBackend(PrinterBackend* backend);
    ~ScopedPrinterBackend();
    ScopedPrinterBackend(const ScopedPrinterBackend&) = delete;
    ScopedPrinterBackend& operator=(const ScopedPrinterBackend&) = delete;
};

}  // namespace printtest
