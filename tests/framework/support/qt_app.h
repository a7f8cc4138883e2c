#pragma once
// One QApplication for the whole test executable (offscreen platform).

class QApplication;

namespace fwtest {
QApplication& app();
}  // namespace fwtest
