// The overlays drawn over the panes: annotations, measurements, curves, paraxial lines, the MPR cross
// lines and the zoom window's rubber band. Everything is drawn in client pixels; label heights and
// arrow heads follow the pane's zoom, line widths and the squares do not. Every pen, brush and font
// lives for one element only.
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"

#include <QSlider>
#include "views/pane_geometry.h"
#include "volume/annotation_list.h"
#include "volume/overlay_drawing.h"

#include "framework/numeric.h"
#include "imaging/image_buffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using fw::rnd;

// The colours of the curve, line and cross overlays.
constexpr fw::ColorRef kMagenta = fw::rgb(255, 64, 255);
constexpr fw::ColorRef kCyan = fw::rgb(64, 255, 255);
constexpr fw::ColorRef kLightYellow = fw::rgb(255, 255, 64);
constexpr fw::ColorRef kYellow = fw::rgb(255, 255, 0);
constexpr fw::ColorRef kOrange = fw::rgb(255, 128, 0);
constexpr fw::ColorRef kRed = fw::rgb(255, 0, 0);
constexpr fw::ColorRef kAzure = fw::rgb(0, 128, 255);
constexpr fw::ColorRef kWhite = fw::rgb(255, 255, 255);
constexpr fw::ColorRef kBlack = fw::rgb(0, 0, 0);
constexpr fw::ColorRef kSagittalGreen = fw::rgb(0, 208, 0);
constexpr fw::ColorRef kCoronalTeal = fw::rgb(0, 208, 208);

fw::Pen SolidPen(fw::ColorRef c, int width = 1) { return fw::Pen{fw::Pen::Solid, width, c}; }

// The one-pixel outline from (x - h, y - h) to (x + h, y + h), right and bottom exclusive.
void Square(fw::DC& dc, QPoint p, int h, fw::ColorRef c)
{
    dc.FrameRect(fw::Rect(p.x() - h, p.y() - h, p.x() + h, p.y() + h), fw::Brush::solid(c));
}

void Segment(fw::DC& dc, QPoint a, QPoint b)
{
    dc.MoveTo(a);
    dc.LineTo(b);
}

fw::ColorRef ItemColor(const MCAnnotation& item) { return ColorRefFromColorBytes(item.m_Color); }

// The item's label font at the pane's zoom: character height trunc(label size x zoom).
fw::LogFont LabelFont(const MCAnnotation& item, double zoom, int escapement)
{
    fw::LogFont lf;
    lf.height = -int(std::trunc(item.m_nLabelSize * zoom));
    lf.width = 0;
    lf.escapement = lf.orientation = escapement;
    if (item.m_pFont) {
        lf.weight = item.m_pFont->weight;
        lf.italic = item.m_pFont->italic != 0;
        lf.underline = item.m_pFont->underline != 0;
        lf.faceName = item.m_pFont->faceName;
    }
    return lf;
}

double LabelAngle(const MCAnnotation& item) { return item.m_pFont ? item.m_pFont->angle : 0.0; }

int CurrentTool()
{
    const MCAppState* app = AppState();
    return app ? app->m_nCurrentTool : 0;
}

MCCurve* CurrentCurve(const CKelvaneDoc* doc) { return doc ? doc->m_Series.m_Curves.GetCurrent() : nullptr; }

bool AllUnset(const MCLine& l) { return l.m_x0 == -1 && l.m_y0 == -1 && l.m_x1 == -1 && l.m_y1 == -1; }

// The families: item type and the toggle that shows it.
bool FamilyShown(int type)
{
    const MCAppState* app = AppState();
    if (!app)
        return true;
    return (type == MCAnnotation::Text || type == MCAnnotation::Arrow) ? app->m_bShowTextsAndArrows != 0
                                                                       : app->m_bShowMeasurements != 0;
}

}  // namespace

// ---- annotation families ----

