#include "imaging/controls/app_helpers.h"

#include "framework/input.h"
#include "imaging/controls/printer_backend.h"

#include <QPrinter>

int PumpMessages() { return fw::pumpMessages(); }

AppPrinter& ApplicationPrinter()
{
    static AppPrinter record;
    return record;
}

void SetApplicationPrinter(const QString& name)
{
    AppPrinter& record = ApplicationPrinter();
    record = AppPrinter{};
    record.name = name;
    if (std::unique_ptr<QPrinter> printer = printerBackend().open(name)) {
        record.layout = printer->pageLayout();
        record.copies = printer->copyCount();
    }
}

QString GetDefaultPrinterName()
{
    AppPrinter& record = ApplicationPrinter();
    if (!record.isSet()) {
        // A default queue that cannot be opened is no printer; the PDF printer stands in for it as
        // it does for a system without queues.
        for (const QString& name :
             {printerBackend().defaultPrinterName(), QString::fromLatin1(kPdfPrinterName)}) {
            if (std::unique_ptr<QPrinter> printer = printerBackend().open(name)) {
                record.name = name;
                record.layout = printer->pageLayout();
                record.copies = printer->copyCount();
                break;
            }
        }
    }
    // Printer names are kept whole, however long: a CUPS queue name cut short would name no
    // printer.
    return record.isSet() ? record.name : QStringLiteral("Failed");
}

std::unique_ptr<QPrinter> OpenApplicationPrinter()
{
    const AppPrinter& record = ApplicationPrinter();
    if (!record.isSet())
        return nullptr;
    std::unique_ptr<QPrinter> printer = printerBackend().open(record.name);
    if (!printer)
        return nullptr;
    if (record.layout.isValid())
        printer->setPageLayout(record.layout);
    printer->setCopyCount(record.copies < 1 ? 1 : record.copies);
    return printer;
}
