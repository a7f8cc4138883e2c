// Kelvane start-up. The application shell grows here; for now the main window opens empty.
#include "app/header_tools/list_opener.h"
#include "framework/profile.h"

#include <QApplication>
#include <QMainWindow>
#include <QPalette>

#include <clocale>

int main(int argc, char** argv)
{
    // Made first so it goes last: everything that writes settings (the application object, which
    // deletes the user options, and every window) is gone before the store closes.
    fw::ProfileStore settings;
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallHeaderListOpener();
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Kelvane"));
    QPalette pal = frame.palette();
    pal.setColor(QPalette::Window, Qt::black);
    frame.setPalette(pal);
    frame.setAutoFillBackground(true);
    frame.resize(1024, 768);
    frame.showMaximized();
    return app.exec();
}
