/*
 * Checks the command router: a route of four targets (view, document, frame, application) is
 * searched in that order, the first target with a handler for an id runs it, and an update handler
 * found on the route decides whether the command is enabled and checked. The fixture clears the
 * router's mappings and resets the hooks before and after each test, so nothing mapped in one test
 * reaches the next. Other tests cover id ranges and remapping, commands posted through the event
 * loop, and the actions, menus, popups, toolbars and accelerators built from registered resources,
 * which share one QAction per command id.
 */
#include "framework/commands.h"
#include "framework/hooks.h"
#include "framework/resources.h"
#include "framework/support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// A command target that appends "name:id" to a log shared by all targets, so a test can see which
// target ran a command and in what order.
struct Target : CmdTarget {
    std::vector<std::string>* log;
    std::string name;
    Target(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void note(int id) { log->push_back(name + ":" + std::to_string(id)); }
};

class Router : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication must exist before any action, menu or widget is made.
        fwtest::app();
        CommandRouter::get().clear();
        resetHooks();
        // The route is given as a function returning the targets in search order: view, document,
        // frame, application.
        CommandRouter::get().setRoute([this] { return std::vector<CmdTarget*>{&view, &doc, &frame, &appT}; });
    }
    void TearDown() override
    {
        CommandRouter::get().clear();
        resetHooks();
    }
    std::vector<std::string> log;
    // The four targets all write into the fixture's one log.
    Target view{&log, "view"}, doc{&log, "doc"}, frame{&log, "frame"}, appT{&log, "app"};
};

TEST_F(Router, FirstTargetOnTheRouteRunsTheCommand)
{
    // Both doc and app handle 100, but doc comes earlier on the route and is the one that runs it;
    // 101 is mapped only on frame.
    doc.mapCommand(100, [&] { doc.note(100); });
    appT.mapCommand(100, [&] { appT.note(100); });
    frame.mapCommand(101, [&] { frame.note(101); });
    EXPECT_TRUE(CommandRouter::get().execute(100));
    EXPECT_TRUE(CommandRouter::get().execute(101));
    EXPECT_EQ(log, (std::vector<std::string>{"doc:100", "frame:101"}));
}

TEST_F(Router, DisabledOrUnhandledCommandNeverRuns)
{
    bool allowed = false;
    // While the update handler disables 200, query reports it off and execute returns false
    // without running the handler.
    view.mapCommand(
        200, [&] { view.note(200); }, [&](CmdUI& ui) { ui.Enable(allowed); });
    EXPECT_FALSE(CommandRouter::get().query(200).enabled);
    EXPECT_FALSE(CommandRouter::get().execute(200));
    EXPECT_TRUE(log.empty());
    allowed = true;
    EXPECT_TRUE(CommandRouter::get().execute(200));
    EXPECT_EQ(log.size(), 1u);

    // No handler anywhere: disabled; a handler without an update handler: enabled.
    EXPECT_FALSE(CommandRouter::get().query(999).enabled);
    appT.mapCommand(998, [] {});
    EXPECT_TRUE(CommandRouter::get().query(998).enabled);
}

TEST_F(Router, UpdateHandlerElsewhereOnTheRouteDecides)
{
    // The view runs the command, the application decides whether it is enabled and checked.
    view.mapCommand(300, [&] { view.note(300); });
    appT.mapUpdate(300, [](CmdUI& ui) {
        ui.Enable(false);
        ui.SetCheck(1);
    });
    CmdUI ui = CommandRouter::get().query(300);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.check, 1);
    EXPECT_FALSE(CommandRouter::get().execute(300));
}

TEST_F(Router, RangesAndLaterMappingsWin)
{
    int got = 0;
    // The range 400–409 includes both ends, so 405 reaches the handler with its own id and 410
    // finds no handler.
    frame.mapRange(400, 409, [&](int id) { got = id; });
    EXPECT_TRUE(CommandRouter::get().execute(405));
    EXPECT_EQ(got, 405);
    EXPECT_FALSE(CommandRouter::get().execute(410));
    // A later single mapping of 405 on the same target takes precedence over the earlier range.
    frame.mapCommand(405, [&] { got = -1; });
    CommandRouter::get().execute(405);
    EXPECT_EQ(got, -1);
}

TEST_F(Router, PostedCommandRunsAfterTheHandlerReturns)
{
    view.mapCommand(500, [&] {
        // post only queues 501: it runs after this handler returns and the event loop processes
        // events, not inside execute.
        CommandRouter::get().post(501);
        view.note(500);
    });
    view.mapCommand(501, [&] { view.note(501); });
    CommandRouter::get().execute(500);
    EXPECT_EQ(log, (std::vector<std::string>{"view:500"}));
    QApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"view:500", "view:501"}));
}

