#pragma once
// Where the program's main windows are, for owners of boxes and dialogs.

class QWidget;

namespace fw {

QWidget* mainFrame();
void setMainFrame(QWidget* w);
QWidget* activeView();
void setActiveView(QWidget* w);

}  // namespace fw
