// The customisation sheet over a real main frame, offscreen on a temporary settings file: bar
// contents, shortcuts and options take effect at once and come back with a new frame.
#include "app/customize_sheet.h"
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "app/res/app_resources.h"
#include "framework/app_windows.h"
#include "framework/commands.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "framework/resources.h"
#include "framework/support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A frame document whose frame count and current frame are plain fields. SetActiveFrame records
// each index it gets in setCalls and makes it current, so a test can check which frame a control
// asked for. GetInfoHeader returns empty header texts.
class FakeDoc : public MCFrameDocument {
public:
    int frames = 1;
    int current = 0;
    std::vector<int> setCalls;
    int GetFrameCount() const override { return frames; }
    int GetCurrentFrame() const override { return current; }
    void ValidateCurrentFrame() override {}
    void SetActiveFrame(int index) override
    {
        setCalls.push_back(index);
        current = index;
    }
    std::optional<HeaderTexts> GetInfoHeader() const override { return HeaderTexts{}; }
};

using Kind = MCBarItem::Kind;
// The table binds no command to Ctrl+Shift+3, so assigning it asks no question. Ctrl+O is the
// table's key for command 57601, which the tests take it from.
const QKeySequence kCtrlShift3(Qt::CTRL | Qt::SHIFT | Qt::Key_3);
const QKeySequence kCtrlO(Qt::CTRL | Qt::Key_O);

// Each test gets a new application over an ini file in its own temporary folder, so settings saved
// by one test never reach the next. The sheet is built over the bars of that application's frame.
class Customize : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        // Clears the hooks so a message box or dialog answer set by an earlier test cannot answer
        // here.
        fw::resetHooks();
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("kelvane.ini"));
        start();
    }
    void TearDown() override
    {
        // The sheet is made over the frame's bars, so it goes before the app that holds the frame.
        sheet.reset();
        app.reset();
        // The router still holds the old application's commands; it is cleared so the next
        // application registers its own.
        fw::CommandRouter::get().clear();
        fw::resetHooks();
    }
    void start()
    {
        app = std::make_unique<CKelvaneApp>(ini);
        // InitInstance builds the main frame. An ASSERT here ends only start(), not the calling
        // test, so a failure shows up as the next check failing.
        ASSERT_TRUE(app->InitInstance(false));
        ASSERT_NE(bars(), nullptr);
        // The sheet reads the bars as they are now, so it is rebuilt whenever the frame is
        // rebuilt.
        sheet = std::make_unique<MCCustomizeSheet>(*bars(), frame());
    }
    // Closing the frame saves its bars, as at the end of a session.
    void restart()
    {
        sheet.reset();
        // The sheet goes first because it works on the frame's bars. Closing the frame then stores
        // its bars before the app is destroyed.
        frame()->close();
        app.reset();
        fw::CommandRouter::get().clear();
        // The settings are flushed before the new app is made, so it starts from what the closed
        // frame stored.
        fw::Profile::flush();
        start();
    }
    // A new frame over what the settings hold now, the old one going without saving.
    void reopen()
    {
        // The frame is not closed here, so nothing is saved. The new frame starts from whatever
        // the settings held, such as a value a test wrote with Profile::writeBinary.
        sheet.reset();
        app.reset();
        fw::CommandRouter::get().clear();
        start();
    }
    CMainFrame* frame() { return app->frame(); }
    MCCommandBars* bars() { return MCCommandBars::of(frame()); }
    QToolBar* bar(int id) { return bars()->toolbar(id); }
    // The router's QAction for a command id. The bars place this same object, so a test can
    // compare a bar's action with it.
    QAction* action(int id) { return fw::CommandRouter::get().action(id); }
    QKeySequenceEdit* keyEdit(int id)
    {
        // Switches the keyboard page to the list of every command first, so the editor is looked
        // up there and not in whatever category was picked last.
        sheet->m_pKeyCategory->setCurrentText(QStringLiteral("All Commands"));
        return qobject_cast<QKeySequenceEdit*>(sheet->keyEditor(id));
    }
    void typeKey(int id, const QKeySequence& key)
    {
        QKeySequenceEdit* e = keyEdit(id);
        ASSERT_NE(e, nullptr);
        // setKeySequence does not emit editingFinished itself. The signal is sent by hand because
        // the tests expect the sheet to apply the key when it arrives.
        e->setKeySequence(key);
        emit e->editingFinished();
    }
    void activate()
    {
        // QTest key clicks trigger window shortcuts only in the active window, so the frame is
        // shown and the test waits until it is active.
        frame()->show();
        QApplication::setActiveWindow(frame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the app and sheet
    // that still use the ini file inside it.
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<CKelvaneApp> app;
    std::unique_ptr<MCCustomizeSheet> sheet;
};

// Turns bar contents into ints: a command gives its id, a separator gives 0, and any other kind (a
// menu, for instance) gives -1. For example, command 32847, a separator and a built-in menu give
// {32847, 0, -1}.
std::vector<int> commandIds(const std::vector<MCBarItem>& items)
{
    std::vector<int> ids;
    for (const MCBarItem& it : items)
        ids.push_back(it.kind == Kind::Command ? it.id : it.kind == Kind::Separator ? 0 : -1);
    return ids;
}

}  // namespace

