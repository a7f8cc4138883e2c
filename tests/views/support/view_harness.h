#pragma once
// The main view headless, for tests: a host widget standing for the main frame (it records what the
// document and the view ask of the frame controls), the one document and the view in it at a fixed
// client size, made the main frame and the active view. Series are written with DocSeriesWriter and
// opened through the document. A driver sends presses, moves, releases, wheel turns and keys to the
// view at client points (ClientPoint turns an image point of a pane into one), noting each in
// fw::noteInput first so fw::cursorPos() follows the pointer. Message boxes and popup menus are
// answered through fw::hooks() and recorded. Draw() paints a layout into an image for pixel probes.
// A fake 3D window (a plain child widget) stands for the OpenGL one.
//
//     kt::ViewHarness h;                         // 1700 x 1000, fake 3D window factory installed
//     ASSERT_TRUE(h.OpenStack(3, 64, 48));       // three 64 x 48 frames
//     h.Click(h.ClientPoint(PaneAxial, {10, 10}));
//     const QImage picture = h.Draw();
//     EXPECT_EQ(h.messages.size(), 0u);

#include "dicom/dicom_dir.h"
#include "framework/message_box.h"
#include "views/app_state.h"
#include "views/frame_interface.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"
#include "views/support/doc_series.h"
#include "volume/options_scope.h"
#include "volume/window3d.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kt {

// The two client sizes the tests use: the wide one gives the main layout's wide arrangement.
inline constexpr QSize kWideClient(1700, 1000);
inline constexpr QSize kNarrowClient(1200, 1000);

// Stands for the OpenGL 3D window: a child widget placed where the view asks. What every fake made by
// one factory did is kept in a Log the test reads (the view owns and deletes the windows).
class FakeWindow3D : public QWidget, public MCWindow3D {
public:
    struct Log {
        bool createResult = true;  // what Create answers
        QImage picture;            // what SaveImage writes (as a BMP); a null picture makes it fail
        int made = 0;              // windows the factory made
        int created = 0;           // successful Create calls
        int destroyed = 0;         // Destroy calls
        QRect lastRect;            // of the last Create
        bool lastVisible = false;
        MCVolumeSamples lastVolume;
        std::vector<float> thresholds;   // every SetThreshold, in order
        QStringList savedPaths;          // every SaveImage path, in order
        std::function<void()> onCreate;  // called at every Create, before it answers
    };
    explicit FakeWindow3D(Log* log) : m_log(log) { ++m_log->made; }

    bool Create(QWidget* parent, const QRect& rect, bool visible, const MCVolumeSamples& volume) override;
    void Destroy() override;
    bool IsCreated() const override { return m_created; }
    void SetThreshold(float v) override;
    Technique GetTechnique() const override { return m_technique; }
    void SetTechnique(Technique t) override { m_technique = t; }
    float GetMipLimit() const override { return m_limit; }
    float GetIsovalue() const override { return m_isovalue; }
    bool SaveImage(const QString& path) override;

private:
    Log* m_log;
    bool m_created = false;
    Technique m_technique = Technique::RenderISO;
    float m_limit = 1.0f;
    float m_isovalue = 0.5f;
};

// The main frame's stand-in: records the frame-control calls.
class HostFrame : public QWidget, public MCFrameControls {
public:
    void UpdateFrameControls(MCFrameDocument* doc) override;
    void SyncFrameControls() override;
    void SetZoomComboValue(double zoom) override;
    void SetDocumentTitle(const QString& title) override;

    std::vector<std::string> calls;  // "update:<frames or -1>", "sync", "zoom", "title"
    std::vector<double> zooms;       // every SetZoomComboValue
    std::vector<QString> titles;
};

class ViewHarness {
public:
    // The view at `client`. With fake3D the fake window factory is installed (the factory in place
    // before is put back at destruction); without it there is none, as before the OpenGL layer.
    explicit ViewHarness(QSize client = kWideClient, bool fake3D = true);
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    // ---- series ----
    // Writes the slices to a new folder and opens them through the document; true when the series
    // has frames. Earlier series' files stay until the harness goes.
    bool Open(const std::vector<DocSlice>& slices, const DocSeriesNames& names = {});
    // `count` one-frame slices of columns x rows, 16 bits, slice locations 0, 1, 2 ...
    bool OpenStack(int count, int columns = 64, int rows = 48);
    static std::vector<DocSlice> Stack(int count, int columns = 64, int rows = 48);

    // ---- points ----
    // The client point of an image point of a pane of the current layout (the view's ImageToClient).
    QPoint ClientPoint(int pane, QPoint image) const;
    // The centre of a pane's rectangle in the current layout; (-1, -1) without the pane.
    QPoint PaneCentre(int pane) const;

    // ---- input at client points; each is noted in fw::noteInput, then sent with QTest ----
    void Press(QPoint client, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    void Move(QPoint client, Qt::KeyboardModifiers mods = {});
    void Release(QPoint client, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    void Click(QPoint client, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    // Press at `from`, `steps` moves on the straight way to `to` (the last one at `to`), release.
    void Drag(QPoint from, QPoint to, int steps = 4, Qt::MouseButton button = Qt::LeftButton);
    void Wheel(QPoint client, int delta, Qt::KeyboardModifiers mods = {});
    void Key(int key, Qt::KeyboardModifiers mods = {});
    void KeyUp(int key, Qt::KeyboardModifiers mods = {});
    // Puts the pointer there without any event (what fw::cursorPos and the view's cursor reads see).
    void SetCursor(QPoint client);

    // ---- painting ----
    // DrawLayout of a view mode (the current one for -1) into a black client-size image.
    QImage Draw(int mode = -1);
    // What the screen shows: the view's paint (the overlay working copy while one exists) with its
    // children (the 3D pane) on top.
    QImage Screen();
    // Pixels that differ between two pictures of one size inside `region` (all of them for an empty
    // one): where text is drawn, tests compare regions rather than exact pictures.
    static int DifferentPixels(const QImage& a, const QImage& b, const QRect& region = QRect());
    // Paints so far (the view's counter) and a paint now (repaint) or of whatever is pending.
    int Paints() const { return view->PaintCount(); }
    void Repaint();
    // Runs every pending event: update() paints, posted commands, timers due.
    void Flush();

    // ---- the pieces, in order of construction ----
    OptionsScope options;
    MCAppState app;
    FakeWindow3D::Log wnd3d;
    std::unique_ptr<HostFrame> frame;
    std::unique_ptr<CKelvaneDoc> doc;
    CKelvaneView* view = nullptr;  // a child of the frame
    CDicomDir tree;                // the last opened tree

    // The view's 3D window as the fake; null without one.
    FakeWindow3D* Window3D() const;

    // ---- hooks ----
    std::vector<QString> messages;       // every message box's text
    std::vector<fw::Icon> messageIcons;  // and its icon
    int messageAnswer = fw::IdOk;
    struct PopupCall {
        int menuId;
        QPoint global;
    };
    std::vector<PopupCall> popups;
    // Answers each popup menu with a command id (0 for none); by default none is chosen.
    std::function<int(int menuId)> popupAnswer;

private:
    std::vector<std::unique_ptr<DocSeriesWriter>> m_writers;
    MCWindow3DFactory m_previousFactory;
    Qt::MouseButtons m_buttons;
};

}  // namespace kt
