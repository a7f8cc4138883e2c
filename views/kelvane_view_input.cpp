// Input dispatch of the main view: mouse, wheel, keys and cursor, and the overlay surfaces the
// rubber band and the moved item are drawn on. The handlers do what every tool shares (activating the
// pane under a press, the cursor) and then offer the event to the tool handlers in a fixed order; the
// first that takes it ends the chain. Qt's implicit grab of a pressed button is the capture.
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"

#include <QSlider>
#include "views/view_cursors.h"

#include "framework/input.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstring>
#include <initializer_list>

void CKelvaneView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(event->position().toPoint());
    } else {
        QWidget::mousePressEvent(event);
    }
}

void CKelvaneView::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void CKelvaneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    else
        QWidget::mouseReleaseEvent(event);
}

void CKelvaneView::wheelEvent(QWheelEvent* event) { OnMouseWheel(event->angleDelta().y()); }

void CKelvaneView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Escape || key == Qt::Key_Backspace)
        OnKeyDown(key);
    else
        QWidget::keyPressEvent(event);
}

void CKelvaneView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as release and press pairs; only the real release ends the Shift latch.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Shift)
        OnKeyUp(event->key());
    else
        QWidget::keyReleaseEvent(event);
}

void CKelvaneView::enterEvent(QEnterEvent* event)
{
    OnSetCursor();
    QWidget::enterEvent(event);
}

// ---- pane roles ----

int CKelvaneView::GetPaneRole(int pane) const
{
    const MCViewLayout* layout = m_Layouts.GetLayout(m_nViewMode);
    if (!layout || pane < 0 || pane >= layout->GetPaneCount())
        return -1;
    return m_nViewMode == ViewModeMain ? pane : int(PaneAxial);
}

int CKelvaneView::GetActivePaneRole() const
{
    const MCViewLayout* layout = m_Layouts.GetLayout(m_nViewMode);
    return layout ? GetPaneRole(layout->m_nActivePane) : -1;
}

int CKelvaneView::GetPaneFrame(int pane) const
{
    if (!m_pDocument || GetPaneRole(pane) != PaneAxial)
        return -1;
    if (m_nViewMode == ViewModeFourFrames) {
        const int d = m_Layouts.GetLayout(m_nViewMode)->m_nFirstFrame + pane;
        return d < m_pDocument->GetFrameCount() ? d : -1;
    }
    return m_pDocument->GetCurrentFrame();
}

namespace {

int CurrentTool()
{
    const MCAppState* app = AppState();
    return app ? app->m_nCurrentTool : 0;
}

int ZoomMode()
{
    const MCAppState* app = AppState();
    return app ? app->m_nZoomTool : 0;
}

using ToolHandler = bool (CKelvaneView::*)(int, QPoint);

bool Offer(CKelvaneView& view, std::initializer_list<ToolHandler> chain, int phase, QPoint point)
{
    for (ToolHandler h : chain)
        if ((view.*h)(phase, point))
            return true;
    return false;
}

// A panoramic curve or a paraxial line with points placed: work a stray click must not throw away.
bool DrawingHasPoints(const CKelvaneView& view)
{
    return (view.m_bDrawPanoramic || view.m_bDrawParaxial) && view.m_nClicks > 0;
}

// A press on a pane that is not active only makes it active. In the four-frames layout the pressed
// cell's frame also becomes current, and a press on the active cell whose frame is no longer the
// current one activates it again, so a tool always acts on the frame under the pointer. A gesture
// belongs to the pane it started in: an activation drops a pending item, as Escape does, while a
// curve or paraxial line being drawn keeps its pane and the press elsewhere does nothing at all.
bool ActivateOnPress(CKelvaneView& view, CKelvaneDoc& doc, int pane)
{
    MCViewLayout* layout = view.GetLayout(view.GetViewMode());
    if (!layout || pane < 0)
        return false;
    bool change = pane != layout->m_nActivePane;
    const bool fourFrames = view.GetViewMode() == ViewModeFourFrames;
    const int frame = fourFrames ? view.GetPaneFrame(pane) : -1;
    if (frame >= 0 && frame != doc.GetCurrentFrame())
        change = true;
    // The drawing's own pane takes its presses even after the wheel moved its cell to another frame:
    // the line lies on the frame plane whichever frame shows.
    if (change && DrawingHasPoints(view))
        return pane != layout->m_nActivePane;
    if (change) {
        view.AbandonGesture();
        layout->m_nActivePane = pane;
        if (frame >= 0 && frame != doc.GetCurrentFrame())
            doc.SetActiveFrame(frame);
        view.InvalidateView();
    }
    // A cell past the last frame shows nothing a tool could act on: a press there ends at once.
    return change || (fourFrames && frame < 0);
}

// The drag of the move tool, of a whole item or of one of its points, ends as its release ends it.
void EndMoveToolDrag(CKelvaneView& view)
{
    if (view.m_bMovingItem) {
        view.ToolMoveAnnotation(2, view.CursorClientPoint());
        return;
    }
    uint8_t* drag = view.m_bDragArrowEnd      ? &view.m_bDragArrowEnd
                    : view.m_bDragDistanceEnd ? &view.m_bDragDistanceEnd
                    : view.m_bDragAnglePoint  ? &view.m_bDragAnglePoint
                                              : nullptr;
    if (!drag)
        return;
    *drag = 0;
    if (view.m_bOwnsToolItem)
        delete view.m_pToolItem;
    view.m_pToolItem = nullptr;
    view.m_bOwnsToolItem = false;
    view.InvalidateView();
}

}  // namespace

