#pragma once
// The plain parts of the view's panoramic and paraxial line commands: finding the curve point a
// context-menu click chose, the segment a hand-drawn paraxial belongs to, the rules that enable each
// command, and stepping the current curve or paraxial. The view's handlers gather their state, call
// these and rebuild their images.

#include "volume/curve_geometry.h"

#include <cstdint>
#include <memory>

class MCImage;

// Command ids of the curve commands.
enum CurveCommandId : int {
    ID_DELETE_SELECTED_POINT = 32869,
    ID_INSERT_POINT = 32871,
    ID_CONTINUE_PANORAMIC = 32872,
    ID_DUPLICATE_PANORAMIC = 32874,
    ID_DELETE_SEGMENT_PARAXIALS = 32876,
    ID_GENERATE_PARAXIALS = 32877,
    ID_SAVE_MPR_LINES = 32885,
    ID_LOAD_MPR_LINES = 32886,
    ID_PANORAMIC_DELETE = 32903,
    ID_PANORAMIC_DELETE_ALL = 32904,
    ID_PANORAMIC_FIRST = 32905,
    ID_PANORAMIC_PREVIOUS = 32906,
    ID_PANORAMIC_NEXT = 32907,
    ID_PANORAMIC_LAST = 32908,
    ID_PARAXIAL_DELETE = 32909,
    ID_PARAXIAL_DELETE_ALL = 32910,
    ID_PARAXIAL_FIRST = 32911,
    ID_PARAXIAL_PREVIOUS = 32912,
    ID_PARAXIAL_NEXT = 32913,
    ID_PARAXIAL_LAST = 32914,
    ID_PARAXIAL_PROPERTIES = 32915,
};

// A point of a curve chosen by a click: its segment and which end (0 start, 1 end).
struct CurvePointHit {
    int segment = -1;
    int which = 0;
};
// Max distance along x and along y between a click and a curve point that selects it.
constexpr int32_t kCurvePointTolerance = 3;
// Tries the segments in order, for each its start and then its end: the first point whose x and y
// both lie within 3 of `imagePoint` (image coordinates of the axial frame). False when none does. A
// click on a joint so selects the end of the earlier segment, except at the curve's first point.
bool FindSelectedCurvePoint(const MCCurve& curve, MCPoint imagePoint, CurvePointHit& hit);

// The segment a paraxial drawn by hand belongs to: the one where its path first meets the curve
// (MCCurve::FindCrossing), -1 when it does not meet it.
int32_t ParaxialSegmentId(const MCCurve& curve, const MCLine& line);

// What the update handlers of the curve commands look at.
struct CurveCommandState {
    bool hasDocument = false;
    bool hasImage = false;                 // a series is loaded: the current frame image exists
    int activePane = 0;                    // active pane of the current layout (0 the axial frame)
    bool panoramicLineTool = false;        // the current tool is the panoramic line tool
    bool drawingCurve = false;             // the panoramic line tool is drawing
    bool segmentHasParaxials = false;      // set by the right-click that opened the context menu
    const MCCurveArray* curves = nullptr;  // the series' curves; null without a series
};
// Whether the command is enabled; false for an id that is not a curve command.
bool IsCurveCommandEnabled(int id, const CurveCommandState& state);

// Index steps of the navigation commands on a container of `count` elements whose current index is
// `current`: the new current index, or `current` when the step does not apply (First and Last need
// an element, Previous an index above 0, Next an index below count - 1).
enum class CurveStep { First, Previous, Next, Last };
int StepCurrentIndex(CurveStep step, int current, int count);

// ---- the context-menu commands on the current curve, found again from the clicked point ----

// Delete Selected Point: on a curve of one segment, or one whose first segment is a circle, the whole
// curve goes (the view's DeleteCurrentCurve, which also switches the tool: DeleteCurve, nothing done
// here); otherwise the selected start or end is deleted and the panoramic annotations are emptied
// with their history (PointDeleted). Nothing without a curve or a point within reach.
enum class DeletePointAction { Nothing, DeleteCurve, PointDeleted };
DeletePointAction DeleteSelectedPoint(MCCurve* curve, MCPoint imagePoint);
// Insert Point In Selected Segment; the panoramic annotations stay. False when nothing was selected.
bool InsertSelectedPoint(MCCurve* curve, MCPoint imagePoint);
// Delete Paraxials In Selected Segment.
bool DeleteSelectedSegmentParaxials(MCCurve* curve, MCPoint imagePoint);
// Generate Paraxials In Selected Segment: every `distance` path pixels (below 1 counts as 1), half
// length `length` / 2, on a frame of width x height; the last one made becomes current.
bool GenerateSelectedSegmentParaxials(MCCurve* curve, MCPoint imagePoint, int32_t width, int32_t height,
                                      int32_t distance, int32_t length);

// Continue Panoramic Line. The curve being continued leaves the array for the drawing, but the object
// is held, annotations and all: when the drawing is abandoned it goes back to its place; when the
// drawing is finished the tool adds its copy as a new curve and the held one is dropped.
struct HeldCurve {
    int index = -1;
    std::unique_ptr<MCCurve> curve;
};
// `drawn` becomes a copy of the current curve (segments, paraxials, offsets) with a one-pixel segment
// appended at its last pixel, which is written to `lastPixel` for the tool's first move; the current
// curve goes into `held`. Each paraxial of the copy carries a copy of its source's annotations: a
// paraxial keeps its line and so its image, and what was measured on it stays with it through the
// drawing. False, nothing changed, without a current curve or when the copy fails; `outOfMemory`,
// when given, tells the second case.
bool StartContinuedCurve(MCCurveArray& curves, MCCurve& drawn, HeldCurve& held, MCPoint& lastPixel,
                         bool* outOfMemory = nullptr);
// Ends a drawing: a copy of `drawn` joins the array at its end as the current curve, and each of its
// paraxials takes over the annotations of the drawn paraxial it copies (the panoramic image is new,
// so no panoramic annotation comes along). False, the array unchanged, when the copy fails.
bool FinishDrawnCurve(MCCurveArray& curves, MCCurve& drawn);
// Puts a held curve back at its index and makes it current; nothing when none is held.
void RestoreHeldCurve(MCCurveArray& curves, HeldCurve& held);

// The view's clipping of a drawn line into the image of the active pane: the frame image for pane 0,
// the paraxial image for 1, the panoramic image for 2. False, point unchanged, for another pane or a
// missing image; else the point is clipped into the image along the line from the anchor.
bool ClipPointToPaneImage(int activePane, const MCImage* frame, const MCImage* paraxial,
                          const MCImage* panoramic, MCPoint anchor, MCPoint& point);
