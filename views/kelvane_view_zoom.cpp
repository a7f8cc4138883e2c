// Pane access, zoom and fitting, the view mode, client and image coordinates, panning, the zoom
// window's zoom, the zoom and print commands, the new measurement items, the tool reset and the pane
// image sizes of the main view.
#include "views/kelvane_view.h"

#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/pane_geometry.h"
#include "volume/annotation.h"
#include "volume/annotation_list.h"
#include "volume/series_frame.h"

#include <QSlider>

#include <cstdio>

// ---- pane access ----

MCViewLayout* CKelvaneView::GetLayout(int mode) { return m_Layouts.GetLayout(mode); }

// The number of layouts held, one per view mode; layOutPanes walks modes 0 up to this count.
int CKelvaneView::GetLayoutCount() const { return m_Layouts.GetCount(); }

// update() only queues a paint, and Qt merges queued paints into one, so many calls during a
// gesture give a single repaint; repaint() would paint at once.
void CKelvaneView::InvalidateView() { update(); }

MCViewPane* CKelvaneView::GetPane(int layout, int pane) const
{
    const MCViewLayout* l = m_Layouts.GetLayout(layout);
    return l ? l->GetPane(pane) : nullptr;
}

int CKelvaneView::GetPaneCount() const { return GetPaneCount(m_nViewMode); }

int CKelvaneView::GetPaneCount(int layout) const
{
    const MCViewLayout* l = m_Layouts.GetLayout(layout);
    return l ? l->GetPaneCount() : 0;
}

// A pane that does not exist reads as zoom 1.0. Otherwise it is the pane's GetMinZoom, which is
// also what panning divides by and what the zoom steps start from.
double CKelvaneView::GetPaneZoom(int layout, int pane) const
{
    const MCViewPane* p = GetPane(layout, pane);
    return p ? p->GetMinZoom() : 1.0;
}

double CKelvaneView::GetActivePaneZoom() const
{
    if (!m_pDocument)
        return 1.0;
    const MCViewLayout* l = m_Layouts.GetLayout(m_nViewMode);
    // With no layout, or no active pane (negative index), the zoom shown is that of pane 0.
    const int active = l && l->m_nActivePane >= 0 ? l->m_nActivePane : 0;
    return GetPaneZoom(m_nViewMode, active);
}

double CKelvaneView::GetPaneFitZoom(int layout, int pane) const
{
    const MCViewPane* p = GetPane(layout, pane);
    return p ? PaneFitZoom(*p) : 1.0;
}

double CKelvaneView::GetPaneFitWidthZoom(int layout, int pane) const
{
    const MCViewPane* p = GetPane(layout, pane);
    return p ? PaneFitWidthZoom(*p) : 1.0;
}

double CKelvaneView::GetPaneFitHeightZoom(int layout, int pane) const
{
    const MCViewPane* p = GetPane(layout, pane);
    return p ? PaneFitHeightZoom(*p) : 1.0;
}

// ---- zoom and mode ----

void CKelvaneView::SetPaneZoom(int layout, int pane, double zoom, bool repaint)
{
    MCViewPane* p = GetPane(layout, pane);
    if (!p)
        return;
    // Both axes get the same zoom, so a pane set here is never stretched. FitImage then recomputes
    // the pane's rectangles for it.
    p->m_dZoomX = zoom;
    p->m_dZoomY = zoom;
    p->FitImage(zoom, zoom);
    // The zoom box always shows the active pane's zoom, not necessarily the zoom of the pane just
    // set.
    if (MCFrameControls* frame = FrameControls())
        frame->SetZoomComboValue(GetActivePaneZoom());
    if (repaint)
        update();
}

void CKelvaneView::SetZoomAllPanes(double zoom)
{
    if (!m_pDocument)
        return;
    // Each pane asks for its own repaint as it is set; the queued paints merge into one.
    for (int i = 0; i < GetPaneCount(); ++i)
        SetPaneZoom(m_nViewMode, i, zoom, true);
    update();
}

