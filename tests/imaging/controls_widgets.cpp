/*
 * Exercises three imaging widgets under one offscreen QApplication, which a global gtest
 * environment creates before the first test and deletes after the last. The drop-files combo box
 * is driven by synthetic drag-enter and drop events, by emitted edit and activation signals, and
 * by placement under nested parents. The tests record which fw::CmdTarget receives its
 * ID_LOAD_FILE command. The read-only edits are checked for colour, cursor, focus and key
 * handling. The wait-progress dialog is checked for its modeless lifetime, the fw::LongTask state
 * between Create and DestroyWindow, and how it holds back redraws of fast steps.
 */
#include "imaging/controls/drop_files_combo.h"
#include "imaging/controls/edit_disabled.h"
#include "imaging/controls/wait_progress.h"

#include "framework/commands.h"
#include "framework/format.h"

#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Set by AppEnvironment::SetUp and reset by TearDown, so it is non-null only while tests run.
QApplication* theApp = nullptr;

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for its whole lifetime, so they are
        // static to outlive the object built below.
        static int argc = 1;
        static char name[] = "kelvane-test";
        static char* argv[] = {name, nullptr};
        // The last argument 0 keeps any platform already set in the environment; offscreen lets
        // the tests show widgets with no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        theApp = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete theApp;
        theApp = nullptr;
    }
};
// Registering during static initialisation puts the environment in place before RUN_ALL_TESTS;
// gtest takes ownership of it.
[[maybe_unused]] ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Parent of the combo box and also a command target; each ID_LOAD_FILE it gets appends the box's
// text at that moment, so loads records both how many commands came and what they carried.
struct Owner : QWidget, fw::CmdTarget {
    std::vector<QString> loads;
    MCDropFilesCombo* combo;
    Owner()
    {
        combo = new MCDropFilesCombo(this);
        mapCommand(MCDropFilesCombo::ID_LOAD_FILE, [this] { loads.push_back(combo->currentText()); });
    }
};

