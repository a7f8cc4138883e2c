// The panoramic and paraxial images of the current curve, the curve and paraxial line tools and the
// line commands of the main view. The geometry and the file format live in the volume layer; this
// file gathers the view's state, calls them and keeps the curve panes showing the result.
#include "dicom/dicom_file.h"
#include "framework/common_dialogs.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/resources.h"
#include "imaging/controls/user_options.h"
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"
#include "views/paraxial_properties_dialog.h"
#include "volume/curve_bitmap.h"
#include "volume/curve_commands.h"
#include "volume/line_file.h"
#include "volume/reslice_core.h"

#include <QSlider>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr int kCurveMenu = 133;
constexpr int kLineFileMenu = 134;
// Grab tolerances in image pixels.
constexpr int kPointTolerance = 3;
constexpr int kHandleTolerance = 5;

bool CurrentToolIs(int tool)
{
    const MCAppState* app = AppState();
    return app && app->m_nCurrentTool == tool;
}

bool Near(MCPoint a, MCPoint b, int tolerance)
{
    return std::llabs(int64_t(a.x) - b.x) <= tolerance && std::llabs(int64_t(a.y) - b.y) <= tolerance;
}

bool IsMonochrome1(CKelvaneDoc* doc)
{
    const CDicomFile* header = doc ? doc->GetActiveHeader() : nullptr;
    return header && header->IsMonochrome1();
}

void RegisterCurveResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fw::registerStrings({
        {ID_DELETE_SELECTED_POINT,
         QStringLiteral("Delete the selected point of the panoramic line\nDelete Point")},
        {ID_INSERT_POINT, QStringLiteral("Insert a panoramic point in the selected segment\nInsert Point")},
        {ID_CONTINUE_PANORAMIC,
         QStringLiteral("Continue the active panoramic line from its last point\nContinue Panoramic Line")},
        {ID_DUPLICATE_PANORAMIC,
         QStringLiteral("Insert a copy of the active panoramic line\nDublicate Panoramic Line")},
        {ID_DELETE_SEGMENT_PARAXIALS,
         QStringLiteral("Delete paraxials in the selected segment\nDelete Paraxials")},
        {ID_GENERATE_PARAXIALS,
         QStringLiteral("Generate paraxials in the selected segmend\nGenerate Paraxials")},
        {ID_SAVE_MPR_LINES, QStringLiteral("Save panoramic and paraxials lines in a file\nSave MPR Lines")},
        {ID_LOAD_MPR_LINES, QStringLiteral("Load panoramic and paraxials lines from a file\nLoad MPR Lines")},
    });
    auto item = [](int id, const char* text) { return fw::MenuItem{id, QString::fromUtf8(text), {}}; };
    if (!fw::findMenu(kCurveMenu))
        fw::registerMenu(
            kCurveMenu,
            {fw::MenuItem{0,
                          QStringLiteral("_POPUP_PANORAMIC_"),
                          {item(ID_DELETE_SELECTED_POINT, "&Delete Selected Point"),
                           item(ID_INSERT_POINT, "I&nsert Point In Selected Segment"),
                           item(ID_CONTINUE_PANORAMIC, "&Continue Panoramic Line"),
                           item(ID_DUPLICATE_PANORAMIC, "D&ublicate Panoramic Line"),
                           item(ID_DELETE_SEGMENT_PARAXIALS, "Delete &Paraxials In Selected Segment"),
                           item(ID_GENERATE_PARAXIALS, "&Generate Paraxials In Selected Segmend")}}});
    if (!fw::findMenu(kLineFileMenu))
        fw::registerMenu(kLineFileMenu, {fw::MenuItem{0,
                                                      QStringLiteral("_POPUP_CURVED_MPR_"),
                                                      {item(ID_SAVE_MPR_LINES, "&Save MPR Lines..."),
                                                       item(ID_LOAD_MPR_LINES, "&Load MPR Lines...")}}});
}

}  // namespace

// ---- what the curve code reads of the view ------------------------------------------------------

MCCurve* CKelvaneView::GetCurrentCurve() const
{
    return m_pDocument ? m_pDocument->m_Series.m_Curves.GetCurrent() : nullptr;
}

namespace {

// The view's private helpers over its members; a struct of statics keeps them out of the header.
struct CurveView {
    // Outside the main layout every pane shows a frame.
    static int ActivePane(const CKelvaneView& v) { return v.GetActivePaneRole(); }

    static MCViewPane* MainPane(const CKelvaneView& v, int pane)
    {
        const MCViewLayout* layout = v.m_Layouts.GetLayout(ViewModeMain);
        return layout ? layout->GetPane(pane) : nullptr;
    }

    // A client point mapped as at a press: the image pixel of the pane under it, clamped; the client
    // coordinates themselves over no pane's image.
    static MCPoint PressImagePoint(const CKelvaneView& v, QPoint point)
    {
        const int pane = v.HitTestPaneImage(point);
        if (pane > 0)
            v.ClientToImageClamped(pane - 1, point);
        return MCPoint(point);
    }

    // Curves and paraxial lines are drawn on the frame pane of the main and single-frame layouts;
    // the four-frames layout shows none. Their tools place and grab points only where they are
    // seen: in four frames a press only makes its cell active, and no invisible drawing starts that
    // would hold the other cells' presses.
    static bool ShowsCurves(const CKelvaneView& v) { return v.GetViewMode() != ViewModeFourFrames; }

    static bool OnAxialPane(const CKelvaneView& v, QPoint point)
    {
        return v.GetDocument() && ShowsCurves(v) && v.PaneFromPoint(point) == 0 && ActivePane(v) == 0;
    }

    // A press over the frame pane's image where curves are shown.
    static bool PressOnFramePane(const CKelvaneView& v, QPoint point)
    {
        return ShowsCurves(v) && ActivePane(v) == 0 && v.HitTestPaneImage(point) == 1;
    }