void CKelvaneView::SetViewMode(int mode)
{
    // A gesture belongs to the pane it started in, and the new layout has other panes, or the same
    // index in another role: what was pending or half drawn is dropped as at Escape, and a curve
    // Continue took out goes back whole.
    if (mode != m_nViewMode)
        AbandonGesture();
    // The 3D window, its caption and its slider exist only in the main layout. They are hidden in
    // every other mode, where paintEvent draws that area like any other.
    const bool show = mode == ViewModeMain;
    if (auto* window = dynamic_cast<QWidget*>(m_Wnd3D.get()))
        window->setVisible(show);
    if (m_Caption3D)
        m_Caption3D->setVisible(show);
    if (m_Slider3D)
        m_Slider3D->setVisible(show);
    m_nViewMode = uint8_t(mode);
    update();
    if (MCFrameControls* frame = FrameControls())
        frame->SetZoomComboValue(GetActivePaneZoom());
}

// ---- coordinates ----

void CKelvaneView::ClientToImage(int pane, QPoint& point) const
{
    const MCViewPane* p = m_pDocument ? GetPane(m_nViewMode, pane) : nullptr;
    if (p)
        ::ClientToImage(*p, point);
}

bool CKelvaneView::ClientToImageClamped(int pane, QPoint& point) const
{
    // The point is moved to image coordinates first and only then clamped, so the clamp is to the
    // image and not to the pane. Negative values become 0 even when the pane does not exist.
    ClientToImage(pane, point);
    point.setX(std::max(point.x(), 0));
    point.setY(std::max(point.y(), 0));
    const MCViewPane* p = GetPane(m_nViewMode, pane);
    if (!p)
        return false;
    // The sums are done in int64_t, so a size near the uint32_t limit cannot overflow int. For a
    // 512-pixel-wide image, x = 600 becomes 511 and x = -5 becomes 0. A size of 0 gets only the
    // lower bound.
    if (p->m_nImageWidth > 0)
        point.setX(std::min<int64_t>(point.x(), int64_t(p->m_nImageWidth) - 1));
    if (p->m_nImageHeight > 0)
        point.setY(std::min<int64_t>(point.y(), int64_t(p->m_nImageHeight) - 1));
    return true;
}

void CKelvaneView::ImageToClient(int pane, int& x, int& y) const
{
    const MCViewPane* p = m_pDocument ? GetPane(m_nViewMode, pane) : nullptr;
    if (p)
        ::ImageToClient(*p, x, y);
}

int CKelvaneView::PaneFromPoint(QPoint point) const
{
    const MCViewLayout* l = m_Layouts.GetLayout(m_nViewMode);
    // -1 means no pane: there is no document, no layout, or no panes.
    if (!m_pDocument || !l || l->GetPaneCount() == 0)
        return -1;
    return ::PaneFromPoint(*l, point);
}

// The result is 1-based so that 0 can mean a miss; callers subtract 1 to get the pane index. The
// right and bottom edges count as inside. Where two panes overlap, the lower index wins.
int CKelvaneView::HitTestPaneImage(QPoint point) const
{
    const MCViewLayout* l = m_Layouts.GetLayout(m_nViewMode);
    if (!m_pDocument || !l)
        return 0;
    for (int i = 0; i < l->GetPaneCount(); ++i) {
        const fw::Rect& d = l->GetPane(i)->m_rcDest;
        if (point.x() >= d.left && point.x() <= d.right && point.y() >= d.top && point.y() <= d.bottom)
            return i + 1;
    }
    return 0;
}

QPoint CKelvaneView::CursorClientPoint() const { return mapFromGlobal(fw::cursorPos()); }

int CKelvaneView::HitTestCursorPaneImage() const { return HitTestPaneImage(CursorClientPoint()); }

bool CKelvaneView::HitTestImagePoint(QPoint& point) const
{
    const int i = HitTestPaneImage(point);
    if (i < 1)
        return false;
    ClientToImageClamped(i - 1, point);
    return true;
}

bool CKelvaneView::GetCursorImagePoint(QPoint& point) const
{
    point = CursorClientPoint();
    // The pane comes from PaneFromPoint, so the point can lie outside the pane's image and is then
    // clamped to the image edge.
    return ClientToImageClamped(PaneFromPoint(point), point);
}

// ---- pane image sizes ----

namespace {

void setImageSize(MCViewPane* pane, int width, int height)
{
    if (!pane)
        return;
    // A negative size is stored as 0, which ClientToImageClamped treats as having no upper bound.
    pane->m_nImageWidth = uint32_t(std::max(width, 0));
    pane->m_nImageHeight = uint32_t(std::max(height, 0));
}

void setImageSize(MCViewPane* pane, const QImage* bitmap)
{
    // A missing bitmap leaves the pane's earlier size in place.
    if (bitmap)
        setImageSize(pane, bitmap->width(), bitmap->height());
}

}  // namespace

