// Annotations and measurements of the frames: adding prepared items to one frame or to all,
// selecting (which also makes the item's style the style of new items), updating and deleting.
#include "views/kelvane_doc.h"

#include "views/app_state.h"
#include "views/doc_interfaces.h"
#include "volume/annotation.h"

#include <QSize>

namespace {

// The current style of new items follows the item selected last.
void CopyStyleToAppState(const MCAnnotation& item)
{
    MCAppState* app = AppState();
    if (!app)
        return;
    // Bold means a weight above 400; without a font the face name is empty and bold, italic and
    // underline are all 0.
    const int32_t colour = int32_t(ColorRefFromColorBytes(item.m_Color));
    const MCAnnotationFont* font = item.m_pFont.get();
    const QString face = font ? font->faceName : QString();
    const int32_t bold = font && font->weight > 400 ? 1 : 0;
    const int32_t italic = font && font->italic ? 1 : 0;
    const int32_t underline = font && font->underline ? 1 : 0;
    switch (item.m_nType) {
    case MCAnnotation::Text:
        app->m_strAnnoFontName = face;
        app->m_nAnnoFontHeight = item.m_nLabelSize;
        app->m_bAnnoBold = bold;
        app->m_bAnnoItalic = italic;
        app->m_bAnnoUnderline = underline;
        app->m_clrAnno = colour;
        break;
    // An arrow passes on only its colour; the text font settings stay as they were.
    case MCAnnotation::Arrow: app->m_clrAnno = colour; break;
    // Distances and angles share one set of measurement font settings but each keeps its own
    // colour.
    case MCAnnotation::Distance:
    case MCAnnotation::Angle:
        app->m_strMeasFontName = face;
        app->m_nMeasFontHeight = item.m_nLabelSize;
        app->m_bMeasBold = bold;
        app->m_bMeasItalic = italic;
        app->m_bMeasUnderline = underline;
        (item.m_nType == MCAnnotation::Distance ? app->m_clrMeasDistance : app->m_clrMeasAngle) = colour;
        break;
    default: break;
    }
}

}  // namespace

// The count of the current frame, or 0 when there is no current frame record.
int CKelvaneDoc::GetAnnotationCount() const { return GetFrameAnnotationCount(GetActiveFrameRecord()); }

int CKelvaneDoc::GetFrameAnnotationCount(const MCSeriesFrame* frame) const
{
    return frame ? frame->m_Annotations.GetCount() : 0;
}

MCAnnotation* CKelvaneDoc::FindAnnotation(int32_t id) const
{
    const MCSeriesFrame* frame = GetActiveFrameRecord();
    return frame ? frame->m_Annotations.FindById(id) : nullptr;
}

MCAnnotation* CKelvaneDoc::AddPrepared(MCSeriesFrame* frame, const MCAnnotation& prepared)
{
    // A frame without an image layer takes no items, and gives the same null as an unknown type.
    if (!frame || !frame->m_pLayer)
        return nullptr;
    MCAnnotationList& list = frame->m_Annotations;
    MCAnnotation* item = nullptr;
    switch (prepared.m_nType) {
    case MCAnnotation::Text: item = list.AddText(prepared.m_strText); break;
    case MCAnnotation::Arrow: item = list.AddArrow(prepared.GetPoint(0), prepared.GetPoint(1)); break;
    case MCAnnotation::Distance: item = list.AddDistance(prepared.GetPoint(0), prepared.GetPoint(1)); break;
    case MCAnnotation::Angle:
        item = list.AddAngle(prepared.GetPoint(0), prepared.GetPoint(1), prepared.GetPoint(2));
        break;
    default: return nullptr;
    }
    if (!item)
        return nullptr;
    // A copy of the prepared item that keeps its id, so the copies on other frames find each other.
    item->Assign(prepared);
    item->m_nId = prepared.m_nId;
    // Text and angle items get a text box at the origin, the size of their label; arrows and
    // distances get a hit band around their first segment instead: 20 pixels for an arrow, 1.2
    // times the label height for a distance (a label 15 high gives 18).
    const QSize extent = item->GetTextExtent();
    if (item->m_nType == MCAnnotation::Text || item->m_nType == MCAnnotation::Angle) {
        item->m_rcText = MCRect{0, 0, extent.width(), extent.height()};
    } else if (item->GetPointCount() >= 2) {
        const int band = item->m_nType == MCAnnotation::Arrow ? 20 : int(1.2 * extent.height());
        ComputeSegmentQuad(item->GetPoint(0), item->GetPoint(1), band, item->m_HitBand);
    }
    // Selecting the new item also makes its style the style of the next items.
    SelectAnnotation(frame, item);
    return item;
}

MCAnnotation* CKelvaneDoc::AddTextToFrame(MCSeriesFrame* frame, const MCAnnotation& text, bool repaint)
{
    // The repaint is left to the caller, so that adding to every frame repaints once at the end.
    MCAnnotation* item = AddPrepared(frame, text);
    if (repaint)
        Invalidate();
    return item;
}