namespace {

// The list one pane shows and whether it is a frame's. Panes 1 and 2 of the main layout show the
// current paraxial's and the current curve's lists, and none while a line or a curve is drawn; the
// paraxial pane shows none either while a live line or a dragged paraxial end has it show another
// line, whose anatomy the current paraxial's measurements do not belong to.
struct PaneList {
    bool draw = false;  // false: nothing at all goes into the pane
    bool frameList = false;
    const MCAnnotationList* list = nullptr;
};

PaneList ListOfPane(const CKelvaneView& view, CKelvaneDoc& doc, int imageIndex, int pane)
{
    PaneList r;
    if (view.GetViewMode() != ViewModeMain || pane == PaneAxial) {
        r.draw = r.frameList = true;
        if (imageIndex >= 0)
            if (const MCSeriesFrame* f = doc.m_Series.GetDisplayFrame(imageIndex))
                r.list = &f->m_Annotations;
        return r;
    }
    if (pane != PaneParaxial && pane != PanePanoramic)
        return r;
    if (view.m_bDrawParaxial || view.m_bDrawPanoramic)
        return r;
    if (pane == PaneParaxial &&
        (view.m_bAngularParaxial || view.m_bDragLiveParaxial || view.m_bMoveParaxialEnd))
        return r;
    const MCCurve* curve = CurrentCurve(&doc);
    if (!curve)
        return r;
    if (pane == PanePanoramic) {
        r.list = &curve->m_Annotations;
    } else {
        const MCLine* line = view.GetParaxial(view.GetCurrentParaxialIndex());
        if (line)
            r.list = &line->m_Annotations;
    }
    r.draw = r.list != nullptr;
    return r;
}

}  // namespace

// The per-source loop shared by the four families.
static void DrawFamily(CKelvaneView& view, fw::DC& dc, int imageIndex, int pane, int type,
                       void (CKelvaneView::*drawOne)(fw::DC&, int, MCAnnotation*))
{
    CKelvaneDoc* doc = view.GetDocument();
    if (!doc || !FamilyShown(type))
        return;
    dc.SetBkMode(fw::Transparent);
    const PaneList src = ListOfPane(view, *doc, imageIndex, pane);
    if (src.draw) {
        auto wanted = [&](const MCAnnotation* item) {
            return item && item->m_nType == type && (type != MCAnnotation::Text || item->m_strText);
        };
        const MCViewLayout* layout = view.GetLayout(view.GetViewMode());
        const bool active = layout && layout->m_nActivePane == pane;
        if (active && (type != MCAnnotation::Text || !src.frameList) && wanted(view.m_pToolItem))
            (view.*drawOne)(dc, pane, view.m_pToolItem);
        if (src.list)
            for (const auto& item : src.list->GetItems())
                if (wanted(item.get()))
                    (view.*drawOne)(dc, pane, item.get());
    }
    dc.SetBkMode(fw::Opaque);
}

void CKelvaneView::DrawTextAnnotations(fw::DC& dc, int imageIndex, int pane)
{
    DrawFamily(*this, dc, imageIndex, pane, MCAnnotation::Text, &CKelvaneView::DrawTextAnnotation);
}

void CKelvaneView::DrawArrows(fw::DC& dc, int imageIndex, int pane)
{
    DrawFamily(*this, dc, imageIndex, pane, MCAnnotation::Arrow, &CKelvaneView::DrawArrow);
}

void CKelvaneView::DrawDistances(fw::DC& dc, int imageIndex, int pane)
{
    DrawFamily(*this, dc, imageIndex, pane, MCAnnotation::Distance, &CKelvaneView::DrawDistance);
}

void CKelvaneView::DrawAngles(fw::DC& dc, int imageIndex, int pane)
{
    DrawFamily(*this, dc, imageIndex, pane, MCAnnotation::Angle, &CKelvaneView::DrawAngle);
}

// All sources: the current frame in pane 0, the paraxial and panoramic lists in panes 1 and 2. Outside
// the main layout every pane shows a frame, so each pane gets its own frame's list there.
static void DrawAllFamily(CKelvaneView& view, fw::DC& dc, void (CKelvaneView::*loop)(fw::DC&, int, int))
{
    CKelvaneDoc* doc = view.GetDocument();
    if (!doc)
        return;
    doc->ValidateCurrentFrame();
    const int current = int(doc->m_Series.m_nCurrentFrame);
    const int mode = view.GetViewMode();
    if (mode == ViewModeMain) {
        (view.*loop)(dc, current, 0);
        (view.*loop)(dc, -1, 1);
        (view.*loop)(dc, -1, 2);
        return;
    }
    const MCViewLayout* layout = view.GetLayout(mode);
    if (!layout)
        return;
    if (mode == ViewModeSingleFrame) {
        (view.*loop)(dc, current, 0);
        return;
    }
    for (int i = 0; i < layout->GetPaneCount(); ++i) {
        const int d = layout->m_nFirstFrame + i;
        if (d < doc->GetFrameCount())
            (view.*loop)(dc, d, i);
    }
}

