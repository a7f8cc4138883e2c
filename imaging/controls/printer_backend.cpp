/*
 * Lists, names and opens printers through a replaceable backend. printerBackend returns the
 * installed backend, or else a function-local system one. The base class merges that backend's
 * queues with the PDF printer, which it adds only when a PDF printer can actually be made.
 */
#include "imaging/controls/printer_backend.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
PrinterBackend*& installed()
{
    // Kept inside a function so the pointer is initialised on first use, whatever order the
    // program's statics start in.
    static PrinterBackend* backend = nullptr;
    return backend;
}
}  // namespace

bool IsPdfPrinter(const QString& name) { return name == QLatin1String(kPdfPrinterName); }

QList<PrinterEntry> PrinterBackend::printers() const
{
    QList<PrinterEntry> out = queues();
    // The PDF printer built here is thrown away at once; it only tells whether PDF output can be
    // made on this system.
    if (openPdf())
        out.append({QString::fromLatin1(kPdfPrinterName), QString()});
    return out;
}

QString PrinterBackend::defaultPrinterName() const
{
    const QString queue = defaultQueueName();
    return queue.isEmpty() ? QString::fromLatin1(kPdfPrinterName) : queue;
}

std::unique_ptr<QPrinter> PrinterBackend::open(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    return IsPdfPrinter(name) ? openPdf() : openQueue(name);
}

QString PrinterBackend::nameOf(const QPrinter& printer) const
{
    // PDF output writes to a file too, so it must be recognised before the file-name test below,
    // or it would come back empty.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QString::fromLatin1(kPdfPrinterName);
    if (!printer.outputFileName().isEmpty())
        return QString();
    return printer.printerName();
}

std::unique_ptr<QPrinter> PrinterBackend::openPdf() const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    // The format is read back because the one asked for may not be the one the printer ends up
    // with; the result is null then.
    if (printer->outputFormat() != QPrinter::PdfFormat)
        return nullptr;
    printer->setResolution(600);
    printer->setFullPage(false);
    // A page printed from the file later on paper loses nothing at its edges: 1/6 inch is what
    // common office printers cannot reach.
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(12, 12, 12, 12), QPageLayout::Point));
    return printer;
}

QList<PrinterEntry> SystemPrinterBackend::queues() const
{
    QList<PrinterEntry> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        out.append({info.printerName(), info.location()});
    return out;
}

QString SystemPrinterBackend::defaultQueueName() const { return QPrinterInfo::defaultPrinterName(); }

std::unique_ptr<QPrinter> SystemPrinterBackend::openQueue(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // A printer that is not valid, or that names a different queue than the one requested, counts
    // as not opened.
    if (!printer->isValid() || printer->printerName() != name)
        return nullptr;
    return printer;
}

PrinterBackend& printerBackend()
{
    static SystemPrinterBackend system;
    PrinterBackend* b = installed();
    return b ? *b : system;
}

void setPrinterBackend(PrinterBackend* backend) { installed() = backend; }