// Every pane gets the size of what it shows; the layouts are laid out anew for the client area,
// refitting the zooms or keeping them.
static void layOutPanes(CKelvaneView& view, bool refit)
{
    // Without a document every pane gets size 0.
    CKelvaneDoc* doc = view.GetDocument();
    const int w = doc ? doc->GetImageWidth() : 0;
    const int h = doc ? doc->GetImageHeight() : 0;
    const fw::Rect client(0, 0, view.width(), view.height());
    for (int mode = 0; mode < view.m_Layouts.GetCount(); ++mode) {
        MCViewLayout* layout = view.m_Layouts.GetLayout(mode);
        // Every layout, not just the shown one, is laid out for the current client size, so a
        // later SetViewMode finds its panes already placed.
        layout->m_rcLayout = client;
        for (int i = 0; i < layout->GetPaneCount(); ++i) {
            // In the main layout only panes up to PanePanoramic take the frame size. Panes after
            // it keep their size unless a reslice frame gives them one below.
            if (mode != ViewModeMain || i <= PanePanoramic)
                setImageSize(layout->GetPane(i), w, h);
        }
        if (mode == ViewModeMain) {
            // Reslice sizes are taken only on a refit. A plain layout pass (InitPaneImageSizes)
            // keeps what the reslice panes had.
            if (refit && doc) {
                for (int r = 0; r < 2; ++r)
                    if (const MCSeriesFrame* f = doc->m_Series.m_pResliceFrames[r].get())
                        setImageSize(layout->GetPane(PaneOfReslice(r)), f->m_nImageWidth, f->m_nImageHeight);
            }
            // The panoramic and paraxial sizes come from their bitmaps, and only while the images
            // exist. They override the frame size set above.
            if (view.m_pPanoramicImage)
                setImageSize(layout->GetPane(PanePanoramic), view.m_pPanoramicBitmap.get());
            if (view.m_pParaxialImage)
                setImageSize(layout->GetPane(PaneParaxial), view.m_pParaxialBitmap.get());
        }
        layout->CalcRects(refit);
    }
    view.update();
}

// This keeps the panes' zooms. UpdatePaneImageSizes refits them and also reads the reslice frame
// sizes.
void CKelvaneView::InitPaneImageSizes() { layOutPanes(*this, false); }

void CKelvaneView::UpdatePaneImageSizes() { layOutPanes(*this, true); }

// ---- panning ----

void CKelvaneView::PanPane(int layout, int pane, int dx, int dy)
{
    MCViewPane* p = GetPane(layout, pane);
    // Panning needs a loaded series; without one the pane is left as it is.
    if (!m_pDocument || !m_pDocument->HasSeries() || !p)
        return;
    PanPaneSource(*p, dx, dy);
    update();
}

void CKelvaneView::PanActivePane(int dx, int dy)
{
    if (!m_pDocument)
        return;
    PanPane(m_nViewMode, GetActivePane(), dx, dy);
}

void CKelvaneView::CenterActivePaneOn(QPoint imagePoint)
{
    if (!m_pDocument || !m_pDocument->HasSeries())
        return;
    const MCViewPane* p = GetPane(m_nViewMode, GetActivePane());
    if (!p)
        return;
    // CenterPaneStep gives the source shift that brings the image point to the pane's centre at
    // the pane's current zoom. For this reason, callers set the zoom before calling this.
    const QPoint step = CenterPaneStep(*p, imagePoint);
    PanActivePane(step.x(), step.y());
}

void CKelvaneView::ApplyZoomWindow()
{
    if (!m_pDocument)
        return;
    const int active = GetActivePane();
    const MCViewPane* p = GetPane(m_nViewMode, active);
    if (!p)
        return;
    // A band that yields no zoom changes nothing; the repaint only clears the band from the
    // screen.
    const std::optional<double> zoom = ZoomBandZoom(*p, m_rcBand);
    if (!zoom) {
        update();
        return;
    }
    // The band centre is turned into image coordinates before the zoom changes, because the new
    // zoom changes how client points map to the image. A centre outside every pane image only
    // changes the zoom.
    QPoint centre = ZoomBandCentre(m_rcBand);
    const int hit = HitTestPaneImage(centre);
    if (hit >= 1)
        ClientToImageClamped(hit - 1, centre);
    SetPaneZoom(m_nViewMode, active, *zoom, false);
    if (hit >= 1)
        CenterActivePaneOn(centre);
    else
        update();
}