void CKelvaneView::DrawAllTextAnnotations(fw::DC& dc)
{
    DrawAllFamily(*this, dc, &CKelvaneView::DrawTextAnnotations);
}
void CKelvaneView::DrawAllArrows(fw::DC& dc) { DrawAllFamily(*this, dc, &CKelvaneView::DrawArrows); }
void CKelvaneView::DrawAllDistances(fw::DC& dc) { DrawAllFamily(*this, dc, &CKelvaneView::DrawDistances); }
void CKelvaneView::DrawAllAngles(fw::DC& dc) { DrawAllFamily(*this, dc, &CKelvaneView::DrawAngles); }

namespace {

// Image point to client point of a pane of the current layout.
QPoint ToClient(const CKelvaneView& view, int pane, MCPoint p)
{
    int x = p.x, y = p.y;
    view.ImageToClient(pane, x, y);
    return {x, y};
}

MCPoint Plus(MCPoint p, MCPoint offset) { return {p.x + offset.x, p.y + offset.y}; }

const MCViewPane* PaneOf(const CKelvaneView& view, int pane)
{
    return view.GetPane(view.GetViewMode(), pane);
}

MCPoint M(QPoint p) { return {p.x(), p.y()}; }

}  // namespace

void CKelvaneView::DrawTextAnnotation(fw::DC& dc, int pane, MCAnnotation* item)
{
    const MCViewPane* p = PaneOf(*this, pane);
    if (!p || !item || !item->m_strText)
        return;
    fw::SavedDC keep(dc);
    const double z = p->GetMinZoom();
    const QPoint at = ToClient(*this, pane, item->m_ptOffset);
    fw::Rect r(at.x(), at.y(), at.x() + int(std::trunc(item->m_rcText.right * z)),
               at.y() + int(std::trunc(item->m_rcText.bottom * z)));
    dc.SelectFont(LabelFont(*item, z, rnd(LabelAngle(*item))));
    dc.SetTextColor(ItemColor(*item));
    const int tool = CurrentTool();
    if (item->m_bSelected && (tool == ToolId::ToolAnnotationText || tool == ToolId::ToolAnnotationArrow)) {
        const int mid = r.left + (r.right - r.left) / 2;
        for (const QPoint q : {QPoint(r.left, r.top), QPoint(mid, r.top), QPoint(r.right, r.top),
                               QPoint(r.left, r.bottom), QPoint(mid, r.bottom), QPoint(r.right, r.bottom)})
            Square(dc, q, 2, kYellow);
    }
    // The text is what was typed: an ampersand is a character, not a mnemonic mark.
    dc.DrawText(*item->m_strText, r, fw::DT_LEFT | fw::DT_TOP | fw::DT_NOPREFIX);
}

void CKelvaneView::DrawArrow(fw::DC& dc, int pane, MCAnnotation* item)
{
    const MCViewPane* p = PaneOf(*this, pane);
    if (!p || !item)
        return;
    fw::SavedDC keep(dc);
    const fw::ColorRef c = ItemColor(*item);
    const QPoint a = ToClient(*this, pane, Plus(item->GetPoint(0), item->m_ptOffset));
    const QPoint b = ToClient(*this, pane, Plus(item->GetPoint(1), item->m_ptOffset));
    dc.SelectPen(SolidPen(c, 4));
    Segment(dc, a, b);

    int len = rnd(14 * p->GetMinZoom());
    if (len % 2 == 0)
        ++len;
    const double theta = SegmentAngle(M(a), M(b)) * kPi / 180.0;
    const double s = std::sin(theta), co = std::cos(theta);
    const QPoint base(rnd(a.x() + len * co), rnd(a.y() - len * s));
    const double w = len / 2.0 + 1;
    dc.SelectPen(SolidPen(c));
    dc.SelectBrush(fw::Brush::solid(c));
    dc.Polygon({a, QPoint(rnd(base.x() - w * s), rnd(base.y() - w * co)),
                QPoint(rnd(base.x() + w * s), rnd(base.y() + w * co))});
    if (item->m_bSelected && CurrentTool() == ToolId::ToolAnnotationArrow) {
        Square(dc, a, 4, kYellow);
        Square(dc, b, 4, kYellow);
    }
}

