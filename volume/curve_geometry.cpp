/*
 * Keeps a curve as an ordered chain of owned MCLine segments plus paraxial lines. Each paraxial
 * carries in m_nId the index of the segment it belongs to. Every edit re-rasterises the touched
 * segments as straight lines and drops their paraxials. It then shifts later ids so they keep
 * matching segment indices after an insert or erase. FindCrossing maps a crossing to a panoramic
 * column by summing each segment's path length times its horizontal scale. MCCurveArray owns the
 * curves and keeps a current index that is -1 or points at a curve.
 */
#include "volume/curve_geometry.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Degrees to radians: pi / 180.
constexpr double kRadPerDeg = 0.017453292519943295;

// Callers pass differences of two 32-bit coordinates, which always fit after negation.
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// A segment's horizontal scale where it turns path indices into panoramic columns: one that is not
// a positive finite number (a damaged line file) counts as 1.0.
double ColumnScale(double s) { return std::isfinite(s) && s > 0.0 ? s : 1.0; }

// v + 0.5 truncated, held inside a range where sums of columns cannot overflow.
int64_t RoundColumn(double v)
{
    // Capped at 2^62 so adding two capped columns still stays below INT64_MAX.
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    const double r = v + 0.5;
    if (r >= kLimit)
        return int64_t(kLimit);
    return int64_t(r);
}

// Equal, or one of the four neighbours: within Euclidean distance 1.
bool WithinOne(MCPoint a, MCPoint b) { return Abs64(int64_t(a.x) - b.x) + Abs64(int64_t(a.y) - b.y) <= 1; }

