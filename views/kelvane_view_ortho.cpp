// The OrthoMPR cross tool of the main view: dragging the cross point in a frame pane or along the
// sagittal and coronal reslices, which the series rebuilds on its workers at every step.
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"

#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Grab tolerance of the cross point in image pixels.
constexpr int kCrossTolerance = 10;

// The cross point a pane of this role shows: axial x, y, or its reslice's x and row.
MCPoint CrossPointOf(const MCDicomSeries& series, int role)
{
    if (role == PaneAxial)
        return {series.m_Cursor[0], series.m_Cursor[1]};
    const int reslice = ResliceOfPane(role);
    if (reslice < 0)
        return {-1, -1};
    return {series.m_Cursor[2 + 2 * reslice], series.m_Cursor[3 + 2 * reslice]};
}

struct OrthoView {
    static int DraggedPane(const CKelvaneView& v)
    {
        return v.m_bCrossDragAxial      ? PaneAxial
               : v.m_bCrossDragSagittal ? PaneSagittal
               : v.m_bCrossDragCoronal  ? PaneCoronal
                                        : -1;
    }

    // The frame a point of a reslice pane lies on: row / ratio rounded, held to the stack.
    static uint32_t FrameAt(const MCDicomSeries& series, int row)
    {
        const uint32_t count = series.GetFrameCount();
        if (count == 0)
            return 0;
        const double index = std::trunc(row / series.GetSliceRatio() + 0.5);
        if (!(index > 0))
            return 0;
        return index >= double(count - 1) ? count - 1 : uint32_t(index);
    }

    // The pane a drag of that role follows: in the main layout the role's own pane; elsewhere every
    // pane shows a frame, and the press that started the drag made its pane the active one.
    static int DragPane(const CKelvaneView& v, int role)
    {
        if (v.GetViewMode() == ViewModeMain)
            return role;
        return v.GetActivePane();
    }

    // Sets the cross point from a pointer position in a pane of the given role; `frame` receives the
    // frame a reslice pane's point lies on (unchanged for a frame pane).
    static void SetCrossFrom(CKelvaneView& v, int role, int pane, QPoint point, bool quick, int64_t& frame)
    {
        CKelvaneDoc* doc = v.GetDocument();
        MCDicomSeries& series = doc->m_Series;
        const double* angles = series.m_Angles;
        if (role == PaneAxial) {
            QPoint q = point;
            v.ClientToImageClamped(pane, q);
            series.SetOrthoMpr(q.x(), q.y(), angles[0], angles[1], angles[2], quick);
            return;
        }
        QPoint q = point;
        v.ClientToImage(pane, q);
        frame = FrameAt(series, q.y());
        doc->SetActiveFrameNoSync(uint32_t(frame));
        // A reslice runs along its axial cross line: line 0 crosses the image and moves the cross
        // point's x, line 1 runs down it and moves its y.
        const int lineIndex = ResliceOfPane(role);
        const MCLine* line =
            lineIndex < series.m_CrossLines.GetCount() ? series.m_CrossLines.GetAt(lineIndex) : nullptr;
        if (!line || q.x() < 0 || uint32_t(q.x()) >= line->GetPathCount())
            return;
        const MCPoint along = line->GetPath()[q.x()];
        if (lineIndex == 0)
            series.SetOrthoMpr(along.x, series.m_Cursor[1], angles[0], angles[1], angles[2], quick);
        else
            series.SetOrthoMpr(series.m_Cursor[0], along.y, angles[0], angles[1], angles[2], quick);
    }

    static MCViewPane* MainPane(const CKelvaneView& v, int pane)
    {
        const MCViewLayout* layout = v.m_Layouts.GetLayout(ViewModeMain);
        return layout ? layout->GetPane(pane) : nullptr;
    }

