/*
 * Lets the user customize a main window's toolbars, keyboard shortcuts and toolbar options, keeps
 * those changes across sessions, and provides the dialog that edits them. MCCommandBars builds a
 * sorted list of known command ids from the string table, the main menu, the toolbar tables and
 * the accelerator table. It holds each bar's item list and the key map, and turns them into
 * toolbar widgets, menu key labels and tooltips, using the command router's shared actions.
 * MCCustomizeSheet never edits widgets itself: each edit copies a bar's contents or a command's
 * keys, changes the copy and hands it back through setContents or setShortcuts, then refills its
 * own views from the stored state. serialize and restore move the whole state to and from compact
 * JSON, which Save and Load keep in the profile.
 */
#include "app/customize_sheet.h"

#include "app/res/toolbar_icons.h"
#include "framework/commands.h"
#include "framework/message_box.h"
#include "framework/profile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

// Titles of the command categories, from the string table.
constexpr int kNewMenuTitle = 9162;
constexpr int kAllCommandsTitle = 9169;
constexpr int kBuiltInMenusTitle = 9174;

// Profile section and key under which Save writes the JSON and Load reads it back.
const QString kSection = QStringLiteral("CommandBars");
const QString kKey = QStringLiteral("Customization");

// Command ids start here; the string table's lower ids are texts, not commands.
constexpr int kFirstCommandId = 0x8000;

// Flattens a menu tree into the ids of its leaf items, in display order. An entry with a submenu
// adds only its children, and leaves with id 0 (separators) are skipped. For example, a menu
// holding {5, 0, 6} and a submenu {7} yields [5, 6, 7].
void collectMenuIds(const std::vector<fw::MenuItem>& items, std::vector<int>& out)
{
    for (const fw::MenuItem& it : items) {
        if (!it.sub.empty())
            collectMenuIds(it.sub, out);
        else if (it.id != 0)
            out.push_back(it.id);
    }
}

// Depth-first search that returns the first leaf with this id in menu order, or nullptr. Entries
// that have a submenu are searched but never matched themselves.
const fw::MenuItem* findMenuItem(const std::vector<fw::MenuItem>& items, int id)
{
    for (const fw::MenuItem& it : items) {
        if (!it.sub.empty()) {
            if (const fw::MenuItem* m = findMenuItem(it.sub, id))
                return m;
        } else if (it.id == id) {
            return &it;
        }
    }
    return nullptr;
}

// Plain tooltip text, falling back to the command's prompt when the tooltip string is empty.
// applyToolTips appends the shortcut text later.
QString baseToolTip(int id)
{
    const QString tip = fw::tooltip(id);
    return tip.isEmpty() ? fw::prompt(id) : tip;
}

// Keys are stored as PortableText, and restore parses them with the same format, so a stored key
// reads back independently of the platform's native key names.
QJsonArray keysToJson(const QList<QKeySequence>& keys)
{
    QJsonArray a;
    for (const QKeySequence& k : keys)
        a.append(k.toString(QKeySequence::PortableText));
    return a;
}

// Command ids placed on a bar, including those inside the user's drop-down menus. Separators (0)
// are left out. Built-in menu items are skipped because their id is a menu index, not a command.
std::vector<int> commandIdsOf(const std::vector<MCBarItem>& items)
{
    std::vector<int> ids;
    for (const MCBarItem& it : items) {
        if (it.kind == MCBarItem::Kind::Command)
            ids.push_back(it.id);
        if (it.kind == MCBarItem::Kind::NewMenu)
            for (int id : it.items)
                if (id != 0)
                    ids.push_back(id);
    }
    return ids;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MCCommandBars

MCCommandBars::MCCommandBars(QMainWindow* frame, int menuId, int accelTableId,
                             fw::ToolbarControlFactory factory)
    : QObject(frame), m_pFrame(frame), m_menuId(menuId), m_accelTableId(accelTableId),
      m_factory(std::move(factory))
{
    // of() finds this object by exactly this name, so the two must stay the same.
    setObjectName(QStringLiteral("CommandBars"));
    // Only toolbars with a toolbarId property that names an existing toolbar table are managed,
    // and each starts with its table's contents. m_barIds keeps the findChildren order, which is
    // also the order of the dialog's bar lists.
    for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
        const QVariant v = bar->property("toolbarId");
        if (v.isValid() && fw::findToolbar(v.toInt())) {
            m_barIds.push_back(v.toInt());
            m_contents[v.toInt()] = tableContents(v.toInt());
        }
    }

    // A std::set removes duplicates and sorts the ids. isCommand's binary_search depends on that
    // sorted order.
    std::set<int> all;
    // A string at or above kFirstCommandId counts as a command only if its text contains a
    // newline.
    for (int id : fw::stringIds())
        if (id >= kFirstCommandId && fw::loadString(id).contains(u'\n'))
            all.insert(id);
    if (const std::vector<fw::MenuItem>* menu = fw::findMenu(menuId)) {
        std::vector<int> ids;
        collectMenuIds(*menu, ids);
        all.insert(ids.begin(), ids.end());
    }
    // findToolbar cannot return null here, because only bars whose table was found were added to
    // m_barIds above.
    for (int bar : m_barIds)
        for (int id : *fw::findToolbar(bar))
            if (id != 0)
                all.insert(id);
    // Accelerator ids are added too, so a command that is reachable only by a key can still be
    // listed and given keys.
    if (const std::vector<fw::Accel>* table = fw::findAccelerators(accelTableId))
        for (const fw::Accel& a : *table)
            all.insert(a.id);
    m_all.assign(all.begin(), all.end());

    // Every command that has a default key is marked applied. applyShortcuts then keeps that
    // action's keys in step even after the user removes all of them.
    m_keys = defaultKeys();
    for (const auto& [id, keys] : m_keys)
        m_applied.insert(id);
    // Only sets icon sizes and installs the tooltip filter. Nothing is rebuilt here, so the bars
    // keep the widgets they were created with until their first edit or restore.
    applyOptions();
}

