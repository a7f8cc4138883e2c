// The application shell: start-up tables, the tool, toggle and zoom-policy commands, the frame
// controls, the bar state, the information bar and the contact command, all offscreen on a
// temporary settings file.
#include "app/info_bar.h"
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "app/periphery/maker.h"
#include "app/res/app_resources.h"
#include "framework/app_windows.h"
#include "framework/commands.h"
#include "framework/dialog.h"
#include "framework/hooks.h"
#include "framework/profile.h"
#include "framework/resources.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/user_options.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QWidgetAction>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// Minimal frame document whose frame count, current frame and header are public fields set by each
// test. SetActiveFrame appends every index it receives to setCalls, which lets a test tell frame
// changes made by user input from syncs done by code.
class FakeDoc : public MCFrameDocument {
public:
    int frames = 1;
    int current = 0;
    std::vector<int> setCalls;
    // Starts as an empty HeaderTexts; resetting it to nullopt models a document without header
    // texts.
    std::optional<HeaderTexts> header = HeaderTexts{};
    int GetFrameCount() const override { return frames; }
    int GetCurrentFrame() const override { return current; }
    void ValidateCurrentFrame() override {}
    // current is updated before the controls are synced, so they read back the frame just set.
    void SetActiveFrame(int index) override
    {
        setCalls.push_back(index);
        current = index;
        if (MCFrameControls* f = FrameControls())
            f->SyncFrameControls();
    }
    std::optional<HeaderTexts> GetInfoHeader() const override { return header; }
};

// Each test gets a fresh application on its own ini file in a temporary directory, so settings
// never leak between tests.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        // Hooks are reset before start so none left by an earlier test are active during
        // InitInstance.
        fw::resetHooks();
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("kelvane.ini"));
        start();
    }
    void TearDown() override
    {
        // The application is destroyed before the router and hooks are cleared.
        app.reset();
        fw::CommandRouter::get().clear();
        fw::resetHooks();
    }
    void start()
    {
        app = std::make_unique<CKelvaneApp>(ini);
        ASSERT_TRUE(app->InitInstance(false));
    }
    // Simulates a relaunch: the old instance is destroyed and the router cleared, then
    // Profile::flush writes pending settings, so the new instance reads what the old one left.
    void restart()
    {
        app.reset();
        fw::CommandRouter::get().clear();
        fw::Profile::flush();
        start();
    }
    // Returns the command's update state, such as enabled and check, as computed by its update
    // handler.
    fw::CmdUI query(int id) { return fw::CommandRouter::get().query(id); }
    CMainFrame* frame() { return app->frame(); }

    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<CKelvaneApp> app;
};

}  // namespace

