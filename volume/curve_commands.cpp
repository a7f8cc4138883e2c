/*
 * Holds the plain logic behind the view's curve commands. It finds the curve point near a click,
 * finds the segment a hand-drawn paraxial crosses, decides which commands are enabled, and steps
 * current indices. The context-menu edits each find the clicked segment again through
 * selectedSegment and then call MCCurve's edit methods. Continuing a curve is a sequence of calls:
 * StartContinuedCurve copies the current curve and moves it into a HeldCurve. FinishDrawnCurve
 * then adds the drawn copy, or RestoreHeldCurve puts the held curve back.
 */
#include "volume/curve_commands.h"

#include "imaging/image_buffer.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace {

bool near(MCPoint a, MCPoint b)
{
    // The differences are taken in 64 bits so extreme coordinates cannot overflow. The bound is
    // inclusive: a click at (10,10) reaches a point at (13,7) but not one at (14,10).
    return std::llabs(int64_t(a.x) - b.x) <= kCurvePointTolerance &&
           std::llabs(int64_t(a.y) - b.y) <= kCurvePointTolerance;
}

}  // namespace

bool FindSelectedCurvePoint(const MCCurve& curve, MCPoint imagePoint, CurvePointHit& hit)
{
    for (int i = 0; i < curve.GetSegmentCount(); ++i) {
        const MCLine* s = curve.GetSegment(i);
        if (near(s->GetStart(), imagePoint)) {
            hit = {i, 0};
            return true;
        }
        if (near(s->GetEnd(), imagePoint)) {
            hit = {i, 1};
            return true;
        }
    }
    return false;
}

int32_t ParaxialSegmentId(const MCCurve& curve, const MCLine& line)
{
    MCPoint pixel;
    // FindCrossing returns a negative column when the line never meets the curve; otherwise it
    // sets pixel to the curve pixel it met.
    if (curve.FindCrossing(line, pixel) < 0)
        return -1;
    // The search stops at the first curve pixel that meets the line; an earlier occurrence of the
    // same pixel would have met it too, so the first segment holding the pixel is the one.
    for (int i = 0; i < curve.GetSegmentCount(); ++i)
        for (const MCPoint& p : curve.GetSegment(i)->Path())
            if (p == pixel)
                return i;
    return -1;
}

bool IsCurveCommandEnabled(int id, const CurveCommandState& s)
{
    // The context-menu edits need a document, the axial pane active, and the panoramic line tool
    // in use but not drawing.
    const bool editable = s.hasDocument && s.activePane == 0 && s.panoramicLineTool && !s.drawingCurve;
    const MCCurve* curve = s.curves ? s.curves->GetCurrent() : nullptr;
    const int curveCount = s.curves ? s.curves->GetCount() : 0;
    const int curveIndex = s.curves ? s.curves->GetCurrentIndex() : -1;
    const int paraxialCount = curve ? curve->m_Paraxials.GetCount() : 0;
    const int paraxialIndex = curve ? curve->m_Paraxials.GetCurrentIndex() : -1;
    switch (id) {
    case ID_DELETE_SELECTED_POINT:
    case ID_GENERATE_PARAXIALS: return editable;
    case ID_INSERT_POINT:
    case ID_CONTINUE_PANORAMIC:
        // Curves whose first segment is not straight cannot take inserted points or be continued.
        return editable && curve && curve->GetSegmentCount() > 0 &&
               curve->GetSegment(0)->m_nKind == MCLine::Straight;
    case ID_DELETE_SEGMENT_PARAXIALS: return editable && s.segmentHasParaxials;
    case ID_DUPLICATE_PANORAMIC:
    case ID_SAVE_MPR_LINES: return curve != nullptr;
    case ID_LOAD_MPR_LINES: return s.hasDocument && s.hasImage;
    case ID_PANORAMIC_DELETE:
    case ID_PANORAMIC_DELETE_ALL: return curveCount > 0;
    case ID_PANORAMIC_FIRST:
    // With 3 curves and current 0, First and Previous are disabled; with current 2, Next and Last
    // are disabled below.
    case ID_PANORAMIC_PREVIOUS: return curveCount > 0 && curveIndex > 0;
    case ID_PANORAMIC_NEXT:
    case ID_PANORAMIC_LAST: return curveCount > 0 && curveIndex < curveCount - 1;
    case ID_PARAXIAL_DELETE:
    case ID_PARAXIAL_DELETE_ALL: return paraxialCount > 0;
    case ID_PARAXIAL_FIRST:
    case ID_PARAXIAL_PREVIOUS: return paraxialCount > 0 && paraxialIndex > 0;
    case ID_PARAXIAL_NEXT:
    case ID_PARAXIAL_LAST: return paraxialCount > 0 && paraxialIndex < paraxialCount - 1;
    case ID_PARAXIAL_PROPERTIES: return s.hasDocument;
    default: return false;
    }
}