    // The pane takes the bitmap's size; its rectangles follow at its present zoom and, when asked,
    // it is zoomed to fit.
    static void RefitPane(CKelvaneView& v, int pane, const QImage& bitmap, bool fit)
    {
        MCViewPane* p = MainPane(v, pane);
        if (!p)
            return;
        p->m_nImageWidth = uint32_t(bitmap.width());
        p->m_nImageHeight = uint32_t(bitmap.height());
        p->FitImage(p->m_dZoomX, p->m_dZoomY);
        if (fit)
            v.SetPaneZoom(ViewModeMain, pane, v.GetPaneFitZoom(ViewModeMain, pane), true);
    }

    static void FreeParaxial(CKelvaneView& v)
    {
        v.m_pParaxialBitmap.reset();
        v.m_pParaxialImage.reset();
    }

    // The reslice of a line in the paraxial pane; no image without a line.
    static void ShowParaxialLine(CKelvaneView& v, MCLine* line, bool fit)
    {
        FreeParaxial(v);
        CKelvaneDoc* doc = v.GetDocument();
        if (!line || !doc)
            return;
        const MCCurve* curve = v.GetCurrentCurve();
        v.m_pParaxialImage =
            doc->m_Series.ResliceLine(line, curve ? curve->m_nOffsetX : 0, curve ? curve->m_nOffsetY : 0);
        if (!v.m_pParaxialImage)
            return;
        v.m_pParaxialBitmap =
            CreateCurveBitmap(v.m_pParaxialImage.get(), IsMonochrome1(doc), v.m_bUpsideDown);
        if (v.m_pParaxialBitmap)
            RefitPane(v, PaneParaxial, *v.m_pParaxialBitmap, fit);
    }

    // The panoramic image of a curve; the old one stays when no new one could be made. What did not
    // change since the last one (segments, columns of the picture) is not made again.
    static void ShowPanoramicCurve(CKelvaneView& v, MCCurve* curve, bool fit)
    {
        CKelvaneDoc* doc = v.GetDocument();
        if (!curve || !doc)
            return;
        // The image shown now lends its block to the next one: a long curve's image is not copied and
        // mapped afresh at every step. Only the curve being drawn grows step by step as its rubber
        // segment is drawn out, so only its block gets room to grow.
        const bool drawing = curve == &v.m_DrawCurve;
        std::unique_ptr<MCImage> image =
            doc->m_Series.ResliceCurve(curve, &v.m_PanoramicSlices, &v.m_pPanoramicImage, drawing);
        if (!image)
            return;
        v.m_pPanoramicBitmap.reset();
        v.m_pPanoramicImage = std::move(image);
        v.m_pPanoramicBitmap =
            v.m_PanoramicPicture.Make(v.m_pPanoramicImage.get(), IsMonochrome1(doc), v.m_bUpsideDown,
                                      v.m_PanoramicSlices.UnchangedColumns());
        if (v.m_pPanoramicBitmap)
            RefitPane(v, PanePanoramic, *v.m_pPanoramicBitmap, fit);
    }

    // The reslice of the curve's live paraxial, in the paraxial pane while its tool is current.
    static void ShowLiveParaxial(CKelvaneView& v, const MCCurve& curve, bool fit)
    {
        v.m_pLiveParaxialBitmap.reset();
        v.m_pLiveParaxialImage.reset();
        if (!curve.m_pLiveParaxial)
            return;
        CKelvaneDoc* doc = v.GetDocument();
        v.m_pLiveParaxialImage =
            doc->m_Series.ResliceLine(curve.m_pLiveParaxial.get(), curve.m_nOffsetX, curve.m_nOffsetY);
        if (v.m_pLiveParaxialImage)
            v.m_pLiveParaxialBitmap =
                CreateCurveBitmap(v.m_pLiveParaxialImage.get(), IsMonochrome1(doc), v.m_bUpsideDown);
        if (v.m_pLiveParaxialBitmap && CurrentToolIs(::ToolVerticalLiveParaxial))
            RefitPane(v, PaneParaxial, *v.m_pLiveParaxialBitmap, fit);
    }

    static void ShowCurrentParaxial(CKelvaneView& v, bool fit)
    {
        const MCCurve* curve = v.GetCurrentCurve();
        ShowParaxialLine(v, curve ? curve->m_Paraxials.GetCurrent() : nullptr, fit);
    }

    // Paints now when the view is on screen, else asks for a paint: the rubber lines follow the
    // pointer without waiting for the event loop.
    static void DrawNow(CKelvaneView& v)
    {
        if (v.isVisible())
            v.repaint();
        else
            v.InvalidateView();
    }

    // The first press of a live line: both ends at the pressed pixel of the axial image.
    static void StartLiveLine(CKelvaneView& v, uint8_t& flag, QPoint point)
    {
        flag = 1;
        v.m_nClicks = 1;
        v.m_ptLast = point;
        QPoint a = point;
        v.ClientToImageClamped(0, a);
        v.m_LiveLine.SetPoints(MCPoint(a), MCPoint(a));
    }

    // The pointer moved from the start S along its line until it lies in the active pane's drawn
    // image, then mapped into the axial image.
    static MCPoint ClipPointer(const CKelvaneView& v, QPoint start, QPoint current)
    {
        const MCViewLayout* layout = v.m_Layouts.GetLayout(v.m_nViewMode);
        const MCViewPane* pane = layout ? layout->GetPane(layout->m_nActivePane) : nullptr;
        double x = current.x();
        double y = current.y();
        if (pane) {
            const fw::Rect& d = pane->m_rcDest;
            const double sx = start.x();
            const double sy = start.y();
            // A start on the same row or column as the pointer leaves that step out: no slope to follow.
            if (current.x() != start.x()) {
                const double u = (current.y() - sy) / (current.x() - sx);
                if (x < d.left) {
                    x = d.left;
                    y = TruncToI32(u * (d.left - sx) + sy);
                }
                if (x > d.right) {
                    x = d.right;
                    y = TruncToI32(u * (d.right - sx) + sy);
                }
            }
            if (current.y() != start.y()) {
                const double w = (current.x() - sx) / (current.y() - sy);
                if (y < d.top) {
                    y = d.top;
                    x = TruncToI32(w * (d.top - sy) + sx);
                }
                if (y > d.bottom) {
                    y = d.bottom;
                    x = TruncToI32(w * (d.bottom - sy) + sx);
                }
            }
        }
        QPoint p(TruncToI32(x), TruncToI32(y));
        v.ClientToImageClamped(0, p);
        return MCPoint(p);
    }

