#include "volume/annotation.h"

#include "dicom/dicom_tag.h"
#include "framework/dc.h"
#include "imaging/controls/user_options.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

std::atomic<int32_t> g_lastAnnotationId{0};

// The options new items take their look from. Without a record (a headless tool or test that made
// none) the record's own defaults apply.
struct AnnotationOptions {
    int fontSizeType = 1;
    int fontSizeFactor = 40;
    int annoHeight = MCOptionsFont().lfHeight;
    int lineWidth = 1;
    fw::ColorRef annoColor = 0xFFFF;
    fw::ColorRef distColor = 255;
    fw::ColorRef angleColor = 255;
    QString annoFace = MCOptionsFont().lfFaceName;
    QString measFace = MCOptionsFont().lfFaceName;
};

AnnotationOptions CurrentOptions()
{
    AnnotationOptions o;
    if (const MCUserOptions* u = AppUserOptions) {
        o.fontSizeType = u->m_nFontSizeType;
        o.fontSizeFactor = u->m_nFontSizeFactor;
        o.annoHeight = u->m_AnnoFont.lfHeight;
        o.lineWidth = u->m_nLineWidth;
        o.annoColor = u->m_crAnnoColor;
        o.distColor = u->m_crDistColor;
        o.angleColor = u->m_crAngleColor;
        o.annoFace = u->m_AnnoFont.lfFaceName;
        o.measFace = u->m_MeasFont.lfFaceName;
    }
    return o;
}

// The green every caller of SetFont passes (bytes 0, 255, 0, 0).
constexpr uint32_t kSetFontColour = 65280;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

int32_t NewAnnotationId()
{
    // The counter wraps like the atomic itself rather than overflowing the signed addition.
    return int32_t(uint32_t(g_lastAnnotationId.fetch_add(1, std::memory_order_relaxed)) + 1u);
}

int LabelSizeForWidth(int imageWidth, int current)
{
    const AnnotationOptions o = CurrentOptions();
    if (o.fontSizeType == 0 || o.fontSizeFactor == 0)
        return o.annoHeight;
    double x = double(imageWidth) / double(o.fontSizeFactor);
    if (x > 96.0)
        x = 96.0;
    for (size_t i = 0; i + 1 < kLabelSizes.size(); ++i) {
        if (kLabelSizes[i] <= x && x <= kLabelSizes[i + 1])
            return std::max(1, kLabelSizes[i + 1]);
    }
    return current;
}

// ---------------------------------------------------------------------------------------------
// Geometry

double SegmentAngle(MCPoint a, MCPoint b)
{
    if (a.x != b.x)
        return std::atan2(double(int64_t(a.y) - b.y), double(int64_t(b.x) - a.x)) * kDegPerRad;
    if (a.y == b.y)
        return 0.0;
    return b.y < a.y ? 90.0 : -90.0;
}

double AngleBetweenSegments(MCPoint v, MCPoint p, MCPoint q)
{
    double e;
    if (p.x == v.x) {
        if (p.y == v.y)
            return 0.0;
        e = p.y < v.y ? kPi / 2 : -kPi / 2;
    } else {
        e = std::atan2(double(int64_t(v.y) - p.y), double(int64_t(p.x) - v.x));
    }
    const double c = std::cos(e);
    const double s = std::sin(e);
    // From the absolute coordinates, in this order: the last bits of the angle follow the order
    // of the operations, and this one is fixed.
    const double r = double(q.x) * c - double(q.y) * s - (double(v.x) * c - double(v.y) * s);
    const double t = (double(v.x) * s + double(v.y) * c) - (double(q.x) * s + double(q.y) * c);
    double u;
    if (r != 0.0) {
        u = std::atan2(t, r);
    } else {
        if (t == 0.0)
            return 0.0;
        u = t > 0.0 ? kPi / 2 : -kPi / 2;
    }
    return std::fabs(u) * kDegPerRad;
}

double PointDistanceXY(int x1, int y1, int x2, int y2)
{
    const double dy = double(int64_t(y1) - y2);
    const double dx = double(int64_t(x2) - x1);
    return std::floor(std::sqrt(dy * dy + dx * dx) + 0.5);
}

double PointDistance(MCPoint a, MCPoint b) { return PointDistanceXY(a.x, a.y, b.x, b.y); }

double PointDistanceMM(int x1, int y1, int x2, int y2, double sx, double sy)
{
    const double dy = double(int64_t(y1) - y2) * sy;
    const double dx = double(int64_t(x2) - x1) * sx;
    return std::sqrt(dy * dy + dx * dx);
}

