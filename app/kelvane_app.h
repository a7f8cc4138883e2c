#pragma once
// The application object: start-up (the document, the main frame and the view), the recent-file
// list, the interaction state the views read and the commands that change it (tools, display
// toggles, zoom policy), the open commands, About, Print Setup and Exit.

#include "app/open/open_commands.h"
#include "framework/commands.h"
#include "views/app_state.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CKelvaneDoc;
class CKelvaneView;
class CMainFrame;

class CKelvaneApp : public fw::CmdTarget {
public:
    static constexpr int kRecentFiles = 6;

    // With iniPath the settings live in that file instead of under the program's key (tests).
    explicit CKelvaneApp(QString iniPath = {});
    ~CKelvaneApp() override;
    CKelvaneApp(const CKelvaneApp&) = delete;
    CKelvaneApp& operator=(const CKelvaneApp&) = delete;

    // The start-up sequence: the document, the main frame and the view; false ends the program.
    // The paths of the command line are opened once the event loop runs. show = false leaves the
    // frame hidden (tests).
    bool InitInstance(bool show = true, const QStringList& paths = {});
    // Saves the recent-file list and deletes the user options, which write themselves back; call
    // while the QApplication and the settings store live.
    int ExitInstance();

    void LoadFonts();
    QString GetAnnoFontName() const { return m_state.GetAnnoFontName(); }
    QString GetMeasFontName() const { return m_state.GetMeasFontName(); }
    void SelectPanoramicLineTool() { m_state.SelectPanoramicLineTool(); }
    void RefreshActiveView() { m_state.RefreshActiveView(); }

    MCAppState& state() { return m_state; }
    CMainFrame* frame() const { return m_pFrame.get(); }
    CKelvaneDoc* document() const { return m_pDoc.get(); }
    CKelvaneView* view() const { return m_pView; }

    // The open commands and the command line; they open the chosen series into the document.
    void OnFileOpen();
    void OnOpenDicomDir();
    void OnOpenCDRom();
    void OnNewDicomDir();
    QString GetWorkingFolder() const { return opening::GetWorkingFolder(); }
    // What the open commands work with: the owner, the document's open, the current folder.
    opening::OpenContext& openContext() { return m_open; }

    // Recent files, newest first, at most six; kept in the profile, shown nowhere.
    const QStringList& recentFiles() const { return m_recent; }
    void AddToRecentFileList(const QString& path);

    // Which toggle a tool switches on (null for none) and which toggle a command flips.
    uint8_t* ToggleOfTool(int tool);
    uint8_t* ToggleOfCommand(int id);

    // Whether the active document's series holds a panoramic curve; the document sets it. Empty:
    // none, so the paraxial line tool stays disabled.
    std::function<bool()> hasPanoramicCurve;

private:
    void mapCommands();
    void createDocumentFrameAndView();
    void runOpen(void (*command)(opening::OpenContext&));
    void onTool(int id);
    void loadRecentFiles();
    void saveRecentFiles();

    QString m_iniPath;
    MCAppState m_state;
    QStringList m_recent;
    opening::OpenContext m_open;
    // The view is a child of the frame and goes with it; the document outlives both.
    std::unique_ptr<CKelvaneDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CKelvaneView* m_pView = nullptr;
    bool m_bStarted = false;
    bool m_bOwnsOptions = false;
};

// The program's one application object, made by main.
CKelvaneApp* TheApp();