int StepCurrentIndex(CurveStep step, int current, int count)
{
    switch (step) {
    // Stepping never leaves 0..count-1 from a valid index. Next at index 2 of 3 stays 2, Previous
    // at 0 stays 0, and First or Last on an empty container keeps current.
    case CurveStep::First: return count > 0 ? 0 : current;
    case CurveStep::Previous: return current >= 1 ? current - 1 : current;
    case CurveStep::Next: return current < count - 1 ? current + 1 : current;
    case CurveStep::Last: return count > 0 ? count - 1 : current;
    }
    // Reached only for a value outside the four enumerators.
    return current;
}

namespace {

const MCLine* selectedSegment(const MCCurve* curve, MCPoint imagePoint, CurvePointHit& hit)
{
    // A null result means no curve, or no segment end within kCurvePointTolerance of the click;
    // hit is then not a selection.
    if (!curve || !FindSelectedCurvePoint(*curve, imagePoint, hit))
        return nullptr;
    return curve->GetSegment(hit.segment);
}

}  // namespace

DeletePointAction DeleteSelectedPoint(MCCurve* curve, MCPoint imagePoint)
{
    if (!curve)
        return DeletePointAction::Nothing;
    // This check comes before any hit test, so on a one-segment or circle-first curve any click
    // asks for the whole curve to be deleted.
    if (curve->GetSegmentCount() == 1 ||
        (curve->GetSegmentCount() > 0 && curve->GetSegment(0)->m_nKind != MCLine::Straight))
        return DeletePointAction::DeleteCurve;
    CurvePointHit hit;
    const MCLine* segment = selectedSegment(curve, imagePoint, hit);
    if (!segment)
        return DeletePointAction::Nothing;
    // hit.which tells DeletePoint whether the start or the end of the segment goes.
    curve->DeletePoint(segment, hit.which);
    // The panoramic image changes its geometry: its annotations go with their history.
    curve->m_Annotations.FreeAll();
    return DeletePointAction::PointDeleted;
}

bool InsertSelectedPoint(MCCurve* curve, MCPoint imagePoint)
{
    CurvePointHit hit;
    const MCLine* segment = selectedSegment(curve, imagePoint, hit);
    if (!segment)
        return false;
    curve->InsertPoint(segment);
    return true;
}

bool DeleteSelectedSegmentParaxials(MCCurve* curve, MCPoint imagePoint)
{
    CurvePointHit hit;
    const MCLine* segment = selectedSegment(curve, imagePoint, hit);
    if (!segment)
        return false;
    curve->DeleteSegmentParaxials(segment);
    return true;
}

bool GenerateSelectedSegmentParaxials(MCCurve* curve, MCPoint imagePoint, int32_t width, int32_t height,
                                      int32_t distance, int32_t length)
{
    CurvePointHit hit;
    const MCLine* segment = selectedSegment(curve, imagePoint, hit);
    if (!segment)
        return false;
    // The length is halved in integers, so 101 gives a half length of 50.
    curve->GenerateParaxials(segment, width, height, distance < 1 ? 1 : distance, length / 2);
    return true;
}