MCPixelSpacing CKelvaneView::MeasureSpacing(int pane) const
{
    if (!m_pDocument)
        return MCPixelSpacing::FromHeader(nullptr);
    // The panoramic and paraxial panes show reslices: their heights are the stack's.
    if (GetViewMode() == ViewModeMain && (pane == PaneParaxial || pane == PanePanoramic))
        return m_pDocument->GetResliceSpacing();
    double row = 1.0, column = 1.0;
    const bool known = m_pDocument->GetPixelSpacing(&row, &column);
    return MCPixelSpacing::FromRowColumn(row, column, known);
}

void CKelvaneView::DrawDistance(fw::DC& dc, int pane, MCAnnotation* item)
{
    const MCViewPane* p = PaneOf(*this, pane);
    if (!p || !item || !m_pDocument)
        return;
    fw::SavedDC keep(dc);
    const fw::ColorRef c = ItemColor(*item);
    const QPoint a = ToClient(*this, pane, Plus(item->GetPoint(0), item->m_ptOffset));
    const QPoint b = ToClient(*this, pane, Plus(item->GetPoint(1), item->m_ptOffset));
    Square(dc, a, 3, c);
    Square(dc, b, 3, c);

    const double t = SegmentAngle(M(a), M(b));
    const double theta = t * kPi / 180.0;
    const double s = std::sin(theta), co = std::cos(theta);
    dc.SelectFont(LabelFont(*item, p->GetMinZoom(), 10 * rnd(LabelAngle(*item))));
    // From the image points: the move offset cancels out of the length.
    const QString label = DistanceLabel(MeasureSpacing(pane), item->GetPoint(0), item->GetPoint(1));
    const int n = int(PointDistance(M(a), M(b)));
    const QSize extent = dc.GetTextExtent(label);
    const int w = extent.width(), h = extent.height();
    dc.SetTextColor(c);
    dc.SelectPen(SolidPen(c, item->m_nLineWidth));

    const bool forward = t >= -90.0 && t <= 90.0;
    const double halfH = h / 2.0;
    QPoint origin;
    if (n > w + 4) {
        const int g = (n - w) / 2;
        const QPoint g1(rnd(a.x() + g * co), rnd(a.y() - g * s));
        const QPoint g2(rnd(b.x() - g * co), rnd(b.y() + g * s));
        Segment(dc, a, g1);
        Segment(dc, g2, b);
        // In the gap, centred across the line, read from the end that keeps the text upright.
        origin = forward ? QPoint(g1.x() - rnd(halfH * s), g1.y() - rnd(halfH * co))
                         : QPoint(g2.x() + rnd(halfH * s), g2.y() + rnd(halfH * co));
    } else {
        Segment(dc, a, b);
        // Half a text height beside the line, centred on its middle; hd < 0 for a label longer than
        // the line.
        const double hd = (n - w) / 2.0;
        if (forward) {
            const QPoint q(rnd(a.x() + hd * co), rnd(a.y() - hd * s));
            origin = QPoint(q.x() + rnd(halfH * s), q.y() + rnd(halfH * co));
        } else {
            const QPoint q(rnd(b.x() - hd * co), rnd(b.y() + hd * s));
            origin = QPoint(q.x() - rnd(halfH * s), q.y() - rnd(halfH * co));
        }
    }
    dc.TextOut(origin.x(), origin.y(), label);
    if (item->m_bSelected && CurrentTool() == ToolId::ToolMeasureDistance) {
        Square(dc, a, 4, kYellow);
        Square(dc, b, 4, kYellow);
    }
}

