/*
 * Creates the application object that runs the program: it builds the document, the main frame and
 * the view, publishes its interaction state, and keeps the recent-file list in the settings store.
 * The constructor maps every command once, and InitInstance then wires the command route (active
 * view, document, frame, application) and starts the idle refresh of update handlers. Tool,
 * display-toggle and zoom-policy commands write into the shared MCAppState and refresh the active
 * view, while the open commands pass the shared OpenContext to the opening functions. ExitInstance
 * undoes start-up in reverse and must run before the settings store closes.
 */
#include "app/kelvane_app.h"

#include "app/header_tools/list_opener.h"
#include "app/main_frame.h"
#include "app/periphery/about_dlg.h"
#include "app/res/app_resources.h"
#include "dicom/dicom_dir.h"
#include "dicom/file_names.h"
#include "framework/app_windows.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "imaging/controls/user_options.h"
#include "print/document_exports.h"
#include "print/printer_setup.h"
#include "views/dialog_3d.h"
#include "views/frame_interface.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

namespace {
// Set by the constructor and cleared by the destructor only while it still points to that object,
// so TheApp() returns null before construction and after destruction.
CKelvaneApp* g_app = nullptr;

// One row per tool command: the command id, the tool it selects, and for the zoom rows the zoom
// mode it also sets.
struct ToolCommand {
    int id;
    int tool;
    int zoomMode;  // -1: leaves the zoom mode
};
constexpr ToolCommand kTools[] = {
    {32795, ToolPanHand, -1},
    {32796, ToolLevelWindow, -1},
    {32808, ToolMeasureDistance, -1},
    {32810, ToolMeasureAngle, -1},
    {32812, ToolAnnotationText, -1},
    {32814, ToolAnnotationArrow, -1},
    {32818, ToolMoveAnnotation, -1},
    {32816, ToolEraseAnnotation, -1},
    {32802, ToolZoom, ZoomInOut},
    {32804, ToolZoom, ZoomWindow},
    {32806, ToolZoom, ZoomDynamic},
    {32800, ToolParaxialLine, -1},
    {32900, ToolVerticalLiveParaxial, -1},
    {32902, ToolAngularLiveParaxial, -1},
    {32798, ToolPanoramicLine, -1},
    {32898, ToolEditLines, -1},
    {32917, ToolOrthoMpr, -1},
};
// The position of each id in this array is the zoom policy value that its command stores, from 0
// to 3.
constexpr int kPolicyCommands[] = {32783, 32787, 32789, 32791};

constexpr int kCmdFileOpen = 57601;
constexpr int kCmdOpenDicomDir = 32771;
constexpr int kCmdOpenCDRom = 32890;
constexpr int kCmdNewDicomDir = 32774;

const QString kRecentSection = QStringLiteral("Recent File List");
}  // namespace

CKelvaneApp* TheApp() { return g_app; }

// The commands are mapped here, before InitInstance, so their handlers exist as soon as the object
// does.
CKelvaneApp::CKelvaneApp(QString iniPath) : m_iniPath(std::move(iniPath))
{
    g_app = this;
    mapCommands();
}

