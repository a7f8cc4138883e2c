#include "framework/support/qt_app.h"

#include <QApplication>
#include <cstdlib>

namespace fwtest {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "kelvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *a;
}

} // namespace fwtest
