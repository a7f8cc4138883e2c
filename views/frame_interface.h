#pragma once
// What the document and the view need of the main frame, found through fw::mainFrame(): keeping the
// information bar, the frame combo box and the zoom combo box in line, and the caption.

#include <QString>
#include <optional>

class QWidget;

// What the frame controls read of the document: the frame count, the current frame and the few
// header values the information bar shows. The document implements it.
class MCFrameDocument {
public:
    virtual ~MCFrameDocument() = default;
    virtual int GetFrameCount() const = 0;
    virtual int GetCurrentFrame() const = 0;
    // Makes a valid frame current when the current frame's order entry is not valid.
    virtual void ValidateCurrentFrame() = 0;
    // Makes index the current frame and brings the views and the frame controls in line.
    virtual void SetActiveFrame(int index) = 0;
    // Raw values of the series header, untrimmed; nullopt when the series has no header.
    struct HeaderTexts {
        QString patientName, patientId, birthDate, sex, studyId, studyDate;
    };
    virtual std::optional<HeaderTexts> GetInfoHeader() const = 0;
};

class MCFrameControls {
public:
    virtual ~MCFrameControls() = default;
    // After a series is opened (document) or reset (null).
    virtual void UpdateFrameControls(MCFrameDocument* doc) = 0;
    // After every change of the current frame.
    virtual void SyncFrameControls() = 0;
    // Whenever the view shows a zoom.
    virtual void SetZoomComboValue(double zoom) = 0;
    // The caption "<title> - Kelvane".
    virtual void SetDocumentTitle(const QString& title) = 0;
};

// What the frame and the application ask of the active view, found through fw::activeView(). The
// view implements it.
class MCViewControls {
public:
    virtual ~MCViewControls() = default;
    virtual int GetViewMode() const = 0;  // 0 single frame, 1 main, 2 four frames
    virtual void SetViewMode(int mode) = 0;
    virtual void SetZoomAllPanes(double zoom) = 0;
    virtual void ResetToolState() = 0;
};

// The active view's controls; null when there is no active view or it has none.
MCViewControls* ViewControls();

// The main frame's controls; null when there is no main frame or it has none.
MCFrameControls* FrameControls();