    // While a curve is drawn: the rubber segment's paraxials follow Shift, and the paraxial pane shows
    // the drawn curve's current paraxial, or nothing. A line that went is not shown on.
    static void SegmentStep(CKelvaneView& v)
    {
        MCCurve& drawn = v.m_DrawCurve;
        const int before = drawn.m_Paraxials.GetCount();
        if (drawn.GetSegmentCount() > 0)
            drawn.DeleteSegmentParaxials(drawn.GetSegment(drawn.GetSegmentCount() - 1));
        MCImage* image = v.GetDocument() ? v.GetDocument()->GetActiveOrFirstImage() : nullptr;
        if (image && drawn.GetSegmentCount() > 0 && (fw::keyState() & Qt::ShiftModifier)) {
            drawn.GenerateParaxials(drawn.GetSegment(drawn.GetSegmentCount() - 1), int32_t(image->GetWidth()),
                                    int32_t(image->GetHeight()), v.m_nParaxialDistance,
                                    v.m_nParaxialLength / 2);
            if (MCLine* current = drawn.m_Paraxials.GetCurrent())
                ShowParaxialLine(v, current, true);
        } else if (drawn.m_Paraxials.GetCount() != before) {
            ShowParaxialLine(v, drawn.m_Paraxials.GetCurrent(), true);
        } else if (drawn.m_Paraxials.GetCount() == 0) {
            FreeParaxial(v);
        }
    }

    static void EndParaxialDrawing(CKelvaneView& v)
    {
        if (v.m_LiveLine.GetPathCount() > 0)
            v.AddParaxial(&v.m_LiveLine);
        v.m_LiveLine.Reset();
        v.m_bDrawParaxial = 0;
        v.m_nClicks = 0;
        // The line just added is the current paraxial; a line that was not added (no curve) leaves
        // the pane to the current paraxial too, or empty.
        ShowCurrentParaxial(v, true);
        v.InvalidateView();
    }

    // The curve being drawn is dropped; a curve Continue took out goes back.
    static void AbandonCurve(CKelvaneView& v)
    {
        v.m_DrawCurve.RemoveAllSegments();
        v.m_nClicks = 0;
        v.m_bDrawPanoramic = 0;
        v.RestoreContinuedCurve();
        v.RebuildCurveImages();
        v.InvalidateView();
    }

    // The image point a context-menu command works on: the stored right-click point.
    static MCPoint MenuImagePoint(const CKelvaneView& v) { return PressImagePoint(v, v.m_ptAnchor); }

    static CurveCommandState CommandState(const CKelvaneView& v)
    {
        CurveCommandState s;
        CKelvaneDoc* doc = v.GetDocument();
        s.hasDocument = doc != nullptr;
        s.hasImage = doc && doc->GetActiveOrFirstImage();
        s.activePane = ActivePane(v);
        s.panoramicLineTool = CurrentToolIs(::ToolPanoramicLine);
        s.drawingCurve = v.m_bDrawPanoramic != 0;
        s.segmentHasParaxials = v.m_bSegmentHasParaxials != 0;
        s.curves = doc ? &doc->m_Series.m_Curves : nullptr;
        return s;
    }

    static MCPoint FrameSize(const CKelvaneView& v)
    {
        MCImage* image = v.GetDocument() ? v.GetDocument()->GetActiveOrFirstImage() : nullptr;
        return image ? MCPoint(int32_t(image->GetWidth()), int32_t(image->GetHeight())) : MCPoint(0, 0);
    }
};

}  // namespace

// ---- images ---------------------------------------------------------------------------------------

void CKelvaneView::RebuildPanoramic()
{
    // A fresh start of the curve images (a series loaded, every curve deleted): a curve held back
    // by a drawing belongs to what went.
    m_pContinuedCurve.reset();
    m_nContinuedCurveIndex = -1;
    m_pPanoramicBitmap.reset();
    m_pPanoramicImage.reset();
    MCCurve* curve = GetCurrentCurve();
    if (curve) {
        m_pPanoramicImage = m_pDocument->m_Series.ResliceCurve(curve, &m_PanoramicSlices);
        if (m_pPanoramicImage)
            m_pPanoramicBitmap = m_PanoramicPicture.Make(m_pPanoramicImage.get(), IsMonochrome1(m_pDocument),
                                                         m_bUpsideDown, m_PanoramicSlices.UnchangedColumns());
    } else {
        m_PanoramicSlices.Clear();
        m_PanoramicPicture.Clear();
    }
    RebuildParaxial();
}

void CKelvaneView::RebuildParaxial()
{
    CurveView::FreeParaxial(*this);
    MCCurve* curve = GetCurrentCurve();
    MCLine* line = curve ? curve->m_Paraxials.GetCurrent() : nullptr;
    if (!line)
        return;
    m_pParaxialImage = m_pDocument->m_Series.ResliceLine(line, curve->m_nOffsetX, curve->m_nOffsetY);
    if (m_pParaxialImage)
        m_pParaxialBitmap =
            CreateCurveBitmap(m_pParaxialImage.get(), IsMonochrome1(m_pDocument), m_bUpsideDown);
}