TEST_F(Shell, StartUpTablesMenusToolbarsAndZoomEntries)
{
    // Menu texts, in order.
    QStringList tops;
    for (QAction* a : frame()->menuBar()->actions())
        tops << a->text();
    EXPECT_EQ(tops, (QStringList{"&File", "&View", "Fr&ame", "&Tools", "&Panoramic", "Para&xial", "&Help"}));
    // Menu index 6 is "&Help", the seventh top-level entry above.
    const auto* menu = fw::findMenu(appres::kMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->at(0).sub.at(0).text, "&Open File(s)...\tCtrl+O");
    EXPECT_EQ(menu->at(6).sub.at(2).text, "&About Kelvane...");

    // Toolbars: names in order, the break before the paraxial bar, the button ids.
    const QList<QToolBar*> bars = frame()->findChildren<QToolBar*>();
    QStringList names;
    for (QToolBar* b : bars)
        names << b->objectName();
    EXPECT_EQ(names, (QStringList{"Main Toolbar", "Browse Toolbar", "Zoom Toolbar", "View Toolbar",
                                  "Paraxial/Panoramic Toolbar", "Tools Toolbar"}));
    // Only the fifth bar, the paraxial one, starts a new toolbar row.
    EXPECT_TRUE(frame()->toolBarBreak(bars[4]));
    EXPECT_FALSE(frame()->toolBarBreak(bars[3]));
    const auto* tools = fw::findToolbar(appres::kToolsToolbar);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(*tools, (std::vector<int>{32795, 32796, 32802, 32804, 32806, 0, 32798, 32800, 32898, 32917, 0,
                                        32808, 32810, 32812, 32814, 32816, 32818}));
    for (QToolBar* b : bars) {
        for (QAction* a : b->actions()) {
            // Separators and widget actions (the combo boxes) carry no icon, so only button
            // actions are checked.
            if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
                EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
            }
        }
    }
    // 32900 and 32902 have texts but sit on no menu and no bar.
    EXPECT_EQ(fw::tooltip(32900), "Vertical Live Paraxial");
    EXPECT_EQ(fw::prompt(32838), "Enables the edit view mode ");

    // Zoom entries with 100.00 % selected; the frame combo empty; both narrow drop lists.
    QComboBox* zoom = frame()->zoomCombo();
    ASSERT_NE(zoom, nullptr);
    // Fourteen entries from "25.00 %" to "800.00 %"; index 3 is 100.00 %.
    ASSERT_EQ(zoom->count(), 14);
    EXPECT_EQ(zoom->itemText(0), "25.00 %");
    EXPECT_EQ(zoom->itemText(13), "800.00 %");
    EXPECT_EQ(zoom->currentIndex(), 3);
    EXPECT_FALSE(zoom->isEditable());
    EXPECT_EQ(zoom->width(), 80);
    ASSERT_NE(frame()->frameCombo(), nullptr);
    EXPECT_EQ(frame()->frameCombo()->count(), 0);
    EXPECT_EQ(frame()->frameCombo()->width(), 60);

    // Status bar: the idle text and the three indicators.
    EXPECT_NE(frame()->statusBar()->findChild<QLabel*>("idleText"), nullptr);
    EXPECT_EQ(frame()->statusBar()->findChild<QLabel*>("idleText")->text(), "For Help, press F1");
    for (const char* ind : {"CAP", "NUM", "SCRL"})
        EXPECT_NE(frame()->statusBar()->findChild<QLabel*>(ind), nullptr) << ind;
    EXPECT_EQ(frame()->infoBar()->text(), "no series loaded");
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    // Without a series both combo boxes are disabled by their update handlers.
    fw::CommandRouter::get().refreshAll();
    EXPECT_FALSE(frame()->zoomCombo()->isEnabled());
    EXPECT_FALSE(frame()->frameCombo()->isEnabled());
}

TEST_F(Shell, LoadFontsCopiesTheStylesAndWeightAbove400IsBold)
{
    ASSERT_NE(AppUserOptions, nullptr);
    // Weight 401 must count as bold and 400 as not, so the bold cutoff is strictly above 400.
    AppUserOptions->m_AnnoFont.lfWeight = 401;
    AppUserOptions->m_AnnoFont.lfFaceName = "Arial";
    AppUserOptions->m_AnnoFont.lfHeight = 17;
    AppUserOptions->m_MeasFont.lfWeight = 400;
    AppUserOptions->m_MeasFont.lfItalic = 1;
    AppUserOptions->m_crAngleColor = 0x123456;
    // LoadFonts copies the font and colour settings from AppUserOptions into the application
    // state.
    app->LoadFonts();
    const MCAppState& s = app->state();
    EXPECT_EQ(s.m_bAnnoBold, 1);
    EXPECT_EQ(s.m_bMeasBold, 0);
    EXPECT_EQ(s.m_bMeasItalic, 1);
    EXPECT_EQ(app->GetAnnoFontName(), "Arial");
    EXPECT_EQ(s.m_nAnnoFontHeight, 17);
    EXPECT_EQ(s.m_clrMeasAngle, 0x123456);
}

TEST_F(Shell, StartValuesOfTheState)
{
    const MCAppState& s = app->state();
    EXPECT_EQ(AppState(), &s);
    EXPECT_EQ(s.m_nCurrentTool, ToolPanoramicLine);
    EXPECT_EQ(s.m_nZoomTool, ZoomInOut);
    EXPECT_EQ(s.m_nZoomPolicy, ZoomPolicyFitAlways);
    // Five 0/1 show flags summing to 5 means every display toggle starts on.
    EXPECT_EQ(s.m_bShowAnnotations + s.m_bShowTextsAndArrows + s.m_bShowMeasurements +
                  MCAppState::ShowOverlays() + s.m_bShowCurves,
              5);
}

