/*
 * Keeps the main frame and active view in two function-local QPointer slots, so both getters
 * return null once their widget is destroyed.
 */
#include "framework/app_windows.h"

#include <QPointer>
#include <QWidget>

namespace fw {
namespace {
QPointer<QWidget>& frameRef()
{
    static QPointer<QWidget> p;
    return p;
}
QPointer<QWidget>& viewRef()
{
    static QPointer<QWidget> p;
    return p;
}
}  // namespace

QWidget* mainFrame() { return frameRef().data(); }
void setMainFrame(QWidget* w) { frameRef() = w; }
QWidget* activeView() { return viewRef().data(); }
void setActiveView(QWidget* w) { viewRef() = w; }

}  // namespace fw
