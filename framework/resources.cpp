/*
 * Keeps process-wide tables of strings, menus, toolbars and accelerator lists keyed by id under
 * one mutex, and builds Qt menus, menu bars, toolbars and shortcuts from them. Menu items carry
 * their command id, label and key as dynamic properties ("commandId", "menuText", "menuKey"). Each
 * built menu refreshes enable, check and text state from CommandRouter just before it shows.
 * Toolbar buttons and shortcuts use the router's action for an id, while menu items get actions of
 * their own that execute the command or, in popups, only report it. A string's first line serves
 * as the status prompt, and the text after the first newline as the tooltip.
 */
#include "framework/resources.h"

#include "framework/commands.h"
#include "framework/hooks.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <map>
#include <mutex>

namespace fw {
namespace {

struct Tables {
    std::mutex lock;
    std::map<int, QString> strings;
    std::map<int, std::vector<MenuItem>> menus;
    std::map<int, std::vector<int>> toolbars;
    std::map<int, std::vector<Accel>> accels;
};

Tables& tables()
{
    static Tables t;
    return t;
}

// The item's text with its key after a tab, which the menu shows in its key column.
void composeMenuText(QAction* item)
{
    // Built from the stored label and key, not from the action's current text, so repeated calls
    // never append a second key.
    const QString label = item->property("menuText").toString();
    const QKeySequence key = item->property("menuKey").value<QKeySequence>();
    item->setText(key.isEmpty() ? label : label + u'\t' + key.toString(QKeySequence::NativeText));
}

void updateMenu(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        const QVariant v = a->property("commandId");
        if (!v.isValid())
            continue;
        // Only actions with a commandId are refreshed; submenu and separator actions are skipped.
        // A text from the query replaces the label but keeps the key.
        const CmdUI ui = CommandRouter::get().query(v.toInt());
        a->setEnabled(ui.enabled);
        // A nonzero check makes the item both checkable and checked; zero clears both.
        a->setCheckable(ui.check != 0);
        a->setChecked(ui.check != 0);
        if (!ui.text.isEmpty()) {
            a->setProperty("menuText", ui.text);
            composeMenuText(a);
        }
    }
}

void fill(QMenu* menu, const std::vector<MenuItem>& items, bool runCommands)
{
    for (const MenuItem& it : items) {
        // An item with children becomes a submenu, id 0 with empty text becomes a separator, and
        // every other item becomes a command action.
        if (!it.sub.empty()) {
            QMenu* sub = menu->addMenu(it.text);
            fill(sub, it.sub, runCommands);
        } else if (it.id == 0 && it.text.isEmpty()) {
            menu->addSeparator();
        } else {
            // Example: "&Open\tCtrl+O" gives the label "&Open" and the key Ctrl+O, which
            // composeMenuText shows again after a tab.
            const int tab = it.text.indexOf(u'\t');
            auto* a = menu->addAction(QString());
            a->setProperty("menuText", tab < 0 ? it.text : it.text.left(tab));
            setMenuItemKey(a, tab < 0 ? QKeySequence() : QKeySequence(it.text.mid(tab + 1)));
            a->setProperty("commandId", it.id);
            a->setStatusTip(prompt(it.id));
            const int id = it.id;
            // Popups pass false, so choosing an item there runs nothing directly; trackPopup posts
            // the command instead.
            if (runCommands)
                QObject::connect(a, &QAction::triggered, a, [id] { CommandRouter::get().execute(id); });
        }
    }
    // Connected once per menu, so its items are refreshed each time the menu is about to open.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { updateMenu(menu); });
}

}  // namespace

void registerStrings(std::initializer_list<std::pair<int, QString>> table)
{
    std::lock_guard g(tables().lock);
    for (const auto& [id, text] : table)
        tables().strings[id] = text;
}

void registerString(int id, const QString& text)
{
    std::lock_guard g(tables().lock);
    tables().strings[id] = text;
}

QString loadString(int id)
{
    std::lock_guard g(tables().lock);
    auto it = tables().strings.find(id);
    return it == tables().strings.end() ? QString() : it->second;
}

std::vector<int> stringIds()
{
    std::lock_guard g(tables().lock);
    std::vector<int> ids;
    ids.reserve(tables().strings.size());
    for (const auto& [id, text] : tables().strings)
        ids.push_back(id);
    return ids;
}

// Example: "Open a file\nOpen" gives the prompt "Open a file"; text with no newline gives the
// whole string.
QString prompt(int id)
{
    const QString s = loadString(id);
    const int nl = s.indexOf(u'\n');
    return nl < 0 ? s : s.left(nl);
}

// For the same example, gives "Open"; text with no newline gives an empty tooltip.
QString tooltip(int id)
{
    const QString s = loadString(id);
    const int nl = s.indexOf(u'\n');
    return nl < 0 ? QString() : s.mid(nl + 1);
}

void registerMenu(int menuId, std::vector<MenuItem> top)
{
    std::lock_guard g(tables().lock);
    tables().menus[menuId] = std::move(top);
}

const std::vector<MenuItem>* findMenu(int menuId)
{
    std::lock_guard g(tables().lock);
    auto it = tables().menus.find(menuId);
    return it == tables().menus.end() ? nullptr : &it->second;
}