void CKelvaneView::RebuildCurveImages()
{
    FreeCurveImages();
    MCCurve* curve = GetCurrentCurve();
    if (!curve) {
        m_PanoramicSlices.Clear();
        m_PanoramicPicture.Clear();
        return;
    }
    CurveView::ShowPanoramicCurve(*this, curve, true);
    MCLine* line = curve->m_Paraxials.GetCurrent();
    if (!line)
        return;
    if (!CurrentToolIs(::ToolVerticalLiveParaxial)) {
        CurveView::ShowParaxialLine(*this, line, true);
        return;
    }
    // The paraxial pane belongs to the live paraxial while its tool is current: its zoom stays, but
    // it takes the size of the picture it now paints, so its rectangles never outlast that picture.
    m_pParaxialImage = m_pDocument->m_Series.ResliceLine(line, curve->m_nOffsetX, curve->m_nOffsetY);
    if (m_pParaxialImage)
        m_pParaxialBitmap =
            CreateCurveBitmap(m_pParaxialImage.get(), IsMonochrome1(m_pDocument), m_bUpsideDown);
    if (m_pParaxialBitmap)
        CurveView::RefitPane(*this, PaneParaxial, *m_pParaxialBitmap, false);
}

void CKelvaneView::RebuildLiveParaxial()
{
    MCCurve* curve = GetCurrentCurve();
    if (!curve || curve->m_pLiveParaxial)
        return;
    const MCPoint size = CurveView::FrameSize(*this);
    curve->ResetLiveParaxial(size.x, size.y, m_nParaxialLength / 2);
    CurveView::ShowLiveParaxial(*this, *curve, true);
}

void CKelvaneView::TurnFrameOrder(const std::function<void(bool upsideDown)>& turn)
{
    // A line, curve or item being drawn was begun on the pictures of the old order, and the 3D
    // window reads the volume the document is about to remake.
    AbandonGesture();
    const bool had3D = m_Wnd3D && m_Wnd3D->IsCreated();
    if (had3D) {
        DestroyPane3D();
        // The new window's first picture waits for the new volume's upload and surface. Until it
        // comes the pane shows what it shows while a series opens, not the old order's picture left
        // on the screen.
        if (m_nViewMode == ViewModeMain)
            repaint(Pane3DArea());
    }
    turn(m_bUpsideDown != 0);
    // The pictures keep their sizes, so the panes keep their zoom and place.
    m_PanoramicSlices.Clear();
    m_PanoramicPicture.Clear();
    RebuildPanoramic();
    if (MCCurve* curve = GetCurrentCurve(); curve && curve->m_pLiveParaxial)
        CurveView::ShowLiveParaxial(*this, *curve, false);
    if (had3D)
        CreatePane3D();
    InvalidateView();
}

void CKelvaneView::FreeCurveImages()
{
    m_pParaxialBitmap.reset();
    m_pLiveParaxialBitmap.reset();
    m_pPanoramicBitmap.reset();
    m_pParaxialImage.reset();
    m_pLiveParaxialImage.reset();
    m_pPanoramicImage.reset();
}

int CKelvaneView::GetParaxialCount() const
{
    const MCCurve* curve = GetCurrentCurve();
    return curve ? curve->m_Paraxials.GetCount() : 0;
}

MCLine* CKelvaneView::GetParaxial(int index) const
{
    const MCCurve* curve = GetCurrentCurve();
    if (!curve || index < 0 || index >= curve->m_Paraxials.GetCount())
        return nullptr;
    return curve->m_Paraxials.GetAt(index);
}

int CKelvaneView::GetCurrentParaxialIndex() const
{
    const MCCurve* curve = GetCurrentCurve();
    return curve ? curve->m_Paraxials.GetCurrentIndex() : -1;
}

void CKelvaneView::AddParaxial(const MCLine* line)
{
    MCCurve* curve = GetCurrentCurve();
    if (!curve || !line)
        return;
    // A hand-drawn line belongs to the segment it crosses, so the segment operations find it.
    MCLine copy(*line);
    copy.m_nId = ParaxialSegmentId(*curve, *line);
    curve->m_Paraxials.AddCopy(&copy);
}

bool CKelvaneView::ClipLineToImage(MCPoint anchor, MCPoint& point) const
{
    MCImage* frame = m_pDocument ? m_pDocument->GetActiveOrFirstImage() : nullptr;
    return ClipPointToPaneImage(CurveView::ActivePane(*this), frame, m_pParaxialImage.get(),
                                m_pPanoramicImage.get(), anchor, point);
}

void CKelvaneView::DeleteCurrentCurve()
{
    if (!m_pDocument)
        return;
    MCCurveArray& curves = m_pDocument->m_Series.m_Curves;
    curves.RemoveAt(curves.GetCurrentIndex());
    if (CurrentToolIs(::ToolParaxialLine) && curves.GetCount() == 0)
        AppState()->SelectPanoramicLineTool();
    RebuildCurveImages();
    InvalidateView();
}

void CKelvaneView::DeleteCurrentParaxial()
{
    MCCurve* curve = GetCurrentCurve();
    if (!curve)
        return;
    curve->m_Paraxials.RemoveAt(curve->m_Paraxials.GetCurrentIndex());
    if (curve->m_Paraxials.GetCurrent())
        CurveView::ShowCurrentParaxial(*this, true);
    else
        CurveView::FreeParaxial(*this);
    InvalidateView();
}

void CKelvaneView::RestoreContinuedCurve()
{
    if (m_pContinuedCurve && m_pDocument) {
        HeldCurve held;
        held.index = m_nContinuedCurveIndex;
        held.curve = std::move(m_pContinuedCurve);
        RestoreHeldCurve(m_pDocument->m_Series.m_Curves, held);
    }
    m_pContinuedCurve.reset();
    m_nContinuedCurveIndex = -1;
}

// ---- hit tests ------------------------------------------------------------------------------------

bool CKelvaneView::IsCurvePointAt(QPoint point) const
{
    if (!CurveView::OnAxialPane(*this, point))
        return false;
    const MCCurve* curve = GetCurrentCurve();
    CurvePointHit hit;
    return curve && FindSelectedCurvePoint(*curve, CurveView::PressImagePoint(*this, point), hit);
}

