// Window/level, pan and zoom tools of the main view. They change how an image is shown, never what
// it holds, and act on the active pane of the current layout.
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"

#include <QSlider>
#include "views/pane_geometry.h"

#include "framework/input.h"
#include "imaging/controls/user_options.h"

#include <algorithm>
#include <cmath>

namespace {

bool ToolIs(int tool)
{
    const MCAppState* app = AppState();
    return app && app->m_nCurrentTool == tool;
}

bool ZoomModeIs(int mode)
{
    const MCAppState* app = AppState();
    return app && app->m_nCurrentTool == ToolId::ToolZoom && app->m_nZoomTool == mode;
}

int MouseSensitivity() { return AppUserOptions ? AppUserOptions->m_nMouseSensitivity : 50; }

// v cut towards zero and held inside [lo, hi] before it becomes an integer, so a long drag on a
// steep scale cannot overflow.
double Cut(double v) { return std::trunc(v); }

}  // namespace

bool CKelvaneView::ToolPanHand(int phase, QPoint point)
{
    if (!m_pDocument || !ToolIs(ToolId::ToolPanHand) || !m_bPanning)
        return false;
    if (phase == 2) {
        m_bPanning = 0;
        InvalidateView();
        return true;
    }
    if (phase != 1)
        return false;
    if (point == m_ptLast)
        return true;
    const MCViewLayout* layout = GetLayout(m_nViewMode);
    if (!layout)
        return true;
    const double z = GetPaneZoom(m_nViewMode, layout->m_nActivePane);
    if (!(z > 0))
        return true;
    const int dx = int(Cut((point.x() - m_ptLast.x()) / z));
    const int dy = int(Cut((point.y() - m_ptLast.y()) / z));
    // Movements below one image pixel add up: the older point stays the reference.
    if (dx == 0 && dy == 0)
        return true;
    m_ptLast = point;
    PanPane(m_nViewMode, layout->m_nActivePane, dx, dy);
    return true;
}

namespace {

// The window a window/level drag gives at `point`: dragging down raises the centre, dragging right
// widens the window, at `f` modality units per client pixel.
struct WindowStep {
    int32_t centre;
    int32_t width;
};

WindowStep LevelWindowAt(CKelvaneDoc& doc, QPoint last, QPoint point, int32_t startCentre, int32_t startWidth)
{
    const double highest = doc.GetActiveHighestWidth();
    const int s = MouseSensitivity();
    // No sensitivity, no change (and no division by zero).
    const double f = s == 0 ? 0.0 : highest / ((100.0 / s) * 256.0);
    double centre = Cut((point.y() - last.y()) * f) + startCentre;
    double width = Cut((point.x() - last.x()) * f) + startWidth;
    const double lowC = doc.GetActiveLowestCenter(), highC = doc.GetActiveHighestCenter();
    centre = std::min(std::max(centre, lowC), highC);
    width = std::min(width, highest);
    width = std::max(width, 1.0);
    return {int32_t(centre), int32_t(width)};
}

}  // namespace

bool CKelvaneView::ToolLevelWindow(int phase, QPoint point)
{
    if (!m_pDocument || !ToolIs(ToolId::ToolLevelWindow) || !m_bWindowLevel)
        return false;
    if (phase == 1) {
        if (!m_pDocument->GetActiveFrameRecord())
            return true;
        const WindowStep w = LevelWindowAt(*m_pDocument, m_ptLast, point, m_nStartCenter, m_nStartWidth);
        m_pDocument->SetActiveWindowLevel(w.centre, w.width);
        RebuildPanoramic();
        RebuildParaxial();
        repaint();
        return true;
    }
    if (phase != 2)
        return false;
    m_bWindowLevel = 0;
    if (m_pDocument->GetActiveFrameRecord()) {
        const WindowStep w = LevelWindowAt(*m_pDocument, m_ptLast, point, m_nStartCenter, m_nStartWidth);
        m_pDocument->SetWindowLevel(w.centre, w.width);
        RebuildPanoramic();
        RebuildParaxial();
        // The orthogonal reslices are remade with the new window, through the frame centre.
        m_pDocument->m_Series.ResetOrthoMpr();
    }
    InvalidateView();
    return true;
}

