// Annotation and measurement tools of the main view and the annotation popup commands.
//
// The tools work on the annotation list of the active pane: the current frame's, the current
// paraxial's or the current curve's panoramic list. Outside the main layout every pane shows frames,
// so there every pane works on the current frame's list.
#include "views/kelvane_view.h"

#include "framework/common_dialogs.h"
#include "framework/dc.h"
#include "framework/format.h"
#include "framework/message_box.h"
#include "framework/numeric.h"
#include "framework/resources.h"
#include "imaging/image_buffer.h"
#include "imaging/controls/color_dialog.h"
#include "views/add_annotation_dialog.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "volume/annotation.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"
#include "volume/line_geometry.h"
#include "volume/series_frame.h"

#include <QFontMetrics>
#include <QSlider>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// A point counts as grabbed when it lies within this many image pixels on both axes, which is a 7
// by 7 square around it: with q at (10,10), a point at (13,7) is grabbed and one at (14,10) is
// not.
constexpr int kGrabTolerance = 3;  // image pixels in x and in y
// PlaceAngleLabel puts a point this far out along the first arm and uses it as the smallest reach
// of the arms that decide the label's quadrant.
constexpr int kAngleArm = 30;      // arm length that places an angle label
// The label box is moved this many pixels off the vertex on both axes, so it does not cover the
// vertex.
constexpr int kAngleLabelGap = 3;  // between an angle label and its vertex

// ActivePaneKind returns the pane id itself for the three image panes, so these values have to
// equal PaneAxial, PaneParaxial and PanePanoramic in that order.
enum PaneKind : int { KindFrame = 0, KindParaxial = 1, KindPanoramic = 2, KindNone = -1 };

// False when there is no app state, so every tool handler below declines the event in that case.
bool CurrentToolIs(int tool)
{
    const MCAppState* app = AppState();
    return app && app->m_nCurrentTool == tool;
}

// Gives 0 when there is no app state.
int CurrentTool()
{
    const MCAppState* app = AppState();
    return app ? app->m_nCurrentTool : 0;
}

// Which list the active pane works on. The single-frame and four-frames layouts show frames in
// every pane.
int ActivePaneKind(const CKelvaneView& view)
{
    // Outside the main layout the pane index is not consulted at all.
    if (view.GetViewMode() != ViewModeMain)
        return KindFrame;
    const int pane = view.GetActivePane();
    // Any pane other than the three image panes gives KindNone, and GetActiveAnnotationList then
    // returns null.
    return pane == PaneAxial || pane == PaneParaxial || pane == PanePanoramic ? pane : KindNone;
}

// Null both for a missing document and for a series with no current curve.
MCCurve* CurrentCurve(const CKelvaneDoc* doc) { return doc ? doc->m_Series.m_Curves.GetCurrent() : nullptr; }

// May be null when the current paraxial index names no paraxial.
MCLine* CurrentParaxial(const CKelvaneView& view) { return view.GetParaxial(view.GetCurrentParaxialIndex()); }

// The paraxial pane needs a current paraxial and the panoramic pane a current curve; the other panes
// let the tools go on (they find no image and no list there).
bool PaneHasSource(const CKelvaneView& view)
{
    switch (ActivePaneKind(view)) {
    case KindParaxial: return CurrentParaxial(view) != nullptr;
    case KindPanoramic: return CurrentCurve(view.GetDocument()) != nullptr;
    default: return true;
    }
}

// The image point of a press: clamped into the image of the pane under the point, the client point
// itself when no image is under it.
QPoint PressImagePoint(const CKelvaneView& view, QPoint client)
{
    // HitTestPaneImage numbers the panes from 1 and returns 0 for no image, hence the pane - 1
    // passed to the clamped conversion.
    QPoint p = client;
    const int pane = view.HitTestPaneImage(client);
    if (pane > 0)
        view.ClientToImageClamped(pane - 1, p);
    return p;
}

// The image point of a drag step, in the active pane, not clamped.
QPoint DragImagePoint(const CKelvaneView& view, QPoint client)
{
    // The point may fall outside the image; the drag handlers pass it through ClipLineToImage
    // before using it.
    QPoint p = client;
    view.ClientToImage(view.GetActivePane(), p);
    return p;
}

// Works in 64 bits, so adding an item's offset to a point coordinate cannot overflow an int before
// the comparison.
bool NearPoint(MCPoint q, int64_t x, int64_t y)
{
    return std::llabs(int64_t(q.x) - x) <= kGrabTolerance && std::llabs(int64_t(q.y) - y) <= kGrabTolerance;
}

// Index of the first point of the item within the grab tolerance of q, the move offset added when
// asked; -1 when none.
int GrabbedPointIndex(const MCAnnotation& item, MCPoint q, bool withOffset)
{
    // IsArrowEndAt and IsDistanceEndAt ask for the offset, IsAnglePointAt does not, so angle
    // points are compared as they are stored.
    const int64_t ox = withOffset ? item.m_ptOffset.x : 0;
    const int64_t oy = withOffset ? item.m_ptOffset.y : 0;
    // The lowest index wins when two points are both within the tolerance, for example both ends
    // of a very short distance.
    for (int i = 0; i < item.GetPointCount(); ++i) {
        const MCPoint p = item.GetPoint(i);
        if (NearPoint(q, p.x + ox, p.y + oy))
            return i;
    }
    return -1;
}

// Without app state the item is left exactly as it was, colour included. The font record is
// created when missing, the face name is cut one character short of kFaceNameChars, and bold maps
// to weight 800, plain to 400.
void ApplyMeasurementStyle(MCAnnotation& item, fw::ColorRef colour)
{
    const MCAppState* app = AppState();
    if (!app)
        return;
    if (!item.m_pFont)
        item.m_pFont = std::make_unique<MCAnnotationFont>();
    item.m_pFont->faceName = app->GetMeasFontName().left(MCAnnotationFont::kFaceNameChars - 1);
    item.m_nLabelSize = app->m_nMeasFontHeight;
    item.m_Color = ColorBytesFromColorRef(colour);
    item.m_pFont->weight = app->m_bMeasBold ? 800 : 400;
    item.m_pFont->italic = app->m_bMeasItalic ? 1 : 0;
    item.m_pFont->underline = app->m_bMeasUnderline ? 1 : 0;
}

int VerticalDpi(const QWidget* w)
{
    // Falls back to 96 when there is no widget or the widget reports a non-positive DPI.
    const int dpi = w ? w->logicalDpiY() : 0;
    return dpi > 0 ? dpi : 96;
}

// The height of a chosen font in device units, negative as a character height; 0 for a font
// without a size.
int DeviceHeight(const QFont& font, int dpi)
{
    // A pixel size wins over a point size. A 12 point font at 96 dpi gives -lround(12 * 96 / 72) =
    // -16.
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    if (font.pointSizeF() > 0.0)
        return -int(std::lround(font.pointSizeF() * dpi / 72.0));
    return 0;
}

