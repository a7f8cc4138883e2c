#include "imaging/controls/app_helpers.h"

#include "framework/input.h"

#include <QPrinterInfo>

namespace {
QString& appPrinter()
{
    static QString name;
    return name;
}
}  // namespace

int PumpMessages() { return fw::pumpMessages(); }

void SetApplicationPrinter(const QString& name) { appPrinter() = name; }

QString GetDefaultPrinterName()
{
    QString& name = appPrinter();
    if (name.isEmpty())
        name = QPrinterInfo::defaultPrinterName();
    // Printer names are kept whole: a CUPS queue name longer than the old 32-character device
    // field would otherwise name no printer.
    return name.isEmpty() ? QStringLiteral("Failed") : name;
}
