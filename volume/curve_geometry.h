#pragma once
// The panoramic curve: a polyline of MCLine segments drawn on an axial frame, the paraxial lines
// across it, the annotations of the panoramic image built along it and the two live paraxials that
// follow the mouse; and the container of curves with a current index.
//
// Pixel k of a curve is the k-th point of its segments' paths one after the other; the panoramic
// image has one column per curve pixel, each segment's columns stretched by its horizontal scale.

#include "volume/annotation_list.h"
#include "volume/line_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class MCCurve {
public:
    MCCurve() = default;
    // Segments rebuilt as CopyFrom does, paraxials copied, both live paraxials copied; the
    // annotations are not copied.
    MCCurve(const MCCurve& source);
    MCCurve& operator=(const MCCurve&) = delete;
    ~MCCurve() = default;

    // One new segment from a to b replaces the curve; false (nothing changed) when it has no path.
    bool Start(MCPoint a, MCPoint b);
    // Continues the curve to p with a segment starting one pixel after the last end.
    bool AddPoint(MCPoint p);
    // A copy of the line becomes the only segment when it copies whole; false otherwise.
    bool SetFirstSegment(const MCLine& line);
    // Appends the line unchanged (the line file's loader builds curves so).
    void AppendSegment(std::unique_ptr<MCLine> line);
    void RemoveAllSegments();  // also all paraxials and the offsets; live paraxials and annotations stay
    void RemoveLastSegment();
    void MovePoint(const MCLine* segment, int which, MCPoint p);  // which: 0 start, other end
    void InsertPoint(const MCLine* segment);
    void DeletePoint(const MCLine* segment, int which);  // which: 0 start, 1 end, else nothing
    void DeleteSegmentParaxials(const MCLine* segment);
    bool FindSegmentParaxial(const MCLine* segment) const;
    // Paraxials at every step-th path pixel of the segment (a step below 1 counts as 1).
    void GenerateParaxials(const MCLine* segment, int32_t width, int32_t height, int32_t step,
                           int32_t halfLength);
    void ResetLiveParaxial(int32_t width, int32_t height, int32_t halfLength);
    // Places the vertical live paraxial at the curve pixel chosen for `point` and writes that pixel;
    // false (pixel untouched, no live paraxial) for a curve without pixels.
    bool MoveLiveParaxial(MCPoint& pixel, MCPoint point, int32_t width, int32_t height, int32_t halfLength);
    void SetAngularLiveParaxial(MCPoint start, MCPoint end, int32_t width, int32_t height);
    // Panoramic column where the line's path meets the curve, the curve pixel there in `pixel`; -1
    // when it does not meet it.
    int32_t FindCrossing(const MCLine& line, MCPoint& pixel) const;
    uint64_t GetPixelCount() const;
    bool GetPixel(uint64_t index, MCPoint& point) const;
    MCAnnotation* FindAnnotation(int32_t id) const { return m_Annotations.FindById(id); }
    void SelectAnnotation(const MCAnnotation* item) { m_Annotations.SelectOnly(item); }
    // Segments, paraxials and offsets from the source; not the live paraxials, not the annotations.
    void CopyFrom(const MCCurve& source);

    int GetSegmentCount() const { return int(m_Segments.size()); }
    MCLine* GetSegment(int index) const { return m_Segments[size_t(index)].get(); }
    int IndexOf(const MCLine* segment) const;  // -1 when not a segment of this curve

    // Fields, in order.
    std::vector<std::unique_ptr<MCLine>> m_Segments;
    MCLineArray m_Paraxials;
    MCAnnotationList m_Annotations;  // of the panoramic image
    int32_t m_nOffsetX = 0;          // shear of the paraxials' reslicing; always 0
    int32_t m_nOffsetY = 0;
    std::unique_ptr<MCLine> m_pLiveParaxial;         // vertical: follows the mouse along the curve
    std::unique_ptr<MCLine> m_pAngularLiveParaxial;  // follows a line dragged across the curve

private:
    void RenumberParaxials(int above, int by);
};

// Owned curves with a current index, under the same rule as MCLineArray.
class MCCurveArray {
public:
    MCCurveArray() = default;
    MCCurveArray(const MCCurveArray&) = delete;
    MCCurveArray& operator=(const MCCurveArray&) = delete;
    ~MCCurveArray() { RemoveAll(); }

    void RemoveAll();
    void RemoveAt(int index);
    // Appends a copy and makes it current when it has every segment of the source; false otherwise.
    bool AddCopy(const MCCurve* curve);
    // Takes the curve out without deleting it (null for an index out of range), under the removing
    // rule for the current index; PutBack returns such a curve, annotations and all, to `index`
    // (held to 0..count) and makes it current. A drawing that continues a curve and is abandoned
    // so leaves the array as it was.
    std::unique_ptr<MCCurve> TakeAt(int index);
    void PutBack(int index, std::unique_ptr<MCCurve> curve);

    int GetCount() const { return int(m_Curves.size()); }
    MCCurve* GetAt(int index) const { return m_Curves[size_t(index)].get(); }
    MCCurve* GetCurrent() const;
    int GetCurrentIndex() const { return m_nCurrent; }
    void SetCurrentIndex(int index) { m_nCurrent = index; }

private:
    std::vector<std::unique_ptr<MCCurve>> m_Curves;
    int m_nCurrent = -1;
};