void CKelvaneView::DrawAngle(fw::DC& dc, int pane, MCAnnotation* item)
{
    const MCViewPane* p = PaneOf(*this, pane);
    if (!p || !item)
        return;
    fw::SavedDC keep(dc);
    const fw::ColorRef c = ItemColor(*item);
    const QPoint v = ToClient(*this, pane, item->GetPoint(0));
    const QPoint a = ToClient(*this, pane, item->GetPoint(1));
    const QPoint b = ToClient(*this, pane, item->GetPoint(2));
    Square(dc, a, 3, c);
    Square(dc, b, 3, c);
    dc.SelectPen(SolidPen(c, item->m_nLineWidth));
    Segment(dc, v, a);
    Segment(dc, v, b);

    double a1 = SegmentAngle(M(v), M(a)), a2 = SegmentAngle(M(v), M(b));
    auto radial = [&](double deg) {
        const double r = deg * kPi / 180.0;
        return QPoint(rnd(v.x() + 30 * std::cos(r)), rnd(v.y() - 30 * std::sin(r)));
    };
    const QPoint r1 = radial(a1), r2 = radial(a2);
    if (r1 != r2) {
        if (a1 < 0)
            a1 += 360.0;
        if (a2 < 0)
            a2 += 360.0;
        // Counter-clockwise over the smaller angle between the legs.
        bool fromR1;
        if (a1 < 180.0)
            fromR1 = a2 - a1 >= 0.0 && a2 - a1 <= 180.0;
        else
            fromR1 = !(a1 - a2 >= 0.0 && a1 - a2 <= 180.0);
        dc.Arc(fw::Rect(v.x() - 30, v.y() - 30, v.x() + 30, v.y() + 30), fromR1 ? r1 : r2, fromR1 ? r2 : r1);
    }
    dc.SelectFont(LabelFont(*item, p->GetMinZoom(), rnd(LabelAngle(*item))));
    dc.SetTextColor(c);
    if (item->m_strText) {
        const QPoint at = ToClient(*this, pane, item->m_ptOffset);
        dc.TextOut(at.x(), at.y(), *item->m_strText);
    }
    if (item->m_bSelected && CurrentTool() == ToolId::ToolMeasureAngle) {
        Square(dc, v, 4, kYellow);
        Square(dc, a, 4, kYellow);
        Square(dc, b, 4, kYellow);
    }
}

// ---- curves, paraxial lines, crossing, MPR cross lines ----

namespace {

bool CurvesShown()
{
    const MCAppState* app = AppState();
    return (!app || app->m_bShowCurves) && CurrentTool() != ToolId::ToolOrthoMpr;
}

void PathPolyline(fw::DC& dc, const CKelvaneView& view, int pane, const MCLine& line)
{
    std::vector<QPoint> pts;
    pts.reserve(line.GetPathCount());
    for (const MCPoint& q : line.Path())
        pts.push_back(ToClient(view, pane, q));
    dc.Polyline(pts);
}

// A live or drawn line: squares of 3 in orange at both ends, the line, yellow squares of 4 on top.
void MarkedLine(fw::DC& dc, const CKelvaneView& view, const MCLine& line)
{
    const QPoint a = ToClient(view, 0, line.GetStart());
    const QPoint b = ToClient(view, 0, line.GetEnd());
    Square(dc, a, 3, kOrange);
    Square(dc, b, 3, kOrange);
    dc.SelectPen(SolidPen(kOrange));
    Segment(dc, a, b);
    Square(dc, a, 4, kYellow);
    Square(dc, b, 4, kYellow);
}

}  // namespace

void CKelvaneView::DrawPanoramicCurves(fw::DC& dc)
{
    if (!m_pDocument || !CurvesShown())
        return;
    fw::SavedDC keep(dc);
    if (m_bDrawPanoramic) {
        const int n = m_DrawCurve.GetSegmentCount();
        for (int k = 0; k < n; ++k) {
            const MCLine* seg = m_DrawCurve.GetSegment(k);
            if (!seg)
                continue;
            const QPoint s = ToClient(*this, 0, seg->GetStart());
            const QPoint e = ToClient(*this, 0, seg->GetEnd());
            const bool straight = seg->m_nKind == MCLine::Straight;
            const bool last = k == n - 1;
            if (k == 0)
                Square(dc, s, 3, kMagenta);
            if (k >= 1 && last && straight)
                Square(dc, e, 3, kMagenta);
            dc.SelectPen(SolidPen(kMagenta));
            if (!straight) {
                PathPolyline(dc, *this, 0, *seg);
            } else {
                Segment(dc, s, e);
                Square(dc, e, 3, kMagenta);
            }
            if (k == 0)
                Square(dc, s, 4, kYellow);
            if (last && straight)
                Square(dc, e, 4, kYellow);
        }
    }
    const MCCurveArray& curves = m_pDocument->m_Series.m_Curves;
    for (int ci = 0; ci < curves.GetCount(); ++ci) {
        const MCCurve* curve = curves.GetAt(ci);
        if (!curve)
            continue;
        const bool current = !m_bDrawPanoramic && ci == curves.GetCurrentIndex();
        const int n = curve->GetSegmentCount();
        for (int k = 0; k < n; ++k) {
            const MCLine* seg = curve->GetSegment(k);
            if (!seg)
                continue;
            const bool straight = seg->m_nKind == MCLine::Straight;
            const bool last = k == n - 1;
            fw::ColorRef c = kMagenta;
            if (current) {
                if (seg == m_pEditLine)
                    c = kCyan;
                if (!straight)
                    c = kLightYellow;
            }
            const QPoint s = ToClient(*this, 0, seg->GetStart());
            const QPoint e = ToClient(*this, 0, seg->GetEnd());
            if (k == 0)
                Square(dc, s, 3, c);
            if (last && straight)
                Square(dc, e, 3, c);
            dc.SelectPen(SolidPen(c));
            if (k == 0)
                dc.MoveTo(s);
            if (!straight) {
                PathPolyline(dc, *this, 0, *seg);
            } else {
                // A later segment goes on from where the one before it ended.
                dc.LineTo(e);
                if (current)
                    Square(dc, e, 3, c);
            }
            if (current && k == 0)
                Square(dc, s, 4, kYellow);
            if (current && last && straight)
                Square(dc, e, 4, kYellow);
        }
    }
}

