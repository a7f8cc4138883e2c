#include "volume/curve_reslice_cache.h"

#include "framework/stage_trace.h"
#include "imaging/image_buffer.h"
#include "volume/curve_geometry.h"
#include "volume/line_geometry.h"

#include <algorithm>

bool MCCurveResliceCache::SameLine(const Segment& s, const MCLine& line)
{
    const std::span<const MCPoint> path = line.Path();
    return s.kind == line.m_nKind && s.x0 == line.m_x0 && s.y0 == line.m_y0 && s.x1 == line.m_x1 &&
           s.y1 == line.m_y1 && s.radius == line.m_nRadius && s.path.size() == path.size() &&
           std::equal(path.begin(), path.end(), s.path.begin());
}

void MCCurveResliceCache::Clear()
{
    m_Segments.clear();
    m_Frames.clear();
    m_Joined.clear();
    m_nUnchanged = 0;
}

std::unique_ptr<MCImage> MCCurveResliceCache::Reslice(const ResliceStack& stack, MCCurve& curve,
                                                      const SliceFn& slice, ResliceStatus& status)
{
    const fw::Stage stage("curve reslice");
    // Reslices made from other frames, another ratio or other offsets are of no use.
    const bool sameStack = m_Frames.size() == stack.frames.size() &&
                           std::equal(m_Frames.begin(), m_Frames.end(), stack.frames.begin()) &&
                           m_dRatio == stack.ratio && m_nOffsetX == curve.m_nOffsetX &&
                           m_nOffsetY == curve.m_nOffsetY;
    if (!sameStack) {
        Clear();
        m_Frames.assign(stack.frames.begin(), stack.frames.end());
        m_dRatio = stack.ratio;
        m_nOffsetX = curve.m_nOffsetX;
        m_nOffsetY = curve.m_nOffsetY;
    }
    const int count = curve.GetSegmentCount();
    // Reslices of segments past the curve's end go.
    m_Segments.resize(size_t(std::max(count, 0)));
    std::vector<const MCImage*> parts;
    std::vector<SampleRange> ranges;
    std::vector<uint64_t> joined;
    m_nResliced = 0;
    for (int i = 0; i < count; ++i) {
        MCLine* line = curve.GetSegment(i);
        if (!line)
            continue;
        Segment& s = m_Segments[size_t(i)];
        if (s.serial == 0 || !SameLine(s, *line)) {
            s = Segment{};
            s.kind = line->m_nKind;
            s.x0 = line->m_x0;
            s.y0 = line->m_y0;
            s.x1 = line->m_x1;
            s.y1 = line->m_y1;
            s.radius = line->m_nRadius;
            const std::span<const MCPoint> path = line->Path();
            s.path.assign(path.begin(), path.end());
            {
                const fw::Stage sliceStage("segment");
                s.image = slice(*line);
            }
            ++m_nResliced;
            if (s.image && s.image->GetData() && line->GetPathCount() != 0) {
                s.resliceWidth = line->m_nResliceWidth;
                s.resliceHeight = line->m_nResliceHeight;
                if (!MCImage::GetSampleRange(s.image->GetData(), s.range.lo, s.range.hi))
                    s.range = SampleRange{};
                s.serial = ++m_nSerial;
            } else {
                // Made again next time, as a reslice of the whole curve would try it again.
                s = Segment{};
                continue;
            }
        } else {
            // What the reslice writes into the line, written again.
            line->m_nResliceWidth = s.resliceWidth;
            line->m_nResliceHeight = s.resliceHeight;
        }
        // The window is the only part of a reslice that follows the current frame.
        MCImageData* d = s.image->GetData();
        d->setWindowCenter(stack.windowCenter);
        d->setWindowWidth(stack.windowWidth);
        line->m_dHorizontalScale = double(s.image->GetWidth()) / line->GetPathCount();
        parts.push_back(s.image.get());
        ranges.push_back(s.range);
        joined.push_back(s.serial);
    }
    std::unique_ptr<MCImage> image = JoinImages(parts, status, ranges);

    m_nUnchanged = 0;
    if (image) {
        for (size_t k = 0; k < joined.size() && k < m_Joined.size() && joined[k] == m_Joined[k]; ++k)
            m_nUnchanged += parts[k]->GetWidth();
        m_Joined = std::move(joined);
    } else {
        m_Joined.clear();
    }
    return image;
}