// ---- overlay surfaces ----

void CKelvaneView::EndOverlayDCs()
{
    // With m_pOverlayWork gone, paintEvent goes back to drawing the layout itself.
    m_pOverlayWork.reset();
    m_pOverlayBack.reset();
}

// ---- new items ----

namespace {

// The image a new item of the active pane measures on: the frame's, the paraxial or the panoramic.
MCImage* activeItemImage(CKelvaneView& view)
{
    CKelvaneDoc* doc = view.GetDocument();
    // Items need an active frame and a current layout. Panes of any other role in the main layout
    // give no image, so no item is made.
    if (!doc || !doc->GetActiveFrameRecord() || !view.GetLayout(view.GetViewMode()))
        return nullptr;
    // Outside the main layout every pane shows a frame.
    switch (view.GetActivePaneRole()) {
    case PaneAxial: return doc->GetActiveImage();
    case PaneParaxial: return view.m_pParaxialImage.get();
    case PanePanoramic: return view.m_pPanoramicImage.get();
    default: return nullptr;
    }
}

std::unique_ptr<MCAnnotation> newItem(CKelvaneView& view, int32_t type, bool listLabelSize)
{
    const MCImage* image = activeItemImage(view);
    if (!image)
        return nullptr;
    // The type codes are 2 for an arrow, 3 for a distance and 4 for an angle, the same codes
    // ResetToolState selects by. The item records the size of the image it is measured on.
    auto item = std::make_unique<MCAnnotation>(type);
    item->m_nImageWidth = int32_t(image->GetWidth());
    item->m_nImageHeight = int32_t(image->GetHeight());
    // Distances and angles start at the frame list's default label size. Arrows, and a default of
    // 0, get a size computed by UpdateFontSize.
    if (listLabelSize)
        item->m_nLabelSize = view.GetDocument()->GetActiveFrameRecord()->m_Annotations.m_nDefaultLabelSize;
    if (item->m_nLabelSize == 0)
        item->UpdateFontSize();
    return item;
}

}  // namespace

MCAnnotation* CKelvaneView::NewArrowItem(MCPoint p0, MCPoint p1)
{
    std::unique_ptr<MCAnnotation> item = newItem(*this, 2, false);
    if (!item)
        return nullptr;
    item->SetPoint(0, p0);
    item->SetPoint(1, p1);
    // The caller takes ownership of the returned item and must delete it or hand it on.
    return item.release();
}

MCAnnotation* CKelvaneView::NewDistanceItem(MCPoint p0, MCPoint p1)
{
    std::unique_ptr<MCAnnotation> item = newItem(*this, 3, true);
    if (!item)
        return nullptr;
    item->SetPoint(0, p0);
    item->SetPoint(1, p1);
    // The label is the distance between the two points, with two decimals.
    item->SetText(QString::asprintf("%.2f", PointDistance(p0, p1)));
    return item.release();
}

MCAnnotation* CKelvaneView::NewAngleItem(MCPoint p0, MCPoint p1, MCPoint p2)
{
    std::unique_ptr<MCAnnotation> item = newItem(*this, 4, true);
    if (!item)
        return nullptr;
    item->SetPoint(0, p0);
    item->SetPoint(1, p1);
    item->SetPoint(2, p2);
    return item.release();
}

// ---- tool reset ----

