#pragma once
// A printer backend for tests: named queues that print into PDF files of a chosen resolution,
// paper and margins, beside the real PDF printer.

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

// A PDF printer that remembers the queue it stands for and the file that stands for the queue; a
// print dialog that gives it another file has chosen the PDF printer instead.
class FakeQPrinter : public QPrinter {
public:
    explicit FakeQPrinter(const QString& queue) : QPrinter(QPrinter::HighResolution), queue_(queue) {}
    QString queue_;
    QString file_;
};

// The queues as given, and the PDF printer every system has unless pdf is switched off.
class FakePrinterBackend : public PrinterBackend {
public:
    // Output files of the queues go to dir/<queue>-<n>.pdf.
    explicit FakePrinterBackend(std::vector<FakePrinterSpec> printers = {}, QString defaultName = {},
                                QString dir = {});
    QString nameOf(const QPrinter& printer) const override;

    std::vector<FakePrinterSpec> specs;
    QString defaultName;
    QString dir;
    bool pdf = true;
    mutable QStringList files;  // every output file of a queue named so far
    mutable int opened = 0;

protected:
    QList<PrinterEntry> queues() const override;
    QString defaultQueueName() const override { return defaultName; }
    std::unique_ptr<QPrinter> openQueue(const QString& name) const override;
    std::unique_ptr<QPrinter> openPdf() const override;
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