bool ComputeSegmentQuad(MCPoint p0, MCPoint p1, int width, MCPoint out[4])
{
    if (p0 == p1)
        return false;
    const double theta = SegmentAngle(p0, p1) * kRadPerDeg;
    const double half = double(width) * 0.5;
    const double l = std::sin(theta) * half;
    const double o = std::cos(theta) * half;
    out[0] = {TruncToI32(p0.x - l), TruncToI32(p0.y - o)};
    out[1] = {TruncToI32(p1.x - l), TruncToI32(p1.y - o)};
    out[2] = {TruncToI32(p1.x + l), TruncToI32(p1.y + o)};
    out[3] = {TruncToI32(p0.x + l), TruncToI32(p0.y + o)};
    return true;
}

bool ComputeSegmentQuad(MCPoint p0, MCPoint p1, int width, std::array<MCPoint, 4>& out)
{
    return ComputeSegmentQuad(p0, p1, width, out.data());
}

bool PointInQuad(MCPoint pt, const MCPoint c[4])
{
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const MCPoint a = c[i];
        const MCPoint b = c[(i + 1) % 4];
        if (pt == a || pt == b)
            return true;
        const double alpha = AngleBetweenSegments(pt, a, b) * kPi / 180.0;
        if (std::fabs(alpha - kPi) < 0.001)
            return true;
        sum += alpha;
    }
    return std::fabs(sum - 2 * kPi) < 0.001;
}

// ---------------------------------------------------------------------------------------------
// MCAnnotation

MCAnnotation::MCAnnotation(int32_t type) : m_nType(type), m_nId(NewAnnotationId())
{
    const AnnotationOptions o = CurrentOptions();
    switch (type) {
    case Arrow:
        m_Points.assign(2, MCPoint());
        m_nLineWidth = 3;
        m_Color = ColorBytesFromColorRef(o.annoColor);
        break;
    case Distance:
        m_Points.assign(2, MCPoint());
        SetFont(o.measFace, 0.0, kSetFontColour);
        m_Color = ColorBytesFromColorRef(o.distColor);
        m_nLineWidth = o.lineWidth;
        break;
    case Angle:
        m_Points.assign(3, MCPoint());
        SetFont(o.measFace, 0.0, kSetFontColour);
        m_Color = ColorBytesFromColorRef(o.angleColor);
        m_nLineWidth = o.lineWidth;
        break;
    default:
        SetFont(o.annoFace, 0.0, kSetFontColour);
        m_Color = ColorBytesFromColorRef(o.annoColor);
        m_nLineWidth = 0;
        break;
    }
}

MCAnnotation::MCAnnotation(const MCAnnotation* source)
{
    if (source) {
        CopyData(*source);
        m_nId = source->m_nId;
    }
}

MCAnnotation::~MCAnnotation() = default;

void MCAnnotation::CopyData(const MCAnnotation& s)
{
    m_nType = s.m_nType;
    m_nImageWidth = s.m_nImageWidth;
    m_nImageHeight = s.m_nImageHeight;
    m_rcText = s.m_rcText;
    m_HitBand = s.m_HitBand;
    m_ptOffset = s.m_ptOffset;
    m_bSelected = s.m_bSelected;
    m_nLabelSize = s.m_nLabelSize;
    m_Color = s.m_Color;
    m_pFont = s.m_pFont ? std::make_unique<MCAnnotationFont>(*s.m_pFont) : nullptr;
    m_Points = s.m_Points;
    m_strText = s.m_strText;
    m_nLineWidth = s.m_nLineWidth;
    m_pHeaderTag = s.m_pHeaderTag ? std::make_unique<CDicomTag>(s.m_pHeaderTag.get()) : nullptr;
    m_bHeaderLinked = s.m_bHeaderLinked;
}

void MCAnnotation::Assign(const MCAnnotation& source)
{
    if (&source == this)
        return;
    Free();
    CopyData(source);
}

void MCAnnotation::Free()
{
    const int32_t id = m_nId;
    m_pFont.reset();
    m_Points.clear();
    m_Points.shrink_to_fit();
    m_strText.reset();
    m_pHeaderTag.reset();
    m_nType = 0;
    m_nImageWidth = m_nImageHeight = 0;
    m_rcText = {};
    m_HitBand = {};
    m_ptOffset = {};
    m_bSelected = 0;
    m_nLabelSize = 0;
    m_Color = {};
    m_nLineWidth = 0;
    m_bHeaderLinked = false;
    m_nId = id;
}