// Looks only at the frame's direct children, for the name set in the constructor. A null frame
// gives null.
MCCommandBars* MCCommandBars::of(const QWidget* frame)
{
    return frame ? frame->findChild<MCCommandBars*>(QStringLiteral("CommandBars"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

// Bars whose widget can no longer be found are left out, so the result can be shorter than
// m_barIds.
std::vector<QToolBar*> MCCommandBars::toolbars() const
{
    std::vector<QToolBar*> bars;
    for (int id : m_barIds)
        if (QToolBar* b = toolbar(id))
            bars.push_back(b);
    return bars;
}

// Searches the frame's whole widget tree on every call and returns the first bar whose property
// matches.
QToolBar* MCCommandBars::toolbar(int toolbarId) const
{
    for (QToolBar* bar : m_pFrame->findChildren<QToolBar*>())
        if (bar->property("toolbarId").toInt() == toolbarId)
            return bar;
    return nullptr;
}

// An unknown id gets a shared empty vector instead of a new map entry. This keeps m_contents
// limited to managed bars, which setContents and restore check with contains().
const std::vector<MCBarItem>& MCCommandBars::contents(int toolbarId) const
{
    static const std::vector<MCBarItem> none;
    auto it = m_contents.find(toolbarId);
    return it == m_contents.end() ? none : it->second;
}

// In a toolbar table, id 0 means a separator. For example, the table {A, 0, B} becomes [command A,
// separator, command B].
std::vector<MCBarItem> MCCommandBars::tableContents(int toolbarId)
{
    std::vector<MCBarItem> items;
    if (const std::vector<int>* ids = fw::findToolbar(toolbarId))
        for (int id : *ids)
            items.push_back(id == 0 ? MCBarItem::separator() : MCBarItem::command(id));
    return items;
}

// Keeps only items that can be built. Commands must be in m_all, built-in menus must index an
// existing top-level menu, and drop-down menus keep their separators and known commands. A
// drop-down is kept even if it ends up empty. Example: [cmd 99 (unknown), separator, menu 1] with
// two top-level menus becomes [separator, menu 1].
std::vector<MCBarItem> MCCommandBars::known(std::vector<MCBarItem> items) const
{
    const int menus = int(menuCategories().size());
    std::vector<MCBarItem> out;
    for (MCBarItem& it : items) {
        switch (it.kind) {
        case MCBarItem::Kind::Separator: out.push_back(MCBarItem::separator()); break;
        case MCBarItem::Kind::Command:
            if (isCommand(it.id))
                out.push_back(it);
            break;
        case MCBarItem::Kind::BuiltInMenu:
            if (it.id >= 0 && it.id < menus)
                out.push_back(it);
            break;
        case MCBarItem::Kind::NewMenu: {
            std::erase_if(it.items, [this](int id) { return id != 0 && !isCommand(id); });
            out.push_back(std::move(it));
            break;
        }
        }
    }
    return out;
}

// Ignored for bars that were not found at construction. After the contents are stored, the bar's
// widgets are rebuilt. Menu key labels and tooltips are refreshed for the rebuilt drop-downs and
// any newly placed commands, and the router refreshes every action's state.
void MCCommandBars::setContents(int toolbarId, std::vector<MCBarItem> items)
{
    if (!m_contents.contains(toolbarId))
        return;
    m_contents[toolbarId] = known(std::move(items));
    rebuild(toolbarId);
    showKeysInMenus();
    applyToolTips();
    fw::CommandRouter::get().refreshAll();
}

// Goes through setContents, so a reset gets the same rebuild and refreshes as any other edit.
void MCCommandBars::resetBar(int toolbarId) { setContents(toolbarId, tableContents(toolbarId)); }

void MCCommandBars::rebuild(int toolbarId)
{
    QToolBar* bar = toolbar(toolbarId);
    if (!bar)
        return;
    // Separators, controls and drop-downs belong to the bar and go with it; the router's actions
    // stay for the menus and the other bars. A control is deleted now, not later, so the frame's
    // look-up cannot find the old one once the bar is rebuilt.
    const QList<QAction*> old = bar->actions();
    // clear() only takes the actions off the bar. The loop below deletes the ones the bar owns,
    // together with their menus.
    bar->clear();
    for (QAction* a : old) {
        if (a->parent() != bar)
            continue;
        if (QMenu* m = a->menu(); m && m->parent() == bar)
            delete m;
        delete a;
    }

    // InstantPopup makes the whole button open the menu when pressed, because these drop-down
    // actions run no command of their own.
    auto dropDown = [bar](QAction* a) {
        bar->addAction(a);
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            b->setPopupMode(QToolButton::InstantPopup);
    };
    for (const MCBarItem& it : m_contents[toolbarId]) {
        switch (it.kind) {
        case MCBarItem::Kind::Separator: bar->addSeparator(); break;
        case MCBarItem::Kind::Command:
            // The factory may supply a custom widget for this command on this bar. If it returns
            // null, the router's shared action is used instead. The commandId property links the
            // widget to its command.
            if (m_factory) {
                if (QWidget* control = m_factory(toolbarId, it.id, bar)) {
                    control->setProperty("commandId", it.id);
                    bar->addWidget(control);
                    break;
                }
            }
            // The router's action is shared by the menus and every bar and is not owned by this
            // bar, so the cleanup above leaves it alone.
            bar->addAction(fw::CommandRouter::get().action(it.id));
            break;
        case MCBarItem::Kind::BuiltInMenu: {
            // it.id is a top-level menu index. known() has already checked it is in range before
            // contents reach a rebuild.
            QMenu* menu = fw::buildMenu(m_menuId, it.id, bar);
            auto* a = new QAction(fw::stripMnemonic(menu->title()), bar);
            a->setMenu(menu);
            dropDown(a);
            break;
        }
        case MCBarItem::Kind::NewMenu: {
            auto* menu = new QMenu(bar);
            for (int id : it.items) {
                if (id == 0)
                    menu->addSeparator();
                else
                    menu->addAction(fw::CommandRouter::get().action(id));
            }
            // The menu and its action are both parented to the bar, so the next rebuild's cleanup
            // deletes them.
            auto* a = new QAction(it.title, bar);
            a->setMenu(menu);
            dropDown(a);
            break;
        }
        }
    }
    // New buttons and control widgets need the icon size and the tooltip filter, so the options
    // are applied again after every rebuild.
    applyOptions();
}

// Returns a copy of the list, sorted ascending.
std::vector<int> MCCommandBars::allCommands() const { return m_all; }

// m_all is sorted and free of duplicates because it was filled from a std::set, which
// binary_search needs.
bool MCCommandBars::isCommand(int id) const { return std::binary_search(m_all.begin(), m_all.end(), id); }

// Looks up a display name in this order: menu text, tooltip without mnemonic, prompt, then the
// number itself, so the result is never empty. A command with none of these texts shows as its
// decimal id.
QString MCCommandBars::commandName(int id) const
{
    if (const std::vector<fw::MenuItem>* menu = fw::findMenu(m_menuId))
        if (const fw::MenuItem* it = findMenuItem(*menu, id))
            return fw::plainMenuText(it->text);
    const QString tip = fw::stripMnemonic(fw::tooltip(id));
    if (!tip.isEmpty())
        return tip;
    const QString prompt = fw::prompt(id);
    return prompt.isEmpty() ? QString::number(id) : prompt;
}

// One entry per top-level menu item: its text without the mnemonic, and the leaf command ids under
// it. The position in this list is the index stored in built-in menu items, and the row number of
// the dialog's menu categories.
std::vector<std::pair<QString, std::vector<int>>> MCCommandBars::menuCategories() const
{
    std::vector<std::pair<QString, std::vector<int>>> out;
    if (const std::vector<fw::MenuItem>* menu = fw::findMenu(m_menuId)) {
        for (const fw::MenuItem& top : *menu) {
            std::vector<int> ids;
            collectMenuIds(top.sub, ids);
            out.emplace_back(fw::stripMnemonic(top.text), std::move(ids));
        }
    }
    return out;
}

// Several accelerators for one command collect in table order. The first one is what menus,
// tooltips and the dialog's key boxes show.
std::map<int, QList<QKeySequence>> MCCommandBars::defaultKeys() const
{
    std::map<int, QList<QKeySequence>> keys;
    if (const std::vector<fw::Accel>* table = fw::findAccelerators(m_accelTableId))
        for (const fw::Accel& a : *table)
            keys[a.id].append(a.key);
    return keys;
}

QList<QKeySequence> MCCommandBars::shortcuts(int id) const
{
    auto it = m_keys.find(id);
    return it == m_keys.end() ? QList<QKeySequence>{} : it->second;
}

// Unknown ids are ignored, and empty or repeated keys are dropped. Each kept key is taken away
// from every other command, and a command left with no keys is erased, so a key maps to at most
// one command. An empty list erases this command's entry. Example: K belongs to 5 and
// setShortcuts(7, {K}) is called, so 5 loses K (and its entry if K was its only key) and 7 gets
// [K].
void MCCommandBars::setShortcuts(int id, const QList<QKeySequence>& keys)
{
    if (!isCommand(id))
        return;
    QList<QKeySequence> mine;
    for (const QKeySequence& k : keys) {
        if (k.isEmpty() || mine.contains(k))
            continue;
        mine.append(k);
        // One key runs one command.
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            if (it->first != id)
                it->second.removeAll(k);
            // erase returns the next iterator, so the loop stays valid while entries are removed.
            it = it->second.isEmpty() && it->first != id ? m_keys.erase(it) : std::next(it);
        }
    }
    if (mine.isEmpty())
        m_keys.erase(id);
    else
        m_keys[id] = mine;
    applyShortcuts();
}

// Linear scan of the map. It returns 0 when no command owns the key, and an empty key never
// matches.
int MCCommandBars::commandOfKey(const QKeySequence& key) const
{
    if (key.isEmpty())
        return 0;
    for (const auto& [id, keys] : m_keys)
        if (keys.contains(key))
            return id;
    return 0;
}

void MCCommandBars::resetShortcuts()
{
    m_keys = defaultKeys();
    applyShortcuts();
}

// m_applied only grows. A command that once had a key is still visited later, so removing its last
// key also clears the shortcut on its action.
void MCCommandBars::applyShortcuts()
{
    fw::CommandRouter& router = fw::CommandRouter::get();
    for (const auto& [id, keys] : m_keys)
        m_applied.insert(id);
    for (int id : m_applied) {
        QAction* a = router.action(id);
        const QList<QKeySequence> keys = shortcuts(id);
        // For a command without keys, shortcuts() returns an empty list, which removes any
        // shortcut from the action.
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        // The frame holds the action so its key works wherever the focus is in the window.
        if (!keys.isEmpty() && !m_pFrame->actions().contains(a))
            m_pFrame->addAction(a);
    }
    showKeysInMenus();
    applyToolTips();
}

void MCCommandBars::showKeysInMenus()
{
    // The menus, those of the menu bar and those put on bars, show the keys beside their items; the
    // frame's actions run them.
    for (QMenu* menu : m_pFrame->findChildren<QMenu*>()) {
        // Only menu actions that carry a commandId and are not the router's own action are
        // touched. Those separate menu items would not show the command's key otherwise.
        for (QAction* a : menu->actions()) {
            const QVariant v = a->property("commandId");
            if (v.isValid() && m_applied.contains(v.toInt()) &&
                a != fw::CommandRouter::get().action(v.toInt())) {
                const QList<QKeySequence> keys = shortcuts(v.toInt());
                // An empty sequence clears the key label from the menu item.
                fw::setMenuItemKey(a, keys.isEmpty() ? QKeySequence() : keys.first());
            }
        }
    }
}

// Covers every command that ever had a key, plus every command placed on any bar, including those
// inside drop-downs. With shortcutsInToolTips on and Ctrl+S as the first key, a tip "T" becomes "T
// (Ctrl+S)". With the option off, the plain text is set again.
void MCCommandBars::applyToolTips()
{
    fw::CommandRouter& router = fw::CommandRouter::get();
    std::set<int> ids(m_applied.begin(), m_applied.end());
    for (const auto& [bar, items] : m_contents)
        for (int id : commandIdsOf(items))
            ids.insert(id);
    for (int id : ids) {
        QString tip = baseToolTip(id);
        const QList<QKeySequence> keys = shortcuts(id);
        if (m_options.shortcutsInToolTips && !keys.isEmpty())
            tip += QStringLiteral(" (") + keys.first().toString(QKeySequence::NativeText) + u')';
        router.action(id)->setToolTip(tip);
    }
}

// Tooltips are rebuilt because the shortcut option changes their text. Icon size and the event
// filter are handled by applyOptions.
void MCCommandBars::setOptions(const MCBarOptions& options)
{
    m_options = options;
    applyOptions();
    applyToolTips();
}

void MCCommandBars::applyOptions()
{
    // Large icons are 32 px square, otherwise 16 px.
    const int side = m_options.largeIcons ? 32 : 16;
    for (QToolBar* bar : toolbars()) {
        bar->setIconSize(QSize(side, side));
        // Tooltips are let through or eaten here, so the buttons keep their texts either way.
        bar->installEventFilter(this);
        // Children get the filter as well, because the tooltip event goes to the button or control
        // under the mouse, not to the bar.
        for (QWidget* w : bar->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
}

// Returning true swallows the tooltip event, so no tooltip appears while tooltips are turned off.
// All other events pass on unchanged.
bool MCCommandBars::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !m_options.toolTips)
        return true;
    return QObject::eventFilter(watched, event);
}

// Output shape: {"Version":1, "Bars":{bar id: items}, "Keys":{command id: [keys]},
// "Options":{...}}. A bar item is 0 for a separator, a command id, {"Menu": index} or {"NewMenu":
// title, "Items": [ids]}. "Keys" is written only when the map differs from the defaults, so
// restore falls back to the defaults when it is missing.
QByteArray MCCommandBars::serialize() const
{
    QJsonObject root;
    root[QStringLiteral("Version")] = 1;
    // Only bars that differ from their table are kept, so a bar left alone follows the program.
    QJsonObject bars;
    for (int bar : m_barIds) {
        const std::vector<MCBarItem>& items = contents(bar);
        if (items == tableContents(bar))
            continue;
        QJsonArray a;
        for (const MCBarItem& it : items) {
            switch (it.kind) {
            case MCBarItem::Kind::Separator: a.append(0); break;
            case MCBarItem::Kind::Command: a.append(it.id); break;
            case MCBarItem::Kind::BuiltInMenu: a.append(QJsonObject{{QStringLiteral("Menu"), it.id}}); break;
            case MCBarItem::Kind::NewMenu: {
                QJsonArray sub;
                for (int id : it.items)
                    sub.append(id);
                a.append(QJsonObject{{QStringLiteral("NewMenu"), it.title}, {QStringLiteral("Items"), sub}});
                break;
            }
            }
        }
        bars[QString::number(bar)] = a;
    }
    root[QStringLiteral("Bars")] = bars;
    // The whole key map once anything changed: a key taken from a table command must stay taken.
    if (m_keys != defaultKeys()) {
        QJsonObject keys;
        for (const auto& [id, list] : m_keys)
            keys[QString::number(id)] = keysToJson(list);
        root[QStringLiteral("Keys")] = keys;
    }
    root[QStringLiteral("Options")] = QJsonObject{
        {QStringLiteral("LargeIcons"), m_options.largeIcons},
        {QStringLiteral("ToolTips"), m_options.toolTips},
        {QStringLiteral("ShortcutsInToolTips"), m_options.shortcutsInToolTips},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Malformed JSON or a non-object document resets everything and returns false. Otherwise every bar
// first returns to its table, and then the bars listed in the data replace theirs. Non-numeric or
// unmanaged bar ids and non-array values are skipped, and known() removes unknown commands and
// menus.
bool MCCommandBars::restore(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        resetAll();
        return false;
    }
    const QJsonObject root = doc.object();

    for (int bar : m_barIds)
        m_contents[bar] = tableContents(bar);
    const QJsonObject bars = root.value(QStringLiteral("Bars")).toObject();
    for (auto b = bars.begin(); b != bars.end(); ++b) {
        bool ok = false;
        const int bar = b.key().toInt(&ok);
        if (!ok || !m_contents.contains(bar) || !b.value().isArray())
            continue;
        std::vector<MCBarItem> items;
        for (const QJsonValue& v : b.value().toArray()) {
            if (v.isDouble()) {
                // toInt(-1) gives -1 for a number that is not a whole int, so negative and
                // fractional entries are dropped. 0 becomes a separator.
                const int id = v.toInt(-1);
                if (id == 0)
                    items.push_back(MCBarItem::separator());
                else if (id > 0)
                    items.push_back(MCBarItem::command(id));
            } else if (v.isObject()) {
                const QJsonObject o = v.toObject();
                if (o.value(QStringLiteral("Menu")).isDouble()) {
                    // A missing or non-integral index becomes -1, which known() then discards.
                    items.push_back(MCBarItem::builtInMenu(o.value(QStringLiteral("Menu")).toInt(-1)));
                } else if (o.value(QStringLiteral("NewMenu")).isString()) {
                    MCBarItem m = MCBarItem::newMenu(o.value(QStringLiteral("NewMenu")).toString());
                    for (const QJsonValue& id : o.value(QStringLiteral("Items")).toArray())
                        if (id.isDouble() && id.toInt(-1) >= 0)
                            m.items.push_back(id.toInt());
                    items.push_back(std::move(m));
                }
            }
        }
        m_contents[bar] = known(std::move(items));
    }

    // Without a "Keys" object the defaults are used. With one, it replaces the whole map, and only
    // commands that are still known are kept.
    const QJsonValue keys = root.value(QStringLiteral("Keys"));
    if (keys.isObject()) {
        m_keys.clear();
        const QJsonObject k = keys.toObject();
        for (auto it = k.begin(); it != k.end(); ++it) {
            bool ok = false;
            const int id = it.key().toInt(&ok);
            if (!ok || !isCommand(id))
                continue;
            QList<QKeySequence> list;
            for (const QJsonValue& s : it.value().toArray()) {
                const QKeySequence key = QKeySequence::fromString(s.toString(), QKeySequence::PortableText);
                // A string that does not parse yields Key_unknown parts, and such a key is skipped
                // rather than stored.
                bool readable = true;
                for (int i = 0; i < key.count(); ++i)
                    readable = readable && key[i].key() != Qt::Key_unknown;
                if (!readable)
                    continue;
                // A key stored for two commands stays with the lower id, the one read first.
                if (!key.isEmpty() && !list.contains(key) && commandOfKey(key) == 0)
                    list.append(key);
            }
            if (!list.isEmpty())
                m_keys[id] = list;
        }
    } else {
        m_keys = defaultKeys();
    }

    // Each missing option falls back to its own MCBarOptions default.
    const QJsonObject opts = root.value(QStringLiteral("Options")).toObject();
    MCBarOptions o;
    o.largeIcons = opts.value(QStringLiteral("LargeIcons")).toBool(o.largeIcons);
    o.toolTips = opts.value(QStringLiteral("ToolTips")).toBool(o.toolTips);
    o.shortcutsInToolTips = opts.value(QStringLiteral("ShortcutsInToolTips")).toBool(o.shortcutsInToolTips);
    m_options = o;

    // All bars are rebuilt before applyShortcuts, so the menu key labels and tooltips it sets
    // cover the new widgets.
    for (int bar : m_barIds)
        rebuild(bar);
    applyShortcuts();
    fw::CommandRouter::get().refreshAll();
    return true;
}

// Returns bars, keys and options to their defaults. This is also what restore does with unreadable
// data.
void MCCommandBars::resetAll()
{
    for (int bar : m_barIds) {
        m_contents[bar] = tableContents(bar);
        rebuild(bar);
    }
    m_keys = defaultKeys();
    m_options = {};
    applyShortcuts();
    fw::CommandRouter::get().refreshAll();
}

// Always writes the full serialized state, even when nothing differs from the defaults.
void MCCommandBars::Save() const { fw::Profile::writeBinary(kSection, kKey, serialize()); }

// Returns false and changes nothing when the profile holds no entry. Otherwise it returns
// restore's result.
bool MCCommandBars::Load()
{
    QByteArray data;
    if (!fw::Profile::getBinary(kSection, kKey, data))
        return false;
    return restore(data);
}

// ---------------------------------------------------------------------------------------------
// MCCustomizeSheet

namespace {
// Item data roles. RoleKind holds an MCBarItem::Kind as an int. RoleId holds a bar id, a command
// id or a menu index, depending on the list.
enum Role { RoleKind = Qt::UserRole, RoleId };

// The buddy lets the label's & mnemonic move focus to the widget next to it.
QLabel* caption(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}
}  // namespace

// Every edit is applied to MCCommandBars at once, so the dialog only needs a Close button, and
// closing rejects without undoing anything. Each page reads the current bars, categories and
// options when it is built.
MCCustomizeSheet::MCCustomizeSheet(MCCommandBars& bars, QWidget* parent) : QDialog(parent), m_bars(bars)
{
    setWindowTitle(QStringLiteral("Customize"));
    setObjectName(QStringLiteral("CustomizeSheet"));
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->addTab(makeToolbarsPage(), QStringLiteral("&Toolbars"));
    m_pTabs->addTab(makeCommandsPage(), QStringLiteral("&Commands"));
    m_pTabs->addTab(makeKeyboardPage(), QStringLiteral("&Keyboard"));
    m_pTabs->addTab(makeOptionsPage(), QStringLiteral("&Options"));
    layout->addWidget(m_pTabs, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 460);
}

// ---- Toolbars

QWidget* MCCustomizeSheet::makeToolbarsPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    m_pBarList = new QListWidget(page);
    grid->addWidget(caption(QStringLiteral("Tool&bars:"), m_pBarList), 0, 0);
    grid->addWidget(m_pBarList, 1, 0, 2, 1);
    auto* reset = new QPushButton(QStringLiteral("&Reset"), page);
    grid->addWidget(reset, 1, 1);
    grid->setRowStretch(2, 1);
    fillBarList();
    // Checking or unchecking a row shows or hides its bar immediately. fillBarList blocks signals,
    // so its own setCheckState calls do not reach this handler.
    connect(m_pBarList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (QToolBar* bar = m_bars.toolbar(item->data(RoleId).toInt()))
            bar->setVisible(item->checkState() == Qt::Checked);
    });
    connect(reset, &QPushButton::clicked, this, [this] { ResetCurrentBar(); });
    return page;
}

void MCCustomizeSheet::fillBarList()
{
    const QSignalBlocker block(m_pBarList);
    m_pBarList->clear();
    for (QToolBar* bar : m_bars.toolbars()) {
        auto* item = new QListWidgetItem(bar->windowTitle(), m_pBarList);
        item->setData(RoleId, bar->property("toolbarId"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
    }
    // Selects the first row so Reset has a bar to work on. With no bars there is no row 0 and the
    // current item stays null.
    m_pBarList->setCurrentRow(0);
}

// Resets the bar selected on the Toolbars page. The Commands page's tree is refilled only when it
// shows that same bar.
void MCCustomizeSheet::ResetCurrentBar()
{
    const QListWidgetItem* item = m_pBarList->currentItem();
    if (!item)
        return;
    const int bar = item->data(RoleId).toInt();
    m_bars.resetBar(bar);
    if (targetBar() == bar)
        fillBarContents();
}

// ---- Commands

QWidget* MCCustomizeSheet::makeCommandsPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    m_pCategories = new QListWidget(page);
    m_pCommands = new QListWidget(page);
    m_pTargetBar = new QComboBox(page);
    m_pBarContents = new QTreeWidget(page);
    m_pBarContents->setHeaderHidden(true);
    m_pBarContents->setRootIsDecorated(false);
    grid->addWidget(caption(QStringLiteral("Cate&gories:"), m_pCategories), 0, 0);
    grid->addWidget(m_pCategories, 1, 0, 2, 1);
    grid->addWidget(caption(QStringLiteral("Comman&ds:"), m_pCommands), 0, 1);
    grid->addWidget(m_pCommands, 1, 1, 2, 1);
    grid->addWidget(caption(QStringLiteral("Tool&bar:"), m_pTargetBar), 0, 2);
    grid->addWidget(m_pTargetBar, 1, 2);
    grid->addWidget(m_pBarContents, 2, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);

    auto* buttons = new QVBoxLayout;
    // Helper that creates a button on the page, connects it to its slot and stacks it in the
    // button column. It captures locals by reference and is used only within this function.
    auto button = [&](const char* text, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), page);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("&Add", [this] { AddCommand(); });
    button("Add &Separator", [this] { AddSeparator(); });
    button("&Remove", [this] { RemoveItem(); });
    button("Move &Up", [this] { MoveItem(-1); });
    button("Move Do&wn", [this] { MoveItem(1); });
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 3, 2, 1);

    // Category rows are the menus first, then All Commands, Built-in Menus and New Menu.
    // fillCommands picks its case by comparing the row with the menu count, so this order must
    // match it.
    for (const auto& [name, ids] : m_bars.menuCategories())
        m_pCategories->addItem(name);
    m_pCategories->addItem(fw::loadString(kAllCommandsTitle));
    m_pCategories->addItem(fw::loadString(kBuiltInMenusTitle));
    m_pCategories->addItem(fw::loadString(kNewMenuTitle));
    // Connected before setCurrentRow, so selecting row 0 already fills the command list.
    connect(m_pCategories, &QListWidget::currentRowChanged, this, [this] { fillCommands(); });
    m_pCategories->setCurrentRow(0);

    for (QToolBar* bar : m_bars.toolbars())
        m_pTargetBar->addItem(bar->windowTitle(), bar->property("toolbarId"));
    // Connected after the combo is filled, so the first bar's contents are loaded by the explicit
    // call below.
    connect(m_pTargetBar, &QComboBox::currentIndexChanged, this, [this] { fillBarContents(); });
    // Only drop-down menu titles are editable, so a change here means a rename. fillBarContents
    // blocks signals, so its own changes do not arrive here.
    connect(m_pBarContents, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        const int top = m_pBarContents->indexOfTopLevelItem(item);
        const QString title = item->text(0).trimmed();
        // Applied from the event loop: the list is rebuilt, and the editor that changed the row
        // still works on it when this signal comes.
        QMetaObject::invokeMethod(
            this, [this, top, title] { RenameMenu(top, title); }, Qt::QueuedConnection);
    });
    fillBarContents();
    return page;
}