void RegisterAnnotationMenus()
{
    // The function-local static runs the lambda only once, so ShowAnnotationMenu and
    // MapAnnotationCommands can both call this freely; later calls register nothing.
    static const bool once = [] {
        using Item = fw::MenuItem;
        using V = CKelvaneView;
        const Item sep = Item::separator();
        fw::registerMenu(V::kMenuAnnotation,
                         {{0,
                           QStringLiteral("_POPUP_ANNOTATION_"),
                           {{V::kCmdEditAnnotation, QStringLiteral("&Edit..."), {}},
                            {V::kCmdDeleteAnnotation, QStringLiteral("&Delete"), {}},
                            sep,
                            {V::kCmdAddAnnotationToAll, QStringLiteral("&Add to all frames"), {}}}}});
        fw::registerMenu(V::kMenuArrow,
                         {{0,
                           QStringLiteral("_POPUP_ARROW_"),
                           {{V::kCmdArrowColor, QStringLiteral("&Color..."), {}},
                            sep,
                            {V::kCmdDeleteArrow, QStringLiteral("&Delete"), {}},
                            sep,
                            {V::kCmdAddArrowToAll, QStringLiteral("&Add to all frames"), {}}}}});
        fw::registerMenu(V::kMenuMeasurements,
                         {{0,
                           QStringLiteral("_POPUP_MEASUREMENTS_"),
                           {{V::kCmdMeasurementFont, QStringLiteral("&Font..."), {}},
                            {V::kCmdMeasurementColor, QStringLiteral("&Color..."), {}},
                            sep,
                            {V::kCmdDeleteMeasurement, QStringLiteral("&Delete"), {}},
                            sep,
                            {V::kCmdAddMeasurementToAll, QStringLiteral("&Add to all frames"), {}}}}});
        return true;
    }();
    (void)once;
}

}  // namespace

// ---- the active list and the queries on it -----------------------------------------------------

MCAnnotationList* CKelvaneView::GetActiveAnnotationList() const
{
    // Null when there is no document, when the pane's frame, paraxial or curve is missing, or when
    // the active pane is none of the image panes.
    CKelvaneDoc* doc = GetDocument();
    if (!doc)
        return nullptr;
    switch (ActivePaneKind(*this)) {
    case KindFrame: {
        MCSeriesFrame* frame = doc->GetActiveFrameRecord();
        return frame ? &frame->m_Annotations : nullptr;
    }
    case KindParaxial: {
        MCLine* line = CurrentParaxial(*this);
        return line ? &line->m_Annotations : nullptr;
    }
    case KindPanoramic: {
        MCCurve* curve = CurrentCurve(doc);
        return curve ? &curve->m_Annotations : nullptr;
    }
    default: return nullptr;
    }
}

namespace {

// False when there is no active list; otherwise it compares the type that ItemTypeAt reports at
// the image point.
bool TypeAt(const CKelvaneView& view, QPoint imagePoint, int type)
{
    const MCAnnotationList* list = view.GetActiveAnnotationList();
    return list && list->ItemTypeAt(MCPoint(imagePoint)) == type;
}

// Whether an end point of an item of the type lies within the grab tolerance of the client point.
bool ItemPointAt(const CKelvaneView& view, QPoint client, int type, bool withOffset)
{
    const MCAnnotationList* list = view.GetActiveAnnotationList();
    if (!list)
        return false;
    QPoint p = client;
    // Converts in the active pane, unlike PressImagePoint, which uses the pane under the point.
    view.ClientToImageClamped(view.GetActivePane(), p);
    // Every item of the type is checked, not only the one ItemAt would return, so an end counts
    // even under another item.
    for (const auto& item : list->GetItems())
        if (item->m_nType == type && GrabbedPointIndex(*item, MCPoint(p), withOffset) >= 0)
            return true;
    return false;
}

// Uses where the cursor is now, not the point of the event being handled.
QPoint CursorImagePoint(const CKelvaneView& view) { return PressImagePoint(view, view.CursorClientPoint()); }

}  // namespace

// The IsXAt queries take an image point; the IsXAtCursor forms below convert the cursor position
// first.
bool CKelvaneView::IsTextAt(QPoint imagePoint) const { return TypeAt(*this, imagePoint, MCAnnotation::Text); }
bool CKelvaneView::IsArrowAt(QPoint imagePoint) const
{
    return TypeAt(*this, imagePoint, MCAnnotation::Arrow);
}
bool CKelvaneView::IsDistanceAt(QPoint imagePoint) const
{
    return TypeAt(*this, imagePoint, MCAnnotation::Distance);
}
bool CKelvaneView::IsAngleAt(QPoint imagePoint) const
{
    return TypeAt(*this, imagePoint, MCAnnotation::Angle);
}
bool CKelvaneView::IsTextAtCursor() const { return IsTextAt(CursorImagePoint(*this)); }
bool CKelvaneView::IsArrowAtCursor() const { return IsArrowAt(CursorImagePoint(*this)); }
bool CKelvaneView::IsDistanceAtCursor() const { return IsDistanceAt(CursorImagePoint(*this)); }
bool CKelvaneView::IsAngleAtCursor() const { return IsAngleAt(CursorImagePoint(*this)); }

// Stops at the first type found, in the order text, arrow, distance, angle.
bool CKelvaneView::IsAnyAnnotationAtCursor()
{
    return IsTextAtCursor() || IsArrowAtCursor() || IsDistanceAtCursor() || IsAngleAtCursor();
}

// Takes a client point; ItemPointAt converts it in the active pane.
bool CKelvaneView::IsArrowEndAt(QPoint point) const
{
    return ItemPointAt(*this, point, MCAnnotation::Arrow, true);
}
bool CKelvaneView::IsDistanceEndAt(QPoint point) const
{
    return ItemPointAt(*this, point, MCAnnotation::Distance, true);
}
bool CKelvaneView::IsAnglePointAt(QPoint point) const
{
    return ItemPointAt(*this, point, MCAnnotation::Angle, false);
}

// Returns whichever item ItemAt reports at the image point, or null when there is no list or no
// item.
MCAnnotation* CKelvaneView::GetAnnotationAt(QPoint imagePoint) const
{
    const MCAnnotationList* list = GetActiveAnnotationList();
    return list ? list->ItemAt(MCPoint(imagePoint)) : nullptr;
}

MCAnnotation* CKelvaneView::GetSelectedAnnotation() const
{
    // Returns the first selected item in list order, or null when nothing is selected or there is
    // no list.
    const MCAnnotationList* list = GetActiveAnnotationList();
    if (!list)
        return nullptr;
    for (const auto& item : list->GetItems())
        if (item->m_bSelected)
            return item.get();
    return nullptr;
}