bool CKelvaneView::IsParaxialEndAt(QPoint point) const
{
    if (!CurveView::OnAxialPane(*this, point))
        return false;
    const MCCurve* curve = GetCurrentCurve();
    if (!curve)
        return false;
    const MCPoint q = CurveView::PressImagePoint(*this, point);
    for (int i = 0; i < curve->m_Paraxials.GetCount(); ++i) {
        const MCLine* line = curve->m_Paraxials.GetAt(i);
        if (Near(line->GetStart(), q, kPointTolerance) || Near(line->GetEnd(), q, kPointTolerance))
            return true;
    }
    return false;
}

bool CKelvaneView::IsLiveParaxialHandleAt(QPoint point) const
{
    if (!CurveView::OnAxialPane(*this, point))
        return false;
    const MCCurve* curve = GetCurrentCurve();
    const MCLine* live = curve ? curve->m_pLiveParaxial.get() : nullptr;
    if (!live || live->GetPathCount() == 0)
        return false;
    const MCPoint handle = live->GetPath()[live->GetPathCount() / 2];
    return Near(handle, CurveView::PressImagePoint(*this, point), kHandleTolerance);
}

// ---- tools ----------------------------------------------------------------------------------------

bool CKelvaneView::ToolPanoramicLine(int phase, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolPanoramicLine))
        return false;
    if (phase == 0) {
        if (!CurveView::PressOnFramePane(*this, point))
            return m_bDrawPanoramic != 0;
        QPoint a = point;
        ClientToImageClamped(0, a);
        m_ptLast = point;
        if (m_nClicks == 0) {
            // A drawing that starts afresh owes nothing to a curve Continue took out earlier.
            RestoreContinuedCurve();
            m_bDrawPanoramic = 1;
            m_DrawCurve.Start(MCPoint(a), MCPoint(a));
            m_nClicks = 1;
        } else {
            m_DrawCurve.AddPoint(MCPoint(a));
            CurveView::SegmentStep(*this);
            InvalidateView();
            ++m_nClicks;
        }
        return true;
    }
    if (!m_bDrawPanoramic)
        return false;
    if (phase != 1 || CurveView::ActivePane(*this) != 0 || m_DrawCurve.GetSegmentCount() == 0)
        return true;
    if (m_DrawCurve.GetSegment(0)->m_nKind != MCLine::Straight)
        return true;
    const MCPoint end = CurveView::ClipPointer(*this, m_ptLast, point);
    MCLine* last = m_DrawCurve.GetSegment(m_DrawCurve.GetSegmentCount() - 1);
    last->SetPoints(last->GetStart(), end);
    CurveView::SegmentStep(*this);
    CurveView::ShowPanoramicCurve(*this, &m_DrawCurve, true);
    CurveView::DrawNow(*this);
    return true;
}

bool CKelvaneView::ToolParaxialLine(int phase, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolParaxialLine))
        return false;
    if (phase == 0) {
        if (!CurveView::PressOnFramePane(*this, point))
            return m_bDrawParaxial != 0;
        if (m_nClicks == 0) {
            CurveView::StartLiveLine(*this, m_bDrawParaxial, point);
        } else if (m_bDrawParaxial) {
            CurveView::EndParaxialDrawing(*this);
        }
        return true;
    }
    if (!m_bDrawParaxial)
        return false;
    if (phase == 1) {
        QPoint s = m_ptLast;
        ClientToImageClamped(0, s);
        m_LiveLine.SetPoints(MCPoint(s), CurveView::ClipPointer(*this, m_ptLast, point));
        CurveView::ShowParaxialLine(*this, &m_LiveLine, true);
        CurveView::DrawNow(*this);
    }
    return true;
}

bool CKelvaneView::FinishParaxialLine(int, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolParaxialLine) || !m_bDrawParaxial)
        return false;
    if (HitTestPaneImage(point) != 0)
        CurveView::EndParaxialDrawing(*this);
    return true;
}

bool CKelvaneView::ToolVerticalLiveParaxial(int phase, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolVerticalLiveParaxial) || CurveView::ActivePane(*this) != 0)
        return false;
    MCCurve* curve = GetCurrentCurve();
    if (!curve || !curve->m_pLiveParaxial)
        return false;
    if (phase == 0) {
        if (HitTestPaneImage(point) != 0 && IsLiveParaxialHandleAt(point))
            m_bDragLiveParaxial = 1;
    } else if (phase == 1 && m_bDragLiveParaxial) {
        QPoint q = point;
        ClientToImage(0, q);
        const MCPoint size = CurveView::FrameSize(*this);
        MCPoint pixel;
        curve->MoveLiveParaxial(pixel, MCPoint(q), size.x, size.y, m_nParaxialLength / 2);
        // The live picture made when the curve was finished no longer matches: the pane shows the
        // reslice of the moved line.
        m_pLiveParaxialBitmap.reset();
        m_pLiveParaxialImage.reset();
        if (curve->m_pLiveParaxial)
            CurveView::ShowParaxialLine(*this, curve->m_pLiveParaxial.get(), true);
        InvalidateView();
    } else if (phase == 2) {
        m_bDragLiveParaxial = 0;
    }
    // The chain goes on after this tool whatever it did.
    return false;
}

bool CKelvaneView::ToolAngularLiveParaxial(int phase, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolAngularLiveParaxial))
        return false;
    if (phase == 0) {
        if (!CurveView::PressOnFramePane(*this, point))
            return m_bAngularParaxial != 0;
        if (m_nClicks == 0) {
            CurveView::StartLiveLine(*this, m_bAngularParaxial, point);
        }
        return true;
    }
    if (phase != 1 || !m_bAngularParaxial)
        return false;
    QPoint s = m_ptLast;
    ClientToImageClamped(0, s);
    const MCPoint end = CurveView::ClipPointer(*this, m_ptLast, point);
    m_LiveLine.SetPoints(MCPoint(s), end);
    CurveView::FreeParaxial(*this);
    MCCurve* curve = GetCurrentCurve();
    if (curve) {
        const MCPoint size = CurveView::FrameSize(*this);
        curve->SetAngularLiveParaxial(MCPoint(s), end, size.x, size.y);
    }
    if (curve && curve->m_pAngularLiveParaxial) {
        CurveView::ShowParaxialLine(*this, curve->m_pAngularLiveParaxial.get(), true);
        CurveView::DrawNow(*this);
    } else {
        InvalidateView();
    }
    return true;
}

