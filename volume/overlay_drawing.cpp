#include "volume/overlay_drawing.h"

#include "dicom/dicom_header.h"
#include "framework/format.h"
#include "framework/numeric.h"
#include "imaging/bitmap.h"
#include "imaging/bitmap_conversions.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;

using fw::rnd;

// A point moved by the offset and (dx, dy), computed wide and held in the i32 range.
MCPoint Shift(MCPoint p, MCPoint offset, int dx, int dy)
{
    return {TruncToI32(double(int64_t(p.x) + offset.x + dx)),
            TruncToI32(double(int64_t(p.y) + offset.y + dy))};
}

QPoint Q(MCPoint p) { return p.toQPoint(); }

fw::ColorRef ItemColor(const MCAnnotation& item) { return ColorRefFromColorBytes(item.m_Color); }

// The item's label font: character height = label size, escapement in tenths of a degree.
fw::LogFont ItemFont(const MCAnnotation& item, int escapement)
{
    fw::LogFont lf;
    lf.height = -item.m_nLabelSize;
    lf.escapement = lf.orientation = escapement;
    if (item.m_pFont) {
        lf.faceName = item.m_pFont->faceName;
        lf.weight = item.m_pFont->weight;
        lf.italic = item.m_pFont->italic != 0;
        lf.underline = item.m_pFont->underline != 0;
    }
    return lf;
}

fw::LogFont RulerFont(int weight, int escapement)
{
    fw::LogFont lf;
    lf.faceName = QStringLiteral("Arial");
    lf.height = -10;
    lf.weight = weight;
    lf.escapement = lf.orientation = escapement;
    return lf;
}

// The one-pixel square frame of half-size 3 that marks a measurement's end point.
void EndSquare(fw::DC& dc, MCPoint p, fw::ColorRef c)
{
    dc.FrameRect(fw::Rect(p.x - 3, p.y - 3, p.x + 3, p.y + 3), fw::Brush::solid(c));
}

// Units of a ruler: millimetres below 0.5 mm per pixel, else centimetres; u is units per pixel.
struct RulerUnits {
    const char* name;
    double perPixel;
};
RulerUnits UnitsFor(double spacing)
{
    if (spacing < 0.5)
        return {"mm", spacing};
    return {"cm", spacing / 10.0};
}

int TickLength(int i) { return i % 10 == 0 ? 15 : i % 5 == 0 ? 10 : 5; }

// The ticks' positions: pos(i) = rnd(i / u) for i below `count`, while below `limit`. Positions grow
// with i, so the walk stops at the first one past the limit. A spacing so coarse that many units share
// one pixel would walk on for as many units: past 16 units a pixel the ticks and numbers only pile
// up on each other, so the walk ends there.
template <class F>
void ForEachTick(double count, double u, int64_t limit, F&& f)
{
    if (!(u > 0.0) || !std::isfinite(u) || !(count > 0.0) || limit <= 0)
        return;
    limit = std::min<int64_t>(limit, INT32_MAX);
    count = std::min(count, 16.0 * (double(limit) + 1.0));
    for (int64_t i = 0; double(i) < count; ++i) {
        const double at = double(i) / u;
        if (!(at + 0.5 < double(limit)))
            return;
        f(int(i), rnd(at));
    }
}

}  // namespace

MCPixelSpacing MCPixelSpacing::FromRowColumn(double rowSpacing, double columnSpacing, bool known)
{
    // Half a spacing is no spacing: a length measured with one of them and 1 for the other would be
    // in neither millimetres nor pixels.
    const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!known || !usable(rowSpacing) || !usable(columnSpacing))
        return {1.0, 1.0, false};
    return {columnSpacing, rowSpacing, true};
}

MCPixelSpacing MCPixelSpacing::FromHeader(const CDicomHeader* header)
{
    double row = 1.0, column = 1.0;
    if (!header || !header->GetPixelSpacing(row, column))
        return {1.0, 1.0, false};
    return FromRowColumn(row, column);
}

void DrawHorizontalRuler(fw::DC& dc, int xStart, int xEnd, int y, double spacing, fw::ColorRef colour)
{
    fw::SavedDC saved(dc);
    const RulerUnits units = UnitsFor(spacing);
    const QString unit = QString::fromLatin1(units.name);
    dc.SelectFont(RulerFont(600, 0));
    dc.SetTextColor(colour);
    const int64_t n = int64_t(xEnd) - xStart + 1;
    const double count = std::floor(double(n) * units.perPixel + 0.5);
    dc.TextOut(xStart, y - dc.GetTextExtent(unit).height() - 1, unit);

    dc.SelectFont(RulerFont(400, 0));
    dc.SelectPen(fw::Pen{fw::Pen::Solid, 1, colour});
    ForEachTick(count, units.perPixel, int64_t(xEnd) - xStart, [&](int i, int offset) {
        const int x = xStart + offset;
        dc.MoveTo(x, y);
        dc.LineTo(x, y + TickLength(i));
        if (i % 10 != 0)
            return;
        const QString number = fw::cfmt("%d", i);
        const int w = dc.GetTextExtent(number).width();
        int left = x - w / 2;
        if (left < xStart)
            left = xStart;
        if (left + w > xEnd)
            left = xEnd - w;
        dc.TextOut(left, y + 17, number);
    });
}