namespace {

// The item becomes the only selected one of the active list (null: none is); in the frame pane the
// document also takes its style as the current one.
void SelectInActiveList(CKelvaneView& view, const MCAnnotation* item)
{
    // Frames go through the document, which also takes the item's style as current; paraxials and
    // curves select on their own object.
    CKelvaneDoc* doc = view.GetDocument();
    if (!doc)
        return;
    switch (ActivePaneKind(view)) {
    case KindFrame: doc->SelectAnnotation(doc->GetActiveFrameRecord(), item); break;
    case KindParaxial:
        if (MCLine* line = CurrentParaxial(view))
            line->SelectAnnotation(item);
        break;
    case KindPanoramic:
        if (MCCurve* curve = CurrentCurve(doc))
            curve->SelectAnnotation(item);
        break;
    default: break;
    }
}

// Selects again, by id, the item an edit replaced with a copy.
void ReselectById(CKelvaneView& view, int32_t id)
{
    // A null lookup result is passed on as well, which leaves nothing selected.
    CKelvaneDoc* doc = view.GetDocument();
    if (!doc)
        return;
    switch (ActivePaneKind(view)) {
    case KindFrame: doc->SelectAnnotation(doc->GetActiveFrameRecord(), doc->FindAnnotation(id)); break;
    case KindParaxial:
        if (MCLine* line = CurrentParaxial(view))
            line->SelectAnnotation(line->FindAnnotation(id));
        break;
    case KindPanoramic:
        if (MCCurve* curve = CurrentCurve(doc))
            curve->SelectAnnotation(curve->FindAnnotation(id));
        break;
    default: break;
    }
}

// The active list adds a copy of the prepared item, which becomes its only selected item.
void AddToActiveList(CKelvaneView& view, const MCAnnotation& item)
{
    CKelvaneDoc* doc = view.GetDocument();
    if (!doc)
        return;
    // In the frame pane the document adds the item to the active frame through its own per-type
    // calls; an item of any other type is not added.
    if (ActivePaneKind(view) == KindFrame) {
        MCSeriesFrame* frame = doc->GetActiveFrameRecord();
        switch (item.m_nType) {
        case MCAnnotation::Text: doc->AddTextToFrame(frame, item, true); break;
        case MCAnnotation::Arrow: doc->AddArrowToFrame(frame, item); break;
        case MCAnnotation::Distance: doc->AddDistanceToFrame(frame, item); break;
        case MCAnnotation::Angle: doc->AddAngleToFrame(frame, item); break;
        default: break;
        }
        return;
    }
    // On a paraxial or curve list the copy goes in directly; with no current paraxial or curve
    // nothing is added.
    MCAnnotationList* list = view.GetActiveAnnotationList();
    if (!list)
        return;
    switch (item.m_nType) {
    case MCAnnotation::Text: list->AddTextItem(item); break;
    case MCAnnotation::Arrow: list->AddArrowItem(item); break;
    case MCAnnotation::Distance: list->AddDistanceItem(item); break;
    case MCAnnotation::Angle: list->AddAngleItem(item); break;
    default: break;
    }
}

// The lists of the other images of the active pane's kind: the other frames in display order, the
// other paraxials of the current curve, or the other curves.
std::vector<MCAnnotationList*> OtherLists(const CKelvaneView& view)
{
    // The current image is left out, so copying into these lists never duplicates an item in the
    // active list. Frames are skipped when GetDisplayFrame returns null for an index.
    std::vector<MCAnnotationList*> lists;
    CKelvaneDoc* doc = view.GetDocument();
    if (!doc)
        return lists;
    MCDicomSeries& series = doc->m_Series;
    switch (ActivePaneKind(view)) {
    case KindFrame: {
        const uint32_t n = series.GetFrameCount();
        for (uint32_t i = 0; i < n; ++i)
            if (i != series.m_nCurrentFrame)
                if (MCSeriesFrame* frame = series.GetDisplayFrame(i))
                    lists.push_back(&frame->m_Annotations);
        break;
    }
    case KindParaxial: {
        const int n = view.GetParaxialCount();
        const int current = view.GetCurrentParaxialIndex();
        for (int i = 0; i < n; ++i)
            if (i != current)
                if (MCLine* line = view.GetParaxial(i))
                    lists.push_back(&line->m_Annotations);
        break;
    }
    case KindPanoramic: {
        const int n = series.m_Curves.GetCount();
        const int current = series.m_Curves.GetCurrentIndex();
        for (int i = 0; i < n; ++i)
            if (i != current)
                if (MCCurve* curve = series.m_Curves.GetAt(i))
                    lists.push_back(&curve->m_Annotations);
        break;
    }
    default: break;
    }
    return lists;
}

// Whether the selected item of the active list is of one of the types; it is written to `item`.
bool SelectedOfType(const CKelvaneView& view, MCAnnotation*& item, int type, int otherType = 0)
{
    // Gives false with `item` unchanged when there is no document. Otherwise `item` is written
    // even when the type does not match. An otherType of 0 means only `type` is accepted.
    if (!view.GetDocument())
        return false;
    item = view.GetSelectedAnnotation();
    return item && (item->m_nType == type || (otherType != 0 && item->m_nType == otherType));
}

}  // namespace

void CKelvaneView::SelectAnnotationAt(QPoint imagePoint)
{
    // A press on empty space leaves the current selection as it was.
    MCAnnotation* item = GetAnnotationAt(imagePoint);
    if (!item)
        return;
    SelectInActiveList(*this, item);
    InvalidateView();
}

bool CKelvaneView::HasOtherAnnotationTargets() const
{
    // Drives the enabling of the Add to all commands: the active pane needs at least one other
    // frame, paraxial or curve. Paraxials count only while there is a current curve.
    const CKelvaneDoc* doc = GetDocument();
    if (!doc)
        return false;
    switch (ActivePaneKind(*this)) {
    case KindFrame: return doc->m_Series.GetFrameCount() > 1;
    case KindParaxial: return CurrentCurve(doc) && GetParaxialCount() > 1;
    case KindPanoramic: return doc->m_Series.m_Curves.GetCount() > 1;
    default: return false;
    }
}

// ---- the pending-item tools -------------------------------------------------------------------

namespace {

void DropToolItem(CKelvaneView& view)
{
    // Only a pending item the view created is deleted; an item borrowed from a list is merely
    // forgotten.
    if (view.m_bOwnsToolItem)
        delete view.m_pToolItem;
    view.m_pToolItem = nullptr;
    view.m_bOwnsToolItem = false;
}

void HoldToolItem(CKelvaneView& view, MCAnnotation* item)
{
    // The view owns any non-null item given here. The grab handlers call this with null to free a
    // pending item, then set m_pToolItem to a list item without taking ownership.
    DropToolItem(view);
    view.m_pToolItem = item;
    view.m_bOwnsToolItem = item != nullptr;
}

}  // namespace

