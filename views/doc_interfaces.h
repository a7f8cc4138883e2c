#pragma once
// What the document asks of the main frame and of its view. The main frame is found through
// fw::mainFrame() and the view through fw::activeView(); either one without the interface (or
// missing) makes the document skip the step.

#include <QString>

class CKelvaneDoc;
class MCViewLayout;

// Implemented by the main frame: the information bar, the frame combo box and the caption.
class MCDocFrameControls {
public:
    virtual ~MCDocFrameControls() = default;
    // After an open (the document) and after a reset (the document, now empty).
    virtual void UpdateFrameControls(CKelvaneDoc* doc) = 0;
    // After every change of the current frame: slider and frame combo box follow it.
    virtual void SyncFrameControls() = 0;
    // The document's title changed; the frame shows it in its caption.
    virtual void SetDocumentTitle(const QString& title) = 0;
};

// Implemented by the main view.
class MCDocViewControls {
public:
    virtual ~MCDocViewControls() = default;
    // Layouts, tools, zoom, reslices, volume and 3D pane for the series just opened.
    virtual void OnSeriesLoaded() = 0;
    // Destroys the 3D pane (window, caption, slider), so the volume it reads can be freed.
    virtual void DestroyPane3D() = 0;
    // Layout of a view mode (2: the four-frames window); null when the view has no such layout.
    virtual MCViewLayout* GetLayout(int index) = 0;
    virtual int GetLayoutCount() const = 0;
    virtual int GetViewMode() const = 0;
    // Repaints without erasing.
    virtual void InvalidateView() = 0;
};

MCDocFrameControls* DocFrameControls();
MCDocViewControls* DocViewControls();