// Rows before nMenus list that menu's commands, row nMenus lists all commands, and row nMenus+1
// lists each top-level menu as a built-in menu carrying its index. Any later row offers a single
// new drop-down menu.
void MCCustomizeSheet::fillCommands()
{
    m_pCommands->clear();
    const int row = m_pCategories->currentRow();
    if (row < 0)
        return;
    const auto menus = m_bars.menuCategories();
    const int nMenus = int(menus.size());
    auto addCommand = [this](int id) {
        auto* item = new QListWidgetItem(appres::ToolbarIcon(id), m_bars.commandName(id), m_pCommands);
        item->setData(RoleKind, int(MCBarItem::Kind::Command));
        item->setData(RoleId, id);
        item->setToolTip(fw::prompt(id));
    };
    if (row < nMenus) {
        for (int id : menus[size_t(row)].second)
            addCommand(id);
    } else if (row == nMenus) {
        for (int id : m_bars.allCommands())
            addCommand(id);
    } else if (row == nMenus + 1) {
        for (int i = 0; i < nMenus; ++i) {
            auto* item = new QListWidgetItem(menus[size_t(i)].first, m_pCommands);
            item->setData(RoleKind, int(MCBarItem::Kind::BuiltInMenu));
            item->setData(RoleId, i);
        }
    } else {
        auto* item = new QListWidgetItem(fw::loadString(kNewMenuTitle), m_pCommands);
        item->setData(RoleKind, int(MCBarItem::Kind::NewMenu));
        item->setData(RoleId, 0);
    }
    m_pCommands->setCurrentRow(0);
}