TEST_F(Router, ActionsCarryTextsAndFollowUpdateHandlers)
{
    // Text before the newline becomes the action's status tip, the part after it the tool tip.
    registerString(600, QStringLiteral("Zoom in on the image\nZoom In"));
    bool on = true;
    int check = 0;
    view.mapCommand(
        600, [&] { check = 1 - check; },
        [&](CmdUI& ui) {
            ui.Enable(on);
            ui.SetCheck(check);
        });
    QAction* a = CommandRouter::get().action(600);
    // The router hands out one action per id: asking twice gives the same object.
    EXPECT_EQ(a, CommandRouter::get().action(600));
    EXPECT_EQ(a->statusTip(), QStringLiteral("Zoom in on the image"));
    EXPECT_EQ(a->toolTip(), QStringLiteral("Zoom In"));
    CommandRouter::get().refreshAll();
    EXPECT_TRUE(a->isEnabled());
    // With the update handler reporting check 1 after the toggle, the refresh sets the action
    // checked.
    a->trigger();  // runs the command, then every action is refreshed
    EXPECT_EQ(check, 1);
    EXPECT_TRUE(a->isChecked());
    on = false;
    CommandRouter::get().refreshAll();
    EXPECT_FALSE(a->isEnabled());
    // The action was disabled by the refresh, so triggering it does not run the command and check
    // stays 1.
    a->trigger();
    EXPECT_EQ(check, 1);
}

TEST_F(Router, MenusRunUpdateHandlersWhenAboutToShow)
{
    // Menu 130, popup 0: Delete, a separator, Properties.
    registerMenu(130, {{0,
                        QStringLiteral("Popup"),
                        {{700, QStringLiteral("&Delete\tDel"), {}},
                         MenuItem::separator(),
                         {701, QStringLiteral("&Properties..."), {}}}}});
    bool canDelete = false;
    view.mapCommand(
        700, [] {}, [&](CmdUI& ui) { ui.Enable(canDelete); });
    view.mapCommand(
        701, [] {}, [](CmdUI& ui) { ui.SetCheck(1); });
    std::unique_ptr<QMenu> m(buildMenu(130, 0));
    ASSERT_EQ(m->actions().size(), 3);
    // Showing the menu runs the update handlers of its items: Delete stays disabled until
    // canDelete is set, Properties comes out checked.
    emit m->aboutToShow();
    EXPECT_FALSE(m->actions()[0]->isEnabled());
    // The item shows its key in the menu's key column and leaves the key to the window's action.
    EXPECT_EQ(m->actions()[0]->text(), QStringLiteral("&Delete\tDel"));
    // The key after the tab is read from the item text, while the action itself carries no
    // shortcut.
    EXPECT_EQ(menuItemKey(m->actions()[0]), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(m->actions()[0]->shortcut().isEmpty());
    EXPECT_EQ(m->actions()[2]->text(), QStringLiteral("&Properties..."));
    EXPECT_TRUE(m->actions()[1]->isSeparator());
    EXPECT_TRUE(m->actions()[2]->isChecked());
    canDelete = true;
    emit m->aboutToShow();
    EXPECT_TRUE(m->actions()[0]->isEnabled());
    // plainMenuText drops single & mnemonics, turns && into &, and drops the tab and the key text
    // after it.
    EXPECT_EQ(plainMenuText(QStringLiteral("Save && &Close\tCtrl+S")), QStringLiteral("Save & Close"));
}

TEST_F(Router, PopupChoiceIsPostedNotRunInline)
{
    // The popup hook stands in for showing the menu: it picks 801 for menu 131 and 0 for any other
    // menu.
    hooks().popup = [](int menuId, QPoint) { return menuId == 131 ? 801 : 0; };
    view.mapCommand(801, [&] { view.note(801); });
    // trackPopup returns the choice at once, but the command only runs once events are processed.
    EXPECT_EQ(trackPopup(131, QPoint(5, 5), nullptr), 801);
    EXPECT_TRUE(log.empty());
    QApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"view:801"}));
    // A choice of 0 posts nothing, so the log stays at one entry.
    EXPECT_EQ(trackPopup(132, QPoint(5, 5), nullptr), 0);
    QApplication::processEvents();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Router, ToolbarsAndAcceleratorsShareTheCommandActions)
{
    // Toolbar 128: two command buttons with 0 making a separator between them.
    registerToolbar(128, {900, 0, 901});
    registerAccelerators(128,
                         {{900, QKeySequence(QStringLiteral("Ctrl+O"))}, {901, QKeySequence(Qt::Key_F5)}});
    QToolBar bar;
    buildToolbar(128, &bar);
    ASSERT_EQ(bar.actions().size(), 3);
    // The toolbar button is the router's own action for 900, not a copy.
    EXPECT_EQ(bar.actions()[0], CommandRouter::get().action(900));
    EXPECT_TRUE(bar.actions()[1]->isSeparator());
    QWidget window;
    // The accelerator keys are set on the shared command actions, and those actions are added to
    // the window so their keys work there.
    applyAccelerators(128, &window);
    EXPECT_EQ(CommandRouter::get().action(900)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(window.actions().contains(CommandRouter::get().action(901)));
}

}  // namespace