// ---- mouse ----

void CKelvaneView::OnLButtonDown(QPoint point)
{
    if (!m_pDocument)
        return;
    if (ActivateOnPress(*this, *m_pDocument, PaneFromPoint(point)))
        return;
    const int tool = CurrentTool();
    if (tool == ToolId::ToolPanHand) {
        m_bPanning = 1;
        m_ptLast = point;
    }
    if (m_bPanning)
        return;
    if (tool == ToolId::ToolLevelWindow) {
        m_bWindowLevel = 1;
        m_ptLast = point;
        m_nStartCenter = m_pDocument->GetActiveWindowCenter();
        m_nStartWidth = m_pDocument->GetActiveWindowWidth();
    }
    if (m_bWindowLevel)
        return;
    if (ZoomInAtCursor(0, point) || ToolZoomWindow(0, point))
        return;
    if (tool == ToolId::ToolZoom && ZoomMode() == ZoomDynamic) {
        QPoint anchor;
        if (GetCursorImagePoint(anchor)) {
            m_ptAnchor = anchor;
            m_bDynamicZoom = 1;
            m_ptLast = point;
        }
    }
    if (m_bDynamicZoom)
        return;
    Offer(*this,
          {&CKelvaneView::ToolAnnotationText, &CKelvaneView::ToolAnnotationArrow,
           &CKelvaneView::ToolEraseAnnotation, &CKelvaneView::ToolMeasureDistance,
           &CKelvaneView::ToolMeasureAngle, &CKelvaneView::ToolParaxialLine,
           &CKelvaneView::ToolVerticalLiveParaxial, &CKelvaneView::ToolAngularLiveParaxial,
           &CKelvaneView::ToolPanoramicLine, &CKelvaneView::ToolOrthoMpr, &CKelvaneView::ToolMoveArrowEnd,
           &CKelvaneView::ToolMoveDistanceEnd, &CKelvaneView::ToolMoveAnglePoint,
           &CKelvaneView::ToolEditCurvePoint, &CKelvaneView::ToolEditParaxialEnd,
           &CKelvaneView::ToolMoveAnnotation},
          0, point);
}

void CKelvaneView::OnMouseMove(QPoint point)
{
    if (!m_pDocument)
        return;
    UpdateToolCursor();
    Offer(*this,
          {&CKelvaneView::ToolPanHand, &CKelvaneView::ToolLevelWindow, &CKelvaneView::ToolZoomWindow,
           &CKelvaneView::ToolZoomDynamic, &CKelvaneView::ToolAnnotationArrow,
           &CKelvaneView::ToolMoveAnnotation, &CKelvaneView::ToolMeasureDistance,
           &CKelvaneView::ToolMeasureAngle, &CKelvaneView::ToolParaxialLine,
           &CKelvaneView::ToolVerticalLiveParaxial, &CKelvaneView::ToolAngularLiveParaxial,
           &CKelvaneView::ToolPanoramicLine, &CKelvaneView::ToolOrthoMpr, &CKelvaneView::ToolMoveArrowEnd,
           &CKelvaneView::ToolMoveDistanceEnd, &CKelvaneView::ToolMoveAnglePoint,
           &CKelvaneView::ToolEditCurvePoint, &CKelvaneView::ToolEditParaxialEnd},
          1, point);
}

