// The OrthoMPR cross tool of the main view: dragging the cross point in the axial pane or along the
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

// The cross point each pane shows: axial x, y; sagittal x, row; coronal x, row.
MCPoint CrossPointOf(const MCDicomSeries& series, int pane)
{
    switch (pane) {
    case PaneAxial: return {series.m_Cursor[0], series.m_Cursor[1]};
    case PaneSagittal: return {series.m_Cursor[2], series.m_Cursor[3]};
    case PaneCoronal: return {series.m_Cursor[4], series.m_Cursor[5]};
    default: return {-1, -1};
    }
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

    // Sets the cross point from a pointer position in a pane; `frame` receives the frame a reslice
    // pane's point lies on (unchanged for the axial pane).
    static void SetCrossFrom(CKelvaneView& v, int pane, QPoint point, bool quick, int64_t& frame)
    {
        CKelvaneDoc* doc = v.GetDocument();
        MCDicomSeries& series = doc->m_Series;
        const double* angles = series.m_Angles;
        if (pane == PaneAxial) {
            QPoint q = point;
            v.ClientToImageClamped(PaneAxial, q);
            series.SetOrthoMpr(q.x(), q.y(), angles[0], angles[1], angles[2], quick);
            return;
        }
        QPoint q = point;
        v.ClientToImage(pane, q);
        frame = FrameAt(series, q.y());
        doc->SetActiveFrameNoSync(uint32_t(frame));
        const int lineIndex = pane == PaneSagittal ? 0 : 1;
        const MCLine* line =
            lineIndex < series.m_CrossLines.GetCount() ? series.m_CrossLines.GetAt(lineIndex) : nullptr;
        if (!line || q.x() < 0 || uint32_t(q.x()) >= line->GetPathCount())
            return;
        const MCPoint along = line->GetPath()[q.x()];
        if (pane == PaneSagittal)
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
            MCViewPane* pane = MainPane(v, i == 0 ? PaneSagittal : PaneCoronal);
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
            MCViewPane* pane = MainPane(v, i == 0 ? PaneSagittal : PaneCoronal);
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
    if (pane != PaneAxial && pane != PaneSagittal && pane != PaneCoronal)
        return false;
    QPoint q = point;
    ClientToImageClamped(pane, q);
    const MCPoint cross = CrossPointOf(m_pDocument->m_Series, pane);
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
        m_bCrossDragAxial = pane == PaneAxial;
        m_bCrossDragSagittal = pane == PaneSagittal;
        m_bCrossDragCoronal = pane == PaneCoronal;
        OrthoView::SetCrossFrom(*this, pane, point, true, frame);
        OrthoView::RefitQuick(*this);
        return OrthoView::DraggedPane(*this) >= 0;
    }
    const int pane = OrthoView::DraggedPane(*this);
    if (pane < 0)
        return false;
    if (phase == 1) {
        OrthoView::SetCrossFrom(*this, pane, point, true, frame);
        OrthoView::RefitQuick(*this);
        return true;
    }
    m_bCrossDragAxial = m_bCrossDragSagittal = m_bCrossDragCoronal = 0;
    OrthoView::SetCrossFrom(*this, pane, point, false, frame);
    if (frame >= 0)
        m_pDocument->SetActiveFrame(int(frame));
    OrthoView::RefitFull(*this);
    InvalidateView();
    return true;
}
