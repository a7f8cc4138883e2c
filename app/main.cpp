// Kelvane start-up: the settings store, the Qt application, the application object and its main
// frame, then the event loop.
#include "app/header_tools/list_opener.h"
#include "app/kelvane_app.h"
#include "framework/profile.h"
#include "print/view_printing.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    // Made first so it goes last: everything that writes settings (the application object, which
    // deletes the user options, and every window) is gone before the store closes.
    fw::ProfileStore settings;
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallHeaderListOpener();
    InstallViewPrinting();
    CKelvaneApp kelvane;
    if (!kelvane.InitInstance())
        return 1;
    const int rc = app.exec();
    // The options are written back here, while the application and the store still live.
    kelvane.ExitInstance();
    return rc;
}