CKelvaneApp::~CKelvaneApp()
{
    // This lets a caller that never calls ExitInstance still get the recent list saved and the
    // owned options deleted.
    if (m_bStarted)
        ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

bool CKelvaneApp::InitInstance(bool show, const QStringList& paths)
{
    // Sockets, the drawing library and the control classes need no start-up here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The settings location must be chosen before loadRecentFiles, which reads from the profile.
    // An empty path uses the program's key, and any other path uses that ini file.
    if (m_iniPath.isEmpty())
        fw::Profile::setKey(QStringLiteral("Prelvinox"), QStringLiteral("Kelvane"));
    else
        fw::Profile::useIniFile(m_iniPath);
    loadRecentFiles();
    // Publishes m_state to the views; ExitInstance withdraws it only if it is still the state in
    // force.
    SetAppState(&m_state);
    // A record someone else made (a host embedding the shell) stays theirs.
    if (!AppUserOptions) {
        // LoadFonts reads this record, so it must exist before LoadFonts runs. m_bOwnsOptions
        // records that ExitInstance must delete it.
        AppUserOptions = new MCUserOptions;
        m_bOwnsOptions = true;
    }
    LoadFonts();
    appres::RegisterAppResources();

    // The header viewer lives up here; the document reaches it through the opener.
    InstallHeaderListOpener();

    createDocumentFrameAndView();
    // The route is rebuilt on each call, so it follows whichever view is active at that moment.
    // Targets are listed from the active view through the document and frame to the application,
    // and missing ones are skipped.
    fw::CommandRouter::get().setRoute([this] {
        std::vector<fw::CmdTarget*> route;
        if (auto* view = dynamic_cast<fw::CmdTarget*>(fw::activeView()))
            route.push_back(view);
        if (m_pDoc)
            route.push_back(m_pDoc.get());
        if (m_pFrame)
            route.push_back(m_pFrame.get());
        route.push_back(this);
        return route;
    });
    m_bStarted = true;
    // The frame is first resized to the available area of the primary screen, then maximised.
    if (show) {
        // Without a window manager a maximise request does nothing; the screen's size stands in.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            m_pFrame->resize(screen->availableGeometry().size());
        m_pFrame->showMaximized();
    }
    fw::CommandRouter::get().refreshAll();
    fw::CommandRouter::get().startIdleRefresh(250);
    // The paths are opened from the event loop, once the window is up, so the series dialog and
    // the progress of the load show over it.
    if (!paths.isEmpty()) {
        // The frame is the timer's context, so the call is dropped if the frame is gone. The
        // m_bStarted check also skips the open if ExitInstance has already run.
        QTimer::singleShot(0, m_pFrame.get(), [this, paths] {
            if (m_bStarted)
                opening::OpenCommandLine(paths, m_open);
        });
    }
    return true;
}

void CKelvaneApp::createDocumentFrameAndView()
{
    m_pDoc = std::make_unique<CKelvaneDoc>();
    // The document is initialised before the frame exists, and the exports are attached to it
    // before any view reads it.
    m_pDoc->OnNewDocument();
    // Save As Image, the curve exports and View Paraxials come from the print layer.
    InstallDocumentExports(*m_pDoc);
    m_pFrame = std::make_unique<CMainFrame>();
    fw::setMainFrame(m_pFrame.get());
    m_pFrame->SetDocumentTitle(QString());

    // The view is created as a child of the frame's view area and is owned by it. m_pView is only
    // a non-owning pointer, which ExitInstance clears before it destroys the frame.
    m_pView = new CKelvaneView(m_pFrame->viewArea());
    m_pView->SetDocument(m_pDoc.get());
    m_pFrame->viewArea()->layout()->addWidget(m_pView);
    fw::setActiveView(m_pView);
    // The frame hands the keyboard to the view, as the tools and the frame keys live there.
    m_pFrame->setFocusProxy(m_pView);
    m_pView->setFocus();

    CKelvaneDoc* doc = m_pDoc.get();
    // The lambda holds a raw pointer to the document, so ExitInstance empties it before it resets
    // m_pDoc.
    hasPanoramicCurve = [doc] { return doc->m_Series.m_Curves.GetCount() > 0; };
    // The 3D window dialog makes its window through the same factory as the view's 3D pane.
    m_pFrame->open3DWindow = [](QWidget* owner, MCFrameDocument* frameDoc) {
        MCDialog3D dlg(dynamic_cast<MCVolumeDocument*>(frameDoc), Window3DFactory(), owner);
        dlg.DoModal();
    };

    m_open.owner = m_pFrame.get();
    m_open.currentFolder = GetCurrentFolder();
    // Converts the dialog's int indices to the uint32_t indices that the document expects. Like
    // hasPanoramicCurve, it holds the document pointer until ExitInstance clears m_open.
    m_open.openSeries = [doc](CDicomDir& tree, int patient, int study, int series) {
        doc->OpenSeries(tree, uint32_t(patient), uint32_t(study), uint32_t(series));
    };
}

void CKelvaneApp::runOpen(void (*command)(opening::OpenContext&))
{
    // The series template is read when the command runs, as the options may have changed.
    m_open.seriesTemplate = AppUserOptions && AppUserOptions->m_bUseSeriesTemplate
                                ? AppUserOptions->m_strSeriesTemplateFile
                                : QString();
    command(m_open);
}

void CKelvaneApp::OnFileOpen() { runOpen(&opening::OnFileOpen); }
void CKelvaneApp::OnOpenDicomDir() { runOpen(&opening::OnOpenDicomDir); }
void CKelvaneApp::OnOpenCDRom() { runOpen(&opening::OnOpenCDRom); }
void CKelvaneApp::OnNewDicomDir() { runOpen(&opening::OnNewDicomDir); }

int CKelvaneApp::ExitInstance()
{
    if (!m_bStarted)
        return 0;
    // Cleared first so that a second call, or the destructor after an explicit call, returns at
    // the guard above.
    m_bStarted = false;
    fw::CommandRouter::get().startIdleRefresh(0);
    // The route lambda captures this, so it is removed before the members it reads are torn down.
    fw::CommandRouter::get().setRoute({});
    hasPanoramicCurve = {};
    m_open = {};
    // The view goes with the frame, before the document whose volume its 3D pane reads.
    if (fw::activeView() == m_pView)
        fw::setActiveView(nullptr);
    m_pView = nullptr;
    if (m_pFrame) {
        if (fw::mainFrame() == m_pFrame.get())
            fw::setMainFrame(nullptr);
        m_pFrame.reset();
    }
    m_pDoc.reset();
    // Saved after the windows are gone, but before the options are deleted.
    saveRecentFiles();
    // The options write themselves back here, while the settings store is still open.
    if (m_bOwnsOptions) {
        delete AppUserOptions;
        AppUserOptions = nullptr;
        m_bOwnsOptions = false;
    }
    if (AppState() == &m_state)
        SetAppState(nullptr);
    return 0;
}

void CKelvaneApp::LoadFonts()
{
    const MCUserOptions* o = AppUserOptions;
    if (!o)
        return;
    m_state.m_strAnnoFontName = o->m_AnnoFont.lfFaceName;
    m_state.m_nAnnoFontHeight = o->m_AnnoFont.lfHeight;
    m_state.m_clrAnno = int32_t(o->m_crAnnoColor);
    // Any weight above 400 counts as bold, so 700 gives 1 and 400 gives 0.
    m_state.m_bAnnoBold = o->m_AnnoFont.lfWeight > 400 ? 1 : 0;
    m_state.m_bAnnoItalic = o->m_AnnoFont.lfItalic;
    m_state.m_bAnnoUnderline = o->m_AnnoFont.lfUnderline;
    m_state.m_strMeasFontName = o->m_MeasFont.lfFaceName;
    m_state.m_nMeasFontHeight = o->m_MeasFont.lfHeight;
    m_state.m_clrMeasDistance = int32_t(o->m_crDistColor);
    m_state.m_clrMeasAngle = int32_t(o->m_crAngleColor);
    m_state.m_bMeasBold = o->m_MeasFont.lfWeight > 400 ? 1 : 0;
    m_state.m_bMeasItalic = o->m_MeasFont.lfItalic;
    m_state.m_bMeasUnderline = o->m_MeasFont.lfUnderline;
}

// Selecting one of these tools forces its display toggle on, so the user can see what the tool
// draws. The tools that return null, such as pan or zoom, change no toggle.
uint8_t* CKelvaneApp::ToggleOfTool(int tool)
{
    switch (tool) {
    case ToolMeasureDistance:
    case ToolMeasureAngle: return &m_state.m_bShowMeasurements;
    case ToolAnnotationText:
    case ToolAnnotationArrow: return &m_state.m_bShowTextsAndArrows;
    case ToolParaxialLine:
    case ToolVerticalLiveParaxial:
    case ToolAngularLiveParaxial:
    case ToolPanoramicLine:
    case ToolEditLines: return &m_state.m_bShowCurves;
    default: return nullptr;
    }
}

// Maps the display commands to their toggle bytes. The command 32780 is not listed here because it
// flips the overlay setting through MCAppState.
uint8_t* CKelvaneApp::ToggleOfCommand(int id)
{
    switch (id) {
    case 32776: return &m_state.m_bShowAnnotations;
    case 32778: return &m_state.m_bShowTextsAndArrows;
    case 32779: return &m_state.m_bShowMeasurements;
    case 32833: return &m_state.m_bShowCurves;
    default: return nullptr;
    }
}

void CKelvaneApp::onTool(int id)
{
    // An id that is not in kTools changes nothing. For example, 32808 selects ToolMeasureDistance,
    // leaves the zoom mode alone because that row holds -1, and sets m_bShowMeasurements to 1.
    for (const ToolCommand& t : kTools) {
        if (t.id != id)
            continue;
        m_state.m_nCurrentTool = t.tool;
        if (t.zoomMode >= 0)
            m_state.m_nZoomTool = t.zoomMode;
        if (uint8_t* toggle = ToggleOfTool(t.tool))
            *toggle = 1;
        // This runs after the state has changed, so the active view picks up the new tool.
        MCAppState::ResetActiveViewTool();
        return;
    }
}

void CKelvaneApp::mapCommands()
{
    mapCommand(appres::kCmdAbout, [] { ShowAboutBox(fw::mainFrame()); });
    mapCommand(appres::kCmdPrintSetup, [] { PrintSetup(fw::mainFrame()); });
    mapCommand(kCmdFileOpen, [this] { OnFileOpen(); });
    mapCommand(kCmdOpenDicomDir, [this] { OnOpenDicomDir(); });
    mapCommand(kCmdOpenCDRom, [this] { OnOpenCDRom(); });
    mapCommand(kCmdNewDicomDir, [this] { OnNewDicomDir(); });
    mapCommand(appres::kCmdExit, [] {
        if (QWidget* f = fw::mainFrame())
            f->close();
    });

    for (int id : {32776, 32778, 32779, 32780, 32833}) {
        mapCommand(
            id,
            [this, id] {
                // The overlay command uses MCAppState's own setting. The others flip their byte
                // between 0 and 1 through ToggleOfCommand.
                if (id == 32780)
                    MCAppState::SetShowOverlays(!MCAppState::ShowOverlays());
                else if (uint8_t* t = ToggleOfCommand(id))
                    *t = *t ? 0 : 1;
                m_state.RefreshActiveView();
            },
            [this, id](fw::CmdUI& ui) {
                const uint8_t* t = ToggleOfCommand(id);
                ui.SetCheck((id == 32780 ? MCAppState::ShowOverlays() : t && *t) ? 1 : 0);
                const int tool = m_state.m_nCurrentTool;
                bool disabled = false;
                // A toggle cannot be switched off while a tool that draws those items is active.
                // The annotation range relies on the numeric order of the tool values from
                // ToolAnnotationText to ToolEraseAnnotation.
                if (id == 32778)
                    disabled = tool >= ToolAnnotationText && tool <= ToolEraseAnnotation;
                else if (id == 32779)
                    disabled = tool == ToolMeasureDistance || tool == ToolMeasureAngle;
                else if (id == 32833)
                    disabled = tool == ToolParaxialLine || tool == ToolPanoramicLine;
                ui.Enable(!disabled);
            });
    }

    for (int policy = 0; policy < 4; ++policy) {
        mapCommand(
            kPolicyCommands[policy],
            [this, policy] {
                // The policy is also written into the options record, which is written back at
                // exit, so the choice persists.
                m_state.m_nZoomPolicy = policy;
                if (AppUserOptions)
                    AppUserOptions->m_nZoomPolicy = policy;
            },
            [this, policy](fw::CmdUI& ui) { ui.SetCheck(m_state.m_nZoomPolicy == policy ? 1 : 0); });
    }

    for (const ToolCommand& t : kTools) {
        mapCommand(
            t.id, [this, id = t.id] { onTool(id); },
            [this, t](fw::CmdUI& ui) {
                // The three zoom rows share ToolZoom, so the zoom mode decides which one is
                // checked. With ToolZoom and ZoomWindow in force, only 32804 is checked.
                bool checked = m_state.m_nCurrentTool == t.tool;
                if (t.zoomMode >= 0)
                    checked = checked && m_state.m_nZoomTool == t.zoomMode;
                ui.SetCheck(checked ? 1 : 0);
                if (t.id == 32800) {
                    // Needs a curve to put paraxial lines on; the document answers through the seam.
                    ui.Enable(hasPanoramicCurve && hasPanoramicCurve());
                }
            });
    }
}

void CKelvaneApp::loadRecentFiles()
{
    m_recent.clear();
    // Reads File1 to File6 and skips empty values, so any gaps in the stored keys close up, newest
    // first.
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString f = fw::Profile::getString(kRecentSection, QStringLiteral("File%1").arg(i));
        if (!f.isEmpty())
            m_recent.append(f);
    }
}

void CKelvaneApp::saveRecentFiles()
{
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Writes one key per entry. Keys beyond the list's length are removed, so an entry left
        // from an earlier, longer list does not return at the next load.
        if (i <= m_recent.size())
            fw::Profile::writeString(kRecentSection, key, m_recent.at(i - 1));
        else if (fw::Profile::contains(kRecentSection, key))
            fw::Profile::remove(kRecentSection, key);
    }
}

void CKelvaneApp::AddToRecentFileList(const QString& path)
{
    // A path that is already listed moves to the front instead of appearing twice. For example,
    // adding b to [a, b, c] gives [b, a, c]. The list is then cut to kRecentFiles entries.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentFiles)
        m_recent.removeLast();
}
