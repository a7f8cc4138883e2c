/*
 * Builds the pixel paths of straight lines and circles, works out the angle and frame-clipping
 * values used to place paraxial lines, and keeps MCLineArray's owned list with a current index. A
 * straight line's path is rasterized from its ends when it is constructed or by SetPoints. A
 * circle's path is traced once in MakeCircle, and the copy constructor copies a path rather than
 * rebuilding it. When a path would be too long or its allocation fails, the line is left with no
 * path, and AddLine and AddCopy treat that as a refusal. m_nCurrent is -1 when no line is current.
 */
#include "volume/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

// Works in 64 bits, so the difference of two int32 coordinates cannot overflow.
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Every caller passes a scale of 1.0, under which a coordinate stays what it is (the rounding rule
// would move an off-image negative coordinate by one). An unset coordinate stays unset, so a line
// with an unset end keeps having no path.
int32_t ScaledCoordinate(int32_t v, double scale)
{
    if (v == -1 || scale == 1.0)
        return v;
    return TruncToI32(double(v) * scale + 0.5);
}

int32_t ClampI32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// MCLine

MCLine::MCLine(MCPoint start, MCPoint end, double scaleX, double scaleY)
    : m_x0(ScaledCoordinate(start.x, scaleX)), m_y0(ScaledCoordinate(start.y, scaleY)),
      m_x1(ScaledCoordinate(end.x, scaleX)), m_y1(ScaledCoordinate(end.y, scaleY))
{
    Rasterize();
}

// The source path is copied, so a circle keeps its traced path. Only a source with an empty path
// is rasterized again, as a straight line between its stored ends. If the copy fails, the path is
// left empty, and AddCopy sees that through the count mismatch.
MCLine::MCLine(const MCLine& s)
    : m_x0(s.m_x0), m_y0(s.m_y0), m_x1(s.m_x1), m_y1(s.m_y1), m_nRadius(s.m_nRadius),
      m_nResliceWidth(s.m_nResliceWidth), m_nResliceHeight(s.m_nResliceHeight), m_nKind(s.m_nKind),
      m_dHorizontalScale(s.m_dHorizontalScale), m_nId(s.m_nId)
{
    if (s.m_Path.empty()) {
        Rasterize();
        return;
    }
    try {
        m_Path = s.m_Path;
    } catch (const std::bad_alloc&) {
        m_Path.clear();
    }
}

// Ends of -1 mark the line as unset, so Rasterize builds no path until SetPoints is called.
// shrink_to_fit frees the old path's memory.
void MCLine::Reset()
{
    m_Path.clear();
    m_Path.shrink_to_fit();
    m_x0 = m_y0 = m_x1 = m_y1 = -1;
    m_nId = -1;
    m_nResliceWidth = m_nResliceHeight = 0;
}

// The points are stored unscaled, unlike in the constructor.
void MCLine::SetPoints(MCPoint start, MCPoint end)
{
    m_Path.clear();
    m_x0 = start.x;
    m_y0 = start.y;
    m_x1 = end.x;
    m_y1 = end.y;
    Rasterize();
}

void MCLine::Rasterize()
{
    m_Path.clear();
    if (HasUnsetEnd())
        return;
    const int64_t dx = Abs64(int64_t(m_x1) - m_x0);
    const int64_t dy = Abs64(int64_t(m_y1) - m_y0);
    const int64_t count = (dx <= 1 && dy <= 1) ? 1 : std::max(dx, dy) + 1;
    // A path longer than UINT32_MAX points is not built, so the line keeps no path.
    if (count > int64_t(UINT32_MAX))
        return;
    try {
        m_Path.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        m_Path.shrink_to_fit();
        return;
    }
    m_Path.push_back({m_x0, m_y0});
    if (dx <= 1 && dy <= 1)
        return;
    if (dx > dy) {
        const int64_t step = m_x1 > m_x0 ? 1 : -1;
        const int64_t lo = std::min(m_y0, m_y1);
        const int64_t hi = std::max(m_y0, m_y1);
        for (int64_t x = int64_t(m_x0) + step; x != m_x1; x += step) {
            // Quotient and product in single precision, the half added in double: which pixel a
            // step lands on follows this mix, and it is fixed.
            const float f = float(Abs64(x - m_x0)) / float(dx) * float(dy);
            const int64_t t = int64_t(double(f) + 0.5);
            // The clamp keeps every rounded cross-coordinate between the two ends.
            const int64_t y = std::clamp<int64_t>(m_y1 > m_y0 ? m_y0 + t : m_y0 - t, lo, hi);
            m_Path.push_back({int32_t(x), int32_t(y)});
        }
    } else {
        const int64_t step = m_y1 > m_y0 ? 1 : -1;
        const int64_t lo = std::min(m_x0, m_x1);
        const int64_t hi = std::max(m_x0, m_x1);
        for (int64_t y = int64_t(m_y0) + step; y != m_y1; y += step) {
            const float f = float(Abs64(y - m_y0)) / float(dy) * float(dx);
            const int64_t t = int64_t(double(f) + 0.5);
            const int64_t x = std::clamp<int64_t>(m_x1 > m_x0 ? m_x0 + t : m_x0 - t, lo, hi);
            m_Path.push_back({int32_t(x), int32_t(y)});
        }
    }
    m_Path.push_back({m_x1, m_y1});
}

// The second point is the top of the circle, saturated to int32 by ClampI32. The path runs top,
// right, bottom, left, where y grows downward. h(x) is the truncated half-height of the chord at
// column x. Where neighbouring columns differ by more than one row, the rows between them are
// filled so each step stays connected. For radius 3, column cx+2 sits at row cy-2 and column cx+3
// at row cy, so (cx+2,cy-1) is added between them. Points outside the frame clamp onto its edge,
// and append drops consecutive duplicates, so radius 0 leaves one point.
std::unique_ptr<MCLine> MCLine::MakeCircle(MCPoint centre, int32_t radius, int32_t maxX, int32_t maxY)
{
    std::unique_ptr<MCLine> line(new MCLine());
    line->m_nKind = Circle;
    line->m_nRadius = radius;
    line->m_x0 = centre.x;
    line->m_y0 = centre.y;
    line->m_x1 = centre.x;
    line->m_y1 = ClampI32(int64_t(centre.y) - radius);

    const int64_t cx = centre.x;
    const int64_t cy = centre.y;
    const int64_t r = radius;
    const double rr = double(r * r);
    auto h = [&](int64_t x) {
        const double d = double(x - cx);
        return int64_t(std::sqrt(rr - d * d));
    };
    auto clampX = [&](int64_t x) { return std::min<int64_t>(std::max<int64_t>(x, 0), maxX); };
    auto clampY = [&](int64_t y) { return std::min<int64_t>(std::max<int64_t>(y, 0), maxY); };
    std::vector<MCPoint>& path = line->m_Path;
    auto append = [&](int64_t x, int64_t y) {
        const MCPoint p{int32_t(x), int32_t(y)};
        if (path.empty() || !(path.back() == p))
            path.push_back(p);
    };
    try {
        // Top to right.
        for (int64_t x = cx; x <= cx + r; ++x) {
            const int64_t y = clampY(cy - h(x));
            append(clampX(x), y);
            if (x < cx + r) {
                const int64_t y2 = clampY(cy - h(x + 1));
                for (int64_t row = y + 1; y2 - y > 1 && row <= y2 - 1; ++row)
                    append(clampX(x), row);
            }
        }
        // Right to bottom.
        for (int64_t x = cx + r; x >= cx; --x) {
            const int64_t y = clampY(cy + h(x));
            append(clampX(x), y);
            if (x > cx) {
                const int64_t y2 = clampY(cy + h(x - 1));
                for (int64_t row = y + 1; y2 - y > 1 && row <= y2 - 1; ++row)
                    append(clampX(x), row);
            }
        }
        // Bottom to left. Every row is filled here as in the other quarters: a stop at the top rows
        // would leave a gap in the path of a circle near the top edge.
        for (int64_t x = cx; x >= cx - r; --x) {
            const int64_t y = clampY(cy + h(x));
            append(clampX(x), y);
            if (x > cx - r) {
                const int64_t y2 = clampY(cy + h(x - 1));
                for (int64_t row = y - 1; y - y2 > 1 && row >= y2 + 1; --row)
                    append(clampX(x), row);
            }
        }
        // Left to top; its last point closes the path on the first.
        for (int64_t x = cx - r; x <= cx; ++x) {
            const int64_t y = clampY(cy - h(x));
            append(clampX(x), y);
            if (x < cx) {
                const int64_t y2 = clampY(cy - h(x + 1));
                for (int64_t row = y - 1; y - y2 > 1 && row >= y2 + 1; --row)
                    append(clampX(x), row);
            }
        }
        // Like Rasterize, a path past UINT32_MAX points is dropped, leaving the line with no path.
        if (path.size() > size_t(UINT32_MAX))
            path.clear();
    } catch (const std::bad_alloc&) {
        path.clear();
        path.shrink_to_fit();
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// Angles, clipping, paraxials

double LineAngleDeg(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Returns the direction from the first point to the second, in degrees in (-180,180]. y is
    // negated so that up on screen is positive: (0,0) to (1,-1) gives 45. A vertical line is
    // handled without atan2, and equal points give 0.
    if (x0 != x1)
        return std::atan2(double(int64_t(y0) - y1), double(int64_t(x1) - x0)) * kDegPerRad;
    if (y0 == y1)
        return 0.0;
    return y1 < y0 ? 90.0 : -90.0;
}

// Takes the direction of p0 to p1 as for LineAngleDeg, then rotates q about p0 so that direction
// lies along +x. It returns q's angle counterclockwise on screen in [0,360). With p0=(0,0) and
// p1=(1,0), q=(0,-1) (above the line) gives 90 and q=(0,1) gives 270.
double PointAngleDeg(MCPoint p0, MCPoint p1, MCPoint q)
{
    if (p0 == p1)
        return 0.0;
    double e;
    if (p0.x == p1.x)
        e = p1.y < p0.y ? kPi / 2 : -kPi / 2;
    else
        e = std::atan2(double(int64_t(p0.y) - p1.y), double(int64_t(p1.x) - p0.x));
    const double c = std::cos(e);
    const double s = std::sin(e);
    const double rx = (double(q.x) * c - double(q.y) * s) - (double(p0.x) * c - double(p0.y) * s);
    const double ry = (double(p0.x) * s + double(p0.y) * c) - (double(q.x) * s + double(q.y) * c);
    double a;
    if (rx == 0.0)
        a = ry > 0.0 ? 90.0 : (ry < 0.0 ? -90.0 : 0.0);
    else
        a = std::atan2(ry, rx) * kDegPerRad;
    if (a < 0.0)
        a += 360.0;
    return a;
}

void ClipLineEnd(MCPoint& p, MCPoint t, int32_t width, int32_t height)
{
    const double w = double(width) - 1.0;
    const double h = double(height) - 1.0;
    const double tx = t.x;
    const double ty = t.y;
    if (p.x < 0) {
        p.y = TruncToI32(ty - (double(p.y) - ty) / (double(p.x) - tx) * tx);
        p.x = 0;
    }
    if (double(p.x) > w) {
        p.y = TruncToI32((double(p.y) - ty) / (double(p.x) - tx) * (w - tx) + ty);
        p.x = TruncToI32(w);
    }
    if (p.y < 0) {
        p.x = TruncToI32(tx - (double(p.x) - tx) / (double(p.y) - ty) * ty);
        p.y = 0;
    }
    if (double(p.y) > h) {
        p.x = TruncToI32((double(p.x) - tx) / (double(p.y) - ty) * (h - ty) + tx);
        p.y = TruncToI32(h);
    }
}

// The line runs through t at angle u degrees, reaching d pixels each way along (sin u, cos u). For
// example, t=(50,50), u=0 and d=20 give the vertical line (50,30)-(50,70). Both ends are clipped
// to the frame before rasterizing at scale 1.
std::unique_ptr<MCLine> MakeParaxialAt(MCPoint t, double u, int32_t d, int32_t width, int32_t height)
{
    const double r = u * kRadPerDeg;
    const double ds = double(d) * std::sin(r);
    const double dc = double(d) * std::cos(r);
    MCPoint a{TruncToI32(t.x - ds), TruncToI32(t.y - dc)};
    MCPoint b{TruncToI32(t.x + ds), TruncToI32(t.y + dc)};
    ClipLineEnd(a, t, width, height);
    ClipLineEnd(b, t, width, height);
    return std::make_unique<MCLine>(a, b, 1.0, 1.0);
}

// ---------------------------------------------------------------------------------------------
// MCLineArray

void MCLineArray::RemoveAll()
{
    m_Lines.clear();
    m_nCurrent = -1;
}

// Steps the index back at most once, which is enough after removing one line. For example, three
// lines with current 2 lose index 2, and current becomes 1. Removing a line before the current one
// leaves the number unchanged, so it then names the following line.
void MCLineArray::FixCurrent()
{
    if (m_nCurrent >= GetCount())
        --m_nCurrent;
}

void MCLineArray::RemoveAt(int index)
{
    if (index >= 0 && index < GetCount())
        m_Lines.erase(m_Lines.begin() + index);
    FixCurrent();
}

void MCLineArray::RemoveById(int32_t id)
{
    // i is not advanced after a removal because the next line slides into index i. This removes
    // every line with the id.
    for (int i = 0; i < GetCount();) {
        if (m_Lines[size_t(i)]->m_nId == id)
            RemoveAt(i);
        else
            ++i;
    }
}

bool MCLineArray::AddLine(MCPoint start, MCPoint end, double scaleX, double scaleY)
{
    try {
        auto line = std::make_unique<MCLine>(start, end, scaleX, scaleY);
        // A line that has no path, because of an unset end, an over-long path or failed
        // allocation, is not added. A line that is added becomes current.
        if (line->GetPathCount() == 0)
            return false;
        m_Lines.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nCurrent = GetCount() - 1;
    return true;
}

bool MCLineArray::AddCopy(const MCLine* line)
{
    if (!line)
        return false;
    try {
        auto copy = std::make_unique<MCLine>(*line);
        // A copy whose path count differs from the source's is refused, as when copying the path
        // ran out of memory.
        if (copy->GetPathCount() != line->GetPathCount())
            return false;
        m_Lines.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nCurrent = GetCount() - 1;
    return true;
}

MCLine* MCLineArray::GetCurrent() const
{
    // Returns null when there is no current line or the index is out of range.
    return m_nCurrent >= 0 && m_nCurrent < GetCount() ? m_Lines[size_t(m_nCurrent)].get() : nullptr;
}
