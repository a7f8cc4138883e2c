#pragma once
// The panoramic image of a curve made again after some of its segments moved. Each segment's
// reslice is kept with what it was made from (its line, the stack's frames and slice ratio, the
// curve's offsets), so a change reslices only the segments it touched: the rubber segment of a curve
// being drawn, the two segments at a moved point. The image and what reslicing writes into the
// curve (each segment's scale and reslice size) equal those of a reslice of the whole curve.

#include "volume/image_point.h"
#include "volume/reslice_core.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class MCCurve;
class MCLine;

class MCCurveResliceCache {
public:
    using SliceFn = std::function<std::unique_ptr<MCImage>(MCLine&)>;

    // The panoramic image of the curve over the stack; `slice` reslices a segment that changed (null
    // to leave it out), as a reslice of the whole curve would. Null, with the status, as
    // JoinCurveSegments gives it.
    //
    // `reuse` may hold the image this cache made last, unchanged since, which the caller replaces by
    // the answer: the new image is then made in its block where it can, the columns that stay kept
    // in place, so a step on a long curve neither copies nor maps the whole image afresh; *reuse is
    // then left empty. It is not touched when null is answered.
    //
    // `grows` marks the image of a curve being drawn, which the next steps stretch as the rubber
    // segment is drawn out: its block is made, and grown, with room (JoinRoom), so that a step
    // rarely moves it. Any other image (a rebuild, a point moved) is made and grown at the size it
    // needs; a block that shrinks keeps its bytes either way.
    std::unique_ptr<MCImage> Reslice(const ResliceStack& stack, MCCurve& curve, const SliceFn& slice,
                                     ResliceStatus& status, std::unique_ptr<MCImage>* reuse = nullptr,
                                     bool grows = false);
    // The columns at the left of the last image that equal those of the image made before it; 0
    // when nothing can be said.
    int64_t UnchangedColumns() const { return m_nUnchanged; }
    // How many segments the last image resliced.
    int ReslicedSegments() const { return m_nResliced; }
    // Drops every kept reslice.
    void Clear();

private:
    struct Segment {
        uint8_t kind = 0;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, radius = 0;
        std::vector<MCPoint> path;
        std::unique_ptr<MCImage> image;  // null: left out
        SampleRange range;
        int32_t resliceWidth = 0, resliceHeight = 0;
        uint64_t serial = 0;  // which reslice this is: equal serials, equal pixels
    };
    static bool SameLine(const Segment& s, const MCLine& line);
    // The parts joined into the block of `reuse`, or null (nothing changed) where that block cannot
    // take them as a fresh join would lay them out; a block too small grows with room when `grows`.
    std::unique_ptr<MCImage> JoinInPlace(std::unique_ptr<MCImage>& reuse,
                                         std::span<const MCImage* const> parts,
                                         std::span<const SampleRange> ranges,
                                         std::span<const uint64_t> serials, bool grows);

    std::vector<Segment> m_Segments;
    std::vector<const MCImageData*> m_Frames;
    double m_dRatio = 0;
    int32_t m_nOffsetX = 0, m_nOffsetY = 0;
    std::vector<uint64_t> m_Joined;  // serials of the images joined last, in order
    // The block of the image made last and the bytes it has room for.
    const MCImageData* m_pJoinedBlock = nullptr;
    size_t m_nJoinedCapacity = 0;
    int64_t m_nUnchanged = 0;
    int m_nResliced = 0;
    uint64_t m_nSerial = 0;
};
