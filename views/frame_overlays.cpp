/*
 * Draws a frame's overlays onto a copy of its picture that it owns. RenderFrameImage makes the
 * copy, checks that it shares no pixels with the cached picture and opens one painter on it. It
 * then calls the corner-text drawer and each renderer in turn, each guarded by its switch in the
 * sources. Every renderer opens a PainterScope, so the pen, brush, font and antialiasing it sets
 * are undone before the next one runs. Annotation renderers take their colour from each item;
 * curves and paraxial lines use fixed colours.
 */
#include "views/frame_overlays.h"

#include "framework/format.h"
#include "framework/numeric.h"
#include "imaging/bitmap.h"
#include "views/frame_drawing.h"
#include "volume/curve_geometry.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <utility>

namespace {

using fw::rnd;

// The renderings' own value of pi: their arrow heads, gaps and arcs fall on these pixels.
constexpr double kRenderPi = 3.14159;
// The value of SegmentAngle is taken as degrees; 90 gives 1.570795, a little under pi/2.
double Radians(double degrees) { return degrees * kRenderPi / 180.0; }

// Fixed colours for curve segments and paraxial lines; the items' own colours play no part here.
const QColor kCurveColor(255, 64, 255);
const QColor kParaxialColor(255, 128, 0);

// Fully opaque; only the item's red, green and blue are read.
QColor ItemColor(const MCAnnotation& item)
{
    return QColor(item.m_Color.red, item.m_Color.green, item.m_Color.blue);
}

// Flat caps end a line at its end point without extending past it, so ends meet the end rectangles
// and arrow heads exactly.
QPen SolidPen(const QColor& c, int width)
{
    return QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

QPoint Moved(MCPoint p, MCPoint offset)
{
    // Each coordinate is widened to 64 bits before the offset is added, and the sum goes back to
    // int through TruncToI32.
    return QPoint(TruncToI32(double(int64_t(p.x) + offset.x)), TruncToI32(double(int64_t(p.y) + offset.y)));
}

// The painter state a drawer changes, put back when it leaves.
class PainterScope {
public:
    // Saving first lets the destructor's restore bring back the caller's pen, brush, font and
    // antialiasing; no copying means one restore per save.
    explicit PainterScope(QPainter& g) : g_(g)
    {
        g_.save();
        g_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~PainterScope() { g_.restore(); }
    PainterScope(const PainterScope&) = delete;
    PainterScope& operator=(const PainterScope&) = delete;

private:
    QPainter& g_;
};

// The outline of the 7 by 7 rectangle from p - 3, covering 8 pixels with a one-pixel pen.
void EndRectangle(QPainter& g, QPoint p) { g.drawRect(QRect(p.x() - 3, p.y() - 3, 7, 7)); }

// Text with its layout box's top-left corner at `at`.
void DrawLabel(QPainter& g, const QFont& font, const QColor& c, QPointF at, const QString& text)
{
    g.setFont(font);
    g.setPen(c);
    // drawText at a point puts the baseline there, so adding the ascent moves the box's top edge
    // to at.y.
    g.drawText(QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), text);
}

template <class F>
void ForEachOfType(MCAnnotationItems items, int32_t type, F&& f)
{
    // The span is only a view, so taking it by value copies no items.
    for (const std::unique_ptr<MCAnnotation>& item : items) {
        if (item && item->m_nType == type)
            f(*item);
    }
}

}  // namespace

QFont RenderLabelFont(const MCAnnotation& item)
{
    // A face that is not installed gives way to the generic sans-serif through the style hint.
    QFont font(item.m_pFont ? item.m_pFont->faceName : QString());
    font.setStyleHint(QFont::SansSerif);
    // Clamped so setPixelSize always gets a valid size; items under 1 are kept from drawing by
    // HasRenderLabel anyway.
    font.setPixelSize(std::max(item.m_nLabelSize, 1));
    // Any weight other than 400, lighter ones included, is drawn bold; with no font object the
    // text is normal, upright and not underlined.
    const bool bold = item.m_pFont && item.m_pFont->weight != 400;
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(item.m_pFont && item.m_pFont->italic != 0);
    font.setUnderline(item.m_pFont && item.m_pFont->underline != 0);
    font.setKerning(false);
    return font;
}

void RenderTexts(QPainter& g, MCAnnotationItems items)
{
    PainterScope scope(g);
    ForEachOfType(items, MCAnnotation::Text, [&](const MCAnnotation& item) {
        if (!item.m_strText || !HasRenderLabel(item))
            return;
        // Several lines stay several lines; nothing is clipped or wrapped.
        g.setFont(RenderLabelFont(item));
        g.setPen(ItemColor(item));
        const QPointF at(item.m_ptOffset.x, item.m_ptOffset.y);
        // A zero-size rectangle with TextDontClip lets the text run freely from its top-left
        // corner, and embedded line breaks start new lines.
        g.drawText(QRectF(at, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                   *item.m_strText);
    });
}

void RenderArrows(QPainter& g, MCAnnotationItems items)
{
    PainterScope scope(g);
    ForEachOfType(items, MCAnnotation::Arrow, [&](const MCAnnotation& item) {
        const QColor c = ItemColor(item);
        const QPoint a = Moved(item.GetPoint(0), item.m_ptOffset);
        const QPoint b = Moved(item.GetPoint(1), item.m_ptOffset);
        g.setPen(SolidPen(c, 4));
        g.setBrush(Qt::NoBrush);
        g.drawLine(a, b);

        // The head points back at point 0: with an angle of 0 and a at (0, 0) the base is (14, 0)
        // and the corners are (14, -8) and (14, 8).
        const double theta = Radians(SegmentAngle(MCPoint(a), MCPoint(b)));
        const double s = std::sin(theta), co = std::cos(theta);
        const QPoint base(rnd(a.x() + 14 * co), rnd(a.y() - 14 * s));
        QPolygon head;
        head << a << QPoint(rnd(base.x() - 8 * s), rnd(base.y() - 8 * co))
             << QPoint(rnd(base.x() + 8 * s), rnd(base.y() + 8 * co));
        // The head is outlined with a one-pixel pen and filled in the same colour, so it keeps its
        // 16-pixel width.
        g.setPen(SolidPen(c, 1));
        g.setBrush(c);
        g.drawPolygon(head, Qt::OddEvenFill);
    });
}

void RenderDistances(QPainter& g, MCAnnotationItems items, const MCPixelSpacing& spacing)
{
    PainterScope scope(g);
    ForEachOfType(items, MCAnnotation::Distance, [&](const MCAnnotation& item) {
        const QColor c = ItemColor(item);
        QPoint a = Moved(item.GetPoint(0), item.m_ptOffset);
        QPoint b = Moved(item.GetPoint(1), item.m_ptOffset);
        g.setPen(SolidPen(c, 1));
        g.setBrush(Qt::NoBrush);
        // The end rectangles are drawn before the ends may be swapped, so both ends get one either
        // way.
        EndRectangle(g, a);
        EndRectangle(g, b);

        // Ends ordered left to right, so the label always reads from left to right.
        double m = SegmentAngle(MCPoint(a), MCPoint(b));
        if (m < -90.0 || m > 90.0) {
            std::swap(a, b);
            m = SegmentAngle(MCPoint(a), MCPoint(b));
        }
        const double theta = Radians(m);
        const double s = std::sin(theta), co = std::cos(theta);
        const QString label = DistanceLabel(spacing, MCPoint(a), MCPoint(b));
        const bool hasFont = HasRenderLabel(item);
        const QFont font = RenderLabelFont(item);
        // Without a font the label measures 0 by 0, so the line still opens a gap of half its
        // length at its middle.
        int w = 0, h = 0;
        if (hasFont) {
            const QFontMetricsF fm(font);
            w = rnd(fm.horizontalAdvance(label));
            h = rnd(fm.height());
        }
        const int n = TruncToI32(PointDistance(MCPoint(a), MCPoint(b)));
        const double halfH = h * 0.5;
        QPoint origin;
        // A gap is cut only when the label fits with more than 4 pixels to spare. Example: length
        // 100, label 40 wide gives gap 30, segments of 30 pixels at each end, and the label
        // starting 30 pixels from a, lifted by half its height so it sits centred on the line.
        if (n > w + 4) {
            const int gap = (n - w) / 2;
            const QPoint g1(rnd(a.x() + gap * co), rnd(a.y() - gap * s));
            const QPoint g2(rnd(b.x() - gap * co), rnd(b.y() + gap * s));
            g.drawLine(a, g1);
            g.drawLine(g2, b);
            origin = QPoint(g1.x() - rnd(halfH * s), g1.y() - rnd(halfH * co));
        } else {
            // The label does not fit: the line stays whole and the label is centred on it along
            // its length, starting before a when wider. Example: length 30, label 40 gives hd -5,
            // and the label hangs half its height below the line.
            g.drawLine(a, b);
            const double hd = (n - w) / 2.0;
            const QPoint q(rnd(a.x() + hd * co), rnd(a.y() - hd * s));
            origin = QPoint(q.x() + rnd(halfH * s), q.y() + rnd(halfH * co));
        }
        if (!hasFont)
            return;
        // Save and restore hold the translation and rotation to this one label.
        g.save();
        g.translate(origin);
        // Qt's rotate turns clockwise with y pointing down, while the offsets above treat the
        // angle as rising against y, hence the minus sign.
        g.rotate(-m);
        DrawLabel(g, font, c, QPointF(0, 0), label);
        g.restore();
    });
}

void RenderAngles(QPainter& g, MCAnnotationItems items)
{
    PainterScope scope(g);
    ForEachOfType(items, MCAnnotation::Angle, [&](const MCAnnotation& item) {
        const QColor c = ItemColor(item);
        // Point 0 is the vertex and points 1 and 2 the arm ends; none is shifted.
        const MCPoint v = item.GetPoint(0), a = item.GetPoint(1), b = item.GetPoint(2);
        g.setPen(SolidPen(c, 1));
        g.setBrush(Qt::NoBrush);
        EndRectangle(g, a.toQPoint());
        EndRectangle(g, b.toQPoint());
        const double a1 = SegmentAngle(v, a), a2 = SegmentAngle(v, b);
        g.drawLine(v.toQPoint(), a.toQPoint());
        g.drawLine(v.toQPoint(), b.toQPoint());

        auto radial = [&](double deg) {
            const double r = Radians(deg);
            return QPoint(rnd(v.x + 30 * std::cos(r)), rnd(v.y - 30 * std::sin(r)));
        };
        // No arc when both arm directions land on the same pixel at radius 30.
        if (radial(a1) != radial(a2)) {
            // Angles measured clockwise with y pointing down, as the arc's start and sweep are given.
            const double p = 360.0 - (a1 < 0 ? a1 + 360.0 : a1);
            const double q = 360.0 - (a2 < 0 ? a2 + 360.0 : a2);
            auto wrap = [](double x) { return x < 0 ? x + 360.0 : x; };
            double start, sweep;
            if (p >= 0.0 && p < 180.0) {
                const bool fromP = q - p >= 0.0 && q - p <= 180.0;
                start = fromP ? p : q;
                sweep = fromP ? wrap(q - p) : wrap(p - q);
            } else {
                const bool fromQ = p - q >= 0.0 && p - q <= 180.0;
                start = fromQ ? q : p;
                sweep = fromQ ? wrap(p - q) : wrap(q - p);
            }
            // drawArc counts counter-clockwise in sixteenths of a degree.
            g.drawArc(QRect(v.x - 30, v.y - 30, 60, 60), -rnd(start * 16.0), -rnd(sweep * 16.0));
        }
        if (item.m_strText && HasRenderLabel(item))
            DrawLabel(g, RenderLabelFont(item), c, QPointF(item.m_ptOffset.x, item.m_ptOffset.y),
                      *item.m_strText);
    });
}

void RenderCurves(QPainter& g, const MCCurveArray& curves)
{
    PainterScope scope(g);
    g.setPen(SolidPen(kCurveColor, 1));
    g.setBrush(Qt::NoBrush);
    for (int i = 0; i < curves.GetCount(); ++i) {
        const MCCurve* curve = curves.GetAt(i);
        if (!curve)
            continue;
        for (const std::unique_ptr<MCLine>& segment : curve->m_Segments) {
            if (!segment)
                continue;
            // Circle segments follow the points of their path; a path with no points draws
            // nothing, and every other kind is one straight line.
            if (segment->m_nKind == MCLine::Circle) {
                const std::span<const MCPoint> path = segment->Path();
                if (path.empty())
                    continue;
                QPolygon line;
                line.reserve(qsizetype(path.size()));
                for (const MCPoint& p : path)
                    line << p.toQPoint();
                g.drawPolyline(line);
            } else {
                g.drawLine(segment->GetStart().toQPoint(), segment->GetEnd().toQPoint());
            }
        }
    }
}

void RenderParaxialLines(QPainter& g, const MCCurveArray& curves)
{
    // Only the current curve's paraxials are drawn; with no current curve the painter is left
    // untouched.
    const MCCurve* curve = curves.GetCurrent();
    if (!curve)
        return;
    PainterScope scope(g);
    g.setPen(SolidPen(kParaxialColor, 1));
    g.setBrush(Qt::NoBrush);
    for (int i = 0; i < curve->m_Paraxials.GetCount(); ++i) {
        const MCLine* line = curve->m_Paraxials.GetAt(i);
        // A line with no path points is skipped even though it has a start and an end.
        if (line && line->GetPathCount() > 0)
            g.drawLine(line->GetStart().toQPoint(), line->GetEnd().toQPoint());
    }
}

std::unique_ptr<QImage> RenderFrameImage(const MCFrameRenderSources& sources)
{
    if (!sources.frameBitmap || sources.frameBitmap->isNull())
        return nullptr;
    // A copy of its own: drawing must never reach the frame's cached picture, which may share data.
    auto copy = std::make_unique<QImage>(sources.frameBitmap->convertToFormat(QImage::Format_RGB32));
    if (copy->isNull())
        return nullptr;
    // Forces the copy into a buffer of its own, even when the conversion handed back data shared
    // with the source.
    copy->detach();
    // When the bits still match the cached picture, null is returned rather than drawing on the
    // cache.
    if (copy->isNull() || copy->constBits() == sources.frameBitmap->constBits())
        return nullptr;
    QPainter g(copy.get());
    // A painter that fails to begin on the image gives null.
    if (!g.isActive())
        return nullptr;
    g.setRenderHint(QPainter::Antialiasing, false);
    if (sources.showAnnotations)
        DrawImageTexts(&g, sources.frameIndex, sources.header, sources.windowCentre, sources.windowWidth, 0,
                       0, copy->width(), copy->height(), 1.0);
    if (sources.showTextsAndArrows) {
        RenderTexts(g, sources.annotations);
        RenderArrows(g, sources.annotations);
    }
    if (sources.showMeasurements) {
        RenderDistances(g, sources.annotations, sources.spacing);
        RenderAngles(g, sources.annotations);
    }
    if (sources.showCurves && sources.curves) {
        RenderCurves(g, *sources.curves);
        RenderParaxialLines(g, *sources.curves);
    }
    // Painting is finished before the image is handed out.
    g.end();
    return copy;
}

std::unique_ptr<MCBitmap> RenderedFrameBitmap(const QImage* rendered)
{
    if (!rendered || rendered->isNull())
        return nullptr;
    auto bitmap = std::make_unique<MCBitmap>(rendered);
    // A bitmap whose size reads 0 counts as failed.
    if (bitmap->GetSize() == 0)
        return nullptr;
    return bitmap;
}