// Both events share one stack QMimeData, which lives long enough because sendEvent delivers
// synchronously before returning.
void drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);  // a drop always follows the drag entering
    QDropEvent e(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Three files in one drop: only the first becomes the text, and exactly one load command follows.
TEST(DropFilesCombo, FirstDroppedFileBecomesTheTextAndThePartIsTold)
{
    Owner o;
    drop(o.combo, {QUrl::fromLocalFile(QStringLiteral("/data/one.dcm")),
                   QUrl::fromLocalFile(QStringLiteral("/data/two.dcm")),
                   QUrl::fromLocalFile(QStringLiteral("/data/three.dcm"))});
    EXPECT_EQ(o.combo->currentText(), QStringLiteral("/data/one.dcm"));
    ASSERT_EQ(o.loads.size(), 1u);
    EXPECT_EQ(o.loads[0], QStringLiteral("/data/one.dcm"));

    // A long path is kept whole.
    const QString longPath = QStringLiteral("/data/") + QString(400, u'p') + QStringLiteral(".dcm");
    // 400 'p' characters plus the directory and extension must come back unshortened.
    drop(o.combo, {QUrl::fromLocalFile(longPath)});
    EXPECT_EQ(o.combo->currentText(), longPath);
    EXPECT_EQ(o.loads.size(), 2u);

    // Nothing that is a file: nothing changes.
    drop(o.combo, {QUrl(QStringLiteral("https://example.org/x.dcm"))});
    // A URL that is not a local file leaves both the text and the load count as they were.
    EXPECT_EQ(o.combo->currentText(), longPath);
    EXPECT_EQ(o.loads.size(), 2u);
}

TEST(DropFilesCombo, EditingAndChoosingTellTheParent)
{
    Owner o;
    o.combo->addItems({QStringLiteral("/a/x.bin"), QStringLiteral("/a/y.bin")});
    // Emitting the signals directly stands in for the user typing and picking an item; each one
    // adds one load, giving 2.
    emit o.combo->lineEdit()->textEdited(QStringLiteral("/typed"));
    emit o.combo->activated(1);
    EXPECT_EQ(o.loads.size(), 2u);
    // Text set by the program is not an edit.
    o.combo->setEditText(QStringLiteral("/program"));
    // QLineEdit::textEdited is emitted only for user edits, not for setText, so no third load
    // appears.
    EXPECT_EQ(o.loads.size(), 2u);
    // Without a command-taking parent nothing happens.
    MCDropFilesCombo alone;
    // With no command-taking ancestor the drop still sets the text; the test only expects this to
    // complete and keep the path.
    drop(&alone, {QUrl::fromLocalFile(QStringLiteral("/z"))});
    EXPECT_EQ(alone.currentText(), QStringLiteral("/z"));
}

// The command climbs the parent chain past widgets that are not command targets; three triggers
// (drop, edit, activation) give 3 loads on the window.
TEST(DropFilesCombo, TheNearestCommandTakerReceivesTheCommand)
{
    // The box sits in a group box inside a plain container inside the command-taking window.
    struct Window : QWidget, fw::CmdTarget {
        int loads = 0;
        Window()
        {
            mapCommand(MCDropFilesCombo::ID_LOAD_FILE, [this] { ++loads; });
        }
    } window;
    auto* container = new QWidget(&window);
    auto* group = new QGroupBox(QStringLiteral("File"), container);
    auto* layout = new QVBoxLayout(group);
    auto* combo = new MCDropFilesCombo;
    layout->addWidget(combo);
    // addWidget reparents the box to the group box that owns the layout, giving the chain combo,
    // group, container, window.
    ASSERT_EQ(combo->parentWidget(), group);
    drop(combo, {QUrl::fromLocalFile(QStringLiteral("/data/one.dcm"))});
    emit combo->lineEdit()->textEdited(QStringLiteral("/typed"));
    emit combo->activated(0);
    EXPECT_EQ(window.loads, 3);

    // A nearer command taker gets it instead; one in another window never does.
    struct Panel : QWidget, fw::CmdTarget {
        int loads = 0;
        explicit Panel(QWidget* parent) : QWidget(parent)
        {
            mapCommand(MCDropFilesCombo::ID_LOAD_FILE, [this] { ++loads; });
        }
    };
    auto* panel = new Panel(&window);
    // Moving the group under the panel makes the panel the nearest target: it gets the one new
    // load and the window stays at 3.
    group->setParent(panel);
    drop(combo, {QUrl::fromLocalFile(QStringLiteral("/data/two.dcm"))});
    EXPECT_EQ(panel->loads, 1);
    EXPECT_EQ(window.loads, 3);
    // Qt::Window makes the popup a separate top-level window even though the window is its parent;
    // the test expects its box's command not to reach the outer window.
    QWidget popup(&window, Qt::Window);
    auto* own = new MCDropFilesCombo(&popup);
    drop(own, {QUrl::fromLocalFile(QStringLiteral("/data/three.dcm"))});
    EXPECT_EQ(window.loads, 3);
}

TEST(EditDisabled, LooksReadOnlyAndTakesNoFocus)
{
    QWidget w;
    auto* e = new MCEditDisabled(&w);
    // A second focusable child gives focus somewhere else to go, so the read-only edit refusing
    // focus is a real test.
    auto* other = new QLineEdit(&w);
    // The colour is assigned before show() and the palette is read only after, so it is expected
    // to take effect by the time the widget is shown.
    e->m_crBackground = fw::rgb(200, 100, 50);
    w.show();
    EXPECT_EQ(e->palette().color(QPalette::Base), QColor(200, 100, 50));
    EXPECT_EQ(e->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(e->isReadOnly());
    EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);
    e->setFocus();
    EXPECT_FALSE(e->hasFocus());
    (void)other;
    MCEditDisabled plain;
    // Without an assignment the background defaults to the application palette's Button colour.
    EXPECT_EQ(fw::toQColor(plain.m_crBackground), QApplication::palette().color(QPalette::Button));
}

TEST(EditDisabled, MultiLineFormShowsTextOnly)
{
    QWidget w;
    auto* e = new MCEditDisabledMulti(&w);
    e->m_crBackground = fw::rgb(10, 20, 30);
    e->setPlainText(QStringLiteral("one\ntwo"));
    w.show();
    EXPECT_EQ(e->palette().color(QPalette::Base), QColor(10, 20, 30));
    EXPECT_EQ(e->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(e->textInteractionFlags(), Qt::NoTextInteraction);
    // A cursor width of 0 hides the text caret; the typed x and Backspace below must leave the two
    // lines untouched.
    EXPECT_EQ(e->cursorWidth(), 0);
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("x"));
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("one\ntwo"));
    MCEditDisabledMulti plain;
    EXPECT_EQ(fw::toQColor(plain.m_crBackground), QApplication::palette().color(QPalette::Button));
}