bool CKelvaneView::ToolEditCurvePoint(int phase, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolEditLines))
        return false;
    if (phase == 0) {
        if (CurveView::ActivePane(*this) != 0 || !IsCurvePointAt(point))
            return false;
        MCCurve* curve = GetCurrentCurve();
        CurvePointHit hit;
        if (!FindSelectedCurvePoint(*curve, CurveView::PressImagePoint(*this, point), hit))
            return false;
        m_nGrabbedPoint = hit.which;
        m_pEditLine = curve->GetSegment(hit.segment);
        m_bMoveCurvePoint = 1;
        m_pEditCurve = curve;
        InvalidateView();
        return true;
    }
    if (phase != 1 || !m_bMoveCurvePoint || !m_pEditCurve || !m_pEditLine)
        return false;
    QPoint n = point;
    ClientToImage(CurveView::ActivePane(*this), n);
    MCPoint target(n);
    const MCPoint fixed = m_nGrabbedPoint == 0 ? m_pEditLine->GetEnd() : m_pEditLine->GetStart();
    const MCPoint grabbed = m_nGrabbedPoint == 0 ? m_pEditLine->GetStart() : m_pEditLine->GetEnd();
    ClipLineToImage(fixed, target);
    // A pointer that stays on the point edits nothing; once the point moves, the panoramic image
    // changes its geometry and its annotations no longer match it: they go.
    if (target == grabbed)
        return true;
    m_pEditCurve->m_Annotations.FreeAll();
    m_pEditCurve->MovePoint(m_pEditLine, m_nGrabbedPoint, target);
    CurveView::ShowPanoramicCurve(*this, m_pEditCurve, false);
    CurveView::ShowCurrentParaxial(*this, false);
    CurveView::DrawNow(*this);
    return true;
}

bool CKelvaneView::ToolEditParaxialEnd(int phase, QPoint point)
{
    if (!m_pDocument || !CurrentToolIs(::ToolEditLines))
        return false;
    if (phase == 0) {
        if (CurveView::ActivePane(*this) != 0 || !IsParaxialEndAt(point))
            return false;
        MCCurve* curve = GetCurrentCurve();
        const MCPoint q = CurveView::PressImagePoint(*this, point);
        for (int i = 0; i < curve->m_Paraxials.GetCount(); ++i) {
            MCLine* line = curve->m_Paraxials.GetAt(i);
            const int which = Near(line->GetStart(), q, kPointTolerance) ? 0
                              : Near(line->GetEnd(), q, kPointTolerance) ? 1
                                                                         : -1;
            if (which < 0)
                continue;
            m_nGrabbedPoint = which;
            m_pEditLine = line;
            m_bMoveParaxialEnd = 1;
            return true;
        }
        return false;
    }
    if (phase != 1 || !m_bMoveParaxialEnd || !m_pEditLine)
        return false;
    QPoint n = point;
    ClientToImage(CurveView::ActivePane(*this), n);
    MCPoint target(n);
    const MCPoint fixed = m_nGrabbedPoint == 0 ? m_pEditLine->GetEnd() : m_pEditLine->GetStart();
    ClipLineToImage(fixed, target);
    if (m_nGrabbedPoint == 0)
        m_pEditLine->SetPoints(target, m_pEditLine->GetEnd());
    else
        m_pEditLine->SetPoints(m_pEditLine->GetStart(), target);
    CurveView::ShowParaxialLine(*this, m_pEditLine, false);
    CurveView::DrawNow(*this);
    return true;
}

bool CKelvaneView::OnCurveRightClick(int, QPoint point)
{
    if (!m_pDocument)
        return false;
    const bool axialActive = CurveView::ActivePane(*this) == 0;
    // The right press finishes the curve being drawn.
    if (CurrentToolIs(::ToolPanoramicLine) && axialActive && m_bDrawPanoramic && m_nClicks >= 1) {
        const bool added = FinishDrawnCurve(m_pDocument->m_Series.m_Curves, m_DrawCurve);
        m_DrawCurve.RemoveAllSegments();
        m_bDrawPanoramic = 0;
        m_nClicks = 0;
        // A continued curve lives on as the copy just added; one that could not be added goes back
        // as it was rather than being lost.
        if (added) {
            m_pContinuedCurve.reset();
            m_nContinuedCurveIndex = -1;
        } else {
            RestoreContinuedCurve();
        }
        // The panes showed the drawing; they show the curve now current, also when it gives no
        // image (a curve of one point), and its current paraxial.
        RebuildCurveImages();
        RebuildLiveParaxial();
        InvalidateView();
        // Only a copy that memory did not suffice for is refused.
        if (!added)
            fw::messageBox(NotEnoughMemoryMessage(), fw::Icon::Error);
        return true;
    }
    if (!(CurrentToolIs(::ToolPanoramicLine) || CurrentToolIs(::ToolEditLines)) || !axialActive ||
        m_bDrawPanoramic || !IsCurvePointAt(point))
        return false;
    m_pEditLine = nullptr;
    MCCurve* curve = GetCurrentCurve();
    if (!curve)
        return false;
    m_ptAnchor = point;
    CurvePointHit hit;
    if (!FindSelectedCurvePoint(*curve, CurveView::PressImagePoint(*this, point), hit))
        return false;
    m_nGrabbedPoint = hit.which;
    m_pEditLine = curve->GetSegment(hit.segment);
    m_pEditCurve = curve;
    m_bSegmentHasParaxials = curve->FindSegmentParaxial(m_pEditLine);
    InvalidateView();
    RegisterCurveResources();
    fw::trackPopup(kCurveMenu, mapToGlobal(point), window(), 0);
    m_nGrabbedPoint = -1;
    m_pEditCurve = nullptr;
    m_pEditLine = nullptr;
    InvalidateView();
    return true;
}