TEST_F(Shell, ZoomWindowThenZoomInOutLeavesOnlyZoomInOutChecked)
{
    auto& r = fw::CommandRouter::get();
    // 32804 selects the zoom-window mode, 32802 the zoom in/out mode and 32806 the dynamic zoom
    // mode.
    ASSERT_TRUE(r.execute(32804));
    EXPECT_EQ(app->state().m_nZoomTool, ZoomWindow);
    ASSERT_TRUE(r.execute(32802));
    EXPECT_EQ(app->state().m_nCurrentTool, ToolZoom);
    EXPECT_EQ(app->state().m_nZoomTool, ZoomInOut);
    EXPECT_EQ(query(32802).check, 1);
    EXPECT_EQ(query(32804).check, 0);
    EXPECT_EQ(query(32806).check, 0);
    EXPECT_EQ(query(32795).check, 0);
    // Another tool leaves the zoom mode alone.
    r.execute(32806);
    // 32806 set ZoomDynamic; the pan hand (32795) then changes the current tool but leaves
    // m_nZoomTool as it was.
    r.execute(32795);
    EXPECT_EQ(app->state().m_nZoomTool, ZoomDynamic);
    EXPECT_EQ(query(32806).check, 0);
}

TEST_F(Shell, ParaxialLineNeedsACurveAndTheOthersStayEnabled)
{
    EXPECT_FALSE(query(32800).enabled);
    EXPECT_FALSE(fw::CommandRouter::get().execute(32800));
    for (int id : {32795, 32796, 32798, 32802, 32804, 32806, 32808, 32810, 32812, 32814, 32816, 32818, 32898,
                   32900, 32902, 32917})
        EXPECT_TRUE(query(id).enabled) << id;
    bool curve = true;
    // The callback is consulted on each query, so flipping curve changes the result without any
    // refresh.
    app->hasPanoramicCurve = [&] { return curve; };
    EXPECT_TRUE(query(32800).enabled);
    curve = false;
    EXPECT_FALSE(query(32800).enabled);
}

TEST_F(Shell, AToolForcesItsToggleOnAndDisablesIt)
{
    auto& r = fw::CommandRouter::get();
    struct Case {
        int toggleCmd, toolCmd;
        // Pointer to the MCAppState flag that the toggle command controls.
        uint8_t MCAppState::*member;
    };
    const Case cases[] = {
        {32833, 32798, &MCAppState::m_bShowCurves},       {32779, 32808, &MCAppState::m_bShowMeasurements},
        {32779, 32810, &MCAppState::m_bShowMeasurements}, {32778, 32812, &MCAppState::m_bShowTextsAndArrows},
        {32833, 32900, &MCAppState::m_bShowCurves},
    };
    for (const Case& c : cases) {
        r.execute(32795);  // pan hand: every toggle enabled
        // With the flag on at the start, the toggle turns it off.
        ASSERT_TRUE(r.execute(c.toggleCmd)) << c.toggleCmd;
        EXPECT_EQ(app->state().*c.member, 0) << c.toggleCmd;
        EXPECT_EQ(query(c.toggleCmd).check, 0);
        // Picking the tool forces its toggle's flag back on and checks the toggle.
        r.execute(c.toolCmd);
        EXPECT_EQ(app->state().*c.member, 1) << c.toolCmd;
        EXPECT_EQ(query(c.toggleCmd).check, 1);
    }
    // The panoramic line tool disables the curves toggle; the pan hand enables it again.
    r.execute(32798);
    EXPECT_FALSE(query(32833).enabled);
    r.execute(32795);
    EXPECT_TRUE(query(32833).enabled);
    // Move annotation with texts-and-arrows off leaves it off and disabled.
    r.execute(32778);
    EXPECT_EQ(app->state().m_bShowTextsAndArrows, 0);
    // 32818, move annotation, leaves texts-and-arrows off but disables its toggle, so executing
    // 32778 now fails.
    r.execute(32818);
    EXPECT_EQ(app->state().m_bShowTextsAndArrows, 0);
    EXPECT_FALSE(query(32778).enabled);
    EXPECT_FALSE(r.execute(32778));
}

TEST_F(Shell, OverlayToggleFlipsTheOverlayFlag)
{
    auto& r = fw::CommandRouter::get();
    EXPECT_TRUE(MCAppState::ShowOverlays());
    EXPECT_TRUE(query(32780).enabled);
    // The overlay flag is read through MCAppState::ShowOverlays and GetShowOverlays, not through
    // the state object.
    r.execute(32780);
    EXPECT_FALSE(GetShowOverlays());
    r.execute(32780);
    EXPECT_TRUE(GetShowOverlays());
}