TEST(WaitProgress, ShowsTheStepsModelessly)
{
    QWidget frame;
    frame.resize(400, 300);
    frame.show();
    // The frame is shown first so that Create has a visible parent to attach the dialog to.
    MCDlgWaitProgress dlg;
    EXPECT_EQ(dlg.templateId(), 191);
    EXPECT_EQ(dlg.m_strText, QStringLiteral("Please wait..."));
    ASSERT_NE(dlg.m_Progress, nullptr);
    // The progress bar's pixel rectangle is its dialog-unit rectangle converted by the dialog's
    // own units.
    EXPECT_EQ(dlg.m_Progress->geometry(), dlg.units().toPixels(13, 30, 143, 13));
    ASSERT_TRUE(dlg.Create(&frame));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());
    EXPECT_TRUE(fw::LongTask::running());
    // Neither Escape nor the close box takes it down under the operation.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Passes when no window handle exists or when closing it is refused; either way the dialog
    // stays visible.
    EXPECT_FALSE(dlg.windowHandle() && dlg.windowHandle()->close());
    EXPECT_TRUE(dlg.isVisible());
    // 70000 exceeds 65535, so the final value is only exact if range and position are stored wider
    // than 16 bits.
    const int n = 70000;  // more steps than a 16-bit range holds
    dlg.SetRange(0, n);
    // Step sets the label text and the bar position together.
    dlg.Step(fw::cfmt("Opening file %d from %d...", 3, n), 3);
    EXPECT_EQ(dlg.item<QLabel>(MCDlgWaitProgress::IDC_TEXT)->text(),
              QStringLiteral("Opening file 3 from 70000..."));
    EXPECT_EQ(dlg.m_Progress->value(), 3);
    dlg.SetPos(n);
    EXPECT_EQ(dlg.m_Progress->value(), n);
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.isVisible());
    // Destroying the window ends the long-task state that Create started.
    EXPECT_FALSE(fw::LongTask::running());
}

// An hour's interval means no redraw after the first falls due during the test; the zero-interval
// probe timer fires on each event-loop pass, so its tick count shows each Step lets events run.
TEST(WaitProgress, StepsFasterThanTheScreenAreNotDrawn)
{
    QWidget frame;
    frame.resize(400, 300);
    frame.show();
    MCDlgWaitProgress dlg;
    ASSERT_TRUE(dlg.Create(&frame));
    const int n = 500;
    dlg.SetRange(0, n);
    dlg.SetShowInterval(3600 * 1000);
    const QLabel* label = dlg.item<QLabel>(MCDlgWaitProgress::IDC_TEXT);
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(0);
    // Steps 1 to 499 are given here; position n, the end of the range, is held back until below.
    for (int i = 0; i < n - 1; ++i)
        dlg.Step(fw::cfmt("Opening file %d from %d...", i, n), i + 1);
    // The first step is drawn, the others wait for the interval; each still hands its text over and
    // lets events run.
    EXPECT_EQ(label->text(), QStringLiteral("Opening file 0 from 500..."));
    // The bar still shows the first step's position, since later steps are not drawn within the
    // interval.
    EXPECT_EQ(dlg.m_Progress->value(), 1);
    // m_strText holds the newest text even though the label does not show it yet.
    EXPECT_EQ(dlg.m_strText, QStringLiteral("Opening file 498 from 500..."));
    EXPECT_GE(ticks, n - 1);
    // The step that ends the range is always drawn.
    dlg.Step(fw::cfmt("Opening file %d from %d...", n - 1, n), n);
    EXPECT_EQ(label->text(), QStringLiteral("Opening file 499 from 500..."));
    EXPECT_EQ(dlg.m_Progress->value(), n);
    // Without an interval every step is drawn.
    dlg.SetShowInterval(0);
    dlg.Step(QStringLiteral("again"), 7);
    EXPECT_EQ(label->text(), QStringLiteral("again"));
    EXPECT_EQ(dlg.m_Progress->value(), 7);
    dlg.DestroyWindow();
}

}  // namespace
