#pragma once
// Drawing of rulers, annotations and measurements onto a black drawing surface at the image's own
// scale (one image pixel is one surface pixel, no zoom, no selection squares), and the merge of such a
// surface into a 32-bit bitmap. Export, print and the paraxial images dialog draw with these, so a
// measurement reads the same everywhere.
//
// Every routine draws through an fw::DC whose owner has set a transparent background; each selects
// its own font, pen and brush only while it draws and restores the DC's font, pen, brush and text
// colour before it returns.

#include "framework/dc.h"
#include "volume/annotation.h"

class CDicomHeader;
class MCBitmap;
class QImage;

// Millimetres per pixel along x (across the columns: the column spacing, Pixel Spacing's second
// value) and along y (down the rows: the row spacing, the first value). One rule for every
// measurement, so the screen, the dialog, export and print agree.
struct MCPixelSpacing {
    double x = 1.0;
    double y = 1.0;
    // False where the series gives no spacing: lengths are then in pixels and say so.
    bool known = true;

    // From Pixel Spacing's two values in their stored order. Unless both are above 0 (and `known`),
    // the spacing is not known and both are 1: lengths are in pixels across and down alike.
    static MCPixelSpacing FromRowColumn(double rowSpacing, double columnSpacing, bool known = true);
    // The header's Pixel Spacing; both 1 and not known without a header or without both values.
    static MCPixelSpacing FromHeader(const CDicomHeader* header);
    bool operator==(const MCPixelSpacing&) const = default;
};

// The ruler's colour in the paraxial images dialog.
inline constexpr fw::ColorRef kParaxialRulerColor = fw::rgb(0x80, 0xFF, 0x00);

// A horizontal ruler from xStart to xEnd along row y: its unit ("mm" below 0.5 mm per pixel, else
// "cm") just above the row at xStart, ticks of 15, 10 and 5 pixels below it and the number of every
// tenth unit under the ticks, kept between xStart and xEnd. `spacing` is millimetres per pixel.
void DrawHorizontalRuler(fw::DC& dc, int xStart, int xEnd, int y, double spacing, fw::ColorRef colour);

// A vertical ruler whose ticks end at column x, for an image n rows high: ticks to the left of x,
// text rotated to run downwards, in the paraxial ruler colour.
void DrawRuler(fw::DC& dc, int x, int n, double spacing);

// A text item into `rect` (left and top aligned, line breaks honoured, no wrapping, clipped).
void DrawAnnotationText(fw::DC& dc, const MCAnnotation& item, const fw::Rect& rect);
inline void DrawAnnotationText(fw::DC& dc, const MCAnnotation& item, int left, int top, int right, int bottom)
{
    DrawAnnotationText(dc, item, fw::Rect(left, top, right, bottom));
}
// An arrow shifted by its move offset and (dx, dy): a 4-pixel shaft and a filled head at point 0.
void DrawAnnotationArrow(fw::DC& dc, const MCAnnotation& item, int dx, int dy);
// A distance shifted by its move offset and (dx, dy), labelled " %.2fmm " in the item's font.
void DrawAnnotationDistance(const MCPixelSpacing& spacing, fw::DC& dc, const MCAnnotation& item, int dx,
                            int dy);
// An angle shifted by (dx, dy) (not by its move offset, which places its text): both legs, the arc of
// the smaller angle between them and the item's text.
void DrawAnnotationAngle(fw::DC& dc, const MCAnnotation& item, int dx, int dy);

// The paraxial dialog's names for the same two drawings.
inline void DrawDistanceMeasurement(const MCPixelSpacing& spacing, fw::DC& dc, const MCAnnotation& item,
                                    int dx, int dy)
{
    DrawAnnotationDistance(spacing, dc, item, dx, dy);
}
inline void DrawAngleMeasurement(fw::DC& dc, const MCAnnotation& item, int dx, int dy)
{
    DrawAnnotationAngle(dc, item, dx, dy);
}

// The label a distance gets: " %.2fmm " of its length in millimetres from p0 to p1.
QString DistanceLabel(const MCPixelSpacing& spacing, MCPoint p0, MCPoint p1);

// Copies blue, green and red of every overlay pixel that is not black into the pixel of the same
// column and row (counted from the top) of the bitmap, leaving its fourth byte. Nothing changes
// unless the bitmap is a 32-bit DIB with pixels and the overlay a 24- or 32-bit image of the same
// width and height.
void MergeOverlayBitmap(MCBitmap& bitmap, const QImage& overlay);