void CKelvaneView::OnLButtonUp(QPoint point)
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    if (m_bPanning) {
        m_bPanning = 0;
        InvalidateView();
        return;
    }
    if (ToolLevelWindow(2, point))
        return;
    if (m_bZoomBand) {
        m_bZoomBand = 0;
        EndOverlayDCs();
        fw::killTimer(this, 1);
        m_nBandPhase = 0;
        ApplyZoomWindow();
        return;
    }
    if (m_bDynamicZoom) {
        m_bDynamicZoom = 0;
        InvalidateView();
        return;
    }
    if (!m_pDocument)
        return;
    if (Offer(*this,
              {&CKelvaneView::ToolAnnotationArrow, &CKelvaneView::ToolMoveAnnotation,
               &CKelvaneView::ToolMeasureDistance, &CKelvaneView::ToolMeasureAngle,
               &CKelvaneView::ToolParaxialLine},
              2, point))
        return;
    if (GetActivePaneRole() == PaneAxial) {
        const MCCurve* curve = m_pDocument->m_Series.m_Curves.GetCurrent();
        if (curve && curve->m_pLiveParaxial && m_bDragLiveParaxial) {
            m_bDragLiveParaxial = 0;
            // The drag showed the live line; what is measured in the pane belongs to the current
            // paraxial, so that is what the pane shows again.
            ShowCurrentParaxial(true);
            InvalidateView();
        }
        // The angular live line stays on after a release; it ends at Escape or a tool change.
        if (m_bAngularParaxial)
            return;
    }
    if (Offer(*this, {&CKelvaneView::ToolPanoramicLine, &CKelvaneView::ToolOrthoMpr}, 2, point))
        return;
    const int tool = CurrentTool();
    if (tool == ToolId::ToolMoveAnnotation)
        EndMoveToolDrag(*this);
    if (tool == ToolId::ToolEditLines && (m_bMoveCurvePoint || m_bMoveParaxialEnd)) {
        if (m_bMoveCurvePoint) {
            m_pEditCurve = nullptr;
            m_bMoveCurvePoint = 0;
        } else {
            m_bMoveParaxialEnd = 0;
            // The paraxial pane showed the edited line, which need not be the current one.
            ShowCurrentParaxial(false);
        }
        m_pEditLine = nullptr;
        InvalidateView();
    }
}

void CKelvaneView::OnRButtonDown(QPoint point)
{
    if (!m_pDocument)
        return;
    const int pane = PaneFromPoint(point);
    // The sagittal, coronal and 3D panes (and the fourth cell of four frames) take no right press.
    if (pane > 2)
        return;
    if (ActivateOnPress(*this, *m_pDocument, pane))
        return;
    Offer(*this,
          {&CKelvaneView::FinishParaxialLine, &CKelvaneView::OnCurveRightClick,
           &CKelvaneView::ZoomOutAtCursor, &CKelvaneView::ShowAnnotationMenu},
          0, point);
}

void CKelvaneView::OnMouseWheel(int delta)
{
    if (!m_pDocument || delta == 0)
        return;
    const int count = m_pDocument->GetFrameCount();
    if (count <= 0)
        return;
    // A move-tool drag edits the frame it started on: it ends before another frame comes.
    EndMoveToolDrag(*this);
    m_pDocument->ValidateCurrentFrame();
    // One frame per wheel message, whatever its size.
    int index = m_pDocument->GetCurrentFrame() + (delta > 0 ? -1 : 1);
    index = std::min(std::max(index, 0), count - 1);
    m_pDocument->SetActiveFrameNoSync(uint32_t(index));
    m_pDocument->SyncFrameViews();
}

// ---- keys ----

void CKelvaneView::OnKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        if (m_bDrawPanoramic && !m_bShiftDown) {
            ToolPanoramicLine(1, CursorClientPoint());
            m_bShiftDown = 1;
        }
        return;
    case Qt::Key_Escape:
        // With nothing in progress the view is not repainted.
        if (AbandonGesture())
            InvalidateView();
        return;
    case Qt::Key_Backspace: UndoCurvePoint(); return;
    default: return;
    }
}

bool CKelvaneView::AbandonGesture()
{
    const bool pending = (m_bDrawingArrow && m_nClicks == 1) || (m_bMeasuringDistance && m_nClicks == 1) ||
                         (m_bMeasuringAngle && (m_nClicks == 1 || m_nClicks == 2));
    if (!pending)
        return CancelCurveDrawing();
    if (m_bOwnsToolItem)
        delete m_pToolItem;
    m_pToolItem = nullptr;
    m_bOwnsToolItem = false;
    if (m_bDrawingArrow && m_nClicks == 1)
        m_bDrawingArrow = 0;
    else if (m_bMeasuringDistance && m_nClicks == 1)
        m_bMeasuringDistance = 0;
    else
        m_bMeasuringAngle = 0;
    m_nClicks = 0;
    return true;
}