void DrawRuler(fw::DC& dc, int x, int n, double spacing)
{
    fw::SavedDC saved(dc);
    const RulerUnits units = UnitsFor(spacing);
    const QString unit = QString::fromLatin1(units.name);
    dc.SelectFont(RulerFont(600, 2700));
    dc.SetTextColor(kParaxialRulerColor);
    dc.TextOut(x + dc.GetTextExtent(unit).height() + 1, 0, unit);
    const double count = std::floor((double(n) + 1.0) * units.perPixel + 0.5);

    dc.SelectFont(RulerFont(400, 2700));
    dc.SelectPen(fw::Pen{fw::Pen::Solid, 1, kParaxialRulerColor});
    ForEachTick(count, units.perPixel, n, [&](int i, int y) {
        dc.MoveTo(x - TickLength(i), y);
        dc.LineTo(x, y);
        if (i % 10 != 0)
            return;
        const QString number = fw::cfmt("%d", i);
        const int w = dc.GetTextExtent(number).width();
        int top = y - w / 2;
        if (top < 0)
            top = 0;
        if (top > n - w)
            top = n - w;
        dc.TextOut(x - 17, top, number);
    });
}

void DrawAnnotationText(fw::DC& dc, const MCAnnotation& item, const fw::Rect& rect)
{
    if (!item.m_strText)
        return;
    fw::SavedDC saved(dc);
    dc.SelectFont(ItemFont(item, 0));
    dc.SetTextColor(ItemColor(item));
    fw::Rect r = rect;
    // The text is what was typed: an ampersand is a character, not a mnemonic mark.
    dc.DrawText(*item.m_strText, r, fw::DT_LEFT | fw::DT_TOP | fw::DT_NOPREFIX);
}

void DrawAnnotationArrow(fw::DC& dc, const MCAnnotation& item, int dx, int dy)
{
    fw::SavedDC saved(dc);
    const fw::ColorRef c = ItemColor(item);
    const MCPoint a = Shift(item.GetPoint(0), item.m_ptOffset, dx, dy);
    const MCPoint b = Shift(item.GetPoint(1), item.m_ptOffset, dx, dy);
    dc.SelectPen(fw::Pen{fw::Pen::Solid, 4, c});
    dc.MoveTo(Q(a));
    dc.LineTo(Q(b));

    const double theta = SegmentAngle(a, b) * kPi / 180.0;
    const double s = std::sin(theta), co = std::cos(theta);
    const QPoint base(rnd(a.x + 14 * co), rnd(a.y - 14 * s));
    const std::vector<QPoint> head{Q(a), QPoint(rnd(base.x() - 8 * s), rnd(base.y() - 8 * co)),
                                   QPoint(rnd(base.x() + 8 * s), rnd(base.y() + 8 * co))};
    dc.SelectPen(fw::Pen{fw::Pen::Solid, 1, c});
    dc.SelectBrush(fw::Brush::solid(c));
    dc.Polygon(head);
}

QString DistanceLabel(const MCPixelSpacing& spacing, MCPoint p0, MCPoint p1)
{
    // A length read off a series without a spacing is in pixels: labelled in millimetres, it would
    // be taken for one.
    return fw::cfmt(spacing.known ? " %.2fmm " : " %.2fpx ",
                    PointDistanceMM(p0.x, p0.y, p1.x, p1.y, spacing.x, spacing.y));
}