bool CKelvaneView::ToolAnnotationText(int phase, QPoint point)
{
    CKelvaneDoc* doc = GetDocument();
    // Acts only on the press; other phases and other tools return false.
    if (!doc || !CurrentToolIs(::ToolAnnotationText) || phase != 0)
        return false;
    // Also needs an image under the cursor, not under `point`.
    if (!PaneHasSource(*this) || HitTestCursorPaneImage() == 0)
        return false;
    MCDlgAddAnnotation dlg(parentWidget(), doc);
    // A cancelled dialog still reports the press as handled, so nothing else reacts to it.
    if (dlg.DoModal() != fw::IdOk)
        return true;
    doc->m_bApplyAnnotationsToAll = dlg.m_bApplyToAllFrames;
    MCAnnotation& item = dlg.m_AnnotationItem;
    // The text is placed at the press point, clamped into the image of the pane under it.
    item.m_ptOffset = MCPoint(PressImagePoint(*this, point));
    const int kind = ActivePaneKind(*this);
    // The dialog sized the text for the frame; on a paraxial or panoramic image it is kept inside
    // that image, as the other tools' items are.
    const MCImage* image = kind == KindParaxial    ? m_pParaxialImage.get()
                           : kind == KindPanoramic ? m_pPanoramicImage.get()
                                                   : nullptr;
    if (image && image->GetData()) {
        item.m_nImageWidth = int32_t(image->GetWidth());
        item.m_nImageHeight = int32_t(image->GetHeight());
    }
    // With apply-to-all off only the active list gets the item. With it on, the frame pane uses
    // the document's own call, and on paraxials and curves every list gets a copy, the current one
    // included.
    if (!dlg.m_bApplyToAllFrames) {
        AddToActiveList(*this, item);
    } else if (kind == KindFrame) {
        doc->AddTextAnnotation(item, true);
    } else if (kind == KindParaxial) {
        const int n = GetParaxialCount();
        for (int i = 0; i < n; ++i)
            if (MCLine* line = GetParaxial(i))
                line->m_Annotations.AddTextItem(item);
    } else if (kind == KindPanoramic) {
        MCCurveArray& curves = doc->m_Series.m_Curves;
        for (int i = 0; i < curves.GetCount(); ++i)
            if (MCCurve* curve = curves.GetAt(i))
                curve->m_Annotations.AddTextItem(item);
    }
    InvalidateView();
    return true;
}

bool CKelvaneView::ToolAnnotationArrow(int phase, QPoint point)
{
    // The arrow takes two presses: the first creates a pending item with both ends on the press
    // point, drag steps move its second end, and the second press adds a copy to the active list.
    if (!GetDocument() || !CurrentToolIs(::ToolAnnotationArrow) || !PaneHasSource(*this))
        return false;
    if (phase == 0) {
        if (m_nClicks == 0) {
            // The first press must land on an image.
            if (HitTestPaneImage(point) == 0)
                return false;
            const MCPoint a(PressImagePoint(*this, point));
            m_ptAnchor = a.toQPoint();
            HoldToolItem(*this, NewArrowItem(a, a));
            // When no arrow could be made the press is still handled, but no drawing starts and
            // m_nClicks stays 0.
            if (!m_pToolItem)
                return true;
            m_bDrawingArrow = 1;
            m_nClicks = 1;
            // Without app state the arrow keeps the colour NewArrowItem gave it.
            if (const MCAppState* app = AppState())
                m_pToolItem->m_Color = ColorBytesFromColorRef(fw::ColorRef(app->m_clrAnno));
            return true;
        }
        if (!m_bDrawingArrow || !m_pToolItem)
            return false;
        // The list takes a copy, so the pending item is deleted right after.
        AddToActiveList(*this, *m_pToolItem);
        DropToolItem(*this);
        m_bDrawingArrow = 0;
        m_nClicks = 0;
        InvalidateView();
        return true;
    }
    // Phases other than the press are handled only while an arrow is being drawn.
    if (!m_bDrawingArrow || !m_pToolItem)
        return false;
    if (phase == 1) {
        MCPoint b(DragImagePoint(*this, point));
        // ClipLineToImage can move b so the segment from the anchor stays on the image; when it
        // returns false the end stays where it was.
        if (ClipLineToImage(MCPoint(m_ptAnchor), b)) {
            m_pToolItem->SetPoint(1, b);
            repaint();
        }
    }
    return true;
}

bool CKelvaneView::ToolMeasureDistance(int phase, QPoint point)
{
    CKelvaneDoc* doc = GetDocument();
    // Same two-press flow as the arrow tool, with the measurement font and colour applied to the
    // pending item.
    if (!doc || !CurrentToolIs(::ToolMeasureDistance) || !PaneHasSource(*this))
        return false;
    if (phase == 0) {
        if (m_nClicks == 0) {
            if (HitTestPaneImage(point) == 0)
                return false;
            const MCPoint a(PressImagePoint(*this, point));
            m_ptAnchor = a.toQPoint();
            HoldToolItem(*this, NewDistanceItem(a, a));
            if (!m_pToolItem)
                return true;
            m_bMeasuringDistance = 1;
            m_nClicks = 1;
            if (const MCAppState* app = AppState())
                ApplyMeasurementStyle(*m_pToolItem, fw::ColorRef(app->m_clrMeasDistance));
            return true;
        }
        if (!m_bMeasuringDistance || !m_pToolItem)
            return false;
        // A distance of zero length is not added; the selection is cleared instead.
        if (PointDistance(m_pToolItem->GetPoint(0), m_pToolItem->GetPoint(1)) > 0.0)
            AddToActiveList(*this, *m_pToolItem);
        else
            SelectInActiveList(*this, nullptr);
        DropToolItem(*this);
        m_bMeasuringDistance = 0;
        m_nClicks = 0;
        InvalidateView();
        return true;
    }
    if (!m_bMeasuringDistance || !m_pToolItem)
        return false;
    if (phase == 1) {
        const MCPoint a(m_ptAnchor);
        MCPoint b(DragImagePoint(*this, point));
        if (ClipLineToImage(a, b)) {
            // The label angle is kept between -90 and 90 degrees by measuring from the other end,
            // so a segment pointing left carries text that still reads left to right.
            double g = SegmentAngle(a, b);
            if (g > 90.0 || g < -90.0)
                g = SegmentAngle(b, a);
            // The angle goes into the font record, which exists only when ApplyMeasurementStyle
            // created it.
            if (m_pToolItem->m_pFont)
                m_pToolItem->m_pFont->angle = g;
            m_pToolItem->SetPoint(0, a);
            m_pToolItem->SetPoint(1, b);
            repaint();
        }
    }
    return true;
}