void CKelvaneView::ResetToolState()
{
    // These gestures show other lines in the paraxial and panoramic panes while they last.
    const bool curvePanes = m_bDrawPanoramic || m_bDrawParaxial || m_bAngularParaxial ||
                            m_bDragLiveParaxial || m_bMoveCurvePoint || m_bMoveParaxialEnd;
    m_bMovingItem = m_bPanning = m_bDrawingArrow = m_bDynamicZoom = 0;
    m_bMeasuringDistance = m_bMeasuringAngle = 0;
    m_bDragArrowEnd = m_bDragDistanceEnd = m_bDragAnglePoint = 0;
    m_bWindowLevel = m_bZoomBand = 0;
    m_bDrawParaxial = m_bDragLiveParaxial = m_bAngularParaxial = 0;
    m_bDrawPanoramic = m_bMoveCurvePoint = m_bMoveParaxialEnd = 0;
    m_bCrossDragAxial = m_bCrossDragSagittal = m_bCrossDragCoronal = 0;
    m_nBandPhase = 0;
    m_nClicks = 0;
    m_nGrabbedPoint = -1;
    // The item is deleted only when the view owns it; otherwise only the pointer is dropped.
    if (m_bOwnsToolItem)
        delete m_pToolItem;
    m_pToolItem = nullptr;
    m_bOwnsToolItem = false;
    EndOverlayDCs();
    // The mouse is released only if this widget holds the grab, so a grab held by another widget
    // is left alone.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    CKelvaneDoc* doc = GetDocument();
    if (!doc)
        return;
    if (const MCAppState* app = AppState()) {
        // Switching to a measuring or annotation tool selects the document's first item of that
        // tool's type (1 text, 2 arrow, 3 distance, 4 angle).
        switch (app->m_nCurrentTool) {
        case ::ToolMeasureDistance: doc->SelectFirstAnnotationOfType(3); break;
        case ::ToolMeasureAngle: doc->SelectFirstAnnotationOfType(4); break;
        case ::ToolAnnotationText: doc->SelectFirstAnnotationOfType(1); break;
        case ::ToolAnnotationArrow: doc->SelectFirstAnnotationOfType(2); break;
        default: break;
        }
    }
    m_DrawCurve.RemoveAllSegments();
    m_LiveLine.Reset();
    // A curve taken out by Continue goes back where it was when its drawing is abandoned, and the
    // panes show the current curve and paraxial again, as after Escape.
    if (m_pContinuedCurve || curvePanes) {
        RestoreContinuedCurve();
        RebuildCurveImages();
    }
    update();
}

// ---- commands ----

namespace {

// zoomOf gets the mode and pane index. Each pane is set with a repaint, and the repaints merge
// into one paint.
template <typename ZoomOf>
void zoomEveryPane(CKelvaneView& view, ZoomOf zoomOf)
{
    const int mode = view.GetViewMode();
    for (int i = 0; i < view.GetPaneCount(); ++i)
        view.SetPaneZoom(mode, i, zoomOf(mode, i), true);
}

}  // namespace

void CKelvaneView::OnZoomActualSize()
{
    zoomEveryPane(*this, [](int, int) { return 1.0; });
}

void CKelvaneView::OnZoomIn()
{
    // Each pane steps from its own zoom, and ClampZoom keeps the result inside the zoom limits.
    zoomEveryPane(*this, [this](int mode, int i) { return ClampZoom(GetPaneZoom(mode, i) + kZoomStep); });
}

void CKelvaneView::OnZoomOut()
{
    zoomEveryPane(*this, [this](int mode, int i) { return ClampZoom(GetPaneZoom(mode, i) - kZoomStep); });
}

void CKelvaneView::OnFitOnScreen()
{
    zoomEveryPane(*this, [this](int mode, int i) { return GetPaneFitZoom(mode, i); });
}

void CKelvaneView::OnFitWidth()
{
    zoomEveryPane(*this, [this](int mode, int i) { return GetPaneFitWidthZoom(mode, i); });
}

void CKelvaneView::OnFitHeight()
{
    zoomEveryPane(*this, [this](int mode, int i) { return GetPaneFitHeightZoom(mode, i); });
}

void CKelvaneView::OnFilePrint()
{
    // The print hooks are optional; when one is not set, its command does nothing.
    if (m_pDocument && ViewPrinting().printDirect)
        ViewPrinting().printDirect(this, m_pDocument);
}

void CKelvaneView::OnFilePrintPreview()
{
    if (m_pDocument && ViewPrinting().printPreview)
        ViewPrinting().printPreview(this, m_pDocument);
}

bool CKelvaneView::OnPreparePrinting()
{
    // Printing is refused when no preparation hook is set.
    return ViewPrinting().preparePrinting ? ViewPrinting().preparePrinting(this) : false;
}

// Enabled only once a document with a loaded series exists.
void CKelvaneView::OnUpdateHasImage(fw::CmdUI& ui) { ui.Enable(m_pDocument && m_pDocument->HasSeries()); }

void CKelvaneView::OnUpdatePrint(fw::CmdUI& ui) { ui.Enable(m_pDocument && m_pDocument->GetActiveImage()); }
