#pragma once
// Command routing: every menu item, toolbar button and accelerator is a command id. Objects map ids
// to a run handler and an update handler (which enables, checks or renames the item); the router
// asks the objects of the active route in order (view, document, frame, application), first taker
// wins. A disabled command never runs.

#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QObject;
class QTimer;

namespace fw {

struct CmdUI {
    int id = 0;
    bool enabled = true;
    int check = 0;         // 0 off, 1 checked, 2 indeterminate
    bool radio = false;    // SetRadio was used
    QString text;          // empty = keep the action's text
    bool handled = false;  // an update handler ran
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int c = 1) { check = c; }
    void SetRadio(bool on = true)
    {
        check = on ? 1 : 0;
        radio = true;
    }
    void SetText(const QString& t) { text = t; }
};

class CmdTarget {
public:
    virtual ~CmdTarget() = default;
    void mapCommand(int id, std::function<void()> run, std::function<void(CmdUI&)> update = {});
    void mapUpdate(int id, std::function<void(CmdUI&)> update);
    void mapRange(int first, int last, std::function<void(int)> run, std::function<void(CmdUI&)> update = {});
    // With update == nullptr: runs the command if this target handles it (true when handled).
    // With update: runs the update handler if there is one (true when this target answered).
    virtual bool onCmdMsg(int id, CmdUI* update);
    bool handlesCommand(int id) const;

private:
    struct Entry {
        int first, last;
        std::function<void(int)> run;
        std::function<void(CmdUI&)> update;
    };
    const Entry* find(int id, bool wantRun) const;
    std::vector<Entry> entries_;
};

class CommandRouter {
public:
    static CommandRouter& get();
    // The targets asked, in order; called anew for every command so it follows the active view.
    void setRoute(std::function<std::vector<CmdTarget*>()> route);
    // Runs the update chain. A command no target runs is disabled.
    CmdUI query(int id);
    // Runs the command when enabled; false when disabled or unhandled.
    bool execute(int id);
    // Queues the command; it runs from the event loop after the current handler returns.
    void post(int id);
    // The action for an id, made on first use with text, shortcut, prompt and tooltip from the
    // string tables; triggering it executes the command.
    QAction* action(int id);
    // Brings every made action up to date (enabled, checked, text) through the update handlers.
    void refreshAll();
    // Refreshes the actions from the event loop every ms milliseconds (toolbar buttons follow
    // state changes that are not commands); 0 stops it.
    void startIdleRefresh(int ms = 250);
    // Called after each command so menus and toolbars follow at once.
    void setAfterCommand(std::function<void(int)> after);
    void clear();  // forget route and actions (tests)

private:
    CommandRouter();
    std::function<std::vector<CmdTarget*>()> route_;
    std::function<void(int)> after_;
    std::map<int, QAction*> actions_;
    QObject* owner_ = nullptr;
    QTimer* idle_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace fw