namespace {

// The label of a pending angle with both arms placed: the angle its legs make, and its place beside
// the vertex in the quadrant away from both arms, found on arms of a fixed length. The value is
// taken from the legs themselves, not from those rounded arm points, so that it is the angle drawn
// and stays the same when a point is grabbed and let go where it was.
void PlaceAngleLabel(MCAnnotation& item, MCPoint v, MCPoint q, MCPoint r)
{
    constexpr double kRad = std::numbers::pi / 180.0;
    // The arm directions are in degrees, turned into radians here; y is subtracted below because
    // image y grows downwards.
    const double g1 = SegmentAngle(v, q) * kRad;
    const double g2 = SegmentAngle(v, r) * kRad;
    const MCPoint a1(TruncToI32(v.x + kAngleArm * std::cos(g1) + 0.5),
                     TruncToI32(v.y - kAngleArm * std::sin(g1) + 0.5));
    item.SetText(fw::cfmt("%.2f\xC2\xB0", AngleBetweenSegments(v, q, r)));
    // The quadrant test uses arms at least as long as the second leg and reversed through the
    // vertex. Example: v=(100,100), q to the right, r=(100,60) above, so m=40, b1=(60,100),
    // b2=(100,140) and t=(80,120). t is left of and below v, so the label goes at x = 100 - width
    // - 3 and y = 103, the lower-left quadrant, away from both arms.
    const double m = std::max(PointDistanceXY(v.x, v.y, a1.x, a1.y), PointDistanceXY(v.x, v.y, r.x, r.y));
    const double pi = std::numbers::pi;
    const MCPoint b1(TruncToI32(v.x + m * std::cos(g1 + pi) + 0.5),
                     TruncToI32(v.y - m * std::sin(g1 + pi) + 0.5));
    const MCPoint b2(TruncToI32(v.x + m * std::cos(g2 + pi) + 0.5),
                     TruncToI32(v.y - m * std::sin(g2 + pi) + 0.5));
    // t is the integer midpoint of the two reversed arm ends; only which side of v it falls on
    // matters.
    const MCPoint t(b1.x + (b2.x - b1.x) / 2, b1.y - (b1.y - b2.y) / 2);
    const QSize extent = item.GetTextExtent();
    // The text box sits at the origin, and the offset moves it beside the vertex.
    item.m_rcText = {0, 0, extent.width(), extent.height()};
    item.m_ptOffset.x = t.x < v.x ? v.x - extent.width() - kAngleLabelGap : v.x + kAngleLabelGap;
    item.m_ptOffset.y = t.y < v.y ? v.y - extent.height() - kAngleLabelGap : v.y + kAngleLabelGap;
}

}  // namespace

bool CKelvaneView::ToolMeasureAngle(int phase, QPoint point)
{
    // The angle takes three presses: the first sets the vertex, the second fixes the first arm's
    // end, and the third adds a copy to the active list.
    CKelvaneDoc* doc = GetDocument();
    if (!doc || !CurrentToolIs(::ToolMeasureAngle) || !PaneHasSource(*this))
        return false;
    if (phase == 0) {
        if (m_nClicks == 0) {
            if (HitTestPaneImage(point) == 0)
                return false;
            // m_ptLast and m_ptAnchor keep client points here, unlike the arrow and distance
            // tools, and each drag step converts them again in the active pane.
            m_ptLast = point;
            const MCPoint a(PressImagePoint(*this, point));
            HoldToolItem(*this, NewAngleItem(a, a, a));
            if (!m_pToolItem)
                return true;
            m_bMeasuringAngle = 1;
            m_nClicks = 1;
            if (const MCAppState* app = AppState())
                ApplyMeasurementStyle(*m_pToolItem, fw::ColorRef(app->m_clrMeasAngle));
            return true;
        }
        if (!m_bMeasuringAngle || !m_pToolItem)
            return false;
        if (m_nClicks == 1) {
            // The item already holds this arm end from the last drag step, so only the client
            // point is kept.
            m_ptAnchor = point;
            m_nClicks = 2;
            return true;
        }
        AddToActiveList(*this, *m_pToolItem);
        DropToolItem(*this);
        m_bMeasuringAngle = 0;
        m_nClicks = 0;
        InvalidateView();
        return true;
    }
    if (!m_bMeasuringAngle || !m_pToolItem)
        return false;
    if (phase == 1) {
        MCAnnotation& item = *m_pToolItem;
        const MCPoint v(DragImagePoint(*this, m_ptLast));
        // Before the second press both arms follow the pointer, so the angle is drawn with no
        // width.
        if (m_nClicks == 1) {
            MCPoint q(DragImagePoint(*this, point));
            if (!ClipLineToImage(v, q))
                return true;
            item.SetPoint(1, q);
            item.SetPoint(2, q);
        } else {
            MCPoint q(DragImagePoint(*this, m_ptAnchor));
            MCPoint r(DragImagePoint(*this, point));
            // The drag step is skipped when either arm cannot be kept on the image, which leaves
            // the last good shape.
            if (!ClipLineToImage(v, q) || !ClipLineToImage(v, r))
                return true;
            item.SetPoint(1, q);
            item.SetPoint(2, r);
            PlaceAngleLabel(item, v, q, r);
        }
        repaint();
    }
    return true;
}

// ---- moving items and their points ----------------------------------------------------------

namespace {

// The press of an end-point drag of an arrow or a distance: the grabbed end, the other end and the
// item are kept; false when the press is not near an end of such an item.
bool GrabTwoPointEnd(CKelvaneView& view, QPoint point, int type)
{
    // Ends are compared with the item's offset added, but the kept points are the stored ones,
    // which do not include the offset.
    const QPoint q = PressImagePoint(view, point);
    MCAnnotation* item = view.GetAnnotationAt(q);
    if (!item || item->m_nType != type)
        return false;
    const int grabbed = GrabbedPointIndex(*item, MCPoint(q), true);
    if (grabbed < 0 || grabbed > 1)
        return false;
    view.m_nGrabbedPoint = grabbed;
    view.m_ptGrabbed = item->GetPoint(grabbed).toQPoint();
    view.m_ptAnchor = item->GetPoint(1 - grabbed).toQPoint();
    // This frees any pending tool item before borrowing the list item; m_bOwnsToolItem stays
    // false, so DropToolItem will never delete it.
    HoldToolItem(view, nullptr);
    view.m_pToolItem = item;
    view.m_ptLast = point;
    return true;
}

// A drag step of an arrow or distance end: the end follows the pointer by the zoomed distance from
// the press, kept on the image along the item's line. The current snapshot changes in place.
void DragTwoPointEnd(CKelvaneView& view, QPoint point)
{
    MCAnnotation* item = view.m_pToolItem;
    if (!item || view.m_nGrabbedPoint < 0 || view.m_nGrabbedPoint > 1)
        return;
    // The negated test also replaces a NaN zoom with 1.
    double z = view.GetActivePaneZoom();
    if (!(z > 0.0))
        z = 1.0;
    const MCPoint off = item->m_ptOffset;
    // The pointer's client movement since the press is scaled to image pixels: with the press at
    // x=200, the pointer at 230 and a zoom of 2, the end moves by 15.
    MCPoint n(view.m_ptGrabbed.x() + TruncToI32((point.x() - view.m_ptLast.x()) / z + 0.5) + off.x,
              view.m_ptGrabbed.y() + TruncToI32((point.y() - view.m_ptLast.y()) / z + 0.5) + off.y);
    // Clipping works on absolute image points, so the offset is added to both ends and taken off
    // again before the point is stored.
    const MCPoint f(view.m_ptAnchor.x() + off.x, view.m_ptAnchor.y() + off.y);
    if (!view.ClipLineToImage(f, n))
        return;
    item->SetPoint(view.m_nGrabbedPoint, MCPoint(n.x - off.x, n.y - off.y));
    view.repaint();
}

}  // namespace

