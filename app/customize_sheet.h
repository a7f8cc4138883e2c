#pragma once
// The user's customisation of the command bars: what each toolbar holds, the keyboard shortcuts and
// a few display options. MCCommandBars applies them to the frame's toolbars and to the router's
// actions the moment they change and keeps them under "CommandBars" next to the bars' docking state;
// MCCustomizeSheet is the dialog that edits them.

#include "framework/resources.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <set>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QMainWindow;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// One place of a toolbar.
struct MCBarItem {
    enum class Kind { Command, Separator, BuiltInMenu, NewMenu };
    Kind kind = Kind::Command;
    int id = 0;              // Command: the command id; BuiltInMenu: the index of the menu's popup
    QString title;           // NewMenu: the button's text
    std::vector<int> items;  // NewMenu: command ids, 0 for a separator

    static MCBarItem command(int id) { return {Kind::Command, id, {}, {}}; }
    static MCBarItem separator() { return {Kind::Separator, 0, {}, {}}; }
    static MCBarItem builtInMenu(int index) { return {Kind::BuiltInMenu, index, {}, {}}; }
    static MCBarItem newMenu(const QString& title) { return {Kind::NewMenu, 0, title, {}}; }
    bool operator==(const MCBarItem&) const = default;
};

struct MCBarOptions {
    bool largeIcons = false;
    bool toolTips = true;              // tooltips over toolbar buttons
    bool shortcutsInToolTips = false;  // "Open File(s) (Ctrl+O)"
    bool operator==(const MCBarOptions&) const = default;
};

class MCCommandBars : public QObject {
public:
    // The frame's toolbars must be built (fw::buildToolbar) and its accelerators applied; factory is
    // the one the bars were built with, so a control put back on its bar is made the same way.
    MCCommandBars(QMainWindow* frame, int menuId, int accelTableId, fw::ToolbarControlFactory factory);

    // The customisation of a frame; null when it has none.
    static MCCommandBars* of(const QWidget* frame);

    QMainWindow* frame() const { return m_pFrame; }
    int menuId() const { return m_menuId; }

    // Toolbars built from a table, in the frame's order.
    std::vector<QToolBar*> toolbars() const;
    QToolBar* toolbar(int toolbarId) const;
    const std::vector<MCBarItem>& contents(int toolbarId) const;
    // Rebuilds the bar with these items at once; ids of unknown commands are dropped.
    void setContents(int toolbarId, std::vector<MCBarItem> items);
    // Back to the bar's table.
    void resetBar(int toolbarId);
    static std::vector<MCBarItem> tableContents(int toolbarId);

    // Every registered command: the commands of the string table, of the menu, the toolbars and the
    // accelerators, ascending.
    std::vector<int> allCommands() const;
    bool isCommand(int id) const;
    // The name shown for a command: its menu text without marks, else its tooltip, else its prompt.
    QString commandName(int id) const;
    // The popups of the menu (mnemonics stripped) with their commands, sub-menus flattened.
    std::vector<std::pair<QString, std::vector<int>>> menuCategories() const;

    QList<QKeySequence> shortcuts(int id) const;
    // Replaces the command's keys; a key is taken from any other command that had it.
    void setShortcuts(int id, const QList<QKeySequence>& keys);
    // The command a key runs; 0 for none.
    int commandOfKey(const QKeySequence& key) const;
    // Back to the accelerator table.
    void resetShortcuts();

    const MCBarOptions& options() const { return m_options; }
    void setOptions(const MCBarOptions& options);

    // The stored form (JSON). restore: false, with everything back at the defaults, when the data
    // cannot be read; a readable value drops ids, bars and keys that are not known.
    QByteArray serialize() const;
    bool restore(const QByteArray& data);
    void resetAll();

    // Under "CommandBars"; Load is called before the bars' docking state is restored.
    void Save() const;
    bool Load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(int toolbarId);
    void applyShortcuts();
    void showKeysInMenus();
    void applyOptions();
    void applyToolTips();
    std::vector<MCBarItem> known(std::vector<MCBarItem> items) const;
    std::map<int, QList<QKeySequence>> defaultKeys() const;

    QMainWindow* m_pFrame;
    int m_menuId;
    int m_accelTableId;
    fw::ToolbarControlFactory m_factory;
    std::vector<int> m_barIds;
    std::map<int, std::vector<MCBarItem>> m_contents;
    std::vector<int> m_all;                     // allCommands, ascending
    std::map<int, QList<QKeySequence>> m_keys;  // commands with at least one key
    std::set<int> m_applied;                    // commands whose actions got keys from here
    MCBarOptions m_options;
};

// The customisation sheet: Toolbars, Commands, Keyboard and Options pages. Every change is made on
// the bars at once; Close only closes.
class MCCustomizeSheet : public QDialog {
public:
    explicit MCCustomizeSheet(MCCommandBars& bars, QWidget* parent = nullptr);

    enum Page { PageToolbars, PageCommands, PageKeyboard, PageOptions };
    QTabWidget* tabs() const { return m_pTabs; }

    // Toolbars page: one checkable row per bar (checked = shown), and Reset for the current row.
    QListWidget* m_pBarList = nullptr;
    void ResetCurrentBar();

    // Commands page: categories, their commands, the bar they go to and its contents.
    QListWidget* m_pCategories = nullptr;
    QListWidget* m_pCommands = nullptr;
    QComboBox* m_pTargetBar = nullptr;
    QTreeWidget* m_pBarContents = nullptr;
    // Puts the chosen command (or menu) after the chosen place of the bar, or into the chosen
    // drop-down when that is a new menu; Remove takes the chosen place away.
    void AddCommand();
    void AddSeparator();
    void RemoveItem();
    void MoveItem(int delta);
    // A new menu's row is edited in place; an empty name keeps the old one.
    void RenameMenu(int index, const QString& title);
    // Selects by text (tests and keyboard users alike).
    bool SelectCategory(const QString& name);
    bool SelectCommand(int id);
    bool SelectTargetBar(int toolbarId);
    bool SelectBarItem(int index, int child = -1);

    // Keyboard page: categories of the menu plus all commands, one key editor per command.
    QComboBox* m_pKeyCategory = nullptr;
    QTreeWidget* m_pKeyList = nullptr;
    QWidget* keyEditor(int id) const;
    // What an editor does when its editing ends: a key held by another command moves only after
    // the user confirms.
    bool AssignKey(int id, const QKeySequence& key);
    void ResetKeys();

    // Options page.
    QCheckBox* m_pLargeIcons = nullptr;
    QCheckBox* m_pToolTips = nullptr;
    QCheckBox* m_pShortcutsInTips = nullptr;

private:
    QWidget* makeToolbarsPage();
    QWidget* makeCommandsPage();
    QWidget* makeKeyboardPage();
    QWidget* makeOptionsPage();
    void fillBarList();
    void fillCommands();
    void fillBarContents(int selectTop = -1, int selectChild = -1);
    void fillKeyList();
    int targetBar() const;
    void optionsChanged();

    MCCommandBars& m_bars;
    QTabWidget* m_pTabs = nullptr;
};

// Command 35001: runs the sheet over the frame's bars.
void RunCustomizeSheet(QMainWindow* frame);
