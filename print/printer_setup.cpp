#include "print/printer_setup.h"

#include "framework/common_dialogs.h"
#include "imaging/controls/app_helpers.h"
#include "imaging/controls/printer_backend.h"

#include <QPrinter>

bool PrintDialogAllPages(QWidget* owner, QPrinter& printer) { return fw::printDialog(owner, printer, false); }

namespace {

// The dialog `choose` on the application's printer; OK makes what was chosen the application's.
bool ChooseApplicationPrinter(QWidget* owner, bool (*choose)(QWidget*, QPrinter&))
{
    // Loads the system's default printer when the application has none yet.
    GetDefaultPrinterName();
    std::unique_ptr<QPrinter> printer = OpenApplicationPrinter();
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!choose(owner, *printer))
        return false;
    const QString name = printerBackend().nameOf(*printer);
    if (name.isEmpty())
        return false;
    AppPrinter& app = ApplicationPrinter();
    app.name = name;
    app.layout = printer->pageLayout();
    app.copies = printer->copyCount();
    return true;
}

}  // namespace

bool PrintSetup(QWidget* owner) { return ChooseApplicationPrinter(owner, fw::printSetupDialog); }

bool PreparePrinting(QWidget* owner) { return ChooseApplicationPrinter(owner, PrintDialogAllPages); }