void DrawAnnotationDistance(const MCPixelSpacing& spacing, fw::DC& dc, const MCAnnotation& item, int dx,
                            int dy)
{
    fw::SavedDC saved(dc);
    const fw::ColorRef c = ItemColor(item);
    const MCPoint a = Shift(item.GetPoint(0), item.m_ptOffset, dx, dy);
    const MCPoint b = Shift(item.GetPoint(1), item.m_ptOffset, dx, dy);
    EndSquare(dc, a, c);
    EndSquare(dc, b, c);

    const double t = SegmentAngle(a, b);
    const double theta = t * kPi / 180.0;
    const double s = std::sin(theta), co = std::cos(theta);
    const double labelAngle = item.m_pFont ? item.m_pFont->angle : 0.0;
    dc.SelectFont(ItemFont(item, 10 * rnd(labelAngle)));
    const QString label = DistanceLabel(spacing, a, b);
    const int n = int(PointDistance(a, b));
    const QSize extent = dc.GetTextExtent(label);
    const int w = extent.width(), h = extent.height();
    dc.SetTextColor(c);
    dc.SelectPen(fw::Pen{fw::Pen::Solid, item.m_nLineWidth, c});

    const bool forward = t >= -90.0 && t <= 90.0;
    const double halfH = h * 0.5;
    QPoint origin;
    if (n > w + 4) {
        const int g = (n - w) / 2;
        const QPoint g1(rnd(a.x + g * co), rnd(a.y - g * s));
        const QPoint g2(rnd(b.x - g * co), rnd(b.y + g * s));
        dc.MoveTo(Q(a));
        dc.LineTo(g1);
        dc.MoveTo(g2);
        dc.LineTo(Q(b));
        // The label fills the gap, centred across the line, read from its left end.
        origin = forward ? QPoint(g1.x() - rnd(halfH * s), g1.y() - rnd(halfH * co))
                         : QPoint(g2.x() + rnd(halfH * s), g2.y() + rnd(halfH * co));
    } else {
        dc.MoveTo(Q(a));
        dc.LineTo(Q(b));
        // Half a text height beside the line, centred on its middle (hd < 0 for a label longer than
        // the line).
        const double hd = (n - w) / 2.0;
        if (forward) {
            const QPoint q(rnd(a.x + hd * co), rnd(a.y - hd * s));
            origin = QPoint(q.x() + rnd(halfH * s), q.y() + rnd(halfH * co));
        } else {
            const QPoint q(rnd(b.x - hd * co), rnd(b.y + hd * s));
            origin = QPoint(q.x() - rnd(halfH * s), q.y() - rnd(halfH * co));
        }
    }
    dc.TextOut(origin.x(), origin.y(), label);
}

void DrawAnnotationAngle(fw::DC& dc, const MCAnnotation& item, int dx, int dy)
{
    fw::SavedDC saved(dc);
    const fw::ColorRef c = ItemColor(item);
    const MCPoint none;
    const MCPoint v = Shift(item.GetPoint(0), none, dx, dy);
    const MCPoint a = Shift(item.GetPoint(1), none, dx, dy);
    const MCPoint b = Shift(item.GetPoint(2), none, dx, dy);
    EndSquare(dc, a, c);
    EndSquare(dc, b, c);
    dc.SelectPen(fw::Pen{fw::Pen::Solid, item.m_nLineWidth, c});
    dc.MoveTo(Q(v));
    dc.LineTo(Q(a));
    dc.MoveTo(Q(v));
    dc.LineTo(Q(b));

    double a1 = SegmentAngle(v, a), a2 = SegmentAngle(v, b);
    auto radial = [&](double deg) {
        const double r = deg * kPi / 180.0;
        return QPoint(rnd(v.x + 30 * std::cos(r)), rnd(v.y - 30 * std::sin(r)));
    };
    const QPoint r1 = radial(a1), r2 = radial(a2);
    if (r1 != r2) {
        if (a1 < 0)
            a1 += 360.0;
        if (a2 < 0)
            a2 += 360.0;
        // Counter-clockwise from start to end over the smaller angle between the legs.
        bool fromR1;
        if (a1 < 180.0)
            fromR1 = a2 - a1 >= 0.0 && a2 - a1 <= 180.0;
        else
            fromR1 = !(a1 - a2 >= 0.0 && a1 - a2 <= 180.0);
        dc.Arc(fw::Rect(v.x - 30, v.y - 30, v.x + 30, v.y + 30), fromR1 ? r1 : r2, fromR1 ? r2 : r1);
    }

    if (item.m_strText) {
        dc.SelectFont(ItemFont(item, 0));
        dc.SetTextColor(c);
        const MCPoint at = Shift(MCPoint(), item.m_ptOffset, dx, dy);
        dc.TextOut(at.x, at.y, *item.m_strText);
    }
}

void MergeOverlayBitmap(MCBitmap& bitmap, const QImage& overlay)
{
    unsigned char* d = bitmap.GetDib();
    if (!d || bitmap.GetSize() == 0 || overlay.isNull())
        return;
    const dib::Layout l = dib::Parse(d);
    // Only a 32-bit DIB has the room for the overlay's pixels and a fourth byte to keep.
    if (l.bits != 32 || l.width <= 0 || l.rows() == 0 || l.totalSize() > bitmap.GetSize())
        return;
    if (overlay.depth() != 24 && overlay.depth() != 32)
        return;
    if (int64_t(overlay.width()) != l.width || uint64_t(overlay.height()) != l.rows())
        return;
    const QImage::Format f = overlay.format();
    const bool direct = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
    const QImage converted = direct ? QImage() : overlay.convertToFormat(QImage::Format_RGB32);
    const QImage& src = direct ? overlay : converted;
    if (src.isNull())
        return;
    unsigned char* bits = d + l.pixelOffset();
    const bool topDown = l.height < 0;
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        unsigned char* t = bits + (topDown ? uint64_t(y) : uint64_t(h - 1 - y)) * l.stride;
        for (int x = 0; x < w; ++x, t += 4) {
            const QRgb p = s[x];
            if ((p & 0x00FFFFFFu) == 0)
                continue;
            t[0] = uint8_t(qBlue(p));
            t[1] = uint8_t(qGreen(p));
            t[2] = uint8_t(qRed(p));
        }
    }
}