namespace {

// The end-point drag of an arrow or a distance: both are two-point items moved the same way.
bool MoveTwoPointEnd(CKelvaneView& view, int phase, QPoint point, int type, uint8_t& dragging)
{
    // `dragging` is the caller's own flag, one for arrows and one for distances, so the two drags
    // are tracked apart.
    if (!view.GetDocument() || !CurrentToolIs(::ToolMoveAnnotation) || !PaneHasSource(view))
        return false;
    if (phase == 0) {
        // The nearness test and the grab each convert the point on their own, the first in the
        // active pane and the second in the pane under the point.
        const bool near =
            type == MCAnnotation::Arrow ? view.IsArrowEndAt(point) : view.IsDistanceEndAt(point);
        if (!near || !GrabTwoPointEnd(view, point, type))
            return false;
        dragging = 1;
        return true;
    }
    // Only drag steps are handled after a successful grab; any other phase returns false.
    if (phase != 1 || !dragging)
        return false;
    DragTwoPointEnd(view, point);
    return true;
}

}  // namespace

bool CKelvaneView::ToolMoveArrowEnd(int phase, QPoint point)
{
    return MoveTwoPointEnd(*this, phase, point, MCAnnotation::Arrow, m_bDragArrowEnd);
}

bool CKelvaneView::ToolMoveDistanceEnd(int phase, QPoint point)
{
    return MoveTwoPointEnd(*this, phase, point, MCAnnotation::Distance, m_bDragDistanceEnd);
}

bool CKelvaneView::ToolMoveAnglePoint(int phase, QPoint point)
{
    // Any of the three angle points can be grabbed; all three are kept, and the grabbed one is
    // replaced on each drag step.
    if (!GetDocument() || !CurrentToolIs(::ToolMoveAnnotation) || !PaneHasSource(*this))
        return false;
    if (phase == 0) {
        if (!IsAnglePointAt(point))
            return false;
        const QPoint q = PressImagePoint(*this, point);
        MCAnnotation* item = GetAnnotationAt(q);
        if (!item || item->m_nType != MCAnnotation::Angle)
            return false;
        // Angle points are compared without the offset, as IsAnglePointAt does.
        const int grabbed = GrabbedPointIndex(*item, MCPoint(q), false);
        if (grabbed < 0)
            return false;
        m_ptAnchor = item->GetPoint(0).toQPoint();
        m_ptGrabbed = item->GetPoint(1).toQPoint();
        m_ptThird = item->GetPoint(2).toQPoint();
        m_nGrabbedPoint = grabbed;
        HoldToolItem(*this, nullptr);
        m_pToolItem = item;
        m_bDragAnglePoint = 1;
        return true;
    }
    if (phase != 1 || !m_bDragAnglePoint)
        return false;
    MCAnnotation* item = m_pToolItem;
    // Drag steps off every image are handled but ignored.
    const int pane = HitTestPaneImage(point);
    if (!item || pane == 0)
        return true;
    QPoint p = point;
    ClientToImageClamped(pane - 1, p);
    QPoint* points[3] = {&m_ptAnchor, &m_ptGrabbed, &m_ptThird};
    if (m_nGrabbedPoint < 0 || m_nGrabbedPoint > 2)
        return true;
    *points[m_nGrabbedPoint] = p;
    // The new points are read from a fresh angle item built from the three kept points; unique_ptr
    // frees that temporary.
    std::unique_ptr<MCAnnotation> angle(
        NewAngleItem(MCPoint(m_ptAnchor), MCPoint(m_ptGrabbed), MCPoint(m_ptThird)));
    if (!angle)
        return true;
    for (int i = 0; i < 3; ++i)
        item->SetPoint(i, angle->GetPoint(i));
    repaint();
    return true;
}

bool CKelvaneView::ToolMoveAnnotation(int phase, QPoint point)
{
    if (!GetDocument() || !CurrentToolIs(::ToolMoveAnnotation) || !PaneHasSource(*this))
        return false;
    if (phase == 0) {
        // The press must be over some annotation at the cursor, of any type.
        if (!IsAnyAnnotationAtCursor())
            return false;
        // Here m_ptLast keeps an image point, and each drag step moves the item by the change from
        // it.
        m_ptLast = PressImagePoint(*this, point);
        HoldToolItem(*this, nullptr);
        m_pToolItem = GetAnnotationAt(m_ptLast);
        // When ItemAt finds nothing the press is still handled and the overlay still begins, but
        // drag steps are refused.
        m_bMovingItem = m_pToolItem ? 1 : 0;
        SelectInActiveList(*this, m_pToolItem);
        BeginMoveOverlay();
        // The offset before the move is kept so that the end of the move can restore it.
        if (m_pToolItem)
            m_ptSavedOffset = m_pToolItem->m_ptOffset.toQPoint();
        return true;
    }
    if (!m_bMovingItem)
        return false;
    if (phase == 1) {
        QImage* work = GetOverlayWork();
        QImage* back = GetOverlayBack();
        if (!work || !back || !m_pToolItem)
            return true;
        const QPoint q = DragImagePoint(*this, point);
        if (q != m_ptLast) {
            // Example: m_ptLast (50,40) and q (53,38) move the item by (3,-2).
            m_pToolItem->Offset(q.x() - m_ptLast.x(), q.y() - m_ptLast.y());
            m_ptLast = q;
            *work = *back;
            {
                fw::DC dc(work);
                DrawAllTextAnnotations(dc);
                DrawAllArrows(dc);
                DrawAllDistances(dc);
                DrawAllAngles(dc);
            }
            repaint();
        }
        return true;
    }
    if (phase == 2) {
        // The moved item belongs to the snapshot the move replaces: it gets its offset back before
        // the new snapshot is made, and is found again by its id.
        if (MCAnnotation* item = m_pToolItem) {
            // m_nId is read before the list changes, because MoveSelected may replace the item the
            // pointer refers to.
            const MCPoint moved = item->m_ptOffset;
            const int32_t id = item->m_nId;
            item->m_ptOffset = MCPoint(m_ptSavedOffset);
            if (MCAnnotationList* list = GetActiveAnnotationList())
                list->MoveSelected(moved.x, moved.y);
            ReselectById(*this, id);
        }
        // The pointer was borrowed, so it is only cleared.
        m_pToolItem = nullptr;
        m_bOwnsToolItem = false;
        m_bMovingItem = 0;
        // Pairs with BeginMoveOverlay from the press.
        EndOverlayDCs();
        InvalidateView();
        return true;
    }
    // Any other phase is handled and ignored.
    return true;
}

