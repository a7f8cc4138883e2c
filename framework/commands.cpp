/*
 * Commands are integer ids that each CmdTarget maps to run and update handlers. The CommandRouter
 * singleton asks a caller-set route for the current ordered targets. query takes the enabled,
 * check and text state from the first target with an update handler, and execute runs the first
 * target with a run handler. Each id gets one cached QAction that calls execute, and refreshAll
 * copies query results onto every action, after each executed command or from an idle timer.
 */
#include "framework/commands.h"

#include "framework/resources.h"

#include <QAction>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace fw {

// A no-argument run is wrapped to take the id, so single ids and ranges share one Entry form. A
// null run stays empty, so find skips this entry when looking for a runner.
void CmdTarget::mapCommand(int id, std::function<void()> run, std::function<void(CmdUI&)> update)
{
    std::function<void(int)> r;
    if (run)
        r = [run = std::move(run)](int) { run(); };
    entries_.push_back({id, id, std::move(r), std::move(update)});
}

void CmdTarget::mapUpdate(int id, std::function<void(CmdUI&)> update)
{
    entries_.push_back({id, id, {}, std::move(update)});
}

void CmdTarget::mapRange(int first, int last, std::function<void(int)> run,
                         std::function<void(CmdUI&)> update)
{
    entries_.push_back({first, last, std::move(run), std::move(update)});
}

// The latest mapping of an id wins, so a derived class maps over its base.
const CmdTarget::Entry* CmdTarget::find(int id, bool wantRun) const
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (id < it->first || id > it->last)
            continue;
        if (wantRun ? bool(it->run) : bool(it->update))
            return &*it;
    }
    return nullptr;
}

// With a CmdUI, only update handlers are looked up; without one, only run handlers are. A target
// with neither for the id returns false, and the router then tries the next target.
bool CmdTarget::onCmdMsg(int id, CmdUI* update)
{
    if (update) {
        const Entry* e = find(id, false);
        if (!e)
            return false;
        update->handled = true;
        e->update(*update);
        return true;
    }
    const Entry* e = find(id, true);
    if (!e)
        return false;
    e->run(id);
    return true;
}

bool CmdTarget::handlesCommand(int id) const { return find(id, true) != nullptr; }

CommandRouter::CommandRouter() = default;

CommandRouter& CommandRouter::get()
{
    static CommandRouter r;
    return r;
}

void CommandRouter::setRoute(std::function<std::vector<CmdTarget*>()> route) { route_ = std::move(route); }

void CommandRouter::setAfterCommand(std::function<void(int)> after) { after_ = std::move(after); }

CmdUI CommandRouter::query(int id)
{
    CmdUI ui;
    ui.id = id;
    // Without a route every command reports disabled, so execute never calls route_ while it is
    // empty.
    if (!route_) {
        ui.enabled = false;
        return ui;
    }
    const std::vector<CmdTarget*> targets = route_();
    // The first target with an update handler decides the whole state; later targets are not
    // asked.
    for (CmdTarget* t : targets) {
        if (t && t->onCmdMsg(id, &ui))
            return ui;
    }
    // No update handler: a command is enabled exactly when some target would run it.
    ui.enabled = false;
    for (CmdTarget* t : targets) {
        if (t && t->handlesCommand(id)) {
            ui.enabled = true;
            break;
        }
    }
    return ui;
}

bool CommandRouter::execute(int id)
{
    // Enablement is checked again at run time, so an action left enabled by a stale refresh still
    // cannot run a command its update handler now disables.
    if (!query(id).enabled)
        return false;
    bool ran = false;
    for (CmdTarget* t : route_()) {
        if (t && t->onCmdMsg(id, nullptr)) {
            ran = true;
            break;
        }
    }
    if (ran) {
        // after_ runs before the refresh, so whatever it changes shows up in the actions' state.
        if (after_)
            after_(id);
        refreshAll();
    }
    return ran;
}

void CommandRouter::post(int id)
{
    // owner_ is created on first need and shared by post, action and the idle timer. The queued
    // call runs execute later, from the event loop.
    if (!owner_)
        owner_ = new QObject;
    QMetaObject::invokeMethod(
        owner_, [this, id] { execute(id); }, Qt::QueuedConnection);
}

QAction* CommandRouter::action(int id)
{
    // One action per id; later calls return the cached one. Its text is the tooltip, or the prompt
    // when there is no tooltip.
    auto it = actions_.find(id);
    if (it != actions_.end())
        return it->second;
    if (!owner_)
        owner_ = new QObject;
    auto* a = new QAction(owner_);
    a->setProperty("commandId", id);
    const QString tip = tooltip(id);
    const QString pr = prompt(id);
    a->setText(tip.isEmpty() ? pr : tip);
    a->setStatusTip(pr);
    a->setToolTip(tip.isEmpty() ? pr : tip);
    QObject::connect(a, &QAction::triggered, a, [this, id] { execute(id); });
    actions_[id] = a;
    return a;
}

void CommandRouter::refreshAll()
{
    // The flag stops a nested refresh started from inside a handler or an action signal during
    // this loop.
    if (refreshing_)
        return;
    refreshing_ = true;
    for (auto& [id, a] : actions_) {
        CmdUI ui = query(id);
        a->setEnabled(ui.enabled);
        // An action becomes checkable the first time a handler reports a check and then stays
        // checkable; a later check of 0 only unchecks it.
        if (ui.check != 0 || a->isCheckable()) {
            a->setCheckable(true);
            a->setChecked(ui.check != 0);
        }
        if (!ui.text.isEmpty())
            a->setText(ui.text);
    }
    refreshing_ = false;
}

void CommandRouter::startIdleRefresh(int ms)
{
    if (!owner_)
        owner_ = new QObject;
    if (!idle_) {
        idle_ = new QTimer(owner_);
        QObject::connect(idle_, &QTimer::timeout, owner_, [this] { refreshAll(); });
    }
    // A period of zero or less stops the timer.
    if (ms <= 0)
        idle_->stop();
    else
        idle_->start(ms);
}

void CommandRouter::clear()
{
    // Deletes the cached actions and drops the route and hook, but keeps owner_ and the stopped
    // timer for later use.
    if (idle_)
        idle_->stop();
    route_ = {};
    after_ = {};
    for (auto& [id, a] : actions_)
        delete a;
    actions_.clear();
}

}  // namespace fw