// The commands page lists ten categories: seven command groups, then three extra entries. The
// keyboard page offers eight.
TEST_F(Customize, CategoriesOfTheCommandsAndKeyboardPages)
{
    QStringList cats;
    for (int i = 0; i < sheet->m_pCategories->count(); ++i)
        cats << sheet->m_pCategories->item(i)->text();
    EXPECT_EQ(cats, (QStringList{"File", "View", "Frame", "Tools", "Panoramic", "Paraxial", "Help",
                                 "All Commands", "Built-in Menus", "New Menu"}));
    EXPECT_EQ(sheet->m_pKeyCategory->count(), 8);

    // binary_search needs ascending order, so these checks also rely on allCommands returning its
    // ids sorted.
    const std::vector<int> all = bars()->allCommands();
    for (int id : {appres::kCmd3DWindow, 32900, 32902, appres::kCmdCustomize, appres::kCmdFrameCombo, 57601})
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), id)) << id;
    // Texts of the string table that are no commands.
    for (int id : {128, 9169, appres::kIdleMessage, appres::kIndicatorCaps})
        EXPECT_FALSE(std::binary_search(all.begin(), all.end(), id)) << id;

    // The Frame category lists its commands in menu order, with the trailing "..." kept in the
    // text.
    ASSERT_TRUE(sheet->SelectCategory("Frame"));
    QStringList names;
    for (int i = 0; i < sheet->m_pCommands->count(); ++i)
        names << sheet->m_pCommands->item(i)->text();
    EXPECT_EQ(names, (QStringList{"First Frame", "Previous Frame", "Next Frame", "Last Frame",
                                  "Invert Frame Order", "Save As Image..."}));
}

// Unchecking a bar in the list hides it at once. Reset returns a changed bar to its table. After a
// save and a new frame, the hidden state comes back both on the bar and in the list.
TEST_F(Customize, HiddenBarPersistsAcrossANewFrameAndResetGivesTheTable)
{
    QListWidget* list = sheet->m_pBarList;
    ASSERT_EQ(list->count(), 6);
    const QList<QListWidgetItem*> view = list->findItems("View Toolbar", Qt::MatchExactly);
    ASSERT_EQ(view.size(), 1);
    view.first()->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(bar(appres::kViewToolbar)->isHidden());

    // A changed bar goes back to its table with Reset.
    std::vector<MCBarItem> items = bars()->contents(appres::kToolsToolbar);
    // Drops the first three items so the Tools bar differs from its table before Reset.
    items.erase(items.begin(), items.begin() + 3);
    bars()->setContents(appres::kToolsToolbar, items);
    // The bar shows one action per content item, so the counts must match.
    EXPECT_EQ(bar(appres::kToolsToolbar)->actions().size(), qsizetype(items.size()));
    list->setCurrentItem(list->findItems("Tools Toolbar", Qt::MatchExactly).first());
    // Reset acts on the bar selected in the bar list.
    sheet->ResetCurrentBar();
    EXPECT_EQ(bars()->contents(appres::kToolsToolbar), MCCommandBars::tableContents(appres::kToolsToolbar));
    // After Reset, the first action is again the router's action for command 32795.
    EXPECT_EQ(bar(appres::kToolsToolbar)->actions().first(), action(32795));

    restart();
    EXPECT_TRUE(bar(appres::kViewToolbar)->isHidden());
    EXPECT_FALSE(bar(appres::kToolsToolbar)->isHidden());
    EXPECT_EQ(sheet->m_pBarList->findItems("View Toolbar", Qt::MatchExactly).first()->checkState(),
              Qt::Unchecked);
}