TEST_F(Shell, ZoomPolicyIsWrittenAndARestartHasFitAlways)
{
    auto& r = fw::CommandRouter::get();
    r.execute(32791);
    EXPECT_EQ(app->state().m_nZoomPolicy, ZoomPolicyShrinkToFit);
    EXPECT_EQ(query(32791).check, 1);
    EXPECT_EQ(query(32787).check, 0);
    restart();
    // Shrink to fit was written as 3, yet the restarted application starts with FitAlways rather
    // than reading it back.
    EXPECT_EQ(fw::Profile::getInt("UserOptions", "Zoom Policy", -1), 3);
    EXPECT_EQ(app->state().m_nZoomPolicy, ZoomPolicyFitAlways);
}

TEST_F(Shell, RecentFilesKeepSixAcrossARestart)
{
    // Eight paths are added; only the six newest survive a restart, newest first: f8 down to f3.
    for (int i = 1; i <= 8; ++i)
        app->AddToRecentFileList(QStringLiteral("/data/f%1.dcm").arg(i));
    restart();
    ASSERT_EQ(app->recentFiles().size(), 6);
    EXPECT_EQ(app->recentFiles().front(), "/data/f8.dcm");
    EXPECT_EQ(app->recentFiles().back(), "/data/f3.dcm");
}

TEST_F(Shell, ZoomComboFollowsTheViewAndItsAppendedEntryDoesNothing)
{
    QComboBox* zoom = frame()->zoomCombo();
    ASSERT_NE(zoom, nullptr);
    // 2.0 matches an existing entry, so the count stays at 14.
    frame()->SetZoomComboValue(2.0);
    EXPECT_EQ(zoom->currentText(), "200.00 %");
    EXPECT_EQ(zoom->count(), 14);
    // 1.2345 has no entry, so "123.45 %" is appended as the fifteenth.
    frame()->SetZoomComboValue(1.2345);
    EXPECT_EQ(zoom->count(), 15);
    EXPECT_EQ(zoom->currentText(), "123.45 %");
    // Picking the appended entry changes nothing (and there is no view to zoom anyway).
    emit zoom->activated(14);
    EXPECT_EQ(zoom->count(), 15);
    // Going back to a listed value drops the appended entry and selects index 5, "200.00 %".
    frame()->SetZoomComboValue(2.0);
    EXPECT_EQ(zoom->count(), 14);
    EXPECT_EQ(zoom->currentIndex(), 5);
}

TEST_F(Shell, UpdateFrameControlsWithOneFrameFortyFramesAndNull)
{
    QComboBox* combo = frame()->frameCombo();
    ASSERT_NE(combo, nullptr);
    FakeDoc one;
    frame()->UpdateFrameControls(&one);
    fw::CommandRouter::get().refreshAll();
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), "1");
    // One frame: the combo lists "1" but selects nothing and is disabled, while the zoom combo is
    // enabled because a document exists.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(query(appres::kCmdFrameCombo).enabled);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(query(appres::kCmdZoomCombo).enabled);
    EXPECT_FALSE(frame()->infoBar()->slider()->isEnabled());

    FakeDoc forty;
    forty.frames = 40;
    forty.current = 7;
    frame()->UpdateFrameControls(&forty);
    query(appres::kCmdFrameCombo);
    EXPECT_EQ(combo->count(), 40);
    EXPECT_EQ(combo->currentIndex(), 7);
    EXPECT_TRUE(combo->isEnabled());
    // The slider runs from 0 to frames - 1, that is 39 for forty frames.
    EXPECT_EQ(frame()->infoBar()->slider()->maximum(), 39);
    EXPECT_EQ(frame()->infoBar()->slider()->value(), 7);
    EXPECT_TRUE(forty.setCalls.empty());  // nothing ran from the code's own selections

    // A pick sets the frame, and the slider follows.
    emit combo->activated(12);
    ASSERT_EQ(forty.setCalls, std::vector<int>{12});
    EXPECT_EQ(frame()->infoBar()->slider()->value(), 12);
    // Activating the frame that is already current doesn't call SetActiveFrame again.
    emit combo->activated(12);  // the current frame already: nothing
    EXPECT_EQ(forty.setCalls.size(), 1u);

    // A null document empties the frame combo, disables both combos and restores the no-series
    // text.
    frame()->UpdateFrameControls(nullptr);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_FALSE(query(appres::kCmdFrameCombo).enabled);
    EXPECT_FALSE(query(appres::kCmdZoomCombo).enabled);
    EXPECT_EQ(frame()->infoBar()->text(), "no series loaded");
}