bool CKelvaneView::ToolEraseAnnotation(int phase, QPoint)
{
    CKelvaneDoc* doc = GetDocument();
    // Only a press erases, and only while the erase tool is current.
    if (!doc || !CurrentToolIs(::ToolEraseAnnotation) || phase != 0 || !PaneHasSource(*this))
        return false;
    if (!IsAnyAnnotationAtCursor())
        return false;
    if (const MCAnnotation* item = GetAnnotationAt(CursorImagePoint(*this))) {
        const int32_t id = item->m_nId;
        // Frames delete through the document, and the other panes delete from their own list.
        if (ActivePaneKind(*this) == KindFrame) {
            doc->DeleteAnnotation(doc->GetActiveFrameRecord(), id);
        } else if (MCAnnotationList* list = GetActiveAnnotationList()) {
            list->DeleteById(id);
        }
    }
    InvalidateView();
    return true;
}

// ---- the popup menus ----------------------------------------------------------------------------

bool CKelvaneView::ShowAnnotationMenu(int, QPoint point)
{
    CKelvaneDoc* doc = GetDocument();
    if (!doc || !doc->HasSeries())
        return false;
    // The item under the press becomes the selected one first, so the popup commands act on it.
    const QPoint q = PressImagePoint(*this, point);
    SelectAnnotationAt(q);
    const MCAnnotation* item = GetAnnotationAt(q);
    const int type = item ? item->m_nType : 0;
    // Both the hit test at q and the type of the item ItemAt returns must agree before a menu is
    // chosen.
    auto textOrArrow = [&]() -> int {
        if ((IsTextAt(q) || IsArrowAt(q)) && (type == MCAnnotation::Text || type == MCAnnotation::Arrow))
            return type == MCAnnotation::Text ? kMenuAnnotation : kMenuArrow;
        return 0;
    };
    auto measurement = [&]() -> int {
        if ((IsDistanceAt(q) || IsAngleAt(q)) &&
            (type == MCAnnotation::Distance || type == MCAnnotation::Angle))
            return kMenuMeasurements;
        return 0;
    };
    int menu = 0;
    // Measurement tools offer the measurement menu first; the text, arrow, move and erase tools
    // offer the text or arrow menu first. With any other tool no menu is shown.
    switch (CurrentTool()) {
    case ::ToolMeasureDistance:
    case ::ToolMeasureAngle:
        menu = measurement();
        if (!menu)
            menu = textOrArrow();
        break;
    case ::ToolAnnotationText:
    case ::ToolAnnotationArrow:
    case ::ToolMoveAnnotation:
    case ::ToolEraseAnnotation:
        menu = textOrArrow();
        if (!menu)
            menu = measurement();
        break;
    default: break;
    }
    // Returns false when no menu fits the point and the tool.
    if (!menu)
        return false;
    // The menus must be registered before trackPopup can show them.
    RegisterAnnotationMenus();
    fw::trackPopup(menu, mapToGlobal(point), window(), 0);
    return true;
}

// ---- the popup commands ---------------------------------------------------------------------------

void CKelvaneView::OnEditAnnotation()
{
    CKelvaneDoc* doc = GetDocument();
    MCAnnotation* selected = nullptr;
    // Only a selected text item can be edited.
    if (!doc || !SelectedOfType(*this, selected, MCAnnotation::Text))
        return;
    const int kind = ActivePaneKind(*this);
    MCDlgAddAnnotation dlg(parentWidget(), doc);
    // The dialog starts from a copy of the selected item; its id is set as well, so the edit can
    // be matched back to the item.
    dlg.m_AnnotationItem.Assign(*selected);
    dlg.m_AnnotationItem.m_nId = selected->m_nId;
    dlg.m_strDialogTitle = QStringLiteral("Edit Annotation");
    if (dlg.DoModal() != fw::IdOk)
        return;
    const MCAnnotation& edited = dlg.m_AnnotationItem;
    const int32_t id = edited.m_nId;
    if (kind == KindFrame) {
        doc->m_bApplyAnnotationsToAll = dlg.m_bApplyToAllFrames;
        // In the frame pane the document applies the edit, taking the apply-to-all choice from the
        // dialog.
        doc->UpdateAnnotation(edited);
        ReselectById(*this, id);
    } else {
        // The text extent is measured once from the edited item and given to each list.
        const QSize extent = edited.GetTextExtent();
        std::vector<MCAnnotationList*> lists;
        if (MCAnnotationList* list = GetActiveAnnotationList())
            lists.push_back(list);
        if (dlg.m_bApplyToAllFrames)
            for (MCAnnotationList* other : OtherLists(*this))
                lists.push_back(other);
        // Each list replaces its selected item with the edit and then selects only the item with
        // the edited id, when it has one.
        for (MCAnnotationList* list : lists) {
            list->UpdateSelected(edited, extent.width(), extent.height());
            list->SelectOnly(list->FindById(id));
        }
    }
    InvalidateView();
}

namespace {

void DeleteSelected(CKelvaneView& view, int type, int otherType = 0)
{
    MCAnnotation* selected = nullptr;
    if (!SelectedOfType(view, selected, type, otherType))
        return;
    // Deletion goes by the selected item's id, through the active list in every pane.
    if (MCAnnotationList* list = view.GetActiveAnnotationList())
        list->DeleteById(selected->m_nId);
    view.InvalidateView();
}

void AddSelectedToAll(CKelvaneView& view, int type, int otherType = 0)
{
    MCAnnotation* selected = nullptr;
    if (!SelectedOfType(view, selected, type, otherType))
        return;
    // Copies go only to the other lists, as OtherLists leaves the current one out.
    for (MCAnnotationList* list : OtherLists(view))
        list->AddCopy(selected);
    view.InvalidateView();
}

void RecolourSelected(CKelvaneView& view, int type, int otherType = 0)
{
    MCAnnotation* selected = nullptr;
    if (!SelectedOfType(view, selected, type, otherType))
        return;
    const std::optional<fw::ColorRef> chosen =
        MCColorDialog::Choose(view.parentWidget(), ColorRefFromColorBytes(selected->m_Color));
    // A cancelled colour dialog changes nothing.
    if (!chosen)
        return;
    const int32_t id = selected->m_nId;
    if (MCAnnotationList* list = view.GetActiveAnnotationList())
        list->SetSelectedColor(ColorBytesFromColorRef(*chosen));
    // The item is found again by id, since the list may have replaced it.
    ReselectById(view, id);
    view.InvalidateView();
}

}  // namespace

