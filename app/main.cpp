// Kelvane start-up. The application shell grows here; for now the main window opens empty.
#include "app/header_tools/list_opener.h"
#include "framework/profile.h"

#include <QApplication>
#include <QMainWindow>
#include <QPalette>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A series keeps hundreds of megabytes of decoded frames in blocks of a few hundred kilobytes.
// With 4 KiB pages, faulting that memory in costs several times the decoding itself; letting
// malloc ask for transparent huge pages removes most of it. glibc reads the setting only at
// process start, so the process starts itself again once with the setting added. If that fails
// the program simply runs with ordinary pages.
void RestartWithHugePageHeap(char** argv)
{
    constexpr const char* kTunable = "glibc.malloc.hugetlb=1";
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return;
    std::string tunables = current && *current ? std::string(current) + ":" + kTunable : kTunable;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Still here: carry on without it, and keep the environment as it was for child processes.
    if (current)
        setenv("GLIBC_TUNABLES", current, 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

}  // namespace

int main(int argc, char** argv)
{
    RestartWithHugePageHeap(argv);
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