bool StartContinuedCurve(MCCurveArray& curves, MCCurve& drawn, HeldCurve& held, MCPoint& lastPixel,
                         bool* outOfMemory)
{
    if (outOfMemory)
        *outOfMemory = false;
    const MCCurve* current = curves.GetCurrent();
    // Returning here leaves drawn untouched; an empty curve has no last pixel to continue from.
    if (!current || current->GetPixelCount() == 0)
        return false;
    bool copied = false;
    try {
        // Emptying first also clears drawn's paraxials and offsets, so nothing from an earlier
        // drawing survives the copy.
        drawn.RemoveAllSegments();
        drawn.CopyFrom(*current);
        // CopyFrom reports nothing, so success is judged by comparing segment and paraxial counts
        // with the source.
        copied = drawn.GetSegmentCount() == current->GetSegmentCount() &&
                 drawn.m_Paraxials.GetCount() == current->m_Paraxials.GetCount();
        for (int k = 0; copied && k < drawn.m_Paraxials.GetCount(); ++k)
            copied = drawn.m_Paraxials.GetAt(k)->m_Annotations.CopyFrom(
                current->m_Paraxials.GetAt(k)->m_Annotations);
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    MCPoint last;
    // When drawn has no pixels, GetPixelCount() - 1 wraps to the largest uint64_t and GetPixel
    // returns false.
    if (!copied || !drawn.GetPixel(drawn.GetPixelCount() - 1, last)) {
        // Out of memory is reported only when the copy failed, not when the last pixel was
        // missing.
        if (outOfMemory)
            *outOfMemory = !copied;
        drawn.RemoveAllSegments();
        return false;
    }
    held.index = curves.GetCurrentIndex();
    // TakeAt also adjusts the array's current index for the gap. The index is recorded first so
    // RestoreHeldCurve can reinsert at the same place.
    held.curve = curves.TakeAt(held.index);
    // Adding the curve's own last pixel appends a one-pixel segment, because the new segment's end
    // equals the previous end.
    drawn.AddPoint(last);
    lastPixel = last;
    return true;
}

bool FinishDrawnCurve(MCCurveArray& curves, MCCurve& drawn)
{
    // The count and current index are kept so a failed copy can be undone exactly.
    const int before = curves.GetCount();
    const int current = curves.GetCurrentIndex();
    if (!curves.AddCopy(&drawn))
        return false;
    MCCurve* added = curves.GetCurrent();
    if (!added || added->m_Paraxials.GetCount() != drawn.m_Paraxials.GetCount()) {
        // A paraxial that could not be copied would leave another's measurements on the wrong line.
        curves.RemoveAt(before);
        curves.SetCurrentIndex(current);
        return false;
    }
    for (int k = 0; k < drawn.m_Paraxials.GetCount(); ++k)
        added->m_Paraxials.GetAt(k)->m_Annotations = std::move(drawn.m_Paraxials.GetAt(k)->m_Annotations);
    return true;
}

void RestoreHeldCurve(MCCurveArray& curves, HeldCurve& held)
{
    // PutBack clamps the index and makes the curve current. Passing the unique_ptr by value leaves
    // held.curve null.
    if (held.curve)
        curves.PutBack(held.index, std::move(held.curve));
    held.index = -1;
}

bool ClipPointToPaneImage(int activePane, const MCImage* frame, const MCImage* paraxial,
                          const MCImage* panoramic, MCPoint anchor, MCPoint& point)
{
    const MCImage* image = activePane == 0   ? frame
                           : activePane == 1 ? paraxial
                           : activePane == 2 ? panoramic
                                             : nullptr;
    if (!image || !image->GetData() || image->GetWidth() == 0 || image->GetHeight() == 0)
        return false;
    // The image size becomes the clipping bounds; the point moves along the line from the anchor
    // into them.
    ClipLineEnd(point, anchor, int32_t(image->GetWidth()), int32_t(image->GetHeight()));
    return true;
}