TEST_F(Shell, ARemovedComboIsSkipped)
{
    delete frame()->frameCombo();
    delete frame()->zoomCombo();
    // frameCombo() returns null once the widget is deleted, so later updates must skip the missing
    // combos.
    EXPECT_EQ(frame()->frameCombo(), nullptr);
    FakeDoc forty;
    forty.frames = 40;
    frame()->UpdateFrameControls(&forty);
    frame()->SyncFrameControls();
    frame()->SetZoomComboValue(1.5);
    fw::CommandRouter::get().refreshAll();
    // The information bar's slider still follows the document with both combos gone.
    EXPECT_EQ(frame()->infoBar()->slider()->maximum(), 39);
}

TEST_F(Shell, CaptionCarriesTheTitle)
{
    frame()->SetDocumentTitle("CT 1");
    EXPECT_EQ(frame()->windowTitle(), "CT 1 - Kelvane");
    EXPECT_EQ(FrameControls(), frame());
}

TEST_F(Shell, BarStateHiddenToolbarStaysHiddenAndGarbageGivesDefaults)
{
    frame()->findChild<QToolBar*>("View Toolbar")->hide();
    frame()->close();
    // Closing the frame writes the bar state and the layout to the profile.
    EXPECT_TRUE(fw::Profile::contains("CommandBars", "State"));
    EXPECT_TRUE(fw::Profile::contains("NormalLayout", "Layout"));
    restart();
    EXPECT_TRUE(frame()->findChild<QToolBar*>("View Toolbar")->isHidden());
    EXPECT_FALSE(frame()->findChild<QToolBar*>("Tools Toolbar")->isHidden());

    // Passing the length 12 keeps the bytes after the embedded zero; restoring this unreadable
    // state falls back to all six bars visible.
    fw::Profile::writeBinary("CommandBars", "State", QByteArray("\x01garbage\xff\x00\x07", 12));
    restart();
    for (QToolBar* b : frame()->findChildren<QToolBar*>())
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_EQ(frame()->findChildren<QToolBar*>().size(), 6);
}

TEST_F(Shell, ContactAndWebGoThroughTheUrlHook)
{
    QStringList opened;
    fw::hooks().openUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    fw::CommandRouter::get().execute(appres::kCmdContact);
    fw::CommandRouter::get().execute(appres::kCmdWebSite);
    // The contact command prefixes the address with "mailto:", while the web command passes its
    // address unchanged.
    EXPECT_EQ(opened, (QStringList{"mailto:" + periphery::MakerMailAddress(), periphery::MakerWebAddress()}));
}

TEST_F(Shell, HelpGoesToTheHelpHook)
{
    std::vector<unsigned> asked;
    fw::hooks().help = [&](unsigned c) { asked.push_back(c); };
    fw::CommandRouter::get().execute(appres::kCmdHelp);
    fw::CommandRouter::get().execute(appres::kCmdHelpTopics);
    // Each of the two help commands calls the hook once.
    EXPECT_EQ(asked.size(), 2u);
}