// Returns 0 when the combo does not exist yet or has no current item. The edit methods treat 0 as
// "no bar".
int MCCustomizeSheet::targetBar() const { return m_pTargetBar ? m_pTargetBar->currentData().toInt() : 0; }

// Rebuilds the tree from the stored contents, then selects the given top row, or its child when
// selectChild is in range. An out-of-range top row selects nothing.
void MCCustomizeSheet::fillBarContents(int selectTop, int selectChild)
{
    const QSignalBlocker block(m_pBarContents);
    m_pBarContents->clear();
    const std::vector<MCBarItem>& items = m_bars.contents(targetBar());
    auto text = [this](int id) { return id == 0 ? QStringLiteral("Separator") : m_bars.commandName(id); };
    auto icon = [](int id) { return id == 0 ? QIcon() : appres::ToolbarIcon(id); };
    const auto menus = m_bars.menuCategories();
    for (const MCBarItem& it : items) {
        auto* row = new QTreeWidgetItem(m_pBarContents);
        switch (it.kind) {
        case MCBarItem::Kind::Separator:
        case MCBarItem::Kind::Command:
            row->setText(0, text(it.id));
            row->setIcon(0, icon(it.id));
            break;
        case MCBarItem::Kind::BuiltInMenu:
            // A menu index outside the current menu list shows as an empty row.
            row->setText(0, it.id < int(menus.size()) ? menus[size_t(it.id)].first : QString());
            break;
        case MCBarItem::Kind::NewMenu:
            row->setText(0, it.title);
            // A menu of the user's own is named in place.
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            for (int id : it.items) {
                auto* child = new QTreeWidgetItem(row);
                child->setText(0, text(id));
                child->setIcon(0, icon(id));
            }
            row->setExpanded(true);
            break;
        }
    }
    if (selectTop >= 0 && selectTop < m_pBarContents->topLevelItemCount()) {
        QTreeWidgetItem* top = m_pBarContents->topLevelItem(selectTop);
        m_pBarContents->setCurrentItem(
            selectChild >= 0 && selectChild < top->childCount() ? top->child(selectChild) : top);
    }
}