// The 3D window command, once added to the Tools bar, shows as a tool button. That button is
// enabled and disabled by the command's own update rule, and it is still there after a new frame.
TEST_F(Customize, ThreeDWindowAddedToTheToolsToolbarFollowsItsUpdateRule)
{
    ASSERT_TRUE(sheet->SelectCategory("All Commands"));
    ASSERT_TRUE(sheet->SelectCommand(appres::kCmd3DWindow));
    ASSERT_TRUE(sheet->SelectTargetBar(appres::kToolsToolbar));
    // With no row selected in the bar contents, AddCommand appends at the end, which the next line
    // checks.
    sheet->m_pBarContents->setCurrentItem(nullptr);
    sheet->AddCommand();
    EXPECT_EQ(bars()->contents(appres::kToolsToolbar).back(), MCBarItem::command(appres::kCmd3DWindow));

    auto button = [&] {
        return qobject_cast<QToolButton*>(
            bar(appres::kToolsToolbar)->widgetForAction(action(appres::kCmd3DWindow)));
    };
    ASSERT_NE(button(), nullptr);
    // refreshAll runs the update rules. With no document loaded, the button must be disabled.
    fw::CommandRouter::get().refreshAll();
    EXPECT_FALSE(button()->isEnabled());  // no document

    int opened = 0;
    // Replaces the frame's 3D window opener with a counter, so the click opens no window.
    frame()->open3DWindow = [&](QWidget*, MCFrameDocument*) { ++opened; };
    FakeDoc doc;
    doc.frames = 3;
    // A document with three frames enables the button.
    frame()->UpdateFrameControls(&doc);
    fw::CommandRouter::get().refreshAll();
    ASSERT_TRUE(button()->isEnabled());
    button()->click();
    EXPECT_EQ(opened, 1);
    // Clears the document before the test ends, because the frame would otherwise keep a pointer
    // to the local FakeDoc.
    frame()->UpdateFrameControls(nullptr);

    restart();
    EXPECT_EQ(bars()->contents(appres::kToolsToolbar).back(), MCBarItem::command(appres::kCmd3DWindow));
    EXPECT_NE(button(), nullptr);
}

// Removing the frame combo from the Browse bar leaves the frame with no combo. Frame updates must
// then run without one. Adding the combo back rebuilds it, and it works like the table's combo.
TEST_F(Customize, FrameComboRemovedIsSkippedAndAddedBackIsFilled)
{
    ASSERT_TRUE(sheet->SelectTargetBar(appres::kBrowseToolbar));
    // In the table the combo is row 2, between the previous and next frame buttons.
    ASSERT_EQ(sheet->m_pBarContents->topLevelItem(2)->text(0), "Frame Combo Box");
    ASSERT_TRUE(sheet->SelectBarItem(2));
    sheet->RemoveItem();
    EXPECT_EQ(frame()->frameCombo(), nullptr);
    // With the combo gone, only the four frame buttons are left.
    EXPECT_EQ(commandIds(bars()->contents(appres::kBrowseToolbar)),
              (std::vector<int>{32847, 32846, 32848, 32849}));

    FakeDoc forty;
    forty.frames = 40;
    // These calls with 40 frames run while no combo exists; they must not touch the missing one.
    frame()->UpdateFrameControls(&forty);
    frame()->SyncFrameControls();
    fw::CommandRouter::get().refreshAll();
    frame()->UpdateFrameControls(nullptr);

    restart();
    EXPECT_EQ(frame()->frameCombo(), nullptr);

    // Back between the previous and next frame buttons: the frame's own combo box again.
    ASSERT_TRUE(sheet->SelectCategory("All Commands"));
    ASSERT_TRUE(sheet->SelectCommand(appres::kCmdFrameCombo));
    ASSERT_TRUE(sheet->SelectTargetBar(appres::kBrowseToolbar));
    // With row 1 selected, AddCommand puts the combo after it, at index 2. That is where the table
    // has it, so the contents later equal the table again.
    ASSERT_TRUE(sheet->SelectBarItem(1));
    sheet->AddCommand();
    QComboBox* combo = frame()->frameCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);
    // The rebuilt combo is empty and 60 pixels wide until a document fills it.
    EXPECT_EQ(combo->width(), 60);
    frame()->UpdateFrameControls(&forty);
    EXPECT_EQ(combo->count(), 40);
    fw::CommandRouter::get().refreshAll();
    EXPECT_TRUE(combo->isEnabled());
    // Picking entry 5 calls SetActiveFrame(5) on the document, exactly once.
    emit combo->activated(5);
    EXPECT_EQ(forty.setCalls, std::vector<int>{5});
    frame()->UpdateFrameControls(nullptr);

    restart();
    ASSERT_NE(frame()->frameCombo(), nullptr);
    EXPECT_EQ(bars()->contents(appres::kBrowseToolbar), MCCommandBars::tableContents(appres::kBrowseToolbar));
}

