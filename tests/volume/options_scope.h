#pragma once
// A user-options record on a temporary settings file for one test, reachable through
// AppUserOptions while the scope lives, and the GUI application text measuring needs.

#include "framework/profile.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/user_options.h"

#include <QTemporaryDir>
#include <memory>

class OptionsScope {
public:
    OptionsScope()
    {
        fwtest::app();
        fw::Profile::useIniFile(dir_.filePath(QStringLiteral("kelvane.ini")));
        options_ = std::make_unique<MCUserOptions>();
        AppUserOptions = options_.get();
    }
    ~OptionsScope() { AppUserOptions = nullptr; }
    MCUserOptions& operator*() { return *options_; }
    MCUserOptions* operator->() { return options_.get(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<MCUserOptions> options_;
};