namespace {
// The chosen place of the bar: its index, and the index inside a drop-down (-1 for none); none when
// the list does not match the items.
std::pair<int, int> place(const QTreeWidget* tree, const std::vector<MCBarItem>& items)
{
    // No current row means no place, and edits then go to the end of the bar.
    const QTreeWidgetItem* cur = tree->currentItem();
    if (!cur)
        return {-1, -1};
    int top = tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(cur));
    int child = -1;
    if (const QTreeWidgetItem* parent = cur->parent()) {
        top = tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(parent));
        child = parent->indexOfChild(const_cast<QTreeWidgetItem*>(cur));
    }
    // The tree can differ from the items only if the contents changed since the last fill. A row
    // outside them gives no place, and a child beyond the drop-down's items falls back to the menu
    // row itself.
    if (top < 0 || top >= int(items.size()))
        return {-1, -1};
    if (child >= int(items[size_t(top)].items.size()))
        return {top, -1};
    return {top, child};
}
}  // namespace

// A command goes into the selected drop-down menu, after the selected child or at its end. Any
// other pick becomes a new top-level item after the selected row, or at the end of the bar.
// Example: drop-down at row 2 with 3 items and child 1 selected gives insertion at 2, then row 2
// child 2 is selected.
void MCCustomizeSheet::AddCommand()
{
    const QListWidgetItem* picked = m_pCommands->currentItem();
    const int bar = targetBar();
    if (!picked || bar == 0)
        return;
    const auto kind = MCBarItem::Kind(picked->data(RoleKind).toInt());
    const int id = picked->data(RoleId).toInt();
    std::vector<MCBarItem> items = m_bars.contents(bar);
    const auto [top, child] = place(m_pBarContents, items);
    // Built-in and new menus are never nested into a drop-down. They are placed on the bar after
    // it instead.
    if (kind == MCBarItem::Kind::Command && top >= 0 && items[size_t(top)].kind == MCBarItem::Kind::NewMenu) {
        std::vector<int>& sub = items[size_t(top)].items;
        const int at = child >= 0 ? child + 1 : int(sub.size());
        sub.insert(sub.begin() + at, id);
        m_bars.setContents(bar, std::move(items));
        fillBarContents(top, at);
        return;
    }
    MCBarItem item = kind == MCBarItem::Kind::Command ? MCBarItem::command(id)
                     : kind == MCBarItem::Kind::BuiltInMenu
                         ? MCBarItem::builtInMenu(id)
                         : MCBarItem::newMenu(fw::loadString(kNewMenuTitle));
    const int at = top >= 0 ? top + 1 : int(items.size());
    items.insert(items.begin() + at, std::move(item));
    m_bars.setContents(bar, std::move(items));
    // The new row becomes the selection, so repeated Adds place items one after another.
    fillBarContents(at);
}

