/*
 * Builds the main window: the status bar with its idle text and lock indicators, the menu bar and
 * six toolbars made from resource tables, and a central area that stacks the information bar over
 * the view's area. The toolbar factory creates the zoom and frame combo boxes, whose own signals
 * drive the view and the document. The MCFrameControls overrides keep those boxes and the
 * information bar in line with the document passed to UpdateFrameControls. Bar state is loaded at
 * the end of the constructor and saved on each close.
 */
#include "app/main_frame.h"

#include "app/customize_sheet.h"
#include "app/info_bar.h"
#include "app/periphery/maker.h"
#include "app/res/app_resources.h"
#include "app/res/toolbar_icons.h"
#include "framework/app_windows.h"
#include "framework/common_dialogs.h"
#include "framework/profile.h"
#include "framework/resources.h"
#include "framework/shell.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {
struct BarSpec {
    int id;
    const char* name;
};
// In the order they are added; the break goes before the paraxial/panoramic bar.
constexpr BarSpec kBars[] = {
    {appres::kMainToolbar, "Main Toolbar"},
    {appres::kBrowseToolbar, "Browse Toolbar"},
    {appres::kZoomToolbar, "Zoom Toolbar"},
    {appres::kViewToolbar, "View Toolbar"},
    {appres::kParaxialToolbar, "Paraxial/Panoramic Toolbar"},
    {appres::kToolsToolbar, "Tools Toolbar"},
};

// Turns a zoom factor into a percentage label with two decimals, so 1.5 gives "150.00 %".
QString zoomText(double zoom) { return QString::asprintf("%.2f %%", zoom * 100.0); }
}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kelvane"));
    setObjectName(QStringLiteral("MainFrame"));

    // Status bar: the idle text as a normal widget (command prompts cover it while they show) and
    // the three lock indicators.
    QStatusBar* status = statusBar();
    status->setProperty("controlId", kStatusBarId);
    auto* idle = new QLabel(fw::loadString(appres::kIdleMessage), status);
    idle->setObjectName(QStringLiteral("idleText"));
    status->addWidget(idle, 1);
    for (int id : {appres::kIndicatorCaps, appres::kIndicatorNum, appres::kIndicatorScroll}) {
        auto* ind = new QLabel(fw::loadString(id), status);
        // Each indicator is named after its own string, so it can be found by that text.
        ind->setObjectName(fw::loadString(id));
        ind->setFrameShape(QFrame::Panel);
        ind->setFrameShadow(QFrame::Sunken);
        // The lock states cannot be read portably; the indicator stays dim.
        ind->setEnabled(false);
        status->addPermanentWidget(ind);
    }

    mapCommands();
    fw::buildMenuBar(appres::kMainMenu, menuBar());
    appres::ApplyToolbarIcons();
    for (const BarSpec& b : kBars) {
        // The break starts a new row of toolbars, so the paraxial/panoramic bar and the tools bar
        // sit on a second row.
        if (b.id == appres::kParaxialToolbar)
            addToolBarBreak(Qt::TopToolBarArea);
        auto* bar = new QToolBar(QString::fromUtf8(b.name), this);
        // QMainWindow's saveState and restoreState match toolbars by object name, so each bar
        // needs a unique, fixed name.
        bar->setObjectName(QString::fromUtf8(b.name));
        bar->setIconSize(QSize(16, 16));
        fw::buildToolbar(b.id, bar,
                         [this](int toolbarId, int id, QToolBar*) { return createControl(toolbarId, id); });
        addToolBar(Qt::TopToolBarArea, bar);
    }
    fw::applyAccelerators(appres::kAccelTable, this);
    // The user's bar contents, keys and options over the tables; a control put back on its bar is
    // made by the same factory.
    new MCCommandBars(this, appres::kMainMenu, appres::kAccelTable,
                      [this](int toolbarId, int id, QToolBar*) { return createControl(toolbarId, id); });

    // Central area: the information bar over the view's place.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pInfoBar = new MCInfoBar(central);
    m_pInfoBar->setProperty("controlId", kInfoBarId);
    layout->addWidget(m_pInfoBar);
    m_pViewArea = new QWidget(central);
    m_pViewArea->setObjectName(QStringLiteral("viewArea"));
    QPalette pal = m_pViewArea->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_pViewArea->setPalette(pal);
    m_pViewArea->setAutoFillBackground(true);
    m_pViewArea->setLayout(new QVBoxLayout);
    m_pViewArea->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pViewArea, 1);
    setCentralWidget(central);

    // Called last, once every bar exists under its name, so the saved docking state has bars to
    // place.
    LoadBarState();
}

CMainFrame::~CMainFrame()
{
    if (fw::mainFrame() == this)
        fw::setMainFrame(nullptr);
}

