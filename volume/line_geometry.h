#pragma once
// Straight segments and circles on the axial frame with their rasterised pixel paths, the container
// of lines with a current index, and the angle and clipping rules the curves build on.
//
// Coordinates are integer pixels of the axial frame: x the column, y the row, origin top-left, y
// downwards. Angles are degrees counter-clockwise as seen on the screen (the row difference negated).
// A path is a contiguous array of MCPoint (x, y as i32, no padding) that the reslicing walks directly,
// one output column per point.

#include "volume/annotation_list.h"
#include "volume/image_point.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class MCLine {
public:
    enum Kind : uint8_t { Straight = 0, Circle = 1 };

    // A straight segment: each end coordinate is coordinate x scale rounded (+ 0.5, truncated); an
    // unset coordinate (-1) stays unset, and a line with an unset end has no path.
    MCLine(MCPoint start, MCPoint end, double scaleX = 1.0, double scaleY = 1.0);
    // A closed circle path clockwise from the top point, clamped to 0..maxX and 0..maxY; the end
    // points are the centre and the top point.
    static std::unique_ptr<MCLine> MakeCircle(MCPoint centre, int32_t radius, int32_t maxX, int32_t maxY);
    // Copies ends, kind, radius, path, reslice size, horizontal scale and id; the annotations are not
    // copied. A path that cannot be allocated leaves the copy with an empty path.
    MCLine(const MCLine& source);
    MCLine& operator=(const MCLine&) = delete;
    ~MCLine() = default;

    void Reset();                                // no path, ends and id -1, reslice size 0
    void SetPoints(MCPoint start, MCPoint end);  // new ends, path rasterised straight again
    void Rasterize();                            // the straight path from the end points

    MCAnnotation* FindAnnotation(int32_t id) const { return m_Annotations.FindById(id); }
    void SelectAnnotation(const MCAnnotation* item) { m_Annotations.SelectOnly(item); }

    MCPoint GetStart() const { return {m_x0, m_y0}; }
    MCPoint GetEnd() const { return {m_x1, m_y1}; }
    bool HasUnsetEnd() const { return m_x0 == -1 || m_y0 == -1 || m_x1 == -1 || m_y1 == -1; }

    // The path: GetPathCount() points from GetPath() (null when empty).
    const MCPoint* GetPath() const { return m_Path.empty() ? nullptr : m_Path.data(); }
    uint32_t GetPathCount() const { return uint32_t(m_Path.size()); }
    std::span<const MCPoint> Path() const { return m_Path; }

    // Fields, in order.
    int32_t m_x0 = -1;
    int32_t m_y0 = -1;
    int32_t m_x1 = -1;
    int32_t m_y1 = -1;
    int32_t m_nRadius = 0;        // circle radius; 0 for a segment
    int32_t m_nResliceWidth = 0;  // size of the last image resliced along the line (reslicing writes it)
    int32_t m_nResliceHeight = 0;
    uint8_t m_nKind = Straight;
    double m_dHorizontalScale = 1.0;  // panoramic columns per path pixel of a curve segment
    MCAnnotationList m_Annotations;   // annotations of the image resliced along the line
    int32_t m_nId = -1;               // -1 none; a paraxial's segment index

private:
    MCLine() = default;
    std::vector<MCPoint> m_Path;
};

// Direction from (x0, y0) to (x1, y1) in degrees, in (-180, 180].
double LineAngleDeg(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Angle from the direction p0 -> p1 to the direction p0 -> q, in [0, 360); 0 when p0 = p1.
double PointAngleDeg(MCPoint p0, MCPoint p1, MCPoint q);
// Moves p into [0, width - 1] x [0, height - 1] along the straight line through the anchor, which
// lies inside the image.
void ClipLineEnd(MCPoint& p, MCPoint anchor, int32_t width, int32_t height);
// The line across direction u (degrees) through the curve pixel t, its ends d pixels to either side
// before they are clipped into the image with t as anchor.
std::unique_ptr<MCLine> MakeParaxialAt(MCPoint t, double u, int32_t d, int32_t width, int32_t height);

// Owned lines with a current index (-1 when none). Adding makes the new line current; removing keeps
// the index unless it ran past the end, when it steps back by one.
class MCLineArray {
public:
    MCLineArray() = default;
    MCLineArray(const MCLineArray&) = delete;
    MCLineArray& operator=(const MCLineArray&) = delete;
    ~MCLineArray() { RemoveAll(); }

    void RemoveAll();
    void RemoveAt(int index);
    void RemoveById(int32_t id);
    // False (nothing added) when the line has no path.
    bool AddLine(MCPoint start, MCPoint end, double scaleX = 1.0, double scaleY = 1.0);
    // False for null or when the copy's path count differs from the source's.
    bool AddCopy(const MCLine* line);

    int GetCount() const { return int(m_Lines.size()); }
    MCLine* GetAt(int index) const { return m_Lines[size_t(index)].get(); }
    MCLine* GetCurrent() const;  // null when there is none
    int GetCurrentIndex() const { return m_nCurrent; }
    void SetCurrentIndex(int index) { m_nCurrent = index; }

private:
    void FixCurrent();
    std::vector<std::unique_ptr<MCLine>> m_Lines;
    int m_nCurrent = -1;
};