void MCAnnotation::SetFont(const QString& face, double angle, uint32_t colour)
{
    auto f = std::make_unique<MCAnnotationFont>();
    qsizetype n = face.indexOf(QChar(0));
    if (n < 0)
        n = face.size();
    f->faceName = face.left(std::min<qsizetype>(n, MCAnnotationFont::kFaceNameChars - 1));
    f->angle = angle;
    f->weight = 400;
    m_pFont = std::move(f);
    m_nLabelSize = 10;
    m_Color = MCColorBytes::FromBytes(colour);
}

void MCAnnotation::SetText(const std::optional<QString>& text)
{
    if (text)
        m_strText = *text;
}

MCPoint MCAnnotation::GetPoint(int index) const
{
    return index >= 0 && index < GetPointCount() ? m_Points[size_t(index)] : MCPoint();
}

void MCAnnotation::SetPoint(int index, MCPoint pt)
{
    if (index >= 0 && index < GetPointCount())
        m_Points[size_t(index)] = pt;
    if (m_pFont && GetPointCount() == 2) {
        double a = SegmentAngle(m_Points[0], m_Points[1]);
        if (a > 90.0 || a < -90.0)
            a = SegmentAngle(m_Points[1], m_Points[0]);
        m_pFont->angle = a;
        if (m_nType == Arrow)
            ComputeSegmentQuad(m_Points[0], m_Points[1], 20, m_HitBand);
        else if (m_nType == Distance)
            ComputeSegmentQuad(m_Points[0], m_Points[1], int(GetTextExtent().height() * 1.2), m_HitBand);
    } else if (GetPointCount() == 3) {
        m_strText = fw::cfmt("%.2f\xC2\xB0", AngleBetweenSegments(m_Points[0], m_Points[1], m_Points[2]));
        const QSize e = GetTextExtent();
        m_rcText = {0, 0, e.width(), e.height()};
    }
}

bool MCAnnotation::Offset(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return false;
    const int64_t ox = int64_t(m_ptOffset.x) + dx;
    const int64_t oy = int64_t(m_ptOffset.y) + dy;
    if (ox < INT32_MIN || ox > INT32_MAX || oy < INT32_MIN || oy > INT32_MAX)
        return false;
    if (m_nType == Arrow || m_nType == Distance) {
        for (const MCPoint& p : m_Points) {
            const int64_t x = p.x + ox;
            const int64_t y = p.y + oy;
            if (x < 0 || x >= m_nImageWidth || y < 0 || y >= m_nImageHeight)
                return false;
        }
    } else {
        if (m_rcText.left + ox < 0 || m_rcText.right + ox >= m_nImageWidth || m_rcText.top + oy < 0 ||
            m_rcText.bottom + oy >= m_nImageHeight)
            return false;
    }
    m_ptOffset = {int32_t(ox), int32_t(oy)};
    return true;
}