    // A quick reslice is drawn stretched to the size its full-quality image will have.
    static void RefitQuick(CKelvaneView& v)
    {
        MCDicomSeries& series = v.GetDocument()->m_Series;
        for (int i = 0; i < 2; ++i) {
            MCViewPane* pane = MainPane(v, PaneOfReslice(i));
            MCImage* image = series.m_pResliceFrames[i] ? series.m_pResliceFrames[i]->GetImage() : nullptr;
            if (!pane || !image)
                continue;
            pane->m_nImageWidth = image->GetWidth();
            pane->m_nImageHeight = image->GetHeight();
            const MCLine* line = i < series.m_CrossLines.GetCount() ? series.m_CrossLines.GetAt(i) : nullptr;
            double width = image->GetWidth();
            double height = image->GetHeight();
            if (line && line->m_nResliceWidth > 0 && line->m_nResliceHeight > 0) {
                width = line->m_nResliceWidth;
                height = line->m_nResliceHeight;
            }
            pane->FitImageAspect(pane->m_dZoomX, pane->m_dZoomY, width, height);
        }
        v.InvalidateView();
    }

    static void RefitFull(CKelvaneView& v)
    {
        MCDicomSeries& series = v.GetDocument()->m_Series;
        for (int i = 0; i < 2; ++i) {
            MCViewPane* pane = MainPane(v, PaneOfReslice(i));
            MCImage* image = series.m_pResliceFrames[i] ? series.m_pResliceFrames[i]->GetImage() : nullptr;
            if (!pane || !image)
                continue;
            pane->m_nImageWidth = image->GetWidth();
            pane->m_nImageHeight = image->GetHeight();
            pane->m_dZoomY = pane->m_dZoomX;
            pane->FitImage(pane->m_dZoomX, pane->m_dZoomY);
        }
    }
};

}  // namespace

bool CKelvaneView::IsNearOrthoCross(QPoint point) const
{
    if (!m_pDocument || !m_pDocument->m_Series.IsLoaded() || HitTestPaneImage(point) == 0)
        return false;
    const int pane = PaneFromPoint(point);
    const int role = GetPaneRole(pane);
    if (role != PaneAxial && role != PaneSagittal && role != PaneCoronal)
        return false;
    QPoint q = point;
    ClientToImageClamped(pane, q);
    const MCPoint cross = CrossPointOf(m_pDocument->m_Series, role);
    return std::llabs(int64_t(q.x()) - cross.x) <= kCrossTolerance &&
           std::llabs(int64_t(q.y()) - cross.y) <= kCrossTolerance;
}

bool CKelvaneView::ToolOrthoMpr(int phase, QPoint point)
{
    const MCAppState* app = AppState();
    if (!m_pDocument || !app || app->m_nCurrentTool != ::ToolOrthoMpr)
        return false;
    int64_t frame = -1;
    if (phase == 0) {
        const int pane = PaneFromPoint(point);
        if (!IsNearOrthoCross(point))
            return false;
        const int role = GetPaneRole(pane);
        m_bCrossDragAxial = role == PaneAxial;
        m_bCrossDragSagittal = role == PaneSagittal;
        m_bCrossDragCoronal = role == PaneCoronal;
        OrthoView::SetCrossFrom(*this, role, pane, point, true, frame);
        OrthoView::RefitQuick(*this);
        return OrthoView::DraggedPane(*this) >= 0;
    }
    const int role = OrthoView::DraggedPane(*this);
    if (role < 0)
        return false;
    const int pane = OrthoView::DragPane(*this, role);
    if (phase == 1) {
        OrthoView::SetCrossFrom(*this, role, pane, point, true, frame);
        OrthoView::RefitQuick(*this);
        return true;
    }
    m_bCrossDragAxial = m_bCrossDragSagittal = m_bCrossDragCoronal = 0;
    OrthoView::SetCrossFrom(*this, role, pane, point, false, frame);
    if (frame >= 0)
        m_pDocument->SetActiveFrame(int(frame));
    OrthoView::RefitFull(*this);
    InvalidateView();
    return true;
}