// Uses the same placement as AddCommand. Inside a drop-down, a separator is stored as id 0.
void MCCustomizeSheet::AddSeparator()
{
    const int bar = targetBar();
    if (bar == 0)
        return;
    std::vector<MCBarItem> items = m_bars.contents(bar);
    const auto [top, child] = place(m_pBarContents, items);
    if (top >= 0 && items[size_t(top)].kind == MCBarItem::Kind::NewMenu) {
        std::vector<int>& sub = items[size_t(top)].items;
        const int at = child >= 0 ? child + 1 : int(sub.size());
        sub.insert(sub.begin() + at, 0);
        m_bars.setContents(bar, std::move(items));
        fillBarContents(top, at);
        return;
    }
    const int at = top >= 0 ? top + 1 : int(items.size());
    items.insert(items.begin() + at, MCBarItem::separator());
    m_bars.setContents(bar, std::move(items));
    fillBarContents(at);
}

// Runs queued from the item-changed signal. An empty or unchanged title is not stored, but the
// tree is still refilled, which brings back the stored title after an empty edit.
void MCCustomizeSheet::RenameMenu(int index, const QString& title)
{
    const int bar = targetBar();
    std::vector<MCBarItem> items = m_bars.contents(bar);
    if (index < 0 || index >= int(items.size()) || items[size_t(index)].kind != MCBarItem::Kind::NewMenu)
        return;
    if (!title.isEmpty() && title != items[size_t(index)].title) {
        items[size_t(index)].title = title;
        m_bars.setContents(bar, std::move(items));
    }
    fillBarContents(index);
}

