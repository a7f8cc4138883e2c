#pragma once
// The main window: menu bar, six toolbars, the status bar, the information bar and the area of the
// one view. It keeps the frame and zoom combo boxes in line with the document and the view.

#include "framework/commands.h"
#include "views/frame_interface.h"

#include <QMainWindow>
#include <functional>

class MCInfoBar;
class QComboBox;
class QLabel;

class CMainFrame : public QMainWindow, public fw::CmdTarget, public MCFrameControls {
public:
    static constexpr int kInfoBarId = 59397;
    static constexpr int kStatusBarId = 59393;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // MCFrameControls
    void UpdateFrameControls(MCFrameDocument* doc) override;
    void SyncFrameControls() override;
    void SetZoomComboValue(double zoom) override;
    void SetDocumentTitle(const QString& title) override;

    // The document the frame controls follow (set by UpdateFrameControls); null for none.
    MCFrameDocument* GetActiveDocument() const { return m_pDoc; }
    MCInfoBar* infoBar() const { return m_pInfoBar; }
    // The area where the view goes.
    QWidget* viewArea() const { return m_pViewArea; }
    // The combo boxes, looked up afresh: null when removed.
    QComboBox* frameCombo() const;
    QComboBox* zoomCombo() const;

    // Runs the modal 3D window over the active document; set by the code that owns that dialog.
    std::function<void(QWidget* owner, MCFrameDocument* doc)> open3DWindow;

    // Writes the bar state under "CommandBars" (and the layout under "NormalLayout").
    void SaveBarState();
    // Restores the bar state; false (defaults kept) when missing or unreadable.
    bool LoadBarState();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* createControl(int toolbarId, int id);
    void mapCommands();
    void onFramePicked(int index);
    void onZoomPicked(int index);

    MCInfoBar* m_pInfoBar = nullptr;
    QWidget* m_pViewArea = nullptr;
    MCFrameDocument* m_pDoc = nullptr;
};