namespace {

// The zoom click at the cursor: the cursor's image point, through the pane that holds it, comes to
// the centre of the active pane at the new zoom.
bool ZoomClick(CKelvaneView& view, double step)
{
    QPoint p = view.CursorClientPoint();
    const int pane = view.PaneFromPoint(p);
    if (pane < 0)
        return false;
    view.ClientToImageClamped(pane, p);
    const int mode = view.GetViewMode();
    const MCViewLayout* layout = view.GetLayout(mode);
    if (!layout)
        return false;
    const int active = layout->m_nActivePane;
    // Each click has its own bound: a click in stops at the largest zoom, a click out at the
    // smallest, so a pane fitted above the largest zoom (a small image in a large pane) steps out
    // from where it is instead of jumping down to the largest zoom.
    const double from = view.GetPaneZoom(mode, active);
    const double z = step > 0 ? std::min(kMaxZoom, from + step) : std::max(kMinZoom, from + step);
    view.SetPaneZoom(mode, active, z, false);
    view.CenterActivePaneOn(p);
    return true;
}

}  // namespace

bool CKelvaneView::ZoomInAtCursor(int, QPoint)
{
    if (!m_pDocument || !ZoomModeIs(ZoomInOut))
        return false;
    return ZoomClick(*this, kZoomStep);
}

bool CKelvaneView::ZoomOutAtCursor(int, QPoint)
{
    if (!m_pDocument || !ZoomModeIs(ZoomInOut))
        return false;
    return ZoomClick(*this, -kZoomStep);
}

bool CKelvaneView::ToolZoomWindow(int phase, QPoint point)
{
    if (!m_pDocument || !ZoomModeIs(ZoomWindow))
        return false;
    if (phase == 0) {
        if (HitTestPaneImage(point) == 0)
            return false;
        BeginOverlayDCs();
        m_rcBand = fw::Rect(point.x(), point.y(), point.x(), point.y());
        m_nBandPhase = 0;
        m_bZoomBand = 1;
        m_ptLast = point;
        m_ptBandCurrent = point;
        fw::setTimer(this, 1, 50);
        return true;
    }
    if (!m_bZoomBand)
        return false;
    if (phase == 1) {
        fw::Rect band(std::min(m_ptLast.x(), point.x()), std::min(m_ptLast.y(), point.y()),
                      std::max(m_ptLast.x(), point.x()), std::max(m_ptLast.y(), point.y()));
        if (const MCViewLayout* layout = GetLayout(m_nViewMode))
            if (const MCViewPane* pane = layout->GetPane(layout->m_nActivePane)) {
                const fw::Rect& d = pane->m_rcDest;
                band.left = std::max(band.left, d.left);
                band.top = std::max(band.top, d.top);
                band.right = std::min(band.right, d.right);
                band.bottom = std::min(band.bottom, d.bottom);
            }
        m_rcBand = band;
        m_ptBandCurrent = point;
        return true;
    }
    m_bZoomBand = 0;
    EndOverlayDCs();
    fw::killTimer(this, 1);
    m_nBandPhase = 0;
    ApplyZoomWindow();
    return true;
}

bool CKelvaneView::ToolZoomDynamic(int phase, QPoint point)
{
    if (!m_pDocument || !ZoomModeIs(ZoomDynamic) || !m_bDynamicZoom)
        return false;
    if (phase == 2) {
        m_bDynamicZoom = 0;
        InvalidateView();
        return true;
    }
    if (phase != 1)
        return false;
    const MCViewLayout* layout = GetLayout(m_nViewMode);
    if (!layout)
        return true;
    const int active = layout->m_nActivePane;
    const double z = ClampZoom(GetPaneZoom(m_nViewMode, active) + (m_ptLast.y() - point.y()) * 0.02);
    SetPaneZoom(m_nViewMode, active, z, false);
    CenterActivePaneOn(m_ptAnchor);
    m_ptLast.setY(point.y());
    return true;
}