// Each key of the window's accelerator table runs its command exactly once: at the start and after
// each menu of the menu bar was opened with a click and closed with Escape, which leaves the keyboard
// focus on the menu bar.
TEST_F(Shell, EveryAcceleratorRunsOnceAfterEachMenuWasOpenedAndClosed)
{
    const std::vector<fw::Accel>* table = fw::findAccelerators(appres::kAccelTable);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size(), 9u);
    // One target answers every key's command, so each is enabled and none opens a window.
    fw::CmdTarget recorder;
    std::vector<int> ran;
    for (const fw::Accel& a : *table)
        recorder.mapCommand(a.id, [&ran, id = a.id] { ran.push_back(id); });
    // The route now returns only the recorder, so the application's own handlers are out of the
    // way.
    fw::CommandRouter::get().setRoute([&recorder] { return std::vector<fw::CmdTarget*>{&recorder}; });
    fw::CommandRouter::get().refreshAll();

    // No key sits on two actions of the window.
    std::map<QString, std::set<QAction*>> holders;
    // Collects the actions of the frame and of every child widget, where a key could also be
    // bound.
    QList<QAction*> all = frame()->actions();
    for (QWidget* w : frame()->findChildren<QWidget*>())
        all += w->actions();
    for (QAction* a : all)
        for (const QKeySequence& k : a->shortcuts())
            holders[k.toString()].insert(a);
    for (const auto& [key, actions] : holders)
        EXPECT_EQ(actions.size(), 1u) << key.toStdString();

    frame()->show();
    QApplication::setActiveWindow(frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    auto pressAll = [&](const QString& after) {
        for (const fw::Accel& a : *table) {
            ran.clear();
            QWidget* focus = QApplication::focusWidget();
            // The key goes to whichever widget has focus; after Escape that is the menu bar, which
            // must not swallow the key.
            QTest::keyClick(focus ? focus : frame(), a.key[0].key(), a.key[0].keyboardModifiers());
            EXPECT_EQ(ran, std::vector<int>{a.id})
                << a.key.toString().toStdString() << " after " << after.toStdString();
        }
    };
    pressAll(QStringLiteral("the start"));
    QMenuBar* bar = frame()->menuBar();
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        ASSERT_NE(menu, nullptr);
        // Clicking the centre of the menu's title in the bar opens that menu.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); })) << top->text().toStdString();
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
        pressAll(top->text());
    }
}

TEST_F(Shell, GrabOfTheMainWindow)
{
    frame()->resize(1400, 800);
    frame()->show();
    QApplication::processEvents();
    const QImage img = frame()->grab().toImage();
    ASSERT_FALSE(img.isNull());
    // The view's place is black, the information bar pale yellow.
    const QWidget* area = frame()->viewArea();
    // Centre of the view area, mapped into the frame's coordinates for the grabbed image.
    const QPoint mid = area->mapTo(frame(), area->rect().center());
    EXPECT_EQ(img.pixelColor(mid), QColor(Qt::black));
    const QWidget* bar = frame()->infoBar();
    const QPoint barLeft = bar->mapTo(frame(), QPoint(2, bar->height() / 2));
    EXPECT_EQ(img.pixelColor(barLeft), QColor(255, 233, 166));
    // The grab is also saved as a PNG in the build directory.
    img.save(QDir(QStringLiteral(KELVANE_BINARY_DIR)).filePath("main_window.png"));
}

// ---------------------------------------------------------------------------------------------
// Information bar

TEST(InfoBar, BuildTextTable)
{
    fwtest::app();
    struct Case {
        MCFrameDocument::HeaderTexts h;
        int frames;
        const char* want;
    };
    // An empty header gives "Anonymous" and "--" for both IDs. In the name, carets become spaces
    // and trailing ones are dropped ("A^B^^" gives "A B"). Surrounding blanks are trimmed (" 42 "
    // gives "42").
    const Case cases[] = {
        {{}, 300, "Anonymous, ID: --   Study ID: --, Frames: 300"},
        {{"A^B^^", "", "", "", "", ""}, 1, "A B, ID: --   Study ID: --, Frames: 1"},
        {{" Doe^John ", " 42 ", "19700101", "M ", "7", "20240102"},
         12,
         "Doe John, M, 19700101, ID: 42   Study ID: 7, 20240102, Frames: 12"},
    };
    for (const Case& c : cases) {
        FakeDoc d;
        d.header = c.h;
        d.frames = c.frames;
        EXPECT_EQ(MCInfoBar::BuildText(&d), QString::fromUtf8(c.want));
    }
    FakeDoc noHeader;
    noHeader.header.reset();
    EXPECT_EQ(MCInfoBar::BuildText(&noHeader), "no series loaded");
    // A missing header and a null document give the same text.
    EXPECT_EQ(MCInfoBar::BuildText(nullptr), "no series loaded");
}