bool CKelvaneView::CancelCurveDrawing()
{
    if (m_bDrawPanoramic) {
        CurveView::AbandonCurve(*this);
        return true;
    }
    if (m_bDrawParaxial || m_bAngularParaxial) {
        m_LiveLine.Reset();
        m_bDrawParaxial = 0;
        m_bAngularParaxial = 0;
        m_nClicks = 0;
        CurveView::ShowCurrentParaxial(*this, true);
        InvalidateView();
        return true;
    }
    return false;
}

void CKelvaneView::ShowCurrentParaxial(bool fit) { CurveView::ShowCurrentParaxial(*this, fit); }

bool CKelvaneView::UndoCurvePoint()
{
    if (!m_bDrawPanoramic)
        return false;
    m_DrawCurve.RemoveLastSegment();
    if (m_DrawCurve.GetSegmentCount() > 0)
        ToolPanoramicLine(1, CursorClientPoint());
    else
        CurveView::AbandonCurve(*this);
    return true;
}

// ---- commands -------------------------------------------------------------------------------------

void CKelvaneView::OnSaveLineFile()
{
    MCImage* frame = m_pDocument ? m_pDocument->GetActiveOrFirstImage() : nullptr;
    // The file records the frame size its circles are clamped to: without a frame there is none.
    if (!frame || (!GetCurrentCurve() && !m_pContinuedCurve))
        return;
    // A curve being continued is out of the series until its drawing ends; the file keeps it as it
    // was, in its place, with every other curve.
    const MCCurveArray& series = m_pDocument->m_Series.m_Curves;
    std::vector<const MCCurve*> curves;
    for (int c = 0; c < series.GetCount(); ++c)
        curves.push_back(series.GetAt(c));
    if (m_pContinuedCurve)
        curves.insert(curves.begin() + std::clamp<int>(m_nContinuedCurveIndex, 0, int(curves.size())),
                      m_pContinuedCurve.get());
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Save;
    choice.fileName = DefaultLineFileName(m_pDocument->GetTitle());
    choice.filter = LineFileFilter();
    choice.defaultExt = LineFileExtension();
    const QStringList paths = fw::chooseFiles(window(), choice);
    if (paths.isEmpty())
        return;
    const LineFileStatus status = SaveLineFile(paths.front(), std::span<const MCCurve* const>(curves),
                                               int32_t(frame->GetWidth()), int32_t(frame->GetHeight()));
    if (status != LineFileStatus::Ok)
        fw::messageBox(window(), LineFileMessage(status), fw::Icon::Error);
}

void CKelvaneView::OnLoadLineFile()
{
    if (!m_pDocument)
        return;
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Open;
    choice.filter = LineFileFilter();
    choice.defaultExt = LineFileExtension();
    const QStringList paths = fw::chooseFiles(window(), choice);
    if (paths.isEmpty())
        return;
    const LineFileStatus status = LoadLineFile(paths.front(), m_pDocument->m_Series.m_Curves);
    if (status != LineFileStatus::Ok)
        fw::messageBox(window(), LineFileMessage(status), fw::Icon::Error);
    if (LineFileChangedCurves(status)) {
        RebuildCurveImages();
        InvalidateView();
    }
}

void CKelvaneView::OnParaxialProperties()
{
    if (!m_pDocument)
        return;
    double row = 0;
    double column = 0;
    bool known = false;
    const MCDicomSeries& series = m_pDocument->m_Series;
    if (series.IsLoaded()) {
        const CDicomHeader* header = series.m_pMergedHeader.get();
        if (!header)
            header = series.GetCurrentFile();
        if (header)
            known = header->GetPixelSpacing(row, column);
    }
    MCDlgParaxialProperties dialog(window());
    dialog.m_dSpacing = MCDlgParaxialProperties::SpacingOrOne(row);
    dialog.m_dSpacing2 = MCDlgParaxialProperties::SpacingOrOne(column);
    dialog.m_bSpacingKnown = known;
    dialog.m_nMaxDistance = dialog.m_nMaxLength =
        MCDlgParaxialProperties::MaximumFor(m_pDocument->GetActiveOrFirstImage());
    if (dialog.DoModal() != fw::IdOk || !AppUserOptions)
        return;
    m_nParaxialDistance = AppUserOptions->m_nParaxialDistance;
    m_nParaxialLength = AppUserOptions->m_nParaxialLength;
}

