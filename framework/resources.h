#pragma once
// Resource tables by id: strings ("prompt\ntooltip" for commands), menus, toolbars and
// accelerators. The tables themselves belong to the code that owns them and are registered at
// start-up; here they are stored and turned into Qt objects.

#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace fw {

void registerStrings(std::initializer_list<std::pair<int, QString>> table);
void registerString(int id, const QString& text);
QString loadString(int id);  // whole text, empty when unknown
QString prompt(int id);      // status-bar text: before the first '\n'
QString tooltip(int id);     // after the first '\n', empty when none
// Every id of the string table, ascending.
std::vector<int> stringIds();

struct MenuItem {
    int id = 0;                 // 0 with empty text: separator
    QString text;               // "&Open...\tCtrl+O"
    std::vector<MenuItem> sub;  // a popup when not empty
    static MenuItem separator() { return {}; }
};
void registerMenu(int menuId, std::vector<MenuItem> top);
const std::vector<MenuItem>* findMenu(int menuId);
// A popup of menu menuId: its top-level item subMenu. Items run their commands through the
// router; update handlers run each time the menu (or a sub-menu) is about to show.
QMenu* buildMenu(int menuId, int subMenu = 0, QWidget* parent = nullptr);
void buildMenuBar(int menuId, QMenuBar* bar);
// Shows the context menu (or asks hooks().popup), and posts the chosen id so the command runs
// after the caller's handler returns. Returns the chosen id, 0 for none.
int trackPopup(int menuId, QPoint global, QWidget* owner, int subMenu = 0);
// The key a menu item shows beside its text. The item holds no shortcut itself: the window's
// command action owns the key, and a second holder would make the key ambiguous (and dead) whenever
// the focus sits where both are reachable, as on the menu bar after a menu was closed with Escape.
void setMenuItemKey(QAction* item, const QKeySequence& key);
QKeySequence menuItemKey(const QAction* item);
// The text of an item without its mnemonic marks and accelerator part ("&Open...\tCtrl+O" ->
// "Open...").
QString plainMenuText(const QString& text);
// The text without its mnemonic marks ("&&" stays one '&').
QString stripMnemonic(const QString& text);

void registerToolbar(int toolbarId, std::vector<int> buttons);  // 0 = separator
const std::vector<int>* findToolbar(int toolbarId);
// Asked for each button id of a toolbar: a widget to put there in place of the command's button,
// or null for the button.
using ToolbarControlFactory = std::function<QWidget*(int toolbarId, int id, QToolBar* bar)>;
// The bar keeps toolbarId in its property "toolbarId"; a control from the factory keeps its
// command id in its property "commandId".
void buildToolbar(int toolbarId, QToolBar* bar, const ToolbarControlFactory& factory = {});
// A control of a toolbar built by buildToolbar, found by the two ids; null when missing.
QWidget* findToolbarControl(QWidget* window, int toolbarId, int id);

struct Accel {
    int id;
    QKeySequence key;
};
void registerAccelerators(int tableId, std::vector<Accel> table);
// The registered table; null when there is none.
const std::vector<Accel>* findAccelerators(int tableId);
// Gives the router's actions their shortcuts and adds them to the window so keys work anywhere.
void applyAccelerators(int tableId, QWidget* window);

}  // namespace fw