TEST(InfoBar, OneFrameSliderIsDisabledAndEachStepSetsTheFrame)
{
    fwtest::app();
    MCInfoBar bar;
    bar.resize(800, 30);
    FakeDoc one;
    bar.SetDocument(&one);
    EXPECT_FALSE(bar.slider()->isEnabled());
    // With one frame the slider's maximum is 1, not 0, and the slider is disabled.
    EXPECT_EQ(bar.slider()->maximum(), 1);
    EXPECT_EQ(bar.slider()->value(), 0);
    EXPECT_TRUE(bar.text().endsWith("Frames: 1"));

    FakeDoc many;
    many.frames = 5;
    many.current = 2;
    bar.SetDocument(&many);
    EXPECT_TRUE(bar.slider()->isEnabled());
    EXPECT_EQ(bar.slider()->value(), 2);
    // SetDocument places the slider at frame 2 without calling SetActiveFrame.
    EXPECT_TRUE(many.setCalls.empty());  // set from code: nothing ran
    for (int i = 0; i < 3; ++i)
        bar.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Three steps from 2 give 3 and 4; the third step is already at the maximum of 4, so no frame
    // is set.
    EXPECT_EQ(many.setCalls, (std::vector<int>{3, 4}));  // the last step stops at the end
    many.current = 1;
    // SyncSlider moves the slider to the document's frame without setting a frame.
    bar.SyncSlider();
    EXPECT_EQ(bar.slider()->value(), 1);
    EXPECT_EQ(many.setCalls.size(), 2u);
}

// Every end of a scroll on the frame slider gives the keyboard back to the view: after a drag of the
// handle, after a click on the track and after a key on the slider.
TEST_F(Shell, TheFrameSliderGivesTheKeyboardBackAtEveryEndOfAScroll)
{
    FakeDoc doc;
    doc.frames = 10;
    frame()->UpdateFrameControls(&doc);
    frame()->resize(1200, 700);
    frame()->show();
    QApplication::setActiveWindow(frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    // The view that must take the keyboard back after each scroll.
    QWidget* view = fw::activeView();
    ASSERT_NE(view, nullptr);
    QSlider* slider = frame()->infoBar()->slider();
    ASSERT_TRUE(slider->isEnabled());
    const int y = slider->height() / 2;

    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a drag of the handle",
         [&] {
             QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(4, y));
             QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
             QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
         }},
        {"a click on the track",
         [&] { QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 3, y)); }},
        {"a key on the slider", [&] { QTest::keyClick(slider, Qt::Key_Left); }},
        {"a page key on the slider", [&] { QTest::keyClick(slider, Qt::Key_PageUp); }},
    };
    for (const Case& c : cases) {
        doc.setCalls.clear();
        // The slider is given focus first, so the check below proves that focus moved back to the
        // view.
        slider->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), slider) << c.what;
        c.act();
        EXPECT_FALSE(doc.setCalls.empty()) << c.what << " moved no frame";
        EXPECT_EQ(QApplication::focusWidget(), view) << c.what;
    }
    // Detaches the local document from the frame controls before the document goes out of scope.
    frame()->UpdateFrameControls(nullptr);
}

TEST(InfoBar, ANarrowerBarIsTaller)
{
    fwtest::app();
    MCInfoBar bar;
    FakeDoc d;
    d.header = MCFrameDocument::HeaderTexts{
        "A very long patient name^With^Many^Parts", "1234567890", "19700101", "F", "STUDY-0001", "20240102"};
    d.frames = 400;
    bar.SetDocument(&d);
    const int wide = bar.heightForWidth(2000);
    const int narrow = bar.heightForWidth(200);
    EXPECT_GT(narrow, wide);
    // Even a wide bar needs the top and bottom borders plus at least 10 pixels.
    EXPECT_GE(wide, MCInfoBar::kBorderTop + MCInfoBar::kBorderBottom + 10);
    // Drawing into a bar too short for the text ends it with an ellipsis rather than failing.
    bar.resize(200, wide);
    EXPECT_FALSE(bar.grab().isNull());
}

TEST_F(Shell, AboutPrintSetupAndExit)
{
    std::vector<int> dialogs;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        dialogs.push_back(d.templateId());
        // Returning 1 answers each dialog at once.
        return 1;
    };
    int printAsked = 0;
    fw::hooks().print = [&](QPrinter&) {
        ++printAsked;
        return false;  // cancelled: nothing changes
    };
    auto& r = fw::CommandRouter::get();
    EXPECT_TRUE(r.execute(appres::kCmdAbout));
    // The About command opens the dialog whose template id is 100.
    EXPECT_EQ(dialogs, std::vector<int>{100});
    EXPECT_TRUE(r.execute(appres::kCmdPrintSetup));
    EXPECT_EQ(printAsked, 1);

    frame()->show();
    EXPECT_TRUE(r.execute(appres::kCmdExit));
    // Exit hides the frame and, as with a close, writes the bar state to the profile.
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_TRUE(fw::Profile::contains("CommandBars", "State"));
}