namespace {
QMenu* makeMenu(int menuId, int subMenu, QWidget* parent, bool runCommands)
{
    auto* menu = new QMenu(parent);
    const std::vector<MenuItem>* top = findMenu(menuId);
    // An unknown menu or an out-of-range submenu index yields an empty, untitled menu.
    if (top && subMenu >= 0 && subMenu < int(top->size())) {
        const MenuItem& m = (*top)[size_t(subMenu)];
        menu->setTitle(m.text);
        fill(menu, m.sub, runCommands);
    }
    return menu;
}
}  // namespace

QMenu* buildMenu(int menuId, int subMenu, QWidget* parent) { return makeMenu(menuId, subMenu, parent, true); }

void buildMenuBar(int menuId, QMenuBar* bar)
{
    const std::vector<MenuItem>* top = findMenu(menuId);
    if (!top)
        return;
    for (const MenuItem& m : *top) {
        QMenu* menu = bar->addMenu(m.text);
        fill(menu, m.sub, true);
    }
}

int trackPopup(int menuId, QPoint global, QWidget* owner, int subMenu)
{
    int chosen = 0;
    // When set, the popup hook answers in place of a shown menu, and its choice is posted the same
    // way.
    if (hooks().popup) {
        chosen = hooks().popup(menuId, global);
    } else {
        // The items only report the choice here; the command is posted below.
        QMenu* menu = makeMenu(menuId, subMenu, owner, false);
        QAction* a = menu->exec(global);
        if (a && a->property("commandId").isValid())
            chosen = a->property("commandId").toInt();
        // Deleted here because the menu has the owner as parent and would otherwise live as long
        // as the owner.
        delete menu;
    }
    // 0 means nothing was chosen, so nothing is posted.
    if (chosen != 0)
        CommandRouter::get().post(chosen);
    return chosen;
}

void setMenuItemKey(QAction* item, const QKeySequence& key)
{
    // An action built elsewhere keeps its current text as the label the first time a key is set on
    // it.
    if (!item->property("menuText").isValid())
        item->setProperty("menuText", item->text());
    item->setProperty("menuKey", QVariant::fromValue(key));
    composeMenuText(item);
}

QKeySequence menuItemKey(const QAction* item) { return item->property("menuKey").value<QKeySequence>(); }

QString plainMenuText(const QString& text)
{
    QString s = text;
    const int tab = s.indexOf(u'\t');
    if (tab >= 0)
        s.truncate(tab);
    return stripMnemonic(s);
}

// "&&" becomes one '&' and any other '&' is dropped. Example: "Save && &Exit" gives "Save & Exit".
QString stripMnemonic(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

void registerToolbar(int toolbarId, std::vector<int> buttons)
{
    std::lock_guard g(tables().lock);
    tables().toolbars[toolbarId] = std::move(buttons);
}

const std::vector<int>* findToolbar(int toolbarId)
{
    std::lock_guard g(tables().lock);
    auto it = tables().toolbars.find(toolbarId);
    return it == tables().toolbars.end() ? nullptr : &it->second;
}

void buildToolbar(int toolbarId, QToolBar* bar, const ToolbarControlFactory& factory)
{
    const std::vector<int>* ids = findToolbar(toolbarId);
    if (!ids)
        return;
    bar->setProperty("toolbarId", toolbarId);
    for (int id : *ids) {
        // Id 0 in a toolbar list stands for a separator.
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        // The factory may return null for an id, which falls back to the router's action for that
        // id.
        if (factory) {
            if (QWidget* control = factory(toolbarId, id, bar)) {
                control->setProperty("commandId", id);
                bar->addWidget(control);
                continue;
            }
        }
        bar->addAction(CommandRouter::get().action(id));
    }
}

QWidget* findToolbarControl(QWidget* window, int toolbarId, int id)
{
    if (!window)
        return nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (bar->property("toolbarId").toInt() != toolbarId)
            continue;
        // Searches all descendants of each bar with the matching toolbarId, comparing the
        // commandId given to factory controls.
        for (QWidget* w : bar->findChildren<QWidget*>()) {
            if (w->property("commandId").toInt() == id)
                return w;
        }
    }
    return nullptr;
}

void registerAccelerators(int tableId, std::vector<Accel> table)
{
    std::lock_guard g(tables().lock);
    tables().accels[tableId] = std::move(table);
}

const std::vector<Accel>* findAccelerators(int tableId)
{
    std::lock_guard g(tables().lock);
    auto it = tables().accels.find(tableId);
    return it == tables().accels.end() ? nullptr : &it->second;
}

void applyAccelerators(int tableId, QWidget* window)
{
    // The table is copied under the lock, so router calls below run without holding it.
    std::vector<Accel> table;
    {
        std::lock_guard g(tables().lock);
        auto it = tables().accels.find(tableId);
        if (it == tables().accels.end())
            return;
        table = it->second;
    }
    std::map<int, QList<QKeySequence>> keys;
    // Entries sharing an id merge into one list, so a command can answer to several keys.
    for (const Accel& a : table)
        keys[a.id].append(a.key);
    for (auto& [id, list] : keys) {
        QAction* a = CommandRouter::get().action(id);
        a->setShortcuts(list);
        a->setShortcutContext(Qt::WindowShortcut);
        // A window-context shortcut fires only for an action added to a widget in that window; the
        // contains check keeps the action from being added twice.
        if (window && !window->actions().contains(a))
            window->addAction(a);
    }
}

}  // namespace fw
