#include "framework/support/qt_app.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace fwtest {
namespace {

QApplication* instance = nullptr;

// The application goes before the process ends, so what Qt frees on exit is not reported as a leak.
class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete instance;
        instance = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

QApplication& app()
{
    static int argc = 1;
    static char name[] = "kelvane-test";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        instance = new QApplication(argc, argv);
    }
    return *instance;
}

}  // namespace fwtest
