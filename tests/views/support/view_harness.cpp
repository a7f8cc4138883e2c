/*
 * Provides the test doubles and the driver for the headless main view. The fake 3D window reports
 * every call into a Log shared by all the fakes one factory makes, and HostFrame records each
 * frame-control call as a string. ViewHarness installs hooks, app state and the window factory,
 * then builds the frame, document and view; its destructor undoes these steps in roughly reverse
 * order. Every input helper updates the held buttons and fw::noteInput before sending its event,
 * so the pointer state the view reads matches the event.
 */
#include "views/support/view_harness.h"

#include "framework/app_windows.h"
#include "framework/hooks.h"
#include "framework/input.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <utility>

namespace kt {

// ---- FakeWindow3D ----

bool FakeWindow3D::Create(QWidget* parent, const QRect& rect, bool visible, const MCVolumeSamples& volume)
{
    // Recorded before createResult is checked, so a failing Create still leaves its arguments in
    // the log.
    m_log->lastRect = rect;
    m_log->lastVisible = visible;
    m_log->lastVolume = volume;
    if (m_log->onCreate)
        m_log->onCreate();
    // A failure leaves the widget unparented and m_created false, so IsCreated answers false and a
    // later Destroy is not counted.
    if (!m_log->createResult)
        return false;
    setParent(parent);
    setGeometry(rect);
    setVisible(visible);
    m_created = true;
    ++m_log->created;
    return true;
}

void FakeWindow3D::Destroy()
{
    // Only a created window counts as destroyed, but the widget is hidden either way.
    if (m_created)
        ++m_log->destroyed;
    m_created = false;
    hide();
}

void FakeWindow3D::SetThreshold(float v)
{
    m_log->thresholds.push_back(v);
    // In MIP the threshold becomes the MIP limit; any other technique takes it as the isovalue.
    if (m_technique == Technique::RenderMIP)
        m_limit = v;
    else
        m_isovalue = v;
}

bool FakeWindow3D::SaveImage(const QString& path)
{
    // The path is logged even when the save then fails.
    m_log->savedPaths << path;
    if (!m_created || m_log->picture.isNull())
        return false;
    return m_log->picture.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

// ---- HostFrame ----

void HostFrame::UpdateFrameControls(MCFrameDocument* doc)
{
    calls.push_back("update:" + std::to_string(doc ? doc->GetFrameCount() : -1));
}

void HostFrame::SyncFrameControls() { calls.push_back("sync"); }

void HostFrame::SetZoomComboValue(double zoom)
{
    calls.push_back("zoom");
    zooms.push_back(zoom);
}

void HostFrame::SetDocumentTitle(const QString& title)
{
    calls.push_back("title");
    titles.push_back(title);
}

// ---- ViewHarness ----

ViewHarness::ViewHarness(QSize client, bool fake3D)
{
    // Reset first so that no earlier harness's hooks survive. The lambdas capture this, which
    // stays valid until the destructor resets the hooks.
    fw::resetHooks();
    fw::hooks().messageBox = [this](const QString& text, fw::Icon icon, int) {
        messages.push_back(text);
        messageIcons.push_back(icon);
        return messageAnswer;
    };
    fw::hooks().popup = [this](int menuId, QPoint global) {
        popups.push_back({menuId, global});
        return popupAnswer ? popupAnswer(menuId) : 0;
    };
    SetAppState(&app);
    // Kept so the destructor can put the earlier factory back.
    m_previousFactory = Window3DFactory();
    if (fake3D)
        SetWindow3DFactory([this] { return std::make_unique<FakeWindow3D>(&wnd3d); });
    else
        SetWindow3DFactory({});

    frame = std::make_unique<HostFrame>();
    frame->resize(client);
    doc = std::make_unique<CKelvaneDoc>();
    // A Qt child of the frame, so resetting the frame deletes it.
    view = new CKelvaneView(frame.get());
    view->SetDocument(doc.get());
    view->setGeometry(QRect(QPoint(0, 0), client));
    fw::setMainFrame(frame.get());
    fw::setActiveView(view);
    fw::noteInput(QPoint(), Qt::NoModifier);
    frame->show();
    // Processes the show and first paint before the test starts.
    Flush();
}

ViewHarness::~ViewHarness()
{
    // The active view is cleared before the frame reset deletes the view, and the document is
    // reset only after the view is gone.
    fw::setActiveView(nullptr);
    frame.reset();  // the view with it
    view = nullptr;
    fw::setMainFrame(nullptr);
    doc.reset();
    SetWindow3DFactory(m_previousFactory);
    SetAppState(nullptr);
    fw::noteInput(QPoint(), Qt::NoModifier);
    fw::resetHooks();
}

std::vector<DocSlice> ViewHarness::Stack(int count, int columns, int rows)
{
    std::vector<DocSlice> slices(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        slices[size_t(i)].columns = columns;
        slices[size_t(i)].rows = rows;
        slices[size_t(i)].sliceLocation = std::to_string(i) + ".0";
    }
    return slices;
}

bool ViewHarness::Open(const std::vector<DocSlice>& slices, const DocSeriesNames& names)
{
    // The writer is kept in m_writers so its folder, and the files the opened series reads, last
    // as long as the harness.
    auto writer = std::make_unique<DocSeriesWriter>();
    CDicomDir written;
    if (!writer->Write(written, slices, names))
        return false;
    tree.CopyFrom(written);
    m_writers.push_back(std::move(writer));
    doc->OpenSeries(tree, 0, 0, 0);
    Flush();
    // Success is judged by the document's frame count after opening.
    return doc->GetFrameCount() > 0;
}

bool ViewHarness::OpenStack(int count, int columns, int rows) { return Open(Stack(count, columns, rows)); }

QPoint ViewHarness::ClientPoint(int pane, QPoint image) const
{
    int x = image.x(), y = image.y();
    // ImageToClient converts the coordinates in place.
    view->ImageToClient(pane, x, y);
    return {x, y};
}

QPoint ViewHarness::PaneCentre(int pane) const
{
    const MCViewPane* p = view->GetPane(view->GetViewMode(), pane);
    if (!p)
        return {-1, -1};
    return {(p->m_rcPane.left + p->m_rcPane.right) / 2, (p->m_rcPane.top + p->m_rcPane.bottom) / 2};
}

void ViewHarness::Press(QPoint client, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    // The button is added before noteInput, so fw sees it held during the press; Release removes
    // it first.
    m_buttons |= button;
    fw::noteInput(view->mapToGlobal(client), mods, m_buttons);
    QTest::mousePress(view, button, mods, client);
}

void ViewHarness::Move(QPoint client, Qt::KeyboardModifiers mods)
{
    fw::noteInput(view->mapToGlobal(client), mods, m_buttons);
    // QTest's move carries no modifiers and, for widgets, may not reach a hidden window: the event is
    // sent as the window system would.
    QMouseEvent event(QEvent::MouseMove, QPointF(client), QPointF(view->mapToGlobal(client)), Qt::NoButton,
                      m_buttons, mods);
    QApplication::sendEvent(view, &event);
}

void ViewHarness::Release(QPoint client, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    m_buttons &= ~Qt::MouseButtons(button);
    fw::noteInput(view->mapToGlobal(client), mods, m_buttons);
    QTest::mouseRelease(view, button, mods, client);
}

void ViewHarness::Click(QPoint client, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    Press(client, button, mods);
    Release(client, button, mods);
}

void ViewHarness::Drag(QPoint from, QPoint to, int steps, Qt::MouseButton button)
{
    Press(from, button);
    // At least one move is made, and intermediate points are rounded: from (0,0) to (10,0) in 4
    // steps gives x = 3, 5, 8, 10.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        Move(from + (to - from) * i / steps);
    Release(to, button);
}

void ViewHarness::Wheel(QPoint client, int delta, Qt::KeyboardModifiers mods)
{
    const QPoint global = view->mapToGlobal(client);
    fw::noteInput(global, mods, m_buttons);
    // A vertical angle delta only, with no pixel delta and no inversion.
    QWheelEvent event(QPointF(client), QPointF(global), QPoint(), QPoint(0, delta), m_buttons, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

void ViewHarness::Key(int key, Qt::KeyboardModifiers mods)
{
    // Keys are noted at the current pointer, so the pointer position does not move.
    fw::noteInput(fw::cursorPos(), mods, m_buttons);
    QTest::keyPress(view, Qt::Key(key), mods);
}

void ViewHarness::KeyUp(int key, Qt::KeyboardModifiers mods)
{
    fw::noteInput(fw::cursorPos(), mods, m_buttons);
    QTest::keyRelease(view, Qt::Key(key), mods);
}

void ViewHarness::SetCursor(QPoint client)
{
    // Keeps the current modifiers and buttons and moves only the pointer.
    fw::noteInput(view->mapToGlobal(client), fw::keyState(), m_buttons);
}

QImage ViewHarness::Draw(int mode)
{
    QImage image(view->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The DC is scoped so painting ends before the image is returned.
        fw::DC dc(&image);
        view->DrawLayout(dc, mode < 0 ? view->GetViewMode() : mode);
    }
    return image;
}

QImage ViewHarness::Screen() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int ViewHarness::DifferentPixels(const QImage& a, const QImage& b, const QRect& region)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    // Images of different sizes give the sum of both areas, more than any comparison of
    // equal-sized images can count.
    if (x.size() != y.size())
        return x.width() * x.height() + y.width() * y.height();
    const QRect r = (region.isEmpty() ? x.rect() : region).intersected(x.rect());
    int count = 0;
    for (int row = r.top(); row <= r.bottom(); ++row)
        for (int col = r.left(); col <= r.right(); ++col)
            count += x.pixel(col, row) != y.pixel(col, row);
    return count;
}

void ViewHarness::Repaint() { view->repaint(); }

void ViewHarness::Flush()
{
    // The second pass handles events that the posted ones produced.
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// Null when the view has no 3D window or its window is not a fake.
FakeWindow3D* ViewHarness::Window3D() const { return dynamic_cast<FakeWindow3D*>(view->GetWnd3D()); }

}  // namespace kt