// After removing a drop-down item, the next child is selected, or the previous one if it was last,
// or the menu row once it is empty (child -1). After removing a top-level item, the same row or
// the new last row is selected, and nothing when the bar is empty.
void MCCustomizeSheet::RemoveItem()
{
    const int bar = targetBar();
    std::vector<MCBarItem> items = m_bars.contents(bar);
    const auto [top, child] = place(m_pBarContents, items);
    if (bar == 0 || top < 0)
        return;
    if (child >= 0) {
        std::vector<int>& sub = items[size_t(top)].items;
        sub.erase(sub.begin() + child);
        const int leftInMenu = int(sub.size());
        m_bars.setContents(bar, std::move(items));
        fillBarContents(top, std::min(child, leftInMenu - 1));
        return;
    }
    items.erase(items.begin() + top);
    const int left = int(items.size());
    m_bars.setContents(bar, std::move(items));
    fillBarContents(std::min(top, left - 1));
}

// Swaps the item with its neighbour in the given direction, and moving past either end does
// nothing. A drop-down's child moves only within that drop-down.
void MCCustomizeSheet::MoveItem(int delta)
{
    const int bar = targetBar();
    std::vector<MCBarItem> items = m_bars.contents(bar);
    const auto [top, child] = place(m_pBarContents, items);
    if (bar == 0 || top < 0)
        return;
    if (child >= 0) {
        std::vector<int>& sub = items[size_t(top)].items;
        const int to = child + delta;
        if (to < 0 || to >= int(sub.size()))
            return;
        std::swap(sub[size_t(child)], sub[size_t(to)]);
        m_bars.setContents(bar, std::move(items));
        fillBarContents(top, to);
        return;
    }
    const int to = top + delta;
    if (to < 0 || to >= int(items.size()))
        return;
    std::swap(items[size_t(top)], items[size_t(to)]);
    m_bars.setContents(bar, std::move(items));
    fillBarContents(to);
}

// Exact, case-sensitive match on the category text. Returns false when none matches.
bool MCCustomizeSheet::SelectCategory(const QString& name)
{
    const QList<QListWidgetItem*> found = m_pCategories->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    m_pCategories->setCurrentItem(found.first());
    return true;
}