void CKelvaneView::DrawParaxialLines(fw::DC& dc)
{
    if (!m_pDocument || !CurvesShown())
        return;
    fw::SavedDC keep(dc);
    const MCCurve* curve = CurrentCurve(m_pDocument);
    const int tool = CurrentTool();
    if (m_bDrawParaxial) {
        if (!AllUnset(m_LiveLine))
            MarkedLine(dc, *this, m_LiveLine);
        return;
    }
    if (m_bDrawPanoramic) {
        dc.SelectPen(SolidPen(kOrange));
        for (int i = 0; i < m_DrawCurve.m_Paraxials.GetCount(); ++i) {
            const MCLine* l = m_DrawCurve.m_Paraxials.GetAt(i);
            if (l && !AllUnset(*l))
                Segment(dc, ToClient(*this, 0, l->GetStart()), ToClient(*this, 0, l->GetEnd()));
        }
        return;
    }
    if (tool == ToolId::ToolVerticalLiveParaxial) {
        if (curve && curve->m_pLiveParaxial)
            MarkedLine(dc, *this, *curve->m_pLiveParaxial);
        return;
    }
    if (tool == ToolId::ToolAngularLiveParaxial) {
        if (!AllUnset(m_LiveLine)) {
            // The line the pointer drags inverts what lies under it; its squares are plain fills.
            dc.SetROP2(fw::R2_NOT);
            const QPoint a = ToClient(*this, 0, m_LiveLine.GetStart());
            const QPoint b = ToClient(*this, 0, m_LiveLine.GetEnd());
            Square(dc, a, 3, kWhite);
            Square(dc, a, 4, kWhite);
            dc.SelectPen(SolidPen(kWhite));
            Segment(dc, a, b);
            dc.SetROP2(fw::R2_COPYPEN);
        }
        if (curve && curve->m_pAngularLiveParaxial && !AllUnset(*curve->m_pAngularLiveParaxial))
            MarkedLine(dc, *this, *curve->m_pAngularLiveParaxial);
        return;
    }
    const int count = GetParaxialCount();
    const int currentIndex = GetCurrentParaxialIndex();
    for (int i = 0; i < count; ++i) {
        const MCLine* l = GetParaxial(i);
        if (!l || l->GetPathCount() == 0)
            continue;
        const QPoint a = ToClient(*this, 0, l->GetStart());
        const QPoint b = ToClient(*this, 0, l->GetEnd());
        Square(dc, a, 3, kRed);
        Square(dc, b, 3, kAzure);
        dc.SelectPen(SolidPen(i == currentIndex ? kYellow : kOrange));
        Segment(dc, a, b);
    }
}