QWidget* CMainFrame::createControl(int toolbarId, int id)
{
    // The command's action exists so the idle refresh runs the update handler that enables the box.
    if (id == appres::kCmdZoomCombo || id == appres::kCmdFrameCombo)
        fw::CommandRouter::get().action(id);
    // A combo box is made only on its own bar. The same id on another bar, and any other id,
    // returns null.
    if (id == appres::kCmdZoomCombo && toolbarId == appres::kZoomToolbar) {
        auto* combo = new QComboBox;
        combo->setEditable(false);
        combo->setFixedWidth(80);
        for (double z : appres::kZoomTable)
            combo->addItem(zoomText(z));
        // Starts on the fourth entry of the zoom table until SetZoomComboValue reports the view's
        // real zoom.
        combo->setCurrentIndex(3);
        combo->setToolTip(fw::tooltip(id));
        combo->setStatusTip(fw::prompt(id));
        // Only a user's pick runs the command: a selection made from code runs nothing.
        connect(combo, &QComboBox::activated, this, [this](int index) { onZoomPicked(index); });
        return combo;
    }
    if (id == appres::kCmdFrameCombo && toolbarId == appres::kBrowseToolbar) {
        auto* combo = new QComboBox;
        combo->setEditable(false);
        combo->setFixedWidth(60);
        combo->setToolTip(fw::tooltip(id));
        combo->setStatusTip(fw::prompt(id));
        connect(combo, &QComboBox::activated, this, [this](int index) { onFramePicked(index); });
        return combo;
    }
    return nullptr;
}

// Looked up on each call instead of being stored, because customising the bars can remove or
// recreate the box.
QComboBox* CMainFrame::frameCombo() const
{
    return qobject_cast<QComboBox*>(fw::findToolbarControl(const_cast<CMainFrame*>(this),
                                                           appres::kBrowseToolbar, appres::kCmdFrameCombo));
}

QComboBox* CMainFrame::zoomCombo() const
{
    return qobject_cast<QComboBox*>(
        fw::findToolbarControl(const_cast<CMainFrame*>(this), appres::kZoomToolbar, appres::kCmdZoomCombo));
}

void CMainFrame::mapCommands()
{
    // Enabled only when view controls exist, and checked when the current view mode equals the
    // mode of that command.
    auto hasView = [](fw::CmdUI& ui, int mode) {
        MCViewControls* v = ViewControls();
        ui.Enable(v != nullptr);
        ui.SetCheck(v && v->GetViewMode() == mode ? 1 : 0);
    };
    // Maps each view-layout command to the mode number passed to SetViewMode: main 1, single 0,
    // four 2.
    const std::pair<int, int> modes[] = {
        {appres::kCmdViewMain, 1}, {appres::kCmdViewSingle, 0}, {appres::kCmdViewFour, 2}};
    for (auto [id, mode] : modes) {
        mapCommand(
            id,
            [mode = mode] {
                if (MCViewControls* v = ViewControls())
                    v->SetViewMode(mode);
            },
            [hasView, mode = mode](fw::CmdUI& ui) { hasView(ui, mode); });
    }
    mapCommand(
        appres::kCmd3DWindow,
        [this] {
            if (open3DWindow && m_pDoc)
                open3DWindow(this, m_pDoc);
        },
        [this](fw::CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->GetFrameCount() >= 1 && open3DWindow); });
    // The combo boxes run from their own signal; these handlers only enable them.
    mapCommand(
        appres::kCmdFrameCombo, [] {},
        [this](fw::CmdUI& ui) {
            // Choosing a frame only makes sense with two or more frames, while the zoom box below
            // needs only one.
            const bool on = m_pDoc && m_pDoc->GetFrameCount() > 1;
            ui.Enable(on);
            if (QComboBox* c = frameCombo())
                c->setEnabled(on);
        });
    mapCommand(
        appres::kCmdZoomCombo, [] {},
        [this](fw::CmdUI& ui) {
            const bool on = m_pDoc && m_pDoc->GetFrameCount() >= 1;
            ui.Enable(on);
            if (QComboBox* c = zoomCombo())
                c->setEnabled(on);
        });
    mapCommand(appres::kCmdCustomize, [this] { RunCustomizeSheet(this); });
    mapCommand(appres::kCmdHelpTopics, [] { fw::showHelp(0); });
    mapCommand(appres::kCmdHelpFinder, [] { fw::showHelp(0); });
    mapCommand(appres::kCmdHelp, [] { fw::showHelp(0); });
    mapCommand(appres::kCmdContextHelp, [] { QWhatsThis::enterWhatsThisMode(); });
    mapCommand(appres::kCmdContact,
               [] { fw::openUrl(QStringLiteral("mailto:") + periphery::MakerMailAddress()); });
    mapCommand(appres::kCmdWebSite, [] { fw::openUrl(periphery::MakerWebAddress()); });
    mapCommand(
        appres::kCmdToolbar,
        [this] {
            // If any toolbar is visible, a single click hides them all. If none is visible, it
            // shows them all.
            const QList<QToolBar*> bars = findChildren<QToolBar*>();
            bool anyShown = false;
            for (QToolBar* b : bars)
                anyShown |= b->isVisible();
            for (QToolBar* b : bars)
                b->setVisible(!anyShown);
        },
        [this](fw::CmdUI& ui) {
            bool anyShown = false;
            for (QToolBar* b : findChildren<QToolBar*>())
                anyShown |= !b->isHidden();
            ui.SetCheck(anyShown ? 1 : 0);
        });
    mapCommand(
        appres::kCmdStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
        [this](fw::CmdUI& ui) { ui.SetCheck(statusBar()->isHidden() ? 0 : 1); });
}