void MCAnnotation::MirrorRows(int frames, bool upsideDown)
{
    const int64_t height = m_nImageHeight;
    if (height <= 0 || frames <= 0)
        return;
    // Row y of a reslice shows the stack at frame y x frames / height (the stretch samples from the
    // top of each frame), so rows 0..last show the frames and what row y showed comes to last - y
    // once they are reversed. The rows below the last frame's sample have no such mirror. A picture
    // drawn upside down shows reslice row y at height - 1 - y: there the frames' rows are the bottom
    // ones, and the mirror is taken about their middle.
    const int64_t last = int64_t(std::floor(double(frames - 1) * double(height) / frames + 0.5));
    const int64_t lo = upsideDown ? height - 1 - last : 0;
    const int64_t hi = upsideDown ? height - 1 : last;
    auto mirrored = [&](int64_t y) { return lo + hi - y; };

    // A reflection keeps lengths and angles: the points and the band around a segment turn over,
    // and a distance's label, which lies along its line, takes the line's new slant. A label box (a
    // text, an angle's value) keeps its top-left at the offset: the box that covered rows
    // top..bottom covers the mirrored rows, its text still upright.
    const bool twoPoint = m_nType == Arrow || m_nType == Distance;
    for (MCPoint& p : m_Points)
        p.y = int32_t(mirrored(p.y));
    if (twoPoint) {
        for (MCPoint& p : m_HitBand)
            p.y = int32_t(mirrored(p.y));
        // The move offset is added to the points: it turns with them.
        m_ptOffset.y = TruncToI32(-double(m_ptOffset.y));
        if (m_pFont && m_Points.size() == 2)
            m_pFont->angle = -m_pFont->angle;
    } else {
        m_ptOffset.y = int32_t(mirrored(int64_t(m_ptOffset.y) + m_rcText.bottom + m_rcText.top));
    }

    // The rows the item covers now: its points where they are drawn, or a text's box, which is the
    // whole text. An angle's value only sits beside its vertex: it is placed on its own below, for
    // moving the points to make room for it would take them off what they mark.
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    auto cover = [&](int64_t a, int64_t b) {
        top = std::min(top, a);
        bottom = std::max(bottom, b);
    };
    if (twoPoint) {
        for (const MCPoint& p : m_Points)
            cover(int64_t(p.y) + m_ptOffset.y, int64_t(p.y) + m_ptOffset.y);
    } else if (m_nType == Angle) {
        for (const MCPoint& p : m_Points)
            cover(p.y, p.y);
    } else {
        cover(int64_t(m_rcText.top) + m_ptOffset.y, int64_t(m_rcText.bottom) + m_ptOffset.y);
    }
    if (top > bottom)
        return;
    // A move of rows from..to by `shift`, held inside the picture (its top row first when the
    // rows are taller than the picture).
    auto insidePicture = [height](int64_t from, int64_t to, int64_t shift) {
        if (to + shift > height - 1)
            shift = height - 1 - to;
        if (from + shift < 0)
            shift = -from;
        return shift;
    };
    // Whatever reached into the rows without a mirror is moved whole, by the fewest rows that bring
    // it over the frames: squeezed, a measurement would change its value without a word. One taller
    // than the frames' rows stays inside the picture.
    const int64_t shift = insidePicture(top, bottom, top < lo ? lo - top : bottom > hi ? hi - bottom : 0);
    m_ptOffset.y = int32_t(m_ptOffset.y + shift);
    if (m_nType != Angle)
        return;
    // An angle's points are drawn without the offset.
    for (MCPoint& p : m_Points)
        p.y = int32_t(p.y + shift);
    // Near an edge the value's place beside the vertex may have turned past the picture: it moves
    // by the fewest rows that bring it inside, keeping its columns beside the vertex.
    m_ptOffset.y = int32_t(m_ptOffset.y + insidePicture(int64_t(m_rcText.top) + m_ptOffset.y,
                                                        int64_t(m_rcText.bottom) + m_ptOffset.y, 0));
}

void MCAnnotation::UpdateFontSize() { m_nLabelSize = LabelSizeForWidth(m_nImageWidth, m_nLabelSize); }

QSize MCAnnotation::GetTextExtent() const
{
    // Measuring needs the font database of a GUI application; without one nothing can be measured.
    if (m_nType == Arrow || !m_strText || !m_pFont ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QSize(0, 0);
    fw::LogFont lf;
    lf.faceName = m_pFont->faceName;
    lf.height = -m_nLabelSize;
    lf.weight = m_pFont->weight;
    lf.italic = m_pFont->italic != 0;
    lf.underline = m_pFont->underline != 0;
    const QFontMetrics fm(fw::makeFont(lf));
    return QSize(fm.horizontalAdvance(*m_strText), fm.height());
}

bool MCAnnotation::HitTest(MCPoint pt) const
{
    const int64_t ox = m_ptOffset.x;
    const int64_t oy = m_ptOffset.y;
    auto near = [&](MCPoint p, int64_t sx, int64_t sy) {
        return Abs64(pt.x - (p.x + sx)) <= 3 && Abs64(pt.y - (p.y + sy)) <= 3;
    };
    if (m_nType == Arrow || m_nType == Distance) {
        if (near(GetPoint(0), ox, oy) || near(GetPoint(1), ox, oy))
            return true;
        MCPoint band[4];
        for (int i = 0; i < 4; ++i)
            band[i] = {TruncToI32(double(m_HitBand[size_t(i)].x + ox)),
                       TruncToI32(double(m_HitBand[size_t(i)].y + oy))};
        return PointInQuad(pt, band);
    }
    if (m_nType == Angle) {
        for (int i = 0; i < 3; ++i) {
            if (near(GetPoint(i), 0, 0))
                return true;
        }
    }
    return pt.x >= m_rcText.left + ox && pt.x <= m_rcText.right + ox && pt.y >= m_rcText.top + oy &&
           pt.y <= m_rcText.bottom + oy;
}

void MCAnnotation::LinkHeaderTag(const CDicomTag& tag)
{
    m_pHeaderTag = std::make_unique<CDicomTag>(&tag);
    m_bHeaderLinked = true;
}

void MCAnnotation::UnlinkHeaderTag()
{
    m_pHeaderTag.reset();
    m_bHeaderLinked = false;
}