void CKelvaneView::DrawCurveCrossing(fw::DC& dc, int pane)
{
    if (!m_pDocument || (pane != 0 && pane != 2))
        return;
    // While a curve is drawn the panoramic pane shows that curve's picture, which the current curve's
    // crossing does not belong to.
    if (pane == 2 && m_bDrawPanoramic)
        return;
    const MCCurve* curve = CurrentCurve(m_pDocument);
    if (!curve)
        return;
    const int tool = CurrentTool();
    const MCLine* line = nullptr;
    if (tool == ToolId::ToolVerticalLiveParaxial)
        line = curve->m_pLiveParaxial.get();
    else if (tool == ToolId::ToolAngularLiveParaxial)
        line = curve->m_pAngularLiveParaxial.get();
    else if (m_bDrawParaxial && tool == ToolId::ToolParaxialLine)
        line = &m_LiveLine;
    else
        line = curve->m_Paraxials.GetCurrent();
    if (!line)
        return;
    MCPoint pixel;
    const int32_t x = curve->FindCrossing(*line, pixel);
    if (x == -1)
        return;
    fw::SavedDC keep(dc);
    if (pane == 0) {
        const QPoint c = ToClient(*this, 0, pixel);
        dc.SelectPen(SolidPen(kOrange));
        dc.SelectBrush(fw::Brush::solid(kMagenta));
        dc.Rectangle(fw::Rect(c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3));
        return;
    }
    if (!m_pPanoramicImage || curve->GetPixelCount() == 0)
        return;
    const int h = int(m_pPanoramicImage->GetHeight());
    dc.SelectPen(SolidPen(kOrange));
    Segment(dc, ToClient(*this, 2, {x, 0}), ToClient(*this, 2, {x, h - 1}));
}

namespace {

QPoint ClampTo(const fw::Rect& d, QPoint p)
{
    return {std::min(d.right, std::max(d.left, p.x())), std::min(d.bottom, std::max(d.top, p.y()))};
}

double AngleRad(QPoint a, QPoint b) { return LineAngleDeg(a.x(), a.y(), b.x(), b.y()) * kPi / 180.0; }

// The cross line on a reslice pane, its gap around the cursor.
void ResliceCrossLine(fw::DC& dc, const fw::Rect& d, QPoint p0, QPoint p1, QPoint c, fw::ColorRef colour)
{
    Square(dc, p0, 2, colour);
    Square(dc, p1, 2, colour);
    Square(dc, c, 2, colour);
    const double t = AngleRad(p0, p1);
    const QPoint q1 = ClampTo(d, QPoint(rnd(c.x() - 10 * std::cos(t)), rnd(c.y() + 10 * std::sin(t))));
    const QPoint q2 = ClampTo(d, QPoint(rnd(c.x() + 10 * std::cos(t)), rnd(c.y() - 10 * std::sin(t))));
    dc.SelectPen(SolidPen(colour));
    Segment(dc, p0, q1);
    Segment(dc, q2, p1);
}

}  // namespace