void CMainFrame::onFramePicked(int index)
{
    if (index < 0 || !m_pDoc)
        return;
    // Picking the frame that is already current does not call SetActiveFrame again.
    if (index != m_pDoc->GetCurrentFrame())
        m_pDoc->SetActiveFrame(index);
}

void CMainFrame::onZoomPicked(int index)
{
    // Ignores any index past the table, such as the extra entry that SetZoomComboValue appends for
    // an off-table zoom.
    if (index < 0 || index >= int(appres::kZoomTable.size()))
        return;
    if (MCViewControls* v = ViewControls())
        v->SetZoomAllPanes(appres::kZoomTable[size_t(index)]);
}

void CMainFrame::UpdateFrameControls(MCFrameDocument* doc)
{
    m_pDoc = doc;
    if (m_pInfoBar)
        m_pInfoBar->SetDocument(doc);
    QComboBox* combo = frameCombo();
    if (!combo)
        return;
    // The blocker keeps clear and setCurrentIndex from emitting signals while the box is refilled.
    const QSignalBlocker block(combo);
    combo->clear();
    if (!doc)
        return;
    const int count = doc->GetFrameCount();
    // The labels are numbered from 1, while the combo index equals the frame index. With three
    // frames and frame 2 current, the box shows "3" at index 2.
    for (int i = 1; i <= count; ++i)
        combo->addItem(QString::number(i));
    // With fewer than two frames, no item is selected and the document's current frame is not
    // validated.
    if (count < 2) {
        combo->setCurrentIndex(-1);
        return;
    }
    // The current frame is validated before it is read as an index into the box.
    doc->ValidateCurrentFrame();
    if (combo->currentIndex() != doc->GetCurrentFrame())
        combo->setCurrentIndex(doc->GetCurrentFrame());
}

void CMainFrame::SyncFrameControls()
{
    // The slider is synced only once the information bar has a document.
    if (m_pInfoBar && m_pInfoBar->GetDocument())
        m_pInfoBar->SyncSlider();
    QComboBox* combo = frameCombo();
    // With one frame or none, the box holds no selection to move, so nothing is done.
    if (!combo || !m_pDoc || m_pDoc->GetFrameCount() <= 1)
        return;
    const QSignalBlocker block(combo);
    if (combo->currentIndex() != m_pDoc->GetCurrentFrame())
        combo->setCurrentIndex(m_pDoc->GetCurrentFrame());
}

void CMainFrame::SetZoomComboValue(double zoom)
{
    QComboBox* combo = zoomCombo();
    if (!combo)
        return;
    const QSignalBlocker block(combo);
    // First drops any earlier off-table entry, so at most one extra item sits after the table.
    while (combo->count() > int(appres::kZoomTable.size()))
        combo->removeItem(int(appres::kZoomTable.size()));
    for (size_t i = 0; i < appres::kZoomTable.size(); ++i) {
        // A zoom that exactly equals a table value selects that entry. Any other value, such as
        // 0.37, is appended as "37.00 %" and selected.
        if (appres::kZoomTable[i] == zoom) {
            combo->setCurrentIndex(int(i));
            return;
        }
    }
    combo->addItem(zoomText(zoom));
    combo->setCurrentIndex(combo->count() - 1);
}

void CMainFrame::SetDocumentTitle(const QString& title)
{
    // An empty title shows "Kelvane" alone, and "scan" shows "scan - Kelvane".
    setWindowTitle(title.isEmpty() ? QStringLiteral("Kelvane") : title + QStringLiteral(" - Kelvane"));
}

void CMainFrame::SaveBarState()
{
    // The docking layout goes under CommandBars/State, and MCCommandBars saves the bars' contents
    // separately.
    fw::Profile::writeBinary(QStringLiteral("CommandBars"), QStringLiteral("State"), saveState());
    if (const MCCommandBars* bars = MCCommandBars::of(this))
        bars->Save();
    // Written for the record of the window's layout; nothing reads it back.
    fw::Profile::writeBinary(QStringLiteral("NormalLayout"), QStringLiteral("Layout"), saveGeometry());
}

bool CMainFrame::LoadBarState()
{
    // The bars' contents first: the docking state places the bars as they will be.
    if (MCCommandBars* bars = MCCommandBars::of(this))
        bars->Load();
    QByteArray state;
    // Returns false when nothing is stored; otherwise it returns restoreState's own result.
    if (!fw::Profile::getBinary(QStringLiteral("CommandBars"), QStringLiteral("State"), state))
        return false;
    return restoreState(state);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The state is saved before the base class handles the event, on each close that reaches this
    // frame.
    SaveBarState();
    QMainWindow::closeEvent(event);
}
