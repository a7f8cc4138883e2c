#include "imaging/controls/printer_backend.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace {
PrinterBackend*& installed()
{
    static PrinterBackend* backend = nullptr;
    return backend;
}
}  // namespace

QString PrinterBackend::nameOf(const QPrinter& printer) const
{
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return QString();
    return printer.printerName();
}

QList<PrinterEntry> SystemPrinterBackend::printers() const
{
    QList<PrinterEntry> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        out.append({info.printerName(), info.location()});
    return out;
}

QString SystemPrinterBackend::defaultPrinterName() const { return QPrinterInfo::defaultPrinterName(); }

std::unique_ptr<QPrinter> SystemPrinterBackend::open(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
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