void CKelvaneView::DrawOrthoMprLines(fw::DC& dc, int pane)
{
    if (!m_pDocument || CurrentTool() != ToolId::ToolOrthoMpr)
        return;
    const MCViewPane* paneRec = PaneOf(*this, pane);
    if (!paneRec)
        return;
    fw::SavedDC keep(dc);
    MCDicomSeries& series = m_pDocument->m_Series;
    const MCLineArray& lines = series.m_CrossLines;
    const fw::Rect& d = paneRec->m_rcDest;
    if (pane == 0) {
        const QPoint c = ToClient(*this, 0, {series.m_Cursor[0], series.m_Cursor[1]});
        for (int j = 0; j < 2 && j < lines.GetCount(); ++j) {
            const MCLine* l = lines.GetAt(j);
            if (!l || l->GetPathCount() == 0)
                continue;
            // Each axial line traces the section cut along it, in that section's colour.
            const fw::ColorRef colour = j == kSagittalReslice ? kSagittalGreen : kCoronalTeal;
            const QPoint p0 = ToClient(*this, 0, l->GetStart());
            const QPoint p1 = ToClient(*this, 0, l->GetEnd());
            Square(dc, p0, 2, colour);
            Square(dc, p1, 2, colour);
            const double ta = AngleRad(p0, c);
            const double tb = AngleRad(c, p1);
            const QPoint q1 =
                ClampTo(d, QPoint(rnd(c.x() - 10 * std::cos(ta)), rnd(c.y() + 10 * std::sin(ta))));
            const QPoint q2 =
                ClampTo(d, QPoint(rnd(c.x() + 10 * std::cos(tb)), rnd(c.y() - 10 * std::sin(tb))));
            dc.SelectPen(SolidPen(colour));
            Segment(dc, p0, q1);
            Segment(dc, q2, p1);
        }
        return;
    }
    if (pane != PaneSagittal && pane != PaneCoronal)
        return;
    // A reslice pane shows where the other section cuts it (the second line on its image), in the
    // other section's colour.
    const bool sagittal = pane == PaneSagittal;
    const int reslice = ResliceOfPane(pane);
    const int lineIndex = 3 + 2 * reslice;
    if (lines.GetCount() <= lineIndex)
        return;
    const MCLine* l = lines.GetAt(lineIndex);
    MCSeriesFrame* frame = series.m_pResliceFrames[reslice].get();
    if (!l || l->GetPathCount() == 0 || !frame || !frame->GetImage())
        return;
    const MCPoint cursor{series.m_Cursor[2 + 2 * reslice], series.m_Cursor[3 + 2 * reslice]};
    // While a drag shows the quick reslice stretched to the full reslice's size, the points are
    // mapped through a copy of the pane fitted for that size; the layout itself stays as painted.
    MCViewPane mapped = *paneRec;
    const MCLine* sizeLine = lines.GetCount() > reslice ? lines.GetAt(reslice) : nullptr;
    const bool dragging = m_bWindowLevel || m_bCrossDragAxial || m_bCrossDragSagittal || m_bCrossDragCoronal;
    if (dragging && sizeLine && sizeLine->m_nResliceWidth != 0 && sizeLine->m_nResliceHeight != 0) {
        mapped.m_nImageWidth = uint32_t(sizeLine->m_nResliceWidth);
        mapped.m_nImageHeight = uint32_t(sizeLine->m_nResliceHeight);
        const double z = mapped.GetMinZoom();
        mapped.m_dZoomX = mapped.m_dZoomY = z;
        mapped.FitImage(z, z);
    }
    auto toClient = [&](MCPoint p) {
        int x = p.x, y = p.y;
        ::ImageToClient(mapped, x, y);
        return QPoint(x, y);
    };
    ResliceCrossLine(dc, d, toClient(l->GetStart()), toClient(l->GetEnd()), toClient(cursor),
                     sagittal ? kCoronalTeal : kSagittalGreen);
}

// ---- the zoom window's rubber band ----

namespace {

// Colour of the band pixel at position d along its run: dashes of five, white then black, each
// followed by a one-pixel gap, moving one pixel per phase. -1: left untouched.
int BandColour(int64_t d, int phase)
{
    const int64_t r = (((d - phase - 1) % 12) + 12) % 12;
    if (r <= 4)
        return 1;
    if (r >= 6 && r <= 10)
        return 0;
    return -1;
}

// One edge, pixel by pixel from (x, y) in steps (sx, sy), `count` pixels, positions from d0; runs
// of one colour are filled at once.
void BandEdge(fw::DC& dc, int x, int y, int sx, int sy, int count, int64_t d0, int phase)
{
    int i = 0;
    while (i < count) {
        const int c = BandColour(d0 + i, phase);
        int j = i + 1;
        while (j < count && BandColour(d0 + j, phase) == c)
            ++j;
        if (c >= 0) {
            const int x0 = x + sx * i, y0 = y + sy * i;
            const int x1 = x + sx * (j - 1), y1 = y + sy * (j - 1);
            dc.FillSolidRect(fw::Rect(x0, y0, x1 + 1, y1 + 1), c ? kWhite : kBlack);
        }
        i = j;
    }
}

void DrawBand(fw::DC& dc, const fw::Rect& band, int phase)
{
    const int w = band.right - band.left, h = band.bottom - band.top;
    if (w <= 0 || h <= 0)
        return;
    // Run 1: the top edge, then down the right edge; run 2: down the left edge, then along the
    // bottom. Each run stops one short of its end, like every line the DC draws, so the bottom-right
    // corner pixel stays untouched.
    BandEdge(dc, band.left, band.top, 1, 0, w - 1, 0, phase);
    BandEdge(dc, band.right - 1, band.top, 0, 1, h - 1, w, phase);
    BandEdge(dc, band.left, band.top, 0, 1, h - 1, 0, phase);
    BandEdge(dc, band.left, band.bottom - 1, 1, 0, w - 1, h, phase);
}

}  // namespace

void CKelvaneView::DrawRubberBand(fw::DC& dc) { DrawBand(dc, m_rcBand, int(m_nBandPhase % 12)); }