MCAnnotation* CKelvaneDoc::AddArrowToFrame(MCSeriesFrame* frame, const MCAnnotation& arrow)
{
    MCAnnotation* item = AddPrepared(frame, arrow);
    // Only a null frame skips the repaint; a frame that took nothing still repaints.
    if (frame)
        Invalidate();
    return item;
}

MCAnnotation* CKelvaneDoc::AddDistanceToFrame(MCSeriesFrame* frame, const MCAnnotation& distance)
{
    MCAnnotation* item = AddPrepared(frame, distance);
    if (frame)
        Invalidate();
    return item;
}

MCAnnotation* CKelvaneDoc::AddAngleToFrame(MCSeriesFrame* frame, const MCAnnotation& angle)
{
    MCAnnotation* item = AddPrepared(frame, angle);
    if (frame)
        Invalidate();
    return item;
}

void CKelvaneDoc::AddTextAnnotation(const MCAnnotation& text, bool allFrames)
{
    if (!allFrames) {
        AddTextToFrame(GetActiveFrameRecord(), text, true);
        return;
    }
    // Each copy carries the prepared item's id, which is how selecting and updating find the
    // copies later; frames without a layer are skipped.
    const uint32_t n = m_Series.GetFrameCount();
    for (uint32_t i = 0; i < n; ++i) {
        MCSeriesFrame* frame = m_Series.GetDisplayFrame(i);
        if (frame && frame->m_pLayer)
            AddTextToFrame(frame, text, false);
    }
    Invalidate();
}

void CKelvaneDoc::SelectAnnotation(MCSeriesFrame* frame, const MCAnnotation* item)
{
    if (!frame)
        return;
    const MCAnnotation* found = nullptr;
    // Every other item on this frame is deselected; when the item is not on the frame, or is null,
    // they are all cleared and nothing else changes.
    for (const auto& a : frame->m_Annotations.GetItems()) {
        a->m_bSelected = a.get() == item ? 1 : 0;
        if (a.get() == item)
            found = a.get();
    }
    if (!found)
        return;
    CopyStyleToAppState(*found);
    // The copies on the other frames follow the selection only with apply-to-all.
    const uint32_t n = m_Series.GetFrameCount();
    for (uint32_t i = 0; i < n; ++i) {
        MCSeriesFrame* other = m_Series.GetDisplayFrame(i);
        if (!other)
            continue;
        // With apply-to-all, copies with the same id stay selected, even on this frame; without
        // it, every item other than the found one is deselected.
        for (const auto& a : other->m_Annotations.GetItems())
            if (a.get() != found)
                a->m_bSelected = m_bApplyAnnotationsToAll && a->m_nId == found->m_nId ? 1 : 0;
    }
}

void CKelvaneDoc::SelectFirstAnnotationOfType(int type)
{
    ValidateFrame();
    MCSeriesFrame* current = GetActiveFrameRecord();
    const MCAnnotation* remembered = nullptr;
    const uint32_t n = m_Series.GetFrameCount();
    for (uint32_t i = 0; i < n; ++i) {
        MCSeriesFrame* frame = m_Series.GetDisplayFrame(i);
        if (!frame)
            continue;
        // Each frame marks its first item of the type, but only the current frame's is passed on.
        // SelectAnnotation then deselects the other frames' items unless apply-to-all is on and
        // they share its id. When the current frame has none, the other frames keep their marks.
        bool first = true;
        for (const auto& a : frame->m_Annotations.GetItems()) {
            a->m_bSelected = 0;
            if (first && a->m_nType == type) {
                a->m_bSelected = 1;
                first = false;
                if (frame == current)
                    remembered = a.get();
            }
        }
    }
    SelectAnnotation(current, remembered);
}

void CKelvaneDoc::UpdateAnnotation(const MCAnnotation& edited)
{
    // The size is measured once, from the edited item, and given to every frame.
    const QSize extent = edited.GetTextExtent();
    // Without apply-to-all only the current frame's selected item changes; with it, the selected
    // item on each frame does, which selection has limited to copies with the same id.
    if (!m_bApplyAnnotationsToAll) {
        if (MCSeriesFrame* frame = GetActiveFrameRecord())
            frame->m_Annotations.UpdateSelected(edited, extent.width(), extent.height());
    } else {
        const uint32_t n = m_Series.GetFrameCount();
        for (uint32_t i = 0; i < n; ++i)
            if (MCSeriesFrame* frame = m_Series.GetDisplayFrame(i))
                frame->m_Annotations.UpdateSelected(edited, extent.width(), extent.height());
    }
    Invalidate();
}

void CKelvaneDoc::DeleteAnnotation(MCSeriesFrame* frame, int32_t id)
{
    if (!frame)
        return;
    // Only this frame loses the item; copies with the same id on other frames remain.
    frame->m_Annotations.DeleteById(id);
    Invalidate();
}