// A key typed into the editor is stored, runs its command through the frame, shows in the menu,
// and is stored again after a save and a new frame.
TEST_F(Customize, AssignedKeyRunsItsCommandAndSurvivesARestart)
{
    typeKey(appres::kCmdStatusBar, kCtrlShift3);
    EXPECT_EQ(bars()->shortcuts(appres::kCmdStatusBar), QList<QKeySequence>{kCtrlShift3});

    activate();
    ASSERT_FALSE(frame()->statusBar()->isHidden());
    // Each Ctrl+Shift+3 toggles the status bar, so two presses bring it back.
    QTest::keyClick(frame(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(frame()->statusBar()->isHidden());
    QTest::keyClick(frame(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(frame()->statusBar()->isHidden());

    // The menu item shows its new key.
    QAction* item = nullptr;
    // Finds the menu's own action for the command through its commandId property.
    for (QMenu* m : frame()->menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->property("commandId").toInt() == appres::kCmdStatusBar)
                item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fw::menuItemKey(item), kCtrlShift3);
    // The menu item shows the key only as text. If a second action in the window had the same
    // shortcut, Qt would treat the key as ambiguous and run neither.
    EXPECT_TRUE(item->shortcut().isEmpty());

    restart();
    EXPECT_EQ(bars()->commandOfKey(kCtrlShift3), appres::kCmdStatusBar);
    EXPECT_EQ(keyEdit(appres::kCmdStatusBar)->keySequence(), kCtrlShift3);
    // The restored key map keeps the table's keys for commands the user did not change.
    EXPECT_EQ(bars()->shortcuts(57601), QList<QKeySequence>{kCtrlO});  // the table's keys stay
    activate();
    QTest::keyClick(frame(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(frame()->statusBar()->isHidden());
}

// Assigning a key another command holds asks a yes/no question first. No changes nothing; Yes
// moves the key. Reset brings back the table's keys and drops keys the user added.
TEST_F(Customize, ATakenKeyMovesOnlyAfterConfirming)
{
    std::vector<QString> asked;
    int answer = fw::IdNo;
    fw::hooks().messageBox = [&](const QString& text, fw::Icon, int buttons) {
        EXPECT_EQ(buttons, fw::MbYesNo);
        asked.push_back(text);
        return answer;
    };
    typeKey(appres::kCmdViewSingle, kCtrlO);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "Ctrl+O is assigned to \"Open File(s)...\".\nDo you want to assign it to \"Single Frame "
              "View Mode\" instead?");
    // After No, Ctrl+O stays with 57601, and the editor of the other command is emptied again.
    EXPECT_EQ(bars()->commandOfKey(kCtrlO), 57601);
    EXPECT_TRUE(bars()->shortcuts(appres::kCmdViewSingle).isEmpty());
    EXPECT_TRUE(keyEdit(appres::kCmdViewSingle)->keySequence().isEmpty());

    answer = fw::IdYes;
    typeKey(appres::kCmdViewSingle, kCtrlO);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(bars()->commandOfKey(kCtrlO), appres::kCmdViewSingle);
    // After Yes, 57601 loses the key in both its action and its editor.
    EXPECT_TRUE(action(57601)->shortcuts().isEmpty());
    EXPECT_TRUE(keyEdit(57601)->keySequence().isEmpty());
    EXPECT_EQ(action(appres::kCmdViewSingle)->shortcut(), kCtrlO);

    // A free key needs no question; clearing the box removes the key.
    typeKey(57601, kCtrlShift3);
    EXPECT_EQ(asked.size(), 2u);
    keyEdit(57601)->clear();
    EXPECT_TRUE(bars()->shortcuts(57601).isEmpty());

    // ResetKeys returns Ctrl+O to 57601 and frees Ctrl+Shift+3, for which commandOfKey gives 0.
    sheet->ResetKeys();
    EXPECT_EQ(bars()->commandOfKey(kCtrlO), 57601);
    EXPECT_EQ(keyEdit(57601)->keySequence(), kCtrlO);
    EXPECT_EQ(bars()->commandOfKey(kCtrlShift3), 0);
}

// A built-in menu and a new menu are added to the Main bar as drop-downs. The new menu then gets
// two commands with a separator between them. The result must look the same after a new frame, and
// renaming or removing inside the menu must update both the contents and the bar.
TEST_F(Customize, MenusAsDropDownsOnABar)
{
    ASSERT_TRUE(sheet->SelectTargetBar(appres::kMainToolbar));
    // With no row selected, the added items go to the end of the bar.
    sheet->m_pBarContents->setCurrentItem(nullptr);
    ASSERT_TRUE(sheet->SelectCategory("Built-in Menus"));
    ASSERT_TRUE(sheet->SelectCommand(2));  // "Frame"
    sheet->AddCommand();
    ASSERT_TRUE(sheet->SelectCategory("New Menu"));
    // The new menu becomes the selected row, so each command added after it goes inside it, not
    // onto the bar.
    sheet->AddCommand();  // selected: the new menu, so the commands below go into it
    ASSERT_TRUE(sheet->SelectCategory("Tools"));
    ASSERT_TRUE(sheet->SelectCommand(32808));
    sheet->AddCommand();
    // A separator inside the new menu is stored as 0 in its item list.
    sheet->AddSeparator();
    ASSERT_TRUE(sheet->SelectCommand(32810));
    sheet->AddCommand();

    auto check = [&] {
        const std::vector<MCBarItem>& items = bars()->contents(appres::kMainToolbar);
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[items.size() - 2], MCBarItem::builtInMenu(2));
        MCBarItem mine = MCBarItem::newMenu("New Menu");
        mine.items = {32808, 0, 32810};
        EXPECT_EQ(items.back(), mine);
        const QList<QAction*> acts = bar(appres::kMainToolbar)->actions();
        QMenu* frameMenu = acts[acts.size() - 2]->menu();
        QMenu* newMenu = acts.back()->menu();
        ASSERT_TRUE(frameMenu && newMenu);
        EXPECT_EQ(acts[acts.size() - 2]->text(), "Frame");
        // The drop-down of the built-in Frame menu carries that menu's eight entries.
        EXPECT_EQ(frameMenu->actions().size(), 8);
        EXPECT_EQ(acts.back()->text(), "New Menu");
        ASSERT_EQ(newMenu->actions().size(), 3);
        EXPECT_EQ(newMenu->actions()[0], action(32808));
        EXPECT_TRUE(newMenu->actions()[1]->isSeparator());
        auto* b = qobject_cast<QToolButton*>(bar(appres::kMainToolbar)->widgetForAction(acts.back()));
        ASSERT_NE(b, nullptr);
        // InstantPopup opens the menu on a plain click; there is no separate arrow to press.
        EXPECT_EQ(b->popupMode(), QToolButton::InstantPopup);
    };
    check();
    restart();
    check();

    // Renaming it in place, then taking a command out of it.
    ASSERT_TRUE(sheet->SelectTargetBar(appres::kMainToolbar));
    const int last = sheet->m_pBarContents->topLevelItemCount() - 1;
    QTreeWidgetItem* row = sheet->m_pBarContents->topLevelItem(last);
    ASSERT_TRUE(row->flags() & Qt::ItemIsEditable);
    row->setText(0, "Measure");
    // The sheet applies the edited text once pending events run.
    QApplication::processEvents();
    EXPECT_EQ(bars()->contents(appres::kMainToolbar).back().title, "Measure");
    EXPECT_EQ(bar(appres::kMainToolbar)->actions().back()->text(), "Measure");
    // A blank title is refused, and the row gets its old title back.
    sheet->m_pBarContents->topLevelItem(last)->setText(0, " ");
    QApplication::processEvents();
    EXPECT_EQ(sheet->m_pBarContents->topLevelItem(last)->text(0), "Measure");
    // Selects child 0 of the menu row, which is command 32808. Removing it leaves the separator
    // and 32810.
    ASSERT_TRUE(sheet->SelectBarItem(last, 0));
    sheet->RemoveItem();
    EXPECT_EQ(bars()->contents(appres::kMainToolbar).back().items, (std::vector<int>{0, 32810}));
}

// Each of the three options changes the bars at once. Shortcuts in tips adds the key to tips only
// for commands that have one. Turning tips off both stops tips and disables the shortcut option.
// All three options come back after a new frame.
TEST_F(Customize, OptionsTakeEffectAtOnceAndPersist)
{
    EXPECT_EQ(action(57601)->toolTip(), "Open File(s)");
    sheet->m_pShortcutsInTips->setChecked(true);
    EXPECT_EQ(action(57601)->toolTip(), "Open File(s) (Ctrl+O)");
    // Command 32847 has no key, so its tip stays unchanged.
    EXPECT_EQ(action(32847)->toolTip(), "First Frame");

    sheet->m_pLargeIcons->setChecked(true);
    for (QToolBar* b : bars()->toolbars())
        EXPECT_EQ(b->iconSize(), QSize(32, 32)) << b->objectName().toStdString();

    frame()->show();
    // QToolTip::hideText only starts a timer; the label goes at once here.
    auto hideTip = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                w->hide();
    };
    auto tipShown = [&] {
        hideTip();
        QWidget* button = bar(appres::kMainToolbar)->widgetForAction(action(57601));
        // Sends the ToolTip help event a hover would produce. A tip counts as shown only if it is
        // visible with exactly the action's text.
        QHelpEvent e(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(button, &e);
        const bool shown = QToolTip::isVisible() && QToolTip::text() == action(57601)->toolTip();
        hideTip();
        return shown;
    };
    EXPECT_TRUE(tipShown());
    sheet->m_pToolTips->setChecked(false);
    // The shortcut option depends on tooltips, so it is disabled while tooltips are off.
    EXPECT_FALSE(sheet->m_pShortcutsInTips->isEnabled());
    EXPECT_FALSE(tipShown());

    restart();
    // The stored options are compared as a whole against the values set above.
    EXPECT_EQ(bars()->options(), (MCBarOptions{true, false, true}));
    EXPECT_EQ(bar(appres::kToolsToolbar)->iconSize(), QSize(32, 32));
    EXPECT_TRUE(sheet->m_pLargeIcons->isChecked());
    EXPECT_FALSE(sheet->m_pToolTips->isChecked());
    frame()->show();
    EXPECT_FALSE(tipShown());
}

// Stored customisation is read item by item. Unknown commands, menus and keys are dropped, and an
// unreadable key is ignored. If the stored value as a whole cannot be read, every bar, key and
// option falls back to its table.
TEST_F(Customize, StoredValuesUnreadableGiveTheDefaultsUnknownIdsAreSkipped)
{
    const QString section = QStringLiteral("CommandBars"), key = QStringLiteral("Customization");
    fw::Profile::writeBinary(
        section, key,
        R"({"Bars":{"140":[32795,12345,0,{"Menu":99},{"Menu":1},{"NewMenu":"Mine","Items":[32888,4242]}],"999":[1]},)"
        R"("Keys":{"57601":["Ctrl+Shift+O"],"4242":["Ctrl+K"],"57607":["Ctrl+Bogus"],"59393":["Ctrl+Shift+O","Ctrl+Shift+9"]},)"
        R"("Options":{"LargeIcons":true}})");
    // reopen builds a new frame without saving, so the frame reads the value written above. The
    // bar stored under "140" is the one read back as the Tools bar.
    reopen();
    std::vector<MCBarItem> expected{MCBarItem::command(32795), MCBarItem::separator(),
                                    MCBarItem::builtInMenu(1), MCBarItem::newMenu("Mine")};
    // In the stored list, 12345 and menu 99 are dropped from the bar and 4242 from the new menu.
    // Only 32888 remains in the menu, which the test expects to be the 3D window command.
    expected.back().items = {appres::kCmd3DWindow};
    EXPECT_EQ(bars()->contents(appres::kToolsToolbar), expected);
    EXPECT_EQ(bars()->shortcuts(57601), QList<QKeySequence>{QKeySequence("Ctrl+Shift+O")});
    // A key stored for two commands stays with the lower id.
    EXPECT_EQ(bars()->shortcuts(appres::kCmdStatusBar), QList<QKeySequence>{QKeySequence("Ctrl+Shift+9")});
    EXPECT_EQ(bars()->commandOfKey(QKeySequence("Ctrl+K")), 0);
    EXPECT_TRUE(bars()->shortcuts(32771).isEmpty());  // a stored key map replaces the table's
    EXPECT_TRUE(bars()->shortcuts(57607).isEmpty());  // an unreadable key
    EXPECT_TRUE(bars()->options().largeIcons);

    // Three values that give no usable object: bytes that are no JSON, a JSON array, and JSON cut
    // short. The first is given an explicit length because it contains a zero byte.
    const QByteArray garbage[] = {QByteArray("\x01garbage\xff\x00\x07", 12), QByteArray("[1,2,3]"),
                                  QByteArray("{\"Bars\":")};
    for (const QByteArray& g : garbage) {
        fw::Profile::writeBinary(section, key, g);
        reopen();
        for (QToolBar* b : bars()->toolbars()) {
            const int id = b->property("toolbarId").toInt();
            EXPECT_EQ(bars()->contents(id), MCCommandBars::tableContents(id)) << g.toStdString();
            EXPECT_EQ(b->actions().size(), qsizetype(MCCommandBars::tableContents(id).size()));
        }
        EXPECT_EQ(bars()->shortcuts(57601), QList<QKeySequence>{kCtrlO});
        EXPECT_EQ(bars()->shortcuts(32771), QList<QKeySequence>{QKeySequence("Ctrl+D")});
        EXPECT_EQ(bars()->options(), MCBarOptions{});
        // The frame's zoom combo is still built when the stored bars are unusable.
        ASSERT_NE(frame()->zoomCombo(), nullptr);
    }
}

// The customise command opens the sheet modally. The timer fires inside that modal loop and
// rejects the sheet, so execute returns. The test then saves pictures of the three pages to the
// build folder.
TEST_F(Customize, CommandRunsTheSheetAndItsPicture)
{
    MCCustomizeSheet* shown = nullptr;
    QTimer::singleShot(0, [&] {
        shown = dynamic_cast<MCCustomizeSheet*>(QApplication::activeModalWidget());
        if (shown)
            shown->reject();
    });
    EXPECT_TRUE(fw::CommandRouter::get().execute(appres::kCmdCustomize));
    EXPECT_NE(shown, nullptr);

    sheet->tabs()->setCurrentIndex(MCCustomizeSheet::PageCommands);
    ASSERT_TRUE(sheet->SelectCategory("Tools"));
    ASSERT_TRUE(sheet->SelectTargetBar(appres::kBrowseToolbar));
    // The sheet is shown and events are processed before each grab, so the page is laid out when
    // it is drawn.
    sheet->show();
    QApplication::processEvents();
    const QDir out(QStringLiteral(KELVANE_BINARY_DIR));
    QImage img = sheet->grab().toImage();
    ASSERT_FALSE(img.isNull());
    img.save(out.filePath("customize_commands.png"));
    sheet->tabs()->setCurrentIndex(MCCustomizeSheet::PageKeyboard);
    QApplication::processEvents();
    sheet->grab().toImage().save(out.filePath("customize_keyboard.png"));
    sheet->tabs()->setCurrentIndex(MCCustomizeSheet::PageToolbars);
    QApplication::processEvents();
    sheet->grab().toImage().save(out.filePath("customize_toolbars.png"));
}