// A segment that an edit re-rasterises as a straight line is a straight line from then on: keeping
// the circle kind would have the reslicing size it by a circumference it no longer has.
void SetStraight(MCLine& segment, MCPoint start, MCPoint end)
{
    segment.m_nKind = MCLine::Straight;
    segment.m_nRadius = 0;
    segment.SetPoints(start, end);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MCCurve

MCCurve::MCCurve(const MCCurve& source)
{
    // CopyFrom does not touch the live paraxials, so the copy constructor copies them separately.
    CopyFrom(source);
    if (source.m_pLiveParaxial)
        m_pLiveParaxial = std::make_unique<MCLine>(*source.m_pLiveParaxial);
    if (source.m_pAngularLiveParaxial)
        m_pAngularLiveParaxial = std::make_unique<MCLine>(*source.m_pAngularLiveParaxial);
}

int MCCurve::IndexOf(const MCLine* segment) const
{
    // Segments are matched by address. A segment of another curve, or an equal copy, gives -1, and
    // the edit methods then do nothing.
    if (!segment)
        return -1;
    for (size_t i = 0; i < m_Segments.size(); ++i) {
        if (m_Segments[i].get() == segment)
            return int(i);
    }
    return -1;
}

bool MCCurve::Start(MCPoint a, MCPoint b)
{
    // The segment is built before anything is removed, so a line without a path leaves the curve
    // as it was.
    auto segment = std::make_unique<MCLine>(a, b, 1.0, 1.0);
    if (segment->GetPathCount() == 0)
        return false;
    RemoveAllSegments();
    m_Segments.push_back(std::move(segment));
    return true;
}

bool MCCurve::AddPoint(MCPoint p)
{
    if (m_Segments.empty())
        return false;
    const MCLine trial(m_Segments.back()->GetEnd(), p, 1.0, 1.0);
    // The new segment starts at the second pixel of the line from the previous end, so the joint
    // pixel is not repeated. When p equals that end, the trial line has one pixel and the segment
    // runs from p to p.
    const MCPoint s = trial.GetPathCount() >= 2 ? trial.GetPath()[1] : p;
    auto segment = std::make_unique<MCLine>(s, p, 1.0, 1.0);
    if (segment->GetPathCount() == 0)
        return false;
    m_Segments.push_back(std::move(segment));
    return true;
}

bool MCCurve::SetFirstSegment(const MCLine& line)
{
    auto copy = std::make_unique<MCLine>(line);
    // A copy whose path count differs from its source's was not fully made and is rejected before
    // the curve is cleared.
    if (copy->GetPathCount() == 0 || copy->GetPathCount() != line.GetPathCount())
        return false;
    RemoveAllSegments();
    m_Segments.push_back(std::move(copy));
    return true;
}

void MCCurve::AppendSegment(std::unique_ptr<MCLine> line)
{
    if (line)
        m_Segments.push_back(std::move(line));
}

void MCCurve::RemoveAllSegments()
{
    m_Segments.clear();
    m_Paraxials.RemoveAll();
    m_nOffsetX = 0;
    m_nOffsetY = 0;
}

void MCCurve::RemoveLastSegment()
{
    // Removing the only segment empties everything, paraxials and offsets included. With two or
    // more, the last segment's paraxials, with id size - 1, go before it does; an empty curve is
    // left alone.
    if (m_Segments.size() == 1) {
        RemoveAllSegments();
    } else if (m_Segments.size() >= 2) {
        m_Paraxials.RemoveById(int32_t(m_Segments.size() - 1));
        m_Segments.pop_back();
    }
}

void MCCurve::RenumberParaxials(int above, int by)
{
    for (int k = 0; k < m_Paraxials.GetCount(); ++k) {
        MCLine* p = m_Paraxials.GetAt(k);
        // Paraxials with ids above `above` are shifted so they still name their segment after one
        // is inserted (+1) or erased (-1).
        if (p->m_nId > above)
            p->m_nId += by;
    }
}

void MCCurve::MovePoint(const MCLine* segment, int which, MCPoint p)
{
    const int i = IndexOf(segment);
    if (i < 0)
        return;
    m_Paraxials.RemoveById(i);
    MCLine& s = *m_Segments[size_t(i)];
    // Any non-zero `which` moves the end, and with it the next segment's start. Paraxials go from
    // every segment that is re-rasterised.
    if (which != 0) {
        SetStraight(s, s.GetStart(), p);
        if (size_t(i) + 1 < m_Segments.size()) {
            m_Paraxials.RemoveById(i + 1);
            MCLine& next = *m_Segments[size_t(i) + 1];
            SetStraight(next, p, next.GetEnd());
        }
    } else {
        SetStraight(s, p, s.GetEnd());
        if (i > 0) {
            m_Paraxials.RemoveById(i - 1);
            MCLine& prev = *m_Segments[size_t(i) - 1];
            SetStraight(prev, prev.GetStart(), p);
        }
    }
}

void MCCurve::InsertPoint(const MCLine* segment)
{
    const int i = IndexOf(segment);
    if (i < 0)
        return;
    m_Paraxials.RemoveById(i);
    MCLine& s = *m_Segments[size_t(i)];
    // The midpoint is halved in 64 bits and truncated toward zero: from (0,0) to (5,3) gives
    // (2,1).
    const MCPoint m{int32_t(s.m_x0 + (int64_t(s.m_x1) - s.m_x0) / 2),
                    int32_t(s.m_y0 + (int64_t(s.m_y1) - s.m_y0) / 2)};
    // A segment too short to split, such as (0,0) to (1,1) whose midpoint is its start, gets no
    // new point.
    if (m == s.GetStart() || m == s.GetEnd())
        return;
    auto added = std::make_unique<MCLine>(m, s.GetEnd(), 1.0, 1.0);
    m_Segments.insert(m_Segments.begin() + i + 1, std::move(added));
    SetStraight(s, s.GetStart(), m);
    // The old segment i + 1 is now at i + 2, so every id above i moves up by one.
    RenumberParaxials(i, +1);
}

void MCCurve::DeletePoint(const MCLine* segment, int which)
{
    const int i = IndexOf(segment);
    if (i < 0 || (which != 0 && which != 1))
        return;
    m_Paraxials.RemoveById(i);
    MCLine& s = *m_Segments[size_t(i)];
    // Deleting an end stretches segment i to the next segment's end and erases the next one. For
    // the last segment there is no next, so the segment itself goes.
    if (which == 1) {
        if (size_t(i) + 1 < m_Segments.size()) {
            m_Paraxials.RemoveById(i + 1);
            SetStraight(s, s.GetStart(), m_Segments[size_t(i) + 1]->GetEnd());
            m_Segments.erase(m_Segments.begin() + i + 1);
        } else {
            m_Segments.erase(m_Segments.begin() + i);
        }
    } else {
        // Deleting a start stretches the previous segment to this one's end before this one is
        // erased.
        if (i > 0) {
            m_Paraxials.RemoveById(i - 1);
            MCLine& prev = *m_Segments[size_t(i) - 1];
            SetStraight(prev, prev.GetStart(), s.GetEnd());
        }
        m_Segments.erase(m_Segments.begin() + i);
    }
    // Either way one segment index disappears above i, so later paraxials move down by one.
    RenumberParaxials(i, -1);
}

void MCCurve::DeleteSegmentParaxials(const MCLine* segment)
{
    const int i = IndexOf(segment);
    if (i >= 0)
        m_Paraxials.RemoveById(i);
}

bool MCCurve::FindSegmentParaxial(const MCLine* segment) const
{
    const int i = IndexOf(segment);
    if (i < 0)
        return false;
    // True when any paraxial carries this segment's index as its id.
    for (int k = 0; k < m_Paraxials.GetCount(); ++k) {
        if (m_Paraxials.GetAt(k)->m_nId == i)
            return true;
    }
    return false;
}

void MCCurve::GenerateParaxials(const MCLine* segment, int32_t width, int32_t height, int32_t step,
                                int32_t halfLength)
{
    const int i = IndexOf(segment);
    if (i < 0)
        return;
    // The segment's existing paraxials are replaced, not added to. A segment whose start equals
    // its end ends up with none.
    m_Paraxials.RemoveById(i);
    const MCLine& s = *segment;
    if (s.GetStart() == s.GetEnd())
        return;
    // The paraxial distance option is never 0 from its dialog; one edited elsewhere to 0 or below
    // means every pixel rather than an endless loop.
    const uint64_t stride = uint64_t(std::max(step, 1));
    const double straightAngle = LineAngleDeg(s.m_x0, s.m_y0, s.m_x1, s.m_y1);
    // One paraxial every stride path pixels from the first. For example, a 10-pixel path with step
    // 4 gives paraxials at pixels 0, 4 and 8.
    for (uint64_t j = 0; j < s.GetPathCount(); j += stride) {
        const MCPoint t = s.GetPath()[j];
        const double u =
            s.m_nKind == MCLine::Circle ? LineAngleDeg(s.m_x0, s.m_y0, t.x, t.y) - 90.0 : straightAngle;
        auto paraxial = MakeParaxialAt(t, u, halfLength, width, height);
        paraxial->m_nId = i;
        m_Paraxials.AddCopy(paraxial.get());
    }
}

void MCCurve::ResetLiveParaxial(int32_t width, int32_t height, int32_t halfLength)
{
    m_pLiveParaxial.reset();
    if (m_Segments.empty() || m_Segments.front()->GetPathCount() == 0)
        return;
    const MCLine& s = *m_Segments.front();
    // The live paraxial starts at the curve's first pixel, at the first segment's angle.
    m_pLiveParaxial = MakeParaxialAt(s.GetPath()[0], LineAngleDeg(s.m_x0, s.m_y0, s.m_x1, s.m_y1), halfLength,
                                     width, height);
    m_pLiveParaxial->m_nId = 0;
}

bool MCCurve::MoveLiveParaxial(MCPoint& pixel, MCPoint q, int32_t width, int32_t height, int32_t halfLength)
{
    m_pLiveParaxial.reset();
    // Not the Euclidean nearest point: a point must be no farther in x and no farther in y than the
    // candidate so far (the later one wins a tie), which is how the tool has always followed the mouse.
    uint64_t bestDx = 0x0FFFFFFF;
    uint64_t bestDy = 0x0FFFFFFF;
    bool found = false;
    MCPoint t;
    int segmentIndex = 0;
    for (size_t si = 0; si < m_Segments.size(); ++si) {
        for (const MCPoint& p : m_Segments[si]->Path()) {
            const uint64_t dx = uint64_t(Abs64(int64_t(p.x) - q.x));
            const uint64_t dy = uint64_t(Abs64(int64_t(p.y) - q.y));
            if (!found || (dx <= bestDx && dy <= bestDy)) {
                found = true;
                bestDx = dx;
                bestDy = dy;
                t = p;
                segmentIndex = int(si);
            }
        }
    }
    if (!found)
        return false;
    const MCLine& s = *m_Segments[size_t(segmentIndex)];
    m_pLiveParaxial =
        MakeParaxialAt(t, LineAngleDeg(s.m_x0, s.m_y0, s.m_x1, s.m_y1), halfLength, width, height);
    m_pLiveParaxial->m_nId = segmentIndex;
    pixel = t;
    return true;
}

void MCCurve::SetAngularLiveParaxial(MCPoint a, MCPoint b, int32_t width, int32_t height)
{
    m_pAngularLiveParaxial.reset();
    const MCLine drawn(a, b, 1.0, 1.0);
    MCPoint p;
    // Without a crossing there is no angular paraxial, and the old one is already gone.
    if (FindCrossing(drawn, p) < 0)
        return;
    const double dx = double(int64_t(p.x) - b.x);
    const double dy = double(int64_t(p.y) - b.y);
    // The line is twice the distance from the crossing to b, rounded: a distance of 5 (dx 3, dy 4)
    // gives trunc(5.5 x 2) = 11.
    const double length = std::trunc((std::sqrt(dx * dx + dy * dy) + 0.5) * 2.0);
    // The far end runs from b at the drawn direction less 90 degrees, with sin on x and cos on y
    // for screen axes where y grows downwards.
    const double m = (SegmentAngle(a, b) - 90.0) * kRadPerDeg;
    MCPoint e{TruncToI32(b.x + length * std::sin(m) + 0.5), TruncToI32(b.y + length * std::cos(m) + 0.5)};
    MCPoint s = b;
    // Both ends are clipped into the image along lines through the crossing pixel p.
    ClipLineEnd(s, p, width, height);
    ClipLineEnd(e, p, width, height);
    auto line = std::make_unique<MCLine>(s, e, 1.0, 1.0);
    int32_t id = 0;
    // The last segment whose path holds p gives the id; 0 when none does.
    for (size_t si = 0; si < m_Segments.size(); ++si) {
        const auto path = m_Segments[si]->Path();
        if (std::find(path.begin(), path.end(), p) != path.end())
            id = int32_t(si);
    }
    line->m_nId = id;
    m_pAngularLiveParaxial = std::move(line);
}

// Walks the curve's pixels in order and tests each against every consecutive pair of the line's
// path pixels. A pixel matches when it equals either pixel or is a four-neighbour of both, which
// catches a diagonal step that passes beside it. A line path of fewer than two pixels never
// matches. On failure, pixel is left at the last curve pixel visited.
int32_t MCCurve::FindCrossing(const MCLine& line, MCPoint& pixel) const
{
    const auto lp = line.Path();
    int64_t column = 0;
    for (const auto& segment : m_Segments) {
        const double scale = ColumnScale(segment->m_dHorizontalScale);
        const auto path = segment->Path();
        for (size_t j = 0; j < path.size(); ++j) {
            const MCPoint pt = path[j];
            pixel = pt;
            for (size_t k = 0; k + 1 < lp.size(); ++k) {
                const MCPoint b = lp[k];
                const MCPoint c = lp[k + 1];
                if (pt == b || pt == c || (WithinOne(pt, b) && WithinOne(pt, c))) {
                    // The column is the sum of the earlier segments' scaled lengths plus this
                    // pixel's scaled index. For example, after a 100-pixel segment at scale 1.5,
                    // pixel 10 of the next segment at scale 1 is column 150 + 10 = 160.
                    const int64_t x = column + RoundColumn(double(j) * scale);
                    return int32_t(std::min<int64_t>(x, INT32_MAX));
                }
            }
        }
        column = std::min<int64_t>(column + RoundColumn(double(path.size()) * scale), int64_t(1) << 62);
    }
    return -1;
}

uint64_t MCCurve::GetPixelCount() const
{
    uint64_t n = 0;
    for (const auto& segment : m_Segments)
        n += segment->GetPathCount();
    return n;
}

// The index runs across segments in order: with paths of 5 and 3 pixels, index 6 is pixel 1 of the
// second segment.
bool MCCurve::GetPixel(uint64_t index, MCPoint& point) const
{
    for (const auto& segment : m_Segments) {
        if (index < segment->GetPathCount()) {
            point = segment->GetPath()[index];
            return true;
        }
        index -= segment->GetPathCount();
    }
    return false;
}

void MCCurve::CopyFrom(const MCCurve& source)
{
    if (&source == this)
        return;
    // A source without segments leaves the target's segments in place. The copy constructor and
    // StartContinuedCurve both start from an empty curve.
    if (!source.m_Segments.empty()) {
        // Rebuilt rather than copied: later segments start one pixel after the previous end, and a
        // circle after the first segment comes back as a straight segment to its second end point.
        SetFirstSegment(*source.m_Segments.front());
        for (size_t k = 1; k < source.m_Segments.size(); ++k)
            AddPoint(source.m_Segments[k]->GetEnd());
    }
    // Paraxials keep their ids, which stay valid because the rebuilt segments come in the same
    // order.
    for (int k = 0; k < source.m_Paraxials.GetCount(); ++k)
        m_Paraxials.AddCopy(source.m_Paraxials.GetAt(k));
    m_nOffsetX = source.m_nOffsetX;
    m_nOffsetY = source.m_nOffsetY;
}

// ---------------------------------------------------------------------------------------------
// MCCurveArray

void MCCurveArray::RemoveAll()
{
    m_Curves.clear();
    m_nCurrent = -1;
}

void MCCurveArray::RemoveAt(int index)
{
    // An index out of range removes nothing. The current index keeps its number, so it moves to
    // the following curve, and it steps down only when it falls off the end: removing the last of
    // 3 while it is current leaves current 1.
    if (index >= 0 && index < GetCount())
        m_Curves.erase(m_Curves.begin() + index);
    if (m_nCurrent >= GetCount())
        --m_nCurrent;
}

std::unique_ptr<MCCurve> MCCurveArray::TakeAt(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    // The slot is emptied by the move and then erased through RemoveAt, which also corrects the
    // current index.
    std::unique_ptr<MCCurve> curve = std::move(m_Curves[size_t(index)]);
    RemoveAt(index);
    return curve;
}

void MCCurveArray::PutBack(int index, std::unique_ptr<MCCurve> curve)
{
    if (!curve)
        return;
    // The index is clamped to 0..count, so index 5 on 2 curves appends at 2; the reinserted curve
    // becomes current.
    index = std::clamp(index, 0, GetCount());
    m_Curves.insert(m_Curves.begin() + index, std::move(curve));
    m_nCurrent = index;
}

bool MCCurveArray::AddCopy(const MCCurve* curve)
{
    if (!curve)
        return false;
    try {
        // The copy constructor rebuilds the segments, and a copy with fewer segments than its
        // source is refused without changing the array.
        auto copy = std::make_unique<MCCurve>(*curve);
        if (copy->GetSegmentCount() != curve->GetSegmentCount())
            return false;
        m_Curves.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nCurrent = GetCount() - 1;
    return true;
}

MCCurve* MCCurveArray::GetCurrent() const
{
    // Null when no curve is current, including the -1 after RemoveAll.
    return m_nCurrent >= 0 && m_nCurrent < GetCount() ? m_Curves[size_t(m_nCurrent)].get() : nullptr;
}