void CKelvaneView::MapCurveCommands()
{
    RegisterCurveResources();
    auto update = [this](int id) {
        return [this, id](fw::CmdUI& ui) {
            // A drawing that was cut short by a tool change gives back the curve it continued.
            if (m_pContinuedCurve && !m_bDrawPanoramic) {
                RestoreContinuedCurve();
                RebuildCurveImages();
                InvalidateView();
            }
            ui.Enable(IsCurveCommandEnabled(id, CurveView::CommandState(*this)));
        };
    };
    auto curveOf = [this]() -> MCCurve* { return GetCurrentCurve(); };

    mapCommand(
        ID_DELETE_SELECTED_POINT,
        [this, curveOf] {
            switch (DeleteSelectedPoint(curveOf(), CurveView::MenuImagePoint(*this))) {
            case DeletePointAction::DeleteCurve: DeleteCurrentCurve(); break;
            case DeletePointAction::PointDeleted:
                RebuildCurveImages();
                InvalidateView();
                break;
            case DeletePointAction::Nothing: break;
            }
        },
        update(ID_DELETE_SELECTED_POINT));
    mapCommand(
        ID_INSERT_POINT,
        [this, curveOf] {
            if (InsertSelectedPoint(curveOf(), CurveView::MenuImagePoint(*this))) {
                RebuildCurveImages();
                InvalidateView();
            }
        },
        update(ID_INSERT_POINT));
    mapCommand(
        ID_CONTINUE_PANORAMIC,
        [this] {
            if (!m_pDocument || CurveView::ActivePane(*this) != 0 || !GetCurrentCurve())
                return;
            RestoreContinuedCurve();
            HeldCurve held;
            MCPoint last;
            bool outOfMemory = false;
            if (!StartContinuedCurve(m_pDocument->m_Series.m_Curves, m_DrawCurve, held, last, &outOfMemory)) {
                // The curve stays as it is; the user learns why nothing follows the pointer.
                if (outOfMemory)
                    fw::messageBox(NotEnoughMemoryMessage(), fw::Icon::Error);
                return;
            }
            m_pContinuedCurve = std::move(held.curve);
            m_nContinuedCurveIndex = held.index;
            m_bDrawPanoramic = 1;
            m_nClicks = 1;
            // The rubber segment starts at the curve's end, so the pointer is clipped from there.
            int x = last.x;
            int y = last.y;
            ImageToClient(0, x, y);
            m_ptLast = QPoint(x, y);
            // The curve panes show the curve being drawn, not the one now current: its panoramic from
            // the move below, its current paraxial now. Nothing of the other curve is resliced.
            FreeCurveImages();
            CurveView::ShowParaxialLine(*this, m_DrawCurve.m_Paraxials.GetCurrent(), true);
            InvalidateView();
            ToolPanoramicLine(1, CursorClientPoint());
        },
        update(ID_CONTINUE_PANORAMIC));
    mapCommand(
        ID_DUPLICATE_PANORAMIC,
        [this, curveOf] {
            MCCurve* curve = curveOf();
            if (!curve)
                return;
            const MCCurve copy(*curve);
            m_pDocument->m_Series.m_Curves.AddCopy(&copy);
            RebuildCurveImages();
            InvalidateView();
        },
        update(ID_DUPLICATE_PANORAMIC));
    mapCommand(
        ID_DELETE_SEGMENT_PARAXIALS,
        [this, curveOf] {
            if (DeleteSelectedSegmentParaxials(curveOf(), CurveView::MenuImagePoint(*this))) {
                RebuildCurveImages();
                InvalidateView();
            }
        },
        update(ID_DELETE_SEGMENT_PARAXIALS));
    mapCommand(
        ID_GENERATE_PARAXIALS,
        [this, curveOf] {
            const MCPoint size = CurveView::FrameSize(*this);
            if (size.x <= 0 || size.y <= 0)
                return;
            if (GenerateSelectedSegmentParaxials(curveOf(), CurveView::MenuImagePoint(*this), size.x, size.y,
                                                 m_nParaxialDistance, m_nParaxialLength)) {
                CurveView::ShowCurrentParaxial(*this, true);
                InvalidateView();
            }
        },
        update(ID_GENERATE_PARAXIALS));
    mapCommand(
        ID_SAVE_MPR_LINES, [this] { OnSaveLineFile(); },
        [this, update](fw::CmdUI& ui) {
            update(ID_SAVE_MPR_LINES)(ui);
            // The curve being continued is saved too, also when it is the only one.
            if (m_pContinuedCurve && m_bDrawPanoramic)
                ui.Enable(true);
        });
    mapCommand(
        ID_LOAD_MPR_LINES, [this] { OnLoadLineFile(); }, [this](fw::CmdUI& ui) { OnUpdateHasImage(ui); });

    mapCommand(
        ID_PANORAMIC_DELETE, [this] { DeleteCurrentCurve(); }, update(ID_PANORAMIC_DELETE));
    mapCommand(
        ID_PANORAMIC_DELETE_ALL,
        [this] {
            if (!m_pDocument)
                return;
            m_pDocument->m_Series.m_Curves.RemoveAll();
            RebuildPanoramic();
            InvalidateView();
            if (CurrentToolIs(::ToolParaxialLine))
                AppState()->SelectPanoramicLineTool();
        },
        update(ID_PANORAMIC_DELETE_ALL));
    const std::pair<int, CurveStep> curveSteps[] = {{ID_PANORAMIC_FIRST, CurveStep::First},
                                                    {ID_PANORAMIC_PREVIOUS, CurveStep::Previous},
                                                    {ID_PANORAMIC_NEXT, CurveStep::Next},
                                                    {ID_PANORAMIC_LAST, CurveStep::Last}};
    for (const auto& entry : curveSteps) {
        const int id = entry.first;
        const CurveStep step = entry.second;
        mapCommand(
            id,
            [this, step] {
                if (!m_pDocument)
                    return;
                MCCurveArray& curves = m_pDocument->m_Series.m_Curves;
                curves.SetCurrentIndex(StepCurrentIndex(step, curves.GetCurrentIndex(), curves.GetCount()));
                RebuildCurveImages();
                InvalidateView();
            },
            update(id));
    }
    mapCommand(
        ID_PARAXIAL_DELETE, [this] { DeleteCurrentParaxial(); }, update(ID_PARAXIAL_DELETE));
    mapCommand(
        ID_PARAXIAL_DELETE_ALL,
        [this, curveOf] {
            MCCurve* curve = curveOf();
            if (!curve)
                return;
            curve->m_Paraxials.RemoveAll();
            RebuildParaxial();
            InvalidateView();
        },
        update(ID_PARAXIAL_DELETE_ALL));
    const std::pair<int, CurveStep> paraxialSteps[] = {{ID_PARAXIAL_FIRST, CurveStep::First},
                                                       {ID_PARAXIAL_PREVIOUS, CurveStep::Previous},
                                                       {ID_PARAXIAL_NEXT, CurveStep::Next},
                                                       {ID_PARAXIAL_LAST, CurveStep::Last}};
    for (const auto& entry : paraxialSteps) {
        const int id = entry.first;
        const CurveStep step = entry.second;
        mapCommand(
            id,
            [this, step, curveOf] {
                MCCurve* curve = curveOf();
                if (!curve)
                    return;
                MCLineArray& lines = curve->m_Paraxials;
                lines.SetCurrentIndex(StepCurrentIndex(step, lines.GetCurrentIndex(), lines.GetCount()));
                CurveView::ShowCurrentParaxial(*this, true);
                InvalidateView();
            },
            update(id));
    }
    mapCommand(
        ID_PARAXIAL_PROPERTIES, [this] { OnParaxialProperties(); }, update(ID_PARAXIAL_PROPERTIES));
}