// Matches RoleId only, so in the Built-in Menus category the id to pass is a menu index.
bool MCCustomizeSheet::SelectCommand(int id)
{
    for (int i = 0; i < m_pCommands->count(); ++i) {
        if (m_pCommands->item(i)->data(RoleId).toInt() == id) {
            m_pCommands->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

// Changing the combo index refills the bar contents through the signal connected in
// makeCommandsPage.
bool MCCustomizeSheet::SelectTargetBar(int toolbarId)
{
    const int i = m_pTargetBar->findData(toolbarId);
    if (i < 0)
        return false;
    m_pTargetBar->setCurrentIndex(i);
    return true;
}

// A negative child selects the top-level row itself. An out-of-range child returns false and
// leaves the selection as it was.
bool MCCustomizeSheet::SelectBarItem(int index, int child)
{
    QTreeWidgetItem* top = m_pBarContents->topLevelItem(index);
    if (!top)
        return false;
    if (child < 0) {
        m_pBarContents->setCurrentItem(top);
        return true;
    }
    if (child >= top->childCount())
        return false;
    m_pBarContents->setCurrentItem(top->child(child));
    return true;
}

// ---- Keyboard

QWidget* MCCustomizeSheet::makeKeyboardPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    m_pKeyCategory = new QComboBox(page);
    grid->addWidget(caption(QStringLiteral("Cate&gory:"), m_pKeyCategory), 0, 0);
    grid->addWidget(m_pKeyCategory, 0, 1);
    m_pKeyList = new QTreeWidget(page);
    m_pKeyList->setColumnCount(2);
    m_pKeyList->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Key")});
    m_pKeyList->setRootIsDecorated(false);
    m_pKeyList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pKeyList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_pKeyList->header()->resizeSection(1, 200);
    m_pKeyList->header()->setStretchLastSection(false);
    grid->addWidget(m_pKeyList, 1, 0, 1, 3);
    auto* hint = new QLabel(
        QStringLiteral("Click a key box and press the new key; clear the box to remove the command's key."),
        page);
    hint->setWordWrap(true);
    grid->addWidget(hint, 2, 0, 1, 2);
    auto* reset = new QPushButton(QStringLiteral("Reset &All"), page);
    connect(reset, &QPushButton::clicked, this, [this] { ResetKeys(); });
    grid->addWidget(reset, 2, 2);
    grid->setColumnStretch(1, 1);

    for (const auto& [name, ids] : m_bars.menuCategories())
        m_pKeyCategory->addItem(name);
    m_pKeyCategory->addItem(fw::loadString(kAllCommandsTitle));
    connect(m_pKeyCategory, &QComboBox::currentIndexChanged, this, [this] { fillKeyList(); });
    fillKeyList();
    return page;
}

// A category index past the menus means all commands. Each row gets its own key editor, which
// shows and edits only the command's first key.
void MCCustomizeSheet::fillKeyList()
{
    m_pKeyList->clear();
    const auto menus = m_bars.menuCategories();
    const int cat = m_pKeyCategory->currentIndex();
    const std::vector<int> ids =
        cat >= 0 && cat < int(menus.size()) ? menus[size_t(cat)].second : m_bars.allCommands();
    for (int id : ids) {
        auto* row = new QTreeWidgetItem(m_pKeyList);
        row->setText(0, m_bars.commandName(id));
        row->setIcon(0, appres::ToolbarIcon(id));
        row->setData(0, RoleId, id);
        row->setToolTip(0, fw::prompt(id));
        auto* edit = new QKeySequenceEdit(m_pKeyList);
        edit->setClearButtonEnabled(true);
        const QList<QKeySequence> keys = m_bars.shortcuts(id);
        if (!keys.isEmpty())
            edit->setKeySequence(keys.first());
        edit->setProperty("commandId", id);
        // Fires after a key has been captured or focus leaves the box, and hands the result to
        // AssignKey.
        connect(edit, &QKeySequenceEdit::editingFinished, this,
                [this, edit, id] { AssignKey(id, edit->keySequence()); });
        // The clear button ends no editing; an emptied box removes the key at once.
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this, [this, id](const QKeySequence& k) {
            if (k.isEmpty())
                AssignKey(id, k);
        });
        m_pKeyList->setItemWidget(row, 1, edit);
    }
}

// Returns the key editor of the row for this command, or null when the current category does not
// list it.
QWidget* MCCustomizeSheet::keyEditor(int id) const
{
    for (int i = 0; i < m_pKeyList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pKeyList->topLevelItem(i);
        if (row->data(0, RoleId).toInt() == id)
            return m_pKeyList->itemWidget(row, 1);
    }
    return nullptr;
}

bool MCCustomizeSheet::AssignKey(int id, const QKeySequence& key)
{
    // The editors are brought in line in place: the one that called may not be deleted under it.
    auto sync = [this] {
        for (int i = 0; i < m_pKeyList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_pKeyList->topLevelItem(i);
            if (auto* e = qobject_cast<QKeySequenceEdit*>(m_pKeyList->itemWidget(row, 1))) {
                const QList<QKeySequence> keys = m_bars.shortcuts(row->data(0, RoleId).toInt());
                const QKeySequence k = keys.isEmpty() ? QKeySequence() : keys.first();
                if (e->keySequence() != k) {
                    const QSignalBlocker block(e);
                    e->setKeySequence(k);
                }
            }
        }
    };
    // Clearing the box removes every key of the command, not just the one shown.
    if (key.isEmpty()) {
        if (!m_bars.shortcuts(id).isEmpty())
            m_bars.setShortcuts(id, {});
        sync();
        return true;
    }
    const QList<QKeySequence> mine = m_bars.shortcuts(id);
    // The command already has exactly this one key, so nothing changes.
    if (mine.size() == 1 && mine.first() == key)
        return true;
    const int owner = m_bars.commandOfKey(key);
    // Taking a key from another command asks first. Answering no puts every editor back to the
    // stored keys.
    if (owner != 0 && owner != id) {
        const QString text =
            QStringLiteral("%1 is assigned to \"%2\".\nDo you want to assign it to \"%3\" instead?")
                .arg(key.toString(QKeySequence::NativeText), m_bars.commandName(owner),
                     m_bars.commandName(id));
        if (fw::messageBox(this, text, fw::Icon::Question, fw::MbYesNo) != fw::IdYes) {
            sync();
            return false;
        }
    }
    // Replaces all of the command's keys with this one; setShortcuts also removes the key from its
    // previous owner.
    m_bars.setShortcuts(id, {key});
    sync();
    return true;
}

// The whole list is rebuilt, so every editor shows the default keys again.
void MCCustomizeSheet::ResetKeys()
{
    m_bars.resetShortcuts();
    fillKeyList();
}

// ---- Options

QWidget* MCCustomizeSheet::makeOptionsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Toolbars"), page);
    auto* inner = new QVBoxLayout(group);
    m_pLargeIcons = new QCheckBox(QStringLiteral("&Large icons"), group);
    m_pToolTips = new QCheckBox(QStringLiteral("Show &tooltips on toolbars"), group);
    m_pShortcutsInTips = new QCheckBox(QStringLiteral("Show &shortcut keys in tooltips"), group);
    inner->addWidget(m_pLargeIcons);
    inner->addWidget(m_pToolTips);
    inner->addWidget(m_pShortcutsInTips);
    layout->addWidget(group);
    layout->addStretch(1);
    // The boxes start from the current options. They are connected only after setChecked, so
    // setting them up does not call optionsChanged.
    const MCBarOptions& o = m_bars.options();
    m_pLargeIcons->setChecked(o.largeIcons);
    m_pToolTips->setChecked(o.toolTips);
    m_pShortcutsInTips->setChecked(o.shortcutsInToolTips);
    // The shortcut option matters only while tooltips are shown, so it is disabled when they are
    // off but keeps its checked state.
    m_pShortcutsInTips->setEnabled(o.toolTips);
    for (QCheckBox* c : {m_pLargeIcons, m_pToolTips, m_pShortcutsInTips})
        connect(c, &QCheckBox::toggled, this, [this] { optionsChanged(); });
    return page;
}

void MCCustomizeSheet::optionsChanged()
{
    // All three boxes are read on every toggle, so each change sends the complete option set.
    MCBarOptions o;
    o.largeIcons = m_pLargeIcons->isChecked();
    o.toolTips = m_pToolTips->isChecked();
    o.shortcutsInToolTips = m_pShortcutsInTips->isChecked();
    m_pShortcutsInTips->setEnabled(o.toolTips);
    m_bars.setOptions(o);
}

void RunCustomizeSheet(QMainWindow* frame)
{
    // Does nothing for a frame without command bars. The sheet is modal and destroyed on return;
    // its changes live on in MCCommandBars and persist only once Save is called.
    MCCommandBars* bars = MCCommandBars::of(frame);
    if (!bars)
        return;
    MCCustomizeSheet sheet(*bars, frame);
    sheet.exec();
}