// The popup command handlers share three helpers; measurements accept distances and angles alike.
void CKelvaneView::OnDeleteAnnotation() { DeleteSelected(*this, MCAnnotation::Text); }
void CKelvaneView::OnDeleteArrow() { DeleteSelected(*this, MCAnnotation::Arrow); }
void CKelvaneView::OnDeleteMeasurement()
{
    DeleteSelected(*this, MCAnnotation::Distance, MCAnnotation::Angle);
}
void CKelvaneView::OnAddAnnotationToAll() { AddSelectedToAll(*this, MCAnnotation::Text); }
void CKelvaneView::OnAddArrowToAll() { AddSelectedToAll(*this, MCAnnotation::Arrow); }
void CKelvaneView::OnAddMeasurementToAll()
{
    AddSelectedToAll(*this, MCAnnotation::Distance, MCAnnotation::Angle);
}
void CKelvaneView::OnArrowColor() { RecolourSelected(*this, MCAnnotation::Arrow); }
void CKelvaneView::OnMeasurementColor()
{
    RecolourSelected(*this, MCAnnotation::Distance, MCAnnotation::Angle);
}

void CKelvaneView::OnMeasurementFont()
{
    MCAnnotation* selected = nullptr;
    // The font dialog applies to a selected distance or angle only.
    if (!SelectedOfType(*this, selected, MCAnnotation::Distance, MCAnnotation::Angle))
        return;
    QWidget* owner = parentWidget();
    const int dpi = VerticalDpi(owner ? owner : this);
    fw::LogFont lf;
    // The label size is stored in points and the font dialog works in device units: 12 points at
    // 96 dpi gives a height of -16, and the way back gives -MulDiv(-16, 72, 96) = 12.
    lf.height = -fw::MulDiv(selected->m_nLabelSize, dpi, 72);
    if (const MCAnnotationFont* font = selected->m_pFont.get()) {
        lf.weight = font->weight;
        lf.italic = font->italic != 0;
        lf.underline = font->underline != 0;
        lf.faceName = font->faceName;
    }
    const std::optional<QFont> chosen = fw::chooseFont(owner, fw::makeFont(lf));
    if (!chosen)
        return;
    // The change is made on a copy, and UpdateSelected writes it into the active list.
    MCAnnotation copy(selected);
    const int32_t id = copy.m_nId;
    // A chosen font without a size keeps the label size it had.
    if (const int height = DeviceHeight(*chosen, dpi); height < 0)
        copy.m_nLabelSize = -fw::MulDiv(height, 72, dpi);
    if (!copy.m_pFont)
        copy.m_pFont = std::make_unique<MCAnnotationFont>();
    copy.m_pFont->weight = chosen->weight();
    copy.m_pFont->italic = chosen->italic() ? 1 : 0;
    copy.m_pFont->underline = chosen->underline() ? 1 : 0;
    copy.m_pFont->faceName = chosen->family().left(MCAnnotationFont::kFaceNameChars - 1);
    const QSize extent = copy.GetTextExtent();
    if (MCAnnotationList* list = GetActiveAnnotationList())
        list->UpdateSelected(copy, extent.width(), extent.height());
    ReselectById(*this, id);
    InvalidateView();
}

void CKelvaneView::OnUpdateTextCommand(fw::CmdUI& ui)
{
    MCAnnotation* item = nullptr;
    // Update handlers enable a command only while the selected item has the command's type; the
    // Add to all forms also need another image.
    ui.Enable(SelectedOfType(*this, item, MCAnnotation::Text));
}

void CKelvaneView::OnUpdateAddTextToAll(fw::CmdUI& ui)
{
    MCAnnotation* item = nullptr;
    ui.Enable(SelectedOfType(*this, item, MCAnnotation::Text) && HasOtherAnnotationTargets());
}

void CKelvaneView::OnUpdateArrowCommand(fw::CmdUI& ui)
{
    MCAnnotation* item = nullptr;
    ui.Enable(SelectedOfType(*this, item, MCAnnotation::Arrow));
}

void CKelvaneView::OnUpdateAddArrowToAll(fw::CmdUI& ui)
{
    MCAnnotation* item = nullptr;
    ui.Enable(SelectedOfType(*this, item, MCAnnotation::Arrow) && HasOtherAnnotationTargets());
}

void CKelvaneView::OnUpdateMeasurementCommand(fw::CmdUI& ui)
{
    MCAnnotation* item = nullptr;
    ui.Enable(SelectedOfType(*this, item, MCAnnotation::Distance, MCAnnotation::Angle));
}

void CKelvaneView::OnUpdateAddMeasurementToAll(fw::CmdUI& ui)
{
    MCAnnotation* item = nullptr;
    ui.Enable(SelectedOfType(*this, item, MCAnnotation::Distance, MCAnnotation::Angle) &&
              HasOtherAnnotationTargets());
}

void CKelvaneView::MapAnnotationCommands()
{
    // Each popup command is bound to its handler and to an update handler that decides whether it
    // is enabled.
    RegisterAnnotationMenus();
    auto text = [this](fw::CmdUI& ui) { OnUpdateTextCommand(ui); };
    auto arrow = [this](fw::CmdUI& ui) { OnUpdateArrowCommand(ui); };
    auto measurement = [this](fw::CmdUI& ui) { OnUpdateMeasurementCommand(ui); };
    mapCommand(
        kCmdEditAnnotation, [this] { OnEditAnnotation(); }, text);
    mapCommand(
        kCmdDeleteAnnotation, [this] { OnDeleteAnnotation(); }, text);
    mapCommand(
        kCmdAddAnnotationToAll, [this] { OnAddAnnotationToAll(); },
        [this](fw::CmdUI& ui) { OnUpdateAddTextToAll(ui); });
    mapCommand(
        kCmdArrowColor, [this] { OnArrowColor(); }, arrow);
    mapCommand(
        kCmdDeleteArrow, [this] { OnDeleteArrow(); }, arrow);
    mapCommand(
        kCmdAddArrowToAll, [this] { OnAddArrowToAll(); },
        [this](fw::CmdUI& ui) { OnUpdateAddArrowToAll(ui); });
    mapCommand(
        kCmdMeasurementFont, [this] { OnMeasurementFont(); }, measurement);
    mapCommand(
        kCmdMeasurementColor, [this] { OnMeasurementColor(); }, measurement);
    mapCommand(
        kCmdDeleteMeasurement, [this] { OnDeleteMeasurement(); }, measurement);
    mapCommand(
        kCmdAddMeasurementToAll, [this] { OnAddMeasurementToAll(); },
        [this](fw::CmdUI& ui) { OnUpdateAddMeasurementToAll(ui); });
}
