#pragma once
// A frame as the user sees it, at the image's own size, for export and printing: a 32-bit copy of
// the frame picture with the corner texts, the frame's annotations and measurements, the panoramic
// curves and the current curve's paraxial lines drawn over it with QPainter (shapes without
// antialiasing). The frame's cached picture is never drawn on.
//
// The drawers take the items of the rendered frame's list in list order and skip null items and
// items of another kind; a point an item lacks counts as (0, 0).

#include "volume/annotation.h"
#include "volume/overlay_drawing.h"

#include <QFont>

#include <memory>
#include <span>

class CDicomHeader;
class MCBitmap;
class MCCurveArray;
class QImage;
class QPainter;

using MCAnnotationItems = std::span<const std::unique_ptr<MCAnnotation>>;

// The label font of an item: the face (the generic sans-serif where it is not installed), pixel size =
// label size, bold unless the weight is 400, the item's italic and underline.
QFont RenderLabelFont(const MCAnnotation& item);
// A label size below 1 makes no font: such an item's text is not drawn.
inline bool HasRenderLabel(const MCAnnotation& item) { return item.m_nLabelSize >= 1; }

// Texts at their move offset, neither clipped nor wrapped.
void RenderTexts(QPainter& g, MCAnnotationItems items);
// Arrows shifted by their move offset: a 4-pixel shaft and a 14-pixel head 16 wide at point 0.
void RenderArrows(QPainter& g, MCAnnotationItems items);
// Distances shifted by their move offset, ends ordered left to right, the label turned along the line.
void RenderDistances(QPainter& g, MCAnnotationItems items, const MCPixelSpacing& spacing);
// Angles (points not shifted; the move offset places the text) with the arc of the smaller angle.
void RenderAngles(QPainter& g, MCAnnotationItems items);
// Every segment of every curve in one colour: straight ones end to end, circles along their path.
void RenderCurves(QPainter& g, const MCCurveArray& curves);
// The paraxial lines of the current curve that have a path, end to end.
void RenderParaxialLines(QPainter& g, const MCCurveArray& curves);

// What a frame rendering draws, gathered by the document for the rendered frame (its display index
// already made current by the caller).
struct MCFrameRenderSources {
    const QImage* frameBitmap = nullptr;  // the frame's cached picture (overlay planes burnt in)
    // Corner texts, drawn when showAnnotations is on.
    bool showAnnotations = false;
    int frameIndex = -1;
    const CDicomHeader* header = nullptr;  // the header of the file holding the rendered frame
    int windowCentre = 0;                  // in modality units
    int windowWidth = 0;
    // Items of the rendered frame's annotation list.
    MCAnnotationItems annotations;
    bool showTextsAndArrows = false;
    bool showMeasurements = false;
    MCPixelSpacing spacing;  // of the series, for distance labels
    // The series' curves, drawn when showCurves is on.
    const MCCurveArray* curves = nullptr;
    bool showCurves = false;
};

// The frame picture copied into Format_RGB32 with everything the sources switch on drawn over it in
// the order corner texts, texts, arrows, distances, angles, curves, paraxial lines. Null without a
// picture or when the copy cannot be made.
std::unique_ptr<QImage> RenderFrameImage(const MCFrameRenderSources& sources);

// A rendering as a 24-bit bitmap; null for a null or empty rendering.
std::unique_ptr<MCBitmap> RenderedFrameBitmap(const QImage* rendered);