void CKelvaneView::OnKeyUp(int key)
{
    if (key != Qt::Key_Shift)
        return;
    m_bShiftDown = 0;
    if (m_bDrawPanoramic)
        ToolPanoramicLine(1, CursorClientPoint());
}

// ---- cursor ----

bool CKelvaneView::OnSetCursor()
{
    if (!m_pDocument)
        return false;
    return UpdateToolCursor();
}

bool CKelvaneView::UpdateToolCursor()
{
    RegisterViewCursors();
    auto set = [this](int id) {
        setCursor(fw::loadCursor(id));
        return true;
    };
    auto shape = [this](Qt::CursorShape s) {
        setCursor(QCursor(s));
        return true;
    };
    auto none = [this] {
        unsetCursor();
        return false;
    };
    if (!m_pDocument)
        return none();
    if (!m_pDocument->GetActiveHeader())
        return shape(Qt::ArrowCursor);
    const int tool = CurrentTool();
    if (tool == ToolId::ToolOrthoMpr) {
        if (m_bCrossDragAxial || m_bCrossDragSagittal || m_bCrossDragCoronal ||
            IsNearOrthoCross(CursorClientPoint()))
            return set(kCursorMoveArrows);
        return none();
    }
    if (m_bPanning)
        return set(kCursorOpenHand);
    if (m_bWindowLevel)
        return set(kCursorContrast);
    if (m_bZoomBand)
        return set(kCursorZoomInGlass);
    if (m_bDynamicZoom)
        return set(kCursorMagnifier);
    if (tool < ToolId::ToolPanHand || tool > ToolId::ToolEditLines)
        return none();
    if (HitTestCursorPaneImage() == 0)
        return shape(Qt::ArrowCursor);
    switch (tool) {
    case ToolId::ToolLevelWindow: return set(kCursorContrast);
    case ToolId::ToolAnnotationText: return set(kCursorTextBeam);
    case ToolId::ToolMoveAnnotation:
        return IsAnyAnnotationAtCursor() ? set(kCursorPointingHand) : shape(Qt::CrossCursor);
    case ToolId::ToolEraseAnnotation:
        return set(IsAnyAnnotationAtCursor() ? kCursorEraserFilled : kCursorEraser);
    case ToolId::ToolZoom: return set(ZoomMode() == ZoomWindow ? kCursorZoomInGlass : kCursorMagnifier);
    default: return shape(Qt::CrossCursor);
    }
}

// ---- overlay surfaces and the band's timer ----

namespace {

std::unique_ptr<QImage> Surface(const QImage& picture)
{
    auto s = std::make_unique<QImage>(picture.convertToFormat(QImage::Format_RGB32));
    s->detach();
    return s;
}

}  // namespace

void CKelvaneView::BeginOverlayDCs()
{
    EndOverlayDCs();
    // The view as it stands is the background every band step starts from.
    const QImage picture = RenderClient();
    m_pOverlayBack = Surface(picture);
    m_pOverlayWork = Surface(picture);
}

void CKelvaneView::BeginMoveOverlay()
{
    if (!m_pDocument)
        return;
    EndOverlayDCs();
    // While an item moves the painting leaves every annotation out; the moved picture then gets them
    // drawn over it, the moved item in its new place.
    repaint();
    const QImage picture = RenderClient();
    m_pOverlayBack = Surface(picture);
    m_pOverlayWork = Surface(picture);
    {
        fw::DC dc(m_pOverlayWork.get());
        DrawAllTextAnnotations(dc);
        DrawAllArrows(dc);
        DrawAllDistances(dc);
        DrawAllAngles(dc);
    }
    repaint();
}

void CKelvaneView::onTimer(int id)
{
    if (id != 1)
        return;
    // A band ended by a tool change leaves its timer behind: the first idle tick stops it.
    if (!m_bZoomBand) {
        fw::killTimer(this, 1);
        return;
    }
    if (m_bDynamicZoom || m_bWindowLevel || !m_pOverlayWork || !m_pOverlayBack)
        return;
    m_nBandPhase = (m_nBandPhase + 1) % 12;
    if (m_pOverlayWork->size() == m_pOverlayBack->size() &&
        m_pOverlayWork->format() == m_pOverlayBack->format())
        std::memcpy(m_pOverlayWork->bits(), m_pOverlayBack->constBits(),
                    size_t(m_pOverlayBack->sizeInBytes()));
    else
        *m_pOverlayWork = m_pOverlayBack->copy();
    {
        fw::DC dc(m_pOverlayWork.get());
        DrawRubberBand(dc);
    }
    repaint();
}
