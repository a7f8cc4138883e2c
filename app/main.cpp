// Kelvane start-up: the settings store, the Qt application, the application object with its
// document, main frame and view, then the event loop. Paths on the command line are opened once
// the window shows.
#include "app/kelvane_app.h"
#include "framework/profile.h"
#include "print/view_printing.h"
#include "views/kelvane_view.h"
#include "volume/render3d/wnd3d.h"

#include <QApplication>
#include <QStringList>

#include <clocale>

int main(int argc, char** argv)
{
    // Made first so it goes last: everything that writes settings (the application object, which
    // deletes the user options, and every window) is gone before the store closes.
    fw::ProfileStore settings;
    // The 3D windows share their GL objects with a context made before any window exists.
    MCWnd3D::ConfigureApplication();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetWindow3DFactory(&MCWnd3D::Make);
    InstallViewPrinting();
    CKelvaneApp kelvane;
    if (!kelvane.InitInstance(true, QApplication::arguments().mid(1)))
        return 1;
    const int rc = app.exec();
    // The options are written back here, while the application and the store still live.
    kelvane.ExitInstance();
    return rc;
}
